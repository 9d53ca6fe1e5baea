// The live view's HTTP interface against a real server on 127.0.0.1 over the
// SDK engine and the simulated device: malformed requests are refused with a
// message and change nothing, only the page's files are served, the token is
// checked on every request, and a page that stops reading or vanishes never
// holds up the acquisition or the other pages.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <hdf5.h>
#include <png.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "screen/screen.h"
#include "webview/live_server.h"
#include "webview/sdk_engine.h"

namespace webview {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A request sent byte for byte, as a hostile or broken client would send it.
struct RawResponse {
    // Stays 0 when no answer starting with HTTP/1.1 came back, whether the connection failed,
    // timed out or was closed without a word, so a comparison with an expected status fails by
    // itself.
    int status = 0;
    std::string text;
    // Filled in by Flood, which may be cut off before it has sent everything; Raw leaves it at 0.
    size_t sent = 0;
};

// Returns a connected descriptor that the caller must close, or -1 when the connection fails.
int ConnectTo(int port, int receiveBuffer = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Set before connect, because the window scale of a TCP connection is agreed on in its
    // handshake. A small buffer makes a page that does not read fill up sooner.
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // Bounds each recv to 30 seconds, so that a server that neither answers nor closes makes a
    // test fail instead of hang.
    timeval timeout{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends the request once and reads until the server closes the connection or the receive timeout
// passes. A request to which the server keeps the connection open therefore costs the wait for
// that close, which is why most callers ask for Connection: close.
RawResponse Raw(int port, const std::string &request) {
    RawResponse out;
    const int fd = ConnectTo(port);
    if (fd < 0) return out;
    // MSG_NOSIGNAL turns a write to a closed connection into an error. Without it SIGPIPE would
    // end the whole test process when the server refuses early.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) out.text.append(buffer, static_cast<size_t>(n));
    close(fd);
    // A prefix test, then the three digits after the nine characters of "HTTP/1.1 ": "HTTP/1.1 404
    // Not Found" gives 404.
    if (out.text.rfind("HTTP/1.1 ", 0) == 0) out.status = std::stoi(out.text.substr(9, 3));
    return out;
}

std::string ReadText(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rows of a CSV file below its header, as numbers.
std::vector<std::vector<double>> CsvNumbers(const std::filesystem::path &path, std::string &header) {
    std::istringstream in(ReadText(path));
    std::getline(in, header);
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<double> row;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            // A cell with a colon is a time of day and becomes 0.0. stod would stop at the first
            // character it cannot use and return the leading digits as if they were the value.
            // Columns keep their places, so callers can index them by the header.
            row.push_back(cell.find(':') == std::string::npos ? std::stod(cell) : 0.0);
        }
        rows.push_back(row);
    }
    return rows;
}

// A one-dimensional HDF5 dataset, read with libhdf5 as doubles.
std::vector<double> Hdf5Column(hid_t file, const char *name) {
    const hid_t set = H5Dopen2(file, name, H5P_DEFAULT);
    if (set < 0) return {};
    const hid_t space = H5Dget_space(set);
    hsize_t dims[2] = {0, 0};
    std::vector<double> values;
    // The rank is checked before the extent is read. A missing dataset, another rank and a failed
    // read all give an empty vector, so callers compare the size with the one they expect before
    // using the values.
    if (H5Sget_simple_extent_ndims(space) == 1 && H5Sget_simple_extent_dims(space, dims, nullptr) == 1) {
        values.resize(dims[0]);
        if (!values.empty() &&
            H5Dread(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0) {
            values.clear();
        }
    }
    H5Sclose(space);
    H5Dclose(set);
    return values;
}

double Hdf5Number(hid_t object, const char *name) {
    // NaN compares unequal to every number, so an attribute that is absent makes the caller's
    // comparison fail without a separate check.
    double value = std::nan("");
    const hid_t attribute = H5Aopen(object, name, H5P_DEFAULT);
    if (attribute < 0) return value;
    H5Aread(attribute, H5T_NATIVE_DOUBLE, &value);
    H5Aclose(attribute);
    return value;
}

// What sigrok-cli makes of a session file: its numeric CSV rows, or none
// when sigrok-cli is not installed (empty path or "...-NOTFOUND").
bool SigrokRows(const std::filesystem::path &file, std::vector<std::vector<double>> &rows) {
    // The path is fixed when the test is built. False from this function means that there is
    // nothing to compare, and the caller skips the format's read-back instead of failing.
    const std::string tool = SDK_SIGROK_CLI;
    if (tool.empty() || tool.find("NOTFOUND") != std::string::npos) return false;
    // Single quotes keep spaces in either path from splitting the command. Error output is merged
    // into the same stream as the data.
    const std::string command = "'" + tool + "' -i '" + file.string() + "' -O csv 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    std::istringstream in(out);
    bool header = true;
    for (std::string line; std::getline(in, line);) {
        // Comments, one "CH1: ... V DC" line per sample of the first channel, the header.
        if (line.empty() || line[0] == ';' || line.find(": ") != std::string::npos) continue;
        // The first line left after the filter is the column header. What follows is taken as
        // numbers, and stod throws on text, so an unexpected message from the tool ends the test
        // with an exception.
        if (header) {
            header = false;
            continue;
        }
        std::vector<double> row;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stod(cell));
        rows.push_back(row);
    }
    // True says that the tool was started and its output parsed, not that it succeeded, as its
    // exit status is not looked at. The caller's count of rows has to show a failed conversion.
    return true;
}

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A plain HTTP client: one request a connection, as a page's script sends it.
struct Reply {
    // The body is kept for error answers as well as for good ones. Should a header name occur
    // twice, the map holds the later value.
    int status = 0;
    std::string body;
    std::map<std::string, std::string> headers;
};

// Holds nothing but the port, so a client can be made for a single call. Both Post forms and Get
// end in Send, which opens a connection of its own each time; no state passes from one request to
// the next.
class TestClient {
public:
    explicit TestClient(int port) : port_(port) {}
    std::optional<Reply> Get(const std::string &path,
                             const std::map<std::string, std::string> &headers = {}) const {
        return Send(http::verb::get, path, headers, "", "");
    }
    std::optional<Reply> Post(const std::string &path, const std::string &body,
                              const std::string &type) const {
        return Send(http::verb::post, path, {}, body, type);
    }
    std::optional<Reply> Post(const std::string &path, const std::map<std::string, std::string> &headers,
                              const std::string &body, const std::string &type) const {
        return Send(http::verb::post, path, headers, body, type);
    }

private:
    std::optional<Reply> Send(http::verb method, const std::string &path,
                              const std::map<std::string, std::string> &headers,
                              const std::string &body, const std::string &type) const {
        try {
            asio::io_context io;
            tcp::socket socket(io);
            socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port_)));
            timeval timeout{30, 0};  // slow builds (valgrind) answer late
            setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            http::request<http::string_body> req{method, path, 11};
            req.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
            // Set after Host, and set replaces a field of the same name, so a caller can override
            // Host or add an Origin.
            for (const auto &[name, value] : headers) req.set(name, value);
            if (method == http::verb::post) {
                req.set(http::field::content_type, type);
                req.body() = body;
                // Derives Content-Length from the body, so it has to follow the assignment of the
                // body.
                req.prepare_payload();
            }
            http::write(socket, req);
            beast::flat_buffer buffer;
            http::response_parser<http::string_body> parser;
            // Removes the parser's default limit on the body, so that the size of an answer cannot
            // turn into a failed read.
            parser.body_limit(boost::none);
            http::read(socket, buffer, parser);
            Reply reply;
            reply.status = parser.get().result_int();
            reply.body = parser.get().body();
            for (const auto &field : parser.get()) {
                // Copied into strings, because the field names and values are views into the
                // parser, which ends with this call.
                reply.headers[std::string(field.name_string())] = std::string(field.value());
            }
            return reply;
        } catch (const std::exception &) {
            // A refused connection or a broken answer becomes an empty optional. Callers test it
            // before they read the reply, so the failure is reported at the request that caused
            // it.
            return std::nullopt;
        }
    }
    int port_;
};

// A page's WebSocket, read on a thread of its own: the JSON events and the
// frames' PNG messages, each after the frame event it belongs to.
class SocketListener {
public:
    // The thread starts in the constructor, so events may arrive before the caller's next
    // statement. Nothing reports a failed connection: it shows as events that do not come, which
    // is why users wait with a time limit.
    explicit SocketListener(int port, const std::string &path = "/api/socket")
        : ws_(io_), thread_([this, port, path] { Listen(port, path); }) {}
    ~SocketListener() { Stop(); }
    // The events of this type so far.
    std::vector<nlohmann::json> Events(const std::string &type) const {
        // Returns copies made under the lock, so a caller can go through them while the listening
        // thread adds more. The order is that of arrival, so back() is the latest.
        std::lock_guard lock(mutex_);
        std::vector<nlohmann::json> out;
        for (const auto &event : events_) {
            if (event.value("type", "") == type) out.push_back(event);
        }
        return out;
    }
    // The frames' images so far; each follows its frame event.
    size_t Frames() const {
        std::lock_guard lock(mutex_);
        return pngs_;
    }
    bool PairedEveryImage() const {
        // Also true while no image has arrived at all. It means something only together with a
        // count from Frames or with events seen.
        std::lock_guard lock(mutex_);
        return paired_;
    }
    void Stop() {
        // The flag goes first, then the shutdown wakes a read that is blocked in the socket, and
        // last comes the join. Without the shutdown the join would wait for the next message. A
        // second call finds the thread no longer joinable, so calling Stop before the destructor
        // does is fine.
        done_ = true;
        {
            std::lock_guard lock(mutex_);
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).shutdown(tcp::socket::shutdown_both, ignored);
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    void Listen(int port, const std::string &path) {
        // An exception, the one caused by Stop's shutdown included, ends the thread quietly. The
        // events and counts gathered up to then stay readable.
        try {
            {
                // The socket is opened under the same lock that Stop takes for its shutdown, so
                // the two do not work on it at the same moment. Handshake and reads run outside
                // the lock, otherwise Events and Frames would block while a message is awaited.
                std::lock_guard lock(mutex_);
                beast::get_lowest_layer(ws_).connect(
                    tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)));
            }
            ws_.handshake("127.0.0.1:" + std::to_string(port), path);
            bool expectImage = false;
            uint64_t expectBytes = 0;
            while (!done_) {
                beast::flat_buffer buffer;
                ws_.read(buffer);
                std::lock_guard lock(mutex_);
                if (ws_.got_binary()) {
                    ++pngs_;
                    const bool isPng = buffer.size() > 8 && static_cast<const unsigned char *>(buffer.data().data())[1] == 'P';
                    // An image is in place only right after a frame event, with exactly the number
                    // of bytes which that event announced. The second byte of a PNG signature is
                    // the letter P, which tells a picture from other binary data.
                    if (!expectImage || buffer.size() != expectBytes || !isPng) paired_ = false;
                    expectImage = false;
                } else {
                    events_.push_back(nlohmann::json::parse(beast::buffers_to_string(buffer.data()), nullptr, false));
                    // A text message while an image is still due means that a frame event went
                    // without its picture. This looks at the flag of the previous event, so it
                    // must come before the flag is set for the new one.
                    if (expectImage) paired_ = false;
                    expectImage = events_.back().value("type", "") == "frame";
                    if (expectImage) expectBytes = events_.back().value("bytes", uint64_t{0});
                }
            }
        } catch (const std::exception &) {
        }
    }

    // Guards events_, pngs_ and paired_, which the listening thread writes and the test's thread
    // reads, and keeps the connecting and the shutdown of the socket apart.
    mutable std::mutex mutex_;
    // Declared before ws_, which is built on it: members are constructed in this order and
    // destroyed in reverse.
    asio::io_context io_;
    websocket::stream<tcp::socket> ws_;
    std::vector<nlohmann::json> events_;
    size_t pngs_ = 0;
    bool paired_ = true;
    std::atomic<bool> done_{false};
    // Last on purpose: the thread uses the other members as soon as it starts, so they have to be
    // constructed, with their initial values, before it.
    std::thread thread_;
};

