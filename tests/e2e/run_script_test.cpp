// scripts/run as a user meets it once the program is built: only the program's own output.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// Runs scripts/run with `args` against the build under test; stdout and stderr together.
int runScript(const std::string& args, std::string* output) {
    const std::string build = std::filesystem::path(DIDAH_BINARY).parent_path().string();
    const std::string command = "cd / && BUILD_DIR='" + build + "' '" DIDAH_SOURCE_DIR "/scripts/run' " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    output->clear();
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

TEST(RunScript, VersionAndHelpPrintOnlyTheProgramsOwnText) {
    testsupport::TempDir dir;
    std::string fromScript, fromProgram;
    ASSERT_EQ(runScript("--version", &fromScript), 0) << fromScript;
    EXPECT_EQ(fromScript, "didah 2.0\n");
    ASSERT_EQ(runScript("--help", &fromScript), 0) << fromScript;
    ASSERT_EQ(testsupport::runDidah(dir.path(), "--help", &fromProgram), 0);
    EXPECT_EQ(fromScript, fromProgram);
}

TEST(RunScript, DemoPrintsTheScreensTextRowsOnly) {
    std::string out;
    ASSERT_EQ(runScript("--demo", &out), 0) << out;
    const auto rows = lines(out);
    ASSERT_EQ(rows.size(), 25u) << out;
    // Row 1 is the status line of a run receiving the simulated signal, row 12 its first text.
    EXPECT_EQ(rows[0].substr(0, 22), " L.U.RIC 20   NFIL  5 ") << out;
    EXPECT_FALSE(rows[11].empty()) << out;
    for (const std::string& row : rows) {
        EXPECT_EQ(row.find("mode EGA"), std::string::npos) << row;
        EXPECT_NE(row, "--");
        // The snapshot's colour rows are 80 hexadecimal digits; text rows lose their trailing blanks.
        EXPECT_FALSE(row.size() == 80 && row.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) << row;
        EXPECT_TRUE(row.empty() || row.back() != ' ') << row;
    }
}
