#include "webview/live_server.h"

#include <httplib.h>

#include <arpa/inet.h>

#include <cstdio>
#include <random>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_measure.h>
#include "webview/page_assets.h"

namespace webview {
namespace {

using nlohmann::json;

constexpr const char *kTokenCookie = "varnok_token";
constexpr auto kStreamHeartbeat = std::chrono::milliseconds(1000);
constexpr size_t kSpareThreads = 8;  // for plain requests beside the streams
// A short send queue per connection: a page that falls behind gets the newest
// frame soon instead of a backlog, and one that stops reading blocks (and is
// dropped) after a few frames rather than after megabytes.
constexpr int kSendBufferBytes = 256 * 1024;

void SendJson(httplib::Response &res, int status, const json &body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n",
                    "application/json");
}

void SendError(httplib::Response &res, int status, const std::string &message) {
    SendJson(res, status, json{{"error", message}});
}

const char *RunStateName(RunState state) {
    switch (state) {
    case RunState::Running: return "running";
    case RunState::Stopped: return "stopped";
    case RunState::Single: return "single";
    }
    return "stopped";
}

json StatusJson(const EngineStatus &s) {
    return json{{"state", RunStateName(s.state)},
                {"settingsVersion", s.settingsVersion},
                {"frames", s.frames},
                {"waitingForTrigger", s.waitingForTrigger}};
}

json SettingsJson(const ScopeEngine &engine) {
    uint64_t version = 0;
    const LiveSettings settings = engine.Settings(version);
    return json{{"version", version}, {"settings", ToJson(settings)}};
}

bool ConstantTimeEqual(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string CookieValue(const httplib::Request &req, const std::string &name) {
    const std::string cookies = req.get_header_value("Cookie");
    size_t pos = 0;
    while (pos < cookies.size()) {
        size_t end = cookies.find(';', pos);
        if (end == std::string::npos) end = cookies.size();
        std::string item = cookies.substr(pos, end - pos);
        const size_t first = item.find_first_not_of(' ');
        if (first != std::string::npos) item = item.substr(first);
        if (item.compare(0, name.size() + 1, name + "=") == 0) return item.substr(name.size() + 1);
        pos = end + 1;
    }
    return {};
}

// Parses the body as a JSON object; false with the 400 already sent.
bool ParseBody(const httplib::Request &req, httplib::Response &res, json &out) {
    out = json::parse(req.body, nullptr, false);
    if (out.is_discarded()) {
        SendError(res, 400, "the body is not valid JSON");
        return false;
    }
    if (!out.is_object()) {
        SendError(res, 400, "the body must be a JSON object");
        return false;
    }
    return true;
}

std::string FrameEvent(const LiveFrame &frame, const EngineStatus &status,
                       const json &recording) {
    json meta{{"seq", frame.sequence},
              {"settingsVersion", frame.settingsVersion},
              {"width", frame.width},
              {"height", frame.height},
              {"plot", {frame.plotLeft, frame.plotTop, frame.plotWidth, frame.plotHeight}},
              {"forced", frame.forced},
              {"status", StatusJson(status)},
              {"measurements", frame.measurements},
              {"recording", recording}};
    std::string text = "event: frame\ndata: ";
    text += meta.dump();
    text += "\ndata: ";
    text += frame.pngBase64;
    text += "\n\n";
    return text;
}

}  // namespace

bool ParseListen(const std::string &text, std::string &host, int &port, std::string &error) {
    std::string h, p;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = "--listen must be ADDR:PORT or [IPV6]:PORT, not '" + text + "'";
            return false;
        }
        h = text.substr(1, close - 1);
        p = text.substr(close + 2);
    } else {
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos || text.find(':') != colon) {
            error = "--listen must be ADDR:PORT or [IPV6]:PORT, not '" + text + "'";
            return false;
        }
        h = text.substr(0, colon);
        p = text.substr(colon + 1);
    }
    unsigned char buffer[16];
    if (inet_pton(AF_INET, h.c_str(), buffer) != 1 && inet_pton(AF_INET6, h.c_str(), buffer) != 1 &&
        h != "localhost") {
        error = "--listen needs a numeric address or localhost, not '" + h + "'";
        return false;
    }
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(p) > 65535) {
        error = "--listen port must be 0..65535, not '" + p + "'";
        return false;
    }
    host = h;
    port = std::stoi(p);
    return true;
}

bool IsLoopbackHost(const std::string &host) {
    if (host == "localhost" || host == "::1") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return false;
}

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

LiveServer::LiveServer(ScopeEngine &engine, ServerOptions options)
    : engine_(engine), options_(std::move(options)), server_(std::make_unique<httplib::Server>()) {}

