// Seeded test signals: converter-like traces that clip on both rails, steps,
// and plain noise, so that every branch of the processing code is reached.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace testframes {

enum class Shape { ClippedSine, Steps, Noise, WideWords };

// `length` samples; the first `fill` of them carry the signal, the rest 0.
inline std::vector<uint16_t> MakeFrame(Shape shape, uint32_t seed, size_t length,
                                       size_t fill) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-6, 6);
    std::vector<uint16_t> frame(length, 0);
    const double period = 40.0 + rng() % 900;
    const double amplitude = 60.0 + rng() % 140;  // above 127: clipped runs on both rails
    int level = 128;
    for (size_t i = 0; i < fill; ++i) {
        int v = 0;
        switch (shape) {
            case Shape::ClippedSine:
                v = static_cast<int>(127.5 + amplitude * std::sin(i * 6.283185307179586 / period)) +
                    noise(rng);
                break;
            case Shape::Steps:
                if (rng() % 97 == 0) level = static_cast<int>(rng() % 256);
                v = level;
                break;
            case Shape::Noise:
                v = static_cast<int>(rng() % 256);
                break;
            case Shape::WideWords:  // words beyond the converter's codes
                v = static_cast<int>(rng() % 65536);
                break;
        }
        frame[i] = shape == Shape::WideWords ? static_cast<uint16_t>(v)
                                             : static_cast<uint16_t>(std::clamp(v, 0, 255));
    }
    return frame;
}

}  // namespace testframes
