// Start-up as the operator meets it: scripted runs of didah checked against their snapshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using testsupport::runDidah;
using testsupport::TempDir;

// A text snapshot: its first line and the 25 screen rows (UTF-8).
struct Snapshot {
    // The mode and the cursor's row and column, for example "mode EGA cursor 9 60".
    std::string header;
    std::vector<std::string> rows;  // rows[1..25]

    // The vector has 26 entries so that an index is the screen's own row number; rows[0] stays
    // empty. If the text ends early, the rows not reached stay empty too.
    explicit Snapshot(const std::string& text) : rows(26) {
        std::istringstream in(text);
        std::getline(in, header);
        for (int r = 1; r <= 25; ++r) std::getline(in, rows[r]);
    }
    // The row without its trailing blanks.
    std::string text(int r) const { return rows[r].substr(0, rows[r].find_last_not_of(' ') + 1); }
    // Each row is searched on its own, so a text that runs over from one row to the next is not
    // found.
    bool shows(const std::string& s) const {
        for (int r = 1; r <= 25; ++r)
            if (rows[r].find(s) != std::string::npos) return true;
        return false;
    }
};

// Widens an expected text to the full 80 columns for comparison with an untrimmed row; a blank at
// the end of the literal merges into the padding. It counts bytes, so it suits ASCII rows alone: a
// two-byte character would leave the result a column short.
std::string padded(std::string s) {
    s.resize(80, ' ');
    return s;
}

// A DIDAH.CFG with eleven values: the pacing count and the automatic-operation value as given.
std::string config(const std::string& pacing, const std::string& automatic = "no",
                   const std::string& extra = "") {
    // A blank and a quoted remark follow each value, which keeps the value clear of the end of its
    // line: a bare "300" there would be read as 30. Whatever `extra` holds comes after the
    // eleventh value, so one more line makes twelve.
    return "' DIDAH.CFG\r\n" + pacing +
           " ' pacing count\r\n1 ' serial\r\n1 ' parallel\r\n1 ' sidetone\r\n1 ' colour\r\n"
           "0 ' tone keying\r\nIK1ABC ' call\r\nMario ' name\r\nSan@Remo ' qth\r\n" +
           automatic + " ' automatic\r\nXYZ ' trigger\r\n" + extra;
}

// A test writes the files it needs into `dir`, calls run(), then checks `end` and the snapshots
// its script named, which snap() reads back. GoogleTest builds a new fixture for each test, so no
// file passes from one test to another.
class StartupRun : public testing::Test {
protected:
    // Runs didah on `script`; the end-of-run snapshot is read into `end`.
    int run(const std::string& script, const std::string& options = "") {
        dir.write("run.script", script);
        // A snapshot left by an earlier run in the same test must not pass for the result of this
        // one.
        std::filesystem::remove(dir.path() + "/end.txt");
        const int status = runDidah(dir.path(),
                                    "--display=none --virtual-time --script=run.script "
                                    "--snapshot=end.txt " + options,
                                    &output);
        end = std::make_unique<Snapshot>(dir.read("end.txt"));
        return status;
    }
    // `name` is the file name that a "snapshot" line of the script gave, so run() has to come
    // first.
    Snapshot snap(const std::string& name) const { return Snapshot(dir.read(name)); }
    // Serves for proving an absence: a snapshot the script never reached, or a file that didah
    // must not write.
    bool exists(const std::string& name) const {
        return std::filesystem::exists(dir.path() + "/" + name);
    }
    TempDir dir;
    std::string output;
    // Null until run() has been called, so no test may look at it earlier.
    std::unique_ptr<Snapshot> end;
};

