/*
 * Serves a scope engine to browsers over HTTP and WebSocket. The thread in Run drives the I/O
 * context and owns the connections; a small worker pool runs the request handlers, which may
 * block; a third thread waits on the engine and builds one shared, immutable Update per change. A
 * request goes from Accept to an HttpSession, which checks its header and body, posts it to a
 * worker's Handle and writes the answer back on the I/O thread; a page's socket request moves to a
 * SocketSession instead, which sends the newest Update whenever its last write is done. Bind must
 * succeed before Run, and Run blocks until Stop.
 */
#include "webview/live_server.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#endif

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_map>
#include <cstdio>
#include <deque>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_measure.h>
#include "webview/page_assets.h"

namespace webview {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using Clock = std::chrono::steady_clock;

// Write sets this cookie once a request has been authorized and Authorize reads it back, so that a
// page opened with ?token= can make its later requests, the socket's included, without the token
// in their addresses.
constexpr const char *kTokenCookie = "varnok_token";
// HeaderRead sends this path to Upgrade before a worker is involved, so Handle has no branch for
// it; AllowedMethods must list it all the same, or the request would end as a 404.
constexpr const char *kSocketPath = "/api/socket";
// Handlers that may wait for the acquisition thread (a change, an autoset, a
// recording's start) run here, never on the I/O thread.
constexpr size_t kWorkerThreads = 4;
// The connections allowed beside the pages, for the page's own requests.
constexpr size_t kConnectionsBesideStreams = 16;
// A short send queue per connection: a page that falls behind gets the newest
// frame soon instead of a backlog, and one that stops reading blocks (and is
// dropped) after a few frames rather than after megabytes.
constexpr int kSendBufferBytes = 256 * 1024;
// What a page may send: nothing is expected but control frames.
constexpr size_t kMaxSocketMessageBytes = 4096;
// After an error answer the rest of what the client sends is read and
// dropped for this long, so that the answer is not lost to a reset.
constexpr auto kLingerTime = std::chrono::milliseconds(1000);
// Connections closing after an error answer (each a socket for at most
// kLingerTime), beside the open ones; beyond, a refused one is just closed.
constexpr size_t kLingeringPerConnection = 4;
// The fan-out thread looks at the engine at least this often.
constexpr auto kFanOutPoll = std::chrono::milliseconds(200);
// A page's socket is pinged when quiet this long, and closed when it stays silent twice as long.
constexpr auto kSocketIdleTimeout = std::chrono::seconds(30);

// The replace handler turns invalid UTF-8 into a substitute character where dump would otherwise
// throw. Error texts repeat parts of the request, such as its path, and those built on the I/O
// thread have no catch around them.
Response JsonResponse(int status, const json &body) {
    Response res{static_cast<http::status>(status), 11};
    res.set(http::field::content_type, "application/json");
    res.set(http::field::cache_control, "no-store");
    res.body() = body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    return res;
}

Response ErrorResponse(int status, const std::string &message) {
    return JsonResponse(status, json{{"error", message}});
}

const char *RunStateName(RunState state) {
    switch (state) {
    case RunState::Running: return "running";
    case RunState::Stopped: return "stopped";
    case RunState::Single: return "single";
    }
    // Reached for a value outside the enumerators; the switch has no default, so a compiler can
    // still warn about a state that is added and not named here.
    return "stopped";
}

// One shape for the status wherever it appears: the answers of /api/status and /api/run, the
// status event and the metadata of a frame. A key changed here changes in all four.
json StatusJson(const EngineStatus &s) {
    return json{{"state", RunStateName(s.state)},
                {"settingsVersion", s.settingsVersion},
                {"frames", s.frames},
                {"waitingForTrigger", s.waitingForTrigger},
                {"rollPointRateHz", s.rollPointRateHz}};
}

// The version comes from the same call as the settings, so the pair belongs together even when
// another worker changes the settings at that moment.
json SettingsJson(const ScopeEngine &engine) {
    uint64_t version = 0;
    const LiveSettings settings = engine.Settings(version);
    return json{{"version", version}, {"settings", ToJson(settings)}};
}

// The differences of all byte pairs are gathered before the result is looked at, so the time taken
// does not tell where the first mismatch lies. A difference in length ends the comparison at once.
bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The casts to unsigned char matter: tolower is undefined for a negative char, which a header byte
// above 127 can be.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Returns a view into the caller's text, not a copy, so the result must not outlive that text.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Walks a Cookie header item by item: "a=1; varnok_token=ab" is cut at ';' and trimmed, and the
// second item yields "ab". The first match wins, and a missing cookie gives an empty string.
std::string CookieValue(std::string_view cookies, const std::string &name) {
    size_t pos = 0;
    while (pos < cookies.size()) {
        size_t end = cookies.find(';', pos);
        if (end == std::string_view::npos) end = cookies.size();
        const std::string_view item = Trim(cookies.substr(pos, end - pos));
        // The name must be followed directly by '=', so a longer name that merely begins with it
        // does not match. The size test comes first, which keeps item[name.size()] within the
        // item.
        if (item.size() > name.size() && item.substr(0, name.size()) == name && item[name.size()] == '=') {
            return std::string(item.substr(name.size() + 1));
        }
        pos = end + 1;
    }
    return {};
}

// The digit's value, or -1 for another character, which DecodeQueryPart takes as the sign of a
// stray '%'.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoded, '+' as a space (a query's form encoding); a stray '%' stays.
std::string DecodeQueryPart(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, which is 'A'. The index then skips the two digits and
            // the loop's own step passes the '%'.
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The request's target split into its path and decoded query parameters.
struct Target {
    // Kept as it was sent, without decoding %XX, so a route written with escapes matches no known
    // path.
    std::string path;
    // In the order of the request, repeated names included.
    std::vector<std::pair<std::string, std::string>> query;

    // The first of several parameters with the same name; null when there is none. The pointer
    // leads into query, so it holds while the Target is alive and unchanged.
    const std::string *Param(const std::string &name) const {
        for (const auto &[key, value] : query) {
            if (key == name) return &value;
        }
        return nullptr;
    }
};

// "/api/measurements?q=vpp,freq&&x" becomes that path with q = "vpp,freq" and x = "": empty items
// are skipped, and a name without '=' gets an empty value.
Target SplitTarget(std::string_view target) {
    Target out;
    const size_t question = target.find('?');
    out.path = std::string(target.substr(0, question));
    if (question == std::string_view::npos) return out;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        if (!item.empty()) {
            const size_t equals = item.find('=');
            // The splitting at '&' and '=' comes before the decoding, so an escaped %26 or %3D
            // stays part of its name or value instead of dividing it.
            out.query.emplace_back(DecodeQueryPart(item.substr(0, equals)),
                                   equals == std::string_view::npos
                                       ? std::string()
                                       : DecodeQueryPart(item.substr(equals + 1)));
        }
        // Must come before the remove_prefix: npos + 1 wraps to 0, nothing would be removed and
        // the loop would not end.
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return out;
}

// The methods a known path takes, for 405 and Allow; null for an unknown path.
const char *AllowedMethods(const std::string &path) {
    // "/" is tested by itself because Handle, not the table of page files, maps it to /index.html.
    if (path == "/" || FindPageFile(path.c_str())) return "GET, HEAD";
    // This table and the branches in Handle must agree. A route missing here is answered 404 by
    // HeaderRead and does not reach its handler. The method list is also sent as it stands in the
    // Allow header of a 405.
    static const std::pair<const char *, const char *> kRoutes[] = {
        {"/api/info", "GET, HEAD"},         {"/api/settings", "GET, HEAD, POST"},
        {"/api/status", "GET, HEAD"},       {"/api/run", "POST"},
        {"/api/frame.png", "GET, HEAD"},    {"/api/screenshot.png", "GET, HEAD"},
        {"/api/measurements", "GET, HEAD"}, {"/api/measurements/reset", "POST"},
        {"/api/autoset", "POST"},
        {"/api/record", "GET, HEAD, POST"}, {kSocketPath, "GET"},
    };
    for (const auto &[route, methods] : kRoutes) {
        if (path == route) return methods;
    }
    return nullptr;
}

// Compares whole entries of a list such as "GET, HEAD", with case, so neither "HEA" nor "get"
// passes.
bool MethodAllowed(const char *allowed, std::string_view method) {
    std::string_view list = allowed;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        if (Trim(list.substr(0, comma)) == method) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// "application/json", with parameters (charset) allowed, and nothing else.
bool IsJsonMediaType(std::string_view type) {
    return EqualsIgnoringCase(Trim(type.substr(0, type.find(';'))), "application/json");
}

// Parses the body as a JSON object; an error answer otherwise.
std::optional<Response> ParseBody(const Request &req, json &out) {
    // The false asks the parser for a discarded value instead of an exception. An empty body is
    // not valid JSON either, so a route that takes no options still needs {}.
    out = json::parse(req.body(), nullptr, false);
    if (out.is_discarded()) return ErrorResponse(400, "the body is not valid JSON");
    if (!out.is_object()) return ErrorResponse(400, "the body must be a JSON object");
    return std::nullopt;
}

// What every page is sent, built once per change for all of them.
struct Update {
    // Each number goes with the text or frame beside it. A page compares it with what it was last
    // sent, and BuildUpdate compares it with the previous Update to reuse the text. For frames and
    // autosets 0 means none yet.
    uint64_t statusVersion = 0;
    std::shared_ptr<const std::string> status;  // {"type": "status", ...}
    uint64_t frameSequence = 0;
    std::shared_ptr<const std::string> frameMeta;  // {"type": "frame", ...}
    std::shared_ptr<const LiveFrame> frame;        // its PNG follows the meta
    uint64_t autosetSequence = 0;
    std::shared_ptr<const std::string> autoset;  // {"type": "autoset", ...}
};

// The string is shared and const, so the writes of several pages can point into the same bytes
// while a newer Update is being built.
std::shared_ptr<const std::string> Text(const json &value) {
    return std::make_shared<const std::string>(
        value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// The engine's state now, reusing what prev holds when it is unchanged.
std::shared_ptr<const Update> BuildUpdate(const ScopeEngine &engine, const Update *prev) {
    // Called on the fan-out thread with the last Update, and on the I/O thread with null when a
    // page arrives before the first one was posted; with null, everything is built anew.
    auto update = std::make_shared<Update>();
    const EngineStatus status = engine.Status();
    // Read once for both texts below. A text that is reused keeps the recording it was built with,
    // so a change of the recording shows there once the status version or, for the metadata, the
    // frame moves on.
    const json recording = engine.RecordingState();
    update->statusVersion = status.statusVersion;
    if (prev && prev->status && prev->statusVersion == status.statusVersion) {
        update->status = prev->status;
    } else {
        json event = StatusJson(status);
        event["type"] = "status";
        // The settings are read after the status and may already be newer, so they travel with a
        // version of their own.
        event["settings"] = SettingsJson(engine);
        event["recording"] = recording;
        update->status = Text(event);
    }
    // Every page sees an autoset's result, whichever page asked; one that
    // connects later, the last one while its settings hold.
    const json autoset = engine.LastAutoset();
    // Without a result to show this is not an object; the sequence then stays 0, which Offer does
    // not take as news.
    if (autoset.is_object()) {
        update->autosetSequence = autoset["seq"].get<uint64_t>();
        if (prev && prev->autoset && prev->autosetSequence == update->autosetSequence) {
            update->autoset = prev->autoset;
        } else {
            json event = autoset;
            event["type"] = "autoset";
            update->autoset = Text(event);
        }
    }
    // Null before the first frame; the sequence then stays 0 and Offer sends no frame. The shared
    // pointer keeps this frame alive however many newer ones follow.
    update->frame = engine.Latest();
    if (update->frame) {
        const LiveFrame &frame = *update->frame;
        update->frameSequence = frame.sequence;
        // The frame's JSON carries the status as it is now, also for a frame
        // sent again to a page that connects later.
        if (prev && prev->frameMeta && prev->frameSequence == frame.sequence &&
            prev->statusVersion == status.statusVersion) {
            update->frameMeta = prev->frameMeta;
        } else {
            // Offer sends this text directly before the PNG's binary message, which carries no
            // description of itself; the byte count states how large that next message is. The
            // plot is an array in the order left, top, width, height.
            update->frameMeta = Text(json{
                {"type", "frame"},
                {"seq", frame.sequence},
                {"settingsVersion", frame.settingsVersion},
                {"width", frame.width},
                {"height", frame.height},
                {"plot", {frame.plotLeft, frame.plotTop, frame.plotWidth, frame.plotHeight}},
                {"forced", frame.forced},
                {"status", StatusJson(status)},
                {"measurements", frame.measurements},
                {"spectrum", frame.spectrum},  // live_fft.h
                {"recording", recording},
                {"bytes", frame.png.size()}});
        }
    }
    return update;
}

}  // namespace

// "[::1]:8080" gives host "::1" and port 8080. host and port are written after the last check has
// passed, so a failed call leaves both as they were and sets error instead.
bool ParseListen(const std::string &text, std::string &host, int &port, std::string &error) {
    std::string h, p;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        // Tests that something follows the bracket before looking at it: "[::1]" alone, or with
        // another character than ':' behind it, is refused.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = "--listen must be ADDR:PORT or [IPV6]:PORT, not '" + text + "'";
            return false;
        }
        h = text.substr(1, close - 1);
        p = text.substr(close + 2);
    } else {
        const size_t colon = text.rfind(':');
        // A second colon means an IPv6 address without brackets, whose end could not be told from
        // the port.
        if (colon == std::string::npos || text.find(':') != colon) {
            error = "--listen must be ADDR:PORT or [IPV6]:PORT, not '" + text + "'";
            return false;
        }
        h = text.substr(0, colon);
        p = text.substr(colon + 1);
    }
    // Sixteen bytes hold either kind of address. The contents are not used; the calls just tell
    // whether the text is a numeric address.
    unsigned char buffer[16];
    if (inet_pton(AF_INET, h.c_str(), buffer) != 1 && inet_pton(AF_INET6, h.c_str(), buffer) != 1 &&
        h != "localhost") {
        error = "--listen needs a numeric address or localhost, not '" + h + "'";
        return false;
    }
    // The order keeps std::stoi from throwing: it sees one to five digits and nothing else, so at
    // most 99999. Port 0 passes, and Bind then reads back the port the system chose.
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(p) > 65535) {
        error = "--listen port must be 0..65535, not '" + p + "'";
        return false;
    }
    host = h;
    port = std::stoi(p);
    return true;
}

// The whole 127.x.x.x range counts, by its first byte in host order. Of IPv6 just the spelling
// "::1" does; another spelling of the same address is treated as not loopback, and Bind then asks
// for a token.
bool IsLoopbackHost(const std::string &host) {
    if (host == "localhost" || host == "::1") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return false;
}

// Sixteen random bytes as 32 hex digits, high half first: 0xA7 becomes "a7". Hex needs no escaping
// in an address or in a cookie.
std::string NewToken() {
    std::random_device random;
    std::string token;
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        const unsigned byte = random() & 0xFF;
        token += kHex[byte >> 4];
        token += kHex[byte & 15];
    }
    return token;
}

