/*
 * Turns a finished run into its PNG, CSV and JSON files and its printed summary. WriteOutputs
 * builds the content, gives it to a StagedFiles and fills the printed text once Commit has
 * succeeded. Add resolves a path to its real target and writes a temporary file beside it; content
 * for a pipe or device stays in memory. Commit writes the pipes and devices first, then moves the
 * temporaries over their targets, and the destructor removes those left unmoved. Error messages
 * name the path as typed, not the resolved one. POSIX and Windows have their own path and
 * temporary-file code behind the same function names.
 */
#include "varnok-scope/outputs.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#if defined(_WIN32) && !defined(NOMINMAX)
#define NOMINMAX
#endif
#include "os/files.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "screen/quantities.h"
#include "screen/trigger_geometry.h"
#include "surfaces/png_encoder.h"
#include "varnok-scope/option_choices.h"
#include "varnok-scope/fft_outputs.h"

namespace scope {
namespace {

namespace fs = std::filesystem;

#if !defined(_WIN32)
// With a umask of 022 this gives 0644.
constexpr mode_t kNewFileMode = 0666;  // less the umask, as any new file gets
// Tested as a group: a file with none of the three bits counts as read-only, whoever runs the
// program.
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
#endif

// A bare name such as "scope.png" has an empty parent, which would be no valid folder to test or
// to build a temporary name from, so it becomes ".". "/data/scope.png" gives "/data".
std::string FolderOf(const std::string &path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string CannotWrite(const std::string &path, const std::string &why) {
    return "cannot write " + path + ": " + why;
}

std::string SystemMessage(int error) { return std::strerror(error); }

template <typename Value>
std::string NameOf(Value value) {
    return std::string(ChoiceOf(value).name);
}

// False for an unset path as well as for a real file name, so callers that must tell those two
// apart test the optional themselves.
bool ToStdout(const std::optional<std::string> &path) { return path && *path == "-"; }

// Nine significant digits without trailing zeros: 0.5 stays "0.5". The longest result, with sign,
// point and a three-digit exponent, fits well inside 32 bytes.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Writes the whole content however the system splits it: a call may take fewer bytes than offered,
// so done moves on by what was taken and the rest is offered again. Empty content succeeds without
// a write. On false, errno holds the cause, which CloseWritten relies on.
bool WriteAll(int fd, const std::string &content) {
    size_t done = 0;
    while (done < content.size()) {
        const long long n = osf::Write(fd, content.data() + done, content.size() - done);
        // A signal arrived before anything was written; the same bytes are offered again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so one is supplied; otherwise the message would
            // show a stale cause.
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Closes fd after a write: false with error set when the write failed
// (written false, errno its cause) or the close did.
bool CloseWritten(int fd, bool written, const std::string &path, std::string &error) {
    // Saved before the close, which may overwrite errno. The descriptor is closed in either case,
    // and a failed write is reported in preference to a failed close. The close counts as well,
    // because some file systems report a full disk or a lost connection only there.
    const int why = errno;
    const bool closed = osf::Close(fd) == 0;
    if (written && closed) return true;
    error = CannotWrite(path, SystemMessage(written ? errno : why));
    return false;
}

#if !defined(_WIN32)
mode_t CurrentUmask() {
    // The umask can only be read by setting it, so it is cleared for a moment and put straight
    // back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A regular file's real target must take a new copy beside it.
bool CheckFolderTakesFiles(const std::string &path, const std::string &target,
                           std::string &error) {
    // The folder tested is that of the resolved target, since the temporary file is created there
    // and renamed there; for a link this can differ from the folder of the path typed.
    const std::string folder = FolderOf(target);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = CannotWrite(path, "the folder " + folder + " does not exist");
        return false;
    }
    // Creating and renaming an entry both need write permission on the folder, whatever the
    // permissions of the file itself.
    if (::access(folder.c_str(), W_OK) != 0) {
        error = CannotWrite(path, "the folder " + folder + " is not writable (" +
                                      SystemMessage(errno) + ")");
        return false;
    }
    return true;
}

// Into a pipe or a device, as it stands: never created, truncated or replaced.
// A pipe nobody reads is refused at once rather than waited on.
bool WriteInto(const std::string &path, const std::string &target, const std::string &content,
               std::string &error) {
    // O_NONBLOCK makes opening a pipe without a reader fail with ENXIO instead of waiting for one.
    // O_NOCTTY keeps a terminal given as output from becoming the controlling terminal.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno;
        error = CannotWrite(path, why == ENXIO ? "no process reads from it (" + SystemMessage(why) + ")"
                                               : SystemMessage(why));
        return false;
    }
    struct stat info {};
    // Asked of the open descriptor, not of the path, which may name something else since
    // ResolveOutput looked. Writing into a regular file here would overwrite its start in place
    // and leave its old tail behind.
    if (::fstat(fd, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        ::close(fd);
        error = CannotWrite(path, "it changed while the run went on");
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Non-blocking mode was wanted for the open alone. Left on, a full pipe would make a write
    // fail with EAGAIN, which WriteAll takes for an error, instead of waiting for the reader.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return CloseWritten(fd, WriteAll(fd, content), path, error);
}

// A new file beside target for its next content, with the permissions a new
// file gets; -1 with errno set.
int CreateTemporaryBeside(const std::string &target, size_t, std::string &temporary) {
    const fs::path real(target);
    // For "/data/scope.png" the pattern is "/data/.scope.png.XXXXXX". Staying in the target's
    // folder keeps the later move within one file system, where a rename replaces the file in a
    // single step.
    std::string name =
        (fs::path(FolderOf(target)) / ("." + real.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // mkostemp creates the file readable and writable by its owner alone, and the rename would
    // carry those permissions over to the output.
    if (::fchmod(fd, kNewFileMode & ~CurrentUmask()) != 0) {
        // The close and the unlink may change errno, so the cause is kept across them for the
        // caller's message.
        const int why = errno;
        ::close(fd);
        ::unlink(name.c_str());
        errno = why;
        return -1;
    }
    temporary = name;
    return fd;
}
#endif

// Every quantity of the library by its short name: value, unit, status.
nlohmann::json MeasurementsJson(const MeasResults &all) {
    // Starts as an object, not as null, so the result has the same JSON type even with no entries.
    nlohmann::json entries = nlohmann::json::object();
    for (int32_t q = 0; q < MEAS_QUANTITY_COUNT; ++q) {
        const MeasValue &v = all.values[q];
        // A value that is not usable becomes null, and the status beside it says why; the key
        // itself stays, so a reader finds the same set of quantities in each run.
        entries[measQuantityName(q)] = {
            {"value", Usable(v) ? nlohmann::json(v.value) : nlohmann::json()},
            {"unit", measQuantityUnit(q)},
            {"status", measStatusText(v.status)}};
    }
    return entries;
}

// A mean of period counts need not be whole: 3 and 4 give 3.5, so this quantity is printed with up
// to four significant digits. The others go through DescribeValue marked as valid, because the
// frames without a valid value are reported separately by OtherStatuses.
std::string StatisticNumber(int32_t quantity, double value) {
    if (quantity == MEAS_PERIOD_COUNT) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4g", value);
        return text;
    }
    return DescribeValue(quantity, MeasValue{value, MEAS_STATUS_VALID, 0});
}

// The frames of one quantity by status, the valid ones left out: "clipped 2, no signal 1".
std::string OtherStatuses(const MeasStatistic &s) {
    std::string text;
    for (int32_t k = 0; k < MEAS_STATUS_SLOTS; ++k) {
        if (k == MEAS_STATUS_VALID || s.statuses[k] == 0) continue;
        text += (text.empty() ? "" : ", ") + std::string(measStatusText(k)) + " " + std::to_string(s.statuses[k]);
    }
    return text;
}

// A line a quantity shown: "  Vpp: mean 2.01 V, min 1.98 V, max 2.03 V,
// std dev 15.2 mV; 10 of 10 valid".
std::string StatisticsText(const MeasStatistics &statistics, const std::vector<int32_t> &shown) {
    std::ostringstream out;
    // The quantities index the statistics directly, so shown must hold valid quantity numbers.
    for (const int32_t q : shown) {
        const MeasStatistic &s = statistics.values[q];
        out << "  " << QuantityLabel(q) << ": ";
        // With no valid frame there is no mean or bound to print; the statuses appended below tell
        // what the frames had instead.
        if (s.count == 0) {
            out << "not measurable in any frame";
        } else {
            out << "mean " << StatisticNumber(q, s.mean) << ", min " << StatisticNumber(q, s.minimum) << ", max "
                << StatisticNumber(q, s.maximum);
            // One value has no spread, so the deviation appears from the second valid frame on, as
            // in StatisticJson.
            if (s.count > 1) out << ", std dev " << StatisticNumber(q, s.deviation);
            // The second number counts the frames that gave no valid value too: with 10 frames and
            // 2 of them clipped this reads "8 of 10 valid", followed by the clipped count.
            out << "; " << s.count << " of " << statistics.frames << " valid";
        }
        const std::string others = OtherStatuses(s);
        if (!others.empty()) out << " (" << others << ")";
        out << "\n";
    }
    return out.str();
}

// One line: what the framing autoset chose for each channel that is on, and why.
std::string FramingText(const FramingOutcome &framing, const Settings &s) {
    std::ostringstream out;
    out << "framing autoset:";
    // Tracks the first channel printed, not channel 0: with CH1 off, CH2 must follow the colon
    // with a space and not a semicolon.
    bool first = true;
    for (int ch = 0; ch < 2; ++ch) {
        if (!s.channels[ch].enabled) continue;
        const MeasFrameChannel &c = framing.result.channel[ch];
        out << (first ? " " : "; ") << "CH" << ch + 1 << " " << measFrameText(c.outcome);
        first = false;
        // The height is printed for these four outcomes alone; for the rest the outcome's text
        // stands by itself. The number of periods is added only where a frequency above zero was
        // found, so a DC trace shows just its height.
        if (c.outcome == MEAS_FRAME_FRAMED || c.outcome == MEAS_FRAME_OFF_CENTRE ||
            c.outcome == MEAS_FRAME_NO_PERIOD || c.outcome == MEAS_FRAME_DC_ONLY) {
            char text[96];
            std::snprintf(text, sizeof text, " (%.1f div tall", c.divisionsTall);
            out << text;
            if (c.frequency > 0.0) {
                std::snprintf(text, sizeof text, ", %.1f periods on screen", c.periodsOnScreen);
                out << text;
            }
            out << ")";
        }
    }
    out << "; " << framing.result.captures << " captures\n";
    return out.str();
}

}  // namespace

#if !defined(_WIN32)
// Decides what path really names and how it has to be written, without creating or changing
// anything. lstat looks at a link itself, so a dangling link is told apart from a name that is
// free. target may be set even when the folder check then fails, so it counts only after true.
bool ResolveOutput(const std::string &path, OutputTarget &target, std::string &error) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // A missing name, or a missing folder on the way to it, goes on to the folder check, whose
        // message is clearer: for "out/scope.png" without "out" it says that the folder out does
        // not exist.
        if (errno != ENOENT && errno != ENOTDIR) {
            error = CannotWrite(path, SystemMessage(errno));
            return false;
        }
        target = OutputTarget{OutputTarget::Kind::NewFile, path};
        return CheckFolderTakesFiles(path, path, error);
    }
    std::string real = path;
    if (S_ISLNK(info.st_mode)) {
        // Followed to the file it names; a link that names none is left
        // alone rather than used to create a file somewhere else.
        char *resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            // Kept before the message strings are built, since their allocations may touch errno.
            const int why = errno;
            error = CannotWrite(path, why == ENOENT ? "it is a link to a file that does not exist"
                                                    : SystemMessage(why));
            return false;
        }
        // Copied because realpath allocated the buffer, which is freed right after.
        real = resolved;
        ::free(resolved);
        // info still describes the link, for which the folder and regular-file tests below would
        // both be false, so it is filled again from the file the link leads to.
        if (::stat(real.c_str(), &info) != 0) {
            error = CannotWrite(path, SystemMessage(errno));
            return false;
        }
    }
    if (S_ISDIR(info.st_mode)) {
        error = CannotWrite(path, "it is a folder");
        return false;
    }
    if (S_ISREG(info.st_mode)) {
        // A file without any write bit stays as it is, also for root.
        if ((info.st_mode & kAnyWriteBit) == 0 || ::access(real.c_str(), W_OK) != 0) {
            error = CannotWrite(path, SystemMessage(EACCES) + " (the file is read-only)");
            return false;
        }
        // The target is the file behind the link: the rename then replaces that file and the link
        // goes on pointing to it. Renaming over path would replace the link itself.
        target = OutputTarget{OutputTarget::Kind::RegularFile, real};
        return CheckFolderTakesFiles(path, real, error);
    }
    // What is left is a pipe, a device or the like. It is written in place, so its own write
    // permission matters and its folder's does not.
    if (::access(real.c_str(), W_OK) != 0) {
        error = CannotWrite(path, SystemMessage(errno));
        return false;
    }
    target = OutputTarget{OutputTarget::Kind::Special, real};
    return true;
}

#else
namespace {

// Windows' devices (NUL, CON, \\.\...) are written into, as pipes are.
bool IsDeviceName(const std::string &path) {
    // A search that may match at position 0 alone, which makes it a test for the prefix.
    if (path.rfind("\\\\.\\", 0) == 0) return true;
    // The stem drops folder and extension, so "nul", "NUL.txt" and "out\nul.png" all count as the
    // device. The comparison ignores case through the upper-casing below, whose unsigned cast
    // keeps toupper defined for bytes above 127.
    std::string name = fs::path(path).stem().string();
    for (char &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name == "NUL" || name == "CON";
}

bool WriteInto(const std::string &path, const std::string &target, const std::string &content,
               std::string &error) {
    const std::wstring wide = osf::Wide(target);
    // Opened without a create or truncate flag, since the device exists already. Binary mode keeps
    // newline bytes as they are; text mode would turn each into two bytes and damage a PNG.
    const int fd = wide.empty() ? -1 : _wopen(wide.c_str(), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        // No open was tried for a name that could not be converted, so errno would say nothing
        // about it and EINVAL stands in.
        error = CannotWrite(path, SystemMessage(wide.empty() ? EINVAL : errno));
        return false;
    }
    return CloseWritten(fd, WriteAll(fd, content), path, error);
}

// A name of its own beside the target: this process's id and a count,
// created exclusively, so another file of that name is never opened; -1
// with errno set.
int CreateTemporaryBeside(const std::string &target, size_t count, std::string &temporary) {
    // With process id 4321, "data.csv" staged after one other output gives
    // ".data.csv.4321.1-0.tmp". The id separates runs going on at the same time, the count the
    // outputs of one run.
    const std::string stem = FolderOf(target) + "\\." +
                             fs::path(osf::Wide(target)).filename().string() + "." +
                             std::to_string(osf::ProcessId()) + ".";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem + std::to_string(count) + "-" + std::to_string(attempt) + ".tmp";
        const int fd = osf::CreateExclusive(name);
        if (fd >= 0) {
            temporary = name;
            return fd;
        }
        // A taken name, perhaps left by an earlier process with the same id, moves on to the next
        // attempt number. Other errors would repeat with each name, so they end the loop with
        // errno still telling the cause.
        if (errno != EEXIST) break;
    }
    return -1;
}

}  // namespace

// The same contract as the POSIX variant, decided from file attributes. Device names are tested
// first because they are not files whose attributes or folder could be checked.
bool ResolveOutput(const std::string &path, OutputTarget &target, std::string &error) {
    if (IsDeviceName(path)) {
        target = OutputTarget{OutputTarget::Kind::Special, path};
        return true;
    }
    const std::wstring wide = osf::Wide(path);
    if (wide.empty()) {
        error = CannotWrite(path, "the name is not valid UTF-8");
        return false;
    }
    std::string real = path;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD why = GetLastError();
        // A missing file or folder is no error yet: the path becomes a new file, and the check at
        // the end refuses it if its folder is missing.
        if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) {
            error = CannotWrite(path, SystemMessage(osf::ErrnoOf(why)));
            return false;
        }
        target = OutputTarget{OutputTarget::Kind::NewFile, path};
    } else {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // Followed to the file it names, as on other systems.
            std::error_code resolveError;
            const fs::path resolved = fs::canonical(fs::path(wide), resolveError);
            if (resolveError) {
                error = CannotWrite(path, "it is a link to a file that does not exist");
                return false;
            }
            // Taken as UTF-8 bytes, the encoding osf::Wide expects when the target path is
            // converted back later.
            const std::u8string text = resolved.u8string();
            real.assign(text.begin(), text.end());
            // The first attributes belong to the link; the folder and read-only tests below must
            // see those of the file it leads to.
            attributes = GetFileAttributesW(resolved.c_str());
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            error = CannotWrite(path, "it is a folder");
            return false;
        }
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            error = CannotWrite(path, SystemMessage(EACCES) + " (the file is read-only)");
            return false;
        }
        target = OutputTarget{OutputTarget::Kind::RegularFile, real};
    }
    // Shared by new and existing files, as both need a temporary beside the target; for a link
    // this is the folder of the resolved file.
    const std::string folder = FolderOf(real);
    const DWORD folderAttributes = GetFileAttributesW(osf::Wide(folder).c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = CannotWrite(path, "the folder " + folder + " does not exist");
        return false;
    }
    return true;
}