TEST_F(StartupRun, TitleThenCalibrationWithoutConfiguration) {
    // The calibration counts for one second before its correction and for one second after it;
    // 2500 ms cover both and leave the run at the closing prompt.
    ASSERT_EQ(run("wait 100\nsnapshot title.txt\nkey Space\nwait 2500\n"), 0) << output;
    const Snapshot title = snap("title.txt");
    EXPECT_EQ(title.header, "mode EGA cursor 9 60");
    EXPECT_EQ(title.text(1), "");
    EXPECT_EQ(title.text(2), " DIDAH PROGRAMMA RICEZIONE/TRASMISSIONE MORSE vs 2.0 del 21 5 97");
    EXPECT_EQ(title.text(3), std::string(70, '-'));
    EXPECT_EQ(title.text(7), "program is running press SHIFT+F2 to sincronize on the RX signals.");
    EXPECT_EQ(title.rows[9], padded(" Premi un tasto per continuare - press any key to continue "));
    // The missing-file message went with the screen switch before the title.
    EXPECT_FALSE(title.shows("NON TROVATO"));

    const Snapshot& c = *end;
    EXPECT_EQ(c.header, "mode EGA cursor 17 60");
    EXPECT_EQ(c.text(1), "autotaratura del programma in funzione della velocita' del PC");
    for (int r = 2; r <= 4; ++r) EXPECT_EQ(c.text(r), "") << r;
    EXPECT_EQ(c.rows[5], padded("numero punti in 1 s prima della autotaratura(dipende dal PC): 2000 "));
    EXPECT_EQ(c.rows[6], padded("valore calcolato da mettere nella prima riga di DIDAH.CFG: 300 "));
    EXPECT_EQ(c.text(7), "");
    EXPECT_EQ(c.text(8), "verifica correttezza della autotaratura");
    EXPECT_EQ(c.text(9), " il valore ideale e' 200 punti:  5 ms/punto");
    const std::string after = "numero punti in 1 secondo dopo la autotaratura  ";
    ASSERT_EQ(c.rows[10].substr(0, after.size()), after);
    // std::stoi stops at the first character that is no digit, so the row's trailing blanks do no
    // harm.
    const int ticks = std::stoi(c.rows[10].substr(after.size()));
    // At 5 ms a tick, one second holds 1000 / 5 = 200 ticks; counts from 198 to 202 pass.
    EXPECT_NEAR(ticks, 200, 2);
    EXPECT_EQ(c.text(11), "");
    EXPECT_EQ(c.text(12), " Una velocita' corretta e definita e' solo facoltativa");
    EXPECT_EQ(c.rows[13], padded("Se il valore e' troppo diverso da 200 mettete un valore "));
    EXPECT_EQ(c.text(14), "calcolato diverso nella prima riga di DIDAH.CFG");
    EXPECT_EQ(c.rows[17], padded(" Premi un tasto per continuare - press any key to continue "));
}

// The same script with --video=cga: the page keeps its rows and its cursor position, and the mode
// in the header is what changes.
TEST_F(StartupRun, CalibrationWithoutEgaRunsOnTheCgaScreen) {
    ASSERT_EQ(run("key Space\nwait 2500\n", "--video=cga"), 0) << output;
    EXPECT_EQ(end->header, "mode CGA cursor 17 60");
    EXPECT_EQ(end->rows[6], padded("valore calcolato da mettere nella prima riga di DIDAH.CFG: 300 "));
}

TEST_F(StartupRun, KeyDuringTheCountEndsTheCalibrationThenTheModePageOnTheTextScreen) {
    // The x arrives 500 ms after the title was left, inside the first one-second count. The mode
    // page then stands on the text screen, whereas with a configured count it stays on the EGA
    // screen.
    ASSERT_EQ(run("key Space\nwait 500\nkey x\nwait 2500\n"), 0) << output;
    EXPECT_EQ(end->header, "mode TEXT cursor 15 1");
    EXPECT_EQ(end->text(2), "BATTERE IL TASTO CORRISPONDENTE ALLE SEGUENTI SELEZIONI :");
    // The user is told the number; the file is never written.
    EXPECT_FALSE(exists("DIDAH.CFG"));
}

// Entry 0 is screen row 1. The fourteen entries fill rows 1 to 14, which is why the cursor then
// waits on row 15.
const char* kModePage[] = {
    "",
    "BATTERE IL TASTO CORRISPONDENTE ALLE SEGUENTI SELEZIONI : ",
    "",
    "- 1 Ingresso da DSR della linea seriale",
    "    (il segnale deve essere una tensione alternata di frequenza audio).",
    "- 2 Ingresso da DSR tramite interfaccia alimentata da RTS e DTR.",
    "- 3 Lettura posizione tasto ALT della tastiera.",
    "- 4 Ingresso da pin 11 della porta parallela (std. TTL)",
    "     (il segnale deve essere una tensione continua ).",
    "- 5 Simulazione dei segnali ricevuti.",
    "- 6 RX TX con modem BAYCOM modificato per DIDAH.",
    "- 7 RX TX con modem BAYCOM modificato per DIDAH (logica complementata).",
    "- 8 Lettura degli elementi memorizzati nei file *.CWE.",
    "  ESC esci dal programma",
};

