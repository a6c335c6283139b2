// Files as a station meets them: write-protected files, FIFOs, devices and folders under the
// program's names, files too big for memory, a second station saving in the same folder, and
// names as long as the folder takes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "recording/recording_e2e.h"

using namespace recordingtest;

namespace {

const std::vector<int16_t> kSignal = morseSignal("CQ");

std::string loggedElements(const std::vector<int16_t>& signal) {
    // The receiver measures the first silence 5 ticks short: it starts with the tick loop.
    std::string text = didah::elementText(static_cast<int16_t>(signal[0] - 5));
    for (size_t i = 1; i < signal.size(); ++i) text += didah::elementText(signal[i]);
    return text;
}

// Mode 1 with the signal, Esc a second after its end: "CQ" and one blank have been received.
const std::string kReceived = "key Space\nkey 1\nwait 4500\nkey Esc\n";
const std::string kModeEight = "key Space\nkey 8\nwait 500\n";

struct SpecialKind {
    const char* name;
    std::function<void(const std::string& path)> make;
};

// What may stand under one of the program's names without being a file it can use.
const std::vector<SpecialKind>& specialKinds() {
    static const std::vector<SpecialKind> kinds = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
        {"a link to the zero device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
    };
    return kinds;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Reading any of them would wait for ever (a FIFO) or never end (the zero device): mode 8 says
// it cannot read the file and asks for another name.
TEST(FilesSpecial, ModeEightRefusesWhatIsNotAFile) {
    for (const SpecialKind& kind : specialKinds()) {
        SCOPED_TRACE(kind.name);
        testsupport::TempDir dir;
        kind.make(dir.path() + "/ODD.CWE");
        const RunResult r = runScript(dir, kModeEight + "type ODD\nkey Enter\nwait 500\n");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(findRow(r.snapshot, "ERRORE LETTURA FILE ODD.CWE"), 0) << r.snapshot;
        EXPECT_NE(findRow(r.snapshot, "Lettura da file elementi precedentemente memorizzato."), 0);
        EXPECT_TRUE(contains(r.output, "ODD.CWE")) << r.output;
    }
}

// Saving over one of them: the save fails with the dialogue's message, nothing is replaced,
// and the logs go whole into the next name.
TEST(FilesSpecial, TheExitDialogueDoesNotReplaceWhatIsNotAFile) {
    for (const SpecialKind& kind : specialKinds()) {
        SCOPED_TRACE(kind.name);
        testsupport::TempDir dir;
        dir.write("signal.cwe", didah::elementsText(kSignal));
        kind.make(dir.path() + "/ODD.CWC");
        const RunResult r = runScript(dir,
                                      kReceived + "key S\ntype ODD\nkey Enter\nwait 100\nsnapshot failed.snap\n"
                                                  "key S\ntype GOOD\nkey Enter\nwait 100\nkey x\nwait 100\n",
                                      "--signal=signal.cwe");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(snapshotRow(dir.read("failed.snap"), 2).substr(0, 49),
                  " ERRORE SCRITTURA FILE ODD.CWC , DATI CONSERVATI ");
        struct stat st;
        ASSERT_EQ(::lstat((dir.path() + "/ODD.CWC").c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << "it is still what it was";
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/ODD.CWE")) << "refused up front: neither file";
        EXPECT_EQ(dir.read("GOOD.CWC"), "CQ ");
        EXPECT_EQ(dir.read("GOOD.CWE"), loggedElements(kSignal));
    }
}

// Shift+F8 of a FIFO: the file cannot be sent, and the station goes on.
TEST(FilesSpecial, AFifoIsNotSent) {
    testsupport::TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path() + "/MSG.TXT").c_str(), 0666), 0);
    const RunResult r = runScript(dir, "key Space\nkey 1\nwait 1000\nkey Shift+F7\ntype MSG.TXT\nkey Enter\n"
                                       "wait 100\nkey F6\nkey Shift+F8\nwait 1000\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(findRow(r.snapshot, "ERRORE FILE INESISTENTE"), 0) << r.snapshot;
    EXPECT_TRUE(contains(r.output, "MSG.TXT: it is a FIFO")) << r.output;
}

// The files of the command line: refused with the reason and status 2, never waited for.
TEST(FilesSpecial, ScriptAndSignalMustBeFiles) {
    testsupport::TempDir dir;
    dir.write("run.script", "wait 100\n");
    for (const SpecialKind& kind : specialKinds()) {
        SCOPED_TRACE(kind.name);
        std::filesystem::remove_all(dir.path() + "/odd");
        kind.make(dir.path() + "/odd");
        for (const std::string option : {"--script=odd", "--script=run.script --signal=odd"}) {
            std::string out;
            EXPECT_EQ(testsupport::runDidah(dir.path(), "--display=none --virtual-time " + option, &out), 2) << out;
            EXPECT_TRUE(contains(out, "cannot read odd: it is a")) << out;
        }
    }
}

// A 3 GB file (sparse: it costs no disk) of zero bytes in mode 8: reading stops at the first
// byte, which is no number, and says so; nothing tries to hold the file.
TEST(FilesHuge, ModeEightStopsAtTheFirstByteOfAHugeFile) {
    testsupport::TempDir dir;
    const int fd = ::open((dir.path() + "/HUGE.CWE").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{3} << 30), 0);
    ::close(fd);
    const RunResult r = runScript(dir, kModeEight + "type HUGE\nkey Enter\nwait 500\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(contains(snapshotRow(r.snapshot, 1), "Elementi letti :")) << r.snapshot;
    EXPECT_TRUE(contains(snapshotRow(r.snapshot, 1), " 0 "));
    EXPECT_EQ(snapshotRow(r.snapshot, 2).substr(0, 63),
              "LETTURA FERMATA: DATO NON NUMERICO IN POSIZIONE 0 (CARATTERE 1)");
}

// As an ordinary user (the owner's write protection means nothing to root): a write-protected
// file of either name refuses the save before anything is written, and the logs are kept.
TEST(FilesProtected, AWriteProtectedFileIsKeptAndNeitherFileIsWritten) {
    for (const std::string protectedName : {"PROT.CWC", "PROT.CWE"}) {
        SCOPED_TRACE(protectedName);
        testsupport::TempDir dir;
        const auto asUser = testsupport::ordinaryUserCommand(dir);
        if (!asUser) GTEST_SKIP() << "no ordinary user to run as (setpriv is missing)";
        dir.write("signal.cwe", didah::elementsText(kSignal));
        dir.write("DIDAH.CFG", kStationConfig);
        dir.write(protectedName, "kept as it was");
        ASSERT_EQ(::chmod((dir.path() + "/" + protectedName).c_str(), 0444), 0);
        dir.write("run.script", kReceived + "key S\ntype PROT\nkey Enter\nwait 100\nsnapshot failed.snap\n"
                                            "key S\ntype GOOD\nkey Enter\nwait 100\nkey x\nwait 100\n");
        std::string out;
        ASSERT_EQ(testsupport::runDidah(dir.path(),
                                        "--display=none --virtual-time --script=run.script --signal=signal.cwe",
                                        &out, *asUser),
                  0)
            << out;
        EXPECT_EQ(snapshotRow(dir.read("failed.snap"), 2).substr(0, 50),
                  " ERRORE SCRITTURA FILE " + protectedName + " , DATI CONSERVATI ");
        EXPECT_EQ(dir.read(protectedName), "kept as it was");
        const std::string other = protectedName == "PROT.CWC" ? "PROT.CWE" : "PROT.CWC";
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/" + other)) << "refused up front: neither file";
        EXPECT_TRUE(contains(out, "didah: cannot ")) << out;
        EXPECT_EQ(dir.read("GOOD.CWC"), "CQ ");
        EXPECT_EQ(dir.read("GOOD.CWE"), loggedElements(kSignal));
    }
}

// Two stations in one folder save to the same names at the same moment: the element file holds
// both saves whole, one after the other, and the text file is one of the two texts, whole.
TEST(FilesShared, TwoStationsSavingToTheSameNamesAtOnce) {
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", kStationConfig);
    const std::vector<std::vector<int16_t>> signals = {morseSignal("CQ"), morseSignal("SOS")};
    // Esc comes long after the signal: two blanks follow the text.
    const std::vector<std::string> texts = {"CQ  ", "SOS  "};
    for (int i = 0; i < 2; ++i) {
        dir.write("signal" + std::to_string(i) + ".cwe", didah::elementsText(signals[i]));
        dir.write("run" + std::to_string(i) + ".script",
                  "key Space\nkey 1\nwait 6000\nkey Esc\nkey S\ntype SAME\nkey Enter\nwait 100\nkey S\nwait 100\n");
    }
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove(dir.path() + "/SAME.CWE");
        std::vector<std::future<std::pair<int, std::string>>> runs;
        for (int i = 0; i < 2; ++i) {
            runs.push_back(std::async(std::launch::async, [&dir, i] {
                std::string out;
                const std::string n = std::to_string(i);
                const int status = testsupport::runDidah(
                    dir.path(), "--display=none --virtual-time --script=run" + n + ".script --signal=signal" + n + ".cwe",
                    &out);
                return std::make_pair(status, out);
            }));
        }
        for (auto& run : runs) {
            const auto [status, out] = run.get();
            EXPECT_EQ(status, 0) << out;
        }
        const std::string first = loggedElements(signals[0]), second = loggedElements(signals[1]);
        const std::string elements = dir.read("SAME.CWE");
        EXPECT_TRUE(elements == first + second || elements == second + first) << elements;
        const std::string text = dir.read("SAME.CWC");
        EXPECT_TRUE(text == texts[0] || text == texts[1]) << text;
        // No temporary is left behind.
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
    }
}

// The longest name the folder takes (255 bytes with the extension) is saved like any other; a
// longer one fails with a message that stays on its row.
TEST(FilesNames, TheLongestNameIsSavedAndALongerOneFailsOnItsRow) {
    testsupport::TempDir dir;
    dir.write("signal.cwe", didah::elementsText(kSignal));
    const std::string longest(251, 'n'), tooLong(300, 't');
    const RunResult r = runScript(dir,
                                  kReceived + "key S\ntype " + tooLong + "\nkey Enter\nwait 100\nsnapshot failed.snap\n"
                                              "key S\ntype " + longest + "\nkey Enter\nwait 100\nkey x\nwait 100\n",
                                  "--signal=signal.cwe");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string failed = dir.read("failed.snap");
    EXPECT_EQ(snapshotRow(failed, 2).substr(0, 30), " ERRORE SCRITTURA FILE " + tooLong.substr(0, 7));
    EXPECT_EQ(snapshotRow(failed, 3), std::string(80, ' ')) << "the message ran over the next row";
    EXPECT_EQ(dir.read(longest + ".CWC"), "CQ ");
    EXPECT_EQ(dir.read(longest + ".CWE"), loggedElements(kSignal));
}

// A DIDAH.BCN that cannot be read is taken as a missing one, with the reason; the station runs.
TEST(FilesSettings, AnUnreadableBeaconFileIsNotFatal) {
    testsupport::TempDir dir;
    std::string config = kStationConfig;
    // Value 10 "beacon" offers the automatic operation.
    const size_t at = config.rfind("x \r\nx \r\n");
    config.replace(at, 4, "beacon \r\n");
    dir.write("DIDAH.CFG", config);
    std::filesystem::create_directory(dir.path() + "/DIDAH.BCN");
    const RunResult r = runScript(dir,
                                  "key Space\nwait 100\nkey 1\nwait 100\nkey x\nwait 100\ntype 3\nkey Enter\n"
                                  "wait 100\nsnapshot page.snap\nkey Space\nwait 1000\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(findRow(dir.read("page.snap"), "ERRORE LETTURA FILE DIDAH.BCN"), 0) << dir.read("page.snap");
    EXPECT_TRUE(contains(r.output, "DIDAH.BCN: it is a directory")) << r.output;
    EXPECT_TRUE(contains(snapshotRow(r.snapshot, 1), "F1 = HELP")) << "the station runs";
}
