// The live view's command line, shared by varnok-webview and "varnok-scope
// serve": serves until interrupted (SIGINT, SIGTERM); --snapshot writes the
// PNG of one frame for the given settings instead, as the page would show it.
// Exit status: 0 done, 1 a failure at run time (no device, address in use, a
// file that cannot be written), 2 bad input.
#include "webview/serve_command.h"

#if defined(_WIN32)
#include <windows.h>
#include <process.h>

#include <condition_variable>
#include <mutex>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <fstream>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>

#include <SDKVarnokDLL/sdk_api.h>
#include "webview/live_server.h"
#include "webview/scope_command_line.h"
#include "webview/sdk_engine.h"

namespace {

// Covers failures met once the options have been accepted: opening the engine, taking or writing
// the snapshot, binding the address.
constexpr int kExitRunFailure = 1;
// Also replaces the command-line parser's own nonzero codes, so a bad option ends with the same
// status as a value refused later.
constexpr int kExitBadInput = 2;

// Prefix of the error lines. RunServeCommand sets it before anything can fail and keeps only the
// pointer, so the caller's string must outlive the call.
const char *gProgram = "varnok-webview";

// Returns the status it was given, so a caller can report and leave in one statement.
int Fail(const std::string &message, int status) {
    std::fprintf(stderr, "%s: %s\n", gProgram, message.c_str());
    return status;
}

// Writes bytes to path through a temporary file beside it, so that a failure
// leaves no partial file and path is replaced only when complete.
bool WriteFileAtomically(const std::string &path, const std::string &bytes, std::string &error) {
#if defined(_WIN32)
    // The process id keeps two processes writing the same path from sharing a temporary file.
    const std::string temporary = path + ".tmp-" + std::to_string(_getpid());
#else
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
#endif
    {
        // The inner block closes the stream before the move below; Windows would not normally move
        // a file that is still open.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // The flush is part of the test because a full disk may show only when buffered bytes
        // reach the file, not at the write.
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
            !out.flush()) {
            std::remove(temporary.c_str());
            error = "cannot write " + path;
            return false;
        }
    }
#if defined(_WIN32)
    // Windows' rename keeps an existing file: the move replaces it.
    const bool moved = MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    // POSIX rename replaces an existing target in one step. Both names are in the same folder, so
    // the move never has to cross file systems.
    const bool moved = std::rename(temporary.c_str(), path.c_str()) == 0;
#endif
    if (!moved) {
        std::remove(temporary.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

#if defined(_WIN32)
// Windows has no SIGTERM to wait for: Ctrl-C, Ctrl-Break and the console's
// closing reach a handler of the console (on a thread of its own), which wakes
// the thread that stops the server.
std::mutex gStopMutex;
std::condition_variable gStopWake;
// Guarded by gStopMutex and never reset: once a stop is asked for, each later wait returns at
// once.
bool gStopAsked = false;

void AskStop() {
    {
        std::lock_guard<std::mutex> lock(gStopMutex);
        gStopAsked = true;
    }
    gStopWake.notify_all();
}

// TRUE ends the handling here, so the default handler, which would end the process on Ctrl-C, does
// not run. Other events get FALSE and pass to the next handler.
BOOL WINAPI OnConsoleStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    AskStop();
    return TRUE;
}

void WaitForStop() {
    std::unique_lock<std::mutex> lock(gStopMutex);
    // Testing the flag covers spurious wakeups and a stop asked for before this thread began to
    // wait, whose notification would otherwise be lost.
    gStopWake.wait(lock, [] { return gStopAsked; });
}
#endif

}  // namespace

namespace webview {

// Works in stages: parse and check the options, then leave early for --print-command, open the
// engine, leave early for --snapshot, and otherwise serve. Input errors thus surface before the
// device is opened. When serving, this thread blocks in the server's Run while a second thread
// waits for the stop request and shuts down engine and server.
int RunServeCommand(int argc, const char *const *argv, const char *program) {
    gProgram = program;
    CLI::App app{"Live view of the simulated scope: a local web server with the scope screen "
                 "and its controls.",
                 program};
    std::string listen = "127.0.0.1:8080";
    // Optional, so that a token left out can be told from an empty one, which is refused as too
    // short.
    std::optional<std::string> token;
    std::string size = "800x600";
    double fps = 60.0;
    bool realtime = false;
    uint64_t seed = 1;
    std::optional<std::string> settingsText;
    std::optional<std::string> snapshot;
    bool printCommand = false;
    size_t maxPages = 16;
    std::string recordDir = ".";
    app.add_option("--listen", listen,
                   "ADDR:PORT to listen on (port 0: any free port); a non-loopback address "
                   "needs a token")
        ->capture_default_str();
    app.add_option("--token", token,
                   "the token every request must carry; printed with the address. Generated "
                   "when the address is not loopback and none is given");
    app.add_option("--size", size, "screen size WIDTHxHEIGHT, 320..4096 x 240..4096")->capture_default_str();
    app.add_option("--fps", fps, "at most this many frames per second, 1..240")->capture_default_str();
    app.add_option("--max-pages", maxPages, "at most this many pages watching at once, 1..256")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    app.add_flag("--realtime", realtime, "run the simulated device in real time");
    app.add_option("--seed", seed, "seed of the simulated noise")->capture_default_str();
    app.add_option("--settings", settingsText,
                   "initial settings: a JSON object as POST /api/settings takes it");
    app.add_option("--snapshot", snapshot,
                   "write the PNG of one frame with these settings to FILE and exit");
    app.add_flag("--print-command", printCommand,
                 "print the varnok-scope command that writes the same screen as a PNG for "
                 "these settings, size and seed, and exit");
    app.add_option("--record-dir", recordDir,
                   "the folder the record button writes into (an existing folder; the server "
                   "names the files and never replaces one)")
        ->capture_default_str();
    app.set_version_flag("--version", std::string(program) + " " + SDKVARNOK_VERSION_STRING);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // --help and --version also arrive as exceptions, with exit code 0; app.exit prints their
        // text.
        if (e.get_exit_code() == 0) return app.exit(e);
        return Fail(e.what(), kExitBadInput);
    }