// The rows below the page are checked too, so remains of the title or of an echoed key would show
// up as a failure.
void expectModePage(const Snapshot& s) {
    for (int r = 1; r <= 14; ++r) EXPECT_EQ(s.rows[r], padded(kModePage[r - 1])) << "row " << r;
    for (int r = 15; r <= 25; ++r) EXPECT_EQ(s.text(r), "") << "row " << r;
}

TEST_F(StartupRun, ModePageRefusesOtherKeysAndEscReturnsToTheShell) {
    dir.write("DIDAH.CFG", config("300"));
    // The status is kept and checked apart because this run ends through Esc and not at the end of
    // its script; that too must give 0.
    const int status = run(
        "key Space\nwait 100\nsnapshot page.txt\n"
        "key 9\nwait 100\nsnapshot refused.txt\n"
        "key F1\nwait 100\nsnapshot f1.txt\n"
        "key Esc\nwait 1000\nsnapshot after.txt\n");
    EXPECT_EQ(status, 0) << output;
    // No calibration with a configured count: the page follows the title on the EGA screen.
    const Snapshot page = snap("page.txt");
    EXPECT_EQ(page.header, "mode EGA cursor 15 1");
    expectModePage(page);
    // A refused key, and F1 (not yet a help request), only redraw the page.
    EXPECT_EQ(snap("refused.txt").header, "mode EGA cursor 15 1");
    expectModePage(snap("refused.txt"));
    expectModePage(snap("f1.txt"));
    // Esc ended the program at once: the rest of the script never ran.
    EXPECT_FALSE(exists("after.txt"));
}

TEST_F(StartupRun, ChosenModeReachesTheTickLoopWithTheKeyUpAndPttOff) {
    dir.write("DIDAH.CFG", config("300"));
    ASSERT_EQ(run("key Space\nkey 5\nwait 1000\n", "--port-log=ports.txt"), 0) << output;
    // The comparison stops after the mode, since the cursor's place in the tick loop is not what
    // this test is about.
    EXPECT_EQ(end->header.substr(0, 9), "mode EGA ");
    EXPECT_NE(end->text(1), "") << "status line";
    EXPECT_FALSE(end->shows("BATTERE IL TASTO"));
    // Before the loop starts: DTR on and RTS off, pin 2 high and pin 3 low.
    const std::string log = dir.read("ports.txt");
    // The first entry of each kind is the one written at start-up; later entries could come from
    // the loop or from the end of the run.
    const size_t mcr = log.find(" MCR ");
    ASSERT_NE(mcr, std::string::npos) << log;
    // Eight characters take in the line end, so a longer value could not pass. Bit 0 of the modem
    // control register is DTR and bit 1 is RTS, so 01 means DTR on and RTS off.
    EXPECT_EQ(log.substr(mcr, 8), " MCR 01\n");
    const size_t lpt = log.find(" LPT ");
    ASSERT_NE(lpt, std::string::npos) << log;
    // Bit 0 of the parallel port's data drives pin 2 and bit 1 drives pin 3, so 01 is pin 2 high
    // and pin 3 low.
    EXPECT_EQ(log.substr(lpt, 8), " LPT 01\n");
}

TEST_F(StartupRun, TwelveValuesGiveTheDefaultsSoNoAutomaticOperation) {
    // Value 10 asks for automatic operation, but the twelfth value makes it a default again;
    // value 1 still spares the calibration.
    dir.write("DIDAH.CFG", config("300", "beacon", "extra ' twelfth\r\n"));
    // With eleven values, "beacon" and the same key 5 would bring up the responder question; here
    // the key must lead straight to the status line.
    ASSERT_EQ(run("key Space\nkey 5\nwait 1000\n"), 0) << output;
    EXPECT_FALSE(end->shows("RISPONDITORE"));
    EXPECT_FALSE(end->shows("autotaratura"));
    EXPECT_NE(end->text(1), "") << "status line";
}