LiveServer::~LiveServer() { Stop(); }

bool LiveServer::Bind(std::string &error) {
    if (options_.token.empty() && !IsLoopbackHost(options_.host)) {
        error = "a non-loopback address needs a token";
        return false;
    }
    const size_t threads = options_.maxStreams + kSpareThreads;
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_->set_payload_max_length(kMaxBodyBytes);
    server_->set_write_timeout(options_.writeTimeout);
    server_->set_read_timeout(std::chrono::seconds(5));
    server_->set_keep_alive_timeout(5);
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        int bytes = kSendBufferBytes;  // accepted connections inherit it
        setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    });
    Routes();
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port(options_.host);
        if (port_ <= 0) {
            error = "cannot listen on " + options_.host + ": no free port";
            return false;
        }
    } else {
        if (!server_->bind_to_port(options_.host, options_.port)) {
            error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port) +
                    " (in use, or not an address of this machine)";
            return false;
        }
        port_ = options_.port;
    }
    return true;
}

std::string LiveServer::Url() const {
    const std::string host =
        options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host;
    std::string url = "http://" + host + ":" + std::to_string(port_) + "/";
    if (!options_.token.empty()) url += "?token=" + options_.token;
    return url;
}

void LiveServer::Run() { server_->listen_after_bind(); }

void LiveServer::Stop() {
    stopping_ = true;
    if (server_) server_->stop();
}

