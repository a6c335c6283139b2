// The tty host against a fake serial driver: what the UART's registers do to DTR, RTS and break,
// how delta DSR is counted by each kind of driver, and a device pulled out while in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/devices/uart8250.h"
#include "platform/hosts/port_lock.h"
#include "platform/hosts/tty_serial_host.h"
#include "platform/tty_fake_kernel.h"

using platform::TtySerialHost;
using platform::Uart8250;
using ttytest::FakeTtyKernel;
using Counting = TtySerialHost::DsrCounting;

namespace {

// A UART wired to a tty host on the fake driver.
struct Station {
    explicit Station(std::shared_ptr<FakeTtyKernel> k = std::make_shared<FakeTtyKernel>()) : kernel(std::move(k)) {
        kernel->defaultAttributes();
        auto owned = std::make_unique<TtySerialHost>("COM1", "/dev/ttyUSB0", kernel);
        host = owned.get();
        uart = std::make_unique<Uart8250>(std::move(owned));
    }
    void mcr(uint8_t v) { uart->write(Uart8250::mcrOffset, v, 0); }
    void lcr(uint8_t v) { uart->write(Uart8250::lcrOffset, v, 0); }
    uint8_t msr() { return uart->read(Uart8250::msrOffset); }
    bool delta() { return (msr() & Uart8250::msrDeltaDsr) != 0; }

    std::shared_ptr<FakeTtyKernel> kernel;
    TtySerialHost* host;
    std::unique_ptr<Uart8250> uart;
};

// A driver that refuses TIOCMIWAIT is found out when the waiter's first wait comes back refused;
// reads until then still count by the waiter.
void untilCountingSettles(Station& s, Counting expected) {
    for (int i = 0; i < 10000 && s.host->counting() != expected; ++i) {
        s.host->dsrChangeCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::shared_ptr<FakeTtyKernel> driver(bool icount, bool counts, bool miwait) {
    auto k = std::make_shared<FakeTtyKernel>();
    k->countsInKernel = icount;
    k->countUpdates = counts;
    k->waitsForChanges = miwait;
    return k;
}

}  // namespace

TEST(TtyHost, OpeningDropsPttKeepsTheKeyUpAndSetsTheLineUpForKeying) {
    Station s;
    FakeTtyKernel& k = *s.kernel;
    EXPECT_TRUE(k.openFlags() & O_NONBLOCK);
    EXPECT_TRUE(k.openFlags() & O_NOCTTY);
    // The port is locked first; then the very first request takes RTS (push-to-talk) down,
    // before anything else is asked; DTR, which the kernel raised, is the key up of the
    // standard interfaces and stays on.
    ASSERT_GE(k.requests().size(), 3u);
    EXPECT_EQ(k.requests()[0], FakeTtyKernel::lockRequest);
    EXPECT_EQ(k.requests()[1], static_cast<unsigned long>(TIOCMBIC));
    EXPECT_EQ(k.requests()[2], static_cast<unsigned long>(TIOCMBIS));
    EXPECT_TRUE(k.dtr());
    EXPECT_FALSE(k.rts());
    EXPECT_FALSE(k.inBreak());

    const termios t = k.attributes();
    EXPECT_TRUE(t.c_cflag & HUPCL) << "a process killed outright would leave the lines where they were";
    EXPECT_FALSE(t.c_cflag & CRTSCTS) << "the driver would move RTS itself";
    EXPECT_FALSE(t.c_cflag & CREAD);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_FALSE(t.c_iflag & IXOFF) << "XOFF on TXD would key the line";
    EXPECT_FALSE(t.c_lflag & ECHO);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600)) << "the speed stays: B0 would drop DTR";
}