// The server's running state, kept out of the header together with Boost. It refers to the
// server's engine and options, which therefore have to be constructed before it and outlive it.
struct LiveServer::Impl {
    class Connection;
    class HttpSession;
    class SocketSession;

    // The pages' sockets count as connections too, so the cap is raised where needed to leave
    // kConnectionsBesideStreams places beside them: with maxStreams 8 and maxConnections 10 it is
    // max(10, 8 + 16) = 24.
    Impl(LiveServer &server)
        : server(server), engine(server.engine_), options(server.options_),
          maxConnections(std::max(options.maxConnections, options.maxStreams + kConnectionsBesideStreams)) {}

    void Accept();
    void FanOut();
    void CloseAll();
    std::shared_ptr<const Update> Latest();
    std::optional<Response> Authorize(const Request &req, const Target &target) const;
    Response Handle(const Request &req, const Target &target);
    Response Measurements(const Target &target);
    Response Record(const Request &req);
    Response SendPng(bool download);

    LiveServer &server;
    ScopeEngine &engine;
    const ServerOptions &options;
    const size_t maxConnections;
    // The members below that the I/O thread owns are used only there.
    std::unordered_set<Connection *> connections;
    // Pages whose handshake is done. The pointers are weak so that the map does not keep a session
    // alive; its own pending operations do that, and its destructor removes the entry.
    std::unordered_map<SocketSession *, std::weak_ptr<SocketSession>> sockets;
    // The newest Update posted by FanOut, which a page that connects between two changes is given
    // at once.
    std::shared_ptr<const Update> latest;
    size_t lingering = 0;  // connections closing after an error answer
    // Started by Run, which also joins it; the destructor joins it if that has not happened.
    std::thread fanOut;
    // Destroyed in this order: the workers (a task may hold a connection),
    // the acceptor, then the I/O context with the connections its handlers hold.
    asio::io_context io{1};
    // Empty until Bind has succeeded, and Run returns at once while it is empty.
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> acceptRetry;
    // Its tasks end by posting to the I/O context, so the destructor joins the pool while the
    // context still exists.
    asio::thread_pool workers{kWorkerThreads};
};

