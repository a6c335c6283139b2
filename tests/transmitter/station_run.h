// Runs of the whole program as a user meets it: DIDAH.CFG, a script, and what the run leaves
// behind (snapshot, port log, files).
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "frontends/headless/script.h"
#include "support/test_support.h"
#include "transmitter/port_log_reader.h"

namespace txtest {

struct StationConfigFile {
    std::string delayCount = "300";
    std::string sidetone = "1";
    std::string toneKeying = "0";
    std::string callSign = "ik1abc";
    std::string automatic = "x";  // "beacon" offers the responder and beacon set-up
    std::string trigger = "x";

    std::string text() const {
        std::ostringstream out;
        out << "' DIDAH.CFG for the transmitter's runs\r\n";
        for (const std::string& v : {delayCount, std::string("1"), std::string("1"), sidetone,
                                     std::string("0"), toneKeying, callSign, std::string("mario"),
                                     std::string("genova"), automatic, trigger}) {
            out << v << " \r\n";
        }
        return out.str();
    }
};

// The title, then input mode `mode` on the mode page; the tick loop starts about 300 ms later.
inline std::string startInMode(char mode) {
    return std::string("wait 100\nkey Space\nwait 100\nkey ") + mode + "\nwait 1000\n";
}

class StationRun {
public:
    explicit StationRun(const StationConfigFile& config = {}) { dir.write("DIDAH.CFG", config.text()); }

    // Runs the script; `extra` adds options (--signal, --start-time).
    void run(const std::string& script, const std::string& extra = "") {
        dir.write("run.script", script);
        std::string out;
        const int status = testsupport::runDidah(
            dir.path(),
            "--display=none --virtual-time --script=run.script --snapshot=end.snap --port-log=ports.log " + extra,
            &out);
        ASSERT_EQ(status, 0) << out;
        // What the program wrote; the safe outputs of the run's end are left out.
        const int64_t endUs = headless::parseScript(script).endNs / 1000;
        writes.clear();
        for (const PortWrite& w : parsePortLog(dir.read("ports.log"))) {
            if (w.us < endUs) writes.push_back(w);
        }
        std::istringstream snap(dir.read("end.snap"));
        std::string line;
        std::getline(snap, header);
        rows.assign(1, "");
        for (int r = 1; r <= 25 && std::getline(snap, line); ++r) rows.push_back(line);
    }

    // Row r of the final screen (UTF-8), blanks at its end removed.
    std::string row(int r) const {
        std::string s = rows.at(static_cast<size_t>(r));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // Row 4 from column 40: the characters as their keying began.
    std::string keyedEcho() const {
        const std::string s = row(4);
        return s.size() > 39 ? s.substr(39) : "";
    }

    testsupport::TempDir dir;
    std::vector<PortWrite> writes;
    std::vector<std::string> rows;
    std::string header;
};

// The runs of `active` between the first time a line takes it and the last time it leaves it:
// marks positive, gaps negative, in microseconds.
inline std::vector<int64_t> keyedRuns(const std::vector<Level>& ls, int active, int64_t from = 0,
                                      int64_t to = INT64_MAX) {
    std::vector<Level> inside;
    for (const Level& l : ls) {
        if (l.us >= from && l.us < to) inside.push_back(l);
    }
    size_t first = 0;
    while (first < inside.size() && inside[first].value != active) ++first;
    size_t lastActive = inside.size();
    for (size_t i = first; i < inside.size(); ++i) {
        if (inside[i].value == active) lastActive = i;
    }
    if (lastActive + 1 >= inside.size()) return {};  // never active, or still active at the end
    const std::vector<Level> trimmed(inside.begin() + static_cast<long>(first),
                                     inside.begin() + static_cast<long>(lastActive + 2));
    return signedRuns(trimmed, active);
}

// The level changes of one line: the times at which it took `value`.
inline std::vector<int64_t> timesOf(const std::vector<Level>& ls, int value) {
    std::vector<int64_t> out;
    for (const Level& l : ls) {
        if (l.value == value) out.push_back(l.us);
    }
    return out;
}

}  // namespace txtest
