#include "frontends/headless/signal_file.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace headless {

std::vector<int16_t> parseSignal(const std::string& text) {
    std::vector<int16_t> values;
    size_t i = 0;
    auto separator = [](char c) { return c == ' ' || c == ',' || c == '\r' || c == '\n' || c == '\t'; };
    while (i < text.size()) {
        if (separator(text[i]) || text[i] == 26) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size() && !separator(text[i])) ++i;
        std::string word = text.substr(start, i - start);
        size_t k = (word[0] == '-' || word[0] == '+') ? 1 : 0;
        bool digits = k < word.size() && word.size() - k <= 6;
        for (size_t j = k; j < word.size() && digits; ++j) digits = std::isdigit(static_cast<unsigned char>(word[j]));
        long v = digits ? std::stol(word) : 0;
        if (!digits || v < -32768 || v > 32767)
            throw std::runtime_error("value " + std::to_string(values.size() + 1) + " ('" + word.substr(0, 20) +
                                     "') is not a 16-bit integer");
        values.push_back(static_cast<int16_t>(v));
    }
    return values;
}

std::vector<int16_t> loadSignal(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream s;
    s << in.rdbuf();
    return parseSignal(s.str());
}

}  // namespace headless