// Every open connection, so that a stop can close them all.
class LiveServer::Impl::Connection {
public:
    // Registers a bare pointer in a set without a lock, so connections are made and destroyed on
    // the I/O thread, or after it has ended.
    explicit Connection(Impl &impl) : impl_(impl) { impl_.connections.insert(this); }
    virtual ~Connection() { impl_.connections.erase(this); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    // May be called again on a closed connection: both kinds return at once when closed_ is set.
    // It cancels what is pending but does not destroy; the last handler holding the session does
    // that.
    virtual void Close() = 0;

protected:
    Impl &impl_;
};

// One page's WebSocket: the newest frame and every status and autoset event,
// each sent once the previous message has gone out.
class LiveServer::Impl::SocketSession : public Connection,
                                        public std::enable_shared_from_this<SocketSession> {
public:
    // The request is kept because the handshake still reads it after Start has returned. Counting
    // in the constructor and destructor keeps the page's place taken for exactly as long as the
    // session exists, even if the handshake fails.
    SocketSession(Impl &impl, tcp::socket socket, Request request)
        : Connection(impl), ws_(std::move(socket)), request_(std::move(request)),
          writeTimer_(impl.io) {
        ++impl_.server.activeStreams_;
        ++impl_.server.openConnections_;
    }
    ~SocketSession() override {
        // Also reached after a failed handshake, when there is no entry; erasing a missing key
        // does nothing.
        impl_.sockets.erase(this);
        --impl_.server.activeStreams_;
        --impl_.server.openConnections_;
    }

    // Separate from the constructor because shared_from_this needs a shared_ptr that already owns
    // the session. The reference in the handler then keeps the session alive.
    void Start() {
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = impl_.options.headerTimeout;
        timeout.idle_timeout = kSocketIdleTimeout;
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.read_message_max(kMaxSocketMessageBytes);
        // A message goes out as a single WebSocket frame, however large its PNG is.
        ws_.auto_fragment(false);
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type &res) {
            res.set(http::field::cache_control, "no-store");
        }));
        ws_.async_accept(request_, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->Close();
            self->request_ = {};
            // The page joins the map after the handshake, so FanOut cannot offer it a message
            // before the stream is open. What changed in the meantime is not lost: the Offer below
            // starts from the newest Update.
            self->impl_.sockets.emplace(self.get(), self);
            // A read must be pending throughout, although no data is expected: Beast handles
            // pings, pongs and the page's close while reading.
            self->Read();
            self->Offer();
        });
    }

    bool AutosetStillHolds(uint64_t sequence) const {
        const json autoset = impl_.engine.LastAutoset();
        return autoset.is_object() && autoset["seq"].get<uint64_t>() == sequence;
    }

    // Queues what is newer than what this page has, unless a write is under
    // way: then it is looked at again once that write is done, so that only
    // the newest frame ever waits.
    void Offer() {
        if (closed_) return;
        // While frame 7 is being written, frames 8, 9 and 10 just set this flag; the write's end
        // calls Offer once, and the page gets 10 next. The queue therefore holds at most one round
        // of messages.
        if (writing_) {
            pending_ = true;
            return;
        }
        const std::shared_ptr<const Update> update = impl_.Latest();
        // A new page gets the status in any case: statusSent_ starts at 0, so a status version of
        // 0 would not pass the comparison.
        if (first_ || update->statusVersion > statusSent_) {
            queue_.push_back({update->status, nullptr});
            statusSent_ = update->statusVersion;
        }
        // The update may predate a settings change that ended the result's
        // hold: the engine tells whether it still holds now.
        if (update->autoset && update->autosetSequence > autosetSent_ &&
            AutosetStillHolds(update->autosetSequence)) {
            queue_.push_back({update->autoset, nullptr});
            autosetSent_ = update->autosetSequence;
        }
        if (update->frame && update->frameSequence > frameSent_) {
            // The two are queued together, and nothing is added while a write is under way, so no
            // other message can come between a frame's metadata and its PNG.
            queue_.push_back({update->frameMeta, nullptr});
            queue_.push_back({nullptr, update->frame});
            frameSent_ = update->frameSequence;
        }
        first_ = false;
        if (!queue_.empty()) {
            writing_ = true;
            WriteNext();
        }
    }

    // Ends the TCP connection without a WebSocket closing handshake, which a page that has stopped
    // reading might not answer. The pending read and write then finish with an error and release
    // their references to the session.
    void Close() override {
        if (closed_) return;
        closed_ = true;
        writeTimer_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).close(ignored);
    }

private:
    // One of the two is set. The share held here keeps the bytes in place until the write has
    // finished, even if the engine and the newest Update have moved on.
    struct Message {
        std::shared_ptr<const std::string> text;
        std::shared_ptr<const LiveFrame> frame;  // a binary message: its PNG
    };

    void Read() {
        ws_.async_read(readBuffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->Close();
            // What the page sent is dropped; without this the buffer would grow with each message.
            self->readBuffer_.consume(self->readBuffer_.size());
            self->Read();
        });
    }

    // Needs a message in the queue and no other write under way, as the stream allows one at a
    // time. It calls itself from the completion handler until the queue is empty.
    void WriteNext() {
        const Message &message = queue_.front();
        ws_.binary(message.frame != nullptr);
        // The deadline covers one whole message. If it passes, Close makes the pending write fail,
        // and the handler below finds the connection closed.
        writeTimer_.expires_after(impl_.options.writeTimeout);
        writeTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->Close();  // the page stopped reading
        });
        const asio::const_buffer bytes = message.frame ? asio::buffer(message.frame->png)
                                                       : asio::buffer(*message.text);
        ws_.async_write(bytes, [self = shared_from_this()](beast::error_code ec, size_t) {
            self->writeTimer_.cancel();
            if (ec || self->closed_) return self->Close();
            // Not earlier: the bytes being written belong to the front message until this handler
            // runs.
            self->queue_.pop_front();
            if (!self->queue_.empty()) return self->WriteNext();
            // Cleared before Offer is called, which would otherwise take the finished write for a
            // running one and merely set pending_ again.
            self->writing_ = false;
            if (self->pending_) {
                self->pending_ = false;
                self->Offer();
            }
        });
    }

    websocket::stream<tcp::socket> ws_;
    Request request_;
    asio::steady_timer writeTimer_;
    beast::flat_buffer readBuffer_;
    std::deque<Message> queue_;
    // The highest version or sequence queued for this page. Offer compares with these, so nothing
    // is sent twice to the same page.
    uint64_t statusSent_ = 0, frameSent_ = 0, autosetSent_ = 0;
    bool first_ = true, writing_ = false, pending_ = false, closed_ = false;
};