TEST(TtyHost, ModemControlWritesBecomeDtrAndRtsWithOneRequestPerChangedDirection) {
    Station s;
    struct Step {
        uint8_t mcr;
        bool dtr, rts;
        size_t requests;  // ioctls the write costs
    };
    // Start-up's key up (as the open left the lines), PTT on (F6), a keyed dot, key up, back
    // to receiving, the BayCom key-down value, both lines off, the interface power of mode 2.
    const Step steps[] = {{0x01, true, false, 0},  {0x03, true, true, 1},  {0x02, false, true, 1},
                          {0x03, true, true, 1},   {0x01, true, false, 1}, {0x01, true, false, 0},
                          {0x02, false, true, 2},  {0x00, false, false, 1}, {0x02, false, true, 1}};
    uint8_t previous = 0xFF;
    for (const Step& step : steps) {
        const size_t before = s.kernel->requestCount();
        s.mcr(step.mcr);
        SCOPED_TRACE(testing::Message() << "MCR " << int(previous) << " -> " << int(step.mcr));
        EXPECT_EQ(s.kernel->dtr(), step.dtr);
        EXPECT_EQ(s.kernel->rts(), step.rts);
        // An unchanged register never reaches the host; a changed one costs only its lines.
        if (step.mcr != previous) {
            EXPECT_EQ(s.kernel->requestCount() - before, step.requests);
        }
        previous = step.mcr;
    }
}

TEST(TtyHost, TheBreakBitHoldsTxdInBreak) {
    Station s;
    const std::pair<uint8_t, bool> steps[] = {{0x00, false}, {0x40, true}, {0x43, true}, {0x03, false},
                                              {0x40, true},  {0x00, false}};
    for (const auto& [lcr, brk] : steps) {
        s.lcr(lcr);
        EXPECT_EQ(s.kernel->inBreak(), brk) << "LCR " << int(lcr);
    }
}

