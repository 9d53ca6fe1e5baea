// The recorder's checks, its refusal to replace files, write failures through
// the fault seam (full disk, failing drive) and the queue's count of frames
// it could not take. The files' contents are read back by the real readers
// in test_readers.py.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_recording.h>
#include "recording/file_sink.h"

namespace {

// The frame length the whole file is built on: Codes fills this many samples per channel and the
// expected line counts derive from it, for example 1 + 2 * 200 = 401 lines for two CSV frames. The
// stream tests rely on it too: 150 blocks of 200 samples make the 30000 samples they expect in a
// part.
constexpr uint32_t kSamples = 200;

// Gives a test case a folder of its own, so that Names() can be compared with an exact set of
// files. The destructor also cleans up when a failed ASSERT leaves the test early.
class TempFolder {
public:
    TempFolder() {
        // An array, not a pointer to the literal: mkdtemp writes the unique ending over the X
        // characters in place.
        char pattern[] = "/tmp/rec_test_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    // Recursive because a test may leave a folder inside; a symbolic link is removed as a link,
    // without touching what it names.
    ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    // Lists names of any kind, folders and links included. The set sorts them, so a comparison
    // does not depend on the order in which readdir returns the entries.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        DIR *dir = opendir(path_.c_str());
        while (const dirent *e = readdir(dir)) {
            // strcmp returns 0 for equal strings, so a name is kept when it differs from both "."
            // and "..".
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.insert(e->d_name);
        }
        closedir(dir);
        return names;
    }

private:
    std::string path_;
};

// Returns the raw bytes. A file that cannot be opened gives an empty string, so a check that the
// text differs from something does not prove that the file exists.
std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts newline characters, not rows: a last row cut before its newline is not counted. The fault
// test therefore checks the last character of the file as well.
size_t Lines(const std::string &path) {
    const std::string text = ReadAll(path);
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so the text is there for the recorder when this returns. A file already at the path is
// truncated.
void WriteText(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Lives as long as the program because a RecRun holds a pointer to it, and MakeRun returns that
// run by value.
const RecMetadataItem kMetadata[] = {{"timebase", "100 us/div"}, {"trigger.source", "CH1"}};

// Builds a run that Open accepts, which the tests then spoil or adapt one field at a time. Zero
// initialisation leaves flags, layout, reserved and the calibration fields at 0. With queue 0 a
// write error comes back from Submit itself; with a queue it may show no earlier than Close.
RecRun MakeRun(int format, uint32_t queue = 0) {
    RecRun run{};
    run.format = format;
    run.channels[0] = RecChannel{1, "CH1", 0.0625, 128.0};
    run.channels[1] = RecChannel{1, "CH2", 0.01, 100.0};
    run.sampleIntervalSeconds = 1e-6;
    run.samplesPerFrame = kSamples;
    run.queueFrames = queue;
    run.metadata = kMetadata;
    // Must match the length of kMetadata, since the pointer carries no length.
    run.metadataCount = 2;
    return run;
}

// Sample codes that can be computed again from the frame number. For k = 1, ch1 starts 13, 20, 27
// and ch2 mirrors it with 242, 235, 228. As 7 has no factor in common with 256, the 200 codes of a
// frame are all different, and the k * 13 shifts neighbouring frames against each other.
struct Codes {
    explicit Codes(uint64_t k) : ch1(kSamples), ch2(kSamples) {
        for (uint32_t i = 0; i < kSamples; ++i) {
            ch1[i] = static_cast<uint16_t>((i * 7 + k * 13) % 256);
            ch2[i] = static_cast<uint16_t>(255 - ch1[i]);
        }
    }
    std::vector<uint16_t> ch1, ch2;
};

// The frame points into codes without owning them, so codes must outlive it. sampleCount stays 0,
// which a recording of frames accepts and a stream refuses; the stream tests therefore set it and
// put triggerIndex back to 0.
RecFrame MakeFrame(uint64_t k, const Codes &codes) {
    RecFrame frame{};
    frame.frameNumber = k;
    // Frames lie 1000000 ns apart here and 0.001 s apart in the monotonic time below, so the two
    // clocks agree.
    frame.utcNanoseconds = 1798113458000000000 + static_cast<int64_t>(k) * 1000000;
    frame.monotonicSeconds = 0.001 * static_cast<double>(k);
    // The remainder keeps the trigger inside the frame: frame 123 triggers at sample 123, frame
    // 200 at sample 0.
    frame.triggerIndex = static_cast<uint32_t>(k % kSamples);
    frame.codes[0] = codes.ch1.data();
    frame.codes[1] = codes.ch2.data();
    return frame;
}

// The sample vectors are destroyed when this returns, while a queued frame may still wait for the
// writer. The queued tests thus depend on Submit being done with the caller's buffers by then.
int SubmitFrame(RecRecorder *recorder, uint64_t k, RecStatus *status) {
    const Codes codes(k);
    const RecFrame frame = MakeFrame(k, codes);
    return recRecorderSubmit(recorder, &frame, status);
}

// The path given to Open, which is not always a file that gets written: a sigrok recording of
// frames turns run.sr into run-000001.sr and so on.
const char *MainName(int format) {
    return format == REC_FORMAT_CSV ? "run.csv" : format == REC_FORMAT_SIGROK ? "run.sr" : "run.h5";
}

// ---- The run and the frames are checked before anything is written ------

struct RunCase {
    const char *description;
    // Gets the path as well as the run, because some cases spoil or extend the path.
    std::function<void(RecRun &, std::string &path)> change;
    // Text that must occur in the error message, mostly the name of the offending field, so that a
    // refusal for another reason does not pass.
    const char *messagePart;
};

// Each case starts from a valid CSV run in a fresh folder and makes one thing wrong. Open must
// then return the argument error, name the culprit, hand back no recorder and leave the folder
// empty.
TEST(RecordingChecks, BadRunIsRefusedAndCreatesNothing) {
    // Static, so that the lambdas below can name these arrays without capturing them and the
    // pointers put into the run stay valid.
    static const RecMetadataItem duplicate[] = {{"a", "1"}, {"a", "2"}};
    static const RecMetadataItem spaceKey[] = {{"a key", "1"}};
    static const RecMetadataItem lineBreak[] = {{"a", "one\ntwo"}};
    // The byte 0xC3 opens a two-byte UTF-8 sequence, but the string ends right after it.
    static const RecMetadataItem badUtf8[] = {{"a", "caf\xc3"}};
    static const RecMetadataItem nullValue[] = {{"a", nullptr}};
    // NaN has its own cases because a comparison such as x <= 0 is false for it. The two cases
    // with a NULL pointer and a count work through MakeRun: it leaves metadataCount at 2 and the
    // calibration pointer at null. The last case has an interval of 3 s, about 0.33 Hz.
    const RunCase cases[] = {
        {"empty path", [](RecRun &, std::string &p) { p.clear(); }, "path"},
        {"format 0", [](RecRun &r, std::string &) { r.format = 0; }, "format"},
        {"format 4", [](RecRun &r, std::string &) { r.format = 4; }, "format"},
        {"unknown flag", [](RecRun &r, std::string &) { r.flags = 8; }, "flags"},
        {"layout 2", [](RecRun &r, std::string &) { r.layout = 2; }, "layout"},
        {"reserved word", [](RecRun &r, std::string &) { r.reserved = 1; }, "reserved"},
        {"no channel", [](RecRun &r, std::string &) { r.channels[0].enabled = r.channels[1].enabled = 0; }, "channels"},
        {"empty name", [](RecRun &r, std::string &) { r.channels[1].name[0] = 0; }, "channels[1].name"},
        {"space in name", [](RecRun &r, std::string &) { std::strcpy(r.channels[0].name, "C H"); }, "channels[0].name"},
        {"unterminated name", [](RecRun &r, std::string &) { std::memset(r.channels[0].name, 'A', 16); }, "channels[0].name"},
        {"name of the file's own", [](RecRun &r, std::string &) { std::strcpy(r.channels[0].name, "metadata"); }, "channels[0].name"},
        {"same names", [](RecRun &r, std::string &) { std::strcpy(r.channels[1].name, "CH1"); }, "differ"},
        {"zero volts per code", [](RecRun &r, std::string &) { r.channels[0].voltsPerCode = 0; }, "voltsPerCode"},
        {"NaN volts per code", [](RecRun &r, std::string &) { r.channels[1].voltsPerCode = NAN; }, "voltsPerCode"},
        {"infinite zero code", [](RecRun &r, std::string &) { r.channels[0].zeroCode = INFINITY; }, "zeroCode"},
        {"zero interval", [](RecRun &r, std::string &) { r.sampleIntervalSeconds = 0; }, "sampleIntervalSeconds"},
        {"NaN interval", [](RecRun &r, std::string &) { r.sampleIntervalSeconds = NAN; }, "sampleIntervalSeconds"},
        {"no samples", [](RecRun &r, std::string &) { r.samplesPerFrame = 0; }, "samplesPerFrame"},
        {"too many samples", [](RecRun &r, std::string &) { r.samplesPerFrame = REC_MAX_SAMPLES_PER_FRAME + 1; }, "samplesPerFrame"},
        {"queue too long", [](RecRun &r, std::string &) { r.queueFrames = REC_MAX_QUEUE_FRAMES + 1; }, "queueFrames"},
        {"key twice", [](RecRun &r, std::string &) { r.metadata = duplicate; r.metadataCount = 2; }, "metadata[1].key"},
        {"space in key", [](RecRun &r, std::string &) { r.metadata = spaceKey; r.metadataCount = 1; }, "metadata[0].key"},
        {"line break in value", [](RecRun &r, std::string &) { r.metadata = lineBreak; r.metadataCount = 1; }, "metadata[0].value"},
        {"broken UTF-8", [](RecRun &r, std::string &) { r.metadata = badUtf8; r.metadataCount = 1; }, "metadata[0].value"},
        {"NULL value", [](RecRun &r, std::string &) { r.metadata = nullValue; r.metadataCount = 1; }, "metadata[0].value"},
        {"NULL metadata with a count", [](RecRun &r, std::string &) { r.metadata = nullptr; }, "metadata"},
        {"NULL calibration with a count", [](RecRun &r, std::string &) { r.calibrationCount = 3; }, "calibration"},
        {"sigrok below 1 Hz", [](RecRun &r, std::string &p) { r.format = REC_FORMAT_SIGROK; p += ".sr"; r.sampleIntervalSeconds = 3.0; }, "1 Hz"},
    };
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.description);
        TempFolder folder;
        RecRun run = MakeRun(REC_FORMAT_CSV);
        std::string path = folder / "run";
        c.change(run, path);
        // Starts as a non-null dummy, so that the check for nullptr below proves that a refused
        // Open clears the handle. Starting from nullptr would prove nothing.
        RecRecorder *recorder = reinterpret_cast<RecRecorder *>(1);
        RecStatus status{};
        EXPECT_EQ(recRecorderOpen(path.c_str(), &run, &recorder, &status), REC_ERR_ARGUMENT);
        EXPECT_EQ(status.code, REC_ERR_ARGUMENT);
        EXPECT_NE(std::strstr(status.message, c.messagePart), nullptr) << status.message;
        EXPECT_EQ(recorder, nullptr);
        // Fails if Open creates a file before it has finished checking the run, even an empty one.
        EXPECT_TRUE(folder.Names().empty());
    }
}

// Frame 5 goes in first, so that the cases with the same and an earlier number have something to
// collide with. After all the refusals frame 6 must still be accepted and the recording must close
// without a failure.
TEST(RecordingChecks, BadFrameIsRefusedAndTheRecordingGoesOn) {
    TempFolder folder;
    const RecRun run = MakeRun(REC_FORMAT_CSV);
    RecRecorder *recorder = nullptr;
    ASSERT_EQ(recRecorderOpen((folder / "run.csv").c_str(), &run, &recorder, nullptr), REC_OK);
    ASSERT_EQ(SubmitFrame(recorder, 5, nullptr), REC_OK);

    // Declared outside the loop because the frames built in it point into these vectors.
    const Codes codes(6);
    struct FrameCase {
        const char *description;
        std::function<void(RecFrame &)> change;
        const char *messagePart;
    } cases[] = {
        {"trigger past the frame", [](RecFrame &f) { f.triggerIndex = kSamples; }, "triggerIndex"},
        {"no CH2 codes", [](RecFrame &f) { f.codes[1] = nullptr; }, "codes[1]"},
        {"same frame number", [](RecFrame &f) { f.frameNumber = 5; }, "frameNumber"},
        {"earlier frame number", [](RecFrame &f) { f.frameNumber = 2; }, "frameNumber"},
        {"short frame", [](RecFrame &f) { f.sampleCount = kSamples - 1; }, "sampleCount"},
        {"NaN monotonic time", [](RecFrame &f) { f.monotonicSeconds = NAN; }, "monotonicSeconds"},
    };
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.description);
        // A fresh frame per case, so that one case's change does not carry over into the next.
        RecFrame frame = MakeFrame(6, codes);
        c.change(frame);
        RecStatus status{};
        EXPECT_EQ(recRecorderSubmit(recorder, &frame, &status), REC_ERR_ARGUMENT);
        EXPECT_NE(std::strstr(status.message, c.messagePart), nullptr) << status.message;
    }
    // A null frame is refused even when the caller passes no status to receive the reason.
    EXPECT_EQ(recRecorderSubmit(recorder, nullptr, nullptr), REC_ERR_ARGUMENT);
    // The same number as in several refused frames above: a refusal does not use up the frame
    // number.
    EXPECT_EQ(SubmitFrame(recorder, 6, nullptr), REC_OK);
    RecSummary summary{};
    ASSERT_EQ(recRecorderClose(recorder, &summary, nullptr), REC_OK);
    EXPECT_EQ(summary.framesWritten, 2u);
    EXPECT_EQ(summary.failed, 0);
    // The header and 200 rows for each of frames 5 and 6, 401 lines; the frames file has its
    // header and one row per frame. A row left by a refused frame would raise either count.
    EXPECT_EQ(Lines(folder / "run.csv"), 1 + 2 * kSamples);
    EXPECT_EQ(Lines(folder / "run.frames.csv"), 3u);
}