// Connection: close lets Raw return as soon as the answer is complete. Each line in extraHeaders
// must bring its own CRLF, since just the blank line that ends the headers is added here.
std::string Get(int port, const std::string &path, const std::string &extraHeaders = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n";
}

// The opening of a page's WebSocket, as a browser sends it.
std::string SocketOpening(int port, const std::string &extraHeaders = "") {
    return "GET /api/socket HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
           extraHeaders + "\r\n";
}

// One engine and one server serve the whole suite, so settings, run state and recordings carry
// over from test to test. A test that changes them has to put back what later ones rely on, which
// is why many begin by keeping the settings and end by posting them again.
class LiveServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        EngineOptions engineOptions;
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/webview-records-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        recordDir_ = folder;
        engineOptions.recordDir = recordDir_;
        engine_ = SdkScopeEngine::Open(engineOptions, error).release();
        ASSERT_NE(engine_, nullptr) << error;
        engine_->Start();
        ServerOptions options;
        // Short, so that the test of a page that stops reading sees it dropped within its time
        // limit.
        options.writeTimeout = 1s;
        // The test of refused streams opens exactly this many sockets before it expects a refusal;
        // change both together.
        options.maxStreams = 6;
        server_ = new LiveServer(*engine_, options);
        ASSERT_TRUE(server_->Bind(error)) << error;
        thread_ = std::thread([] { server_->Run(); });
        // Tests read Latest() without a null check in places, so the suite does not begin before
        // the first frame exists.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!engine_->Latest() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_NE(engine_->Latest(), nullptr);
    }
    static void TearDownTestSuite() {
        // Stop makes Run return, the join waits for that, and only then is the server deleted. The
        // engine goes after the server, which was built on a reference to it, and the folder goes
        // after the engine that records into it.
        server_->Stop();
        thread_.join();
        delete server_;
        delete engine_;
        std::filesystem::remove_all(recordDir_);
    }

    static std::vector<std::string> RecordFiles() {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(recordDir_)) {
            names.push_back(e.path().filename().string());
        }
        // A directory is listed in no particular order, so the names are sorted to make two
        // listings comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Posts a settings change and waits for the measurements of a frame
    // taken with it.
    static json MeasuredWith(const std::string &change, const std::string &query = "") {
        auto posted = PostJson("/api/settings", change);
        if (!posted || posted->status != 200) return json();
        // A successful change answers with the version it produced. Frames and measurements carry
        // the version they were taken with, so waiting for one at least this high rules out
        // results from before the change.
        const uint64_t version = json::parse(posted->body)["version"];
        json out;
        WaitFor([&] {
            auto result = Client().Get("/api/measurements" + query);
            if (!result || result->status != 200) return false;
            out = json::parse(result->body);
            // The lambda stores what it fetched before it judges it. If the time runs out the
            // caller therefore gets the last measurements seen, perhaps of an older version, and
            // its own checks fail on them; a refused change gives a JSON null.
            return out["settingsVersion"].get<uint64_t>() >= version;
        }, 30s);
        return out;
    }

    // Waits until the recording has stopped; its last state.
    static json StoppedRecording() {
        json state;
        // A state that is not an object means that no recording is known yet, and the wait goes
        // on. After 30 seconds the last state is returned even if it is still active, so callers
        // check the stopReason.
        WaitFor([&] {
            state = engine_->RecordingState();
            return state.is_object() && !state["active"].get<bool>();
        }, 30s);
        return state;
    }

    static int port() { return server_->port(); }

    static TestClient Client() { return TestClient(port()); }

    // The answer holds the version beside the settings object. Tests keep the whole when even the
    // version must not move, and the inner "settings" when they want to post it back later.
    static json Settings() {
        auto result = Client().Get("/api/settings");
        return result ? json::parse(result->body) : json();
    }

    static std::optional<Reply> PostJson(const std::string &path, const std::string &body) {
        return Client().Post(path.c_str(), body, "application/json");
    }

    // Reads one page's socket until it has carried frames frames or limit has
    // passed; returns the frames received.
    static int ReceiveFrames(int frames, std::chrono::seconds limit) {
        SocketListener page(port());
        // The result of the wait is dropped on purpose, as the count returned tells the caller
        // whether enough frames came.
        WaitFor([&] { return page.Frames() >= static_cast<size_t>(frames); }, limit);
        // Stopped before the checks so that the numbers stand still. Being cut off between a frame
        // event and its image does not count as unpaired, because only a following message would
        // show that.
        page.Stop();
        EXPECT_TRUE(page.PairedEveryImage());
        // Frames beyond the number asked for may arrive before the stop, so the count is capped
        // and callers can compare it for equality.
        return static_cast<int>(std::min(page.Frames(), static_cast<size_t>(frames)));
    }

    // Waits until no frame has come for half a second.
    static uint64_t SettledFrameCount() {
        for (;;) {
            // Returns once two counts half a second apart agree, and has no time limit of its own.
            // Call it when the scope is stopped or waiting for a trigger; with frames still
            // flowing it would keep looping.
            const uint64_t frames = engine_->Status().frames;
            std::this_thread::sleep_for(500ms);
            if (engine_->Status().frames == frames) return frames;
        }
    }

    static bool WaitFor(const std::function<bool()> &condition, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The condition is tested before the clock, so it runs at least once even with a limit of
        // zero. It runs on the caller's thread about every 20 ms, and many callers let it store
        // the latest value seen for use after the wait.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // Static because they belong to the suite and not to a single test. The raw pointers are owned
    // here and deleted in TearDownTestSuite.
    static inline SdkScopeEngine *engine_ = nullptr;
    static inline LiveServer *server_ = nullptr;
    static inline std::thread thread_;
    static inline std::string recordDir_;
};

// Must stay ahead of the tests that record: it expects an empty record folder and an engine that
// has no recording state at all, which holds only until the first recording is started.
TEST_F(LiveServerTest, MalformedRequestsGetAMessageAndChangeNothing) {
    struct Case {
        const char *what;
        const char *path;
        std::string body;
        const char *contentType;
        int status;
        const char *message;  // part of the error text
    };
    // Well-formed JSON that is longer than kMaxBodyBytes because of its padding alone, so that the
    // 413 is for the size and not for the syntax.
    const std::string huge = R"({"timeDiv": 5, "pad": ")" + std::string(kMaxBodyBytes, 'x') + "\"}";
    // Some rows hold a valid part next to the bad one, such as timeDiv 5 beside the mode "polar".
    // The settings compared after the loop show whether the valid half was applied. Numeric rows
    // sit just past a bound where there is one: 25 for a time base of 0..24, 101 for a position up
    // to 100.
    const Case cases[] = {
        {"truncated JSON", "/api/settings", R"({"timeDiv": )", "application/json", 400, "not valid JSON"},
        {"not an object", "/api/settings", "[1, 2]", "application/json", 400, "JSON object"},
        {"invalid UTF-8", "/api/settings", "{\"mode\": \"\xff\"}", "application/json", 400, "not valid JSON"},
        {"unknown setting", "/api/settings", R"({"volume": 3})", "application/json", 400, "unknown setting volume"},
        {"unknown channel", "/api/settings", R"({"channels": {"ch3": {}}})", "application/json", 400, "unknown setting channels.ch3"},
        {"unknown channel key", "/api/settings", R"({"channels": {"ch1": {"gain": 2}}})", "application/json", 400, "channels.ch1.gain"},
        {"group not an object", "/api/settings", R"({"trigger": 5})", "application/json", 400, "trigger must be a JSON object"},
        {"wrong type", "/api/settings", R"({"timeDiv": "fast"})", "application/json", 400, "timeDiv must be an integer 0..24"},
        {"fraction for an integer", "/api/settings", R"({"timeDiv": 3.5})", "application/json", 400, "timeDiv must be an integer"},
        {"time base too high", "/api/settings", R"({"timeDiv": 25})", "application/json", 400, "not 25"},
        {"time base negative", "/api/settings", R"({"timeDiv": -1})", "application/json", 400, "not -1"},
        {"integer beyond 64 bits' range", "/api/settings", R"({"timeDiv": 18446744073709551615})", "application/json", 400, "0..24"},
        {"volts/div too high", "/api/settings", R"({"channels": {"ch1": {"voltDiv": 9}}})", "application/json", 400, "channels.ch1.voltDiv"},
        {"position beyond the screen", "/api/settings", R"({"channels": {"ch2": {"position": 4.5}}})", "application/json", 400, "channels.ch2.position"},
        {"trigger position above 100", "/api/settings", R"({"trigger": {"position": 101}})", "application/json", 400, "trigger.position"},
        {"huge trigger level", "/api/settings", R"({"trigger": {"level": 1e308}})", "application/json", 400, "trigger.level"},
        {"unknown trigger source", "/api/settings", R"({"trigger": {"source": "ext"}})", "application/json", 400, "trigger.source"},
        {"boolean as a number", "/api/settings", R"({"channels": {"ch1": {"enabled": 1}}})", "application/json", 400, "true or false"},
        {"negative frequency", "/api/settings", R"({"signals": {"ch1": {"frequency": -5}}})", "application/json", 400, "signals.ch1.frequency"},
        {"valid key beside a bad one", "/api/settings", R"({"timeDiv": 5, "mode": "polar"})", "application/json", 400, "mode must be one of"},
        {"x-y with a channel off", "/api/settings", R"({"mode": "xy", "channels": {"ch2": {"enabled": false}}})", "application/json", 400, "both channels"},
        {"roll at a fast time base", "/api/settings", R"({"mode": "roll", "timeDiv": 10})", "application/json", 400, "mode roll needs"},
        {"body above the limit", "/api/settings", huge, "application/json", 413, "larger than"},
        {"not JSON's content type", "/api/settings", R"({"timeDiv": 5})", "text/plain", 415, "application/json"},
        {"unknown action", "/api/run", R"({"action": "explode"})", "application/json", 400, "action"},
        {"action beside another key", "/api/run", R"({"action": "stop", "x": 1})", "application/json", 400, "action"},
        {"autoset with a body", "/api/autoset", R"({"now": true})", "application/json", 400, "must be {}"},
        {"record without a format", "/api/record", R"({"action": "start"})", "application/json", 400, "format"},
        {"record in an unknown format", "/api/record", R"({"action": "start", "format": "wav"})", "application/json", 400, "format must be"},
        {"record format as a path", "/api/record", R"({"action": "start", "format": "../../tmp/x.csv"})", "application/json", 400, "format must be"},
        {"record with a file name", "/api/record", R"({"action": "start", "format": "csv", "file": "/etc/passwd"})", "application/json", 400, "unknown key \"file\""},
        {"record without a time bound", "/api/record", R"({"action": "start", "format": "csv", "maxSeconds": 0})", "application/json", 400, "maxSeconds"},
        {"record for a year", "/api/record", R"({"action": "start", "format": "csv", "maxSeconds": 3.2e7})", "application/json", 400, "maxSeconds"},
        {"record limit as text", "/api/record", R"({"action": "start", "format": "csv", "maxSeconds": "5"})", "application/json", 400, "maxSeconds"},
        {"record size too small", "/api/record", R"({"action": "start", "format": "csv", "maxBytes": 10})", "application/json", 400, "maxBytes"},
        {"record size negative", "/api/record", R"({"action": "start", "format": "csv", "maxBytes": -1})", "application/json", 400, "maxBytes"},
        {"record size fractional", "/api/record", R"({"action": "start", "format": "csv", "maxBytes": 100000.5})", "application/json", 400, "maxBytes"},
        {"record size beyond a TiB", "/api/record", R"({"action": "start", "format": "csv", "maxBytes": 2199023255552})", "application/json", 400, "maxBytes"},
        {"record action not text", "/api/record", R"({"action": 1, "format": "csv"})", "application/json", 400, "action"},
        {"record stop with a format", "/api/record", R"({"action": "stop", "format": "csv"})", "application/json", 400, "action"},
        {"record not an object", "/api/record", R"(["start"])", "application/json", 400, "JSON object"},
    };
    // The whole answer is kept, version included, so a refused request that merely counted as a
    // change would be noticed as well.
    const json before = Settings();
    const EngineStatus statusBefore = engine_->Status();
    for (const Case &c : cases) {
        auto result = Client().Post(c.path, c.body, c.contentType);
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->status, c.status) << c.what << ": " << result->body;
        // Parsed without exceptions: a body that is not JSON fails the assertion below with the
        // row's name instead of ending the test.
        const json body = json::parse(result->body, nullptr, false);
        ASSERT_TRUE(body.is_object() && body.contains("error")) << c.what << ": " << result->body;
        EXPECT_NE(body["error"].get<std::string>().find(c.message), std::string::npos)
            << c.what << ": " << body["error"];
    }
    EXPECT_EQ(Settings(), before);
    EXPECT_EQ(engine_->Status().state, statusBefore.state);
    EXPECT_TRUE(RecordFiles().empty());
    EXPECT_TRUE(engine_->RecordingState().is_null());
    // One bad name spoils the list: an empty entry between two commas, capitals and a path are
    // refused in the same way as an unknown word.
    for (const char *query : {"?q=bogus", "?q=vpp,,freq", "?q=VPP", "?q=../etc"}) {
        auto result = Client().Get(std::string("/api/measurements") + query);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << query;
        EXPECT_NE(result->body.find("unknown quantity"), std::string::npos) << result->body;
    }
}

