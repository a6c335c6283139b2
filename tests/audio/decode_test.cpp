// --decode=FILE as a user meets it: one command, the text of the recording on standard output,
// the end at the file's end, nothing of the current folder read or written.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <sstream>
#include <string>

#include "support/cw_audio.h"
#include "support/test_support.h"

namespace {

std::set<std::string> filesIn(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// What the run printed without its notices ("didah: ..." on standard error), and the exit status.
int decode(const testsupport::TempDir& dir, const std::string& args, std::string* out, std::string* everything = nullptr) {
    std::string all;
    const int status = testsupport::runDidah(dir.path(), args, &all);
    if (everything) *everything = all;
    std::istringstream in(all);
    out->clear();
    for (std::string line; std::getline(in, line);)
        if (line.rfind("didah: ", 0) != 0) *out += line + "\n";
    return status;
}

}  // namespace

TEST(Decode, ARecordingsTextComesOutAtItsOwnSpeedAndTheRunEndsWithIt) {
    testsupport::TempDir dir;
    // A DIDAH.CFG that a decoding run must not take: a pacing count that makes every speed three
    // times faster, and the beacon set-up that would ask questions on the mode page.
    dir.write("DIDAH.CFG", "30\r\n1\r\n1\r\n1\r\n1\r\n0\r\nx\r\nx\r\nx\r\nbeacon\r\nx\r\n");
    for (const double wpm : {18.0, 32.0}) {
        cwaudio::Options o;
        o.text = "CQ CQ CQ DE IK1ABC IK1ABC K   THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 73";
        o.wpm = wpm;
        o.snrDb = 20;
        const cwaudio::Audio a = cwaudio::generate(o);
        std::string error;
        ASSERT_TRUE(cwaudio::writeAudio(dir.path() + "/rec.wav", a.samples, a.sampleRate, &error)) << error;
        const std::set<std::string> before = filesIn(dir.path());
        std::string out, all;
        ASSERT_EQ(decode(dir, "--decode=rec.wav", &out, &all), 0) << all;
        // The speed is found on the first marks: the text from the second CQ on is whole.
        EXPECT_NE(out.find("CQ CQ DE IK1ABC IK1ABC K"), std::string::npos) << wpm << " WPM: " << out;
        EXPECT_NE(out.find("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 73"), std::string::npos)
            << wpm << " WPM: " << out;
        EXPECT_EQ(filesIn(dir.path()), before);
        // The recording's end is the decoding's end, not an interrupted reception to rescue.
        EXPECT_EQ(all.find("saved in"), std::string::npos) << all;
    }
}

TEST(Decode, AFileThatIsNoRecordingIsRefusedAsAudioInRefusesIt) {
    testsupport::TempDir dir;
    dir.write("bad.wav", "this is text, not audio\n");
    std::string out;
    EXPECT_EQ(testsupport::runDidah(dir.path(), "--decode=bad.wav", &out), 2);
    EXPECT_NE(out.find("--decode: " + dir.path() + "/bad.wav: not an audio file that can be read"), std::string::npos)
        << out;
    EXPECT_EQ(testsupport::runDidah(dir.path(), "--decode=missing.wav", &out), 2);
    EXPECT_NE(out.find("missing.wav"), std::string::npos) << out;
}

TEST(Decode, RunsOnItsOwnWithoutAScriptOrAnotherSignal) {
    testsupport::TempDir dir;
    dir.write("run.script", "wait 10\n");
    for (const std::string other : {"--script=run.script", "--signal=x.cwe", "--text-out=-"}) {
        std::string out;
        EXPECT_EQ(testsupport::runDidah(dir.path(), "--decode=rec.wav " + other, &out), 2) << other;
        EXPECT_NE(out.find("--decode runs on its own"), std::string::npos) << out;
    }
}