// One HTTP connection: reads a request within the limits, answers it, and
// waits for the next one while kept alive; or hands the socket to a page's
// WebSocket.
class LiveServer::Impl::HttpSession : public Connection,
                                      public std::enable_shared_from_this<HttpSession> {
public:
    // counted: one of the connections the cap allows; otherwise a refused one.
    HttpSession(Impl &impl, tcp::socket socket, bool counted)
        : Connection(impl), socket_(std::move(socket)), timer_(impl.io), counted_(counted) {
        if (counted_) {
            ++impl_.server.openConnections_;
        } else {
            ++impl_.lingering;
        }
    }
    ~HttpSession() override {
        // Looks at counted_ as it is now, not as it was at the start: Linger may have moved this
        // connection from one counter to the other and changed the flag with it, so the decrement
        // meets the counter that holds it.
        if (counted_) {
            --impl_.server.openConnections_;
        } else {
            --impl_.lingering;
        }
    }

    void Start() { ReadRequest(); }

    // The answer to a connection beyond the cap, without reading its request.
    void Refuse() {
        // No request has been read, so parser_ is empty and authorized_ false; Write tests for
        // both, and sends the body and no cookie.
        Fail(ErrorResponse(503, "too many connections (at most " +
                                    std::to_string(impl_.maxConnections) + "); try again later"));
    }

    void Close() override {
        if (closed_) return;
        closed_ = true;
        // Cancelling cannot call back a timer handler that is already queued with success; the
        // changed number makes that handler do nothing.
        ++generation_;
        timer_.cancel();
        beast::error_code ignored;
        socket_.close(ignored);
    }

private:
    // Runs then after duration unless another Arm or a Disarm comes first.
    template <class Then>
    void Arm(std::chrono::milliseconds duration, Then then) {
        // The session has one timer, so a new deadline replaces the old one. If this call gets
        // number 5 and a Disarm makes it 6, a handler of 5 that arrives late finds the numbers
        // unequal and returns.
        const unsigned generation = ++generation_;
        timer_.expires_after(duration);
        timer_.async_wait([self = shared_from_this(), generation, then](beast::error_code ec) {
            if (!ec && generation == self->generation_ && !self->closed_) then(*self);
        });
    }
    void Disarm() {
        ++generation_;
        timer_.cancel();
    }

    void ReadRequest() {
        // A fresh parser for each request, as one parser takes one message. buffer_ is not
        // cleared: it may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(kMaxHeaderBytes + 1);  // the bound is ReadHead's
        parser_->body_limit(kMaxBodyBytes);
        timedOut_ = false;
        // One deadline for the headers and the body together, running until Dispatch or an answer
        // replaces it. It cancels the read but leaves the socket open, so that ReadFailed can
        // still send a 408.
        Arm(impl_.options.headerTimeout, [](HttpSession &s) {
            s.timedOut_ = true;
            beast::error_code ignored;
            s.socket_.cancel(ignored);
        });
        ReadHead();
    }

    // Reads until the blank line that ends the headers, at most
    // kMaxHeaderBytes in all, then parses them; the parser's own limit is
    // one of the start line and one of the fields, not of both together.
    void ReadHead() {
        // Looks at what is already held before reading: a client that sends requests back to back
        // may have delivered this head along with the one before.
        const std::string_view held(static_cast<const char *>(buffer_.data().data()), buffer_.size());
        // The blank line has to end within the first kMaxHeaderBytes bytes, its own four bytes
        // included. If that many are held without it, the answer is 431.
        const size_t end = held.substr(0, kMaxHeaderBytes).find("\r\n\r\n");
        if (end != std::string_view::npos) return ParseHead();
        if (held.size() >= kMaxHeaderBytes) return ReadFailed(http::error::header_limit);
        // Here fewer than kMaxHeaderBytes bytes are held, so room is at least 5 and the read is
        // not empty. Bytes of the body that come along stay in buffer_ for ReadBody.
        const size_t room = kMaxHeaderBytes + 4 - held.size();
        socket_.async_read_some(buffer_.prepare(std::min<size_t>(room, 4096)),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    if (ec) return self->ReadFailed(ec);
                                    self->buffer_.commit(n);
                                    self->ReadHead();
                                });
    }

    void ParseHead() {
        beast::error_code ec;
        // Without eager parsing put stops at the end of the headers, so the checks in HeaderRead
        // come before the body is parsed. used counts the header bytes alone, and what follows
        // them stays in the buffer.
        parser_->eager(false);
        const size_t used = parser_->put(buffer_.data(), ec);
        buffer_.consume(used);
        // The blank line was found, so a parser that still waits for more has met a malformed
        // head. It is renamed below because ReadFailed takes partial_message for a client that
        // went away and would close without an answer.
        if (!ec && !parser_->is_header_done()) ec = http::error::partial_message;
        if (ec) return ReadFailed(ec == http::error::partial_message ? http::error::bad_field : ec);
        HeaderRead();
    }

    // Chooses between an answer and a silent close. The order matters: a read ended by Close must
    // not be answered, and one ended by the deadline arrives as a cancelled operation, which
    // timedOut_ alone tells from other failures.
    void ReadFailed(beast::error_code ec) {
        Disarm();
        if (closed_) return;
        if (timedOut_) {
            return Fail(ErrorResponse(408, "the request did not arrive within " +
                                               std::to_string(impl_.options.headerTimeout.count()) +
                                               " ms"));
        }
        // An overflow of the buffer is the header's fault or the body's, depending on how far the
        // parser came: 431 before the headers are done, 413 in the test below.
        if (ec == http::error::header_limit ||
            (ec == http::error::buffer_overflow && !parser_->is_header_done())) {
            return Fail(ErrorResponse(431, "the request line and headers are larger than " +
                                               std::to_string(kMaxHeaderBytes) + " bytes"));
        }
        if (ec == http::error::body_limit || ec == http::error::buffer_overflow) {
            return Fail(ErrorResponse(413, "the body is larger than " + std::to_string(kMaxBodyBytes) +
                                               " bytes"));
        }
        // Comparing categories picks out the errors of Beast's HTTP parser from those of the
        // socket. The two excluded ones mean that the client ended the connection, so no one is
        // left to answer.
        if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message) {
            return Fail(ErrorResponse(400, "malformed request: " + ec.message()));
        }
        Close();  // the client went away
    }

    void HeaderRead() {
        // The checks run from the message's form over the authorization to the route, method, type
        // and origin. A caller without the token thus gets a 401 whether or not the path exists,
        // and the body is not parsed until the checks have passed.
        const Request &req = parser_->get();
        // A message's length must be stated once: two lengths, even equal
        // ones, are how one request is smuggled inside another.
        const auto lengths = req.equal_range(http::field::content_length);
        // The comma test catches two lengths written in one field, as in "Content-Length: 5, 5".
        if (std::distance(lengths.first, lengths.second) > 1 ||
            (lengths.first != lengths.second &&
             lengths.first->value().find(',') != beast::string_view::npos)) {
            return Fail(ErrorResponse(400, "a request carries at most one Content-Length"));
        }
        target_ = SplitTarget(std::string_view(req.target().data(), req.target().size()));
        if (target_.path.empty() || target_.path[0] != '/') {
            return Fail(ErrorResponse(400, "the request target must be a path"));
        }
        if (std::optional<Response> refusal = impl_.Authorize(req, target_)) return Fail(std::move(*refusal));
        // From here Write adds the token cookie, also to the error answers below.
        authorized_ = true;
        const char *allowed = AllowedMethods(target_.path);
        if (!allowed) {
            // The part repeated from the request is cut, here and in the 405 below, so that a long
            // target or method does not come back in full.
            return Fail(ErrorResponse(404, "no such file or interface: " + target_.path.substr(0, 200)));
        }
        const std::string_view method(req.method_string().data(), req.method_string().size());
        if (!MethodAllowed(allowed, method)) {
            Response res = ErrorResponse(405, std::string(method.substr(0, 16)) + " is not allowed on " +
                                                  target_.path + "; allowed: " + allowed);
            res.set(http::field::allow, allowed);
            return Fail(std::move(res));
        }
        if (method == "POST") {
            const auto type = req[http::field::content_type];
            // A missing Content-Type is an empty text here and is refused as well. A plain HTML
            // form cannot send this type, so a POST that passes comes from a script or a tool.
            if (!IsJsonMediaType(std::string_view(type.data(), type.size()))) {
                return Fail(ErrorResponse(415, "a POST body must be application/json"));
            }
        }
        // The socket is checked although it is opened with a GET, because browsers do not apply
        // the same-origin rule to WebSockets themselves.
        if ((method == "POST" || target_.path == kSocketPath) && !SameOrigin(req)) {
            return Fail(ErrorResponse(403, "requests from another origin are refused"));
        }
        if (target_.path == kSocketPath) return Upgrade();
        // True for a request without a body, which needs no further read.
        if (parser_->is_done()) return Dispatch();
        const auto expect = req[http::field::expect];
        // Such a client holds its body back until it sees this interim answer. The text is static
        // because the write still reads it after this function has returned; the request's
        // deadline keeps running meanwhile.
        if (EqualsIgnoringCase(std::string_view(expect.data(), expect.size()), "100-continue")) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(socket_, asio::buffer(kContinue),
                              [self = shared_from_this()](beast::error_code ec, size_t) {
                                  if (ec) return self->Close();
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    bool SameOrigin(const Request &req) const {
        const auto origin = req[http::field::origin];
        if (origin.empty()) return true;
        const auto host = req[http::field::host];
        return std::string_view(origin.data(), origin.size()) ==
               "http://" + std::string(host.data(), host.size());
    }

    void ReadBody() {
        // Still within the request's deadline.
        http::async_read(socket_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             if (ec) return self->ReadFailed(ec);
                             self->Dispatch();
                         });
    }

    void Upgrade() {
        const Request &req = parser_->get();
        // A request that still has a body to come cannot become a WebSocket, as those bytes would
        // be taken for frames.
        if (!parser_->is_done() || !websocket::is_upgrade(req)) {
            Response res = ErrorResponse(426, std::string(kSocketPath) + " takes a WebSocket");
            res.set(http::field::upgrade, "websocket");
            return Fail(std::move(res));
        }
        // The check and the count, which SocketSession's constructor raises, both happen on the
        // I/O thread within this call, so two pages cannot take the last place together.
        if (impl_.server.activeStreams_.load() >= impl_.options.maxStreams) {
            return Fail(ErrorResponse(503, "too many pages are watching (at most " +
                                               std::to_string(impl_.options.maxStreams) + ")"));
        }
        if (impl_.engine.ShuttingDown()) return Fail(ErrorResponse(503, "the server is stopping"));
        Disarm();
        // Keeps CloseAll and late handlers away from the socket that is moved out in the next
        // line. No operation of this session is pending any more, so it is destroyed once the
        // current handler returns.
        closed_ = true;  // the socket is the page's now
        std::make_shared<SocketSession>(impl_, std::move(socket_), parser_->release())->Start();
    }

    // The handler runs on a worker; the answer is written here.
    void Dispatch() {
        // The request has arrived, and a handler may take longer than the header deadline. No read
        // is started until the answer is written, so the worker can use parser_ and target_
        // without a lock.
        Disarm();
        asio::post(impl_.workers, [self = shared_from_this()]() mutable {
            Response res;
            try {
                res = self->impl_.Handle(self->parser_->get(), self->target_);
            } catch (const std::exception &e) {
                // A fault of a handler answers its request; the server goes on.
                res = ErrorResponse(500, std::string("internal error: ") + e.what());
            }
            // The reference moves on, so that the connection always ends on
            // the I/O thread, which owns the registers it leaves.
            asio::io_context &io = self->impl_.io;
            // io was fetched first because moving self empties it. The worker's reference travels
            // with the task, and the answer with it.
            asio::post(io, [self = std::move(self), res = std::move(res)]() mutable {
                self->Write(std::move(res), self->parser_->get().keep_alive());
            });
        });
    }

    // Answers of the workers and of Fail both end here. If the connection was closed while the
    // handler ran, the answer is dropped.
    void Write(Response res, bool keepAlive) {
        if (closed_) return;
        keepAlive = keepAlive && !impl_.server.stopping_;
        res.version(11);
        res.keep_alive(keepAlive);
        res.set("X-Content-Type-Options", "nosniff");
        res.set("Referrer-Policy", "no-referrer");
        if (authorized_ && !impl_.options.token.empty()) {
            res.set(http::field::set_cookie, std::string(kTokenCookie) + "=" + impl_.options.token +
                                                 "; Path=/; HttpOnly; SameSite=Strict");
        }
        // Handle treats HEAD like GET, and the body is taken off here: a JSON of 1200 bytes leaves
        // Content-Length: 1200 and no body. The first two tests cover answers given before a
        // header was parsed.
        if (parser_ && parser_->is_header_done() && parser_->get().method() == http::verb::head) {
            const size_t length = res.body().size();
            res.body().clear();
            res.content_length(length);
        } else {
            res.prepare_payload();
        }
        // Kept in a member because the write refers to it after this function has returned; the
        // handler releases it.
        response_ = std::make_shared<Response>(std::move(res));
        Arm(impl_.options.writeTimeout, [](HttpSession &s) { s.Close(); });
        http::async_write(socket_, *response_,
                          [self = shared_from_this(), keepAlive](beast::error_code ec, size_t) {
                              self->Disarm();
                              self->response_.reset();
                              if (ec) return self->Close();
                              // The order of the endings: a failed write closes, a kept connection
                              // waits for the next request, an error answer lingers, and what is
                              // left is shut down and closed.
                              if (keepAlive) return self->WaitForRequest();
                              if (self->lingerAfterWrite_) return self->Linger();
                              beast::error_code ignored;
                              self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
                              self->Close();
                          });
    }

    // An error answer, then the connection is closed: what the client still
    // sends is read and dropped for a while, so that the answer reaches it.
    void Fail(Response res) {
        // The connection cannot be kept after an error: part of the request may be unread, and its
        // bytes would be taken for the next request.
        lingerAfterWrite_ = true;
        Write(std::move(res), false);
    }

    void Linger() {
        // A connection that is being closed no longer takes one of the
        // places the cap allows.
        if (counted_) {
            counted_ = false;
            --impl_.server.openConnections_;
            ++impl_.lingering;
        }
        beast::error_code ignored;
        // Ends the sending side alone, so the client sees the end of the answer while its own data
        // is still read. Closing with unread data would make the system send a reset, which can
        // discard an answer the client has not read yet.
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        // Bounds Drain, which has no limit of its own: a client that keeps sending is cut off when
        // this runs out.
        Arm(std::chrono::duration_cast<std::chrono::milliseconds>(kLingerTime),
            [](HttpSession &s) { s.Close(); });
        // Allocated here because few connections linger; as a member it stays in place while reads
        // write into it.
        drain_ = std::make_unique<std::array<char, 4096>>();
        Drain();
    }

    void Drain() {
        // Each read overwrites the same buffer, as the data is not used. The loop ends when the
        // client closes or the timer does.
        socket_.async_read_some(asio::buffer(*drain_),
                                [self = shared_from_this()](beast::error_code ec, size_t) {
                                    if (ec || self->closed_) return self->Close();
                                    self->Drain();
                                });
    }

    // Between requests: the next one starts with its first byte, and a
    // connection that sends none within the idle time is closed.
    void WaitForRequest() {
        // Bytes already read no longer make the socket readable, so a request waiting in the
        // buffer would go unnoticed until the idle time ran out.
        if (buffer_.size() > 0) return ReadRequest();
        Arm(impl_.options.idleTimeout, [](HttpSession &s) { s.Close(); });
        // Waits for readiness without taking a byte. ReadRequest then replaces the idle time with
        // the header deadline, so that one starts when the request does.
        socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
            if (ec || self->closed_) return self->Close();
            self->ReadRequest();
        });
    }

    tcp::socket socket_;
    asio::steady_timer timer_;
    // The number of the current deadline; raised by Arm, Disarm and Close to make earlier timer
    // handlers void.
    unsigned generation_ = 0;
    bool counted_;
    // The limit covers the largest head and body together with some room to spare; reading beyond
    // it ends as buffer_overflow in ReadFailed.
    beast::flat_buffer buffer_{kMaxHeaderBytes + kMaxBodyBytes + 1024};
    std::optional<http::request_parser<http::string_body>> parser_;
    // A copy in strings of its own, since the worker uses it after the header checks are over.
    Target target_;
    std::shared_ptr<Response> response_;
    std::unique_ptr<std::array<char, 4096>> drain_;
    bool timedOut_ = false, authorized_ = false, lingerAfterWrite_ = false, closed_ = false;
};

