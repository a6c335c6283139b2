// Mode 8 as the operator meets it: reading a file, the filter and its report, the cleaned copy,
// positions, and files that cannot be read or written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "recording/recording_e2e.h"

using namespace recordingtest;

namespace {

const std::string kModeEight = "key Space\nkey 8\nwait 500\n";

std::string padded(std::string text, size_t width = 80) {
    text.resize(width, ' ');
    return text;
}

}  // namespace

TEST(RecordingReader, TheFilterExampleGivesItsReportAndTheCleanedFile) {
    testsupport::TempDir dir;
    dir.write("FILT.CWE", "-300  5 -400  60 -20 ");
    const RunResult r = runScript(dir, kModeEight +
                                           "type FILT\nkey Enter\nwait 100\nsnapshot read.snap\n"
                                           "key S\nwait 100\nsnapshot report.snap\n"
                                           "key S\nwait 100\ntype CLEAN\nkey Enter\nwait 100\n"
                                           "snapshot setup.snap\nkey n\nwait 100\n");
    ASSERT_EQ(r.status, 0) << r.output;

    const std::string read = dir.read("read.snap");
    // The count starts in the print zone at column 57.
    EXPECT_EQ(snapshotRow(read, 1), padded(padded("lettura del file... attendi.. Elementi letti : ", 56) + " 5 "));
    EXPECT_EQ(snapshotRow(read, 3), padded(" Se vuoi filtrare i disturbi batti  S  , se no altro "));

    const std::string report = dir.read("report.snap");
    EXPECT_EQ(snapshotRow(report, 5), padded("accorciate  1  assenze di segnale"));
    EXPECT_EQ(snapshotRow(report, 6), padded("Eliminati   1  disturbi isolati"));
    EXPECT_EQ(snapshotRow(report, 7), padded(""));
    EXPECT_EQ(snapshotRow(report, 8), padded("Se vuoi salvare su file batti  S , se no altro "));
    EXPECT_EQ(findRow(report, "accorciate  0"), 0);

    // Only the values that are not 0, in the element-file format, and the source stays as it was.
    EXPECT_EQ(dir.read("CLEAN.CWE"), "-250  60 -20 ");
    EXPECT_EQ(dir.read("FILT.CWE"), "-300  5 -400  60 -20 ");
    EXPECT_EQ(snapshotRow(dir.read("setup.snap"), 1), padded(" QUESTE FUNZIONI SONO ANCORA RUDIMENTALI:"));
}

