// libFuzzer target: whatever a script holds, reading it either stops with the number of the line
// it cannot read, or gives lines in file order whose times never go back and whose keys all have a
// DOS code; the key and Alt lines then played into the machine leave exactly their keys waiting.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "frontends/headless/script.h"
#include "platform/runtime.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    platform::initMachine(platform::MachineConfig{});
}

// The number of lines a text has, counting a last line without its line end.
int lineCount(const std::string& text) {
    int n = 0;
    for (const char c : text) n += c == '\n';
    if (!text.empty() && text.back() != '\n') ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpOnce();
    const std::string text(reinterpret_cast<const char*>(data), size);
    headless::Script script;
    try {
        script = headless::parseScript(text);
    } catch (const headless::ScriptError& e) {
        const std::string what = e.what();
        check(what.rfind("line ", 0) == 0);
        size_t digits = 0;
        const int number = std::stoi(what.substr(5), &digits);
        check(digits > 0 && what.compare(5 + digits, 2, ": ") == 0);
        check(number >= 1 && number <= lineCount(text));
        return 0;
    }

    // Lines in file order, each due no earlier than the one before, none after the end.
    int previousLine = 0;
    int64_t previousDue = 0;
    size_t keys = 0;
    headless::Script playable;
    for (const headless::ScriptLine& line : script.lines) {
        check(line.lineNumber > previousLine && line.lineNumber <= lineCount(text));
        check(line.dueNs >= previousDue && line.dueNs <= script.endNs);
        previousLine = line.lineNumber;
        previousDue = line.dueNs;
        if (const auto* k = std::get_if<headless::KeysAction>(&line.action)) {
            for (const platform::KeyPress& key : k->keys) check(!platform::dosKeyCode(key).empty());
            keys += k->keys.size();
            playable.lines.push_back(line);
        } else if (std::holds_alternative<headless::AltAction>(line.action)) {
            playable.lines.push_back(line);
        }
        // Snapshot and screenshot lines would write files named by the input: not played.
    }
    check(script.endNs >= 0);

    // Played all at once with the key events off: every key goes into the type-ahead buffer.
    while (!platform::inkey().empty()) {
    }
    platform::setHeldModifiers(0);
    playable.endNs = script.endNs;
    headless::ScriptFrontEnd frontEnd(std::move(playable));
    frontEnd.deliverDue(script.endNs);
    check(frontEnd.finished());
    size_t waiting = 0;
    while (!platform::inkey().empty()) ++waiting;
    check(waiting == keys);
    check((platform::heldModifiers() & ~platform::modAlt) == 0);
    platform::setHeldModifiers(0);
    return 0;
}
