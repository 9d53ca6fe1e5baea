// A buffer of exactly n 16-bit words between two guard zones of sentinel
// words, so that a write one word past either end shows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace support {

// Negative as a signed 16-bit number and far above any sample code: a word
// that neither the SDK nor the driver leaves behind.
constexpr uint16_t kSentinel = 0xBEEF;
constexpr size_t kGuardWords = 16;

class GuardedBuffer {
public:
    // The n words start as `fill`; left as the sentinel, a word nobody wrote
    // stays visible.
    explicit GuardedBuffer(size_t n, uint16_t fill = kSentinel)
        : n_(n), words_(n + 2 * kGuardWords, kSentinel) {
        Fill(fill);
    }
    uint16_t *data() { return words_.data() + kGuardWords; }
    const uint16_t *data() const { return words_.data() + kGuardWords; }
    uint16_t operator[](size_t i) const { return words_[kGuardWords + i]; }
    size_t size() const { return n_; }
    void Fill(uint16_t value) { std::fill(data(), data() + n_, value); }

    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuardWords; ++i) {
            if (words_[i] != kSentinel || words_[kGuardWords + n_ + i] != kSentinel) return false;
        }
        return true;
    }
    // Guards and contents alike still the sentinel.
    bool Untouched() const {
        return std::all_of(words_.begin(), words_.end(), [](uint16_t w) { return w == kSentinel; });
    }
    bool AllEqual(uint16_t value) const {
        return std::all_of(data(), data() + n_, [=](uint16_t w) { return w == value; });
    }
    bool AllInCodeRange() const {
        return std::all_of(data(), data() + n_, [](uint16_t w) { return w <= 255; });
    }

private:
    size_t n_;
    std::vector<uint16_t> words_;
};

}  // namespace support