// Shared by the runs with and without DIDAH.BCN. The answers are 1 for the responder and 3 with
// Enter for the beacon type. The last Space answers the press-any-key prompt when there is a file;
// without one the tick loop already has the keyboard.
const char* kBeaconScript =
    "key Space\nkey 5\nwait 100\nsnapshot responder.txt\n"
    "key 1\nwait 100\nsnapshot type.txt\n"
    "type 3\nkey Enter\nwait 100\nsnapshot beacon.txt\n"
    "key Space\nwait 1000\n";

TEST_F(StartupRun, ResponderAndBeaconQuestionsWithABeaconFile) {
    dir.write("DIDAH.CFG", config("300", "beacon"));
    // Lines that begin with an apostrophe and the empty line are passed over. The 5 is the period
    // in minutes, and two lines remain as messages, hence the count of 2 checked below. The second
    // keeps its leading blank.
    dir.write("DIDAH.BCN", "' beacon\r\n5\r\nvvv de ik1abc\r\n\r\n' comment\r\n qrv @\r\n");
    ASSERT_EQ(run(kBeaconScript), 0) << output;

    const Snapshot q = snap("responder.txt");
    // The mode page ends on row 14, so the chosen digit is echoed on row 15.
    EXPECT_EQ(q.text(15), "5");
    EXPECT_EQ(q.text(16), "");
    EXPECT_EQ(q.rows[17], padded("Battere  1 per inserire RISPONDITORE, se no un tasto qualunque "));
    // The question is 63 characters long with its closing blank, so the cursor waits in column 64.
    EXPECT_EQ(q.header, "mode EGA cursor 17 64");

    const Snapshot t = snap("type.txt");
    EXPECT_EQ(t.text(17), "Battere  1 per inserire RISPONDITORE, se no un tasto qualunque 1");
    EXPECT_EQ(t.rows[18], padded("Seleziona tipo  BEACON seguita da CR: 0= escluso, 1=cw+fm, 2=fm, 3=cw ? "));

    // Thirty-two rows were written, so the screen has scrolled by seven.
    const Snapshot b = snap("beacon.txt");
    // The question stood on row 18 in type.txt. After 32 - 25 = 7 rows of scrolling it is on row
    // 11, now with the answer 3 behind it.
    EXPECT_EQ(b.text(11), "Seleziona tipo  BEACON seguita da CR: 0= escluso, 1=cw+fm, 2=fm, 3=cw ? 3");
    EXPECT_EQ(b.text(12), "");
    EXPECT_EQ(b.rows[13], padded("mumero righe messaggi lette  2 "));
    EXPECT_EQ(b.text(14), "");
    EXPECT_EQ(b.rows[15], padded("periodicita' beacon minuti  5 "));
    EXPECT_EQ(b.text(16), "vvv de ik1abc");
    EXPECT_EQ(b.text(17), " qrv @");
    for (int r = 18; r <= 24; ++r) EXPECT_EQ(b.text(r), "") << r;
    EXPECT_EQ(b.rows[25], padded(" Premi un tasto per continuare - press any key to continue "));
    EXPECT_EQ(b.header, "mode EGA cursor 25 60");

    // The last Space of the script has answered the prompt, and the tick loop has replaced the
    // page with its own screen.
    EXPECT_NE(end->text(1), "") << "status line";
    EXPECT_FALSE(end->shows("Premi un tasto"));
}

TEST_F(StartupRun, AnEmptyBeaconTypeIsAskedAgainWithTheQuestionMarkAlone) {
    dir.write("DIDAH.CFG", config("300", "beacon"));
    // The n declines the responder, so the beacon type is the question that receives the bare
    // Enter.
    ASSERT_EQ(run("key Space\nkey 5\nwait 100\nkey n\nwait 100\nkey Enter\nwait 100\n"
                  "snapshot empty.txt\ntype 0\nkey Enter\nwait 100\nsnapshot zero.txt\n"),
              0)
        << output;
    // Enter alone is no beacon type: refused, and only "? " comes again.
    const Snapshot e = snap("empty.txt");
    EXPECT_EQ(e.text(18), "Seleziona tipo  BEACON seguita da CR: 0= escluso, 1=cw+fm, 2=fm, 3=cw ?");
    EXPECT_EQ(e.text(19), "Redo from start");
    EXPECT_EQ(e.rows[20], padded("? "));
    // The new prompt is two characters long, so the answer is typed from column 3.
    EXPECT_EQ(e.header, "mode EGA cursor 20 3");
    // The type 0 then taken: no beacon, the press-any-key text.
    const Snapshot z = snap("zero.txt");
    // The second answer stands behind the bare "? ", and no other "Redo from start" comes between
    // it and the prompt.
    EXPECT_EQ(z.text(20), "? 0");
    EXPECT_TRUE(z.shows("Premi un tasto per continuare"));
}

