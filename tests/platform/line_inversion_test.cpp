// The port options that name inverted lines: what they read as, and the refusals.
#include "platform/hosts/line_inversion.h"

#include <gtest/gtest.h>

#include <string>

using platform::parseParallelPortOption;
using platform::parseSerialPortOption;

// Checks how the text of a port option splits into a device and a set of inverted lines, and how
// such a set turns into a mask or a readable text. Serial line names may be joined by commas or
// plus signs and are matched without regard to case. An unknown or empty name, another setting or
// a missing device refuses the whole option, with the reason put in the error string. The parallel
// test follows the same pattern with pin names.
TEST(LineInversionOption, SerialValues) {
    struct Case {
        const char* value;
        const char* device;  // nullptr: refused
        bool dtr, rts, txd;
        const char* error;   // part of the refusal
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0", false, false, false, ""},
        {"/dev/ttyUSB0,invert=dtr", "/dev/ttyUSB0", true, false, false, ""},
        {"/dev/ttyUSB0,invert=dtr,rts", "/dev/ttyUSB0", true, true, false, ""},
        {"/dev/ttyS0,invert=dtr+rts+txd", "/dev/ttyS0", true, true, true, ""},
        {"/dev/ttyS0,invert=TXD", "/dev/ttyS0", false, false, true, ""},
        {"none,invert=rts", "none", false, true, false, ""},
        {"/dev/ttyS0,invert=dsr", nullptr, false, false, false, "'dsr' is not a line of a serial port (dtr, rts, txd)"},
        {"/dev/ttyS0,invert=pin2", nullptr, false, false, false, "not a line of a serial port"},
        {"/dev/ttyS0,invert=", nullptr, false, false, false, "an empty line name"},
        {"/dev/ttyS0,invert=dtr,,rts", nullptr, false, false, false, "an empty line name"},
        {"/dev/ttyS0,baud=9600", nullptr, false, false, false, "only invert=LINES may follow the device"},
        {",invert=dtr", nullptr, false, false, false, "no device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A new string for each entry keeps the text of an earlier refusal from satisfying the
        // check of a later one.
        std::string error;
        const auto parsed = parseSerialPortOption(c.value, &error);
        // ASSERT leaves the test on a mismatch, so the fields below are read only from an option
        // that was parsed.
        ASSERT_EQ(parsed.has_value(), c.device != nullptr) << error;
        if (!parsed) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(parsed->device, c.device);
        EXPECT_EQ(parsed->invert.dtr, c.dtr);
        EXPECT_EQ(parsed->invert.rts, c.rts);
        EXPECT_EQ(parsed->invert.txd, c.txd);
    }
}

// Pin 2 is bit 0 and pin 3 is bit 1 of the mask, so naming both gives 0x01 | 0x02 = 0x03. A serial
// name such as dtr is refused here, and the refusal lists the parallel names.
TEST(LineInversionOption, ParallelValuesAndTheirMask) {
    struct Case {
        const char* value;
        bool ok;
        int mask;
    };
    const Case cases[] = {
        {"/dev/parport0", true, 0x00},
        {"/dev/parport0,invert=pin2", true, 0x01},
        {"/dev/parport0,invert=pin3", true, 0x02},
        {"/dev/parport0,invert=pin2,pin3", true, 0x03},
        {"/dev/parport0,invert=dtr", false, 0},
        {"/dev/parport0,invert=pin4", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string error;
        const auto parsed = parseParallelPortOption(c.value, &error);
        ASSERT_EQ(parsed.has_value(), c.ok) << error;
        if (parsed) EXPECT_EQ(parsed->invert.mask(), c.mask);
        else EXPECT_NE(error.find("not a line of a parallel port (pin2, pin3)"), std::string::npos) << error;
    }
}

// An empty set gives an empty text. The flags stand in the order dtr, rts, txd for serial and pin
// 2, pin 3 for parallel, so {false, true} names pin 3.
TEST(LineInversionOption, TheBindingsLineNamesTheInvertedLines) {
    EXPECT_EQ(platform::describeInversion(platform::SerialInversion{}), "");
    EXPECT_EQ(platform::describeInversion(platform::SerialInversion{true, true, false}), "DTR, RTS inverted");
    EXPECT_EQ(platform::describeInversion(platform::SerialInversion{false, false, true}), "TXD inverted");
    EXPECT_EQ(platform::describeInversion(platform::ParallelInversion{false, true}), "pin 3 inverted");
}
