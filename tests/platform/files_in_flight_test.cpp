// The record of the files a save is in the middle of, as the signal handlers use it: what is
// taken back, what is said, and how long an ending waits for the disk.
#include "platform/files_in_flight.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace inflight = platform::inflight;

namespace {

class FilesInFlight : public ::testing::Test {
protected:
    void SetUp() override { inflight::reset(); }
    void TearDown() override { inflight::reset(); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir.path() + "/" + name); }
    static std::string described() {
        char text[256];
        return inflight::describe(text, sizeof text) ? text : "(none)";
    }
    testsupport::TempDir dir;
};

}  // namespace

TEST_F(FilesInFlight, TakingBackRemovesTemporariesAndCreatedFilesAndCutsAppendsBack) {
    dir.write(".tmp-text", "half");
    dir.write("NEW.CWE", "");
    dir.write("OLD.CWE", " 1  2  3 ");
    const int appended = open("OLD.CWE", O_WRONLY);
    ASSERT_GE(appended, 0);
    dir.write(".tmp-done", "");
    const int text = inflight::begin("T.CWC", ".tmp-text", {});
    inflight::begin("NEW.CWE", {}, "NEW.CWE");
    inflight::begin("OLD.CWE", {}, {}, appended, 3);
    inflight::dropped(inflight::begin("DONE.CWC", ".tmp-done", {}));
    EXPECT_EQ(described(), "T.CWC NOT saved, NEW.CWE NOT saved, OLD.CWE NOT saved");
    inflight::takeBack();
    close(appended);
    EXPECT_FALSE(exists(".tmp-text"));
    EXPECT_FALSE(exists("NEW.CWE"));
    EXPECT_EQ(dir.read("OLD.CWE"), " 1 ");
    EXPECT_TRUE(exists(".tmp-done")) << "a record given up is no longer taken back";
    inflight::dropped(text);
}

// Without a termination signal a finished file needs no record; a file and its claimed name are
// one file to the operator.
TEST_F(FilesInFlight, AFileIsNamedOnceAndOnlyWhileItMatters) {
    inflight::finished(inflight::begin("A.CWC", ".tmp-a", {}));
    EXPECT_EQ(described(), "(none)");
    const int claim = inflight::begin("DATI0.CW", {}, "DATI0.CW");
    const int temporary = inflight::begin("DATI0.CW", ".tmp-b", {});
    EXPECT_EQ(described(), "DATI0.CW NOT saved");
    inflight::dropped(claim);
    inflight::dropped(temporary);
    EXPECT_EQ(described(), "(none)");
}

// A disk call under way is waited for up to its limit; after the last one came back the ending
// waits a while longer for the next; then not at all.
TEST_F(FilesInFlight, AnEndingWaitsForADiskThatAnswers) {
    const int64_t second = 1'000'000'000;
    int64_t start = 0;
    {
        inflight::DiskCall call;
        start = inflight::monotonicNs();
        EXPECT_EQ(inflight::secondsToWait(start + 6 * second), 1u);
        EXPECT_EQ(inflight::secondsToWait(start + inflight::diskCallLimitNs - second), 1u);
        EXPECT_EQ(inflight::secondsToWait(start + inflight::diskCallLimitNs + second), 0u);
    }
    const int64_t ended = inflight::monotonicNs();
    EXPECT_EQ(inflight::secondsToWait(ended + second / 2), 5u);
    EXPECT_EQ(inflight::secondsToWait(ended + 4 * second + second / 2), 1u);
    EXPECT_EQ(inflight::secondsToWait(ended + inflight::progressWaitNs + second / 10), 0u);
}