TEST(RecordingReader, TheCleanedFileReplacesAnOldOne) {
    testsupport::TempDir dir;
    dir.write("FILT.CWE", "-300  5 -400  60 -20 ");
    dir.write("CLEAN.CWE", " 1  2  3  4  5  6  7  8  9 ");
    const RunResult r = runScript(dir, kModeEight + "type FILT\nkey Enter\nkey S\nkey S\ntype CLEAN\n"
                                                    "key Enter\nwait 500\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(dir.read("CLEAN.CWE"), "-250  60 -20 ");
}

TEST(RecordingReader, AFailedSaveOfTheCleanedFileAsksAgain) {
    testsupport::TempDir dir;
    dir.write("FILT.CWE", "-300  5 -400  60 -20 ");
    // A folder of that name: no file can be created there, whoever runs the test.
    ASSERT_EQ(::mkdir((dir.path() + "/BAD.CWE").c_str(), 0755), 0);
    const RunResult r = runScript(dir, kModeEight +
                                           "type FILT\nkey Enter\nkey S\nkey S\ntype BAD\nkey Enter\n"
                                           "wait 200\nsnapshot failed.snap\n"
                                           "key S\ntype CLEAN\nkey Enter\nwait 200\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string failed = dir.read("failed.snap");
    const int message = findRow(failed, " ERRORE SCRITTURA FILE BAD.CWE , DATI CONSERVATI ");
    ASSERT_GT(message, 0) << failed;
    EXPECT_EQ(snapshotRow(failed, message + 2), padded("Se vuoi salvare su file batti  S , se no altro "));
    // The second name gets the filtered values, which the failure left as they were.
    EXPECT_EQ(dir.read("CLEAN.CWE"), "-250  60 -20 ");
}

TEST(RecordingReader, TextThatIsNotANumberStopsTheReadingWithItsPosition) {
    testsupport::TempDir dir;
    dir.write("BROKEN.CWE", " 20 -20  60\r\n-20 x5  20 ");
    const RunResult r = runScript(dir, kModeEight + "type BROKEN\nkey Enter\nwait 100\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(snapshotRow(r.snapshot, 1), padded(padded("lettura del file... attendi.. Elementi letti : ", 56) + " 4 "));
    EXPECT_EQ(snapshotRow(r.snapshot, 2), padded("LETTURA FERMATA: DATO NON NUMERICO IN POSIZIONE 4 (CARATTERE 18)"));
    EXPECT_EQ(snapshotRow(r.snapshot, 4), padded(" Se vuoi filtrare i disturbi batti  S  , se no altro "));
}

TEST(RecordingReader, AFileThatCannotBeReadIsNamedAndTheNameAskedAgain) {
    const std::pair<const char*, const char*> cases[] = {
        {"NOPE", "ERRORE FILE INESISTENTE"},
        {"FOLD", "ERRORE LETTURA FILE FOLD.CWE"},  // a folder of that name
    };
    for (const auto& [name, message] : cases) {
        testsupport::TempDir dir;
        dir.write("THERE.CWE", " 20 ");
        ASSERT_EQ(::mkdir((dir.path() + "/FOLD.CWE").c_str(), 0755), 0);
        const RunResult r = runScript(dir, kModeEight + "type " + name + "\nkey Enter\nwait 100\n");
        ASSERT_EQ(r.status, 0) << r.output;
        // The message stays in view under the new listing, above the question asked again.
        const int row = findRow(r.snapshot, message);
        ASSERT_GT(row, 0) << r.snapshot;
        EXPECT_EQ(snapshotRow(r.snapshot, row + 1),
                  padded("Lettura da file elementi precedentemente memorizzato."));
        EXPECT_EQ(snapshotRow(r.snapshot, row + 3).substr(0, 46),
                  " DIGITA IL  NOME DEL  FILE SENZA ESTENSIONE ? ");
        EXPECT_GT(findRow(r.snapshot, "THERE"), 0);
    }
}

TEST(RecordingReader, AnEmptyNameReadsDati) {
    testsupport::TempDir dir;
    dir.write("DATI.CWE", " 20 -20  20 ");
    const RunResult r = runScript(dir, kModeEight + "key Enter\nwait 100\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(snapshotRow(r.snapshot, 1).substr(56, 3), " 3 ");
}

TEST(RecordingReader, PositionsEnteredWithPAreClamped) {
    testsupport::TempDir dir;
    dir.write("POS.CWE", "-20  20 -20  20 -20  20 -20  20 ");
    // P is read between positions 0 and 1; -5 is shown as entered and replayed from 1.
    const RunResult r = runScript(dir, kModeEight +
                                           "type POS\nkey Enter\nkey n\nkey n\nkey x\nkey P\ntype -5\n"
                                           "key Enter\nwait 3000\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(snapshotRow(r.snapshot, 6).substr(59), "  -5" + std::string(17, ' '));
    EXPECT_EQ(snapshotRow(r.snapshot, 20).substr(0, 52), "FINE LETTURA premere un tasto per tornare all'inizio");
}

TEST(RecordingReader, UReadsAnotherFileAndTheReplayStartsAgainAfterItsEnd) {
    testsupport::TempDir dir;
    dir.write("ONE.CWE", "-100  20 -20  60 ");  // a
    dir.write("TWO.CWE", "-100  60 -20  20 -20  20 -20  20 ");  // b
    const RunResult r = runScript(dir, kModeEight +
                                           "type ONE\nkey Enter\nkey n\nkey n\nkey x\nwait 3000\n"
                                           "snapshot one.snap\nkey Space\nwait 3000\nsnapshot again.snap\n"
                                           // U between two elements, typed during the replay
                                           "key Space\nwait 150\nkey U\nwait 100\ntype TWO\nkey Enter\n"
                                           "key n\nkey n\nkey x\nwait 3000\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(snapshotRow(dir.read("one.snap"), 12)[0], 'A');
    // The second pass starts in the silence that ended the first, long enough for a blank.
    EXPECT_EQ(snapshotRow(dir.read("again.snap"), 12).substr(0, 2), " A");
    EXPECT_GT(findRow(dir.read("again.snap"), "FINE LETTURA"), 0);
    EXPECT_EQ(snapshotRow(r.snapshot, 12)[0], 'B');
}
