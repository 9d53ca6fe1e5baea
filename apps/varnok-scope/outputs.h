// What a run leaves behind: the screen image, the calibrated samples as CSV,
// the summary as JSON, and the short summary on standard output.
//
// Regular files are written all or nothing: each goes to a temporary file
// beside its real target (a link is followed to the file it names), and only
// when every output is complete are they renamed into place, with the
// permissions the umask gives (0666 & ~umask). Anything that is not a regular
// file (a named pipe, a device such as /dev/null) is never replaced: it is
// written into directly, before the renames, and a write error fails the run.
// A failure removes every temporary file and leaves each regular file as it
// was. Nothing is created through a link that names no file.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screen/screen.h"
#include "varnok-scope/scope_run.h"

namespace scope {

// Where an output goes once links are followed.
struct OutputTarget {
    enum class Kind {
        NewFile,      // no file yet: created in its folder
        RegularFile,  // replaced by a new copy
        Special,      // a pipe or a device: written into
    };
    Kind kind = Kind::NewFile;
    std::string path;  // the real target
};

// false with error set ("cannot write PATH: why") when path names a folder,
// a file in a folder that does not exist or cannot take a new file, a
// read-only file, a link that names no file, or a pipe or device that cannot
// be opened for writing.
bool ResolveOutput(const std::string &path, OutputTarget &target, std::string &error);

class StagedFiles {
public:
    StagedFiles() = default;
    ~StagedFiles();  // removes what was staged and not committed
    StagedFiles(const StagedFiles &) = delete;
    StagedFiles &operator=(const StagedFiles &) = delete;

    // A regular file's content goes to a temporary file beside its real
    // target now; a pipe's or a device's is kept for Commit. false with error
    // set when the output cannot be resolved or the temporary file written.
    bool Add(const std::string &path, std::string content, std::string &error);

    // Writes into every pipe and device, then renames every temporary file
    // over its target. false with error set at the first failure.
    bool Commit(std::string &error);

private:
    struct Entry {
        std::string path;       // as the user named it, for the messages
        OutputTarget target;
        std::string temporary;  // regular files: staged here until the commit
        std::string content;    // pipes and devices: written at the commit
    };
    std::vector<Entry> entries_;
};

// The same checks as ResolveOutput, made before any work is done.
bool CanWrite(const std::string &path, std::string &error);

// Each channel's volts/div and coupling, or "off": " CH1 500 mV/div DC, CH2 off".
std::string ChannelsText(const Settings &s);

// The summary: chosen settings, then each channel's peak-to-peak voltage and
// frequency.
std::string SummaryText(const ScopeRun &run);
nlohmann::json SummaryJson(const ScopeRun &run, const ScreenLayout &layout);

// Statistics of one channel over frames: every quantity by the library's
// short name with its unit, the count of valid values, their mean, min, max
// and standard deviation (null without a valid value; the deviation null
// below two), the last frame's value and status, and the frames by status:
//   {"frames": 10, "quantities": {"freq": {"unit": "Hz", "count": 10,
//    "mean": 1000.1, "min": 999.8, "max": 1000.4, "stdDev": 0.19,
//    "last": 1000.2, "lastStatus": "valid", "statuses": {"valid": 10}}, ...}}
// (statuses by measStatusText, only those that occurred; "last" null where
// the measurements' value is).
nlohmann::json StatisticsJson(const MeasStatistics &statistics);
// One quantity's part of that ({"unit": ..., "count": ..., ...}): anyFrame
// says whether a frame was added at all (without one, "last" and
// "lastStatus" are null).
nlohmann::json StatisticJson(const MeasStatistic &statistic, bool anyFrame, const std::string &unit);

// What the framing autoset chose for one channel, and why: its outcome, the
// volts/div and time/div indexes, the zero level and what it measured.
nlohmann::json FramingJson(const MeasFrameChannel &c);

// The calibrated samples: one row per sample of the frame (yt, xy), time in
// seconds from the trigger; or one row per roll point taken, time from the
// newest point. Codes and volts of each channel that is on.
std::string SamplesCsv(const ScopeRun &run);

// The files a run writes: the image, then the CSV and the JSON unless they go
// to standard output ("-").
std::vector<std::string> OutputFiles(const ScopeOptions &options);

// Writes the screen image and the files asked for, all or nothing as far as
// regular files go (staged, then renamed together). printed receives what goes to standard output: the
// CSV or the JSON when one of them goes there, else the summary and a line
// per file written. false with error set when a file could not be written.
bool WriteOutputs(const ScopeRun &run, const ScreenLayout &layout, SurfRaster *raster,
                  std::string &printed, std::string &error);

}  // namespace scope
