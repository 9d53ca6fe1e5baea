// A signed 128-bit integer for the exact line arithmetic of raster_line.h:
// the compiler's own where it has one, else (32-bit targets) a pair of
// 64-bit words with the few operations the line needs. Division and
// remainder take a positive divisor that fits in 64 bits and truncate
// toward zero, as the built-in type does.
#pragma once

#include <cstdint>

namespace surf {

#if defined(__SIZEOF_INT128__)
__extension__ typedef __int128 WideInt;
#else
class WideInt {
public:
    constexpr WideInt() = default;
    constexpr WideInt(int64_t value)  // NOLINT: converts as the built-in type does
        : high_(value < 0 ? ~uint64_t{0} : 0), low_(static_cast<uint64_t>(value)) {}

    explicit constexpr operator int64_t() const { return static_cast<int64_t>(low_); }

    friend constexpr WideInt operator+(WideInt a, WideInt b) {
        WideInt r;
        r.low_ = a.low_ + b.low_;
        r.high_ = a.high_ + b.high_ + (r.low_ < a.low_ ? 1 : 0);
        return r;
    }
    friend constexpr WideInt operator-(WideInt a) { return WideInt(~a.high_, ~a.low_) + WideInt(1); }
    friend constexpr WideInt operator-(WideInt a, WideInt b) { return a + -b; }
    friend constexpr WideInt operator*(WideInt a, WideInt b) {
        const bool negative = a.Negative() != b.Negative();
        const WideInt x = a.Negative() ? -a : a;
        const WideInt y = b.Negative() ? -b : b;
        // Both magnitudes fit in 64 bits wherever the line multiplies.
        const uint64_t a0 = x.low_ & 0xffffffffu, a1 = x.low_ >> 32;
        const uint64_t b0 = y.low_ & 0xffffffffu, b1 = y.low_ >> 32;
        const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
        WideInt r(p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32) +
                      x.high_ * y.low_ + x.low_ * y.high_,
                  (middle << 32) | (p00 & 0xffffffffu));
        return negative ? -r : r;
    }
    friend WideInt operator/(WideInt a, WideInt b) { return DivMod(a, b, false); }
    friend WideInt operator%(WideInt a, WideInt b) { return DivMod(a, b, true); }
    WideInt &operator+=(WideInt b) { return *this = *this + b; }
    WideInt &operator-=(WideInt b) { return *this = *this - b; }
    WideInt &operator--() { return *this = *this - WideInt(1); }
    WideInt &operator++() { return *this = *this + WideInt(1); }

    friend constexpr bool operator==(WideInt a, WideInt b) { return a.high_ == b.high_ && a.low_ == b.low_; }
    friend constexpr bool operator!=(WideInt a, WideInt b) { return !(a == b); }
    friend constexpr bool operator<(WideInt a, WideInt b) {
        const auto ah = static_cast<int64_t>(a.high_), bh = static_cast<int64_t>(b.high_);
        return ah != bh ? ah < bh : a.low_ < b.low_;
    }
    friend constexpr bool operator>(WideInt a, WideInt b) { return b < a; }
    friend constexpr bool operator<=(WideInt a, WideInt b) { return !(b < a); }
    friend constexpr bool operator>=(WideInt a, WideInt b) { return !(a < b); }

private:
    constexpr WideInt(uint64_t high, uint64_t low) : high_(high), low_(low) {}
    constexpr bool Negative() const { return (high_ >> 63) != 0; }

    // Long division of the magnitude by a positive 64-bit divisor.
    static WideInt DivMod(WideInt a, WideInt b, bool wantRemainder) {
        const bool negative = a.Negative();
        const WideInt x = negative ? -a : a;
        const uint64_t divisor = b.low_;
        if (x.high_ == 0) {  // the common case: a magnitude below 2^64
            const WideInt r = wantRemainder ? WideInt(0, x.low_ % divisor) : WideInt(0, x.low_ / divisor);
            return negative ? -r : r;
        }
        uint64_t quotientHigh = 0, quotientLow = 0, remainder = 0;
        for (int bit = 127; bit >= 0; --bit) {
            const uint64_t next = bit >= 64 ? (x.high_ >> (bit - 64)) & 1 : (x.low_ >> bit) & 1;
            const bool carry = (remainder >> 63) != 0;
            remainder = remainder << 1 | next;
            if (carry || remainder >= divisor) {
                remainder -= divisor;
                if (bit >= 64) {
                    quotientHigh |= uint64_t{1} << (bit - 64);
                } else {
                    quotientLow |= uint64_t{1} << bit;
                }
            }
        }
        const WideInt result = wantRemainder ? WideInt(0, remainder) : WideInt(quotientHigh, quotientLow);
        return negative ? -result : result;
    }

    uint64_t high_ = 0;
    uint64_t low_ = 0;
};
#endif

}  // namespace surf
