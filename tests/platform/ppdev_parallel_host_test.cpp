// The ppdev host against a fake ppdev driver: the claim, the data pins the program keys, BUSY
// read back as the status register gives it, a port that disappears, and the release.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/devices/parallel_port.h"
#include "platform/hosts/port_lock.h"
#include "platform/hosts/ppdev_parallel_host.h"

using platform::ParallelPort;
using platform::PpdevParallelHost;

namespace {

// Plays the ppdev driver for PpdevParallelHost, so the host's claim, writes, reads and release can
// be checked without a port. A test sets the failure switches, builds the host on the fake, works
// through a ParallelPort and then looks at the recorded calls and data writes. The fake keeps the
// driver's order: data and status requests fail until the descriptor is claimed, and fail again
// after the release. Tests share ownership of the fake, so they can still read its records once
// the host is gone.
class FakePpdev final : public platform::PpdevIo {
public:
    bool otherDriverRegistered = false;  // lp loaded: an exclusive registration is refused
    int claimError = 0;
    int openError = 0;
    bool lockedByAnother = false;  // another station holds the device's lock
    bool unplugged = false;
    uint8_t statusRegister = 0x7F;  // BUSY bit clear: pin 11 high
    uint8_t pins = 0x00;            // data pins as they are before anyone writes
    int opens = 0, closes = 0;
    bool released = false;

    struct Call {
        int fd;
        unsigned long request;
    };
    std::vector<Call> calls;
    std::vector<uint8_t> dataWrites;

    // The signal-safe entry is a plain function without an object, so it finds its fake through
    // this pointer. The fake built last is the one it reaches.
    FakePpdev() { current() = this; }
    ~FakePpdev() override {
        // A newer fake may have taken the place already, and then it must stay registered.
        if (current() == this) current() = nullptr;
    }

    // Failures come back as negative errno values. Each open starts unclaimed and not exclusive
    // under a new number, 101 first and then 102, which lets a test tell a reopened descriptor
    // from the old one.
    int open(const std::string&, int) override {
        if (openError) return -openError;
        ++opens;
        excl_ = false;
        claimed_ = false;
        return fd_ = 100 + opens;
    }
    void close(int) override { ++closes; }
    int lock(int) override { return lockedByAnother ? -EWOULDBLOCK : 0; }
    int ioctl(int fd, unsigned long request, void* arg) override {
        // Recorded before any check, so refused requests show up too and an empty list means that
        // no request was made at all.
        calls.push_back({fd, request});
        // Only the descriptor opened last is accepted; a request on the one given up before a
        // reopen fails.
        if (fd != fd_) return -EBADF;
        if (unplugged) return -ENODEV;
        switch (request) {
            // Asking for exclusive use succeeds even when another driver is registered; the
            // refusal comes with PPCLAIM. Nothing but a new open clears the flag, so a shared
            // claim has to start on a fresh descriptor.
            case PPEXCL: excl_ = true; return 0;
            case PPCLAIM:
                if (claimError) return -claimError;
                if (excl_ && otherDriverRegistered) return -ENXIO;
                claimed_ = true;
                return 0;
            case PPRELEASE: released = true; claimed_ = false; return 0;
            case PPWDATA:
                if (!claimed_) return -EINVAL;
                pins = *static_cast<unsigned char*>(arg);
                dataWrites.push_back(pins);
                return 0;
            case PPRSTATUS:
                if (!claimed_) return -EINVAL;
                *static_cast<unsigned char*>(arg) = statusRegister;
                return 0;
            default: return -ENOTTY;
        }
    }
    platform::safe_exit::Ioctl signalSafeIoctl() override { return signalSafe; }
    size_t requests(unsigned long request) const {
        return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                                 [&](const Call& c) { return c.request == request; }));
    }

private:
    static FakePpdev*& current() {
        static FakePpdev* fake = nullptr;
        return fake;
    }
    static int signalSafe(int fd, unsigned long request, void* arg) {
        // Turns the fake's negative errno into the plain 0 or -1 that an ioctl function returns.
        return current() && current()->ioctl(fd, request, arg) == 0 ? 0 : -1;
    }
    int fd_ = -1;
    bool excl_ = false, claimed_ = false;
};

struct Station {
    // A test that sets switches beforehand, or reads the records after the station is gone, passes
    // its own fake. Otherwise the station makes one.
    explicit Station(std::shared_ptr<FakePpdev> f = std::make_shared<FakePpdev>()) : ppdev(std::move(f)) {
        auto owned = std::make_unique<PpdevParallelHost>("LPT1", "/dev/parport0", ppdev);
        // The port takes over the host in the next step; this pointer stays usable for as long as
        // the port exists.
        host = owned.get();
        port = std::make_unique<ParallelPort>(std::move(owned));
    }
    void data(uint8_t v) { port->write(ParallelPort::dataOffset, v, 0); }
    uint8_t status() { return port->read(ParallelPort::statusOffset); }

