#include "webview/live_png.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define LIVE_PNG_CLMUL 1
#include <immintrin.h>
#else
#define LIVE_PNG_CLMUL 0
#endif

namespace webview {
namespace {

constexpr int kMaxSide = 16384;
constexpr uint8_t kSubFilter = 1;
constexpr int kBytesPerPixel = 3;
constexpr uint32_t kAdlerModulus = 65521;
// Bytes of literals after which Adler-32's sums are reduced (zlib's NMAX):
// the largest n for which 255 n (n + 1) / 2 + (n + 1) (65520) stays in 32 bits.
constexpr size_t kAdlerBlock = 5552;
constexpr size_t kMinRun = 4;      // a literal and a match of 3 at least
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;

// The fixed Huffman code of a literal/length symbol 0..287 (RFC 1951, 3.2.6),
// its bits reversed for the LSB-first stream, and its length.
struct Code {
    uint16_t bits;
    uint8_t length;
};

uint16_t Reversed(uint32_t code, int length) {
    uint32_t out = 0;
    for (int i = 0; i < length; ++i) out |= ((code >> i) & 1u) << (length - 1 - i);
    return static_cast<uint16_t>(out);
}

std::array<Code, 288> FixedCodes() {
    std::array<Code, 288> codes{};
    for (uint32_t s = 0; s < 288; ++s) {
        uint32_t code = 0;
        int length = 0;
        if (s < 144) code = 0x30 + s, length = 8;
        else if (s < 256) code = 0x190 + (s - 144), length = 9;
        else if (s < 280) code = s - 256, length = 7;
        else code = 0xC0 + (s - 280), length = 8;
        codes[s] = Code{Reversed(code, length), static_cast<uint8_t>(length)};
    }
    return codes;
}
const std::array<Code, 288> kFixedCodes = FixedCodes();

// Match lengths 3..258 (RFC 1951, 3.2.5): symbol 257 + index, extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// Bits into a buffer sized beforehand for the worst case (9 bits a byte),
// 32 at a time.
class BitWriter {
public:
    explicit BitWriter(uint8_t *out) : out_(out) {}
    void Put(uint32_t bits, int length) {
        buffer_ |= static_cast<uint64_t>(bits) << count_;
        count_ += length;
        if (count_ >= 32) {
            const uint32_t word = static_cast<uint32_t>(buffer_);
            const uint8_t b[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                  static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
            std::memcpy(out_, b, 4);
            out_ += 4;
            buffer_ >>= 32;
            count_ -= 32;
        }
    }
    void Symbol(uint32_t symbol) { Put(kFixedCodes[symbol].bits, kFixedCodes[symbol].length); }
    // The bits left, padded to a whole byte; the end of what was written.
    uint8_t *Finish() {
        while (count_ > 0) {
            *out_++ = static_cast<uint8_t>(buffer_);
            buffer_ >>= 8;
            count_ -= 8;
        }
        count_ = 0;
        return out_;
    }

private:
    uint8_t *out_;
    uint64_t buffer_ = 0;
    int count_ = 0;
};

class Adler32 {
public:
    void Literal(uint8_t byte) {
        a_ += byte;
        b_ += a_;
        if (++pending_ == kAdlerBlock) Reduce();
    }
    // n more bytes of value byte, in one step.
    void Run(uint8_t byte, uint64_t n) {
        if (n <= kAdlerBlock - pending_) {
            // What n literals would add, in one step: the sums stay within
            // 32 bits as they do for any kAdlerBlock bytes.
            const uint64_t v = byte;
            b_ = static_cast<uint32_t>(b_ + n * a_ + v * (n * (n + 1) / 2));
            a_ = static_cast<uint32_t>(a_ + v * n);
            pending_ += n;
            if (pending_ == kAdlerBlock) Reduce();
            return;
        }
        Reduce();
        // b gains a + byte, a + 2 byte, ..., a + n byte.
        const uint64_t a = a_, v = byte;
        const uint64_t b = b_ + (n % kAdlerModulus) * a +
                           v * ((n * (n + 1) / 2) % kAdlerModulus);
        a_ = static_cast<uint32_t>((a + v * (n % kAdlerModulus)) % kAdlerModulus);
        b_ = static_cast<uint32_t>(b % kAdlerModulus);
    }
    uint32_t Value() {
        Reduce();
        return (b_ << 16) | a_;
    }

private:
    void Reduce() {
        a_ %= kAdlerModulus;
        b_ %= kAdlerModulus;
        pending_ = 0;
    }
    uint32_t a_ = 1, b_ = 0;
    size_t pending_ = 0;
};

// The length code of each match length 3..258, looked up in place of a search.
std::array<uint8_t, kMaxMatch + 1> LengthCodes() {
    std::array<uint8_t, kMaxMatch + 1> codes{};
    for (size_t length = kMinMatch; length <= kMaxMatch; ++length) {
        uint8_t i = 28;
        while (kLengthBase[i] > length) --i;
        codes[length] = i;
    }
    return codes;
}
const std::array<uint8_t, kMaxMatch + 1> kLengthCodes = LengthCodes();

void EmitMatch(BitWriter &bits, size_t length) {
    const size_t i = kLengthCodes[length];
    bits.Symbol(257 + static_cast<uint32_t>(i));
    if (kLengthExtra[i] != 0) bits.Put(static_cast<uint32_t>(length - kLengthBase[i]), kLengthExtra[i]);
    bits.Put(0, 5);  // distance code 0: distance 1, no extra bits
}

// A run of length bytes that repeat the byte before them: matches of 3..258,
// never leaving a remainder of 1 or 2 that a match cannot take; what is
// left under 3 as literals.
void EmitRepeat(BitWriter &bits, uint8_t byte, size_t length) {
    while (length >= kMinMatch) {
        size_t take = std::min(length, kMaxMatch);
        if (length - take != 0 && length - take < kMinMatch) take = length - kMinMatch;
        EmitMatch(bits, take);
        length -= take;
    }
    for (; length > 0; --length) bits.Symbol(byte);
}

// How many bytes from data[0] on equal data[0], up to end: sixteen at a time
// where SSE2 is at hand, then eight.
size_t RunLength(const uint8_t *data, const uint8_t *end) {
    const uint8_t byte = data[0];
    uint64_t pattern = 0x0101010101010101ull * byte;
    const uint8_t *p = data + 1;
#if defined(__SSE2__)
    const __m128i bytes = _mm_set1_epi8(static_cast<char>(byte));
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, bytes))) & 0xFFFFu;
        if (differ != 0) return static_cast<size_t>(p - data) + static_cast<size_t>(__builtin_ctz(differ));
        p += 16;
    }