// Called on the I/O thread. The first page may come before FanOut has posted anything; its Update
// is then built here and kept until FanOut replaces it.
std::shared_ptr<const Update> LiveServer::Impl::Latest() {
    if (!latest) latest = BuildUpdate(engine, nullptr);
    return latest;
}

// Keeps one accept pending and renews it from its own handler, so new connections are taken in
// turn. The handler returns without renewing when the acceptor is closed or the server is
// stopping.
void LiveServer::Impl::Accept() {
    acceptor->async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || server.stopping_) return;
        if (ec) {
            // Out of descriptors, most likely: try again shortly rather than spin.
            acceptRetry->expires_after(std::chrono::milliseconds(50));
            acceptRetry->async_wait([this](beast::error_code waited) {
                if (!waited) Accept();
            });
            return;
        }
        beast::error_code ignored;
        // Sends small messages at once instead of holding them back until earlier data has been
        // acknowledged; a failure to set it is ignored.
        socket.set_option(tcp::no_delay(true), ignored);
        // With maxConnections 24, a connection is served while fewer than 24 are open, and beyond
        // that gets a 503 while fewer than 4 * 24 = 96 are lingering.
        if (server.openConnections_.load() < maxConnections) {
            std::make_shared<HttpSession>(*this, std::move(socket), true)->Start();
        } else if (lingering < kLingeringPerConnection * maxConnections) {
            std::make_shared<HttpSession>(*this, std::move(socket), false)->Refuse();
        }  // else the socket closes here: a flood of refusals is not answered one by one
        Accept();
    });
}

