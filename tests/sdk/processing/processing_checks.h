// Whole-buffer comparison that names the first differing word instead of
// printing tens of thousands of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace testframes {

inline ::testing::AssertionResult SameWords(const std::vector<uint16_t> &expected,
                                            const std::vector<uint16_t> &actual) {
    if (expected.size() != actual.size()) {
        return ::testing::AssertionFailure()
               << "sizes " << expected.size() << " and " << actual.size();
    }
    size_t mismatches = 0;
    size_t first = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i] && mismatches++ == 0) first = i;
    }
    if (mismatches == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << mismatches << " words differ; first at " << first << ": expected "
           << expected[first] << ", got " << actual[first];
}

}  // namespace testframes