#endif
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        const uint64_t diff = word ^ pattern;
        if (diff != 0) return static_cast<size_t>(p - data) + static_cast<size_t>(__builtin_ctzll(diff) / 8);
        p += 8;
    }
    while (p < end && *p == byte) ++p;
    return static_cast<size_t>(p - data);
}

// The first position from data on where kMinRun equal bytes begin, or end
// when there is none: the bytes before it are literals. Eight positions at a
// time, each byte compared with the three after it (an exact zero-byte test
// per lane, so no borrow crosses lanes).
const uint8_t *NextRun(const uint8_t *data, const uint8_t *end) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const auto nonzero = [](uint64_t x) { return (((x & kLow7) + kLow7) | x) & kHigh; };
    const uint8_t *p = data;
    while (end - p >= static_cast<ptrdiff_t>(8 + kMinRun - 1)) {
        uint64_t w0, w1, w2, w3;
        std::memcpy(&w0, p, 8);
        std::memcpy(&w1, p + 1, 8);
        std::memcpy(&w2, p + 2, 8);
        std::memcpy(&w3, p + 3, 8);
        const uint64_t starts = ~(nonzero(w0 ^ w1) | nonzero(w0 ^ w2) | nonzero(w0 ^ w3)) & kHigh;
        if (starts != 0) return p + __builtin_ctzll(starts) / 8;
        p += 8;
    }
    for (; end - p >= static_cast<ptrdiff_t>(kMinRun); ++p) {
        if (p[1] == p[0] && p[2] == p[0] && p[3] == p[0]) return p;
    }
    return end;
}