#endif

// Cleans up after a failed Add, a failed Commit or a Commit that was not reached. Entries already
// moved have an empty temporary, as do pipes and devices, so no finished output is removed.
StagedFiles::~StagedFiles() {
    for (const Entry &entry : entries_) {
        if (!entry.temporary.empty()) osf::Remove(entry.temporary);
    }
}

// Stages one output; no target changes before Commit. After false the object must not be
// committed, because an entry whose write failed is already in the list and Commit would move its
// incomplete file into place.
bool StagedFiles::Add(const std::string &path, std::string content, std::string &error) {
    Entry entry{path, {}, {}, {}};
    if (!ResolveOutput(path, entry.target, error)) return false;
    if (entry.target.kind == OutputTarget::Kind::Special) {
        // What goes into a pipe or device cannot be taken back, so the content waits until the
        // other outputs have been staged too.
        entry.content = std::move(content);
        entries_.push_back(std::move(entry));
        return true;
    }
    // The number of entries so far serves as the count in the temporary's name, which keeps two
    // outputs of the same run apart where the name is built from it.
    const int fd = CreateTemporaryBeside(entry.target.path, entries_.size(), entry.temporary);
    if (fd < 0) {
        error = CannotWrite(path, SystemMessage(errno));
        return false;
    }
    entries_.push_back(entry);  // removed by the destructor from here on
    // Synced before the later move, so that the target's name is not given to content that has not
    // reached the disk. The && stops at the first failure, which leaves its errno for CloseWritten
    // to report.
    return CloseWritten(fd, WriteAll(fd, content) && osf::Sync(fd) == 0, path, error);
}