    EngineOptions engineOptions;
    engineOptions.realtime = realtime;
    engineOptions.seed = seed;
    engineOptions.maxFramesPerSecond = fps;
    {
        std::error_code ec;
        // The error_code overload does not throw: a missing folder and a path that cannot be
        // examined both give false and the same message.
        if (!std::filesystem::is_directory(recordDir, ec)) {
            return Fail("--record-dir '" + recordDir + "' is not an existing folder", kExitBadInput);
        }
        engineOptions.recordDir = recordDir;
    }
    // Both numbers must convert: "800x600" gives 2, while "800" or "800X600" stops after the first
    // and gives 1.
    if (std::sscanf(size.c_str(), "%dx%d", &engineOptions.width, &engineOptions.height) != 2) {
        return Fail("--size must be WIDTHxHEIGHT, not '" + size + "'", kExitBadInput);
    }
    if (engineOptions.width < 320 || engineOptions.width > 4096 || engineOptions.height < 240 ||
        engineOptions.height > 4096) {
        return Fail("--size must be 320..4096 x 240..4096", kExitBadInput);
    }
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(fps >= 1.0 && fps <= 240.0)) return Fail("--fps must be 1..240", kExitBadInput);
    LiveSettings initial;
    std::string error;
    if (settingsText) {
        // With exceptions turned off, malformed text gives a discarded value, tested on the next
        // line.
        const nlohmann::json change = nlohmann::json::parse(*settingsText, nullptr, false);
        if (change.is_discarded()) return Fail("--settings is not valid JSON", kExitBadInput);
        if (!ApplyChange(initial, change, initial, error)) {
            return Fail("--settings: " + error, kExitBadInput);
        }
    }
    // Needs neither a device nor a listening address, so it comes before both, and it wins when
    // --snapshot is given as well.
    if (printCommand) {
        std::vector<std::string> args;
        if (!ScopeCommandFor(initial, engineOptions, args, error)) {
            return Fail("--print-command: " + error, kExitBadInput);
        }
        std::printf("varnok-scope %s\n", ShellLine(args).c_str());
        return 0;
    }
    ServerOptions serverOptions;
    serverOptions.maxStreams = maxPages;
    serverOptions.width = engineOptions.width;
    serverOptions.height = engineOptions.height;
    // A snapshot opens no port, so --listen and --token are not examined for it.
    if (!snapshot) {
        if (!ParseListen(listen, serverOptions.host, serverOptions.port, error)) {
            return Fail(error, kExitBadInput);
        }
        if (token) {
            if (token->size() < 16 || token->find_first_of(" ;,\"\\") != std::string::npos) {
                return Fail("--token must be 16 or more characters without spaces, quotes, ';' "
                            "or ','",
                            kExitBadInput);
            }
            serverOptions.token = *token;
        } else if (!IsLoopbackHost(serverOptions.host)) {
            serverOptions.token = NewToken();
        }
    }

