// What a run leaves behind: the screen image, the calibrated samples as CSV,
// the summary as JSON, and the short summary on standard output.
//
// Files are written all or nothing: each goes to a temporary file beside its
// final path, and only when every one is complete are they renamed into
// place. A failure removes every temporary file and leaves each final path as
// it was, so an output that cannot be written leaves no partial file.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scope_run.h"
#include "screen.h"

namespace scope {

class StagedFiles {
public:
    StagedFiles() = default;
    ~StagedFiles();  // removes what was staged and not committed
    StagedFiles(const StagedFiles &) = delete;
    StagedFiles &operator=(const StagedFiles &) = delete;

    // Reserves a temporary file beside path for its content; false with error
    // set when the folder cannot take one.
    bool Reserve(const std::string &path, std::string &temporary, std::string &error);

    // Writes text to a reserved temporary file.
    bool WriteText(const std::string &temporary, const std::string &text, std::string &error);

    // Renames every staged file to its final path.
    bool Commit(std::string &error);

private:
    struct Entry {
        std::string finalPath;
        std::string temporary;
    };
    std::vector<Entry> entries_;
};

// false with error set when path names a folder, or a file in a folder that
// does not exist or cannot be written: checked before any work is done.
bool CanWrite(const std::string &path, std::string &error);

// The summary: chosen settings, then each channel's peak-to-peak voltage and
// frequency.
std::string SummaryText(const ScopeRun &run);
nlohmann::json SummaryJson(const ScopeRun &run, const ScreenLayout &layout);

// The calibrated samples: one row per sample of the frame (yt, xy), time in
// seconds from the trigger; or one row per roll point taken, time from the
// newest point. Codes and volts of each channel that is on.
std::string SamplesCsv(const ScopeRun &run);

// The files a run writes: the image, then the CSV and the JSON unless they go
// to standard output ("-").
std::vector<std::string> OutputFiles(const ScopeOptions &options);

// Writes the screen image and the files asked for, all or nothing (staged,
// then renamed together). printed receives what goes to standard output: the
// CSV or the JSON when one of them goes there, else the summary and a line
// per file written. false with error set when a file could not be written.
bool WriteOutputs(const ScopeRun &run, const ScreenLayout &layout, SurfRaster *raster,
                  std::string &printed, std::string &error);

}  // namespace scope