TEST_F(LiveServerTest, OnlyThePagesOwnFilesAreServed) {
    // The same escape is tried in plain form, percent-encoded, behind a real file name, with a
    // doubled slash and with an encoded zero byte. The last rows name paths of a source tree,
    // which must not be reachable even though such files may exist.
    const char *outside[] = {
        "/../../../../etc/passwd",
        "/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
        "/..%2f..%2f..%2fetc%2fpasswd",
        "/index.html/../../etc/passwd",
        "//etc/passwd",
        "/app.js%00.png",
        "/page/app.js",
        "/webview/page/index.html",
        "/CMakeLists.txt",
    };
    for (const char *path : outside) {
        // Sent as raw bytes, because an HTTP client may tidy up a path before sending it, and then
        // the server would not see these forms.
        const RawResponse response = Raw(port(), Get(port(), path));
        EXPECT_TRUE(response.status == 404 || response.status == 400) << path << ": " << response.status;
        // The password file of a Unix system has a line starting with "root:", so this looks at
        // what came back and not just at the status.
        EXPECT_EQ(response.text.find("root:"), std::string::npos) << path;
    }
    // The counterpart of the refusals: a server that answered 404 to everything would pass the
    // loop above.
    for (const char *path : {"/", "/index.html", "/style.css", "/app.js"}) {
        EXPECT_EQ(Raw(port(), Get(port(), path)).status, 200) << path;
    }
}

TEST_F(LiveServerTest, AnotherSiteCannotReachTheLoopbackServer) {
    // A foreign Host name is what a rebound DNS name looks like.
    EXPECT_EQ(Raw(port(), "GET /api/settings HTTP/1.1\r\nHost: evil.example:" +
                              std::to_string(port()) + "\r\nConnection: close\r\n\r\n")
                  .status,
              403);
    auto result = Client().Post("/api/settings", {{"Origin", "http://evil.example"}},
                                R"({"timeDiv": 5})", "application/json");
    // This request names the right host and differs only in its Origin, so the 403 is for the
    // Origin check, where the one before was for the Host check.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 403);
    // Looks for the value that the refused request carried. It works as long as no earlier test
    // leaves the time base at 5.
    EXPECT_NE(Settings()["settings"]["timeDiv"], 5);
}

TEST_F(LiveServerTest, EachShownChannelIsMeasuredWithItsStatus) {
    // Just the inner object, as this is what the settings path takes back at the end of the test.
    const json before = Settings()["settings"];
    // The default signals: a 1 kHz 2 Vpp sine on CH1, a 2 kHz square on CH2.
    json m = MeasuredWith(R"({"timeDiv": 14})");
    ASSERT_TRUE(m.contains("values")) << m;
    const json &ch1 = m["values"]["ch1"];
    EXPECT_EQ(ch1["freq"]["status"], "ok");
    EXPECT_NEAR(ch1["freq"]["value"].get<double>(), 1000.0, 5.0);
    EXPECT_EQ(ch1["freq"]["unit"], "Hz");
    EXPECT_NEAR(ch1["vpp"]["value"].get<double>(), 2.0, 0.1);
    EXPECT_NEAR(m["values"]["ch2"]["freq"]["value"].get<double>(), 2000.0, 10.0);
    // A 2 kHz square against a 1 kHz sine a few tens of codes tall: the
    // codes carry no phase to a degree, and the status says so.
    EXPECT_EQ(m["values"]["phase"]["phase"]["status"], "noisy");
    // Pins the number of quantities measured when none are asked for by name. Adding a quantity
    // means changing this number.
    EXPECT_EQ(ch1.size(), 21u);

    // A chosen set, in the frame events as well as on request.
    m = MeasuredWith(R"({"timeDiv": 14})", "?q=vpp,freq");
    // The query narrows the answer to the two names. The version is waited for again, since
    // posting the same settings is still a request of its own.
    EXPECT_EQ(m["values"]["ch1"].size(), 2u) << m;
    EXPECT_TRUE(m["values"]["ch1"].contains("vpp"));

    struct Case {
        const char *what;
        const char *change;
        const char *quantity;
        const char *status;
    };
    // The change is posted anew for each row, so two rows may share one. A 20 V amplitude at 1
    // V/div needs 20 divisions where the plot has eight, so its Vpp is reported as clipped.
    const Case cases[] = {
        {"a steady level has no frequency", R"({"signals": {"ch1": {"waveform": "dc", "offset": 0.5}}})", "freq", "no signal"},
        {"a steady level has a mean", R"({"signals": {"ch1": {"waveform": "dc", "offset": 0.5}}})", "mean", "ok"},
        {"beyond the screen is clipped", R"({"signals": {"ch1": {"waveform": "sine", "amplitude": 20}}})", "vpp", "clipped"},
    };
    for (const Case &c : cases) {
        m = MeasuredWith(c.change);
        const json &value = m["values"]["ch1"][c.quantity];
        EXPECT_EQ(value["status"], c.status) << c.what << ": " << value;
        // An equality of two truths: the value must be null for "no signal" and must be present
        // for the other statuses. A clipped reading thus still carries a number.
        EXPECT_EQ(value["value"].is_null(), std::string(c.status) == "no signal") << c.what;
    }
    // A channel that is off is not measured, nor the phase.
    m = MeasuredWith(R"({"channels": {"ch2": {"enabled": false}}})");
    EXPECT_TRUE(m["values"].contains("ch1"));
    EXPECT_FALSE(m["values"].contains("ch2"));
    EXPECT_FALSE(m["values"].contains("phase"));

    // Measurements also travel with the frames on each page's socket.
    {
        SocketListener page(port());
        // The listener lives in a block of its own so that its socket is closed before the
        // settings are put back.
        EXPECT_TRUE(WaitFor([&] {
            const auto frames = page.Events("frame");
            return !frames.empty() && frames.back()["measurements"].contains("ch1");
        }, 30s));
    }
    ASSERT_EQ(PostJson("/api/settings", before.dump())->status, 200);
}

TEST_F(LiveServerTest, TheFramingAutosetChoosesSettingsEveryPageSees) {
    // Kept whole; the last step posts only its inner settings, as the surrounding version is not a
    // setting.
    const json before = Settings();
    // A badly framed start: 5 V/div and a fast time base.
    ASSERT_EQ(PostJson("/api/settings", R"({"timeDiv": 6, "channels": {"ch1": {"voltDiv": 8}}})")->status, 200);
    // Read after the badly framed start was posted, so that a larger version in the answer comes
    // from autoset itself.
    const uint64_t version = Settings()["version"];
    auto result = PostJson("/api/autoset", "{}");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    const json answer = json::parse(result->body);
    // The default 1 kHz sine of 2 Vpp covers less than half a division at 5 V/div. Autoset
    // therefore has to lower volts/div from index 8 and raise the time base from index 6, which is
    // what the two comparisons below ask for.
    EXPECT_EQ(answer["autoset"]["channels"]["ch1"]["outcome"], "framed") << answer;
    EXPECT_NEAR(answer["autoset"]["channels"]["ch1"]["frequencyHz"].get<double>(), 1000.0, 10.0);
    EXPECT_GT(answer["version"].get<uint64_t>(), version);
    EXPECT_LT(answer["settings"]["channels"]["ch1"]["voltDiv"].get<int>(), 8);
    EXPECT_GT(answer["settings"]["timeDiv"].get<int>(), 6);
    // The choice is the settings now, for every page.
    EXPECT_EQ(Settings()["settings"], answer["settings"]);
    EXPECT_EQ(Settings()["version"], answer["version"]);

    // Every page sees the result, whichever page asked: two listening, and
    // one that connects later, while the settings are those it chose.
    ASSERT_EQ(PostJson("/api/settings", R"({"timeDiv": 6, "channels": {"ch1": {"voltDiv": 8}}})")->status, 200);
    {
        SocketListener first(port()), second(port());
        // A first status event proves that a page is connected. Asking for autoset earlier could
        // let its event pass before a page listens.
        ASSERT_TRUE(WaitFor([&] {
            return !first.Events("status").empty() && !second.Events("status").empty();
        }, 30s));
        EXPECT_TRUE(first.Events("autoset").empty());  // the earlier one's settings are gone
        result = PostJson("/api/autoset", "{}");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << result->body;
        const json asked = json::parse(result->body);
        // Both pages must get the same result, version and settings as the page that asked, so
        // that each can tell which settings the result belongs to.
        for (SocketListener *page : {&first, &second}) {
            ASSERT_TRUE(WaitFor([&] { return !page->Events("autoset").empty(); }, 30s));
            const json event = page->Events("autoset").back();
            EXPECT_EQ(event["autoset"], asked["autoset"]) << event;
            EXPECT_EQ(event["settingsVersion"], asked["version"]) << event;
            EXPECT_EQ(event["settings"], asked["settings"]) << event;
        }
        SocketListener later(port());
        ASSERT_TRUE(WaitFor([&] { return later.Frames() > 0; }, 30s));
        // Exactly one: the page that came late is given the result once, and waiting for a frame
        // first leaves time for a second copy to show up.
        ASSERT_EQ(later.Events("autoset").size(), 1u);
        EXPECT_EQ(later.Events("autoset")[0]["autoset"], asked["autoset"]);
    }
    // Once the settings change by other means, a new page gets no result.
    ASSERT_EQ(PostJson("/api/settings", R"({"timeDiv": 12})")->status, 200);
    {
        SocketListener page(port());
        // Absence can be judged only after something else has arrived. Once a frame is there, the
        // page's stream is known to be running.
        ASSERT_TRUE(WaitFor([&] { return page.Frames() > 0; }, 30s));
        EXPECT_TRUE(page.Events("autoset").empty()) << page.Events("autoset")[0];
    }

    // Not in roll mode: refused, nothing changed.
    ASSERT_EQ(PostJson("/api/settings", R"({"mode": "roll", "timeDiv": 20})")->status, 200);
    // The whole answer, so that the refusal is shown to leave the version alone along with the
    // settings.
    const json rolled = Settings();
    result = PostJson("/api/autoset", "{}");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 409) << result->body;
    EXPECT_EQ(Settings(), rolled);
    ASSERT_EQ(PostJson("/api/settings", before["settings"].dump())->status, 200);
}