TEST(TtyHost, DeltaDsrCatchesAPulseBetweenTwoReadsWhereTheDriverCanSeeIt) {
    struct Case {
        const char* driver;
        bool icount, counts, miwait;
        Counting counting;
        bool pulseSeen;  // a change that came and went between two reads
    };
    const Case cases[] = {
        {"counting driver", true, true, true, Counting::Kernel, true},
        {"no TIOCGICOUNT", false, false, true, Counting::WaitThread, true},
        {"neither", false, false, false, Counting::Level, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        Station s(driver(c.icount, c.counts, c.miwait));
        FakeTtyKernel& k = *s.kernel;
        int returns = 0;
        auto settle = [&] {
            // The waiter must have seen the change before the program reads.
            if (c.counting == Counting::WaitThread) k.awaitWaiterAfter(++returns);
        };
        if (c.counting == Counting::WaitThread) k.awaitWaiterAfter(0);
        untilCountingSettles(s, c.counting);
        EXPECT_EQ(s.host->counting(), c.counting);
        EXPECT_FALSE(s.delta()) << "nothing moved";

        k.setDsr(true);
        settle();
        uint8_t status = s.msr();
        EXPECT_TRUE(status & Uart8250::msrDeltaDsr);
        EXPECT_TRUE(status & Uart8250::msrDsr);
        EXPECT_FALSE(s.delta()) << "a read clears the delta bit";

        k.pulseDsr();
        settle();
        status = s.msr();
        EXPECT_EQ((status & Uart8250::msrDeltaDsr) != 0, c.pulseSeen);
        EXPECT_TRUE(status & Uart8250::msrDsr);

        k.setDsr(false);
        settle();
        status = s.msr();
        EXPECT_TRUE(status & Uart8250::msrDeltaDsr) << "a steady change is seen by every driver";
        EXPECT_FALSE(status & Uart8250::msrDsr);
    }
}

TEST(TtyHost, ADriverThatAnswersButNeverCountsIsFoundOutAndTheWaiterCounts) {
    Station s(driver(true, false, true));
    FakeTtyKernel& k = *s.kernel;
    EXPECT_EQ(s.host->counting(), Counting::Kernel);
    // The level is looked at again within a quarter of a second of reads, count or no count.
    for (bool level : {true, false}) {
        k.setDsr(level);
        for (int i = 0; i < TtySerialHost::levelCheckReads; ++i) s.msr();
    }
    EXPECT_EQ(s.host->counting(), Counting::WaitThread);
    k.awaitWaiterAfter(0);
    s.msr();
    k.pulseDsr();
    k.awaitWaiterAfter(1);
    EXPECT_TRUE(s.msr() & Uart8250::msrDeltaDsr) << "a pulse between reads now counts";
}

TEST(TtyHost, WithACountingDriverAQuietLineCostsOneRequestARead) {
    Station s;
    FakeTtyKernel& k = *s.kernel;
    ASSERT_EQ(s.host->counting(), Counting::Kernel);
    auto requestsOf = [&](unsigned long request, size_t from) {
        const auto r = k.requests();
        return std::count(r.begin() + static_cast<long>(from), r.end(), request);
    };
    s.msr();
    size_t from = k.requestCount();
    const int reads = 10 * TtySerialHost::levelCheckReads;
    for (int i = 0; i < reads; ++i) EXPECT_EQ(s.msr() & (Uart8250::msrDsr | Uart8250::msrDeltaDsr), 0);
    EXPECT_EQ(requestsOf(TIOCGICOUNT, from), reads);
    EXPECT_EQ(requestsOf(TIOCMGET, from), 10) << "the level only once every " << TtySerialHost::levelCheckReads;
    EXPECT_EQ(k.requestCount() - from, static_cast<size_t>(reads + 10));

    // A counted change: the very next read has the new level, as a BayCom mode needs it.
    from = k.requestCount();
    k.setDsr(true);
    EXPECT_EQ(s.msr() & (Uart8250::msrDsr | Uart8250::msrDeltaDsr), Uart8250::msrDsr | Uart8250::msrDeltaDsr);
    EXPECT_EQ(requestsOf(TIOCMGET, from), 1);
    EXPECT_EQ(s.msr() & (Uart8250::msrDsr | Uart8250::msrDeltaDsr), Uart8250::msrDsr);
    k.setDsr(false);
    EXPECT_EQ(s.msr() & (Uart8250::msrDsr | Uart8250::msrDeltaDsr), Uart8250::msrDeltaDsr);
}

TEST(TtyHost, AWaiterThatTheDriverRefusesFallsBackToLevels) {
    Station s(driver(false, false, false));
    EXPECT_EQ(s.host->counting(), Counting::WaitThread) << "TIOCMIWAIT is tried first";
    untilCountingSettles(s, Counting::Level);
    EXPECT_EQ(s.host->counting(), Counting::Level);
    const uint64_t before = s.host->dsrChangeCount();
    s.kernel->setDsr(true);
    EXPECT_EQ(s.host->dsrChangeCount(), before + 1);
    EXPECT_TRUE(s.host->dsr());
    EXPECT_EQ(s.host->dsrChangeCount(), before + 1) << "the count only grows with changes";
}

TEST(TtyHost, ADevicePulledOutIsReportedOnceAndThePortGoesOnUnconnected) {
    struct Case {
        const char* during;
        bool icount;  // without it, the waiter is the first to hear of the loss
        void (*use)(Station&);
    };
    const Case cases[] = {
        {"keying", true, [](Station& s) { s.mcr(0x02); }},
        {"break", true, [](Station& s) { s.lcr(0x40); }},
        {"reading DSR", true, [](Station& s) { s.msr(); }},
        {"waiting for DSR", false, [](Station& s) { s.msr(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.during);
        Station s(driver(c.icount, c.icount, true));
        s.mcr(0x03);
        if (!c.icount) s.kernel->awaitWaiterAfter(0);
        s.kernel->unplug();
        testing::internal::CaptureStderr();
        c.use(s);
        for (int i = 0; i < 3; ++i) {  // everything afterwards
            s.mcr(i % 2 ? 0x02 : 0x01);
            s.lcr(i % 2 ? 0x40 : 0x00);
            s.msr();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(s.host->connected());
        EXPECT_TRUE(s.kernel->closed());
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("COM1: /dev/ttyUSB0 has gone"), std::string::npos) << said;
        // Unconnected: DSR low, no change, and nothing more asked of the driver.
        const size_t requests = s.kernel->requestCount();
        EXPECT_EQ(s.msr(), 0);
        s.mcr(0x00);
        EXPECT_EQ(s.kernel->requestCount(), requests);
    }
}

TEST(TtyHost, ADriverWithoutBreakIsSaidOnceAndKeyingGoesOn) {
    auto k = std::make_shared<FakeTtyKernel>();
    k->breakWorks = false;
    Station s(k);
    testing::internal::CaptureStderr();
    for (uint8_t v : {0x40, 0x00, 0x40, 0x00}) s.lcr(v);
    s.mcr(0x02);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("cannot hold TXD in break"), std::string::npos) << said;
    EXPECT_TRUE(s.host->connected());
    EXPECT_TRUE(k->rts());
}

TEST(TtyHost, AHostThatGoesAwayLeavesTheKeyUpAndPttOff) {
    struct Case {
        const char* what;
        bool driven;
        bool dtrAfter;
    };
    // Key down with PTT on and TXD in break; and a port whose modem control was never written,
    // which keeps DTR as the open left it, on (key up).
    for (const Case& c : {Case{"keyed", true, true}, Case{"never driven", false, true}}) {
        SCOPED_TRACE(c.what);
        auto k = std::make_shared<FakeTtyKernel>();
        k->defaultAttributes();
        const termios found = k->attributes();
        {
            Station s(k);
            if (c.driven) s.mcr(0x02);
            s.lcr(0x40);
            EXPECT_TRUE(k->inBreak());
            EXPECT_TRUE(k->exclusive()) << "no other program opens the port meanwhile";
        }
        EXPECT_EQ(k->dtr(), c.dtrAfter);
        EXPECT_FALSE(k->rts());
        EXPECT_FALSE(k->inBreak());
        EXPECT_FALSE(k->exclusive()) << "the port is free for others again";
        EXPECT_TRUE(k->closed());
        EXPECT_EQ(k->attributes().c_cflag, found.c_cflag & ~static_cast<tcflag_t>(CRTSCTS))
            << "the settings found, HUPCL included, but the flow control that would move RTS";
        EXPECT_EQ(k->attributes().c_lflag, found.c_lflag);
    }
}

TEST(TtyHost, OpenFailuresCarryTheirErrno) {
    for (int error : {ENOENT, EACCES, EIO}) {
        auto k = std::make_shared<FakeTtyKernel>();
        k->openError = error;
        try {
            TtySerialHost host("COM2", "/dev/ttyS1", k);
            ADD_FAILURE() << "opened despite errno " << error;
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), error);
            EXPECT_NE(std::string(e.what()).find("/dev/ttyS1"), std::string::npos);
        }
    }
    // TIOCEXCL refusing an ordinary user: the port is in use.
    auto busy = std::make_shared<FakeTtyKernel>();
    busy->openError = EBUSY;
    EXPECT_THROW(TtySerialHost("COM2", "/dev/ttyS1", busy), platform::PortInUse);
    auto k = std::make_shared<FakeTtyKernel>();
    k->hasModemLines = false;
    try {
        TtySerialHost host("COM1", "/dev/ttyX", k);
        ADD_FAILURE() << "a device without modem lines was taken";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find("not a serial port with modem-control lines"), std::string::npos);
        EXPECT_TRUE(k->closed());
    }
}