// Runs on its own thread because it blocks in the engine. It does not touch the sessions itself:
// it builds the Update here and posts the rest to the I/O thread. One Update serves the pages
// together, so the JSON is not built again for each.
void LiveServer::Impl::FanOut() {
    uint64_t frameSeen = 0, statusSeen = 0, autosetSeen = 0;
    std::shared_ptr<const Update> prev;
    while (!server.stopping_) {
        // The wait is given the frame and status seen so far, but not the autoset; a new autoset
        // is noticed when one of those changes or the poll time ends. The same limit bounds how
        // long a stop goes unseen.
        engine.WaitForUpdate(frameSeen, statusSeen, kFanOutPoll);
        if (server.stopping_) break;
        if (engine.ShuttingDown()) {
            // No frames follow: the pages are told by their sockets' end.
            asio::post(io, [this] {
                // Close just cancels, and the handlers that hold a session run later, so no
                // session is destroyed, and the map does not change, during this loop.
                for (auto &[session, weak] : sockets) {
                    if (auto held = weak.lock()) held->Close();
                }
            });
            break;
        }
        std::shared_ptr<const Update> update = BuildUpdate(engine, prev.get());
        // The wait also returns when its time is up. Without this test the pages would be offered
        // the same Update at each poll.
        if (update->frameSequence == frameSeen && update->statusVersion == statusSeen &&
            update->autosetSequence == autosetSeen) {
            continue;
        }
        frameSeen = update->frameSequence;
        statusSeen = update->statusVersion;
        autosetSeen = update->autosetSequence;
        prev = update;
        // The pointer is copied into the task, so this thread can go on to the next Update while
        // the I/O thread still uses this one; neither changes it.
        asio::post(io, [this, update] {
            latest = update;
            // The sessions are held before the first Offer, so that the loop over the map is over,
            // and none of them can be destroyed, while they are being served.
            std::vector<std::shared_ptr<SocketSession>> held;
            held.reserve(sockets.size());
            for (auto &[session, weak] : sockets) {
                if (auto one = weak.lock()) held.push_back(std::move(one));
            }
            for (auto &one : held) one->Offer();
        });
    }
}

// Called when the I/O context no longer runs, so the connections need no lock. It loops over a
// copy, as a connection removes itself from the set when it is destroyed. A second call finds
// everything closed and does nothing.
void LiveServer::Impl::CloseAll() {
    if (acceptor) {
        beast::error_code ignored;
        acceptor->close(ignored);
    }
    for (Connection *connection : std::vector<Connection *>(connections.begin(), connections.end())) {
        connection->Close();
    }
}

// Null means the request may go on. With a token set, the request must carry it; without one,
// which Bind allows on loopback alone, the Host field is checked instead.
std::optional<Response> LiveServer::Impl::Authorize(const Request &req, const Target &target) const {
    if (!options.token.empty()) {
        std::string given;
        const auto auth = req[http::field::authorization];
        const std::string_view authorization(auth.data(), auth.size());
        // The first source that is present decides: the header, then the query, then the cookie. A
        // wrong token in the query is thus refused even when the cookie is right. A request with
        // none leaves given empty, which does not equal a token that is set.
        if (authorization.substr(0, 7) == "Bearer ") {
            given = std::string(authorization.substr(7));
        } else if (const std::string *param = target.Param("token")) {
            given = *param;
        } else {
            const auto cookies = req[http::field::cookie];
            given = CookieValue(std::string_view(cookies.data(), cookies.size()), kTokenCookie);
        }
        if (!ConstantTimeEqual(given, options.token)) {
            return ErrorResponse(401, "missing or wrong token: open the address the server printed");
        }
        return std::nullopt;
    }
    // A page from another site whose name resolves to this machine's loopback sends that name as
    // Host and is refused. port_ is the port really bound, also when port 0 was asked for.
    const auto hostField = req[http::field::host];
    const std::string_view host(hostField.data(), hostField.size());
    const std::string port = ":" + std::to_string(server.port_);
    if (host != "127.0.0.1" + port && host != "localhost" + port && host != "[::1]" + port) {
        return ErrorResponse(403, "the Host header must name this server's loopback address");
    }
    return std::nullopt;
}

// Serves the frame both as the live picture and as a download, which differ in one header: frame
// 42 is offered as scope-42.png. The pointer keeps the frame in place while its bytes are copied,
// even if a newer one appears.
Response LiveServer::Impl::SendPng(bool download) {
    const std::shared_ptr<const LiveFrame> frame = engine.Latest();
    if (!frame) return ErrorResponse(503, "no frame yet");
    Response res{http::status::ok, 11};
    res.set(http::field::content_type, "image/png");
    res.set(http::field::cache_control, "no-store");
    if (download) {
        res.set(http::field::content_disposition,
                "attachment; filename=\"scope-" + std::to_string(frame->sequence) + ".png\"");
    }
    res.body() = frame->png;
    return res;
}

Response LiveServer::Impl::Measurements(const Target &target) {
    // ?q=vpp,freq picks quantities by name; without it every one comes.
    std::vector<std::string> wanted;
    if (const std::string *q = target.Param("q")) {
        size_t start = 0;
        // For "vpp,freq", 8 characters long, the commas are found at 3 and, through the min, at 8;
        // start goes 0, 4, 9 and the loop ends. The <= lets an empty name, from an empty q or a
        // trailing comma, be looked up like the others.
        while (start <= q->size()) {
            const size_t comma = std::min(q->find(',', start), q->size());
            const std::string name = q->substr(start, comma - start);
            if (name.size() > 32 || measQuantityByName(name.c_str()) < 0) {
                return ErrorResponse(400, "unknown quantity \"" + name.substr(0, 32) +
                                              "\": the names are those of GET /api/measurements");
            }
            wanted.push_back(name);
            start = comma + 1;
        }
    }
    json out;
    std::string error;
    if (!engine.Measurements(out, error)) return ErrorResponse(501, error);
    if (!wanted.empty() && out.contains("values")) {
        for (const char *ch : {"ch1", "ch2"}) {
            if (!out["values"].contains(ch)) continue;
            // Built apart and then put in place of the full set. A quantity this channel lacks is
            // left out, and one asked for twice appears once.
            json picked = json::object();
            for (const std::string &name : wanted) {
                if (out["values"][ch].contains(name)) picked[name] = out["values"][ch][name];
            }
            out["values"][ch] = std::move(picked);
        }
        // The statistics of the quantities picked, too.
        json *statistics = out["values"].contains("statistics") ? &out["values"]["statistics"] : nullptr;
        for (const char *ch : {"ch1", "ch2"}) {
            if (!statistics || !statistics->contains(ch) || !(*statistics)[ch].contains("quantities")) continue;
            // A reference, so that the assignment below replaces the quantities alone and leaves
            // the rest of the channel's statistics as it is.
            json &quantities = (*statistics)[ch]["quantities"];
            json picked = json::object();
            for (const std::string &name : wanted) {
                if (quantities.contains(name)) picked[name] = quantities[name];
            }
            quantities = std::move(picked);
        }
    }
    return JsonResponse(200, out);
}

