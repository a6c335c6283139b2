// The program's files: reading lines as DOS did, names in any case, safe replacement, appending.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files_names.h"
#include "platform/files_system_calls.h"
#include "platform/machine.h"
#include "support/disk_full.h"
#include "support/test_support.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> allLines(InputFile& file) {
    std::vector<std::string> lines;
    while (auto line = file.readLine()) lines.push_back(*line);
    EXPECT_TRUE(file.eof());
    EXPECT_EQ(file.readLine(), std::nullopt);
    return lines;
}

std::vector<std::string> namesInDirectory() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using Lines = std::vector<std::string>;

// Makes writes beyond `bytes` fail with EFBIG for the life of the object (works as root too).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit old_{};
    void (*previousHandler_)(int);
};

}  // namespace

TEST(InputFiles, LinesEndAtCrLfCrOrLf) {
    testsupport::TempDir dir;
    struct Case {
        std::string bytes;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\rtwo\nthree", {"one", "two", "three"}},
        {"a\n\r\nb\r\r", {"a", "", "b", ""}},
        {"\n", {""}},
        {"\n\r", {"", ""}},  // LF then a lone CR: two empty lines
        {"x\x1Ay\r\nz", {"x"}},  // Ctrl-Z ends a text file
        {"\x1A" "after", {}},
        {std::string("b\0\xFF\x7F\x01", 5) + "\r\nend", {std::string("b\0\xFF\x7F\x01", 5), "end"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        dir.write("CASE.TXT", cases[i].bytes);
        auto file = openInput("CASE.TXT");
        EXPECT_EQ(allLines(*file), cases[i].lines) << "case " << i;
    }
}

TEST(InputFiles, AMegabyteLineComesBackWhole) {
    testsupport::TempDir dir;
    std::string big(1 << 20, 'P');
    big[12345] = 'L';
    dir.write("BIG.CWE", big + "\r\nnext");
    auto file = openInput("BIG.CWE");
    EXPECT_EQ(allLines(*file), (Lines{big, "next"}));
}

TEST(InputFiles, BytesOneByOneStopAtCtrlZ) {
    testsupport::TempDir dir;
    dir.write("B.CWE", std::string("\xE0\r\n\0z\x1Amore", 9));
    auto file = openInput("B.CWE");
    std::vector<int> bytes;
    while (!file->eof()) bytes.push_back(file->readByte());
    EXPECT_EQ(bytes, (std::vector<int>{0xE0, 13, 10, 0, 'z'}));
    EXPECT_EQ(file->readByte(), -1);
}

TEST(InputFiles, ReadingKindsMixAndReadAllTakesTheRestAsItIs) {
    testsupport::TempDir dir;
    dir.write("M.TXT", "first\r\nX rest\r\nof it\x1Agone");
    auto file = openInput("M.TXT");
    EXPECT_EQ(file->readLine(), "first");
    EXPECT_EQ(file->readByte(), 'X');
    EXPECT_EQ(file->readAll(), " rest\r\nof it");
    EXPECT_TRUE(file->eof());
    EXPECT_EQ(file->readAll(), "");
}

TEST(InputFiles, NamesAreFoundWhateverTheirCase) {
    testsupport::TempDir dir;
    dir.write("didah.cfg", "lower\n");
    dir.write("Dati.Cwe", "mixed\n");
    EXPECT_EQ(openInput("DIDAH.CFG")->readLine(), "lower");
    EXPECT_EQ(openInput("dati.CWE")->readLine(), "mixed");
    EXPECT_TRUE(fileExists("DIDAH.cfg"));
    EXPECT_FALSE(fileExists("DIDAH.CF"));
}

TEST(InputFiles, ExactNameWinsOverOtherCases) {
    testsupport::TempDir dir;
    dir.write("data.cwc", "lower");
    dir.write("DATA.CWC", "upper");
    dir.write("Data.cwc", "mixed");
    EXPECT_EQ(openInput("data.cwc")->readAll(), "lower");
    EXPECT_EQ(openInput("Data.cwc")->readAll(), "mixed");
    EXPECT_EQ(openInput("DATA.CWC")->readAll(), "upper");
    EXPECT_EQ(openInput("dATA.CWC")->readAll(), "upper") << "no exact match: first in byte order";
}

TEST(InputFiles, MissingFileDirectoryAndBadNames) {
    testsupport::TempDir dir;
    EXPECT_THROW(openInput("DIDAH.BCN"), FileNotFound);
    fs::create_directory("SUB.CWC");
    EXPECT_THROW(openInput("sub.cwc"), FileError);
    EXPECT_FALSE(fileExists("SUB.CWC")) << "a directory is not a file";
    dir.write("REAL.TXT", "x");
    const Lines badNames = {"", "SUB.CWC/REAL.TXT", "../REAL.TXT", "/etc/passwd", ".", "..",
                            std::string("RE\0AL.TXT", 9)};
    for (const std::string& bad : badNames) {
        EXPECT_THROW(openInput(bad), FileError) << bad;
        EXPECT_THROW(openOutput(bad), FileError) << bad;
        EXPECT_THROW(openAppend(bad), FileError) << bad;
        EXPECT_FALSE(fileExists(bad)) << bad;
    }
}

TEST(OutputFiles, NewFileKeepsTheNameAsGivenAndAppearsOnlyOnCommit) {
    testsupport::TempDir dir;
    auto out = openOutput("Dati0.CW");
    out->write("abc");
    out->write(std::string("\0\r\n", 3));
    EXPECT_FALSE(fileExists("DATI0.CW")) << "nothing in place before the commit";
    out->commit();
    EXPECT_EQ(namesInDirectory(), Lines{"Dati0.CW"});
    EXPECT_EQ(dir.read("Dati0.CW"), std::string("abc\0\r\n", 6));
}

TEST(OutputFiles, ReplacingKeepsTheExistingNameAndIsAtomic) {
    testsupport::TempDir dir;
    dir.write("dati.cwc", "old contents");
    {
        auto out = openOutput("DATI.CWC");
        out->write("new");
        EXPECT_EQ(dir.read("dati.cwc"), "old contents");
        out->commit();
    }
    EXPECT_EQ(namesInDirectory(), Lines{"dati.cwc"});
    EXPECT_EQ(dir.read("dati.cwc"), "new");
}

TEST(OutputFiles, EmptyFileIsWritten) {
    testsupport::TempDir dir;
    dir.write("E.CWC", "something");
    openOutput("E.CWC")->commit();
    EXPECT_EQ(dir.read("E.CWC"), "");
}

TEST(OutputFiles, AbandonedFileLeavesTheOldOneAndNoTemporary) {
    testsupport::TempDir dir;
    dir.write("KEEP.CWC", "keep me");
    {
        auto out = openOutput("KEEP.CWC");
        out->write("half a fi");
    }
    EXPECT_EQ(namesInDirectory(), Lines{"KEEP.CWC"});
    EXPECT_EQ(dir.read("KEEP.CWC"), "keep me");
}

TEST(OutputFiles, FailedWriteThrowsAndLeavesTheOldFileUntouched) {
    testsupport::TempDir dir;
    dir.write("OLD.CWC", "old");
    auto out = openOutput("OLD.CWC");
    {
        FileSizeLimit limit(1000);
        out->write(std::string(200'000, 'x'));  // past the limit, and past the write buffer
        try {
            out->commit();
            FAIL() << "commit succeeded past the file size limit";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find("OLD.CWC"), std::string::npos) << e.what();
        }
    }
    out.reset();
    EXPECT_EQ(namesInDirectory(), Lines{"OLD.CWC"});
    EXPECT_EQ(dir.read("OLD.CWC"), "old");
}

TEST(OutputFiles, ReplacedFileKeepsItsPermissions) {
    testsupport::TempDir dir;
    dir.write("P.CWC", "x");
    fs::permissions("P.CWC", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    auto out = openOutput("P.CWC");
    out->write("y");
    out->commit();
    EXPECT_EQ(fs::status("P.CWC").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(OutputFiles, DirectoryThatIsGoneIsAFileErrorAtOpen) {
    testsupport::TempDir dir;
    fs::create_directory("sub");
    fs::current_path("sub");
    fs::remove(fs::current_path());  // the directory is gone beneath us
    EXPECT_THROW(openOutput("X.CWC"), FileError);
    EXPECT_THROW(openAppend("X.CWE"), FileError);
    fs::current_path(dir.path());
}

TEST(AppendFiles, AppendsToTheExistingFileWhateverItsCase) {
    testsupport::TempDir dir;
    dir.write("dati.cwe", " 12 -5 ");
    {
        auto out = openAppend("DATI.CWE");
        out->write(" 36 ");
        out->commit();
        out->write("-4 ");
        out->commit();
    }
    {
        auto out = openAppend("NEW.CWE");  // created when absent
        out->commit();
    }
    EXPECT_EQ(namesInDirectory(), (Lines{"NEW.CWE", "dati.cwe"}));
    EXPECT_EQ(dir.read("dati.cwe"), " 12 -5  36 -4 ");
    EXPECT_EQ(dir.read("NEW.CWE"), "");
}

TEST(AppendFiles, WhatWasWrittenIsKeptWithoutACommit) {
    testsupport::TempDir dir;
    {
        auto out = openAppend("A.CWE");
        out->write(" 1 ");
    }
    EXPECT_EQ(dir.read("A.CWE"), " 1 ");
}

TEST(AppendFiles, FailedCommitCutsTheFileBackToItsLastGoodLength) {
    testsupport::TempDir dir;
    dir.write("A.CWE", std::string(100, 'a'));
    auto out = openAppend("A.CWE");
    out->write(std::string(50, 'b'));
    out->commit();
    {
        FileSizeLimit limit(1000);
        out->write(std::string(200'000, 'c'));
        EXPECT_THROW(out->commit(), FileError);
    }
    out.reset();
    EXPECT_EQ(dir.read("A.CWE"), std::string(100, 'a') + std::string(50, 'b'));
}

// ---------------------------------------------------------------------------------------------
// What may stand under a name without being a file the program can use, and a disk that fails.

namespace {

struct Kind {
    const char* name;
    std::function<void(const std::string&)> make;
};

const std::vector<Kind>& specialKinds() {
    static const std::vector<Kind> kinds = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
        {"a link to the zero device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
        {"a link to the null device", [](const std::string& p) { fs::create_symlink("/dev/null", p); }},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }},
        {"a link to a folder", [](const std::string& p) { fs::create_symlink("/", p); }},
        {"a socket",
         [](const std::string& p) {
             int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_GE(fd, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p.c_str());
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             ::close(fd);
         }},
    };
    return kinds;
}

mode_t kindOf(const std::string& name) {
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// The file layer's syncs and renames, made to fail (its writes: testsupport::diskFull).
namespace faults {
int failingSync(int) {
    errno = EIO;
    return -1;
}
int failingRename(const char*, const char*) {
    errno = EIO;
    return -1;
}
}  // namespace faults

struct RealCallsAfterwards {
    ~RealCallsAfterwards() { files::useRealSystemCalls(); }
};

}  // namespace

// Opening a FIFO would wait for a writer or a reader, the zero device never ends: each is
// refused at once, for reading, replacing and appending, and stays what it was.
TEST(SpecialFiles, AreRefusedAtOnceAndLeftAsTheyAre) {
    for (const Kind& kind : specialKinds()) {
        SCOPED_TRACE(kind.name);
        testsupport::TempDir dir;
        kind.make("ODD.CWE");
        const mode_t before = kindOf("ODD.CWE");
        EXPECT_THROW(openInput("odd.cwe"), FileError);
        EXPECT_THROW(openOutput("ODD.CWE"), FileError);
        EXPECT_THROW(openAppend("ODD.CWE"), FileError);
        EXPECT_EQ(kindOf("ODD.CWE"), before);
        EXPECT_EQ(namesInDirectory(), Lines{"ODD.CWE"}) << "no temporary left behind";
    }
}

TEST(SpecialFiles, ALinkToARegularFileIsFollowedAndStaysALink) {
    testsupport::TempDir dir;
    fs::create_directory("real");
    dir.write("real/target.cwe", " 1 ");
    fs::create_symlink("real/target.cwe", "LINK.CWE");
    fs::create_symlink("real/target.cwe", "LINK.CWC");
    EXPECT_EQ(openInput("link.cwe")->readAll(), " 1 ");
    {
        auto out = openAppend("LINK.CWE");
        out->write(" 2 ");
        out->commit();
    }
    EXPECT_EQ(dir.read("real/target.cwe"), " 1  2 ");
    auto out = openOutput("LINK.CWC");
    out->write("text");
    out->commit();
    EXPECT_EQ(dir.read("real/target.cwe"), "text");
    EXPECT_EQ(kindOf("LINK.CWC"), S_IFLNK);
    EXPECT_EQ(namesInDirectory(), (Lines{"LINK.CWC", "LINK.CWE", "real"}));
    EXPECT_EQ(fs::directory_entry("real/target.cwe").exists(), true);
}

// The owner's protection holds for the program too (root may write anything, so this runs as an
// ordinary user): a read-only file in a writable folder is neither replaced nor appended to, and
// a folder without write permission takes no new file.
TEST(ProtectedFiles, AreNeitherReplacedNorAppendedTo) {
    testsupport::TempDir dir;
    dir.write("RO.CWC", "kept");
    dir.write("RO.CWE", " 1 ");
    ASSERT_EQ(::chmod("RO.CWC", 0444), 0);
    ASSERT_EQ(::chmod("RO.CWE", 0444), 0);
    fs::create_directory("closed");
    ASSERT_EQ(::chmod("closed", 0555), 0);
    const auto result = testsupport::asOrdinaryUser(dir, []() -> std::string {
        std::string wrong;
        const auto refused = [&](const char* what, const std::function<void()>& open) {
            try {
                open();
                wrong += std::string(what) + " was allowed; ";
            } catch (const FileError& e) {
                if (std::string(e.what()).find("Permission denied") == std::string::npos)
                    wrong += std::string(what) + ": " + e.what() + "; ";
            }
        };
        refused("replacing RO.CWC", [] { openOutput("ro.cwc"); });
        refused("appending to RO.CWE", [] { openAppend("RO.CWE"); });
        if (::chdir("closed") != 0) return "cannot enter the closed folder";
        refused("creating in a closed folder", [] { openOutput("NEW.CWC"); });
        refused("appending in a closed folder", [] { openAppend("NEW.CWE"); });
        return wrong;
    });
    if (!result) GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(*result, "");
    EXPECT_EQ(dir.read("RO.CWC"), "kept");
    EXPECT_EQ(dir.read("RO.CWE"), " 1 ");
    EXPECT_EQ(namesInDirectory(), (Lines{"RO.CWC", "RO.CWE", "closed"}));
}

// A 100 MB line (sparse: no disk is used) costs only what the caller keeps of it, and the line
// after it is read as it stands.
TEST(StreamedReading, AHundredMegabyteLineIsCutToWhatTheCallerKeeps) {
    testsupport::TempDir dir;
    const off_t size = off_t{100} << 20;
    {
        const int fd = ::open("LONG.BCN", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "x\r\nnext", 7, size), 7);
        ::close(fd);
    }
    auto file = openInput("LONG.BCN");
    const auto first = file->readLine(65536);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, std::string(65536, '\0'));
    EXPECT_EQ(file->readLine(65536), "next");
    EXPECT_EQ(file->readLine(65536), std::nullopt);
}

// A disk that fills up or fails in the middle of a save: the old contents stay exactly as they
// were, no temporary is left, and the error names the file and the reason.
TEST(FaultyDisk, AFailedSaveLeavesTheOldContentsExactly) {
    struct Case {
        const char* name;
        bool append;
        size_t bytesBeforeFailure;  // SIZE_MAX: writes do not fail
        int error;
        bool failSync, failRename;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"append, disk full midway", true, 70000, ENOSPC, false, false, "No space left"},
        {"append, I/O error midway", true, 5, EIO, false, false, "Input/output error"},
        {"append, sync fails", true, SIZE_MAX, 0, true, false, "Input/output error"},
        {"replace, disk full midway", false, 70000, ENOSPC, false, false, "No space left"},
        {"replace, sync fails", false, SIZE_MAX, 0, true, false, "Input/output error"},
        {"replace, rename fails", false, SIZE_MAX, 0, false, true, "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        RealCallsAfterwards restore;
        dir.write("S.CWE", "old contents");
        auto out = c.append ? openAppend("S.CWE") : openOutput("S.CWE");
        testsupport::diskFull::fillAfter(c.bytesBeforeFailure, c.error);
        if (c.failSync) files::systemCalls().fsync = faults::failingSync;
        if (c.failRename) files::systemCalls().rename = faults::failingRename;
        out->write(std::string(100'000, 'n'));
        try {
            out->commit();
            ADD_FAILURE() << "the commit succeeded";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find("S.CWE"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        out.reset();
        files::useRealSystemCalls();
        EXPECT_EQ(dir.read("S.CWE"), "old contents");
        EXPECT_EQ(namesInDirectory(), Lines{"S.CWE"});
    }
}

// Two stations in one folder: while one appends, the other waits for it; when the first append
// fails it cuts the file back to where its own append began, never over what the other one
// appended after it.
TEST(FaultyDisk, AFailedAppendKeepsWhatAnotherStationAppended) {
    // The file was there before, or the failed append had just created it (and takes it back).
    for (const char* before : {"old ", ""}) {
        SCOPED_TRACE(*before ? "an existing file" : "a file the failed append created");
        testsupport::TempDir dir;
        RealCallsAfterwards restore;
        if (*before) dir.write("S.CWE", before);
        // The other station is a process of its own that starts its append once this one has
        // begun (forked first, so it holds nothing of this one's open file).
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            ::close(go[1]);
            char c;
            if (::read(go[0], &c, 1) != 1) ::_exit(2);
            try {
                auto second = openAppend("S.CWE");
                second->write("other ");
                second->commit();
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(go[0]);
        auto first = openAppend("S.CWE");
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        ::close(go[1]);
        ::usleep(200'000);  // the other station is at its open, waiting or (without a lock) done
        testsupport::diskFull::fillAfter(3);
        first->write("mine ");
        EXPECT_THROW(first->commit(), FileError);
        first.reset();
        files::useRealSystemCalls();
        int status = 0;
        ASSERT_EQ(::waitpid(other, &status, 0), other);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(dir.read("S.CWE"), std::string(before) + "other ");
    }
}

// A claimed name is the program's own from the claim on: no second claim gets it, whichever
// program makes it, and giving it back removes the empty file. The search for a free number
// reads the folder once, whatever the case of the names.
TEST(ClaimedNames, AreTakenOnceAndGivenBack) {
    testsupport::TempDir dir;
    EXPECT_TRUE(claimName("DATI0.CW"));
    EXPECT_EQ(dir.read("DATI0.CW"), "");
    EXPECT_FALSE(claimName("DATI0.CW"));
    const pid_t other = ::fork();
    if (other == 0) ::_exit(claimName("DATI0.CW") ? 1 : 0);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another program got the same name";
    auto out = openOutput("DATI0.CW");
    out->write("text");
    out->commit();
    releaseClaim("DATI0.CW");  // the file written over the claim stays
    EXPECT_EQ(dir.read("DATI0.CW"), "text");
    EXPECT_TRUE(claimName("DATI1.CW"));
    releaseClaim("DATI1.CW");
    EXPECT_FALSE(fs::exists(dir.path() + "/DATI1.CW"));
    EXPECT_EQ(namesInDirectory(), Lines{"DATI0.CW"});
}

TEST(ClaimedNames, TheFirstFreeNumberPassesOverEveryEntryThatUsesOne) {
    testsupport::TempDir dir;
    for (const char* name : {"DATI0.CW", "dati1.cwe", "DATI02.CW", "DATI3.CWC", "DATIX.CW", "DATI4.CW.BAK", "DATI6.CWE",
                             "DATI6.CW", "dati7.Cw"})
        dir.write(name, "");
    fs::create_directory(dir.path() + "/DATI5.CW");
    struct Case {
        int first, free;
        const char* taken;  // the entry that holds `first`
    };
    for (const Case& c : {Case{0, 2, "DATI0.CW"}, Case{1, 2, "dati1.cwe"}, Case{2, 2, ""}, Case{3, 3, ""},
                          Case{4, 4, ""}, Case{5, 8, "DATI5.CW"}, Case{6, 8, "DATI6.CW"}}) {
        SCOPED_TRACE(c.first);
        std::string taken = "?";
        const size_t reads = files::directoryReads();
        EXPECT_EQ(firstFreeNumber("DATI", {".CW", ".CWE"}, c.first, &taken), c.free);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(files::directoryReads() - reads, 1u);
    }
}

// A name as long as the folder takes (255 bytes) is written like any other: the temporary of
// the replacement has a short name of its own.
TEST(OutputFiles, TheLongestNameIsWritten) {
    testsupport::TempDir dir;
    const std::string name = std::string(251, 'L') + ".CWC";
    dir.write(name, "old");
    auto out = openOutput(name);
    out->write("new");
    out->commit();
    EXPECT_EQ(dir.read(name), "new");
    EXPECT_EQ(namesInDirectory(), Lines{name});
}
