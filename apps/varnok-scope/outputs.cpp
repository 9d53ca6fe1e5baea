#include "outputs.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "option_choices.h"
#include "quantities.h"

namespace scope {
namespace {

namespace fs = std::filesystem;

std::string FolderOf(const std::string &path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string CannotWrite(const std::string &path, const std::string &why) {
    return "cannot write " + path + ": " + why;
}

template <typename Value>
std::string NameOf(Value value) {
    return std::string(ChoiceOf(value).name);
}

bool ToStdout(const std::optional<std::string> &path) { return path && *path == "-"; }

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

}  // namespace

StagedFiles::~StagedFiles() {
    for (const Entry &entry : entries_) {
        if (!entry.temporary.empty()) ::unlink(entry.temporary.c_str());
    }
}

bool StagedFiles::Reserve(const std::string &path, std::string &temporary, std::string &error) {
    const fs::path final(path);
    std::string pattern = (fs::path(FolderOf(path)) / ("." + final.filename().string() + ".XXXXXX"))
                              .string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error = CannotWrite(path, std::strerror(errno));
        return false;
    }
    ::close(fd);
    entries_.push_back(Entry{path, pattern});
    temporary = pattern;
    return true;
}

bool StagedFiles::WriteText(const std::string &temporary, const std::string &text,
                            std::string &error) {
    std::string finalPath = temporary;
    for (const Entry &entry : entries_) {
        if (entry.temporary == temporary) finalPath = entry.finalPath;
    }
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        error = CannotWrite(finalPath, std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int savedErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = CannotWrite(finalPath, std::strerror(written ? errno : savedErrno));
        return false;
    }
    return true;
}

bool StagedFiles::Commit(std::string &error) {
    for (Entry &entry : entries_) {
        if (std::rename(entry.temporary.c_str(), entry.finalPath.c_str()) != 0) {
            error = CannotWrite(entry.finalPath, std::strerror(errno));
            return false;
        }
        entry.temporary.clear();
    }
    return true;
}

bool CanWrite(const std::string &path, std::string &error) {
    std::error_code code;
    if (fs::is_directory(path, code)) {
        error = CannotWrite(path, "it is a folder");
        return false;
    }
    const std::string folder = FolderOf(path);
    if (!fs::is_directory(folder, code)) {
        error = CannotWrite(path, "the folder " + folder + " does not exist");
        return false;
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        error = CannotWrite(path, "the folder " + folder + " is not writable");
        return false;
    }
    return true;
}

std::string SummaryText(const ScopeRun &run) {
    const Settings &s = run.settings;
    const ScopeOptions &o = run.options;
    std::ostringstream out;
    out << "device " << o.device << ": calibration gain words CH1 " << run.calibration.ch1GainWord
        << ", CH2 " << run.calibration.ch2GainWord << "\n";
    out << "settings (" << (s.autosetRan ? "autoset" : "manual") << "):";
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSettings &channel = s.channels[ch];
        out << (ch ? ", " : " ") << "CH" << ch + 1 << " ";
        if (!channel.enabled) {
            out << "off";
            continue;
        }
        out << VoltsPerDivLabel(channel.voltDiv) << "/div " << ChoiceOf(channel.coupling).label;
    }
    out << ", " << FormatSetting(s.timeBase.secondsPerDiv, "s") << "/div (time base "
        << s.timeDiv << "), " << FormatSetting(s.timeBase.sampleRateHz, "S/s") << ", "
        << s.recordLength() << " samples\n";
    if (o.mode == DisplayMode::Roll) {
        out << "roll: " << run.roll.points << " points, one every "
            << FormatSetting(run.roll.pointIntervalSeconds, "s") << "\n";
    } else {
        out << "trigger: " << TriggerSourceChoice(o.triggerChannel).name << " "
            << ChoiceOf(o.slope).name << " "
            << FormatSetting(o.triggerLevelV, "V") << (s.triggerLevelClamped ? " (off screen)" : "")
            << " at " << o.triggerPosPercent << "%, " << ChoiceOf(o.sweep).name << " sweep; "
            << run.acquisition.framesRead << (run.acquisition.framesRead == 1 ? " frame" : " frames")
            << ", the last " << (run.acquisition.forced ? "forced" : "triggered");
        if (run.acquisition.softTriggerApplied) {
            out << ", software trigger at sample " << run.acquisition.softTriggerIndex;
        }
        out << "\n";
    }
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSettings &channel = s.channels[ch];
        if (!channel.enabled) continue;
        const ChannelMeasurement &m = run.measured[ch];
        out << "CH" << ch + 1 << " " << DescribeSignal(o.channels[ch].signal) << ": Vpp "
            << FormatMeasured(m.vpp, "V") << ", frequency "
            << (m.frequencyHz ? FormatMeasured(*m.frequencyHz, "Hz") : std::string("not measurable"));
        if (m.clipped) out << " (clipped)";
        if (channel.autosetFoundNoSignal) out << " (autoset found no signal)";
        out << "\n";
    }
    return out.str();
}