// Checks the whole body before the engine is called, so a refused request starts or stops nothing.
Response LiveServer::Impl::Record(const Request &req) {
    json body;
    if (auto refusal = ParseBody(req, body)) return std::move(*refusal);
    const char *usage =
        "the body must be {\"action\": \"start\", \"format\": \"csv\" | \"hdf5\" | \"sigrok\", "
        "\"maxSeconds\": S, \"maxBytes\": N} (the limits optional) or {\"action\": \"stop\"}";
    if (!body.contains("action") || !body["action"].is_string()) return ErrorResponse(400, usage);
    const std::string action = body["action"].get<std::string>();
    json out;
    std::string error;
    int status = 0;
    if (action == "stop") {
        // A stop takes no options, so the action must be the single key.
        if (body.size() != 1) return ErrorResponse(400, usage);
        // A null request means stop; the start below passes its request.
        status = engine.Record(nullptr, out, error);
    } else if (action == "start") {
        RecordRequest request;
        bool formatGiven = false;
        // A key that is not known is refused, not skipped, so a misspelt limit is reported instead
        // of a recording starting without it. A limit not given keeps RecordRequest's own value.
        for (const auto &[key, value] : body.items()) {
            if (key == "action") continue;
            if (key == "format") {
                // The session's JSON names (csv, hdf5, sigrok), or its tokens (sr, h5).
                SesChoice choice{};
                const std::string word = value.is_string() ? value.get<std::string>() : "";
                bool known = false;
                // Ends at the first match, which leaves the matching entry in choice for the line
                // that takes its value.
                for (int32_t i = 0; i < sesChoiceCount(SES_SETTING_RECORD_FORMAT) && !known; ++i) {
                    sesGetChoice(SES_SETTING_RECORD_FORMAT, i, &choice);
                    known = word == choice.jsonName || word == choice.token;
                }
                if (!known) {
                    return ErrorResponse(400, "format must be \"csv\", \"hdf5\" or \"sigrok\"");
                }
                request.format = choice.value;
                formatGiven = true;
            } else if (key == "maxSeconds") {
                // The type test comes first because get<double> throws for a value that is not a
                // number, which Dispatch would answer with a 500.
                if (!value.is_number() || !(value.get<double>() > 0.0) ||
                    value.get<double>() > kMaxRecordSeconds) {
                    return ErrorResponse(400, "maxSeconds must be a number in (0, 86400]");
                }
                request.maxSeconds = value.get<double>();
            } else if (key == "maxBytes") {
                // Refuses negative and fractional numbers, and also 1e6, which the parser stores
                // as floating point although its value is whole.
                if (!value.is_number_unsigned() || value.get<uint64_t>() < kMinRecordBytes ||
                    value.get<uint64_t>() > kMaxRecordBytes) {
                    return ErrorResponse(400, "maxBytes must be a whole number in " +
                                                  std::to_string(kMinRecordBytes) + " .. " +
                                                  std::to_string(kMaxRecordBytes));
                }
                request.maxBytes = value.get<uint64_t>();
            } else {
                return ErrorResponse(400, "unknown key \"" + key.substr(0, 32) + "\": " + usage);
            }
        }
        if (!formatGiven) return ErrorResponse(400, usage);
        status = engine.Record(&request, out, error);
    } else {
        return ErrorResponse(400, usage);
    }
    // The engine chooses the status code; anything but 200 goes out with its error text.
    if (status != 200) return ErrorResponse(status, error);
    return JsonResponse(200, json{{"recording", out}});
}

// Runs on a worker; the request passed every check of its connection.
Response LiveServer::Impl::Handle(const Request &req, const Target &target) {
    // Several workers can be in here at once, so the request and target are only read and what is
    // shared lies in the engine. GET and HEAD take the same branches; Write drops the body of a
    // HEAD.
    const std::string &path = target.path;
    const bool post = req.method() == http::verb::post;
    if (path == "/" || FindPageFile(path.c_str())) {
        // "/" is served from /index.html, so the page files must contain it.
        const PageFile *file = FindPageFile(path == "/" ? "/index.html" : path.c_str());
        Response res{http::status::ok, 11};
        res.set(http::field::content_type, file->contentType);
        // The browser may store the file but has to ask again before using it, so a page does not
        // mix files from before and after a change of the server.
        res.set(http::field::cache_control, "no-cache");
        // Limits scripts, styles and connections to this server. The blob: source lets the page
        // show PNG bytes it got over the socket as an image.
        res.set("Content-Security-Policy",
                "default-src 'self'; img-src 'self' data: blob:; connect-src 'self'");
        res.body().assign(reinterpret_cast<const char *>(file->data), file->size);
        return res;
    }
    if (path == "/api/info") {
        // The position in each array is the setting's index, so entry t holds SecondsPerDiv(t).
        // The bounds are inclusive: there are kLastTimeDiv + 1 entries.
        json timeBases = json::array(), voltsPerDiv = json::array();
        for (int t = 0; t <= kLastTimeDiv; ++t) timeBases.push_back(SecondsPerDiv(t));
        for (int v = 0; v <= kLastVoltDiv; ++v) voltsPerDiv.push_back(VoltsPerDiv(v));
        return JsonResponse(200, json{{"sdkVersion", SDKVARNOK_VERSION_STRING},
                                      {"width", options.width},
                                      {"height", options.height},
                                      {"secondsPerDiv", timeBases},
                                      {"voltsPerDiv", voltsPerDiv},
                                      {"codesPerDiv", 32},
                                      {"firstRollTimeDiv", kFirstRollTimeDiv},
                                      {"simulated", true}});
    }
    if (path == "/api/settings" && !post) return JsonResponse(200, SettingsJson(engine));
    if (path == "/api/settings") {
        json change;
        if (auto refusal = ParseBody(req, change)) return std::move(*refusal);
        std::string error;
        if (!engine.Change(change, error)) return ErrorResponse(400, error);
        // Answers with the settings as they are after the change, and their version, so the page
        // need not ask again.
        return JsonResponse(200, SettingsJson(engine));
    }
    if (path == "/api/status") return JsonResponse(200, StatusJson(engine.Status()));
    if (path == "/api/run") {
        json body;
        if (auto refusal = ParseBody(req, body)) return std::move(*refusal);
        const auto action = body.find("action");
        // The tests build on each other: the iterator is compared with end before it is used, and
        // the type is known before the words are compared.
        if (body.size() != 1 || action == body.end() || !action->is_string() ||
            (*action != "run" && *action != "stop" && *action != "single")) {
            return ErrorResponse(400, "the body must be {\"action\": \"run\" | \"stop\" | \"single\"}");
        }
        engine.Command(*action == "run"    ? RunCommand::Run
                       : *action == "stop" ? RunCommand::Stop
                                           : RunCommand::Single);
        return JsonResponse(200, StatusJson(engine.Status()));
    }
    if (path == "/api/frame.png") return SendPng(false);
    if (path == "/api/screenshot.png") return SendPng(true);
    if (path == "/api/measurements") return Measurements(target);
    if (path == "/api/measurements/reset") {
        json body;
        if (auto refusal = ParseBody(req, body)) return std::move(*refusal);
        if (!body.empty()) return ErrorResponse(400, "the body must be {}");
        std::string error;
        // 503 when the engine is going down, otherwise 501, in both cases with the engine's
        // reason.
        if (!engine.ResetStatistics(error)) return ErrorResponse(engine.ShuttingDown() ? 503 : 501, error);
        return JsonResponse(200, json{{"reset", true}});
    }
    if (path == "/api/autoset") {
        json body;
        if (auto refusal = ParseBody(req, body)) return std::move(*refusal);
        if (!body.empty()) return ErrorResponse(400, "the body must be {}");
        json chosen;
        std::string error;
        // May wait for the acquisition, which holds up this worker and not the I/O thread. The
        // settings below are read after it has finished.
        const int status = engine.FramingAutoset(chosen, error);
        if (status != 200) return ErrorResponse(status, error);
        json out = SettingsJson(engine);
        out["autoset"] = chosen;
        return JsonResponse(200, out);
    }
    if (path == "/api/record" && !post) {
        return JsonResponse(200, json{{"recording", engine.RecordingState()}});
    }
    if (path == "/api/record") return Record(req);
    // Reached by a path that AllowedMethods lists but that has no branch above.
    return ErrorResponse(404, "no such file or interface: " + path.substr(0, 200));
}