    std::shared_ptr<FakePpdev> ppdev;
    PpdevParallelHost* host;
    std::unique_ptr<ParallelPort> port;
};

}  // namespace

TEST(PpdevHost, ClaimsThePortAloneAndLeavesThePinsUntilTheProgramWrites) {
    auto f = std::make_shared<FakePpdev>();
    f->pins = 0x5A;
    Station s(f);
    // ASSERT stops the test before the two entries are indexed.
    ASSERT_GE(f->calls.size(), 2u);
    EXPECT_EQ(f->calls[0].request, static_cast<unsigned long>(PPEXCL));
    EXPECT_EQ(f->calls[1].request, static_cast<unsigned long>(PPCLAIM));
    EXPECT_TRUE(s.host->exclusive());
    // The claim by itself writes no data, so the 0x5A that was on the pins before is still there.
    EXPECT_TRUE(f->dataWrites.empty());
    EXPECT_EQ(f->pins, 0x5A);
}

TEST(PpdevHost, WithLpLoadedTheClaimIsSharedOnAFreshDescriptor) {
    auto f = std::make_shared<FakePpdev>();
    f->otherDriverRegistered = true;
    Station s(f);
    EXPECT_FALSE(s.host->exclusive());
    EXPECT_EQ(f->opens, 2);
    EXPECT_EQ(f->closes, 1) << "the refused descriptor is closed";
    s.data(0x03);
    EXPECT_EQ(f->pins, 0x03) << "the shared claim keys the pins";
}

TEST(PpdevHost, DataWritesReachPins2And3OnlyWhenTheyChange) {
    Station s;
    // Key up, PTT on, key down, key up, back to receiving, Esc's release.
    for (uint8_t v : {0x01, 0x03, 0x02, 0x02, 0x03, 0x01, 0x01}) s.data(v);
    // Seven writes give five: the second 0x02 and the last 0x01 repeat the value before them.
    EXPECT_EQ(s.ppdev->dataWrites, (std::vector<uint8_t>{0x01, 0x03, 0x02, 0x03, 0x01}));
}

TEST(PpdevHost, BusyIsReadInvertedAsTheStatusRegisterGivesIt) {
    struct Case {
        uint8_t statusRegister;  // what PPRSTATUS returns: bit 7 set while pin 11 is low
        uint8_t programReads;
    };
    const Case cases[] = {
        {0x80, 0x80},  // pin 11 low: BUSY set, the mark of input mode 4
        {0x00, 0x00},  // pin 11 high
        {0xF8, 0xF8},  // every status pin high but pin 11
        {0x7F, 0x78},  // bits 0-2 read 0
        {0xC7, 0xC0},  // pin 10 (ACK, bit 6) high with pin 11 low
    };
    Station s;
    for (const Case& c : cases) {
        // The two inversions cancel out: the host turns register bit 7 into the level of pin 11,
        // and the port inverts it again. So 0x80 is read back as 0x80, while 0x7F loses its low
        // three bits and gives 0x78.
        s.ppdev->statusRegister = c.statusRegister;
        EXPECT_EQ(s.status(), c.programReads) << "status register " << int(c.statusRegister);
    }
}

