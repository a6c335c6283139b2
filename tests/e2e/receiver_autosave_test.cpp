// A long reception fills the text log: it goes to DATI0.CW, then DATI1.CW, byte for byte.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "e2e/receiver_run.h"

namespace {

using namespace receiver_e2e;

// What the text log should hold, built from the characters in the order they are shown: line
// breaks after 80 and then every 79 stored characters, a time stamp whenever the text area is
// full (every 960 characters shown), and a save when a character meets 12000 entries.
struct LogModel {
    std::string log;
    std::vector<size_t> stampAt;  // offsets of the eight time characters in `log`
    int column = 0;
    long shown = 0;
    std::vector<std::string> files;
    std::vector<std::vector<size_t>> fileStamps;

    void show(char c) {
        if (log.size() < 12000) {
            store(c);
        } else if (c != ' ') {  // a blank meeting a full log is dropped without a save
            files.push_back(log);
            fileStamps.push_back(stampAt);
            log.clear();
            stampAt.clear();
        }
        if (++shown % 960 == 0) stamp();
    }
    void store(char c) {
        log += c;
        if (++column > 79) {
            column = 1;
            log += "\r\n";
        }
    }
    void stamp() {
        const std::string text = "\r\n##:##:##\r\n";
        stampAt.push_back(log.size() + 2);
        for (char c : text)
            if (log.size() < 12010) log += c;
    }
};

// The expected file with the digits of its time stamps taken from `actual`, where `actual` has
// digits there: the times depend on the machine time of each wrap, the rest on nothing.
std::string withTimesOf(const std::string& expected, const std::string& actual,
                        const std::vector<size_t>& stamps) {
    std::string merged = expected;
    for (size_t at : stamps) {
        for (size_t k = at; k < at + 8 && k < merged.size() && k < actual.size(); ++k) {
            if (merged[k] == '#' && std::isdigit(static_cast<unsigned char>(actual[k])))
                merged[k] = actual[k];
        }
    }
    return merged;
}

TEST_F(ReceiverRun, FullTextLogIsSavedToNumberedFiles) {
    const std::string word = "CQ DE IK1ABC";
    const int repetitions = 1900;
    const auto signal = withLeadingSilence(100, morseSignal(repeated(word, repetitions), 20));
    long units = 100;
    for (int v : signal) units += v > 0 ? v : -v;
    const std::string wait = "wait " + std::to_string(units * 5 + 1000) + "\n";
    ASSERT_EQ(run('1', wait, signal), 0) << output;

    LogModel model;
    for (int r = 0; r < repetitions; ++r) {
        for (char c : word + " ") model.show(c);
    }
    ASSERT_EQ(model.files.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const std::string name = "DATI" + std::to_string(i) + ".CW";
        const std::string actual = dir.read(name);
        ASSERT_EQ(actual.size(), model.files[i].size()) << name;
        EXPECT_EQ(actual, withTimesOf(model.files[i], actual, model.fileStamps[i])) << name;
        EXPECT_GE(model.fileStamps[i].size(), 11u);
    }
    EXPECT_FALSE(exists("DATI2.CW"));
    EXPECT_EQ(dir.read("DATI0.CW").substr(0, 82), repeated(word, 6) + " CQ\r\n");
    // The status line was drawn by the last save; the log has grown since.
    EXPECT_EQ(end->text(1).substr(34, 13), "   NMEM     0");
}

// The files of an earlier run's ending (or of another station) stay as they are: the first
// automatic save of this run goes to the next number, and says so.
TEST_F(ReceiverRun, AnAutomaticSaveLeavesTheFilesOfAnEarlierRunAlone) {
    dir.write("DATI0.CW", "yesterday's text");
    dir.write("DATI0.CWE", " 7 -7 ");
    const std::string word = "CQ DE IK1ABC";
    const int repetitions = 1000;
    const auto signal = withLeadingSilence(100, morseSignal(repeated(word, repetitions), 20));
    long units = 100;
    for (int v : signal) units += v > 0 ? v : -v;
    ASSERT_EQ(run('1', "wait " + std::to_string(units * 5 + 1000) + "\n", signal), 0) << output;

    LogModel model;
    for (int r = 0; r < repetitions; ++r) {
        for (char c : word + " ") model.show(c);
    }
    ASSERT_EQ(model.files.size(), 1u);
    EXPECT_EQ(dir.read("DATI0.CW"), "yesterday's text");
    EXPECT_EQ(dir.read("DATI0.CWE"), " 7 -7 ");
    const std::string actual = dir.read("DATI1.CW");
    ASSERT_EQ(actual.size(), model.files[0].size());
    EXPECT_TRUE(actual == withTimesOf(model.files[0], actual, model.fileStamps[0]));
    EXPECT_FALSE(exists("DATI2.CW"));
    EXPECT_NE(output.find("didah: DATI0.CW is there from before this run: the automatic save goes to DATI1.CW\n"),
              std::string::npos)
        << output;
}

}  // namespace
