// The tty host on a real pseudo-terminal, for what a pty can show: the open flags, the line
// settings the host leaves, no controlling terminal taken, a hang-up while in use, and the
// binding report for devices that cannot be wired. A pty has no modem lines, so those requests
// go to the fake driver; it also keeps its receiver on whatever CREAD says.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/hosts/host_factory.h"
#include "platform/station_status.h"
#include "platform/hosts/tty_serial_host.h"
#include "platform/tty_fake_kernel.h"
#include "support/test_support.h"

using platform::TtySerialHost;
using ttytest::FakeTtyKernel;

namespace {

struct Pty {
    Pty() {
        char name[64] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
        path = name;
    }
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    termios attributes() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
    void hangUp() {
        close(master);
        master = -1;
    }
    int master = -1, slave = -1;
    std::string path;
};

std::shared_ptr<FakeTtyKernel> onThePty() {
    auto k = std::make_shared<FakeTtyKernel>();
    k->passThrough = true;
    return k;
}

// What the factory says on stderr while wiring `device` to COM1, and whether a tty host came of it.
std::string wire(const std::string& device, bool* wired = nullptr) {
    testing::internal::CaptureStderr();
    auto host = platform::connectSerialHost("COM1", "--com1", device);
    const std::string said = testing::internal::GetCapturedStderr();
    if (wired) *wired = dynamic_cast<TtySerialHost*>(host.get()) != nullptr;
    return said;
}

}  // namespace

TEST(TtyOnPty, TheHostSetsTheLineUpRawWithHangUpOnCloseAndPutsItBackAsItWasAtTheEnd) {
    Pty pty;
    termios t = pty.attributes();
    // A port as another program left it: no hang-up on close, carrier honoured, a cooked line
    // with echo and flow control.
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CLOCAL);
    t.c_cflag |= CREAD | CRTSCTS;
    t.c_lflag |= ECHO | ICANON;
    t.c_iflag |= IXOFF;
    cfsetospeed(&t, B4800);
    cfsetispeed(&t, B4800);
    ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &t), 0);
    const termios found = pty.attributes();

    auto k = onThePty();
    {
        TtySerialHost host("COM1", pty.path, k);
        const int flags = fcntl(k->openedFd(), F_GETFL);
        EXPECT_TRUE(flags & O_NONBLOCK) << "the open must not wait for carrier";

        const termios during = pty.attributes();
        EXPECT_TRUE(during.c_cflag & HUPCL) << "killed outright, the last close drops DTR and RTS";
        EXPECT_TRUE(during.c_cflag & CLOCAL);
        EXPECT_FALSE(during.c_lflag & ECHO);
        EXPECT_FALSE(during.c_lflag & ICANON);
        EXPECT_FALSE(during.c_iflag & IXOFF);
        EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B4800));
    }
    // The end puts back everything found, but the hardware flow control that would give RTS to
    // the driver.
    const termios after = pty.attributes();
    EXPECT_EQ(after.c_cflag, found.c_cflag & ~static_cast<tcflag_t>(CRTSCTS));
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B4800));
}