TEST_F(LiveServerTest, ARecordingIsNamedByTheServerBoundedAndNeverReplacesAFile) {
    struct Case {
        const char *format;
        const char *suffix;
    };
    // Each pass makes a complete recording that ends by its own time limit of 0.3 seconds, so no
    // stop is posted and the engine is free again for the next format.
    for (const Case &c : {Case{"csv", ".csv"}, Case{"hdf5", ".h5"}, Case{"sigrok", ".sr"}}) {
        SCOPED_TRACE(c.format);
        const auto filesBefore = RecordFiles();
        auto result = PostJson("/api/record", json{{"action", "start"}, {"format", c.format}, {"maxSeconds", 0.3}}.dump());
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << result->body;
        const json started = json::parse(result->body)["recording"];
        EXPECT_TRUE(started["active"].get<bool>());
        // One at a time.
        result = PostJson("/api/record", R"({"action": "start", "format": "csv"})");
        ASSERT_TRUE(result);
        // Sent while the first recording is still within its time limit. The conflict must not
        // disturb that recording, whose normal end is checked next.
        EXPECT_EQ(result->status, 409);
        const json state = StoppedRecording();
        EXPECT_EQ(state["stopReason"], "the time limit was reached") << state;
        EXPECT_FALSE(state.contains("error")) << state;
        EXPECT_GT(state["written"].get<uint64_t>(), 0u);
        // Greater rather than one more, because a recording may consist of several files, such as
        // a CSV file and its metadata.
        EXPECT_GT(RecordFiles().size(), filesBefore.size());
        const std::string file = state["file"];
        // The state names the file without its folder, so a page does not learn where on the
        // machine the server records.
        EXPECT_EQ(file.find('/'), std::string::npos);
        EXPECT_NE(file.find(c.suffix), std::string::npos);
        EXPECT_EQ(state["format"], c.format);
        if (std::string(c.format) == "csv") {
            // The session's metadata layout, with the live view's settings after it.
            const std::filesystem::path csv = std::filesystem::path(recordDir_) / file;
            // The metadata lies beside the data under the same stem: name.csv goes with
            // name.meta.json.
            std::ifstream in(csv.parent_path() / (csv.stem().string() + ".meta.json"));
            const json meta = json::parse(in, nullptr, false);
            ASSERT_TRUE(meta.is_object());
            const json &items = meta["metadata"];
            EXPECT_EQ(items["trigger.source"], "CH1") << items;
            EXPECT_EQ(items["trigger.level"], "0 V") << items;
            EXPECT_EQ(items["ch1.vdiv"], "1 V/div") << items;
            EXPECT_EQ(items["interpolation"], "sinc") << items;
            EXPECT_EQ(items["source"], "varnok-scope serve") << items;
            // The settings are stored as JSON text inside a JSON string, so they have to be parsed
            // a second time before a key can be read.
            EXPECT_EQ(json::parse(items["settings"].get<std::string>())["trigger"]["source"], "CH1");
            EXPECT_EQ(meta["calibration"].size(), 64u);
        }
    }
    // The session's tokens name the formats too; other words are refused.
    auto byToken = PostJson("/api/record", R"({"action": "start", "format": "h5", "maxSeconds": 0.2})");
    ASSERT_TRUE(byToken);
    ASSERT_EQ(byToken->status, 200) << byToken->body;
    // The short word is accepted on input, but the state reports the long one. The refusal of
    // "HDF5" below shows that the match is case-sensitive.
    EXPECT_EQ(StoppedRecording()["format"], "hdf5");
    byToken = PostJson("/api/record", R"({"action": "start", "format": "HDF5"})");
    ASSERT_TRUE(byToken);
    EXPECT_EQ(byToken->status, 400);

    // Two recordings within one second get two names; the first stays whole.
    auto sizeOf = [](const std::string &name) {
        return std::filesystem::file_size(std::filesystem::path(recordDir_) / name);
    };
    std::string first;
    uintmax_t firstSize = 0;
    // A limit of 65536 bytes ends a recording quickly, so that the second pass can start within
    // the same second. It must get another name, and the first file must keep its size.
    for (int i = 0; i < 2; ++i) {
        auto result = PostJson("/api/record", R"({"action": "start", "format": "csv", "maxBytes": 65536})");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << result->body;
        const json state = StoppedRecording();
        EXPECT_EQ(state["stopReason"], "the size limit was reached") << state;
        if (i == 0) {
            first = state["file"];
            firstSize = sizeOf(first);
        } else {
            EXPECT_NE(state["file"], first);
            EXPECT_EQ(sizeOf(first), firstSize);
        }
    }

    // The time limit holds while no frame comes (the scope stopped).
    ASSERT_EQ(PostJson("/api/run", R"({"action": "stop"})")->status, 200);
    // With the scope stopped no new frame arrives to prompt a look at the clock, so the engine has
    // to end the recording by time alone.
    auto stoppedStart = PostJson("/api/record", R"({"action": "start", "format": "csv", "maxSeconds": 0.3})");
    ASSERT_TRUE(stoppedStart);
    ASSERT_EQ(stoppedStart->status, 200) << stoppedStart->body;
    EXPECT_EQ(StoppedRecording()["stopReason"], "the time limit was reached");
    ASSERT_EQ(PostJson("/api/run", R"({"action": "run"})")->status, 200);

    // A change of scale ends the recording (its files hold one scale), and a
    // page's stop closes it; stopping with none running is refused.
    const json before = Settings()["settings"];
    // The limit of 30 seconds is far longer than the step needs, so a stop seen here comes from
    // the change of volts/div and not from the clock.
    auto result = PostJson("/api/record", R"({"action": "start", "format": "hdf5", "maxSeconds": 30})");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    ASSERT_EQ(PostJson("/api/settings", R"({"channels": {"ch1": {"voltDiv": 5}}})")->status, 200);
    EXPECT_NE(StoppedRecording()["stopReason"].get<std::string>().find("changed"), std::string::npos);
    result = PostJson("/api/record", R"({"action": "start", "format": "hdf5", "maxSeconds": 30})");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    result = PostJson("/api/record", R"({"action": "stop"})");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << result->body;
    // Stopping answers with the final state at once, so a page need not ask again. The second stop
    // finds nothing running and gets a conflict.
    EXPECT_EQ(json::parse(result->body)["recording"]["stopReason"], "stopped by a page");
    result = PostJson("/api/record", R"({"action": "stop"})");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 409);
    ASSERT_EQ(PostJson("/api/settings", before.dump())->status, 200);

    // A write error stops the recording and is shown: the folder of a sigrok
    // recording (a file per frame) vanishes under it.
    result = PostJson("/api/record", R"({"action": "start", "format": "sigrok", "maxSeconds": 30})");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    // Something must have been written before the folder goes, so that the failure hits a
    // recording under way and not its opening.
    ASSERT_TRUE(WaitFor([] { return engine_->RecordingState()["written"].get<uint64_t>() > 0; }, 30s));
    // Moved away in one step (removing it file by file would race the writer's
    // next file), and removed once the recording has stopped.
    const std::string gone = recordDir_ + ".gone";
    std::filesystem::rename(recordDir_, gone);
    const json failed = StoppedRecording();
    std::filesystem::remove_all(gone);
    // The fixture's folder is needed by the tests that follow and by the clean-up of the suite, so
    // it is made again under the same name.
    std::filesystem::create_directory(recordDir_);
    ASSERT_TRUE(failed.contains("error")) << failed;
    EXPECT_NE(failed["stopReason"].get<std::string>().find("write error"), std::string::npos) << failed;
}

// In roll mode the recording is one continuous run of points written in blocks of up to 500. The
// test reads each format back into the same three lists of sample number, time and volts, and then
// checks them with one set of rules.
TEST_F(LiveServerTest, RollModeIsRecordedAsOneStreamInEveryFormat) {
    const json before = Settings()["settings"];
    // 10 ms/div: a point every 0.2 ms. A 20 Hz sine of 2 Vpp on CH1, CH2 off.
    auto result = PostJson("/api/settings", R"({"mode": "roll", "timeDiv": 19,
        "channels": {"ch1": {"voltDiv": 5, "position": 0}, "ch2": {"enabled": false}},
        "signals": {"ch1": {"waveform": "sine", "frequency": 20, "amplitude": 2, "offset": 0}}})");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    const uint64_t version = json::parse(result->body)["version"];
    // Recording starts only after a frame with the new settings exists, because a change of
    // settings during a recording may end it.
    ASSERT_TRUE(WaitFor([&] {
        const auto frame = engine_->Latest();
        return frame && frame->settingsVersion >= version;
    }, 60s));
    // One division holds 50 points, so at 10 ms/div the interval is 0.2 ms.
    const double interval = SecondsPerDiv(19) / 50.0;
    const std::filesystem::path folder = recordDir_;

    for (const char *format : {"csv", "hdf5", "sigrok"}) {
        SCOPED_TRACE(format);
        result = PostJson("/api/record", json{{"action", "start"}, {"format", format}, {"maxSeconds", 120}}.dump());
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << result->body;
        // More than one block, then a page's stop: the last block is partial.
        ASSERT_TRUE(WaitFor([] { return engine_->RecordingState().value("points", 0) > 600; }, 60s));
        result = PostJson("/api/record", R"({"action": "stop"})");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << result->body;
        const json state = json::parse(result->body)["recording"];
        EXPECT_EQ(state["stopReason"], "stopped by a page") << state;
        EXPECT_FALSE(state.contains("error")) << state;
        EXPECT_EQ(state["mode"], "roll") << state;
        const uint64_t points = state["points"].get<uint64_t>();
        // Rounded up, so that a partial last block counts: 700 points give (700 + 499) / 500 = 2
        // blocks, and 1000 points give 2 as well.
        const uint64_t blocks = (points + 499) / 500;
        EXPECT_EQ(state["written"].get<uint64_t>(), blocks) << state;
        const std::filesystem::path file = folder / state["file"].get<std::string>();
        ASSERT_TRUE(std::filesystem::exists(file)) << file;

        // Every point once, numbered and timed from the stream's start, in the
        // channel's volts (the sine spans its 2 V).
        std::vector<double> samples, times, volts;
        if (std::string(format) == "csv") {
            std::string header;
            for (const auto &row : CsvNumbers(file, header)) {
                // Three cells a row, since CH2 is off and has no column.
                ASSERT_EQ(row.size(), 3u);
                samples.push_back(row[0]);
                times.push_back(row[1]);
                volts.push_back(row[2]);
            }
            EXPECT_EQ(header, "sample,time_s,CH1_V");
            std::string blockHeader;
            // A second table lists the blocks: its number starts at 1, its first sample at 0. The
            // utc column holds a time of day, which CsvNumbers turns into 0, so it is not checked
            // here.
            const auto rows = CsvNumbers(file.parent_path() / (file.stem().string() + ".frames.csv"), blockHeader);
            EXPECT_EQ(blockHeader, "block,utc,utc_ns,monotonic_s,first_sample,samples");
            ASSERT_EQ(rows.size(), blocks);
            for (size_t k = 0; k < rows.size(); ++k) {
                EXPECT_EQ(rows[k][0], k + 1.0);
                EXPECT_EQ(rows[k][4], 500.0 * k);
                // A full block has 500 points and the last one the rest: with 700 points the
                // second block, k = 1, holds 700 - 500 = 200.
                EXPECT_EQ(rows[k][5], k + 1 < blocks ? 500.0 : points - 500.0 * k);
            }
        } else if (std::string(format) == "hdf5") {
            const hid_t h5 = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
            ASSERT_GE(h5, 0);
            EXPECT_EQ(Hdf5Number(h5, "sample_interval_s"), interval);
            const std::vector<double> codes = Hdf5Column(h5, "/CH1");
            const hid_t set = H5Dopen2(h5, "/CH1", H5P_DEFAULT);
            // The file stores raw codes. Volts come from the two attributes of the dataset, as
            // (code - zero_code) * volts_per_code, so this reads the file as an outside program
            // would have to.
            const double perCode = Hdf5Number(set, "volts_per_code"), zero = Hdf5Number(set, "zero_code");
            H5Dclose(set);
            for (size_t i = 0; i < codes.size(); ++i) {
                samples.push_back(static_cast<double>(i));
                // HDF5 holds no time for each point; the time follows from the index and the
                // interval, whose attribute was compared above.
                times.push_back(static_cast<double>(i) * interval);
                volts.push_back((codes[i] - zero) * perCode);
            }
            const std::vector<double> first = Hdf5Column(h5, "/first_sample");
            ASSERT_EQ(first.size(), blocks);
            for (size_t k = 0; k < first.size(); ++k) EXPECT_EQ(first[k], 500.0 * k);
            EXPECT_EQ(Hdf5Column(h5, "/block_number").size(), blocks);
            H5Fclose(h5);
        } else {
            EXPECT_EQ(file.extension(), ".sr");
            std::vector<std::vector<double>> rows;
            if (!SigrokRows(file, rows)) {
                // The recording itself has been checked by now; without the tool just the
                // read-back is left out, and the message says so in the test's output.
                std::printf("sigrok-cli is not installed: the session file is not read back\n");
                continue;
            }
            for (size_t i = 0; i < rows.size(); ++i) {
                samples.push_back(static_cast<double>(i));
                times.push_back(static_cast<double>(i) * interval);
                // The channel's value is the last cell of a row. Number and time are made from the
                // row's index here, so for this format the checks below cover the count and the
                // volts.
                volts.push_back(rows[i].back());
            }
        }
        ASSERT_EQ(samples.size(), points);
        for (size_t i = 0; i < samples.size(); ++i) {
            ASSERT_EQ(samples[i], static_cast<double>(i));
            // A fixed part plus a part in proportion to the time, because a decimal text is
            // rounded and its error grows with the value.
            ASSERT_NEAR(times[i], static_cast<double>(i) * interval, 1e-9 + 1e-9 * times[i]) << i;
        }
        // The sine is 2 Vpp around 0 V, so highest minus lowest is near 2 and their sum near 0.
        // The second check would show a wrong zero code, which leaves the span unchanged.
        const auto [low, high] = std::minmax_element(volts.begin(), volts.end());
        EXPECT_NEAR(*high - *low, 2.0, 0.25) << format;
        EXPECT_NEAR(*high + *low, 0.0, 0.25) << format;
    }

    // The time limit holds in roll mode too.
    result = PostJson("/api/record", R"({"action": "start", "format": "hdf5", "maxSeconds": 0.3})");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    EXPECT_EQ(StoppedRecording()["stopReason"], "the time limit was reached");

    // A sigrok stream is held in memory until its close: its size limit
    // counts the points held (4 bytes a channel) and is at most 256 MiB.
    ASSERT_EQ(PostJson("/api/settings", R"({"channels": {"ch2": {"enabled": true}}})")->status, 200);
    result = PostJson("/api/record", R"({"action": "start", "format": "sigrok", "maxSeconds": 60})");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    // No size was given, so this is the limit the engine chose: 256 << 20 bytes.
    EXPECT_EQ(json::parse(result->body)["recording"]["maxBytes"], 256u << 20);
    ASSERT_EQ(PostJson("/api/record", R"({"action": "stop"})")->status, 200);
    result = PostJson("/api/record", R"({"action": "start", "format": "sigrok", "maxBytes": 65536, "maxSeconds": 60})");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    json state = StoppedRecording();
    EXPECT_EQ(state["stopReason"], "the size limit was reached") << state;
    // Two channels at 4 bytes each make 8 bytes a point, so 65536 bytes hold exactly 8192 points.
    // CH2 was switched on above for this.
    EXPECT_EQ(state["points"], 65536 / 8) << state;
    EXPECT_GT(std::filesystem::file_size(folder / state["file"].get<std::string>()), 0u);

    // Leaving roll mode ends a roll recording, as a change of scale does; the
    // file keeps every point taken.
    result = PostJson("/api/record", R"({"action": "start", "format": "csv", "maxSeconds": 60})");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    // Some points must exist first, so that the comparison of the file with the state below is not
    // one of two empty results.
    ASSERT_TRUE(WaitFor([] { return engine_->RecordingState().value("points", 0) > 100; }, 30s));
    ASSERT_EQ(PostJson("/api/settings", R"({"mode": "yt"})")->status, 200);
    state = StoppedRecording();
    EXPECT_NE(state["stopReason"].get<std::string>().find("mode changed"), std::string::npos) << state;
    std::string header;
    // The rows below the header are counted against the points reported: the change of mode must
    // not cost the points already taken.
    EXPECT_EQ(CsvNumbers(folder / state["file"].get<std::string>(), header).size(), state["points"].get<uint64_t>());
    // And entering it ends a frame recording.
    result = PostJson("/api/record", R"({"action": "start", "format": "csv", "maxSeconds": 60})");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    ASSERT_EQ(PostJson("/api/settings", R"({"mode": "roll"})")->status, 200);
    state = StoppedRecording();
    // Recordings of frames have no "mode" in their state. Its absence shows that this one was a
    // frame recording although it ended in roll mode.
    EXPECT_FALSE(state.contains("mode")) << state;
    EXPECT_NE(state["stopReason"].get<std::string>().find("mode changed"), std::string::npos) << state;
    ASSERT_EQ(PostJson("/api/settings", before.dump())->status, 200);
}