TEST(PpdevHost, APortThatDisappearsIsReportedOnceAndReadsAsUnconnected) {
    for (bool duringWrite : {true, false}) {
        SCOPED_TRACE(duringWrite ? "writing" : "reading");
        Station s;
        s.data(0x03);
        s.ppdev->unplugged = true;
        testing::internal::CaptureStderr();
        // In one pass a data write is the first to meet the missing port, in the other the status
        // read in the loop is. Both ways must notice the loss.
        if (duringWrite) s.data(0x02);
        for (int i = 0; i < 3; ++i) {
            s.status();
            s.data(static_cast<uint8_t>(i));
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(s.host->connected());
        // The loop goes on reading and writing after the loss, so a message for each failure would
        // show up as more than one line.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("LPT1: /dev/parport0 has gone"), std::string::npos) << said;
        const size_t calls = s.ppdev->calls.size();
        EXPECT_EQ(s.status(), 0x78) << "floating pins: BUSY clear, the others high";
        // Once the port is lost, a status read is answered without a request to the driver.
        EXPECT_EQ(s.ppdev->calls.size(), calls);
    }
}

TEST(PpdevHost, GoingAwayReleasesKeyAndPttThenThePort) {
    struct Case {
        std::vector<uint8_t> writes;
        std::vector<uint8_t> expected;  // every data write the port saw
    };
    const Case cases[] = {
        {{0x02}, {0x02, 0x01}},              // key down with PTT on: key up, PTT off
        {{0x03, 0xF3}, {0x03, 0xF3, 0xF1}},  // the other pins keep their levels
        {{}, {}},                            // never written: not touched
    };
    for (const Case& c : cases) {
        auto f = std::make_shared<FakePpdev>();
        {
            // Leaving this block destroys the port and its host, and the checks below look at what
            // that did to the fake.
            Station s(f);
            for (uint8_t v : c.writes) s.data(v);
        }
        EXPECT_EQ(f->dataWrites, c.expected);
        // The fake refuses data after PPRELEASE, so finding the last data write in the record also
        // proves that it came before the release.
        EXPECT_TRUE(f->released);
        EXPECT_EQ(f->closes, 1);
    }
}

TEST(PpdevHost, ClaimFailuresSayWhatTheDeviceIs) {
    struct Case {
        int openError, claimError;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {ENOENT, 0, ENOENT, "/dev/parport0"},
        {EACCES, 0, EACCES, "/dev/parport0"},
        {0, ENOTTY, ENOTTY, "/dev/parport0 is not a ppdev parallel port"},
        {0, EIO, EIO, "/dev/parport0: cannot claim the port"},
    };
    for (const Case& c : cases) {
        auto f = std::make_shared<FakePpdev>();
        f->openError = c.openError;
        f->claimError = c.claimError;
        try {
            PpdevParallelHost host("LPT1", "/dev/parport0", f);
            ADD_FAILURE() << "claimed despite " << c.says;
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.code);
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            // A failed open counts as neither, giving 0 and 0. When the claim fails, each
            // descriptor that was opened must have been closed.
            EXPECT_EQ(f->opens, f->closes) << "no descriptor left open";
        }
    }
}

TEST(PpdevHost, InvertedPinsAreTheOtherWayOnTheWireAndTheRegisterStaysTheProgramsView) {
    struct Case {
        const char* pins;
        platform::ParallelInversion invert;
        std::vector<uint8_t> onTheWire;  // for the register values below
        uint8_t released;                // after going away keyed with PTT on
    };
    // Start-up's key up, PTT on, key down, key up, receiving; then left keyed.
    const std::vector<uint8_t> program = {0x01, 0x03, 0x02, 0x03, 0x01, 0x02};
    // Each wire value is the register value with the inverted bits flipped. With pin 2 inverted,
    // 0x01 goes out as 0x00 and 0x02 as 0x03. The release value is the safe 0x01 treated the same
    // way: 0x00 for pin 2, 0x03 for pin 3 and 0x02 for both.
    const Case cases[] = {
        {"none", {}, {0x01, 0x03, 0x02, 0x03, 0x01, 0x02}, 0x01},
        {"pin 2", {true, false}, {0x00, 0x02, 0x03, 0x02, 0x00, 0x03}, 0x00},
        {"pin 3", {false, true}, {0x03, 0x01, 0x00, 0x01, 0x03, 0x00}, 0x03},
        {"pins 2 and 3", {true, true}, {0x02, 0x00, 0x01, 0x00, 0x02, 0x01}, 0x02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pins);
        auto f = std::make_shared<FakePpdev>();
        {
            ParallelPort port(std::make_unique<PpdevParallelHost>("LPT1", "/dev/parport0", f, c.invert));
            for (uint8_t v : program) {
                port.write(ParallelPort::dataOffset, v, 0);
                // The program reads back its own value, not the flipped one on the wire.
                EXPECT_EQ(port.read(ParallelPort::dataOffset), v);
            }
        }
        std::vector<uint8_t> expected = c.onTheWire;
        // The program ends on 0x02, key down with PTT on, so going away adds one more write.
        expected.push_back(c.released);
        EXPECT_EQ(f->dataWrites, expected);
    }
}

TEST(PpdevHost, APortAnotherStationHoldsIsNeitherClaimedNorWritten) {
    auto ppdev = std::make_shared<FakePpdev>();
    ppdev->lockedByAnother = true;
    ppdev->pins = 0x02;  // the other station's PTT
    EXPECT_THROW(PpdevParallelHost("LPT1", "/dev/parport0", ppdev), platform::PortInUse);
    EXPECT_TRUE(ppdev->calls.empty()) << "not even claimed: a claim would wait for the other station";
    // The lock is tried on an open descriptor, which must be closed again when the port turns out
    // to be taken.
    EXPECT_EQ(ppdev->opens, ppdev->closes);
    EXPECT_EQ(ppdev->pins, 0x02);
}