// Pipes and devices go first: their writes can still fail, for instance when the reader has gone,
// and at that point no regular file has been replaced. The moves follow in the order of Add; if
// one fails, files moved before it keep their new content and the remaining temporaries are left
// to the destructor.
bool StagedFiles::Commit(std::string &error) {
    for (const Entry &entry : entries_) {
        if (entry.target.kind != OutputTarget::Kind::Special) continue;
        if (!WriteInto(entry.path, entry.target.path, entry.content, error)) return false;
    }
    for (Entry &entry : entries_) {
        if (entry.temporary.empty()) continue;
        if (osf::Move(entry.temporary, entry.target.path, true) != 0) {
            error = CannotWrite(entry.path, SystemMessage(errno));
            return false;
        }
        // Marks the entry as done, so the destructor does not look for a temporary that now bears
        // the target's name.
        entry.temporary.clear();
    }
    return true;
}

// The same checks as Add makes, with the target thrown away. Nothing is created or reserved, so
// Add resolves the path afresh.
bool CanWrite(const std::string &path, std::string &error) {
    OutputTarget target;
    return ResolveOutput(path, target, error);
}

// Begins with a space because it is appended straight after a colon: with both channels off the
// text is " CH1 off, CH2 off".
std::string ChannelsText(const Settings &s) {
    std::string text;
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSettings &channel = s.channels[ch];
        text += (ch ? ", CH" : " CH") + std::to_string(ch + 1) + " ";
        if (!channel.enabled) {
            text += "off";
            continue;
        }
        text += VoltsPerDivLabel(channel.voltDiv) + "/div " + std::string(ChoiceOf(channel.coupling).label);
    }
    return text;
}