TEST_F(StartupRun, MissingBeaconFileGoesStraightToTheTickLoop) {
    // No DIDAH.BCN is written here; that is the one difference in set-up from the run with a
    // beacon file.
    dir.write("DIDAH.CFG", config("300", "beacon"));
    ASSERT_EQ(run(kBeaconScript), 0) << output;
    // No count, no press-any-key wait: right after Enter the tick loop is running.
    const Snapshot b = snap("beacon.txt");
    EXPECT_FALSE(b.shows("mumero righe"));
    EXPECT_FALSE(b.shows("Premi un tasto"));
    EXPECT_NE(b.text(1), "") << "status line";
    EXPECT_EQ(b.header.substr(0, 9), "mode EGA ");
}

// A beacon chosen without its file has nothing to send: the quiet channel is never keyed.
TEST_F(StartupRun, MissingBeaconFileLeavesTheTransmitterAlone) {
    dir.write("DIDAH.CFG", config("300", "beacon"));
    // Twenty seconds of quiet in mode 1 give a beacon of type 3 time to key the lines, if it were
    // going to.
    ASSERT_EQ(run("key Space\nkey 1\nkey n\ntype 3\nkey Enter\nwait 20000\n", "--port-log=ports.txt"), 0)
        << output;
    std::istringstream log(dir.read("ports.txt"));
    std::vector<std::string> changes;
    for (std::string line; std::getline(log, line);) {
        // A log line starts with its time in milliseconds. std::stod reads that number and stops
        // at the blank before the register name.
        const double ms = std::stod(line);
        if (ms < 20000) changes.push_back(line);  // the end of the run puts the lines at rest
    }
    // Only start-up's key-up writes.
    ASSERT_EQ(changes.size(), 2u) << dir.read("ports.txt");
    // Cutting at the first blank drops the time, so the check does not depend on when the write
    // took place.
    EXPECT_EQ(changes[0].substr(changes[0].find(' ')), " MCR 01");
    EXPECT_EQ(changes[1].substr(changes[1].find(' ')), " LPT 01");
}

TEST_F(StartupRun, BeaconTypeZeroWaitsForAKeyWithoutReadingTheFile) {
    dir.write("DIDAH.CFG", config("300", "beacon"));
    // The file exists, so it is type 0 and not a missing file that keeps its text off the screen.
    dir.write("DIDAH.BCN", "5\r\nnot read\r\n");
    ASSERT_EQ(run("key Space\nkey 7\nkey Enter\ntype 0\nkey Enter\nwait 100\n"), 0) << output;
    // Enter as the responder answer is shown as a line end of its own: one empty row.
    EXPECT_EQ(end->text(17), "Battere  1 per inserire RISPONDITORE, se no un tasto qualunque");
    EXPECT_EQ(end->text(18), "");
    EXPECT_EQ(end->text(19), "Seleziona tipo  BEACON seguita da CR: 0= escluso, 1=cw+fm, 2=fm, 3=cw ? 0");
    // The prompt stands on the row right after the type question, which leaves no row for a
    // message count, a period or the file's text.
    EXPECT_EQ(end->rows[20], padded(" Premi un tasto per continuare - press any key to continue "));
}

// The three x keys turn pages 1 to 3, where a blank would leave the help at once. Each snapshot is
// taken before the key that turns its page.
const char* kHelpScript =
    "key Space\nkey 5\nwait 500\n"
    "key F1\nwait 100\nsnapshot help1.txt\n"
    "key x\nwait 100\nsnapshot help2.txt\n"
    "key x\nwait 100\nsnapshot help3.txt\n"
    "key x\nwait 100\nsnapshot help4.txt\n"
    "key Space\nwait 200\n";