// One row after the Sub filter: its filter byte, then each byte less the
// byte of the pixel to its left.
// Sixteen bytes at a time where SSE2 is at hand, then eight, each lane's
// difference modulo 256 without borrows between lanes; the tail byte by byte.
void SubFilter(const uint8_t *__restrict in, uint8_t *__restrict out, size_t rowBytes) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    out[0] = kSubFilter;
    std::memcpy(out + 1, in, kBytesPerPixel);
    size_t i = kBytesPerPixel;
#if defined(__SSE2__)
    for (; i + 16 <= rowBytes; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i - kBytesPerPixel));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 1 + i), _mm_sub_epi8(a, b));
    }
#endif
    for (; i + 8 <= rowBytes; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, in + i, 8);
        std::memcpy(&b, in + i - kBytesPerPixel, 8);
        const uint64_t difference = ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
        std::memcpy(out + 1 + i, &difference, 8);
    }
    for (; i < rowBytes; ++i) out[1 + i] = static_cast<uint8_t>(in[i] - in[i - kBytesPerPixel]);
}

void PutU32(std::string &out, uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(b, 4);
}

// CRC-32 of PNG chunks (ISO 3309, the reflected polynomial 0xEDB88320), eight
// bytes a step from eight tables made once (slicing by 8): table k holds the
// CRC of a byte followed by k zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

CrcTables MakeCrcTables() {
    CrcTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n) {
        for (size_t k = 1; k < t.size(); ++k) t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
    }
    return t;
}

uint32_t Crc32Bytes(uint32_t crc, const uint8_t *data, size_t size) {
    static const CrcTables t = MakeCrcTables();
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const uint8_t *b = data + i;
        const uint32_t low = crc ^ (uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                    uint32_t{b[3]} << 24);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][b[4]] ^ t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]];
    }
    for (; i < size; ++i) crc = t[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if LIVE_PNG_CLMUL
// Carry-less multiplication folds (Intel's "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ", the reflected form): four 16-byte lanes
// folded 64 bytes a step, then into one, then the Barrett reduction to 32
// bits. The constants are x^k mod P of the CRC-32 polynomial, bit-reflected:
// 512 + 32 and 512 - 32 (the four-lane fold), 128 + 32 and 128 - 32 (one
// lane), 64 (the last 64 bits), and floor(x^64 / P) with P itself.
// size: a multiple of 16, at least 64. The register as Crc32Bytes keeps it.
__attribute__((target("pclmul,sse4.1"))) inline __m128i LoadClmul(const uint8_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// x's two halves times k's, added to next.
__attribute__((target("pclmul,sse4.1"))) inline __m128i FoldClmul(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t Crc32Clmul(uint32_t crc, const uint8_t *data, size_t size) {
    const __m128i k2k1 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k4k3 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i x1 = _mm_xor_si128(LoadClmul(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = LoadClmul(data + 16), x3 = LoadClmul(data + 32), x4 = LoadClmul(data + 48);
    data += 64;
    size -= 64;
    for (; size >= 64; data += 64, size -= 64) {
        x1 = FoldClmul(x1, k2k1, LoadClmul(data));
        x2 = FoldClmul(x2, k2k1, LoadClmul(data + 16));
        x3 = FoldClmul(x3, k2k1, LoadClmul(data + 32));
        x4 = FoldClmul(x4, k2k1, LoadClmul(data + 48));
    }
    x1 = FoldClmul(x1, k4k3, x2);
    x1 = FoldClmul(x1, k4k3, x3);
    x1 = FoldClmul(x1, k4k3, x4);
    for (; size >= 16; data += 16, size -= 16) x1 = FoldClmul(x1, k4k3, LoadClmul(data));
    // 128 bits to 64, then 64 to 32, then the reduction.
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(k4k3, x1, 0x01), _mm_srli_si128(x1, 8));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), _mm_srli_si128(x1, 4));
    const __m128i kept = x1;
    x1 = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10), mask32);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, poly, 0x00), kept);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool HasClmul() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