void LiveServer::Routes() {
    httplib::Server &svr = *server_;
    ScopeEngine &engine = engine_;
    const ServerOptions &opt = options_;

    svr.set_pre_routing_handler([this, &opt](const httplib::Request &req, httplib::Response &res) {
        if (!opt.token.empty()) {
            std::string given;
            const std::string auth = req.get_header_value("Authorization");
            if (auth.rfind("Bearer ", 0) == 0) {
                given = auth.substr(7);
            } else if (req.has_param("token")) {
                given = req.get_param_value("token");
            } else {
                given = CookieValue(req, kTokenCookie);
            }
            if (!ConstantTimeEqual(given, opt.token)) {
                SendError(res, 401, "missing or wrong token: open the address the server printed");
                return httplib::Server::HandlerResponse::Handled;
            }
            res.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + opt.token +
                                             "; Path=/; HttpOnly; SameSite=Strict");
        } else {
            const std::string host = req.get_header_value("Host");
            const std::string port = ":" + std::to_string(port_);
            const bool loopbackName = host == "127.0.0.1" + port || host == "localhost" + port ||
                                      host == "[::1]" + port;
            if (!loopbackName) {
                SendError(res, 403, "the Host header must name this server's loopback address");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        if (req.method == "POST") {
            const std::string type = req.get_header_value("Content-Type");
            if (type.rfind("application/json", 0) != 0) {
                SendError(res, 415, "a POST body must be application/json");
                return httplib::Server::HandlerResponse::Handled;
            }
            const std::string origin = req.get_header_value("Origin");
            if (!origin.empty() && origin != "http://" + req.get_header_value("Host")) {
                SendError(res, 403, "requests from another origin are refused");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // Errors that the library produces itself (413, 400 on a bad request
    // line, 404) get a message too.
    svr.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        if (!res.body.empty()) return;
        if (res.status == 413) {
            SendError(res, 413, "the body is larger than " + std::to_string(kMaxBodyBytes) + " bytes");
        } else if (res.status == 404) {
            SendError(res, 404, "no such file or interface: " + req.path);
        } else if (res.status == 405) {
            SendError(res, 405, "method not allowed");
        } else {
            SendError(res, res.status, "bad request");
        }
    });

    auto servePage = [](const httplib::Request &req, httplib::Response &res) {
        const std::string path = req.path == "/" ? "/index.html" : req.path;
        const PageFile *file = FindPageFile(path.c_str());
        if (!file) {
            SendError(res, 404, "no such file: only the page's own files are served");
            return;
        }
        res.set_header("Cache-Control", "no-cache");
        res.set_header("Content-Security-Policy",
                       "default-src 'self'; img-src 'self' data: blob:; connect-src 'self'");
        res.set_content(reinterpret_cast<const char *>(file->data), file->size, file->contentType);
    };
    svr.Get("/", servePage);
    for (size_t i = 0; i < kPageFileCount; ++i) svr.Get(kPageFiles[i].path, servePage);

    svr.Get("/api/info", [&opt](const httplib::Request &, httplib::Response &res) {
        json timeBases = json::array(), voltsPerDiv = json::array();
        for (int t = 0; t <= kLastTimeDiv; ++t) timeBases.push_back(SecondsPerDiv(t));
        for (int v = 0; v <= kLastVoltDiv; ++v) voltsPerDiv.push_back(VoltsPerDiv(v));
        SendJson(res, 200,
                 json{{"sdkVersion", SDKVARNOK_VERSION_STRING},
                      {"width", opt.width},
                      {"height", opt.height},
                      {"secondsPerDiv", timeBases},
                      {"voltsPerDiv", voltsPerDiv},
                      {"codesPerDiv", 32},
                      {"firstRollTimeDiv", kFirstRollTimeDiv},
                      {"simulated", true}});
    });

    svr.Get("/api/settings", [&engine](const httplib::Request &, httplib::Response &res) {
        SendJson(res, 200, SettingsJson(engine));
    });
    svr.Post("/api/settings", [&engine](const httplib::Request &req, httplib::Response &res) {
        json change;
        if (!ParseBody(req, res, change)) return;
        std::string error;
        if (!engine.Change(change, error)) {
            SendError(res, 400, error);
            return;
        }
        SendJson(res, 200, SettingsJson(engine));
    });

    svr.Get("/api/status", [&engine](const httplib::Request &, httplib::Response &res) {
        SendJson(res, 200, StatusJson(engine.Status()));
    });
    svr.Post("/api/run", [&engine](const httplib::Request &req, httplib::Response &res) {
        json body;
        if (!ParseBody(req, res, body)) return;
        const auto action = body.find("action");
        if (body.size() != 1 || action == body.end() || !action->is_string() ||
            (*action != "run" && *action != "stop" && *action != "single")) {
            SendError(res, 400, "the body must be {\"action\": \"run\" | \"stop\" | \"single\"}");
            return;
        }
        engine.Command(*action == "run"    ? RunCommand::Run
                       : *action == "stop" ? RunCommand::Stop
                                           : RunCommand::Single);
        SendJson(res, 200, StatusJson(engine.Status()));
    });

    auto sendPng = [&engine](bool download, httplib::Response &res) {
        const std::shared_ptr<const LiveFrame> frame = engine.Latest();
        if (!frame) {
            SendError(res, 503, "no frame yet");
            return;
        }
        res.set_header("Cache-Control", "no-store");
        if (download) {
            res.set_header("Content-Disposition", "attachment; filename=\"scope-" +
                                                      std::to_string(frame->sequence) + ".png\"");
        }
        res.set_content(frame->png, "image/png");
    };
    svr.Get("/api/frame.png", [sendPng](const httplib::Request &, httplib::Response &res) {
        sendPng(false, res);
    });
    svr.Get("/api/screenshot.png", [sendPng](const httplib::Request &, httplib::Response &res) {
        sendPng(true, res);
    });

    // Hooks of the measurement and recording libraries.
    svr.Get("/api/measurements", [&engine](const httplib::Request &req, httplib::Response &res) {
        // ?q=vpp,freq picks quantities by name; without it every one comes.
        std::vector<std::string> wanted;
        if (req.has_param("q")) {
            const std::string q = req.get_param_value("q");
            size_t start = 0;
            while (start <= q.size()) {
                const size_t comma = std::min(q.find(',', start), q.size());
                const std::string name = q.substr(start, comma - start);
                if (name.size() > 32 || measQuantityByName(name.c_str()) < 0) {
                    return SendError(res, 400, "unknown quantity \"" + name.substr(0, 32) +
                                                   "\": the names are those of GET /api/measurements");
                }
                wanted.push_back(name);
                start = comma + 1;
            }
        }
        json out;
        std::string error;
        if (!engine.Measurements(out, error)) return SendError(res, 501, error);
        if (!wanted.empty() && out.contains("values")) {
            for (const char *ch : {"ch1", "ch2"}) {
                if (!out["values"].contains(ch)) continue;
                json picked = json::object();
                for (const std::string &name : wanted) {
                    if (out["values"][ch].contains(name)) picked[name] = out["values"][ch][name];
                }
                out["values"][ch] = std::move(picked);
            }
        }
        SendJson(res, 200, out);
    });
    svr.Post("/api/autoset", [&engine](const httplib::Request &req, httplib::Response &res) {
        json body;
        if (!ParseBody(req, res, body)) return;
        if (!body.is_object() || !body.empty()) return SendError(res, 400, "the body must be {}");
        json chosen;
        std::string error;
        const int status = engine.FramingAutoset(chosen, error);
        if (status != 200) return SendError(res, status, error);
        json out = SettingsJson(engine);
        out["autoset"] = chosen;
        SendJson(res, 200, out);
    });
    svr.Get("/api/record", [&engine](const httplib::Request &, httplib::Response &res) {
        SendJson(res, 200, json{{"recording", engine.RecordingState()}});
    });
    svr.Post("/api/record", [&engine](const httplib::Request &req, httplib::Response &res) {
        json body;
        if (!ParseBody(req, res, body)) return;
        const char *usage =
            "the body must be {\"action\": \"start\", \"format\": \"csv\" | \"hdf5\" | \"sigrok\", "
            "\"maxSeconds\": S, \"maxBytes\": N} (the limits optional) or {\"action\": \"stop\"}";
        if (!body.is_object() || !body.contains("action") || !body["action"].is_string()) {
            return SendError(res, 400, usage);
        }
        const std::string action = body["action"].get<std::string>();
        json out;
        std::string error;
        int status = 0;
        if (action == "stop") {
            if (body.size() != 1) return SendError(res, 400, usage);
            status = engine.Record(nullptr, out, error);
        } else if (action == "start") {
            RecordRequest request;
            for (const auto &[key, value] : body.items()) {
                if (key == "action") continue;
                if (key == "format") {
                    if (!value.is_string() || (value != "csv" && value != "hdf5" && value != "sigrok")) {
                        return SendError(res, 400, "format must be \"csv\", \"hdf5\" or \"sigrok\"");
                    }
                    request.format = value.get<std::string>();
                } else if (key == "maxSeconds") {
                    if (!value.is_number() || !(value.get<double>() > 0.0) ||
                        value.get<double>() > kMaxRecordSeconds) {
                        return SendError(res, 400, "maxSeconds must be a number in (0, 86400]");
                    }
                    request.maxSeconds = value.get<double>();
                } else if (key == "maxBytes") {
                    if (!value.is_number_unsigned() || value.get<uint64_t>() < kMinRecordBytes ||
                        value.get<uint64_t>() > kMaxRecordBytes) {
                        return SendError(res, 400, "maxBytes must be a whole number in " +
                                                       std::to_string(kMinRecordBytes) + " .. " +
                                                       std::to_string(kMaxRecordBytes));
                    }
                    request.maxBytes = value.get<uint64_t>();
                } else {
                    return SendError(res, 400, "unknown key \"" + key.substr(0, 32) + "\": " + usage);
                }
            }
            if (request.format.empty()) return SendError(res, 400, usage);
            status = engine.Record(&request, out, error);
        } else {
            return SendError(res, 400, usage);
        }
        if (status != 200) return SendError(res, status, error);
        SendJson(res, 200, json{{"recording", out}});
    });

    svr.Get("/api/stream", [this, &engine, &opt](const httplib::Request &, httplib::Response &res) {
        if (activeStreams_.fetch_add(1) >= opt.maxStreams) {
            activeStreams_.fetch_sub(1);
            SendError(res, 503, "too many pages are watching (at most " +
                                    std::to_string(opt.maxStreams) + ")");
            return;
        }
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Accel-Buffering", "no");
        struct StreamState {
            uint64_t frameSent = 0;
            uint64_t statusSent = 0;
            uint64_t autosetSent = 0;
            bool first = true;
        };
        auto state = std::make_shared<StreamState>();
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, &engine, state](size_t, httplib::DataSink &sink) {
                if (!state->first) {
                    engine.WaitForUpdate(state->frameSent, state->statusSent, kStreamHeartbeat);
                }
                if (stopping_ || engine.ShuttingDown()) {
                    sink.done();
                    return true;
                }
                std::string text;
                if (state->first) text += "retry: 1000\n\n";
                const EngineStatus status = engine.Status();
                if (state->first || status.statusVersion > state->statusSent) {
                    json event = StatusJson(status);
                    event["settings"] = SettingsJson(engine);
                    event["recording"] = engine.RecordingState();
                    text += "event: status\ndata: " + event.dump() + "\n\n";
                    state->statusSent = status.statusVersion;
                }
                // Every page sees an autoset's result, whichever page asked;
                // one that connects later, the last one while its settings hold.
                const json autoset = engine.LastAutoset();
                if (autoset.is_object() && autoset["seq"].get<uint64_t>() > state->autosetSent) {
                    text += "event: autoset\ndata: " +
                            autoset.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
                    state->autosetSent = autoset["seq"].get<uint64_t>();
                }
                state->first = false;
                // Only the newest frame goes out: a page that fell behind skips the rest.
                const std::shared_ptr<const LiveFrame> frame = engine.Latest();
                if (frame && frame->sequence > state->frameSent) {
                    text += FrameEvent(*frame, status, engine.RecordingState());
                    state->frameSent = frame->sequence;
                }
                if (text.empty()) text = ": heartbeat\n\n";
                return sink.write(text.data(), text.size());
            },
            [this](bool) { activeStreams_.fetch_sub(1); });
    });
}

}  // namespace webview
