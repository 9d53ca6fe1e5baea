// Output files are written all or nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "varnok-scope/outputs.h"

namespace scope {
namespace {

namespace fs = std::filesystem;

// Checks that staged outputs replace their targets only on a successful commit, and that a run
// which fails earlier leaves the folder as it was. Each test works in a fresh temporary folder,
// which is deleted afterwards with whatever is left in it. The staging tests keep StagedFiles in
// an inner block, so its destructor has run before the folder is listed and a leftover temporary
// file would show.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place with the name it made, so the pattern must
        // be a writable string.
        std::string pattern = (fs::temp_directory_path() / "varnok-outputs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Sorted because directory iteration has no fixed order. Hidden files are listed as well.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // A file that cannot be opened reads as empty text, so existence has to be checked separately.
    static std::string Read(const fs::path &path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder_;
};

TEST_F(ScratchFolder, StagedFilesAppearOnlyWhenCommitted) {
    const std::string a = (folder_ / "a.csv").string();
    const std::string b = (folder_ / "b.json").string();
    {
        // The unnamed stream closes at the end of this statement, so the old text is on disk
        // before staging begins.
        std::ofstream(b) << "old";  // an earlier run's file stays until the commit
        StagedFiles staged;
        std::string error;
        ASSERT_TRUE(staged.Add(a, "1,2\n", error)) << error;
        ASSERT_TRUE(staged.Add(b, "{}\n", error)) << error;
        EXPECT_EQ(Read(b), "old");
        EXPECT_FALSE(fs::exists(a));
        ASSERT_TRUE(staged.Commit(error)) << error;
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.csv", "b.json"}));
    EXPECT_EQ(Read(a), "1,2\n");
    EXPECT_EQ(Read(b), "{}\n");
}

TEST_F(ScratchFolder, AnUncommittedRunLeavesNothingBehind) {
    {
        StagedFiles staged;
        std::string error;
        ASSERT_TRUE(staged.Add((folder_ / "scope.png").string(), "partial", error));
        // A later output fails: the run gives up before the commit.
        EXPECT_FALSE(staged.Add((folder_ / "missing" / "x.csv").string(), "x", error));
        EXPECT_NE(error.find("cannot write " + (folder_ / "missing" / "x.csv").string()),
                  std::string::npos)
            << error;
    }
    EXPECT_TRUE(Names().empty());
}

TEST_F(ScratchFolder, AFailedWriteIntoADeviceLeavesTheStagedFilesUnrenamed) {
    const std::string png = (folder_ / "scope.png").string();
    std::ofstream(png) << "old";
    {
        StagedFiles staged;
        std::string error;
        ASSERT_TRUE(staged.Add(png, "new", error)) << error;
        // Staging for the device succeeds. Writes to /dev/full fail with ENOSPC, and that error
        // surfaces only in Commit. The PNG was added first yet must stay old, so the device has to
        // be written before any rename.
        ASSERT_TRUE(staged.Add("/dev/full", "{}", error)) << error;
        EXPECT_FALSE(staged.Commit(error));
        EXPECT_EQ(error, "cannot write /dev/full: " + std::string(std::strerror(ENOSPC)));
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"scope.png"});
    EXPECT_EQ(Read(png), "old");
}

TEST_F(ScratchFolder, OutputsThatCannotBeWrittenAreFoundBeforeAnyWork) {
    std::string error;
    EXPECT_TRUE(CanWrite((folder_ / "scope.png").string(), error)) << error;
    // A name without a folder part must not be refused for lacking a parent. This check looks at
    // the current folder, outside the scratch folder.
    EXPECT_TRUE(CanWrite("scope.png", error)) << "a bare name goes into the current folder";

    EXPECT_FALSE(CanWrite(folder_.string(), error));
    EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
    EXPECT_FALSE(CanWrite((folder_ / "no" / "scope.png").string(), error));
    EXPECT_NE(error.find("the folder " + (folder_ / "no").string() + " does not exist"),
              std::string::npos)
        << error;
    // Asking whether a file can be written must not create it.
    EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace scope