TEST(TtyOnPty, OpeningThePortNeverMakesItTheControllingTerminal) {
    Pty pty;
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    const pid_t child = fork();
    if (child == 0) {
        // A session leader without a terminal takes the first tty it opens without O_NOCTTY.
        setsid();
        char verdict[2] = {'?', '?'};
        {
            TtySerialHost host("COM1", pty.path, onThePty());
            int tty = open("/dev/tty", O_RDWR);
            verdict[0] = tty < 0 && errno == ENXIO ? 'n' : 'y';
            if (tty >= 0) close(tty);
        }
        // The same open without O_NOCTTY does take it: the check above can tell.
        int plain = open(pty.path.c_str(), O_RDWR);
        int tty = open("/dev/tty", O_RDWR);
        verdict[1] = tty >= 0 ? 'y' : 'n';
        (void)plain;
        ssize_t w = write(result[1], verdict, 2);
        _exit(w == 2 ? 0 : 1);
    }
    close(result[1]);
    char verdict[2] = {};
    ASSERT_EQ(read(result[0], verdict, 2), 2);
    close(result[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(verdict[0], 'n') << "the host's open made the port the controlling terminal";
    EXPECT_EQ(verdict[1], 'y') << "control: a plain open should have taken it";
}

TEST(TtyOnPty, AHangUpWhileInUseIsReportedOnceAndNothingBlocks) {
    Pty pty;
    auto k = onThePty();
    TtySerialHost host("COM2", pty.path, k);
    host.setBreak(true);
    ASSERT_TRUE(k->inBreak());
    host.setBreak(false);
    pty.hangUp();  // the slave now answers EIO, as a USB adapter pulled out does
    testing::internal::CaptureStderr();
    host.setBreak(true);
    host.setBreak(false);
    host.setModemControl(true, true);
    const bool level = host.dsr();
    const uint64_t count = host.dsrChangeCount();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(host.connected());
    EXPECT_FALSE(level);
    EXPECT_EQ(host.dsrChangeCount(), count);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("COM2: " + pty.path + " has gone (Input/output error); COM2 is unconnected"),
              std::string::npos)
        << said;
}

TEST(TtyOnPty, BindingsThatCannotBeWiredSayWhyAndTouchNothing) {
    Pty pty;
    termios t = pty.attributes();
    t.c_cflag |= HUPCL;
    ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &t), 0);
    testsupport::TempDir dir;
    dir.write("plain.txt", "not a port");
    struct Case {
        std::string device, says;
    };
    const Case cases[] = {
        {pty.path, "COM1 (0x3F8) is not connected: " + pty.path + " is not a serial port with modem-control lines"},
        {dir.path() + "/plain.txt", "is not a serial port with modem-control lines"},
        {dir.path() + "/ttyS9", "COM1 (0x3F8) is not connected: " + dir.path() + "/ttyS9 does not exist"},
    };
    for (const Case& c : cases) {
        bool wired = true;
        const std::string said = wire(c.device, &wired);
        EXPECT_FALSE(wired) << c.device;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    EXPECT_TRUE(pty.attributes().c_cflag & HUPCL) << "a refused device keeps its settings";
    bool wired = true;
    EXPECT_EQ(wire("none", &wired), "") << "an unconnected port is not worth a word";
    EXPECT_FALSE(wired);
}

TEST(TtyOnPty, NoPermissionNamesTheGroupToJoin) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a device that its user may not open";
    const group* dialout = getgrnam("dialout");
    if (!dialout) GTEST_SKIP() << "no group dialout on this system";
    testsupport::TempDir dir;
    const std::string shared = dir.path() + "/ttyUSB7", owned = dir.path() + "/ttyUSB8";
    dir.write("ttyUSB7", "");
    dir.write("ttyUSB8", "");
    ASSERT_EQ(chown(shared.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0660), 0);
    ASSERT_EQ(chmod(owned.c_str(), 0600), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    const pid_t child = fork();
    if (child == 0) {
        // An ordinary user, in none of the groups that own the devices.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        std::string both = wire(shared) + wire(owned);
        ssize_t w = write(result[1], both.data(), both.size());
        _exit(w == static_cast<ssize_t>(both.size()) ? 0 : 1);
    }
    close(result[1]);
    std::string said;
    char buf[512];
    ssize_t n;
    while ((n = read(result[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
    close(result[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_NE(said.find(shared + ": permission denied; join the group dialout (sudo usermod -aG dialout $USER"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(owned + ": permission denied: only its owner may open it; a udev rule must give it to the group dialout"),
              std::string::npos)
        << said;
}

TEST(TtyOnPty, AnInvertedTxdHoldsThePtyInBreakWhileTheKeyIsUp) {
    Pty pty;
    auto k = onThePty();
    {
        TtySerialHost host("COM1", pty.path, k, platform::SerialInversion{false, false, true});
        // Key up from the open: TXD in break on the wire, the way the interface wants it.
        EXPECT_TRUE(k->inBreak());
        host.setBreak(true);  // the program's key down
        EXPECT_FALSE(k->inBreak());
        host.setBreak(false);
        EXPECT_TRUE(k->inBreak());
        host.setBreak(true);
    }
    // Gone with the key down: released to the inverted key-up level.
    EXPECT_TRUE(k->inBreak());
}

TEST(TtyOnPty, TheStationLineRecordsEachPortsBinding) {
    platform::resetStationStatus();
    testsupport::TempDir dir;
    wire(dir.path() + "/ttyS9,invert=dtr");
    wire("none");
    const auto bindings = platform::stationStatus().bindings;
    ASSERT_EQ(bindings.size(), 1u) << "an unconnected port is not listed";
    EXPECT_EQ(bindings[0].port, "COM1");
    EXPECT_EQ(bindings[0].device, "not connected");
    platform::resetStationStatus();
}