std::string SummaryText(const ScopeRun &run) {
    const Settings &s = run.settings;
    const ScopeOptions &o = run.options;
    std::ostringstream out;
    out << "device " << o.device << ": calibration gain words CH1 " << run.calibration.ch1GainWord
        << ", CH2 " << run.calibration.ch2GainWord << "\n";
    out << "settings (" << (s.autosetRan ? "autoset" : "manual") << "):" << ChannelsText(s);
    out << ", " << FormatSetting(s.timeBase.secondsPerDiv, "s") << "/div (time base "
        << s.timeDiv << "), " << FormatSetting(s.timeBase.sampleRateHz, "S/s") << ", "
        << s.recordLength() << " samples\n";
    // Roll mode reports its points and their interval in place of the trigger line, as it has no
    // frames that a trigger could have started.
    if (o.mode == DisplayMode::Roll) {
        out << "roll: " << run.roll.points << " points, one every "
            << FormatSetting(run.roll.pointIntervalSeconds, "s") << "\n";
    } else {
        out << "trigger: " << TriggerSourceChoice(s.triggerChannel).name << " "
            << ChoiceOf(o.slope).name << " "
            << FormatSetting(s.triggerLevelV, "V") << (s.triggerLevelClamped ? " (off screen)" : "")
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
        out << "CH" << ch + 1 << " " << DescribeSignal(o.channels[ch].signal) << ":";
        // A clipped trace is said once: after each bound it makes, or, where
        // none of the quantities shown depends on the rails, after the line.
        bool clipShown = false;
        // Keeps the order in which the quantities were typed.
        for (size_t k = 0; k < o.measureSet.size(); ++k) {
            const int32_t q = o.measureSet[k];
            // The peak-to-peak value is taken from the channel's own vpp and clipped fields, the
            // ones SummaryJson writes under "measured", and its status is made from the clipped
            // flag. The other quantities bring their own status from the library's results.
            const MeasValue value = q == MEAS_PEAK_TO_PEAK
                                        ? MeasValue{m.vpp, m.clipped ? MEAS_STATUS_CLIPPED : MEAS_STATUS_VALID, 0}
                                        : m.all.values[q];
            clipShown = clipShown || value.status == MEAS_STATUS_CLIPPED;
            out << (k ? ", " : " ") << QuantityLabel(q) << " " << DescribeValue(q, value);
        }
        if (m.clipped && !clipShown) out << " (clipped)";
        if (channel.autosetFoundNoSignal) out << " (autoset found no signal)";
        out << "\n";
        // The line above describes one set of measurements; this block adds the spread over the
        // frames when the run kept statistics.
        if (run.keepsStatistics) {
            const MeasStatistics &st = run.statistics[ch];
            out << "CH" << ch + 1 << " over " << st.frames << (st.frames == 1 ? " frame" : " frames") << ":\n"
                << StatisticsText(st, o.measureSet);
        }
    }
    if (s.framing) out << FramingText(*s.framing, s);
    if (o.spectrum.view != SpectrumView::Off) out << SpectrumSummaryText(run);
    return out.str();
}