    std::unique_ptr<SdkScopeEngine> engine = SdkScopeEngine::Open(engineOptions, error);
    if (!engine) return Fail(error, kExitRunFailure);

    if (snapshot) {
        LiveFrame frame;
        // Runs on this thread, without Start, and takes the settings directly instead of through
        // Change.
        if (!engine->TakeOneFrame(initial, frame, error)) return Fail(error, kExitRunFailure);
        if (!WriteFileAtomically(*snapshot, frame.png, error)) return Fail(error, kExitRunFailure);
        std::printf("wrote %s\n", snapshot->c_str());
        return 0;
    }

    if (settingsText) {
        // This parse may throw, but the same text already passed the parse and ApplyChange above.
        // The change goes in before Start, so the acquisition thread begins with these settings.
        engine->Change(nlohmann::json::parse(*settingsText), error);
    }
#if defined(_WIN32)
    SetConsoleCtrlHandler(OnConsoleStop, TRUE);
#else
    // SIGINT and SIGTERM are taken by one thread that stops the server; the
    // others never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits its creator's signal mask, so the block must come before the engine's
    // and the stopper's threads start. It is also what lets sigwait collect the signals instead of
    // their default action ending the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the browser has closed would otherwise end the process; ignored, the
    // write just fails.
    signal(SIGPIPE, SIG_IGN);
#endif

    // Declared after the engine it refers to, so it is destroyed first.
    LiveServer server(*engine, serverOptions);
    // Comes before any thread is started here, so a failure can simply return; destroying a
    // std::thread not yet joined would terminate the program.
    if (!server.Bind(error)) return Fail(error, kExitRunFailure);
    engine->Start();
    // Captures locals by reference, which holds only because the thread is joined before this
    // function returns.
    std::thread stopper([&] {
#if defined(_WIN32)
        WaitForStop();
#else
        int received = 0;
        sigwait(&stopSignals, &received);
#endif
        engine->Shutdown();  // ends every push stream at once
        server.Stop();
    });
    const std::vector<std::string> urls = server.Urls();
    std::printf("live view: open %s\n", urls.front().c_str());
    for (size_t i = 1; i < urls.size(); ++i) std::printf("      or: open %s\n", urls[i].c_str());
    // Output to a pipe or file is buffered, and Run blocks: without the flush the address might
    // not appear until the server ends.
    std::fflush(stdout);
    server.Run();
    // Run also ends when the server stops for its own reasons: wake the stopper.
#if defined(_WIN32)
    AskStop();
#else
    // Sent to that thread alone, where SIGTERM is blocked, so it stays pending until sigwait takes
    // it. If a real signal came first, the thread may be done already, but its handle stays valid
    // until the join.
    pthread_kill(stopper.native_handle(), SIGTERM);
#endif
    stopper.join();
    return 0;
}

}  // namespace webview
