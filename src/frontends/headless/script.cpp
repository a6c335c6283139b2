/*
 * Turns script text into a list of actions stamped with machine time, then plays that list into
 * the platform layer. Parsing keeps a running clock that only "wait" moves, so the list comes out
 * ordered by due time, and the player relies on that order to walk it with a single index. The
 * machine asks for the next due time and calls back when it is reached; the run is finished once
 * the list is used up and the end time has passed. Separately, a watched descriptor can report
 * that its other end has closed.
 */
#include "frontends/headless/script.h"

#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>
#include <sstream>

#include "frontends/headless/regular_file.h"
#include "platform/cp437.h"

namespace headless {

namespace {

// How long an "await datagram" waits by default, in wall time.
constexpr int64_t kAwaitDatagramMs = 10'000;

// The other end of `fd` is gone (a pipe without writers, a hung-up terminal).
bool hungUp(int fd) {
    // No events are requested: poll reports hang-up, error and invalid descriptor regardless, and
    // input waiting to be read does not count. The zero timeout makes this a pure check, and a
    // failing poll (-1) reads as not hung up.
    pollfd p{fd, 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, and the bytes of UTF-8 characters
    // can be negative as plain char, hence the cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> splitBlanks(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// One code-page-437 character written as UTF-8, or nullopt.
std::optional<uint8_t> singleChar(const std::string& utf8) {
    auto cp = platform::utf8ToCp437(utf8);
    // The length is checked after conversion, so "é", two bytes in UTF-8, still counts as one
    // character.
    if (!cp || cp->size() != 1) return std::nullopt;
    return static_cast<uint8_t>((*cp)[0]);
}

struct NamedKey {
    const char* name;
    platform::KeyName key;
};

// Names must be lower case here, since parseKeyToken lowers what the script says before comparing.
// Several spellings may share one key.
constexpr NamedKey namedKeys[] = {
    {"esc", platform::KeyName::Esc},          {"escape", platform::KeyName::Esc},
    {"enter", platform::KeyName::Enter},      {"return", platform::KeyName::Enter},
    {"backspace", platform::KeyName::Backspace}, {"tab", platform::KeyName::Tab},
    {"space", platform::KeyName::Space},      {"f1", platform::KeyName::F1},
    {"f2", platform::KeyName::F2},            {"f3", platform::KeyName::F3},
    {"f4", platform::KeyName::F4},            {"f5", platform::KeyName::F5},
    {"f6", platform::KeyName::F6},            {"f7", platform::KeyName::F7},
    {"f8", platform::KeyName::F8},            {"f9", platform::KeyName::F9},
    {"f10", platform::KeyName::F10},          {"f11", platform::KeyName::F11},
    {"f12", platform::KeyName::F12},          {"up", platform::KeyName::Up},
    {"down", platform::KeyName::Down},        {"left", platform::KeyName::Left},
    {"right", platform::KeyName::Right},      {"home", platform::KeyName::Home},
    {"end", platform::KeyName::End},          {"pgup", platform::KeyName::PageUp},
    {"pageup", platform::KeyName::PageUp},    {"pgdn", platform::KeyName::PageDown},
    {"pagedown", platform::KeyName::PageDown}, {"insert", platform::KeyName::Insert},
    {"delete", platform::KeyName::Delete},
};

}  // namespace

// A lone character is tried first, so "+" is the plus key and "A" a capital without modifiers.
// Otherwise modifiers are peeled off from the left: "Ctrl+Shift+a" collects Ctrl, then Shift,
// leaves the base "a" and yields the character 'A' with both modifiers set. Modifier and key names
// ignore case, single characters do not.
platform::KeyPress parseKeyToken(const std::string& token) {
    if (auto c = singleChar(token)) return platform::KeyPress{platform::KeyName::Char, *c, 0};
    platform::KeyPress key;
    size_t start = 0;
    for (;;) {
        size_t plus = token.find('+', start);
        // A '+' at the very end is the plus key itself ("Shift++").
        if (plus == std::string::npos || plus + 1 == token.size()) break;
        std::string mod = lower(token.substr(start, plus - start));
        if (mod == "shift") key.modifiers |= platform::modShift;
        else if (mod == "ctrl") key.modifiers |= platform::modCtrl;
        else if (mod == "alt") key.modifiers |= platform::modAlt;
        else throw ScriptError("unknown modifier '" + token.substr(start, plus - start) + "'");
        start = plus + 1;
    }
    std::string base = token.substr(start);
    // Only an empty token leaves an empty base: a modifier is split off only when something
    // follows its '+', so "Ctrl+" is reported as an unknown key instead.
    if (base.empty()) throw ScriptError("empty key name in '" + token + "'");
    if (auto c = singleChar(base)) {
        key.name = platform::KeyName::Char;
        key.ch = *c;
        // Shift with a letter types the capital, as on the keyboard.
        if ((key.modifiers & platform::modShift) && key.ch >= 'a' && key.ch <= 'z')
            key.ch = static_cast<uint8_t>(key.ch - 32);
        return key;
    }
    std::string name = lower(base);
    for (const NamedKey& k : namedKeys) {
        if (name == k.name) {
            key.name = k.key;
            return key;
        }
    }
    throw ScriptError("unknown key '" + token + "'");
}

namespace {

// One line up to its LF; false at the end. A line longer than any script needs is refused.
bool readScriptLine(std::istream& in, std::string& raw, int number) {
    raw.clear();
    std::streambuf& buf = *in.rdbuf();
    using Traits = std::streambuf::traits_type;
    // End of input counts as the end only when nothing was read before it, so a last line without
    // LF is still returned, and a final LF does not produce an extra empty line.
    int c = buf.sbumpc();
    if (c == Traits::eof()) return false;
    for (; c != Traits::eof() && c != '\n'; c = buf.sbumpc()) {
        // The limit is tested before each character is stored, so a line of exactly kLongestLine
        // characters passes and memory stays bounded even when no LF ever comes.
        if (raw.size() >= kLongestLine)
            throw ScriptError("line " + std::to_string(number) + ": longer than " +
                              std::to_string(kLongestLine) + " characters");
        raw.push_back(static_cast<char>(c));
    }
    return true;
}

}  // namespace

Script parseScript(const std::string& text) {
    std::istringstream in(text);
    return parseScript(in);
}

// Each action gets the current value of due, which only "wait" raises: "key a", "wait 500", "key
// b" puts a at 0 and b at 500,000,000 ns. Actions with no wait between them share a time and keep
// their script order.
Script parseScript(std::istream& in) {
    Script script;
    int64_t due = 0;
    std::string raw;
    int number = 0;
    // The number is passed as number + 1 because it is raised only after a successful read. This
    // call stands outside the try below, so readScriptLine puts the line number in its message
    // itself.
    while (readScriptLine(in, raw, number + 1)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        size_t b = raw.find_first_not_of(" \t");
        // Blank lines and comments are skipped after being counted, so line numbers in errors
        // match the file.
        if (b == std::string::npos || raw[b] == '#') continue;
        std::string line = raw.substr(b);
        size_t sp = line.find_first_of(" \t");
        std::string word = line.substr(0, sp);
        // Exactly one blank is removed after the word; further ones belong to the text, so "type"
        // followed by two spaces and "hi" types a space first.
        std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
        auto fail = [&](const std::string& why) -> ScriptError {
            return ScriptError("line " + std::to_string(number) + ": " + why);
        };
        try {
            if (word == "key") {
                KeysAction a;
                for (const std::string& t : splitBlanks(rest)) a.keys.push_back(parseKeyToken(t));
                if (a.keys.empty()) throw fail("'key' needs at least one key");
                script.lines.push_back({number, due, a});
            } else if (word == "type") {
                auto cp = platform::utf8ToCp437(rest);
                if (!cp) throw fail("text with a character outside code page 437");
                KeysAction a;
                for (unsigned char c : *cp) {
                    if (c == '\r') a.keys.push_back({platform::KeyName::Enter, 0, 0});
                    else a.keys.push_back({platform::KeyName::Char, c, 0});
                }
                script.lines.push_back({number, due, a});
            } else if (word == "wait") {
                auto parts = splitBlanks(rest);
                if (parts.size() != 1) throw fail("'wait' takes one number of milliseconds");
                const std::string& ms = parts[0];
                // Digits only, so signs and fractions are refused. Twelve of them at most keeps
                // the conversion to nanoseconds within int64_t: 999,999,999,999 ms is just under
                // 10^18 ns.
                if (ms.empty() || ms.size() > 12 ||
                    !std::all_of(ms.begin(), ms.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                    throw fail("'wait' takes a whole number of milliseconds, not '" + ms + "'");
                // A run of more than a hundred years of machine time is surely a typing error.
                constexpr int64_t longestRunNs = int64_t{100} * 366 * 86400 * 1'000'000'000;
                const int64_t waitNs = std::stoll(ms) * 1'000'000;
                // Comparing with what is left of the limit, rather than adding first, keeps the
                // sum from overflowing; due never exceeds the limit, so the difference is not
                // negative.
                if (waitNs > longestRunNs - due) throw fail("the waits add up to more than a hundred years");
                due += waitNs;
            } else if (word == "alt") {
                auto parts = splitBlanks(rest);
                if (parts.size() != 1 || (parts[0] != "down" && parts[0] != "up"))
                    throw fail("'alt' takes 'down' or 'up'");
                script.lines.push_back({number, due, AltAction{parts[0] == "down"}});
            } else if (word == "await") {
                auto parts = splitBlanks(rest);
                const bool digits = parts.size() == 2 && !parts[1].empty() && parts[1].size() <= 9 &&
                                    std::all_of(parts[1].begin(), parts[1].end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
                if (parts.empty() || parts[0] != "datagram" || parts.size() > 2 || (parts.size() == 2 && !digits))
                    throw fail("'await' takes 'datagram' and, if you like, the longest wait in milliseconds");
                const int64_t timeout = parts.size() == 2 ? std::stoll(parts[1]) : kAwaitDatagramMs;
                script.lines.push_back({number, due, AwaitDatagramAction{timeout}});
            } else if (word == "snapshot" || word == "screenshot") {
                auto parts = splitBlanks(rest);
                // The name is split at white space like any other argument, so a path containing a
                // blank counts as two and is refused.
                if (parts.size() != 1) throw fail("'" + word + "' takes one file name");
                if (word == "snapshot") script.lines.push_back({number, due, SnapshotAction{parts[0]}});
                else script.lines.push_back({number, due, ScreenshotAction{parts[0]}});
            } else {
                throw fail("unknown instruction '" + word + "'");
            }
        } catch (const ScriptError& e) {
            std::string what = e.what();
            // Errors made by fail already carry the line number and pass through unchanged; those
            // from parseKeyToken do not and get it here.
            if (what.rfind("line ", 0) == 0) throw;
            throw fail(what);
        }
    }
    // Waits after the last action count too, so a closing "wait 2000" keeps the run going two more
    // seconds.
    script.endNs = due;
    return script;
}

Script loadScript(const std::string& path) {
    std::ifstream in;
    try {
        in = openRegularFile(path);
    } catch (const std::runtime_error& e) {
        // Rethrown as ScriptError so that an unopenable script and a malformed one reach the
        // caller as the same type.
        throw ScriptError(e.what());
    }
    return parseScript(in);
}

int64_t ScriptFrontEnd::nextDueNs() {
    // The largest time stands for "nothing more to come". Before that, once the actions are used
    // up, the end time is still reported so that deliverDue is reached again and can finish the
    // run.
    if (finished_) return std::numeric_limits<int64_t>::max();
    if (next_ < script_.lines.size()) return script_.lines[next_].dueNs;
    return script_.endNs;
}

void ScriptFrontEnd::deliverDue(int64_t nowNs) {
    while (next_ < script_.lines.size() && script_.lines[next_].dueNs <= nowNs) {
        // Advance first: a snapshot that fails must not be carried out twice.
        const ScriptLine& line = script_.lines[next_++];
        carryOut(line);
    }
    // Both conditions are needed: the actions may run out long before a trailing wait does. An
    // action that throws leaves before this line, with next_ already past it.
    if (next_ == script_.lines.size() && nowNs >= script_.endNs) finished_ = true;
}

void ScriptFrontEnd::carryOut(const ScriptLine& line) {
    struct Visitor {
        void operator()(const KeysAction& a) const {
            for (const auto& k : a.keys) platform::pressKey(k);
        }
        void operator()(const AltAction& a) const {
            uint8_t held = platform::heldModifiers();
            // Only the Alt bit changes; other modifiers held at the moment stay held.
            platform::setHeldModifiers(a.down ? (held | platform::modAlt) : (held & ~platform::modAlt));
        }
        void operator()(const SnapshotAction& a) const {
            std::ofstream out(a.path, std::ios::binary);
            out << platform::textSnapshot();
            // A failed open leaves the stream in a failed state, so this one check covers it as
            // well.
            if (!out) throw std::runtime_error("cannot write snapshot " + a.path);
        }
        void operator()(const ScreenshotAction& a) const { platform::writeScreenshot(a.path); }
        void operator()(const AwaitDatagramAction& a) const {
            if (!platform::awaitRequest(a.timeoutMs * 1'000'000))
                throw std::runtime_error("script line " + std::to_string(lineNumber) + ": no datagram came within " +
                                         std::to_string(a.timeoutMs) + " ms" +
                                         (platform::requestsListening() ? "" : " (there is no --cwdaemon listener)"));
        }
        // A local struct cannot see the function's parameters, so the line number for the datagram
        // error is handed in.
        int lineNumber;
    };
    std::visit(Visitor{line.lineNumber}, line.action);
}

void ScriptFrontEnd::waitForInput(int64_t maxWaitNs) {
    // A real-time scripted run: nothing arrives but the script's own lines, which the machine
    // schedules itself; just let the wall clock move on.
    timespec ts{static_cast<time_t>(maxWaitNs / 1'000'000'000), static_cast<long>(maxWaitNs % 1'000'000'000)};
    // A signal can end the sleep early, and the result is ignored, so the caller may get control
    // back before maxWaitNs has passed.
    nanosleep(&ts, nullptr);
}

void ScriptFrontEnd::watchInput(int fd) {
    struct stat st {};
    // On each early return watchedFd_ keeps its earlier value, -1 at first, which lostReason takes
    // as nothing to watch.
    if (fstat(fd, &st) != 0) return;
    // A file or /dev/null ends at once and for ever: no closing to notice there.
    if (!isatty(fd) && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) return;
    if (hungUp(fd)) return;  // closed before the run began: it was never a way to stop it
    watchedFd_ = fd;
}

std::string ScriptFrontEnd::lostReason() {
    // An empty result means the run may go on.
    if (watchedFd_ >= 0 && hungUp(watchedFd_)) return "standard input was closed";
    return {};
}

}  // namespace headless
