// The terminal front end on a pseudo-terminal: Ctrl+C asks the program to end (the exit
// dialogue), and a terminal that hangs up ends the run without asking.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "frontends/terminal/terminal_front_end.h"
#include "platform/events.h"
#include "platform/machine.h"
#include "platform/station_line.h"
#include "support/test_support.h"

namespace {

// A pseudo-terminal whose screen side is read and thrown away, as a terminal emulator would
// show it.
class Terminal {
public:
    Terminal() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
        reader_ = std::thread([this] {
            char buf[4096];
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                    if (::read(master_, buf, sizeof buf) <= 0) break;
                }
            }
        });
    }
    ~Terminal() {
        hangUp();
        if (slave_ >= 0) close(slave_);
    }
    int slave() const { return slave_; }
    void type(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    // The terminal's window closed: its side of the pair goes away.
    void hangUp() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

private:
    int master_ = -1, slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

class TerminalFrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::freshMachine();
        platform::bindEvent(platform::Event::Esc, [this] { ++dialogues; });
        platform::enableEvent(platform::Event::Esc, true);
        frontEnd = std::make_unique<terminal::TerminalFrontEnd>(term.slave(), term.slave());
    }
    // Delivers what the terminal sent until `done` holds or a generous time has passed.
    template <class F>
    bool deliverUntil(F done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            frontEnd->deliverDue(0);
            platform::detail::serviceCloseRequests();
            platform::serviceEvents();
            if (!done()) usleep(10'000);
        }
        return done();
    }
    int dialogues = 0;
    Terminal term;
    std::unique_ptr<terminal::TerminalFrontEnd> frontEnd;
};

}  // namespace

TEST_F(TerminalFrontEndTest, CtrlCOpensTheExitDialogueAndTheRunGoesOn) {
    term.type("\x03");
    EXPECT_TRUE(deliverUntil([&] { return dialogues > 0; }));
    EXPECT_EQ(dialogues, 1);
    EXPECT_FALSE(frontEnd->finished());
    EXPECT_EQ(frontEnd->lostReason(), "");
    EXPECT_EQ(platform::inkey(), "") << "Ctrl+C is no key for the program";
}

TEST_F(TerminalFrontEndTest, ATerminalThatHangsUpIsGone) {
    frontEnd->deliverDue(0);
    EXPECT_EQ(frontEnd->lostReason(), "");
    term.hangUp();
    EXPECT_TRUE(deliverUntil([&] { return !frontEnd->lostReason().empty(); }));
    EXPECT_EQ(frontEnd->lostReason(), "the terminal is gone");
    EXPECT_EQ(dialogues, 0);
}

TEST(TerminalStationRows, EachTerminalHeightGetsItsLayout) {
    platform::StationStatus s;
    s.bindings = {{"COM1", "/dev/ttyUSB0"}, {"LPT1", "not connected"}};  // before reception starts
    s.notices = {{"first notice", 0, false}, {"second notice", 1, false}, {"third notice", 2, false}};
    s.prompts = {{"Mode page, choose the input: 1 a tone on the serial port's DSR, 2 the same, powered by RTS/DTR, 3 Alt "
                  "as straight key, 4 level on LPT pin 11, 5 simulated signal (try it), 6 BayCom modem, 7 BayCom "
                  "inverted, 8 replay .CWE; Esc quits",
                  "", false, false}};
    const int64_t later = 100 * platform::noticeHoldNs;
    // 25 rows: all of them the screen's.
    EXPECT_TRUE(terminal::stationRows(s, 25, 80, later).empty());
    // 26: one row, the question first.
    const auto one = terminal::stationRows(s, 26, 80, later);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].rfind("Mode page, choose the input: 1 a tone", 0), 0u) << one[0];
    // 27: the state, then the question with the notice shown.
    const auto two = terminal::stationRows(s, 27, 200, later);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], "COM1 /dev/ttyUSB0 | LPT1 not connected");
    EXPECT_EQ(two[1].rfind("Mode page", 0), 0u);
    // 30 at 80 columns: the question over the rows it needs, broken at blanks, and the newest notice.
    const auto five = terminal::stationRows(s, 30, 80, later);
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ(five[1].rfind("Mode page, choose the input: 1 a tone on the serial port's DSR, 2 the same,", 0), 0u)
        << five[1];
    std::string joined = five[1] + " " + five[2] + " " + five[3];
    EXPECT_EQ(joined.find("Esc quits"), joined.size() - 9) << joined;
    EXPECT_EQ(five[4], "third notice");
    for (const std::string& row : five) EXPECT_LE(platform::displayWidth(row), 80u) << row;
    // Without a question its row stays, empty, and the notices follow newest first.
    s.prompts.clear();
    const auto plain = terminal::stationRows(s, 30, 80, later);
    EXPECT_EQ(plain, (std::vector<std::string>{"COM1 /dev/ttyUSB0 | LPT1 not connected", "", "third notice",
                                               "second notice", "first notice"}));
}