TEST_F(LiveServerTest, AChangeReachesEveryPageAndTheFramesTakenWithIt) {
    // A second page listens while the first one changes a setting.
    SocketListener listener(port());
    // The second page must be listening before the change is made, otherwise it could miss the
    // events that the test is about.
    ASSERT_TRUE(WaitFor([&] { return !listener.Events("status").empty(); }, 30s));
    const uint64_t version = Settings()["version"].get<uint64_t>();
    auto result = PostJson("/api/settings", R"({"channels": {"ch1": {"voltDiv": 5}}})");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    const json answer = json::parse(result->body);
    // Exactly one higher: one accepted request is one step of the version. This holds because
    // nothing else changes the settings while the test runs.
    EXPECT_EQ(answer["version"], version + 1);
    EXPECT_EQ(answer["settings"]["channels"]["ch1"]["voltDiv"], 5);

    // Both parts are needed. The status tells the page of the new setting, and a frame with the
    // same version shows that the acquisition has taken it over too.
    const bool arrived = WaitFor([&] {
        const auto statuses = listener.Events("status"), frames = listener.Events("frame");
        return !statuses.empty() && statuses.back()["settings"]["version"] == version + 1 &&
               statuses.back()["settings"]["settings"]["channels"]["ch1"]["voltDiv"] == 5 &&
               !frames.empty() && frames.back()["settingsVersion"] == version + 1;
    }, 60s);
    // The thread is stopped first, so the pairing is judged on a finished sequence.
    listener.Stop();
    EXPECT_TRUE(listener.PairedEveryImage());
    EXPECT_TRUE(arrived) << "the other page saw neither the change nor a frame taken with it";
    PostJson("/api/settings", R"({"channels": {"ch1": {"voltDiv": 6}}})");
}

// Leaves the scope running at the end. The tests after this one wait for new frames and would time
// out on a stopped scope.
TEST_F(LiveServerTest, StopFreezesSingleTakesOneFrameRunResumes) {
    auto command = [](const char *action) {
        auto result = PostJson("/api/run", std::string(R"({"action": ")") + action + "\"}");
        // Status 0 stands for no answer, which fails the comparison with 200 without a separate
        // check.
        return result ? result->status : 0;
    };
    ASSERT_EQ(command("stop"), 200);
    // A frame under way when the stop came may still be published; then none.
    const uint64_t stopped = SettledFrameCount();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(engine_->Status().frames, stopped);

    ASSERT_EQ(command("single"), 200);
    // After a single the engine goes back to the stopped state by itself, with no stop from a
    // page.
    EXPECT_TRUE(WaitFor([&] { return engine_->Status().state == RunState::Stopped; }, 30s));
    // Counted after the frames have settled, so a second frame that came late would be seen: the
    // difference must be exactly one.
    EXPECT_EQ(SettledFrameCount(), stopped + 1);

    ASSERT_EQ(command("run"), 200);
    EXPECT_TRUE(WaitFor([&] { return engine_->Status().frames > stopped + 5; }, 30s));
}

TEST_F(LiveServerTest, APageThatStopsReadingIsDroppedAndTheOthersGoOn) {
    // The stream count is compared with exact numbers below, so sockets left over from earlier
    // tests have to be gone first.
    ASSERT_TRUE(WaitFor([] { return server_->ActiveStreams() == 0; }, 60s));
    // A page that asks for the stream and then reads nothing.
    const int stalled = ConnectTo(port(), 4096);
    ASSERT_GE(stalled, 0);
    const std::string request = SocketOpening(port());
    send(stalled, request.data(), request.size(), MSG_NOSIGNAL);
    // Confirms that the server has taken the stalled page as a stream. Otherwise the rest would
    // pass without testing anything.
    ASSERT_TRUE(WaitFor([] { return server_->ActiveStreams() == 1; }, 5s));

    const uint64_t framesBefore = engine_->Status().frames;
    // Asked for while the stalled page is still connected, so ten frames here mean that its full
    // buffers do not slow another page.
    EXPECT_EQ(ReceiveFrames(10, 60s), 10) << "another page was held up";
    // The first frame a stream carries may be the one that was there already.
    EXPECT_GE(engine_->Status().frames, framesBefore + 9) << "the acquisition was held up";

    // Once its buffers are full, the write time limit drops it.
    EXPECT_TRUE(WaitFor([] { return server_->ActiveStreams() == 0; }, 120s));
    // Closed only after the server has dropped the stream, so that the drop is known to come from
    // the write limit and not from this close.
    close(stalled);

    // A page that vanishes is dropped as well.
    const int vanished = ConnectTo(port());
    send(vanished, request.data(), request.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(WaitFor([] { return server_->ActiveStreams() == 1; }, 5s));
    // Unlike the stalled page this connection ends at once and without a WebSocket closing
    // message, so the server has to notice the loss at the socket.
    close(vanished);
    EXPECT_TRUE(WaitFor([] { return server_->ActiveStreams() == 0; }, 60s));
    EXPECT_EQ(ReceiveFrames(3, 60s), 3);
}

TEST_F(LiveServerTest, EveryDisplayModeAndSweepDrawsOrWaitsAsItShould) {
    // The frame taken with a change: its settings version is the change's.
    auto frameAfter = [](const char *change) -> std::shared_ptr<const LiveFrame> {
        auto result = PostJson("/api/settings", change);
        if (!result || result->status != 200) return nullptr;
        const uint64_t version = json::parse(result->body)["version"].get<uint64_t>();
        std::shared_ptr<const LiveFrame> frame;
        WaitFor([&] {
            frame = engine_->Latest();
            return frame && frame->settingsVersion >= version;
        }, 60s);
        // Tested again after the wait, as the frame variable may still hold an older frame when
        // the time ran out. The caller then gets null and not a frame of other settings.
        return frame && frame->settingsVersion >= version ? frame : nullptr;
    };
    const auto yt = frameAfter(R"({"mode": "yt"})");
    // The plain screen is the reference for the cases below, so it must be in hand before a mode
    // is changed.
    ASSERT_NE(yt, nullptr);
    struct Case {
        const char *what;
        const char *change;
    };
    const Case cases[] = {
        {"x-y", R"({"mode": "xy"})"},
        {"roll", R"({"mode": "roll", "timeDiv": 19, "signals": {"ch1": {"frequency": 20}}})"},
        {"dots, hold, both channels moved",
         R"({"mode": "yt", "timeDiv": 2, "drawStyle": "dots", "reconstruction": "hold",
             "channels": {"ch1": {"position": -1}, "ch2": {"position": 1}}})"},
    };
    for (const Case &c : cases) {
        const auto frame = frameAfter(c.change);
        ASSERT_NE(frame, nullptr) << c.what << ": no frame";
        // Compares the encoded bytes. This shows that the screen differs, not that it is right;
        // the checks after it look at the measurements.
        EXPECT_NE(frame->png, yt->png) << c.what << " looks like the plain Y-T screen";
        // Each frame carries its own measurements: a roll's are of its
        // points, not the last Y-T frame's.
        ASSERT_TRUE(frame->measurements.is_object()) << c.what;
        EXPECT_EQ(frame->measurements["stale"], false) << c.what;
        EXPECT_TRUE(frame->measurements.contains("ch1")) << c.what;
        if (std::string(c.what) == "roll") {
            // A rate above zero says that the engine is taking points in roll mode.
            EXPECT_GT(engine_->Status().rollPointRateHz, 0.0);
            // Once the points hold a few periods of the 20 Hz sine.
            json rolled;
            // The first roll frames hold too few points for a frequency, so the status is polled
            // on later frames until it turns "ok".
            EXPECT_TRUE(WaitFor([&] {
                rolled = engine_->Latest()->measurements;
                return rolled["ch1"]["freq"]["status"] == "ok";
            }, 30s)) << rolled;
            EXPECT_NEAR(rolled["ch1"]["freq"]["value"].get<double>(), 20.0, 1.0) << rolled;
        }
    }

    // Normal sweep with the level above the signal: no trigger, no frame, and
    // the pages are told that the scope waits; auto sweep draws again.
    ASSERT_NE(frameAfter(R"({"mode": "yt", "timeDiv": 14, "drawStyle": "vector",
                             "reconstruction": "sinc", "signals": {"ch1": {"frequency": 1000}},
                             "channels": {"ch1": {"position": 1.5}, "ch2": {"position": -2}}})"),
              nullptr);
    auto normal = PostJson("/api/settings", R"({"trigger": {"sweep": "normal", "level": 3}})");
    ASSERT_TRUE(normal);
    ASSERT_EQ(normal->status, 200);
    // The sine of CH1 reaches 1 V either side of zero, so a level of 3 V is not crossed and a
    // normal sweep has nothing to draw.
    EXPECT_TRUE(WaitFor([] { return engine_->Status().waitingForTrigger; }, 30s));
    const uint64_t waiting = SettledFrameCount();
    std::this_thread::sleep_for(300ms);
    // The count of frames stands still while the scope waits. A screen redrawn for new settings is
    // published through Latest without counting as a frame.
    EXPECT_EQ(engine_->Status().frames, waiting);
    // The one screen drawn meanwhile is of the settings as they are, its
    // measurements of the frame before, marked stale; a change while waiting
    // draws it again.
    const auto shown = engine_->Latest();
    ASSERT_NE(shown, nullptr);
    // Equal and not merely at least: the screen shown must be of the very change that raised the
    // trigger level.
    EXPECT_EQ(shown->settingsVersion, json::parse(normal->body)["version"].get<uint64_t>());
    EXPECT_EQ(shown->measurements["stale"], true) << shown->measurements;
    json measured = json::parse(Client().Get("/api/measurements")->body);
    EXPECT_EQ(measured["stale"], true) << measured;
    // Stale measurements are still handed out, so a page can go on showing the last values and
    // mark them as old.
    EXPECT_TRUE(measured["values"].contains("ch1")) << measured;
    const auto rescaled = frameAfter(R"({"channels": {"ch1": {"voltDiv": 5}}})");
    ASSERT_NE(rescaled, nullptr);
    // The new screen was drawn without a trigger, so the scope must still be reported as waiting.
    EXPECT_TRUE(engine_->Status().waitingForTrigger);
    EXPECT_NE(rescaled->png, shown->png) << "the labels did not follow the volts/div";
    // Puts volts/div back before the sweep returns to auto, so that the later tests find the scale
    // they expect.
    ASSERT_EQ(PostJson("/api/settings", R"({"channels": {"ch1": {"voltDiv": 6}}})")->status, 200);
    EXPECT_NE(frameAfter(R"({"trigger": {"sweep": "auto", "level": 0}})"), nullptr);
    EXPECT_FALSE(engine_->Status().waitingForTrigger);
    measured = json::parse(Client().Get("/api/measurements")->body);
    EXPECT_EQ(measured["stale"], false) << measured;
}