// In a stream sampleCount is the length of the block and may vary from 1 to samplesPerFrame. The
// cases try both sides of the upper limit, a length of 0, and a trigger, which a stream does not
// have.
TEST(RecordingChecks, StreamBlocksHoldOneToSamplesPerFrameSamples) {
    TempFolder folder;
    RecRun run = MakeRun(REC_FORMAT_CSV);
    run.layout = REC_LAYOUT_STREAM;
    RecRecorder *recorder = nullptr;
    ASSERT_EQ(recRecorderOpen((folder / "roll.csv").c_str(), &run, &recorder, nullptr), REC_OK);
    const Codes codes(1);
    const struct {
        uint32_t sampleCount;
        uint32_t triggerIndex;
        int expected;
    } cases[] = {
        {0, 0, REC_ERR_ARGUMENT},             // a block needs a length
        {kSamples + 1, 0, REC_ERR_ARGUMENT},  // longer than the largest block
        {3, 1, REC_ERR_ARGUMENT},             // no trigger in a stream
        {3, 0, REC_OK},
        {kSamples, 0, REC_OK},
    };
    uint64_t block = 0;
    for (const auto &c : cases) {
        // The number rises for refused blocks too, so the accepted ones are 4 and 5: the first
        // block need not be number 1.
        RecFrame frame = MakeFrame(++block, codes);
        frame.sampleCount = c.sampleCount;
        frame.triggerIndex = c.triggerIndex;
        EXPECT_EQ(recRecorderSubmit(recorder, &frame, nullptr), c.expected) << c.sampleCount;
    }
    ASSERT_EQ(recRecorderClose(recorder, nullptr, nullptr), REC_OK);
    // One header, then 3 and 200 rows from the two accepted blocks, 204 lines. The frames file
    // counts blocks, so it has 3 lines.
    EXPECT_EQ(Lines(folder / "roll.csv"), 1 + 3 + kSamples);
    EXPECT_EQ(Lines(folder / "roll.frames.csv"), 3u);
}

