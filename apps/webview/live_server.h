// The live view's HTTP server: the page's own files, a JSON interface for
// settings and commands, and a server-sent-events stream per page that
// carries the latest frame (the interface is described in apps/webview/README.md).
//
// Safety:
// - Every request body is read only up to kMaxBodyBytes and parsed as JSON
//   before anything changes; a refused request changes nothing.
// - Only the page's own files are served, looked up by exact name.
// - With a token, every request must carry it (Authorization: Bearer, the
//   token query parameter, or the cookie the first such request sets).
//   Without one (loopback only) the Host header must name the loopback
//   address, so that another web site cannot reach the server by renaming
//   itself (DNS rebinding).
// - A POST must be application/json and, when the browser names its origin,
//   come from the page's own origin: a form on another site cannot post here.
// - Each push stream has a thread of its own and a bounded write time: a page
//   that stops reading is dropped after writeTimeout; the others go on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "webview/scope_engine.h"

namespace httplib {
class Server;
}

namespace webview {

constexpr size_t kMaxBodyBytes = 16 * 1024;

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;       // 0: any free port
    std::string token;  // empty: no token (refused for a non-loopback host)
    size_t maxStreams = 16;
    std::chrono::seconds writeTimeout{5};
    int width = 800;   // of the frames, for /api/info
    int height = 600;
};

// "ADDR:PORT" or "[V6ADDR]:PORT" into host and port (1..65535, or 0 for any).
bool ParseListen(const std::string &text, std::string &host, int &port, std::string &error);
bool IsLoopbackHost(const std::string &host);
// 128 random bits as 32 hex digits.
std::string NewToken();

// The engine must outlive the server.
class LiveServer {
public:
    LiveServer(ScopeEngine &engine, ServerOptions options);
    ~LiveServer();
    LiveServer(const LiveServer &) = delete;
    LiveServer &operator=(const LiveServer &) = delete;

    // Binds the socket; false with error set. A non-loopback host without a
    // token is refused.
    bool Bind(std::string &error);
    int port() const { return port_; }
    // The address to open, with the token when there is one.
    std::string Url() const;

    // Serves until Stop (from another thread or a signal handler's thread).
    void Run();
    // Stops listening; push streams end within a heartbeat. The engine runs on.
    void Stop();

    size_t ActiveStreams() const { return activeStreams_.load(); }

private:
    void Routes();

    ScopeEngine &engine_;
    ServerOptions options_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::atomic<size_t> activeStreams_{0};
    std::atomic<bool> stopping_{false};
};

}  // namespace webview
