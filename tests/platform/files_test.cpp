// The program's files: reading lines as DOS did, names in any case, safe replacement, appending.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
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
