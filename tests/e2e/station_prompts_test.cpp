// What the station line says in English of each page and question while the 80x25 screen shows
// its Italian: the prompt standing when each key of a run arrives, and the answer to a Y typed
// where the screen's yes is S.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/headless/script.h"
#include "platform/runtime.h"
#include "platform/station_line.h"
#include "platform/station_status.h"
#include "station/station.h"
#include "support/test_support.h"

namespace {

// Plays a script and notes, as each line of it is carried out, what the station line asks.
class PromptWatch final : public platform::FrontEnd {
public:
    explicit PromptWatch(const std::string& script) : lines_(headless::parseScript(script)), script_(lines_) {}
    int64_t nextDueNs() override { return script_.nextDueNs(); }
    // One line at a time, each with the prompt that stood when it came.
    void deliverDue(int64_t nowNs) override {
        while (next_ < lines_.lines.size() && lines_.lines[next_].dueNs <= nowNs) {
            seen.push_back(platform::stationPromptText(platform::stationStatus()));
            script_.deliverDue(lines_.lines[next_++].dueNs);
        }
        script_.deliverDue(nowNs);
    }
    bool finished() override { return script_.finished(); }
    void waitForInput(int64_t) override {}
    std::vector<std::string> seen;

private:
    headless::Script lines_;
    headless::ScriptFrontEnd script_;
    size_t next_ = 0;
};

struct Step {
    const char* line;    // one script line; each is followed by a wait
    const char* prompt;  // how the prompt standing when it arrives begins; nullptr for a wait
};

// Runs the steps from a fresh machine in `dir` and checks the prompt at each.
void expectPrompts(const std::vector<Step>& all, int waitMs = 500) {
    std::string script;
    std::vector<Step> steps;
    for (const Step& s : all) {
        script += std::string(s.line) + "\nwait " + std::to_string(waitMs) + "\n";
        if (s.prompt) steps.push_back(s);
    }
    PromptWatch watch(script);
    platform::attachFrontEnd(&watch);
    try {
        didah::runProgram();
    } catch (const platform::RunEnd&) {
    } catch (const platform::ProgramExit&) {
    }
    platform::attachFrontEnd(nullptr);
    ASSERT_EQ(watch.seen.size(), steps.size()) << testing::PrintToString(watch.seen);
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(watch.seen[i].rfind(steps[i].prompt, 0), 0u)
            << "step " << i + 1 << " (" << steps[i].line << "): the line says \"" << watch.seen[i] << "\"";
}

const char* stationConfig =
    "300 '\r\n1 '\r\n1 '\r\n1 '\r\n1 '\r\n0 '\r\nn0call '\r\nmario '\r\nroma '\r\nno '\r\nx '\r\n";

}  // namespace

TEST(StationPrompts, EveryPageAndEntryIsSaidInEnglish) {
    testsupport::TempDir dir;
    testsupport::freshMachine();
    // No DIDAH.CFG: the calibration comes after the title.
    expectPrompts({
        {"key Space", "Title page: any key goes on"},
        {"wait 2500", nullptr},
        {"key x", "Calibration done: write 300 (then a blank) as the first value of DIDAH.CFG"},
        {"key x", "Mode page, choose the input: 1 a tone on the serial port's DSR"},
        // "VALORE ERRATO": the page is shown again, and so is its English.
        {"key 5", "Mode page, choose the input"},
        {"key F1", "F1 help pages, F6 receive/transmit"},
        {"key x", "Help page 1 of 4, the function keys"},
        {"key x", "Help page 2 of 4, the signs the decoder shows"},
        {"key x", "Help page 3 of 4, the predefined lines"},
        {"key x", "Help page 4 of 4, the wiring"},
        {"key F2", "F1 help pages"},
        {"type 20", "Receive unit (L.U.RICEZ.)"},
        {"key Enter", "Receive unit"},
        {"key F3", "F1 help pages"},
        {"key Enter", "Noise filter (N. FILTRAGGIO)"},
        {"type 5", "Noise filter"},
        {"key Enter", "Noise filter"},
        {"key F7", "F1 help pages"},
        {"key Enter", "Line to keep"},
        {"key Shift+F7", "F1 help pages"},
        {"key Enter", "Text file to send"},
        {"key F6", "F1 help pages"},
        {"key F2", "F1 help pages"},
        {"type 20", "Transmit unit (L.U.TRASM.)"},
        {"key Enter", "Transmit unit"},
        {"key F8", "F1 help pages"},
        {"key 9", "F8: a digit 1 to 4 sends that predefined line"},
        {"key F6", "F1 help pages"},
        {"key Esc", "F1 help pages"},
        {"key y", "Exit dialogue: save what was kept? S = yes, N = no"},
        {"key s", "Exit dialogue: save what was kept?"},
        {"type PROVA", "Save: type the file name without an extension"},
        {"key Enter", "Save: type the file name"},
        {"key y", "Exit dialogue: S = quit, any other key = carry on"},
        {"key Esc", "F1 help pages"},
        {"key n", "Exit dialogue: save what was kept?"},
        {"key s", "Exit dialogue: S = quit"},
    });
    EXPECT_NE(dir.read("PROVA.CWE"), "");
    // Each Y was answered: the first question waits on for S or N, the second carried on.
    const std::vector<std::string> recent = platform::recentNotices(platform::stationStatus(), 8);
    int answers = 0;
    for (const std::string& n : recent) {
        if (n == "Y is no answer here: S (sì) saves what was kept, N does not") ++answers;
        if (n.rfind("The Y carried on: the key that quits is S (sì)", 0) == 0) ++answers;
    }
    EXPECT_EQ(answers, 2) << testing::PrintToString(recent);
}

TEST(StationPrompts, TheElementFileReplayIsSaidInEnglish) {
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    dir.write("REC.CWE", "100\r\n-100\r\n300\r\n-300\r\n100\r\n-100\r\n");
    testsupport::freshMachine();
    expectPrompts({
        {"key Space", "Title page"},
        {"key 8", "Mode page"},
        {"type REC", "Input mode 8: type the name of the element file to replay"},
        {"key Enter", "Input mode 8"},
        {"key y", "Filter the isolated disturbances out? S = yes, any other key = no"},
        {"key s", "Replay: show the elements as vertical segments? S = yes"},
        {"key x", "Replay: any key starts it"},
        {"key Space", "Replay: Space pauses and shows the position, P asks for a position, U ends"},
        {"key p", "Replay paused at the position shown: P = type a new position"},
        {"type 2", "Replay position: type the number of the element"},
        {"key Enter", "Replay position"},
        {"key u", "Replay: Space pauses"},
        // U is read once the element being replayed is over.
        {"wait 2000", nullptr},
        {"type REC", "Input mode 8: type the name"},
    });
}
