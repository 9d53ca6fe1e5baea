// Helpers shared by the harnesses: words drawn from the input with a bias
// towards the values the SDK treats specially, sample buffers of exactly the
// size a caller must provide (so that one word past the end is caught), and
// sample patterns that give the searches something to find.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace fuzz {

// Stops the run with a message: a broken promise of the SDK is a finding like
// a bad memory access.
[[noreturn]] inline void Fail(const char *what) {
    std::fprintf(stderr, "contract violated: %s\n", what);
    std::abort();
}

inline void Check(bool condition, const char *what) {
    if (!condition) Fail(what);
}

// Words at the edges of the 16-bit range and of the ranges the SDK knows
// (codes, percentages, signed halves).
inline uint16_t EdgeWord(FuzzedDataProvider &in) {
    static constexpr uint16_t kEdges[] = {0,   1,   2,   99,  100,    101,    254,    255,
                                          256, 257, 0x7FFE, 0x7FFF, 0x8000, 0x8001, 0xFFFE,
                                          0xFFFF};
    return kEdges[in.ConsumeIntegralInRange<size_t>(0, sizeof kEdges / sizeof kEdges[0] - 1)];
}

// Any 16-bit word: an edge value a quarter of the time, uniform otherwise.
inline uint16_t AnyWord(FuzzedDataProvider &in) {
    if (in.ConsumeIntegral<uint8_t>() < 64) return EdgeWord(in);
    return in.ConsumeIntegral<uint16_t>();
}

// One of `special` half the time, any 16-bit word (edges weighted) otherwise.
inline uint16_t Word(FuzzedDataProvider &in, std::initializer_list<uint16_t> special) {
    const uint8_t pick = in.ConsumeIntegral<uint8_t>();
    if (special.size() == 0 || pick >= 128) return AnyWord(in);
    return special.begin()[pick % special.size()];
}

// A value in first..last half the time, any 16-bit word (edges weighted)
// otherwise.
inline uint16_t WordIn(FuzzedDataProvider &in, uint16_t first, uint16_t last) {
    const uint8_t pick = in.ConsumeIntegral<uint8_t>();
    if (pick >= 128) return AnyWord(in);
    return in.ConsumeIntegralInRange<uint16_t>(first, last);
}

// A heap block of exactly `count` words: AddressSanitizer reports the first
// access past either end.
class ExactBuffer {
public:
    explicit ExactBuffer(size_t count) : words_(new uint16_t[count]), count_(count) {}
    uint16_t *data() { return words_.get(); }
    const uint16_t *data() const { return words_.get(); }
    size_t size() const { return count_; }
    uint16_t &operator[](size_t i) { return words_[i]; }

private:
    std::unique_ptr<uint16_t[]> words_;
    size_t count_;
};

// Repeats words[0 .. length) over words[0 .. count) by doubling block copies.
inline void Tile(uint16_t *words, size_t length, size_t count) {
    if (length == 0) return;
    while (length < count) {
        const size_t copy = length < count - length ? length : count - length;
        std::memcpy(words + length, words, copy * sizeof(uint16_t));
        length += copy;
    }
}

// Fills `count` words with a pattern chosen by the input: tiled converter
// codes, tiled arbitrary words, a triangle wave (crossings for the trigger
// search and periods for autoset), a square wave, or one constant. Patterns
// are built once and tiled, so that filling costs little next to the SDK.
inline void FillSamples(FuzzedDataProvider &in, uint16_t *words, size_t count) {
    if (count == 0) return;
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: {  // tiled codes 0..255
            const size_t length = in.ConsumeIntegralInRange<size_t>(1, 256 < count ? 256 : count);
            for (size_t i = 0; i < length; ++i) words[i] = in.ConsumeIntegral<uint8_t>();
            Tile(words, length, count);
            break;
        }
        case 1: {  // tiled words, any 16-bit value
            const size_t length = in.ConsumeIntegralInRange<size_t>(1, 64 < count ? 64 : count);
            for (size_t i = 0; i < length; ++i) words[i] = in.ConsumeIntegral<uint16_t>();
            Tile(words, length, count);
            break;
        }
        case 2: {  // triangle wave between two codes
            const int low = in.ConsumeIntegral<uint8_t>();
            const int high = in.ConsumeIntegral<uint8_t>();
            const size_t period = in.ConsumeIntegralInRange<size_t>(2, 20000);
            const size_t phase = in.ConsumeIntegralInRange<size_t>(0, period - 1);
            const size_t half = period / 2;
            const size_t length = period < count ? period : count;
            for (size_t i = 0; i < length; ++i) {
                const size_t p = (i + phase) % period;
                const size_t rise = p < half ? p : period - p;
                words[i] = static_cast<uint16_t>(low + (high - low) * static_cast<long>(rise) /
                                                           static_cast<long>(half));
            }
            Tile(words, length, count);
            break;
        }
        case 3: {  // square wave between two words
            const uint16_t low = in.ConsumeIntegral<uint16_t>();
            const uint16_t high = in.ConsumeIntegral<uint16_t>();
            const size_t period = in.ConsumeIntegralInRange<size_t>(2, 20000);
            const size_t length = period < count ? period : count;
            for (size_t i = 0; i < length; ++i) words[i] = i < period / 2 ? low : high;
            Tile(words, length, count);
            break;
        }
        default: {
            words[0] = in.ConsumeIntegral<uint16_t>();
            Tile(words, 1, count);
            break;
        }
    }
}

}  // namespace fuzz