// ---- Nothing of the caller's is replaced --------------------------------

TEST(RecordingFiles, ExistingFileIsKeptUnlessReplaceIsAsked) {
    // One case for each file of a CSV recording, not just its main one. The sigrok case is a
    // frame's file whose number Open cannot know in advance, so it has to be found by the form of
    // its name.
    const struct {
        int format;
        const char *existing;
    } cases[] = {
        {REC_FORMAT_CSV, "run.csv"},
        {REC_FORMAT_CSV, "run.frames.csv"},
        {REC_FORMAT_CSV, "run.meta.json"},
        {REC_FORMAT_SIGROK, "run-000123.sr"},
        {REC_FORMAT_HDF5, "run.h5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.existing);
        TempFolder folder;
        WriteText(folder / c.existing, "keep me");
        RecRun run = MakeRun(c.format);
        RecRecorder *recorder = nullptr;
        RecStatus status{};
        EXPECT_EQ(recRecorderOpen((folder / MainName(c.format)).c_str(), &run, &recorder, &status),
                  REC_ERR_EXISTS);
        // status.path compares by content here, because the right-hand side is a std::string. It
        // names the file in the way, which need not be the path given to Open.
        EXPECT_EQ(status.path, folder / c.existing);
        EXPECT_NE(std::strstr(status.message, c.existing), nullptr) << status.message;
        EXPECT_EQ(ReadAll(folder / c.existing), "keep me");
        // The refusal must come before any sibling is created: with run.meta.json in the way, no
        // run.csv may be left behind.
        EXPECT_EQ(folder.Names(), std::set<std::string>{c.existing});

        // The same run and path again, now with leave to replace, which shows that the existing
        // file was the sole obstacle.
        run.flags = REC_OPEN_REPLACE;
        ASSERT_EQ(recRecorderOpen((folder / MainName(c.format)).c_str(), &run, &recorder, &status),
                  REC_OK)
            << status.message;
        // Number 123 makes the sigrok case write run-000123.sr, the very name that held the old
        // text.
        EXPECT_EQ(SubmitFrame(recorder, 123, nullptr), REC_OK);
        EXPECT_EQ(recRecorderClose(recorder, nullptr, nullptr), REC_OK);
        EXPECT_NE(ReadAll(folder / c.existing), "keep me");
    }
}

// An older, longer sigrok recording beside the new one: --replace removes
// its frames (or a stream's parts) by the names the writer gives, and leaves
// every other file, a folder of such a name and what a link names.
TEST(RecordingFiles, ReplaceRemovesTheFilesOfTheRecordingItReplaces) {
    // Near misses of the names the writer gives. They must survive with their contents, so that a
    // loose pattern such as run-*.sr would be caught deleting them.
    const std::set<std::string> others = {
        "run-1.sr",           // not six digits: no name the writer gives
        "run-0000001.sr",     // seven digits where six do
        "run-000003.sr.keep", // another suffix
        "run-000003.SR",
        "walk-000003.sr",     // another recording's stem
        "run.csv",
        "target",
    };
    const struct {
        const char *description;
        uint32_t layout;
        std::set<std::string> written;  // by the new, shorter recording
    } cases[] = {
        {"frames", REC_LAYOUT_FRAMES, {"run-000001.sr", "run-000002.sr"}},
        {"a stream of one part", REC_LAYOUT_STREAM, {"run.sr"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.description);
        TempFolder folder;
        // The last name has seven digits and still belongs to the older recording, because the
        // number 1000000 needs them. In run-0000001.sr above the seventh digit is padding, so that
        // file is kept.
        for (const char *older : {"run-000001.sr", "run-000002.sr", "run-000003.sr", "run-000004.sr",
                                  "run-1000000.sr"}) {
            WriteText(folder / older, "the older recording");
        }
        for (const std::string &name : others) WriteText(folder / name, "keep me");
        // A folder with a frame's name must stay, so it appears in the expected names below.
        ASSERT_EQ(mkdir((folder / "run-000005.sr").c_str(), 0700), 0);
        // A link with a frame's name: the link is removed, while the file it points to must keep
        // its text.
        ASSERT_EQ(symlink((folder / "target").c_str(), (folder / "run-000006.sr").c_str()), 0);

        RecRun run = MakeRun(REC_FORMAT_SIGROK);
        run.layout = c.layout;
        run.flags = REC_OPEN_REPLACE;
        RecRecorder *recorder = nullptr;
        RecStatus status{};
        ASSERT_EQ(recRecorderOpen((folder / "run.sr").c_str(), &run, &recorder, &status), REC_OK)
            << status.message;
        for (uint64_t k = 1; k <= 2; ++k) {
            const Codes codes(k);
            RecFrame frame = MakeFrame(k, codes);
            // MakeFrame fills in a trigger and no length, both of which a stream refuses.
            if (c.layout == REC_LAYOUT_STREAM) {
                frame.triggerIndex = 0;
                frame.sampleCount = kSamples;
            }
            ASSERT_EQ(recRecorderSubmit(recorder, &frame, &status), REC_OK) << status.message;
        }
        ASSERT_EQ(recRecorderClose(recorder, nullptr, &status), REC_OK) << status.message;

        // What is absent here must be gone: the older frames 3, 4 and 1000000 and the link
        // run-000006.sr in both cases, and the older frames 1 and 2 as well when a stream replaces
        // them.
        std::set<std::string> expected = others;
        expected.insert(c.written.begin(), c.written.end());
        expected.insert("run-000005.sr");
        EXPECT_EQ(folder.Names(), expected);
        // The frames case reuses the names run-000001.sr and run-000002.sr, so finding the names
        // is not enough; the contents must have changed too.
        for (const std::string &name : c.written) {
            EXPECT_NE(ReadAll(folder / name), "the older recording") << name;
        }
        for (const std::string &name : others) EXPECT_EQ(ReadAll(folder / name), "keep me") << name;
    }
}

// A recording of frames never writes its path itself: replacing an earlier
// stream there removes the stream's first part, and leaves any other file.
TEST(RecordingFiles, FramesReplacingAStreamRemoveItsFirstPartAndNothingElse) {
    const struct {
        const char *description;
        bool earlierStream;  // else another file of the user's at the path
    } cases[] = {{"an earlier stream", true}, {"the user's own file", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.description);
        TempFolder folder;
        const std::string path = folder / "run.sr";
        RecRecorder *recorder = nullptr;
        RecStatus status{};
        // Records a real one-block stream, so that the file at the path is one the recorder itself
        // wrote.
        if (c.earlierStream) {
            RecRun stream = MakeRun(REC_FORMAT_SIGROK);
            stream.layout = REC_LAYOUT_STREAM;
            ASSERT_EQ(recRecorderOpen(path.c_str(), &stream, &recorder, &status), REC_OK)
                << status.message;
            const Codes codes(1);
            RecFrame block = MakeFrame(1, codes);
            block.triggerIndex = 0;
            block.sampleCount = kSamples;
            ASSERT_EQ(recRecorderSubmit(recorder, &block, &status), REC_OK) << status.message;
            ASSERT_EQ(recRecorderClose(recorder, nullptr, &status), REC_OK) << status.message;
        } else {
            // Plain text that claims to be a stream recording. Such words alone must not get the
            // file deleted.
            WriteText(path, "[recording]\nlibrary=SdkRecording 1\nlayout=stream\n");
        }
        // Both cases start from the same single name, so any difference in the outcome comes from
        // the contents of the file.
        ASSERT_EQ(folder.Names(), std::set<std::string>{"run.sr"});

        RecRun run = MakeRun(REC_FORMAT_SIGROK);
        run.flags = REC_OPEN_REPLACE;
        ASSERT_EQ(recRecorderOpen(path.c_str(), &run, &recorder, &status), REC_OK) << status.message;
        ASSERT_EQ(SubmitFrame(recorder, 1, &status), REC_OK) << status.message;
        ASSERT_EQ(recRecorderClose(recorder, nullptr, &status), REC_OK) << status.message;
        std::set<std::string> expected = {"run-000001.sr"};
        // The user's file stays beside the new frame even though REC_OPEN_REPLACE was given for
        // that very path.
        if (!c.earlierStream) expected.insert("run.sr");
        EXPECT_EQ(folder.Names(), expected);
    }
}

// ---- A failing disk: the error with its path, the frames before it kept ---

struct FaultCase {
    int format;
    // The error the simulated disk reports. ENOSPC must become REC_ERR_DISK_FULL, and the other
    // value used, EIO, must become REC_ERR_IO.
    int errnoValue;
    uint32_t queue;
};

class RecordingFaults : public ::testing::TestWithParam<FaultCase> {
protected:
    // The fault is set through a free function, not on a recorder, so it outlasts the test.
    // Clearing it here also covers a test that an ASSERT ends early; otherwise the writes of later
    // tests would fail.
    void TearDown() override { rec::SetWriteFault(std::nullopt); }
};

// Two frames are written, then the fault lets 200 * 10 = 2000 more bytes through and fails the
// rest. Submit, Close, the summary and the files must all tell the same story: two frames kept,
// and the error reported with its path and errno.
TEST_P(RecordingFaults, WriteErrorStopsWithPathAndKeepsCompleteFrames) {
    const FaultCase c = GetParam();
    TempFolder folder;
    const RecRun run = MakeRun(c.format, c.queue);
    const std::string path = folder / MainName(c.format);
    RecRecorder *recorder = nullptr;
    ASSERT_EQ(recRecorderOpen(path.c_str(), &run, &recorder, nullptr), REC_OK);
    ASSERT_EQ(SubmitFrame(recorder, 1, nullptr), REC_OK);
    ASSERT_EQ(SubmitFrame(recorder, 2, nullptr), REC_OK);
    RecSummary summary{};
    // Let the writer thread write both before the disk fills up.
    for (int i = 0; i < 2000 && (recRecorderProgress(recorder, &summary), summary.framesWritten < 2); ++i) {
        // Up to 2000 rounds of 1 ms, about two seconds. The comma expression in the condition
        // refreshes the summary before framesWritten is tested.
        usleep(1000);
    }
    // Stops here if the writer did not get that far, since the fault would otherwise hit an
    // earlier frame and the counts below would mean nothing.
    ASSERT_EQ(summary.framesWritten, 2u);
    // The disk fills up in the middle of frame 3.
    rec::SetWriteFault(rec::WriteFault{kSamples * 10, c.errnoValue});

    RecStatus status{};
    const int expected = c.errnoValue == ENOSPC ? REC_ERR_DISK_FULL : REC_ERR_IO;
    const int third = SubmitFrame(recorder, 3, &status);
    const int fourth = SubmitFrame(recorder, 4, &status);
    // Without a queue the third Submit does the failing write and returns its error, and the
    // recorder then refuses frame 4. With a queue both results depend on how far the writer thread
    // has got, so they are not fixed here.
    if (c.queue == 0) {
        EXPECT_EQ(third, expected);
        EXPECT_EQ(fourth, REC_ERR_FAILED);
    }
    // Close reports the original error, not REC_ERR_FAILED, and fills the status again. A caller
    // whose Submit calls all returned REC_OK learns of the failure here.
    const int closed = recRecorderClose(recorder, &summary, &status);
    EXPECT_EQ(closed, expected);
    EXPECT_EQ(status.sysErrno, c.errnoValue);
    // In a sigrok recording each frame is a file, so the error names the file of frame 3; CSV rows
    // all go to the main file.
    const std::string failedPath =
        c.format == REC_FORMAT_SIGROK ? folder / "run-000003.sr" : path;
    EXPECT_EQ(status.path, failedPath);
    EXPECT_NE(std::strstr(status.message, failedPath.c_str()), nullptr) << status.message;
    EXPECT_NE(std::strstr(status.message, std::strerror(c.errnoValue)), nullptr) << status.message;
    EXPECT_EQ(summary.framesWritten, 2u);
    EXPECT_EQ(summary.failed, 1);
    // Frames lost to the failed write are not frames the writer was too slow for.
    EXPECT_EQ(summary.framesMissed, 0u);
    if (c.queue) {
        // Frame 3 failed; frame 4 was queued behind it, unless the writer had
        // failed already when it came (then Submit refused it).
        EXPECT_EQ(summary.framesLost, fourth == REC_OK ? 2u : 1u);
        EXPECT_TRUE(fourth == REC_OK || fourth == REC_ERR_FAILED) << fourth;
    } else {
        // Just frame 3 is lost. Frame 4 was refused with an error, so the recorder never took it
        // on and does not count it.
        EXPECT_EQ(summary.framesLost, 1u);
    }
    // rfind with position 0 can match at the start alone, so a result of 0 means that the message
    // begins with this text.
    if (c.errnoValue == ENOSPC) {
        EXPECT_EQ(std::string(status.message).rfind("disk full: the recording keeps the 2 frames "
                                                    "written before it (", 0),
                  0u)
            << status.message;
        EXPECT_STREQ(recStatusName(closed), "REC_ERR_DISK_FULL");
    }

    if (c.format == REC_FORMAT_CSV) {
        // The 2000 bytes let some of frame 3 reach the disk, and those rows must be gone again.
        // The count rules out whole extra rows, and the last character rules out a row cut short,
        // which Lines would not see.
        EXPECT_EQ(Lines(path), 1 + 2 * kSamples);
        EXPECT_EQ(ReadAll(path).back(), '\n');
        EXPECT_EQ(Lines(folder / "run.frames.csv"), 3u);
    } else {
        // Two whole session files; no part of the third, no temporary file.
        EXPECT_EQ(folder.Names(), (std::set<std::string>{"run-000001.sr", "run-000002.sr"}));
    }
}

// The names come out as csv_full_direct or sigrok_eio_queued. They show whether there is a queue
// but not its length, so two cases that differ in queue length alone would get the same name,
// which GoogleTest does not accept.
INSTANTIATE_TEST_SUITE_P(
    DiskFullAndIoError, RecordingFaults,
    ::testing::Values(FaultCase{REC_FORMAT_CSV, ENOSPC, 0}, FaultCase{REC_FORMAT_CSV, EIO, 0},
                      FaultCase{REC_FORMAT_CSV, ENOSPC, 4}, FaultCase{REC_FORMAT_SIGROK, ENOSPC, 0},
                      FaultCase{REC_FORMAT_SIGROK, EIO, 4}),
    [](const auto &info) {
        return std::string(info.param.format == REC_FORMAT_CSV ? "csv" : "sigrok") +
               (info.param.errnoValue == ENOSPC ? "_full" : "_eio") +
               (info.param.queue ? "_queued" : "_direct");
    });

// ---- A sigrok stream on a full disk: its complete parts stay ---------------

struct StreamFaultCase {
    const char *description;
    uint64_t failAfterBytes;  // parts are 150 blocks of 200 samples, 240 KB
    int failingSubmit;        // 0: the close fails (the last part)
    std::set<std::string> files;
    // Counted in blocks. Blocks submitted after the failure are refused and appear in neither
    // number, so the first case adds up to 300 of the 400 submitted.
    uint64_t kept, lost;
};

TEST(RecordingSigrokStream, AFullDiskKeepsEveryCompletePart) {
    // A full part is 30000 samples * 2 channels * 4 bytes = 240000 bytes. With 300000 allowed the
    // first part fits and the second does not, which shows at block 300, where it is complete.
    // With 600000 two parts fit, and the remaining 100 blocks, 160000 bytes more, fail when Close
    // writes them.
    const StreamFaultCase cases[] = {
        {"the second part fills the disk", 300000, 300, {"run.sr"}, 150, 150},
        {"the last part, at the close", 600000, 0, {"run.sr", "run-000002.sr"}, 300, 100},
    };
    for (const StreamFaultCase &c : cases) {
        SCOPED_TRACE(c.description);
        TempFolder folder;
        RecRun run = MakeRun(REC_FORMAT_SIGROK);
        run.layout = REC_LAYOUT_STREAM;
        RecRecorder *recorder = nullptr;
        ASSERT_EQ(recRecorderOpen((folder / "run.sr").c_str(), &run, &recorder, nullptr), REC_OK);
        // Set after Open, so that the allowance is spent on the parts and Open itself does not
        // meet the fault.
        rec::SetWriteFault(rec::WriteFault{c.failAfterBytes, ENOSPC});
        RecStatus status{};
        int failedAt = 0;
        // 400 blocks are two full parts of 150 and a rest of 100, which waits for Close.
        for (uint64_t k = 1; k <= 400; ++k) {
            const Codes codes(k);
            RecFrame frame = MakeFrame(k, codes);
            frame.triggerIndex = 0;
            frame.sampleCount = kSamples;
            const int code = recRecorderSubmit(recorder, &frame, &status);
            // Keeps the first failure alone: submitting goes on afterwards, and the later refusals
            // need not carry the disk-full code.
            if (code != REC_OK && !failedAt) {
                failedAt = static_cast<int>(k);
                EXPECT_EQ(code, REC_ERR_DISK_FULL) << status.message;
            }
        }
        EXPECT_EQ(failedAt, c.failingSubmit);
        RecSummary summary{};
        EXPECT_EQ(recRecorderClose(recorder, &summary, &status), REC_ERR_DISK_FULL);
        // This test has no fixture to clear the fault. Between setting it and this line there are
        // EXPECT checks but no ASSERT, so a failed check cannot skip the reset.
        rec::SetWriteFault(std::nullopt);
        const std::string expected = "disk full: the recording keeps the " +
                                     std::to_string(c.kept) + " blocks written before it (" +
                                     std::to_string(c.lost) + " lost); cannot write ";
        EXPECT_EQ(std::string(status.message).rfind(expected, 0), 0u) << status.message;
        EXPECT_EQ(summary.framesWritten, c.kept);
        EXPECT_EQ(summary.framesLost, c.lost);
        EXPECT_EQ(summary.framesMissed, 0u);
        EXPECT_EQ(summary.filesWritten, c.files.size());
        EXPECT_EQ(folder.Names(), c.files) << "no part of the failed one, no temporary file";
        // Each part carries where it starts in the stream.
        EXPECT_NE(ReadAll(folder / "run.sr").find("first_sample=0\nsamples=30000\n"),
                  std::string::npos);
        // The second part starts at sample 150 * 200 = 30000, directly after the last sample of
        // the first.
        if (c.files.count("run-000002.sr")) {
            EXPECT_NE(ReadAll(folder / "run-000002.sr").find("part=2\nfirst_sample=30000\n"),
                      std::string::npos);
        }
    }
}

// ---- A writer that cannot keep up: every frame it cannot take is counted --

TEST(RecordingQueue, FramesTheWriterCannotTakeAreCountedAndReported) {
    // A queue of two frames and a writer held at the gate make the overflow certain instead of a
    // matter of timing. The test then opens the gate and checks that the recorder recovers and
    // that the counts agree in the summary, the frames file and the metadata.
    TempFolder folder;
    const RecRun run = MakeRun(REC_FORMAT_CSV, 2);
    RecRecorder *recorder = nullptr;
    ASSERT_EQ(recRecorderOpen((folder / "run.csv").c_str(), &run, &recorder, nullptr), REC_OK);
    rec::SetWriteGate(false);  // the disk stalls
    EXPECT_EQ(SubmitFrame(recorder, 1, nullptr), REC_OK);
    EXPECT_EQ(SubmitFrame(recorder, 2, nullptr), REC_OK);
    RecStatus status{};
    // A full queue makes Submit return REC_ERR_MISSED without waiting for the writer. Unlike a
    // write error this does not end the recording.
    for (uint64_t k = 3; k <= 5; ++k) {
        EXPECT_EQ(SubmitFrame(recorder, k, &status), REC_ERR_MISSED);
    }
    EXPECT_NE(std::strstr(status.message, "frame 5 not written (3 missed so far)"), nullptr)
        << status.message;
    EXPECT_EQ(SubmitFrame(recorder, 5, nullptr), REC_ERR_MISSED);  // may come again, counted once
    RecSummary summary{};
    recRecorderProgress(recorder, &summary);
    // Frames 3, 4 and 5. The second refusal of frame 5 adds nothing.
    EXPECT_EQ(summary.framesMissed, 3u);
    // The sum is checked because the writer may already have picked up frame 1; a frame in its
    // hands must still be counted in one of the two.
    EXPECT_EQ(summary.framesWritten + summary.framesQueued, 2u);
    // Must come before Close, which needs the writer to finish the queue. No ASSERT stands between
    // closing and opening the gate, so a failed check cannot leave it shut.
    rec::SetWriteGate(true);
    for (int i = 0; i < 2000 && (recRecorderProgress(recorder, &summary), summary.framesQueued > 0); ++i) {
        usleep(1000);
    }
    // The writer caught up: frame 5, offered again, is taken and no longer missed.
    EXPECT_EQ(SubmitFrame(recorder, 5, nullptr), REC_OK);
    recRecorderProgress(recorder, &summary);
    // Accepting frame 5 takes it off the count, from 3 to 2; frames 3 and 4 stay missed.
    EXPECT_EQ(summary.framesMissed, 2u);
    EXPECT_EQ(SubmitFrame(recorder, 6, nullptr), REC_OK);
    ASSERT_EQ(recRecorderClose(recorder, &summary, &status), REC_OK) << status.message;
    // Frames 1, 2, 5 and 6. Missed frames alone do not make Close fail.
    EXPECT_EQ(summary.framesWritten, 4u);
    EXPECT_EQ(summary.framesMissed, 2u);
    // The header and four rows, so the missed frames leave no row in the frames file.
    EXPECT_EQ(Lines(folder / "run.frames.csv"), 1 + summary.framesWritten);
    EXPECT_NE(ReadAll(folder / "run.meta.json").find("\"frames_missed\": " +
                                                     std::to_string(summary.framesMissed)),
              std::string::npos);
}

// ---- Helpers of the C interface -----------------------------------------

TEST(RecordingInterface, HelpersAndNullHandles) {
    char name[64];
    // An ending .sr is replaced whatever its case, and a path without one gets it. The number is
    // padded to six digits and grows beyond them when it has to, as 1234567 shows.
    const struct {
        const char *path;
        uint64_t frame;
        const char *expected;
    } names[] = {
        {"out/capture.sr", 42, "out/capture-000042.sr"},
        {"capture.SR", 1234567, "capture-1234567.sr"},
        {"capture", 0, "capture-000000.sr"},
    };
    for (const auto &n : names) {
        ASSERT_EQ(recSigrokFrameFileName(n.path, n.frame, name, sizeof name), REC_OK);
        EXPECT_STREQ(name, n.expected);
    }
    // capture-000001.sr takes 18 bytes with its terminator, so a buffer of 10 must be refused.
    EXPECT_EQ(recSigrokFrameFileName("capture.sr", 1, name, 10), REC_ERR_ARGUMENT);
    EXPECT_STREQ(recStatusName(REC_ERR_MISSED), "REC_ERR_MISSED");
    EXPECT_STREQ(recStatusName(99), "unknown");
    RecSummary summary{};
    // A value other than 0, so that the check below proves that Close clears the summary even for
    // a null recorder, which it accepts without an error.
    summary.framesWritten = 7;
    EXPECT_EQ(recRecorderClose(nullptr, &summary, nullptr), REC_OK);
    EXPECT_EQ(summary.framesWritten, 0u);
    EXPECT_EQ(recRecorderSubmit(nullptr, nullptr, nullptr), REC_ERR_ARGUMENT);
}

}  // namespace