// The vertical extent, in pixels, of CH1's trace in each plot column that
// holds some of it; empty when the image cannot be read.
static std::vector<int> Ch1ColumnSpans(const LiveFrame &frame) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // Works on the encoded image, as a page would get it, so that what is measured is what is
    // really shown.
    if (!png_image_begin_read_from_memory(&png, frame.png.data(), frame.png.size())) return {};
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return {};
    const scope::Rgb ch1 = scope::kChannelColors[0];
    std::vector<int> spans;
    // The edges' columns hold markers, not the trace.
    for (int x = frame.plotLeft + 4; x < frame.plotLeft + frame.plotWidth - 4; ++x) {
        int top = -1, bottom = -1;
        for (int y = frame.plotTop; y < frame.plotTop + frame.plotHeight; ++y) {
            // Rows are packed at three bytes a pixel: the pixel at x, y starts at (y * width + x)
            // * 3.
            const uint8_t *p = &rgb[(static_cast<size_t>(y) * png.width + static_cast<size_t>(x)) * 3];
            // Only exact matches count, so pixels blended with the background or covered by
            // something else are left out and a span may come out a little short.
            if (p[0] != ch1.r || p[1] != ch1.g || p[2] != ch1.b) continue;
            if (top < 0) top = y;
            bottom = y;
        }
        // Both ends are included, so a trace one pixel high has the span 1. A column without the
        // colour adds no entry, which makes the size of the result the number of columns that hold
        // some trace.
        if (top >= 0) spans.push_back(bottom - top + 1);
    }
    return spans;
}

// A 1 kHz sine rolled at 100 ms/div: the points alias it to a steady level,
// the device's extremes over each point's interval do not. The screen shows
// it as a band, its Vpp is the envelope's, and the channel says that its
// points cannot hold the signal (no value of theirs valid); a slow sine's
// points hold theirs.
TEST_F(LiveServerTest, RollShowsAFastSignalAsABandAndSaysItsPointsAliasIt) {
    const json before = Settings()["settings"];
    auto posted = PostJson("/api/settings", R"({"mode": "roll", "timeDiv": 22,
        "channels": {"ch1": {"voltDiv": 6}},
        "signals": {"ch1": {"waveform": "sine", "frequency": 1000, "amplitude": 2, "noise": 0},
                    "ch2": {"waveform": "sine", "frequency": 0.5}}})");
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 200) << posted->body;
    const uint64_t version = json::parse(posted->body)["version"];
    std::shared_ptr<const LiveFrame> frame;
    // Once the roll holds a quarter of the screen's points.
    ASSERT_TRUE(WaitFor([&] {
        frame = engine_->Latest();
        // Three things can still be lacking at first: a frame, a frame of the new settings, and
        // the roll group in its measurements. They are tested in this order so that nothing is
        // read from a null frame.
        if (!frame || frame->settingsVersion < version || !frame->measurements.contains("roll")) return false;
        const json &vpp = frame->measurements["ch1"]["vpp"];
        // More than 100 columns must hold trace, so that the middle value taken below rests on
        // enough of the screen.
        return vpp["value"].is_number() && Ch1ColumnSpans(*frame).size() > 100;
    }, 60s)) << (frame ? frame->measurements.dump() : "no frame");
    const json &m = frame->measurements;
    EXPECT_NEAR(m["ch1"]["vpp"]["value"].get<double>(), 2.0, 0.25) << m;
    EXPECT_EQ(m["ch1"]["vpp"]["status"], "ok") << m;
    EXPECT_EQ(m["roll"]["ch1"]["aliased"], true) << m;
    // Above 1 means that a point stands for several samples of the device; with a single sample
    // the envelope would be no wider than the point itself.
    EXPECT_GT(m["roll"]["ch1"]["envelopeSamples"].get<int>(), 1) << m;
    for (const char *q : {"freq", "mean", "rms", "max"}) {
        // Both are asked for: a status other than "ok" warns the reader, and a null value keeps a
        // number made from aliased points from being used regardless.
        EXPECT_NE(m["ch1"][q]["status"], "ok") << q << ": " << m;
        EXPECT_TRUE(m["ch1"][q]["value"].is_null()) << q << ": " << m;
    }
    EXPECT_EQ(m["roll"]["ch2"]["aliased"], false) << m;
    EXPECT_FALSE(m.contains("statistics")) << "a roll keeps no statistics over frames";

    std::vector<int> spans = Ch1ColumnSpans(*frame);
    // Puts the median in the middle without sorting the rest, which also reorders spans. The
    // median stands for most columns, so a few where the envelope missed a peak do not decide the
    // result.
    std::nth_element(spans.begin(), spans.begin() + spans.size() / 2, spans.end());
    // 2 Vpp at 1 V/div is two of the plot's eight divisions; the aliased
    // points alone are a line a few codes tall. Each column's envelope is of
    // the samples read over two points' intervals, which need not catch
    // both peaks: a band at least half a division tall in most columns.
    EXPECT_GT(spans[spans.size() / 2], frame->plotHeight / 16) << "the trace is not a band";
    ASSERT_EQ(PostJson("/api/settings", before.dump())->status, 200);
}

// Statistics over frames: every frame adds its values to each shown
// channel's record, in the scope command's JSON shape; a change of settings
// or a page's reset starts them again.
TEST_F(LiveServerTest, StatisticsGrowOverFramesAndStartAgainOnAChangeOrAReset) {
    const json before = Settings()["settings"];
    // Waits for a frame count as well as for the version, as a record just restarted has too few
    // frames to judge. Called with 5 it returns once CH1's record holds at least five frames of
    // the new settings.
    auto statisticsAfter = [](uint64_t version, uint32_t frames) {
        json out;
        WaitFor([&] {
            auto result = Client().Get("/api/measurements");
            if (!result || result->status != 200) return false;
            out = json::parse(result->body);
            return out["settingsVersion"].get<uint64_t>() >= version && out["values"].contains("statistics") &&
                   out["values"]["statistics"]["ch1"]["frames"].get<uint32_t>() >= frames;
        }, 30s);
        return out;
    };
    // CH2 half a turn from CH1, with noise: its phase reads either side of
    // +-180 degrees from frame to frame.
    auto posted = PostJson("/api/settings", R"({"mode": "yt", "timeDiv": 16,
        "signals": {"ch1": {"waveform": "sine", "frequency": 1000, "amplitude": 2, "noise": 0.01},
                    "ch2": {"waveform": "sine", "frequency": 1000, "amplitude": 1, "phase": 180,
                            "noise": 0.01}}})");
    ASSERT_EQ(posted->status, 200) << posted->body;
    uint64_t version = json::parse(posted->body)["version"];
    json m = statisticsAfter(version, 5);
    // The phase's statistics average the angle, not its number: about 180, not about 0.
    const json &phase = m["values"]["phase"]["statistics"]["phase"];
    ASSERT_GE(phase["count"].get<uint32_t>(), 5u) << m["values"]["phase"];
    // Readings of 179 and -179 degrees lie two degrees apart. Averaged as plain numbers they give
    // 0, averaged as angles 180. The absolute value is taken because a mean near half a turn may
    // carry either sign.
    EXPECT_GT(std::abs(phase["mean"].get<double>()), 178.0) << phase;
    EXPECT_LT(phase["stdDev"].get<double>(), 1.0) << phase;
    EXPECT_EQ(phase["unit"], "°");
    EXPECT_EQ(m["values"]["phase"]["statistics"]["delay"]["unit"], "s");
    // A copy, while phase and freq refer into m. Since m is assigned anew further down, those
    // references are to be read before that.
    json ch1 = m["values"]["statistics"]["ch1"];
    ASSERT_GE(ch1["frames"].get<uint32_t>(), 5u) << m;
    const json &freq = ch1["quantities"]["freq"];
    EXPECT_EQ(freq["unit"], "Hz");
    EXPECT_GE(freq["count"].get<uint32_t>(), 5u) << freq;
    EXPECT_NEAR(freq["mean"].get<double>(), 1000.0, 5.0) << freq;
    EXPECT_LE(freq["min"].get<double>(), freq["mean"].get<double>());
    EXPECT_GE(freq["max"].get<double>(), freq["mean"].get<double>());
    EXPECT_GE(freq["stdDev"].get<double>(), 0.0);
    EXPECT_EQ(freq["lastStatus"], "valid") << freq;
    EXPECT_TRUE(m["values"]["statistics"].contains("ch2"));
    EXPECT_EQ(ch1["quantities"].size(), m["values"]["ch1"].size()) << "a record for every quantity";
    // ?q= picks the statistics' quantities too.
    json picked = json::parse(Client().Get("/api/measurements?q=freq")->body);
    EXPECT_EQ(picked["values"]["statistics"]["ch1"]["quantities"].size(), 1u) << picked;

    // A change of settings: the record starts again, with the new amplitude.
    posted = PostJson("/api/settings", R"({"signals": {"ch1": {"amplitude": 1}}})");
    ASSERT_EQ(posted->status, 200);
    version = json::parse(posted->body)["version"];
    m = statisticsAfter(version, 1);
    const json &vpp = m["values"]["statistics"]["ch1"]["quantities"]["vpp"];
    // The maximum is the sharpest witness. A single frame of the old 2 Vpp sine left in the record
    // would hold it near 2, whatever the mean.
    EXPECT_NEAR(vpp["max"].get<double>(), 1.0, 0.15) << "a frame of the 2 Vpp sine is still counted: " << vpp;

    // A reset: refused with a body or the wrong method, else the next frames
    // start a new record.
    EXPECT_EQ(PostJson("/api/measurements/reset", R"({"now": true})")->status, 400);
    EXPECT_EQ(Client().Get("/api/measurements/reset")->status, 405);
    // The record must be long before the reset. With at least 20 frames in it, a count below 20 on
    // a later frame can come only from a new start.
    m = statisticsAfter(version, 20);
    ASSERT_GE(m["values"]["statistics"]["ch1"]["frames"].get<uint32_t>(), 20u) << m;
    auto reset = PostJson("/api/measurements/reset", "{}");
    ASSERT_TRUE(reset);
    ASSERT_EQ(reset->status, 200) << reset->body;
    // Read after the reset was answered. The frame waited for must have a higher sequence, so a
    // frame published before this moment is not judged.
    const uint64_t after = engine_->Latest()->sequence;
    json fresh;
    ASSERT_TRUE(WaitFor([&] {
        const auto frame = engine_->Latest();
        if (frame->sequence <= after) return false;
        fresh = frame->measurements;
        return true;
    }, 30s));
    EXPECT_LT(fresh["statistics"]["ch1"]["frames"].get<uint32_t>(), 20u) << fresh["statistics"]["ch1"]["frames"];
    // The settings version is what tells pages about changes, so a reset of the statistics must
    // leave it alone.
    EXPECT_EQ(Settings()["version"].get<uint64_t>(), version) << "a reset changes no setting";
    ASSERT_EQ(PostJson("/api/settings", before.dump())->status, 200);
}