nlohmann::json SummaryJson(const ScopeRun &run, const ScreenLayout &layout) {
    using nlohmann::json;
    const Settings &s = run.settings;
    const ScopeOptions &o = run.options;
    json summary;
    summary["mode"] = NameOf(o.mode);
    summary["device"] = o.device;
    summary["autoset"] = s.autosetRan;
    summary["calibration"] = {{"ch1GainWord", run.calibration.ch1GainWord},
                              {"ch2GainWord", run.calibration.ch2GainWord}};
    summary["timebase"] = {{"index", s.timeDiv},
                           {"secondsPerDiv", s.timeBase.secondsPerDiv},
                           {"sampleRateHz", s.timeBase.sampleRateHz}};
    summary["record"] = s.recordLength();
    summary["interpolation"] = NameOf(o.interpolation);
    summary["draw"] = NameOf(o.drawStyle);
    summary["trigger"] = {{"source", std::string(TriggerSourceChoice(o.triggerChannel).name)},
                          {"slope", NameOf(o.slope)},
                          {"levelV", o.triggerLevelV},
                          {"levelCode", s.triggerLevelCode},
                          {"levelClamped", s.triggerLevelClamped},
                          {"positionPercent", o.triggerPosPercent},
                          {"sweep", NameOf(o.sweep)},
                          {"software", run.acquisition.softTriggerApplied}};
    if (run.acquisition.softTriggerApplied) {
        summary["trigger"]["softwareIndex"] = run.acquisition.softTriggerIndex;
    }
    json channels = json::array();
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSettings &channel = s.channels[ch];
        json entry = {{"name", "CH" + std::to_string(ch + 1)}, {"enabled", channel.enabled}};
        if (channel.enabled) {
            const ChannelMeasurement &m = run.measured[ch];
            entry["signal"] = DescribeSignal(o.channels[ch].signal);
            entry["voltDivIndex"] = channel.voltDiv;
            entry["voltsPerDiv"] = channel.voltsPerDiv;
            entry["coupling"] = NameOf(channel.coupling);
            entry["zeroLevel"] = channel.zeroLevel;
            entry["zeroCode"] = 255 - channel.zeroLevel;
            entry["autosetFoundNoSignal"] = channel.autosetFoundNoSignal;
            entry["measured"] = {{"vpp", m.vpp},
                                 {"frequencyHz", m.frequencyHz ? json(*m.frequencyHz) : json()},
                                 {"minCode", m.minCode},
                                 {"maxCode", m.maxCode},
                                 {"clipped", m.clipped}};
        }
        channels.push_back(entry);
    }
    summary["channels"] = channels;
    if (o.mode == DisplayMode::Roll) {
        summary["roll"] = {{"points", run.roll.points},
                           {"intervalSeconds", run.roll.pointIntervalSeconds}};
    } else {
        summary["frames"] = run.acquisition.framesRead;
        summary["polls"] = run.acquisition.polls;
        summary["forced"] = run.acquisition.forced;
    }
    summary["image"] = {{"path", o.imagePath}, {"width", o.width}, {"height", o.height}};
    const PanelRect &p = layout.panel;
    summary["panel"] = {{"width", p.width}, {"height", p.height}, {"left", p.left},
                        {"right", p.right}, {"top", p.top},       {"bottom", p.bottom}};
    return summary;
}

