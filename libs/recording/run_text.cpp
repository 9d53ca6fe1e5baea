// Text forms shared by the writers: UTC times, the run's metadata as JSON,
// and the names of the files beside a recording.
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "recording/frame_writer.h"

namespace rec {
namespace {

// Appends text as a quoted JSON string. Quotes, backslashes and control characters are escaped;
// bytes from 0x20 up pass unchanged, so UTF-8 stays as it is.
void AppendJsonString(std::string &out, const std::string &text) {
    out += '"';
    // Unsigned, because a signed char above 0x7f would be negative and fall into the control
    // character branch.
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // Six characters and the terminator need seven bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

std::string Number(double value) {
    char text[40];
    // Seventeen significant digits let a double be read back exactly; 0.1 comes out as
    // 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Only text is folded to lower case, so suffix must be given in lower case. Text no longer than
// the suffix does not match, which keeps StemOf from returning an empty stem for a bare ".sr".
bool EndsWithNoCase(const std::string &text, const char *suffix) {
    const std::string s(suffix);
    if (text.size() <= s.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char a = text[text.size() - s.size() + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != s[i]) return false;
    }
    return true;
}

}  // namespace

std::string UtcText(int64_t utcNanoseconds) {
    int64_t seconds = utcNanoseconds / 1000000000;
    int64_t nanos = utcNanoseconds % 1000000000;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder. For -1
    // ns, seconds 0 and nanos -1 become -1 and 999999999, keeping the fraction positive.
    if (nanos < 0) {
        nanos += 1000000000;
        --seconds;
    }
    const time_t t = static_cast<time_t>(seconds);
    struct tm parts;
#if defined(_WIN32)
    if (gmtime_s(&parts, &t) != 0) return "";
#else
    if (!gmtime_r(&t, &parts)) return "";
#endif
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%09" PRId64 "Z",
                  parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                  parts.tm_min, parts.tm_sec, nanos);
    return text;
}

// Builds the text by hand in a fixed key order; strings go through AppendJsonString, which does
// the escaping. The sample interval must not be zero, since the rate is its reciprocal: 0.002 s
// gives 500 Hz.
std::string RunJson(const Run &run, uint64_t framesMissed, bool closed) {
    std::string out = "{\n  \"recording\": \"SdkRecording\",\n  \"library_version\": ";
    AppendJsonString(out, recVersion());
    out += ",\n  \"start_utc\": ";
    AppendJsonString(out, UtcText(run.startUtcNanoseconds));
    out += ",\n  \"start_utc_ns\": " + std::to_string(run.startUtcNanoseconds);
    out += ",\n  \"sample_interval_s\": " + Number(run.sampleIntervalSeconds);
    out += ",\n  \"sample_rate_hz\": " + Number(1.0 / run.sampleIntervalSeconds);
    out += ",\n  \"layout\": ";
    out += run.stream ? "\"stream\"" : "\"frames\"";
    out += ",\n  \"samples_per_frame\": " + std::to_string(run.samplesPerFrame);
    out += ",\n  \"channels\": [";
    // The comma depends on what was written, not on ch, because channel 0 may be disabled.
    bool first = true;
    for (int ch = 0; ch < REC_CHANNELS; ++ch) {
        if (!run.enabled(ch)) continue;
        out += first ? "\n    {" : ",\n    {";
        first = false;
        out += "\"name\": ";
        AppendJsonString(out, run.channels[ch].name);
        out += ", \"units\": \"V\", \"volts_per_code\": " + Number(run.channels[ch].voltsPerCode);
        out += ", \"zero_code\": " + Number(run.channels[ch].zeroCode) + "}";
    }
    out += "\n  ],\n  \"metadata\": {";
    for (size_t i = 0; i < run.metadata.size(); ++i) {
        out += i ? ",\n    " : "\n    ";
        AppendJsonString(out, run.metadata[i].first);
        out += ": ";
        AppendJsonString(out, run.metadata[i].second);
    }
    // With no metadata the brace closes on the same line, giving {}.
    out += run.metadata.empty() ? "},\n" : "\n  },\n";
    out += "  \"calibration\": [";
    for (size_t i = 0; i < run.calibration.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(run.calibration[i]);
    }
    out += "],\n  \"frames_missed\": " + std::to_string(framesMissed);
    out += ",\n  \"closed\": ";
    out += closed ? "true" : "false";
    out += "\n}\n";
    return out;
}

// "run.SR" with ".sr" gives "run"; a path with another ending comes back whole.
std::string StemOf(const std::string &path, const char *extension) {
    return EndsWithNoCase(path, extension) ? path.substr(0, path.size() - std::string(extension).size())
                                           : path;
}

std::string SigrokFrameName(const std::string &path, uint64_t frameNumber) {
    char number[32];
    // Six digits are a minimum: frame 7 of "run.sr" is "run-000007.sr", and 1234567 keeps all
    // seven digits. The sigrok writer recognises its earlier files by rebuilding this name, so a
    // change here also changes which files a replacing run removes.
    std::snprintf(number, sizeof number, "-%06" PRIu64 ".sr", frameNumber);
    return StemOf(path, ".sr") + number;
}

}  // namespace rec
