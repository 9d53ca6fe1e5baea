/*
 * Draws a one-line progress display on standard error, overwriting the same line each time.
 * Progress redraws from its caller's thread and drops calls that come too soon after the last
 * drawing; Spinner redraws from a thread of its own until its destructor stops it. Both share
 * ShowLine and ClearLine.
 */
#include "varnok-scope/progress.h"

#include <unistd.h>

#include <cstdio>

namespace scope {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(50);
constexpr auto kSpinnerInterval = std::chrono::milliseconds(100);

void ShowLine(const std::string &text) {
    // \r returns to the first column and \033[K erases to the end, so a shorter text leaves
    // nothing of a longer one.
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
}

void ClearLine() {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace

Progress::Progress() : enabled_(isatty(STDERR_FILENO) == 1) {}

void Progress::Count(const std::string &label, unsigned count, unsigned total) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (count != total && shown_ && now - last_ < kRedrawInterval) return;
    last_ = now;
    shown_ = true;
    ShowLine(label + " " + std::to_string(count) + "/" + std::to_string(total));
}

void Progress::Show(const std::string &text) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < kRedrawInterval) return;
    last_ = now;
    shown_ = true;
    ShowLine(text);
}

void Progress::Finish() {
    if (enabled_ && shown_) ClearLine();
    shown_ = false;
}

Spinner::Spinner(bool enabled, std::string label) {
    if (!enabled) return;
    thread_ = std::thread([this, label = std::move(label)] {
        static constexpr char kMarks[] = {'|', '/', '-', '\\'};
        const auto start = std::chrono::steady_clock::now();
        for (unsigned turn = 0; !stop_.load(); ++turn) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            char text[32];
            std::snprintf(text, sizeof text, " %c %.1f s", kMarks[turn % 4], seconds);
            ShowLine(label + text);
            std::this_thread::sleep_for(kSpinnerInterval);
        }
        ClearLine();
    });
}

Spinner::~Spinner() {
    stop_.store(true);
    // A disabled spinner has started no thread, so there is nothing to join; otherwise this waits
    // for up to about one 100 ms sleep.
    if (thread_.joinable()) thread_.join();
}

}  // namespace scope
