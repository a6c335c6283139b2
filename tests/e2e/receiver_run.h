// Scripted runs of didah for the receiver's end-to-end tests: configuration, signal, script,
// and the snapshots and files the run leaves.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace receiver_e2e {

// A text snapshot: the header line, 25 rows of text (UTF-8) and 25 rows of colour digits.
struct Snapshot {
    std::string header;
    std::vector<std::string> rows = std::vector<std::string>(26);
    std::vector<std::string> colours = std::vector<std::string>(26);

    explicit Snapshot(const std::string& text) {
        std::istringstream in(text);
        std::getline(in, header);
        for (int r = 1; r <= 25; ++r) std::getline(in, rows[r]);
        std::string separator;
        std::getline(in, separator);
        for (int r = 1; r <= 25; ++r) std::getline(in, colours[r]);
    }
    // The row without its trailing blanks.
    std::string text(int r) const {
        const size_t end = rows[r].find_last_not_of(' ');
        return end == std::string::npos ? "" : rows[r].substr(0, end + 1);
    }
};

// International Morse of the letters and digits the tests send.
inline std::string morseOf(char c) {
    static const std::map<char, std::string> codes = {
        {'A', ".-"},   {'B', "-..."}, {'C', "-.-."}, {'D', "-.."},  {'E', "."},    {'F', "..-."},
        {'G', "--."},  {'H', "...."}, {'I', ".."},   {'J', ".---"}, {'K', "-.-"},  {'L', ".-.."},
        {'M', "--"},   {'N', "-."},   {'O', "---"},  {'P', ".--."}, {'Q', "--.-"}, {'R', ".-."},
        {'S', "..."},  {'T', "-"},    {'U', "..-"},  {'V', "...-"}, {'W', ".--"},  {'X', "-..-"},
        {'Y', "-.--"}, {'Z', "--.."}, {'0', "-----"}, {'1', ".----"}, {'2', "..---"},
        {'3', "...--"}, {'4', "....-"}, {'5', "....."}, {'6', "-...."}, {'7', "--..."},
        {'8', "---.."}, {'9', "----."}};
    return codes.at(c);
}

// Element durations (5 ms units, marks positive) of `text` sent at `unit` with standard
// spacing: dash 3, element gap 1, character gap 3, word gap 7 units.
inline std::vector<int> morseSignal(const std::string& text, int unit) {
    std::vector<int> values;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        const std::string code = morseOf(text[i]);
        for (size_t e = 0; e < code.size(); ++e) {
            values.push_back(code[e] == '-' ? 3 * unit : unit);
            const bool lastOfChar = e + 1 == code.size();
            const bool wordEnds = i + 1 >= text.size() || text[i + 1] == ' ';
            values.push_back(-(lastOfChar ? (wordEnds ? 7 : 3) : 1) * unit);
        }
    }
    return values;
}

inline std::string signalText(const std::vector<int>& values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        text += std::to_string(values[i]);
        text += (i + 1) % 16 == 0 ? "\r\n" : " ";
    }
    return text;
}

// DIDAH.CFG: pacing 300 (5 ms ticks), COM1, LPT1, sidetone and colours on, no tone keying.
inline std::string config(const std::string& colour = "1") {
    return "' DIDAH.CFG for the receiver tests\r\n300 pacing\r\n1 com\r\n1 lpt\r\n1 sidetone\r\n" +
           colour + " colour\r\n0 tone\r\nIK1ABC call\r\nMario name\r\nTorino qth\r\nno auto\r\n"
           "x trigger\r\n";
}

class ReceiverRun : public testing::Test {
protected:
    void SetUp() override { dir.write("DIDAH.CFG", config()); }

    // Title key, the mode key, then `script`; the run ends after the script's last line.
    int run(char mode, const std::string& script, const std::vector<int>& signal = {},
            const std::string& options = "") {
        dir.write("run.script", std::string("key Space\nkey ") + mode + "\n" + script);
        std::string args = "--display=none --virtual-time --script=run.script --snapshot=end.txt ";
        if (!signal.empty()) {
            dir.write("signal.cwe", signalText(signal));
            args += "--signal=signal.cwe ";
        }
        const int status = testsupport::runDidah(dir.path(), args + options, &output);
        end = std::make_unique<Snapshot>(dir.read("end.txt"));
        return status;
    }
    Snapshot snap(const std::string& name) const { return Snapshot(dir.read(name)); }
    bool exists(const std::string& name) const {
        return std::filesystem::exists(dir.path() + "/" + name);
    }

    testsupport::TempDir dir;
    std::string output;
    std::unique_ptr<Snapshot> end;
};

// `n` copies of `text` joined by blanks.
inline std::string repeated(const std::string& text, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += (i ? " " : "") + text;
    return all;
}

inline std::vector<int> withLeadingSilence(int units, std::vector<int> values) {
    values.insert(values.begin(), -units);
    return values;
}

}  // namespace receiver_e2e
