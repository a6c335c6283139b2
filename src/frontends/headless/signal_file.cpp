/*
 * Splits text into words and turns each into a 16-bit value. Text in memory and text from a path
 * are both wrapped as a stream and go through the same reader, which works on the stream buffer
 * byte by byte. The first bad word throws, so a caller gets the whole list or none of it.
 */
#include "frontends/headless/signal_file.h"

#include "frontends/headless/regular_file.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace headless {

namespace {

bool isSeparator(int c) { return c == ' ' || c == ',' || c == '\r' || c == '\n' || c == '\t'; }

// No value has more than a sign and five digits: a longer word is already wrong, so no more of
// it is kept than the message shows.
constexpr size_t kWordKeep = 21;

std::vector<int16_t> readSignal(std::istream& in) {
    std::vector<int16_t> values;
    std::streambuf& buf = *in.rdbuf();
    using Traits = std::streambuf::traits_type;
    for (int c = buf.sgetc(); c != Traits::eof(); c = buf.sgetc()) {
        if (isSeparator(c) || c == 26) {
            buf.sbumpc();
            continue;
        }
        std::string word;
        for (; c != Traits::eof() && !isSeparator(c); c = buf.snextc())
            if (word.size() < kWordKeep) word.push_back(static_cast<char>(c));
        // The word has at least one character here, as the loop above began on a non-separator.
        size_t k = (word[0] == '-' || word[0] == '+') ? 1 : 0;
        // Six digits at most keep std::stol clear of overflow, so 000123 passes and 0000123 is
        // refused. A lone sign fails too.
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

}  // namespace

std::vector<int16_t> parseSignal(const std::string& text) {
    std::istringstream in(text);
    return readSignal(in);
}

std::vector<int16_t> loadSignal(const std::string& path) {
    std::ifstream in = openRegularFile(path);
    return readSignal(in);
}

}  // namespace headless