LiveServer::LiveServer(ScopeEngine &engine, ServerOptions options)
    : engine_(engine), options_(std::move(options)), impl_(std::make_unique<Impl>(*this)) {}

// The order matters. Stop ends the loops, the fan-out thread is joined unless Run has done it, and
// the workers finish their tasks, which still post to the I/O context. After that no other thread
// uses the connections, and they can be closed and destroyed.
LiveServer::~LiveServer() {
    Stop();
    if (impl_->fanOut.joinable()) impl_->fanOut.join();
    impl_->workers.join();
    impl_->CloseAll();
    impl_.reset();  // its connections count themselves off in the counters here
}

// Opens the listening socket; to be called before Run. On failure error says why and the server
// keeps no acceptor, so Run would return at once.
bool LiveServer::Bind(std::string &error) {
    // Checked before a socket is opened. Authorize relies on it: without a token it takes loopback
    // names alone.
    if (options_.token.empty() && !IsLoopbackHost(options_.host)) {
        error = "a non-loopback address needs a token";
        return false;
    }
    beast::error_code ec;
    // make_address takes numeric addresses and resolves no names, so localhost is translated here.
    const std::string host = options_.host == "localhost" ? "127.0.0.1" : options_.host;
    const asio::ip::address address = asio::ip::make_address(host, ec);
    if (ec) {
        error = "cannot listen on " + options_.host + ": not an address";
        return false;
    }
    // A local object, moved into impl_ at the very end, so that a failed attempt closes itself.
    // The steps below run while ec is clear, so the first failure is the one reported.
    tcp::acceptor acceptor(impl_->io);
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(options_.port));
    acceptor.open(endpoint.protocol(), ec);
#if defined(_WIN32)
    // Windows' SO_REUSEADDR would let this socket share a port another
    // program listens on (and that one take this server's connections): the
    // port is held exclusively instead. Every Windows has the option; a Wine
    // without it keeps its POSIX rule, which never shares a listening port.
    if (!ec) {
        // An error code of its own: failing to set this option does not stop the binding.
        beast::error_code exclusive;
        acceptor.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true),
                            exclusive);
    }
#else
    // Lets a restarted server take its port again while connections of the last run are still in
    // TIME_WAIT. It has to be set before bind to have an effect.
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
    // Accepted connections inherit the short send queue.
    if (!ec) acceptor.set_option(asio::socket_base::send_buffer_size(kSendBufferBytes), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = options_.port == 0 ? "cannot listen on " + options_.host + ": " + ec.message()
                                   : "cannot listen on " + options_.host + ":" +
                                         std::to_string(options_.port) +
                                         " (in use, or not an address of this machine)";
        return false;
    }
    // With port 0 the system has chosen one; this is the number that Authorize expects in the Host
    // field and that Url prints.
    port_ = acceptor.local_endpoint().port();
    impl_->acceptor.emplace(std::move(acceptor));
    impl_->acceptRetry.emplace(impl_->io);
    return true;
}

namespace {

std::string UrlOf(const std::string &host, int port, const std::string &token) {
    const std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::string url = "http://" + name + ":" + std::to_string(port) + "/";
    if (!token.empty()) url += "?token=" + token;
    return url;
}

// The numeric addresses of this machine's interfaces that are up, of one
// family; IPv6 link-local ones left out (they need a zone to be opened).
#if defined(_WIN32)
std::vector<std::string> InterfaceAddresses(int family) {
    std::vector<std::string> out;
    ULONG bytes = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG got = ERROR_BUFFER_OVERFLOW;
    // A call that finds the buffer too small puts the needed size into bytes, and the next round
    // uses it. The list can grow between two calls, hence more than one retry; after the third
    // failure the result is empty.
    for (int attempt = 0; attempt < 3 && got == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(bytes);
        got = GetAdaptersAddresses(static_cast<ULONG>(family),
                                   GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                   nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()), &bytes);
    }
    if (got != NO_ERROR) return out;
    for (auto *adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES *>(buffer.data()); adapter;
         adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp) continue;
        for (auto *unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const sockaddr *address = unicast->Address.lpSockaddr;
            if (!address || address->sa_family != family) continue;
            if (family == AF_INET6 &&
                IN6_IS_ADDR_LINKLOCAL(&reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr)) {
                continue;
            }
            char text[INET6_ADDRSTRLEN] = {};
            const void *raw =
                family == AF_INET
                    ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(address)->sin_addr)
                    : static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr);
            // An address already listed is not added again. The text buffer has room for the
            // longest IPv6 form and so for IPv4 too.
            if (inet_ntop(family, raw, text, sizeof text) &&
                std::find(out.begin(), out.end(), text) == out.end()) {
                out.emplace_back(text);
            }
        }
    }
    return out;
}
#else
std::vector<std::string> InterfaceAddresses(int family) {
    std::vector<std::string> out;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null pointer here, so this is tested before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != family || !(entry->ifa_flags & IFF_UP)) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const void *address =
            family == AF_INET
                ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr)
                : static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(entry->ifa_addr)->sin6_addr);
        if (family == AF_INET6 &&
            IN6_IS_ADDR_LINKLOCAL(&reinterpret_cast<const sockaddr_in6 *>(entry->ifa_addr)->sin6_addr)) {
            continue;
        }
        if (inet_ntop(family, address, text, sizeof text) &&
            std::find(out.begin(), out.end(), text) == out.end()) {
            out.emplace_back(text);
        }
    }
    // The list is the caller's to free. The loop has no return in it, and the addresses are kept
    // as strings of their own, so nothing points into the list afterwards.
    freeifaddrs(list);
    return out;
}
#endif

}  // namespace

// The list has at least one entry, so front is valid. Bind must have run, or the port is not known
// yet.
std::string LiveServer::Url() const { return Urls().front(); }

std::vector<std::string> LiveServer::Urls() const {
    const bool any4 = options_.host == "0.0.0.0", any6 = options_.host == "::";
    // A particular address is printed as it was given; the interfaces are asked when the server
    // listens on all of them.
    if (!any4 && !any6) return {UrlOf(options_.host, port_, options_.token)};
    // An address no other machine can open is not printed; loopback leads.
    std::vector<std::string> hosts = InterfaceAddresses(AF_INET);
    if (any6) {
        const std::vector<std::string> v6 = InterfaceAddresses(AF_INET6);
        hosts.insert(hosts.end(), v6.begin(), v6.end());
    }
    // Stable, so apart from the loopback addresses moving to the front, the system's order is
    // kept, with IPv4 before IPv6. Url therefore returns a loopback address when there is one.
    std::stable_partition(hosts.begin(), hosts.end(), [](const std::string &h) { return IsLoopbackHost(h); });
    // Also covers a failed query of the interfaces, and keeps the list from being empty, which Url
    // relies on.
    if (hosts.empty()) hosts.push_back("127.0.0.1");
    std::vector<std::string> urls;
    for (const std::string &host : hosts) urls.push_back(UrlOf(host, port_, options_.token));
    return urls;
}

// Serves on the calling thread until Stop. It runs once: stopping_ stays set afterwards, and a
// further call returns at once.
void LiveServer::Run() {
    if (!impl_->acceptor || stopping_) return;
    impl_->fanOut = std::thread([this] { impl_->FanOut(); });
    // Comes before run, which returns immediately when the context has nothing pending.
    impl_->Accept();
    impl_->io.run();
    // Set here as well, in case run ended for another reason than Stop; otherwise the join below
    // could wait for a thread that goes on looping.
    stopping_ = true;
    impl_->fanOut.join();
    // After the join, as the fan-out thread must be done before the connections are closed from
    // here.
    impl_->CloseAll();
}

// Does not wait: it sets the flag, makes io.run return and leaves the closing to Run or the
// destructor. The flag comes first, so that Run and the fan-out thread find it set once the
// context has stopped.
void LiveServer::Stop() {
    stopping_ = true;
    impl_->io.stop();
}

}  // namespace webview