nlohmann::json SummaryJson(const ScopeRun &run, const ScreenLayout &layout) {
    using nlohmann::json;
    const Settings &s = run.settings;
    const ScopeOptions &o = run.options;
    json summary;
    // The spectrum views run with mode yt, so the view has to be asked first; the mode's own name
    // would report "yt" for fft and split.
    summary["mode"] = o.spectrum.view == SpectrumView::Off ? NameOf(o.mode)
                      : o.spectrum.view == SpectrumView::Split ? "split" : "fft";
    summary["device"] = o.device;
    summary["autoset"] = s.autosetRan;
    summary["autosetMode"] = NameOf(o.autoset);
    json shown = json::array();
    for (const int32_t q : o.measureSet) shown.push_back(measQuantityName(q));
    summary["measure"] = shown;
    summary["calibration"] = {{"ch1GainWord", run.calibration.ch1GainWord},
                              {"ch2GainWord", run.calibration.ch2GainWord}};
    summary["timebase"] = {{"index", s.timeDiv},
                           {"secondsPerDiv", s.timeBase.secondsPerDiv},
                           {"sampleRateHz", s.timeBase.sampleRateHz}};
    summary["record"] = s.recordLength();
    summary["interpolation"] = NameOf(o.interpolation);
    summary["draw"] = NameOf(o.drawStyle);
    // sampleShiftDiv converts a shift counted in 1024ths of a division: 512 becomes 0.5. The
    // division is by a double, which keeps the fraction.
    summary["trigger"] = {{"source", std::string(TriggerSourceChoice(s.triggerChannel).name)},
                          {"slope", NameOf(o.slope)},
                          {"levelV", s.triggerLevelV},
                          {"levelCode", s.triggerLevelCode},
                          {"levelClamped", s.triggerLevelClamped},
                          {"positionPercent", o.triggerPosPercent},
                          {"sweep", NameOf(o.sweep)},
                          {"software", run.acquisition.softTriggerApplied},
                          {"sampleShiftDiv",
                           TriggerSampleShift(s.control, o.interpolation) / 1024.0}};
    if (run.acquisition.softTriggerApplied) {
        // The key is left out, not null, when no software trigger was applied; the "software" flag
        // tells which case holds.
        summary["trigger"]["softwareIndex"] = run.acquisition.softTriggerIndex;
    }
    json channels = json::array();
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSettings &channel = s.channels[ch];
        // A channel that is off still gets its entry, with name and enabled alone, so the first
        // element is CH1 and the second CH2 in either case.
        json entry = {{"name", "CH" + std::to_string(ch + 1)}, {"enabled", channel.enabled}};
        if (channel.enabled) {
            const ChannelMeasurement &m = run.measured[ch];
            entry["signal"] = DescribeSignal(o.channels[ch].signal);
            entry["voltDivIndex"] = channel.voltDiv;
            entry["voltsPerDiv"] = channel.voltsPerDiv;
            entry["coupling"] = NameOf(channel.coupling);
            entry["zeroLevel"] = channel.zeroLevel;
            // Level and code count in opposite directions over 0 to 255: a zero level of 100 is
            // code 155.
            entry["zeroCode"] = 255 - channel.zeroLevel;
            entry["autosetFoundNoSignal"] = channel.autosetFoundNoSignal;
            // frequencyHz is null when no frequency was measured, which keeps that case apart from
            // a number.
            entry["measured"] = {{"vpp", m.vpp},
                                 {"frequencyHz", m.frequencyHz ? json(*m.frequencyHz) : json()},
                                 {"minCode", m.minCode},
                                 {"maxCode", m.maxCode},
                                 {"clipped", m.clipped}};
            entry["measurements"] = MeasurementsJson(m.all);
            if (run.keepsStatistics) entry["statistics"] = StatisticsJson(run.statistics[ch]);
            if (s.framing) entry["framing"] = FramingJson(s.framing->result.channel[ch]);
        }
        channels.push_back(entry);
    }
    summary["channels"] = channels;
    // The keys depend on the mode: roll runs have "roll", the others "frames", "polls" and
    // "forced". A reader must look at the mode before expecting either.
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
    if (o.spectrum.view != SpectrumView::Off) summary["spectrum"] = SpectrumJson(run);
    return summary;
}

