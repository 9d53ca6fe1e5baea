// Progress of long work (autoset's captures, many frames, roll points) on the
// terminal: one line on standard error, rewritten in place, and only when
// standard error is a terminal, so that logs and pipes stay clean.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace scope {

class Progress {
public:
    Progress();  // on when standard error is a terminal
    explicit Progress(bool enabled) : enabled_(enabled) {}
    ~Progress() { Finish(); }

    bool Enabled() const { return enabled_; }

    // Shows "label count/total", at most every 50 ms and always for the last.
    void Count(const std::string &label, unsigned count, unsigned total);

    // Shows text as it is, at most every 50 ms.
    void Show(const std::string &text);

    // Clears the line.
    void Finish();

private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// Shows "label 1.2 s" with a turning mark while one blocking call runs (the
// SDK's autoset gives no progress of its own). The SDK is not called from the
// spinner's thread.
class Spinner {
public:
    Spinner(bool enabled, std::string label);
    ~Spinner();
    Spinner(const Spinner &) = delete;
    Spinner &operator=(const Spinner &) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace scope
