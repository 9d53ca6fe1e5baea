// The live view's HTTP server: the page's own files, a JSON interface for
// settings and commands, and one WebSocket per page that carries the latest
// frame as a binary PNG message and the status, measurement and autoset
// events as JSON text messages (the interface is described in
// apps/webview/README.md).
//
// One I/O thread serves every connection asynchronously; the handlers that
// may wait for the acquisition (a settings change, an autoset, a recording)
// run on a few worker threads. No connection has a thread of its own, so a
// slow or hostile client holds a socket and a few kilobytes, nothing more.
//
// Limits:
// - The request line and headers together at most kMaxHeaderBytes (431
//   beyond), a body at most kMaxBodyBytes (413), both read before anything
//   else happens; the whole request within headerTimeout (408, and the
//   connection is closed); a kept-alive connection without a request for
//   idleTimeout is closed.
// - At most maxConnections open connections: one more gets a prompt 503.
//   At most maxStreams pages (WebSockets): one more gets a 503.
// - Strict HTTP: a repeated or conflicting Content-Length, a header line
//   without a colon or any other malformed request is 400; a known path with
//   the wrong method is 405 with Allow.
//
// Safety:
// - Every request body is parsed as JSON before anything changes; a refused
//   request changes nothing.
// - Only the page's own files are served, looked up by exact name.
// - With a token, every request must carry it (Authorization: Bearer, the
//   token query parameter, or the cookie the first such request sets).
//   Without one (loopback only) the Host header must name the loopback
//   address, so that another web site cannot reach the server by renaming
//   itself (DNS rebinding).
// - A POST must be application/json and, like a WebSocket's opening, come
//   from the page's own origin when the browser names one: a form or a
//   script on another site cannot post here or listen in.
// - Frames go out to each page on their own: a page that reads slowly gets
//   only the newest frame when it is ready for one (at most one frame waits
//   per page), and one that stops reading is dropped after writeTimeout; the
//   others go on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "webview/scope_engine.h"

namespace webview {

constexpr size_t kMaxHeaderBytes = 16 * 1024;
constexpr size_t kMaxBodyBytes = 16 * 1024;

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;       // 0: any free port
    std::string token;  // empty: no token (refused for a non-loopback host)
    size_t maxStreams = 16;       // pages (WebSockets) at once
    size_t maxConnections = 128;  // every open connection; at least maxStreams + 16 are allowed
    std::chrono::milliseconds headerTimeout{5000};  // a whole request, from its first byte
    std::chrono::milliseconds idleTimeout{30000};   // a kept-alive connection between requests
    std::chrono::milliseconds writeTimeout{5000};   // one answer or one page's message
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
    // The address to open, with the token when there is one. For a wildcard
    // host (0.0.0.0, ::) one per address of this machine that can be opened:
    // loopback first, then the others.
    std::string Url() const;
    std::vector<std::string> Urls() const;

    // Serves until Stop (from another thread or a signal handler's thread).
    void Run();
    // Stops serving: Run returns soon and every connection is closed. The
    // engine runs on.
    void Stop();

    size_t ActiveStreams() const { return activeStreams_.load(); }
    size_t OpenConnections() const { return openConnections_.load(); }

    struct Impl;

private:
    ScopeEngine &engine_;
    ServerOptions options_;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
    std::atomic<size_t> activeStreams_{0};
    std::atomic<size_t> openConnections_{0};
    std::atomic<bool> stopping_{false};
};

}  // namespace webview
