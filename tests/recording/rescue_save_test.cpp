// The save made when a run ends without the exit dialogue: what the logs hold goes to the next
// free pair of automatic names, and nothing else is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/machine.h"
#include "recording/recording.h"
#include "state/recording_state.h"
#include "state/program_state.h"
#include "platform/files_names.h"
#include "platform/files_system_calls.h"
#include "support/disk_full.h"
#include "support/test_support.h"

using namespace didah;

namespace {

class RescueSave : public ::testing::Test {
protected:
    void SetUp() override { testsupport::freshMachine(); }
    static void storeText(const std::string& text) {
        for (const char c : text) {
            logs.textLogCount = static_cast<int16_t>(logs.textLogCount + 1);
            logs.textLog[static_cast<size_t>(logs.textLogCount)] = static_cast<unsigned char>(c);
        }
    }
    static bool exists(const std::string& name) {
        struct stat st {};
        return stat(name.c_str(), &st) == 0;
    }
    testsupport::TempDir dir;
};

}  // namespace

TEST_F(RescueSave, EmptyLogsWriteNothing) {
    EXPECT_TRUE(saveUnsavedLogs().empty());
    EXPECT_FALSE(exists("DATI0.CW"));
    EXPECT_FALSE(exists("DATI0.CWE"));
}

TEST_F(RescueSave, BothLogsInTheirFileFormatsThenNothingIsLeftToSave) {
    storeText("cq de i0abc\r\n\xe8");
    for (const int16_t v : {-105, 12, -5, 36}) appendElement(v);
    const auto files = saveUnsavedLogs();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "DATI0.CW");
    EXPECT_EQ(files[1].name, "DATI0.CWE");
    EXPECT_EQ(files[0].error + files[1].error, "");
    EXPECT_EQ(dir.read("DATI0.CW"), "cq de i0abc\r\n\xe8");
    EXPECT_EQ(dir.read("DATI0.CWE"), "-105  12 -5  36 ");
    EXPECT_EQ(logs.textLogCount, 0);
    EXPECT_EQ(logs.elementLogIndex, 0);
    EXPECT_TRUE(saveUnsavedLogs().empty()) << "saved twice";
}

TEST_F(RescueSave, AfterTheRingHasWrappedTheElementsGoOldestFirst) {
    for (int i = 1; i <= 10003; ++i) appendElement(static_cast<int16_t>(i % 2 ? i : -i));
    const auto files = saveUnsavedLogs();
    ASSERT_EQ(files.size(), 1u) << "an empty text log writes no text file";
    EXPECT_EQ(files[0].name, "DATI0.CWE");
    EXPECT_FALSE(exists("DATI0.CW"));
    const std::string text = dir.read("DATI0.CWE");
    // Elements 3 .. 10003 survive in the ring of 10001 slots, each once.
    EXPECT_EQ(text.substr(0, 6), " 3 -4 ");
    EXPECT_EQ(text.substr(text.size() - 14), "-10002  10003 ");
    EXPECT_EQ(text.find(" 10003 "), text.size() - 7);
}

TEST_F(RescueSave, TakesTheNextNumberNoFileUsesAndReplacesNothing) {
    // This run made two automatic saves; an earlier run (or another station) left these files.
    rec.autoSaveCount = 2;
    dir.write("DATI2.CW", "earlier text");
    dir.write("dati3.cwe", " 1 ");
    dir.write("DATI1.CW", "this run's second save");
    storeText("73");
    appendElement(40);
    const auto files = saveUnsavedLogs();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "DATI4.CW");
    EXPECT_EQ(files[1].name, "DATI4.CWE");
    EXPECT_EQ(dir.read("DATI4.CW"), "73");
    EXPECT_EQ(dir.read("DATI4.CWE"), " 40 ");
    EXPECT_EQ(dir.read("DATI2.CW"), "earlier text");
    EXPECT_EQ(dir.read("dati3.cwe"), " 1 ");
    EXPECT_EQ(dir.read("DATI1.CW"), "this run's second save");
    EXPECT_EQ(rec.autoSaveCount, 2) << "the automatic save keeps its own count";
}

