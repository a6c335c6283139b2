// The BASIC forms of numbers on the screen: the integer rule and PRINT USING.
#include <stdexcept>
#include <string>

#include "platform/machine.h"

namespace platform {

std::string intText(int value) {
    std::string digits = std::to_string(value);
    return (value < 0 ? digits : " " + digits) + " ";
}

namespace {

std::string integerField(const UsingArg& arg, size_t width) {
    const int* value = std::get_if<int>(&arg);
    if (!value) throw std::invalid_argument("print using: a text given for a # field");
    std::string digits = std::to_string(*value);
    if (digits.size() > width) return "%" + digits;
    return std::string(width - digits.size(), ' ') + digits;
}

const std::string& textField(const UsingArg& arg) {
    const std::string* text = std::get_if<std::string>(&arg);
    if (!text) throw std::invalid_argument("print using: a number given for an & field");
    return *text;
}

}  // namespace

std::string usingText(std::string_view format, const std::vector<UsingArg>& args) {
    std::string out;
    size_t next = 0;
    for (;;) {
        size_t usedBefore = next;
        for (size_t i = 0; i < format.size();) {
            char c = format[i];
            if (c != '#' && c != '&') {
                out += c;
                ++i;
                continue;
            }
            if (next == args.size()) return out;
            if (c == '&') {
                out += textField(args[next++]);
                ++i;
            } else {
                size_t run = format.find_first_not_of('#', i);
                if (run == std::string_view::npos) run = format.size();
                out += integerField(args[next++], run - i);
                i = run;
            }
        }
        // Arguments left over start the format again, as BASIC does; a format without fields
        // takes none and is shown once.
        if (next == args.size() || next == usedBefore) return out;
    }
}

}  // namespace platform