TEST_F(LiveServerTest, StreamsBeyondTheLimitAreRefused) {
    ASSERT_TRUE(WaitFor([] { return server_->ActiveStreams() == 0; }, 60s));
    std::vector<int> pages;
    const std::string request = SocketOpening(port());
    // Six is the maxStreams given to the fixture's server, so these fill it completely and the
    // seventh request below is the first one too many.
    for (int i = 0; i < 6; ++i) {
        pages.push_back(ConnectTo(port()));
        send(pages.back(), request.data(), request.size(), MSG_NOSIGNAL);
    }
    ASSERT_TRUE(WaitFor([] { return server_->ActiveStreams() == 6; }, 5s)) << server_->ActiveStreams();
    EXPECT_EQ(Raw(port(), request).status, 503);
    // The sockets are closed and the count awaited, so that the next test does not begin with the
    // server still full.
    for (int fd : pages) close(fd);
    EXPECT_TRUE(WaitFor([] { return server_->ActiveStreams() == 0; }, 60s));
}

TEST_F(LiveServerTest, WithATokenEveryRequestMustCarryIt) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    ServerOptions options;
    options.token = token;
    // A second server on the engine of the suite: the token belongs to the server's options, so
    // the fixture's own server goes on without one.
    LiveServer guarded(*engine_, options);
    std::string error;
    ASSERT_TRUE(guarded.Bind(error)) << error;
    std::thread serving([&] { guarded.Run(); });
    const int p = guarded.port();
    struct Case {
        const char *what;
        std::string request;
        int status;
    };
    // The wrong tokens are near misses: one differs in its last character, one is the first half
    // of the right one. The accepted rows carry the token in the query, as a bearer and in a
    // cookie that stands behind another cookie.
    const Case cases[] = {
        {"page without a token", Get(p, "/"), 401},
        {"script without a token", Get(p, "/app.js"), 401},
        {"settings without a token", Get(p, "/api/settings"), 401},
        {"socket without a token", SocketOpening(p), 401},
        {"frame without a token", Get(p, "/api/frame.png"), 401},
        {"wrong token", Get(p, "/api/settings?token=0123456789abcdef0123456789abcdee"), 401},
        {"token's prefix", Get(p, "/api/settings?token=0123456789abcdef"), 401},
        {"wrong bearer", Get(p, "/api/settings", "Authorization: Bearer nope\r\n"), 401},
        {"post without a token",
         "POST /api/settings HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
         "Content-Length: 14\r\nConnection: close\r\n\r\n{\"timeDiv\": 5}",
         401},
        {"token in the query", Get(p, "/?token=" + token), 200},
        {"bearer token", Get(p, "/api/settings", "Authorization: Bearer " + token + "\r\n"), 200},
        {"token cookie", Get(p, "/app.js", "Cookie: a=b; varnok_token=" + token + "\r\n"), 200},
    };
    for (const Case &c : cases) {
        const RawResponse response = Raw(p, c.request);
        EXPECT_EQ(response.status, c.status) << c.what;
        if (c.status == 401) {
            // The message names the token, so a person who opens the page without it can see what
            // is needed.
            EXPECT_NE(response.text.find("token"), std::string::npos) << c.what;
        }
    }
    // The page opened with the token in its address sets a cookie. The files it then loads have no
    // token in their addresses and are let in by that cookie, as the cookie row above shows.
    EXPECT_NE(Raw(p, Get(p, "/?token=" + token)).text.find("Set-Cookie: varnok_token="),
              std::string::npos);
    guarded.Stop();
    serving.join();
    // Asked of the fixture's server, which shares the engine: the refused post carried timeDiv 5,
    // and the engine must not have taken it.
    EXPECT_NE(Settings()["settings"]["timeDiv"], 5);

    ServerOptions open;
    open.host = "0.0.0.0";
    LiveServer exposed(*engine_, open);
    // Binding to every address without a token must fail, and the message must say what is
    // lacking.
    EXPECT_FALSE(exposed.Bind(error));
    EXPECT_NE(error.find("token"), std::string::npos);

    // On every address: the printed addresses are this machine's, loopback
    // first, each with the token; none is the wildcard, which no other
    // machine can open.
    open.token = token;
    LiveServer everywhere(*engine_, open);
    // Bound but not run: the port and the list of addresses are known after Bind, so no thread is
    // needed here.
    ASSERT_TRUE(everywhere.Bind(error)) << error;
    const std::vector<std::string> urls = everywhere.Urls();
    ASSERT_FALSE(urls.empty());
    EXPECT_EQ(urls.front(), "http://127.0.0.1:" + std::to_string(everywhere.port()) + "/?token=" + token);
    for (const std::string &url : urls) {
        EXPECT_EQ(url.find("0.0.0.0"), std::string::npos) << url;
        EXPECT_NE(url.find("?token=" + token), std::string::npos) << url;
    }
    // A server on the loopback address alone has one address to print, the same that Url gives.
    EXPECT_EQ(guarded.Urls(), std::vector<std::string>{guarded.Url()});
}

// A server over the same engine with short time limits, so that the limits
// show within a test's time.
class LimitedServer {
public:
    // Binds and starts serving in the constructor. EXPECT is used because an ASSERT returns from
    // the function it stands in, which a constructor does not allow. The engine must outlive this
    // object.
    explicit LimitedServer(ScopeEngine &engine) {
        ServerOptions options;
        options.headerTimeout = 1s;
        options.idleTimeout = 1s;
        options.writeTimeout = 1s;
        options.maxStreams = 4;
        // Leaves room for the 100 slow clients of one test plus the plain requests sent beside
        // them.
        options.maxConnections = 120;
        server_ = std::make_unique<LiveServer>(engine, options);
        std::string error;
        EXPECT_TRUE(server_->Bind(error)) << error;
        thread_ = std::thread([this] { server_->Run(); });
    }
    ~LimitedServer() {
        // Run must have returned before the server is destroyed, so the stop and the join come
        // here, ahead of the release of server_.
        server_->Stop();
        thread_.join();
    }
    LiveServer &operator*() { return *server_; }
    LiveServer *operator->() { return server_.get(); }

private:
    std::unique_ptr<LiveServer> server_;
    std::thread thread_;
};

// Under a sanitizer freed memory is held back (quarantine, shadow), so the
// resident size grows with every allocation anywhere in the process and says
// nothing about what the server holds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentSizeMeansAnything = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang tells of its sanitizers through __has_feature. The test for it is nested, because a
// compiler without __has_feature could not parse it in the same condition as the check that it
// exists.
constexpr bool kResidentSizeMeansAnything = false;
#else
constexpr bool kResidentSizeMeansAnything = true;
#endif
#else
constexpr bool kResidentSizeMeansAnything = true;
#endif

// What the resident size may grow while a test's requests come and go.
constexpr size_t kResidentSlackBytes = 4u << 20;

// The second number of statm is the resident size in pages, hence the page size. If the file
// cannot be read the result is 0, which counts as no growth later.
size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