// Thousands of earlier saves named in lower case: the folder is read once for the pair of names,
// not once a name.
TEST_F(RescueSave, AFolderOfThousandsOfSavesIsReadOnce) {
    for (int n = 0; n < 3000; ++n) dir.write("dati" + std::to_string(n) + (n % 2 ? ".cw" : ".cwe"), "");
    storeText("73");
    appendElement(40);
    const size_t reads = platform::files::directoryReads();
    const auto files = saveUnsavedLogs();
    EXPECT_EQ(platform::files::directoryReads() - reads, 1u);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "DATI3000.CW");
    EXPECT_EQ(files[1].name, "DATI3000.CWE");
    EXPECT_EQ(dir.read("DATI3000.CW"), "73");
    EXPECT_EQ(dir.read("DATI3000.CWE"), " 40 ");
}

TEST_F(RescueSave, AFileThatCannotBeWrittenIsReportedAndItsLogKept) {
    // A working folder removed under the running program: nothing can be created in it, even
    // by root.
    const std::string gone = dir.path() + "/gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    storeText("cq");
    appendElement(20);
    const auto files = saveUnsavedLogs();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0].error, "");
    EXPECT_NE(files[1].error, "");
    EXPECT_EQ(logs.textLogCount, 2);
    EXPECT_EQ(logs.elementLog[0], 20);
}

// The disk fills up while the elements are written: the text is saved, the element file claimed
// for them is taken back, and the elements stay in memory.
TEST_F(RescueSave, AnElementFileThatCannotBeWrittenLeavesNothing) {
    storeText("73");
    appendElement(40);
    testsupport::diskFull::fillAfter(2);
    const auto files = saveUnsavedLogs();
    platform::files::useRealSystemCalls();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].error, "");
    EXPECT_NE(files[1].error.find("No space left on device"), std::string::npos) << files[1].error;
    EXPECT_EQ(dir.read("DATI0.CW"), "73");
    EXPECT_FALSE(exists("DATI0.CWE"));
    EXPECT_EQ(logs.elementLog[0], 40);
}

namespace {

// A station's folder whose disk is full after the first file of a save, while the user's state
// folder, on another disk, has room.
std::string fullFolder;
int writesThere = 0;

ssize_t fullAfterTheFirstFile(int fd, const void* data, size_t size) {
    char target[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target).rfind(fullFolder + "/.", 0) == 0 && ++writesThere > 1) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, size);
}

}  // namespace

// What the station's folder cannot take goes to the state folder; what it took stays; standard
// error says both, and why.
TEST_F(RescueSave, WhatTheFolderCannotTakeGoesToTheStateFolder) {
    ASSERT_EQ(mkdir((dir.path() + "/station").c_str(), 0755), 0);
    ASSERT_EQ(chdir((dir.path() + "/station").c_str()), 0);
    fullFolder = dir.path() + "/station";
    writesThere = 0;
    const char* oldState = getenv("XDG_STATE_HOME");
    const std::string keep = oldState ? oldState : "";
    setenv("XDG_STATE_HOME", (dir.path() + "/state").c_str(), 1);
    storeText("73");
    appendElement(40);
    platform::files::systemCalls().write = fullAfterTheFirstFile;
    bool allSaved = false;
    const std::string said = saveAtEnding("ended by SIGTERM", &allSaved);
    platform::files::useRealSystemCalls();
    if (oldState) setenv("XDG_STATE_HOME", keep.c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_TRUE(allSaved);
    EXPECT_EQ(said, "ended by SIGTERM: the text log saved in DATI0.CW, the element log saved in " + dir.path() +
                        "/state/didah/DATI0.CWE; the station's folder could not take the element log (cannot write "
                        "DATI0.CWE: No space left on device)");
    EXPECT_EQ(dir.read("station/DATI0.CW"), "73");
    EXPECT_FALSE(exists("station/DATI0.CWE"));
    EXPECT_EQ(dir.read("state/didah/DATI0.CWE"), " 40 ");
    EXPECT_FALSE(exists("state/didah/DATI0.CW")) << "the text was saved once";
    EXPECT_EQ(logs.textLogCount, 0);
    EXPECT_EQ(logs.elementLogIndex, 0);
}
