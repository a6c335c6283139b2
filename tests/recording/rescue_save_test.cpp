// The save made when a run ends without the exit dialogue: what the logs hold goes to the next
// free pair of automatic names, and nothing else is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "recording/recording.h"
#include "state/recording_state.h"
#include "state/program_state.h"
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