// Gives the numbers whatever the outcome, unlike FramingText, which prints them for some outcomes
// only; the outcome has to be read along with them.
nlohmann::json FramingJson(const MeasFrameChannel &c) {
    return {{"outcome", measFrameText(c.outcome)},
            {"voltDivIndex", c.voltDiv},
            {"zeroLevel", c.zeroLevel},
            {"timeDivIndex", c.timeDiv},
            {"peakToPeakV", c.peakToPeak},
            {"meanV", c.mean},
            {"frequencyHz", c.frequency},
            {"divisionsTall", c.divisionsTall},
            {"periodsOnScreen", c.periodsOnScreen}};
}

// Missing statistics become null, not zero: mean, min and max need one valid frame, stdDev two.
// last and lastStatus need a frame of whatever status, which anyFrame tells; last also needs a
// status whose value is usable.
nlohmann::json StatisticJson(const MeasStatistic &s, bool anyFrame, const std::string &unit) {
    using nlohmann::json;
    const bool any = s.count > 0;
    json statuses = json::object();
    for (int32_t k = 0; k < MEAS_STATUS_SLOTS; ++k) {
        // Statuses that did not occur are left out. Valid frames are counted here too, while
        // OtherStatuses skips them in the printed text.
        if (s.statuses[k] > 0) statuses[measStatusText(k)] = s.statuses[k];
    }
    // The last value as the measurements beside it give it.
    const bool lastNumbered = Usable(MeasValue{s.last, s.lastStatus, 0});
    return {{"unit", unit},
            {"count", s.count},
            {"mean", any ? json(s.mean) : json()},
            {"min", any ? json(s.minimum) : json()},
            {"max", any ? json(s.maximum) : json()},
            {"stdDev", s.count > 1 ? json(s.deviation) : json()},
            {"last", anyFrame && lastNumbered ? json(s.last) : json()},
            {"lastStatus", anyFrame ? json(measStatusText(s.lastStatus)) : json()},
            {"statuses", statuses}};
}