uint32_t Crc32(const uint8_t *data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
#if LIVE_PNG_CLMUL
    if (size >= 64 && HasClmul()) {
        const size_t folded = size - size % 16;
        crc = Crc32Clmul(crc, data, folded);
        data += folded;
        size -= folded;
    }
#endif
    return Crc32Bytes(crc, data, size) ^ 0xFFFFFFFFu;
}

// A chunk: length, type and data, and the CRC of type and data.
void Chunk(std::string &out, const char type[4], const uint8_t *data, size_t size) {
    PutU32(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.append(type, 4);
    out.append(reinterpret_cast<const char *>(data), size);
    PutU32(out, Crc32(reinterpret_cast<const uint8_t *>(out.data() + start), out.size() - start));
}

}  // namespace

bool LivePngEncoder::Encode(const uint8_t *pixels, int width, int height, size_t stride,
                            std::string &bytes) {
    bytes.clear();
    if (!pixels || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    const size_t rowBytes = static_cast<size_t>(width) * kBytesPerPixel;
    const size_t filteredRow = rowBytes + 1;
    filtered_.resize(filteredRow * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        SubFilter(pixels + static_cast<size_t>(y) * stride,
                  filtered_.data() + static_cast<size_t>(y) * filteredRow, rowBytes);
    }

    // The zlib stream: its header, one block, its Adler-32. A literal takes
    // at most 9 bits, a match of 3 bytes or more 7 + 5 + 5 bits.
    stream_.resize(2 + filtered_.size() * 9 / 8 + 16);
    stream_[0] = 0x78;  // deflate, 32 KiB window
    stream_[1] = 0x01;  // the fastest level; 0x7801 is a multiple of 31
    BitWriter bits(stream_.data() + 2);
    bits.Put(1, 1);  // the last block
    bits.Put(1, 2);  // fixed Huffman codes
    Adler32 adler;
    const uint8_t *p = filtered_.data();
    const uint8_t *end = p + filtered_.size();
    while (p < end) {
        // Literals up to the next run, then the run: its first byte a
        // literal, the rest matches at distance 1.
        const uint8_t *run = NextRun(p, end);
        for (; p < run; ++p) {
            bits.Symbol(*p);
            adler.Literal(*p);
        }
        if (p == end) break;
        const size_t length = RunLength(p, end);
        bits.Symbol(*p);
        adler.Literal(*p);
        EmitRepeat(bits, *p, length - 1);
        adler.Run(*p, length - 1);
        p += length;
    }
    bits.Symbol(256);  // end of block
    uint8_t *streamEnd = bits.Finish();
    const uint32_t check = adler.Value();
    for (int shift = 24; shift >= 0; shift -= 8) *streamEnd++ = static_cast<uint8_t>(check >> shift);
    const size_t streamSize = static_cast<size_t>(streamEnd - stream_.data());

    static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    constexpr size_t kChunkFrame = 12;  // length, type, CRC
    constexpr size_t kHeaderBytes = 13;
    bytes.reserve(sizeof kSignature + 3 * kChunkFrame + kHeaderBytes + streamSize);
    bytes.append(kSignature, sizeof kSignature);
    std::string header;
    PutU32(header, static_cast<uint32_t>(width));
    PutU32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, deflate, adaptive filters, no interlace
    Chunk(bytes, "IHDR", reinterpret_cast<const uint8_t *>(header.data()), header.size());
    Chunk(bytes, "IDAT", stream_.data(), streamSize);
    static const uint8_t kNothing = 0;
    Chunk(bytes, "IEND", &kNothing, 0);
    return true;
}

}  // namespace webview