bool ResidentGrewBy(size_t before, size_t slack) {
    // False where the resident size says nothing, so callers can expect false without asking which
    // build they run in. With the slack of 4 MiB, growth from 60 to 64 MiB already counts.
    return kResidentSizeMeansAnything && ResidentBytes() >= before + slack;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sends request (repeated until total bytes when total is larger, as a flood
// does) while picking up the answer, which may come before the end.
RawResponse Flood(int port, const std::string &request, size_t total) {
    RawResponse out;
    const int fd = ConnectTo(port);
    if (fd < 0) return out;
    size_t sent = 0;
    char buffer[4096];
    // With total 0 the request goes out once; with a larger total it is repeated up to that many
    // bytes. The offset restarts at each repetition, so after a partial send the next one
    // continues in the middle of the text.
    while (sent < std::max(total, request.size())) {
        const size_t offset = sent % request.size();
        const ssize_t n = send(fd, request.data() + offset, request.size() - offset, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
        // Picks up what has arrived without waiting. The server may answer and close while bytes
        // are still on their way, and an answer left unread could be lost when the connection is
        // reset.
        for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
            out.text.append(buffer, static_cast<size_t>(got));
        }
        if (total == 0 && out.text.find("\r\n\r\n") != std::string::npos) break;
    }
    // Now waits for the rest, up to the server's close or the receive timeout.
    for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) out.text.append(buffer, static_cast<size_t>(got));
    close(fd);
    out.sent = sent;
    if (out.text.rfind("HTTP/1.1 ", 0) == 0) out.status = std::stoi(out.text.substr(9, 3));
    return out;
}

// Uses a server with a header deadline of one second, so that an answer well before it must come
// from looking at the request and not from giving up on it.
TEST_F(LiveServerTest, HostileRequestsGetAPromptAnswerAndChangeNothing) {
    LimitedServer limited(*engine_);
    const int p = limited->port();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(p) + "\r\n";
    // Adds the correct Content-Length itself. A row that passes another one in headers therefore
    // produces the duplicate that it wants to test.
    auto post = [&](const std::string &headers, const std::string &body) {
        return "POST /api/settings HTTP/1.1\r\n" + host + "Connection: close\r\n" + headers +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    // A header line that brings the request line and headers to bytes in all.
    auto padded = [&](size_t bytes) {
        const std::string start = "GET /api/status HTTP/1.1\r\n" + host + "Connection: close\r\nX-Pad: ";
        // The 4 are the two CRLFs that end the headers, so the text has exactly the size asked
        // for. That size must exceed the fixed start by at least 4, since the subtraction is
        // unsigned.
        return start + std::string(bytes - start.size() - 4, 'a') + "\r\n\r\n";
    };
    std::string manyLines = "GET /api/status HTTP/1.1\r\n" + host;
    while (manyLines.size() <= kMaxHeaderBytes) manyLines += "X-Line: 0123456789\r\n";
    manyLines += "\r\n";
    // The text around the padding is 9 characters before and 2 after, hence the 11. The assertion
    // below guards this sum, as one byte more would belong to the next row.
    const std::string bodyAtLimit = R"({"pad": ")" + std::string(kMaxBodyBytes - 11, 'x') + "\"}";
    ASSERT_EQ(bodyAtLimit.size(), kMaxBodyBytes);
    struct Case {
        const char *what;
        std::string request;
        int status;
        const char *header;  // expected in the answer, or null
        size_t flood = 0;    // bytes sent in all, repeating the request
    };
    // The limits are tested from both sides. A body of exactly the limit gets 400, so it was read
    // and judged by its content, while one space more gets 413. The flood's text has no blank
    // line, so its repetitions go on as one endless header block.
    const Case cases[] = {
        {"headers just under the limit", padded(kMaxHeaderBytes - 64), 200, nullptr},
        {"headers just over the limit", padded(kMaxHeaderBytes + 64), 431, nullptr},
        {"many header lines over the limit", manyLines, 431, nullptr},
        {"a 50 MiB header flood", "GET /api/status HTTP/1.1\r\n" + host + "X-Flood: " + std::string(4000, 'f') + "\r\n",
         431, nullptr, 50u << 20},
        {"a body at the limit is read", post("Content-Type: application/json\r\n", bodyAtLimit), 400, nullptr},
        {"a body just over the limit", post("Content-Type: application/json\r\n", bodyAtLimit + " "), 413, nullptr},
        {"a huge length, no body sent",
         "POST /api/settings HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 1000000000\r\n\r\n",
         413, nullptr},
        {"Content-Length twice, equal", post("Content-Type: application/json\r\nContent-Length: 2\r\n", "{}"), 400, nullptr},
        {"Content-Length twice, conflicting",
         "POST /api/settings HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 2\r\n"
         "Content-Length: 30\r\n\r\n{}",
         400, nullptr},
        {"Content-Length as a list",
         "POST /api/settings HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 2, 2\r\n\r\n{}",
         400, nullptr},
        {"Content-Length beside chunked",
         "POST /api/settings HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 2\r\n"
         "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         400, nullptr},
        {"a header line without a colon", "GET /api/status HTTP/1.1\r\n" + host + "NoColonHere\r\n\r\n", 400, nullptr},
        {"a space before the colon", "GET /api/status HTTP/1.1\r\n" + host + "X-Bad : 1\r\n\r\n", 400, nullptr},
        {"a malformed request line", "GET\r\n\r\n", 400, nullptr},
        {"a target that is not a path", "GET api/status HTTP/1.1\r\n" + host + "\r\n", 400, nullptr},
        {"JSON with parameters", post("Content-Type: application/json; charset=utf-8\r\n", "{}"), 200, nullptr},
        {"JSON in capitals", post("Content-Type: Application/JSON\r\n", "{}"), 200, nullptr},
        {"JSONP is not JSON", post("Content-Type: application/jsonp\r\n", "{}"), 415, nullptr},
        {"JSON's prefix", post("Content-Type: application/json-seq\r\n", "{}"), 415, nullptr},
        {"a form", post("Content-Type: application/x-www-form-urlencoded\r\n", "{}"), 415, nullptr},
        {"no media type", post("", "{}"), 415, nullptr},
        {"DELETE on the settings", "DELETE /api/settings HTTP/1.1\r\n" + host + "\r\n", 405, "Allow: GET, HEAD, POST"},
        {"GET on a command", "GET /api/run HTTP/1.1\r\n" + host + "\r\n", 405, "Allow: POST"},
        {"POST on a page file", "POST /app.js HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
         405, "Allow: GET, HEAD"},
        {"an unknown path", "POST /api/nothing HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
         404, nullptr},
        {"the socket without an upgrade", "GET /api/socket HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 426, nullptr},
        {"a socket from another origin", SocketOpening(p, "Origin: http://evil.example\r\n"), 403, nullptr},
        {"a socket from a rebound name",
         "GET /api/socket HTTP/1.1\r\nHost: evil.example:" + std::to_string(p) +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
         "Sec-WebSocket-Version: 13\r\n\r\n",
         403, nullptr},
        {"HEAD of the status", "HEAD /api/status HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 200, nullptr},
    };
    // Without the version: some rows are accepted with an empty change, so only the settings
    // themselves are compared at the end.
    const json before = Settings()["settings"];
    const size_t residentBefore = ResidentBytes();
    for (const Case &c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const RawResponse response = c.flood ? Flood(p, c.request, c.flood) : Raw(p, c.request);
        const double seconds = SecondsSince(start);
        EXPECT_EQ(response.status, c.status) << c.what << ": " << response.text.substr(0, 300);
        // The header deadline is 1 second, so anything under 0.9 was decided before it ran out.
        // For the flood this includes the time taken to send.
        EXPECT_LT(seconds, 0.9) << c.what << ": answered only after the header deadline";
        if (c.flood) {
            // The server should read on for a while after its refusal, so that the client gets to
            // see the answer. More than 1 MiB of the 50 must have been taken.
            EXPECT_GT(response.sent, 1u << 20) << c.what << ": the server stopped reading at once";
        }
        if (c.header) {
            EXPECT_NE(response.text.find(c.header), std::string::npos) << c.what << ": " << response.text;
        }
        // Refusals carry a JSON object with an error, in the same form as the settings path gives.
        // The 426 is left out of this check.
        if (c.status >= 400 && c.status != 426) {
            const size_t body = response.text.find("\r\n\r\n");
            // The JSON starts after the blank line. Without a blank line the whole text is parsed,
            // which fails and so reports the row.
            const json error = json::parse(response.text.substr(body == std::string::npos ? 0 : body + 4), nullptr, false);
            EXPECT_TRUE(error.is_object() && error.contains("error")) << c.what << ": " << response.text;
        }
    }
    EXPECT_EQ(Settings()["settings"], before);
    EXPECT_FALSE(ResidentGrewBy(residentBefore, kResidentSlackBytes))
        << "resident memory grew from " << residentBefore << " to " << ResidentBytes();
}

TEST_F(LiveServerTest, SlowClientsHoldNothingAndGet408) {
    LimitedServer limited(*engine_);
    const int p = limited->port();
    const std::string start = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p) + "\r\n";
    // 100 connections that send a header byte every 100 ms.
    std::vector<int> slow;
    // One hundred stay below the limit of 120 connections, so the plain requests sent meanwhile
    // are not refused for lack of room.
    for (int i = 0; i < 100; ++i) {
        slow.push_back(ConnectTo(p));
        ASSERT_GE(slow.back(), 0);
    }
    const auto opened = std::chrono::steady_clock::now();
    const size_t residentBefore = ResidentBytes();
    double slowest = 0.0;
    // Eight steps of 100 ms keep the slow clients inside the one-second deadline, so that the
    // requests are timed while the clients are still connected. Each sends the next byte of a
    // valid start, so none can be refused for its content.
    for (size_t step = 0; step < 8; ++step) {
        for (int fd : slow) send(fd, start.data() + step, 1, MSG_NOSIGNAL);
        const auto asked = std::chrono::steady_clock::now();
        const RawResponse status = Raw(p, Get(p, "/api/status"));
        slowest = std::max(slowest, SecondsSince(asked));
        EXPECT_EQ(status.status, 200) << "while slow clients are connected";
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_LT(slowest, 0.5) << "a request waited behind the slow clients";
    // Past the deadline every slow one has its 408 and its connection closed.
    for (int fd : slow) {
        std::string text;
        char buffer[1024];
        // Reads up to the server's close, so leaving the loop shows that the connection was ended
        // as well as answered.
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) text.append(buffer, static_cast<size_t>(n));
        EXPECT_EQ(text.rfind("HTTP/1.1 408", 0), 0u) << text;
        close(fd);
    }
    // Measured over the whole crowd: the deadlines run side by side, so a hundred clients take
    // hardly longer than one.
    EXPECT_LT(SecondsSince(opened), 3.0) << "the header deadline did not hold";
    EXPECT_FALSE(ResidentGrewBy(residentBefore, kResidentSlackBytes))
        << "resident memory grew from " << residentBefore << " to " << ResidentBytes();

    // A kept-alive connection without a next request is closed after the idle time.
    const int idle = ConnectTo(p);
    // Completes the request with the blank line and asks for no close, so the connection stays
    // open after the answer.
    const std::string keepAlive = start + "\r\n";
    send(idle, keepAlive.data(), keepAlive.size(), MSG_NOSIGNAL);
    const auto answered = std::chrono::steady_clock::now();
    std::string text;
    char buffer[4096];
    // The loop ends when the server closes, so the time measured after it is how long the idle
    // connection was kept.
    for (ssize_t n; (n = recv(idle, buffer, sizeof buffer, 0)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(idle);
    EXPECT_EQ(text.rfind("HTTP/1.1 200", 0), 0u) << text;
    EXPECT_EQ(text.find("408"), std::string::npos) << "an idle connection is closed without an answer";
    // The lower bound shows that the connection was really kept for about the idle time of 1
    // second; the clock starts just after the request was sent, hence the margin.
    EXPECT_GT(SecondsSince(answered), 0.8);
    EXPECT_LT(SecondsSince(answered), 3.0);
    // Counts connections and not streams: the slow clients and the idle one must all have been
    // given back.
    EXPECT_TRUE(WaitFor([&] { return limited->OpenConnections() == 0; }, 5s));
}

TEST_F(LiveServerTest, ManyConnectionsEachGetAPromptAnswer) {
    LimitedServer limited(*engine_);
    const int p = limited->port();
    const json before = Settings()["settings"];
    // 200 pages opening their sockets at once: 4 are taken, the rest refused.
    std::vector<int> pages;
    const std::string opening = SocketOpening(p);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
        pages.push_back(ConnectTo(p));
        ASSERT_GE(pages.back(), 0) << i;
        send(pages.back(), opening.data(), opening.size(), MSG_NOSIGNAL);
    }
    int accepted = 0, refused = 0;
    double slowest = 0.0;
    for (int fd : pages) {
        char buffer[4096];
        // The first piece received is enough, as just the start of the status line is compared.
        // Reading on would block on the accepted sockets, which stay open.
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Timed from before the first connection, so this covers the opening of all 200 and not a
        // single answer.
        slowest = std::max(slowest, SecondsSince(start));
        const std::string text(buffer, n > 0 ? static_cast<size_t>(n) : 0);
        if (text.rfind("HTTP/1.1 101", 0) == 0) {
            ++accepted;
        } else if (text.rfind("HTTP/1.1 503", 0) == 0) {
            ++refused;
        } else {
            ADD_FAILURE() << "neither accepted nor refused: " << text;
        }
    }
    // Four is the maxStreams of this server, and 200 - 4 = 196 are refused. Both numbers are exact
    // because no page is closed until the answers have been counted.
    EXPECT_EQ(accepted, 4);
    EXPECT_EQ(refused, 196);
    EXPECT_LT(slowest, 1.0) << "an answer took longer than a second";
    // Meanwhile and afterwards a plain request is answered.
    EXPECT_EQ(Raw(p, Get(p, "/api/status")).status, 200);
    for (int fd : pages) close(fd);
    // Refused connections must be released along with the accepted ones, so both counts have to
    // return to zero.
    EXPECT_TRUE(WaitFor([&] { return limited->ActiveStreams() == 0 && limited->OpenConnections() == 0; }, 10s));
    EXPECT_EQ(Raw(p, Get(p, "/api/status")).status, 200);
    EXPECT_EQ(Settings()["settings"], before);
}

TEST(ListenAddress, IsParsedAndCheckedBeforeAnythingBinds) {
    struct Case {
        const char *text;
        bool ok;
        const char *host;
        int port;
        bool loopback;
    };
    // Ports run from 0 to 65535, and 65536 is the first one refused. An IPv6 address needs its
    // brackets and a colon after them, since otherwise the port could not be told from the
    // address. Of the names, localhost is accepted and a domain is not.
    const Case cases[] = {
        {"127.0.0.1:8080", true, "127.0.0.1", 8080, true},
        {"0.0.0.0:0", true, "0.0.0.0", 0, false},
        {"[::1]:9000", true, "::1", 9000, true},
        {"localhost:80", true, "localhost", 80, true},
        {"192.168.1.5:65535", true, "192.168.1.5", 65535, false},
        {"127.0.0.1", false, "", 0, false},
        {"127.0.0.1:65536", false, "", 0, false},
        {"127.0.0.1:-1", false, "", 0, false},
        {"127.0.0.1:80x", false, "", 0, false},
        {"example.com:80", false, "", 0, false},
        {"::1:80", false, "", 0, false},
        {"[::1]80", false, "", 0, false},
    };
    for (const Case &c : cases) {
        std::string host, error;
        int port = -1;
        EXPECT_EQ(ParseListen(c.text, host, port, error), c.ok) << c.text << ": " << error;
        // After a refusal host and port are not looked at, so the table's values for them in those
        // rows are mere fillers.
        if (!c.ok) continue;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
        EXPECT_EQ(IsLoopbackHost(host), c.loopback) << c.text;
    }
}

}  // namespace
}  // namespace webview