// Covers the library's whole range of quantities, not just those chosen for the summary line.
nlohmann::json StatisticsJson(const MeasStatistics &statistics) {
    nlohmann::json quantities = nlohmann::json::object();
    for (int32_t q = 0; q < MEAS_QUANTITY_COUNT; ++q) {
        quantities[measQuantityName(q)] =
            StatisticJson(statistics.values[q], statistics.frames > 0, measQuantityUnit(q));
    }
    return {{"frames", statistics.frames}, {"quantities", quantities}};
}

// The columns follow the channels that are on: with CH2 alone the header is
// "index,time_s,ch2_code,ch2_volts". The header loop and the row lambda skip by the same flag,
// which keeps names and values aligned.
std::string SamplesCsv(const ScopeRun &run) {
    const Settings &s = run.settings;
    std::string csv = run.options.mode == DisplayMode::Roll ? "point,time_s" : "index,time_s";
    for (int ch = 0; ch < 2; ++ch) {
        if (!s.channels[ch].enabled) continue;
        const std::string name = "ch" + std::to_string(ch + 1);
        csv += "," + name + "_code," + name + "_volts";
    }
    csv += "\n";

    // index is the number printed and at the place in the buffers; they differ in roll mode, where
    // the printed points start at 0 but the data does not.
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
        // No more points can be listed than the roll buffer holds, even if the run took more.
        const size_t taken = std::min<size_t>(run.roll.points, SDK_ROLL_POINTS);
        const uint16_t *codes[2] = {run.roll.roll[0].data(), run.roll.roll[1].data()};
        for (size_t j = 0; j < taken; ++j) {
            // The newest point is time 0 and earlier ones are negative: three points 0.02 s apart
            // get -0.04, -0.02 and 0. As j stays below taken, the unsigned subtraction cannot
            // wrap.
            const double time = -static_cast<double>(taken - 1 - j) * run.roll.pointIntervalSeconds;
            // The points taken sit at the end of the buffer: with three of them, rows 0 to 2 read
            // its last three places, oldest first.
            row(j, time, codes, SDK_ROLL_POINTS - taken + j);
        }
        return csv;
    }
    const uint32_t n = s.recordLength();
    const uint32_t trigger = run.acquisition.triggerIndex;
    const uint16_t *codes[2] = {run.acquisition.frames[0].data(), run.acquisition.frames[1].data()};
    for (uint32_t i = 0; i < n; ++i) {
        // Time 0 is the trigger sample. i becomes a double before the subtraction, because
        // unsigned numbers would wrap for samples ahead of the trigger: sample 0 with the trigger
        // at 5120 and 1 MS/s gives -0.00512 s.
        row(i, (static_cast<double>(i) - trigger) / s.timeBase.sampleRateHz, codes, i);
    }
    return csv;
}

