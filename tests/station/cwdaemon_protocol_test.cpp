// Reading the cwdaemon protocol: what a datagram asks for, before anything is carried out.
#include "station/cwdaemon_protocol.h"

#include <gtest/gtest.h>

#include <string>

using didah::RemoteItem;
using namespace didah::cwdaemon;

namespace {

// A text request written back as a string: characters as their codes, "+" "-" "~" for the steps
// and half spaces, so a table can say what a datagram becomes.
std::string shown(const TextRequest& t) {
    std::string s;
    for (const RemoteItem& i : t.items) {
        switch (i.kind) {
            case RemoteItem::Kind::Character: s += static_cast<char>(i.code); break;
            case RemoteItem::Kind::Faster: s += "[+]"; break;
            case RemoteItem::Kind::Slower: s += "[-]"; break;
            case RemoteItem::Kind::HalfSpace: s += "[~]"; break;
            default: s += "[?]"; break;
        }
    }
    return s;
}

TextRequest text(const std::string& datagram) {
    const ParsedRequest p = parseRequest(datagram);
    EXPECT_TRUE(std::holds_alternative<TextRequest>(p)) << datagram;
    return std::get<TextRequest>(p);
}

}  // namespace

TEST(CwdaemonProtocol, TextBecomesThisProgramsTransmitCodes) {
    struct Case {
        std::string datagram, items;
        bool keyable;
    } cases[] = {
        // Capitals fold to the lower case that the queue sends as letters, not as CQ, QR ...
        {"CQ de IK1ABC", "cq de ik1abc", true},
        // libcw's prosign characters: "<" SK, "*" AR, "!" SN (this program's "£"), and the
        // signs both tables have.
        {"<*!&=()\"',./:;?", "*+\x9c&=()\"',./:;?", true},
        // Speed steps and the half space stay in their places between the characters.
        {"5NN+TU-~E", "5nn[+]tu[-][~]e", true},
        // What neither table holds is dropped; "@" above all, which here ends a transmission.
        {"@$_>%#[\r\n\x85", "", false},
        {"++--", "[+][+][-][-]", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        const TextRequest t = text(c.datagram);
        EXPECT_EQ(shown(t), c.items) << c.datagram;
        EXPECT_EQ(t.keyable, c.keyable) << c.datagram;
        EXPECT_FALSE(t.caretReply) << c.datagram;
    }
}

TEST(CwdaemonProtocol, ACaretEndsTheTextAndWhatCameBeforeItIsTheAnswer) {
    const TextRequest t = text("TEST +5NN^ and the rest");
    EXPECT_EQ(shown(t), "test [+]5nn");
    ASSERT_TRUE(t.caretReply);
    EXPECT_EQ(*t.caretReply, "TEST +5NN");
    const TextRequest alone = text("^");
    ASSERT_TRUE(alone.caretReply);
    EXPECT_EQ(*alone.caretReply, "");
    EXPECT_FALSE(alone.keyable);
}

TEST(CwdaemonProtocol, EscapeRequestsKeepTheirCodeAndValue) {
    struct Case {
        std::string datagram;
        char code;
        std::string value;
    } cases[] = {
        {"\x1b" "2 30", '2', " 30"}, {"\x1b" "4", '4', ""}, {"\x1b" "hreply text^", 'h', "reply text^"},
        {"\x1b", 0, ""},              {"\x1b" "a1\r\n", 'a', "1\r\n"},
    };
    for (const Case& c : cases) {
        const ParsedRequest p = parseRequest(c.datagram);
        ASSERT_TRUE(std::holds_alternative<EscapeRequest>(p)) << c.datagram;
        EXPECT_EQ(std::get<EscapeRequest>(p).code, c.code) << c.datagram;
        EXPECT_EQ(std::get<EscapeRequest>(p).value, c.value) << c.datagram;
    }
}

TEST(CwdaemonProtocol, RequestNumbersAreWholeNumbersWithBlanksAroundThem) {
    struct Case {
        std::string value;
        std::optional<long> number;
    } cases[] = {
        {"30", 30},   {" 30", 30},      {"30\r\n", 30},  {"-3", -3},     {"+12", 12},
        {"", {}},     {"abc", {}},      {"3 0", {}},     {"30x", {}},    {"-", {}},
        {"99999999999", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(requestNumber(c.value), c.number) << "'" << c.value << "'";
}