TEST(TtyHost, AnInvertedLineIsTheOtherWayOnTheWireAndTheRegistersStayTheProgramsView) {
    struct Case {
        const char* lines;
        platform::SerialInversion invert;
    };
    const Case cases[] = {
        {"none", {}},
        {"DTR", {true, false, false}},
        {"RTS", {false, true, false}},
        {"TXD", {false, false, true}},
        {"DTR, RTS and TXD", {true, true, true}},
    };
    // The register writes of a transmission: start-up's key up, PTT on, a keyed mark with TXD
    // at break, the key up again, back to receiving.
    struct Step {
        uint8_t mcr, lcr;
    };
    const Step steps[] = {{0x01, 0x00}, {0x03, 0x00}, {0x02, 0x40}, {0x03, 0x00}, {0x01, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        auto k = std::make_shared<FakeTtyKernel>();
        k->defaultAttributes();
        {
            auto owned = std::make_unique<TtySerialHost>("COM1", "/dev/ttyUSB0", k, c.invert);
            Uart8250 uart(std::move(owned));
            // Opened with the key up and PTT off as the interface sees them.
            EXPECT_EQ(k->dtr(), !c.invert.dtr);
            EXPECT_EQ(k->rts(), c.invert.rts);
            EXPECT_EQ(k->inBreak(), c.invert.txd);
            for (const Step& s : steps) {
                SCOPED_TRACE(testing::Message() << "MCR " << int(s.mcr) << " LCR " << int(s.lcr));
                uart.write(Uart8250::mcrOffset, s.mcr, 0);
                uart.write(Uart8250::lcrOffset, s.lcr, 0);
                EXPECT_EQ(k->dtr(), ((s.mcr & 0x01) != 0) != c.invert.dtr);
                EXPECT_EQ(k->rts(), ((s.mcr & 0x02) != 0) != c.invert.rts);
                EXPECT_EQ(k->inBreak(), ((s.lcr & 0x40) != 0) != c.invert.txd);
                EXPECT_EQ(uart.read(Uart8250::mcrOffset), s.mcr);
                EXPECT_EQ(uart.read(Uart8250::lcrOffset), s.lcr);
            }
            // Left keyed with PTT on: the host going away releases both the interface's way.
            uart.write(Uart8250::mcrOffset, 0x02, 0);
            uart.write(Uart8250::lcrOffset, 0x40, 0);
        }
        EXPECT_EQ(k->dtr(), !c.invert.dtr);
        EXPECT_EQ(k->rts(), c.invert.rts);
        EXPECT_EQ(k->inBreak(), c.invert.txd);
    }
}

TEST(TtyHost, APortAnotherStationHoldsIsLeftAsItIsAndSaidToBeInUse) {
    struct Case {
        const char* when;
        bool seenBeforeOpen;
    };
    for (const Case& c : {Case{"its lock found before the open", true}, Case{"locked between the look and the open", false}}) {
        SCOPED_TRACE(c.when);
        auto k = std::make_shared<FakeTtyKernel>();
        k->defaultAttributes();
        k->lockedByAnother = true;
        k->lockSeenBeforeOpen = c.seenBeforeOpen;
        k->setLines(TIOCM_RTS);  // the other station transmitting: PTT on, key down
        const termios before = k->attributes();
        try {
            TtySerialHost host("COM1", "/dev/ttyUSB0", k);
            ADD_FAILURE() << "the port was taken";
        } catch (const platform::PortInUse& e) {
            EXPECT_EQ(std::string(e.what()).rfind("/dev/ttyUSB0 is in use by ", 0), 0u) << e.what();
        }
        EXPECT_FALSE(k->inBreak());
        EXPECT_EQ(k->attributes().c_cflag, before.c_cflag) << "the line settings changed";
        EXPECT_EQ(k->attributes().c_lflag, before.c_lflag) << "the line settings changed";
        if (c.seenBeforeOpen) {
            // Not even opened: an open raises DTR and RTS.
            EXPECT_EQ(k->opens(), 0);
            EXPECT_TRUE(k->requests().empty());
            EXPECT_EQ(k->lines(), TIOCM_RTS) << "the other station's lines moved";
        } else {
            EXPECT_TRUE(k->closed());
            EXPECT_EQ(k->requests(), std::vector<unsigned long>{FakeTtyKernel::lockRequest}) << "nothing but the lock";
        }
    }
}