// Lists the image first, then the CSV, JSON and spectrum files that were asked for, leaving out
// those sent to standard output. The image path has no such exception.
std::vector<std::string> OutputFiles(const ScopeOptions &options) {
    std::vector<std::string> files = {options.imagePath};
    if (options.csvPath && !ToStdout(options.csvPath)) files.push_back(*options.csvPath);
    if (options.jsonPath && !ToStdout(options.jsonPath)) files.push_back(*options.jsonPath);
    const std::optional<std::string> &fftCsv = options.spectrum.csvPath;
    if (fftCsv && !ToStdout(fftCsv)) files.push_back(*fftCsv);
    return files;
}

// Content is made first, then staged, then committed, and printed is set last, so a failure leaves
// printed untouched and error set. This function does no printing itself; the text goes back to
// the caller.
bool WriteOutputs(const ScopeRun &run, const ScreenLayout &layout, SurfRaster *raster,
                  std::string &printed, std::string &error) {
    const ScopeOptions &options = run.options;
    std::string png;
    if (!surf::EncodePng(surfRasterPixels(raster), surfRasterWidth(raster),
                         surfRasterHeight(raster), static_cast<size_t>(surfRasterStride(raster)),
                         surf::PngCompression::Default, png)) {
        error = CannotWrite(options.imagePath, "the PNG could not be encoded");
        return false;
    }
    // Built once and used for the file or for standard output; without a CSV path the work is
    // skipped.
    const std::string csv = options.csvPath ? SamplesCsv(run) : std::string();
    // A path need not be UTF-8; such bytes are replaced rather than refused.
    const std::string json =
        SummaryJson(run, layout).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
        "\n";
    StagedFiles staged;
    // An output that was not asked for, or that goes to standard output, counts as staged, so the
    // chain below can treat the outputs alike.
    const auto stage = [&](const std::optional<std::string> &path, const std::string &text) {
        return !path || ToStdout(path) || staged.Add(*path, text, error);
    };
    // The first failure ends the chain and error describes that output. Returning destroys staged,
    // which removes the temporaries made up to then while the old files are still in place.
    if (!staged.Add(options.imagePath, std::move(png), error) || !stage(options.csvPath, csv) ||
        !stage(options.jsonPath, json) ||
        !stage(options.spectrum.csvPath, options.spectrum.csvPath ? SpectrumCsv(run) : std::string())) {
        return false;
    }
    if (!staged.Commit(error)) return false;

    // Data sent to standard output takes the place of the summary, so that a program reading it
    // gets nothing but CSV or JSON. One output is printed; if several name "-", the order here
    // decides.
    if (ToStdout(options.csvPath)) {
        printed = csv;
    } else if (ToStdout(options.jsonPath)) {
        printed = json;
    } else if (ToStdout(options.spectrum.csvPath)) {
        printed = SpectrumCsv(run);
    } else {
        printed = SummaryText(run);
        // Reached after a successful Commit, so the files named are in place.
        for (const std::string &file : OutputFiles(options)) printed += "wrote " + file + "\n";
    }
    return true;
}

}  // namespace scope
