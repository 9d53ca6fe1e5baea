// varnok-webview run as a user runs it: bad input is refused with exit status
// 2 and a message before anything starts, a snapshot that cannot be taken or
// written fails with 1 and leaves no file, and a snapshot is an 800x600 PNG.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "webview/live_server.h"

namespace {

namespace fs = std::filesystem;

// A status of -1 means there was no normal exit. It cannot be confused with a real exit code,
// which lies in 0..255.
struct Outcome {
    int status = -1;
    std::string output;  // standard output and error
};

// The arguments are shell text, so callers quote what the shell must not split. The call returns
// only when the program has closed its output: a case that started the server instead of being
// refused would block here.
Outcome RunWebview(const std::string &arguments) {
    Outcome outcome;
    FILE *pipe = popen((std::string(VARNOK_WEBVIEW_BIN) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe) return outcome;
    char buffer[512];
    // The output is read to its end before pclose, since a program facing a full pipe would wait
    // for a reader. fread adds no terminating zero, so the length is passed to append.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.output.append(buffer, n);
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

class WebviewCommand : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("webview-command-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same seed may have left, because the tests below
        // count the entries in this folder.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(WebviewCommand, BadInputIsRefusedBeforeAnythingStarts) {
    struct Case {
        const char *arguments;
        const char *message;
    };
    // The single quotes keep the JSON's double quotes from the shell. The last row shows that
    // --print-command also refuses settings the scope command cannot take.
    const Case cases[] = {
        {"--settings '{\"timeDiv\": 99}'", "timeDiv must be an integer 0..24"},
        {"--settings 'nope'", "not valid JSON"},
        {"--settings '{\"mode\": \"xy\", \"channels\": {\"ch1\": {\"enabled\": false}}}'", "both channels"},
        {"--size 100x100", "--size must be 320..4096"},
        {"--size big", "WIDTHxHEIGHT"},
        {"--fps 0", "--fps must be 1..240"},
        {"--listen 127.0.0.1", "ADDR:PORT"},
        {"--listen example.com:80", "numeric address"},
        {"--listen 127.0.0.1:0 --token short", "16 or more characters"},
        {"--max-pages 0", "max-pages"},
        {"--frobnicate", "frobnicate"},
        {"--record-dir /nonexistent/records", "not an existing folder"},
        {"--record-dir /etc/hostname", "not an existing folder"},
        {"--print-command --settings '{\"channels\": {\"ch1\": {\"enabled\": false}}}'",
         "trigger source CH1 is off"},
    };
    for (const Case &c : cases) {
        const Outcome outcome = RunWebview(c.arguments);
        // Status 2 stands for refused input, and 1 for a run that failed later, as in the snapshot
        // tests below. The message is checked too, so that a refusal for another reason does not
        // pass.
        EXPECT_EQ(outcome.status, 2) << c.arguments << ": " << outcome.output;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << c.arguments << ": " << outcome.output;
    }
}

TEST_F(WebviewCommand, ASnapshotIsThePngOfOneFrame) {
    const fs::path image = folder_ / "screen.png";
    const Outcome outcome = RunWebview("--snapshot " + image.string() + " --size 640x480");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    std::ifstream in(image, std::ios::binary);
    // Zeroed so that a missing or short file fails the comparisons below instead of leaving bytes
    // undefined. The 24 bytes reach just to the end of the height: 8 of signature, 4 of length, 4
    // of chunk type, then width and height.
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char *>(header), sizeof header);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(header + 1), 3), "PNG");
    // PNG stores its numbers with the high byte first. A width of 640 is the bytes 0, 0, 2, 128: 2
    // x 256 + 128.
    const auto be32 = [&](int at) {
        return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3];
    };
    EXPECT_EQ(be32(16), 640);
    EXPECT_EQ(be32(20), 480);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator{}), 1)
        << "a temporary file was left";
}

TEST_F(WebviewCommand, ASnapshotThatCannotBeTakenOrWrittenLeavesNoFile) {
    const fs::path image = folder_ / "screen.png";
    // Normal sweep with the level above the signal's swing never triggers.
    const Outcome noFrame = RunWebview("--snapshot " + image.string() +
                                " --settings '{\"trigger\": {\"sweep\": \"normal\", \"level\": 40}}'");
    // The settings themselves are valid, so this is a failed run with status 1, not refused input
    // with status 2.
    EXPECT_EQ(noFrame.status, 1) << noFrame.output;
    EXPECT_NE(noFrame.output.find("no frame"), std::string::npos) << noFrame.output;

    // The parent folder does not exist, and the command must not create it: the count at the end
    // would then be 2.
    const Outcome noFolder = RunWebview("--snapshot " + (folder_ / "missing" / "screen.png").string());
    EXPECT_EQ(noFolder.status, 1) << noFolder.output;
    EXPECT_NE(noFolder.output.find("cannot write"), std::string::npos) << noFolder.output;

    fs::create_directories(folder_ / "taken");
    const Outcome onFolder = RunWebview("--snapshot " + (folder_ / "taken").string());
    EXPECT_EQ(onFolder.status, 1) << onFolder.output;
    // An existing folder given as the target must be neither replaced by the image nor used as a
    // place to put it.
    EXPECT_TRUE(fs::is_directory(folder_ / "taken"));
    EXPECT_TRUE(fs::is_empty(folder_ / "taken"));
    // The one entry is "taken" itself. The folder is shared by all three runs, so a file left in
    // it by one of them would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator{}), 1)
        << "a file or temporary file was left";
}

TEST(Token, IsOneHundredTwentyEightFreshRandomBits) {
    const std::string a = webview::NewToken(), b = webview::NewToken();
    // Each hex digit carries 4 bits, so 128 bits take 32 digits.
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    // Two equal tokens by chance are about 1 in 2^128, so this check does not fail at random.
    EXPECT_NE(a, b);
}

}  // namespace
