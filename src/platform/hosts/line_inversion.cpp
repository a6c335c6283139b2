/*
 * Reads from the option's text which lines of a serial or parallel port are inverted, and words
 * the result for messages. One splitter cuts the text into a device and line names, and one
 * template checks the names against the port's own list and sets the matching flags; the public
 * parsers only supply the list, the kind and the setter. The first mistake ends the reading with a
 * message in error and no option. Nothing is kept between calls.
 */
#include "platform/hosts/line_inversion.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Splits "DEV,invert=a,b+c" into the device and the line names; false with `error` set when the
// text after the device is not an invert list.
bool splitOption(const std::string& value, std::string* device, std::vector<std::string>* names,
                 std::string* error) {
    // Only the first comma ends the device; later ones belong to the list of lines.
    const size_t comma = value.find(',');
    *device = value.substr(0, comma);
    if (device->empty()) {
        *error = "no device before the options";
        return false;
    }
    // A device alone is a full option: names stays empty and nothing is inverted.
    if (comma == std::string::npos) return true;
    const std::string rest = value.substr(comma + 1);
    const std::string key = "invert=";
    if (rest.compare(0, key.size(), key) != 0) {
        *error = "'" + rest + "': only invert=LINES may follow the device";
        return false;
    }
    std::string name;
    // The added comma closes the last name: "DTR+rts" is read as "DTR+rts," and gives "dtr" and
    // "rts".
    for (char c : rest.substr(key.size()) + ",") {
        if (c == ',' || c == '+') {
            // This also refuses "invert=" with nothing after it, a doubled separator and one at
            // the end.
            if (name.empty()) {
                *error = "an empty line name in invert=";
                return false;
            }
            names->push_back(name);
            name.clear();
        } else {
            // Lower-cases A to Z only; the device keeps its case.
            name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    return true;
}

// The setter must handle each name in lines: one it ignored would pass the check and invert
// nothing. A name given twice sets the same flag again and does not toggle it.
template <typename Inversion, typename Set>
std::optional<PortOption<Inversion>> parse(const std::string& value, std::string* error,
                                           std::initializer_list<const char*> lines, const char* kind,
                                           Set set) {
    PortOption<Inversion> option;
    std::vector<std::string> names;
    if (!splitOption(value, &option.device, &names, error)) return std::nullopt;
    for (const std::string& n : names) {
        bool known = false;
        for (const char* l : lines) {
            if (n == l) {
                set(option.invert, n);
                known = true;
            }
        }
        if (!known) {
            std::string list;
            for (const char* l : lines) list += std::string(list.empty() ? "" : ", ") + l;
            *error = "'" + n + "' is not a line of a " + kind + " port (" + list + ")";
            return std::nullopt;
        }
    }
    return option;
}

// With DTR and TXD on and RTS off this gives "DTR, TXD inverted"; with none on, the empty string
// lets callers leave the note out.
std::string joined(std::initializer_list<std::pair<bool, const char*>> lines) {
    std::string text;
    for (const auto& [on, name] : lines) {
        if (on) text += std::string(text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? text : text + " inverted";
}

}  // namespace

std::optional<PortOption<SerialInversion>> parseSerialPortOption(const std::string& value, std::string* error) {
    return parse<SerialInversion>(value, error, {"dtr", "rts", "txd"}, "serial",
                                  [](SerialInversion& i, const std::string& n) {
                                      if (n == "dtr") i.dtr = true;
                                      if (n == "rts") i.rts = true;
                                      if (n == "txd") i.txd = true;
                                  });
}

std::optional<PortOption<ParallelInversion>> parseParallelPortOption(const std::string& value,
                                                                     std::string* error) {
    return parse<ParallelInversion>(value, error, {"pin2", "pin3"}, "parallel",
                                    [](ParallelInversion& i, const std::string& n) {
                                        if (n == "pin2") i.pin2 = true;
                                        if (n == "pin3") i.pin3 = true;
                                    });
}

std::string describeInversion(const SerialInversion& invert) {
    return joined({{invert.dtr, "DTR"}, {invert.rts, "RTS"}, {invert.txd, "TXD"}});
}

std::string describeInversion(const ParallelInversion& invert) {
    return joined({{invert.pin2, "pin 2"}, {invert.pin3, "pin 3"}});
}

}  // namespace platform