std::string SamplesCsv(const ScopeRun &run) {
    const Settings &s = run.settings;
    std::string csv = run.options.mode == DisplayMode::Roll ? "point,time_s" : "index,time_s";
    for (int ch = 0; ch < 2; ++ch) {
        if (!s.channels[ch].enabled) continue;
        const std::string name = "ch" + std::to_string(ch + 1);
        csv += "," + name + "_code," + name + "_volts";
    }
    csv += "\n";

    auto row = [&](size_t index, double time, const uint16_t *codes[2], size_t at) {
        csv += std::to_string(index) + "," + Number(time);
        for (int ch = 0; ch < 2; ++ch) {
            const ChannelSettings &channel = s.channels[ch];
            if (!channel.enabled) continue;
            const uint16_t code = codes[ch][at];
            csv += "," + std::to_string(code) + "," +
                   Number(CodeToVolts(code, channel.zeroLevel, channel.voltsPerDiv));
        }
        csv += "\n";
    };

    if (run.options.mode == DisplayMode::Roll) {
        const size_t taken = std::min<size_t>(run.roll.points, SDK_ROLL_POINTS);
        const uint16_t *codes[2] = {run.roll.roll[0].data(), run.roll.roll[1].data()};
        for (size_t j = 0; j < taken; ++j) {
            const double time = -static_cast<double>(taken - 1 - j) * run.roll.pointIntervalSeconds;
            row(j, time, codes, SDK_ROLL_POINTS - taken + j);
        }
        return csv;
    }
    const uint32_t n = s.recordLength();
    const uint32_t trigger = TriggerSampleOf(run.options.triggerPosPercent, n);
    const uint16_t *codes[2] = {run.acquisition.frames[0].data(), run.acquisition.frames[1].data()};
    for (uint32_t i = 0; i < n; ++i) {
        row(i, (static_cast<double>(i) - trigger) / s.timeBase.sampleRateHz, codes, i);
    }
    return csv;
}

std::vector<std::string> OutputFiles(const ScopeOptions &options) {
    std::vector<std::string> files = {options.imagePath};
    if (options.csvPath && !ToStdout(options.csvPath)) files.push_back(*options.csvPath);
    if (options.jsonPath && !ToStdout(options.jsonPath)) files.push_back(*options.jsonPath);
    return files;
}

bool WriteOutputs(const ScopeRun &run, const ScreenLayout &layout, SurfRaster *raster,
                  std::string &printed, std::string &error) {
    const ScopeOptions &options = run.options;
    StagedFiles staged;
    std::string temporary;
    if (!staged.Reserve(options.imagePath, temporary, error)) return false;
    if (!surfRasterWritePng(raster, temporary.c_str())) {
        error = CannotWrite(options.imagePath, "the PNG could not be written");
        return false;
    }
    const std::string csv = options.csvPath ? SamplesCsv(run) : std::string();
    // A path need not be UTF-8; such bytes are replaced rather than refused.
    const std::string json =
        SummaryJson(run, layout).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
        "\n";
    const auto stage = [&](const std::optional<std::string> &path, const std::string &text) {
        return !path || ToStdout(path) ||
               (staged.Reserve(*path, temporary, error) &&
                staged.WriteText(temporary, text, error));
    };
    if (!stage(options.csvPath, csv) || !stage(options.jsonPath, json)) return false;
    if (!staged.Commit(error)) return false;

    if (ToStdout(options.csvPath)) {
        printed = csv;
    } else if (ToStdout(options.jsonPath)) {
        printed = json;
    } else {
        printed = SummaryText(run);
        for (const std::string &file : OutputFiles(options)) printed += "wrote " + file + "\n";
    }
    return true;
}

}  // namespace scope