TEST_F(StartupRun, HelpShowsFourPagesAndGivesTheScreenBack) {
    dir.write("DIDAH.CFG", config("300"));
    ASSERT_EQ(run(kHelpScript), 0) << output;

    const Snapshot p1 = snap("help1.txt");
    EXPECT_EQ(p1.header.substr(0, 9), "mode EGA ");
    EXPECT_EQ(p1.rows[2], padded(" F1  HELP "));
    // This text is exactly 80 characters long, so the whole row is compared without padding.
    EXPECT_EQ(p1.rows[18],
              " F9   aumenta la velocita' di ricezione (diminuisci lunghezza della unita' base)");
    EXPECT_EQ(p1.text(19), " F10  diminuisci la velocita'  di ricezione");
    EXPECT_EQ(p1.text(21), " ESC (con maiuscole disinserite)     termina il programma");
    EXPECT_EQ(p1.text(23), " PER USCIRE DALL'HELP BATTERE SPAZIO, PER CONTINUARE UN ALTRO TASTO");

    const Snapshot p2 = snap("help2.txt");
    EXPECT_EQ(p2.text(1), " Significato dei simboli speciali visualizzati:");
    // The rows with £ and accented letters are compared through text(), because their UTF-8 bytes
    // outnumber their columns and padded() would come out wrong.
    EXPECT_EQ(p2.text(9), "   £  (PPPLP SN )  riconoscimento (capito).");
    EXPECT_EQ(p2.text(16), "   PLPL à, LLLP ò, PPLL ù, LLLL CH, PPLPP è");
    EXPECT_EQ(p2.text(23), " PER USCIRE DALL'HELP BATTERE SPAZIO, PER CONTINUARE UN ALTRO TASTO");

    // Page 3 lists the lines that F8 and a digit send.
    const Snapshot p3 = snap("help3.txt");
    EXPECT_EQ(p3.text(2), " Scritte predefinite richiamabili in trasmissione con F8");
    EXPECT_EQ(p3.text(6), "  CIFRA     SCRITTA PREDEFINITA");
    // The predefined lines are filled in from the call, name and place in DIDAH.CFG. The place is
    // written there as San@Remo, and the @ appears here as a blank.
    EXPECT_EQ(p3.text(8), "   1      cq cq C cq de IK1ABC IK1ABC k@");
    EXPECT_EQ(p3.text(9), "   2     = name is Mario  Mario  =");
    EXPECT_EQ(p3.rows[10], padded("   3     = qth is San Remo  San Remo  = "));
    EXPECT_EQ(p3.text(11), "   4     IK1ABC");
    // This footer has no blank after its comma, unlike those of pages 1 and 2, and the comparison
    // is exact.
    EXPECT_EQ(p3.text(23), " PER USCIRE DALL'HELP BATTERE SPAZIO,PER CONTINUARE UN ALTRO TASTO");

    const Snapshot p4 = snap("help4.txt");
    EXPECT_EQ(p4.text(1), "PORTA PARALLELA: (std. TTL)");
    EXPECT_EQ(p4.text(18), "  connettore     9 pin     5   3    4  7   6");
    EXPECT_EQ(p4.text(20), "       PREMERE UN TASTO QUALUNQUE PER USCIRE DALL'HELP");

    // The blank on page 4 leaves too; the trace screen comes back, the pages are gone.
    EXPECT_EQ(end->header.substr(0, 9), "mode EGA ");
    EXPECT_NE(end->text(1), "") << "status line";
    EXPECT_FALSE(end->shows("DALL'HELP"));
    EXPECT_FALSE(end->shows("PORTA"));
}

// On a CGA station the help pages take the text screen, and leaving them has to bring the CGA mode
// back. The Space is pressed on page 1, so this run also covers leaving before the last page.
TEST_F(StartupRun, HelpWithoutEgaUsesTheTextScreen) {
    dir.write("DIDAH.CFG", config("300"));
    ASSERT_EQ(run("key Space\nkey 5\nwait 500\nkey F1\nwait 100\nsnapshot help1.txt\n"
                  "key Space\nwait 200\n",
                  "--video=cga"),
              0)
        << output;
    const Snapshot p1 = snap("help1.txt");
    EXPECT_EQ(p1.header.substr(0, 10), "mode TEXT ");
    EXPECT_EQ(p1.rows[2], padded(" F1  HELP "));
    EXPECT_EQ(end->header.substr(0, 9), "mode CGA ");
    EXPECT_FALSE(end->shows("DALL'HELP"));
}

}  // namespace
