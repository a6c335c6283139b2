// The program's own DIR: wildcard matching, the 8.3 names and the DOS layout of the listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dir_listing.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "support/test_support.h"

using namespace platform;

namespace {

// Year and month are fixed, so tests vary only day and time; the defaults are listed as "20-12-26
// 12:00p".
DirectoryEntry entry(std::string name, uint64_t size, int day = 20, int hour = 12, int minute = 0) {
    DirectoryEntry e;
    e.name = std::move(name);
    e.size = size;
    e.year = 2026;
    e.month = 12;
    e.day = day;
    e.hour = hour;
    e.minute = minute;
    return e;
}

using Lines = std::vector<std::string>;

}  // namespace

// The last dot splits name from extension: "A.B.CWE" fits "*.CW*", but "DATI.CWC.BAK" has the
// extension BAK and does not. A "?" at the end of a name may also stand for nothing, so "DATI?.CW"
// takes DATI.CW and DATI1.CW but not DATI12.CW. A pattern without a dot accepts any extension,
// while "DATI." demands that there is none. Characters after a star still count: "*A.CWC" refuses
// DATI.CWC.
TEST(DosPatterns, MatchNameAndExtensionSeparatelyIgnoringCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    for (Case c : {
             Case{"*.CW*", "DATI.CWC", true},   Case{"*.CW*", "dati.cwe", true},
             Case{"*.CW*", "DATI0.CW", true},   Case{"*.CW*", "DIDAH.CFG", false},
             Case{"*.CW*", "CWC", false},       Case{"*.CW*", "A.B.CWE", true},
             Case{"*.CW*", "DATI.CWC.BAK", false},
             Case{"*.CWE", "X.CWE", true},      Case{"*.CWE", "X.CWC", false},
             Case{"*.CWE", "X.CWEE", false},    Case{"*.cwe", "X.CWE", true},
             Case{"DATI?.CW", "DATI1.CW", true}, Case{"DATI?.CW", "DATI.CW", true},
             Case{"DATI?.CW", "DATI12.CW", false}, Case{"D?TI.*", "DATI.CWC", true},
             Case{"*.*", "README", true},       Case{"*", "DIDAH.CFG", true},
             Case{"DATI", "DATI.CWC", true},    Case{"DATI.", "DATI", true},
             Case{"DATI.", "DATI.CWC", false},  Case{"*A.CWC", "DATA.CWC", true},
             Case{"*A.CWC", "DATI.CWC", false},
         }) {
        EXPECT_EQ(dosNameMatches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    }
}

// Name and extension are cut to eight and three characters for display only; matching sees the
// full extension, which is why "X.CWEE" does not fit "*.CWE" above. Only the last dot splits, so
// "a.b.cwe" keeps a dot in its name.
TEST(DosPatterns, NamesAreShownAsEightDotThreeInCapitals) {
    struct Case {
        const char* file;
        const char* name;
        const char* ext;
    };
    for (Case c : {Case{"dati.cwc", "DATI", "CWC"}, Case{"README", "README", ""},
                   Case{"averylongname.text", "AVERYLON", "TEX"},
                   Case{"a.b.cwe", "A.B", "CWE"}, Case{"x.", "X", ""}}) {
        DosName shown = dosName(c.file);
        EXPECT_EQ(shown.name, c.name) << c.file;
        EXPECT_EQ(shown.ext, c.ext) << c.file;
    }
}

// The entries go in with CWE first and must come out with CWC first. DIDAH.CFG does not match, so
// it counts neither as a file nor in the total: 1234 + 456 = 1690. The free space is passed in,
// which keeps the result independent of the disk.
TEST(DirListing, DosLayoutWithTotalsAndFreeSpace) {
    Lines lines = directoryListing(
        "*.CW*", {entry("DATI.CWE", 456, 20, 12, 1), entry("DATI.CWC", 1234),
                  entry("DIDAH.CFG", 999)},
        123456);
    EXPECT_EQ(lines, (Lines{
                         " Volume in drive C has no label",
                         " Directory of C:\\DIDAH",
                         "",
                         "DATI     CWC       1234 20-12-26  12:00p",
                         "DATI     CWE        456 20-12-26  12:01p",
                         "        2 file(s)       1690 bytes",
                         "                    123456 bytes free",
                     }));
}

// Sorting ignores case: "a.cwc" comes before "A.CWE" by extension, and "b.cwe" goes last although
// it is given first. Hour 0 is shown as 12 with "a", and hour 13 as 1 with "p".
TEST(DirListing, SortedByNameThenExtensionWithTwelveHourTimes) {
    Lines lines = directoryListing(
        "*.*", {entry("b.cwe", 1, 1, 0, 5), entry("A.CWE", 22, 2, 13, 30), entry("a.cwc", 333, 3, 9, 7),
                entry("averylongname.cwe", 4444, 31, 23, 59)},
        0);
    // Three heading lines, four files and two closing lines. This must hold before the lines are
    // indexed, or a short listing would be read past its end.
    ASSERT_EQ(lines.size(), 3u + 4u + 2u);
    EXPECT_EQ(lines[3], "A        CWC        333 03-12-26   9:07a");
    EXPECT_EQ(lines[4], "A        CWE         22 02-12-26   1:30p");
    EXPECT_EQ(lines[5], "AVERYLON CWE       4444 31-12-26  11:59p");
    EXPECT_EQ(lines[6], "B        CWE          1 01-12-26  12:05a");
    EXPECT_EQ(lines[7], "        4 file(s)       4800 bytes");
    EXPECT_EQ(lines[8], "                         0 bytes free");
}

// The heading still appears, but the message replaces both the totals and the free space.
TEST(DirListing, NothingMatchingSaysFileNotFound) {
    Lines lines = directoryListing("*.CWE", {entry("DATI.CWC", 10)}, 5);
    EXPECT_EQ(lines, (Lines{" Volume in drive C has no label", " Directory of C:\\DIDAH", "",
                            "File not found"}));
}

// 2147483648 is one more than a signed 32-bit number can hold, and its ten digits leave a single
// space after the extension. Longer numbers use up the leading spaces, so the words after them do
// not move.
TEST(DirListing, LargeNumbersKeepTheirColumns) {
    Lines lines = directoryListing("*.CWE", {entry("BIG.CWE", 2'147'483'648ull)}, 987'654'321'000ull);
    EXPECT_EQ(lines[3], "BIG      CWE 2147483648 20-12-26  12:00p");
    EXPECT_EQ(lines[4], "        1 file(s) 2147483648 bytes");
    EXPECT_EQ(lines[5], "              987654321000 bytes free");
}

// Runs against real files. The directory is created by a relative name and the listing gets no
// path, so the test counts on the temporary directory being the current one.
TEST(DirListing, ListsTheCurrentDirectoryOnTheScreen) {
    testsupport::TempDir dir;
    testsupport::freshMachine();
    dir.write("dati.cwc", "12345");
    dir.write("DATI.CWE", " 1 -2 ");
    dir.write("DIDAH.CFG", "x");
    // Its extension is what follows the last dot, tmp1234, so the pattern passes over the
    // temporary file.
    dir.write(".DATI.CWC.tmp1234", "a temporary being written");
    // The name fits the pattern, yet the total stays at 2 files: directories are not listed.
    std::filesystem::create_directory("OLD.CWC");
    locate(12, 1);
    listDirectory("*.CW*");
    EXPECT_EQ(screenRow(12).substr(0, 31), " Volume in drive C has no label");
    EXPECT_EQ(screenRow(13).substr(0, 22), " Directory of C:\\DIDAH");
    // Compared only up to the size, since the date and time are those of the files just written.
    // The sizes are the lengths of the texts, 5 and 6, which make 11 bytes.
    EXPECT_EQ(screenRow(15).substr(0, 23), "DATI     CWC          5");
    EXPECT_EQ(screenRow(16).substr(0, 23), "DATI     CWE          6");
    EXPECT_EQ(screenRow(17).substr(0, 34), "        2 file(s)         11 bytes");
    // The free space depends on the disk, so only the wording is checked.
    EXPECT_NE(screenRow(18).find(" bytes free"), std::string::npos);
    // Seven lines printed from row 12 leave the cursor at the start of row 19.
    EXPECT_EQ(cursorRow(), 19);
    EXPECT_EQ(cursorCol(), 1);
}
