/*
 * Puts a test on a reset machine with its own working directory, and runs code or shell commands
 * while collecting what they print. Both ways of giving up root open the directory to everyone
 * before switching ids, and leave a caller who is not root as it is. runDidah builds a shell line,
 * and commandOutput runs it.
 */
#include "support/test_support.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/station_status.h"
#include "state/program_state.h"
#include "station/station.h"

namespace testsupport {

// A named rvalue reference is an lvalue, so this calls the other overload and not itself.
void freshMachine(platform::MachineConfig&& config) { freshMachine(config); }

void freshMachine(platform::MachineConfig& config) {
    platform::initMachine(config);
    // No notice of an earlier test may stand for one of this test.
    platform::resetStationStatus();
    platform::attachFrontEnd(nullptr);
    didah::resetProgramState();
    didah::routeStationEvents();
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "didah-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl holds the real path only after the call.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overloads keep a failed cleanup from throwing out of the destructor.
    std::filesystem::current_path(previous_, ec);
    // remove_all cannot empty a directory its owner may not write or search, so those rights come
    // back first.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary);
    out << bytes;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {
constexpr uid_t kNobody = 65534;
}  // namespace

std::optional<std::string> asOrdinaryUser(const TempDir& dir, const std::function<std::string()>& body) {
    const bool root = ::geteuid() == 0;
    if (root && ::chmod(dir.path().c_str(), 0777) != 0) return std::nullopt;
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::close(fds[0]);
        // Groups and gid change before the uid, because after setuid the process no longer has the
        // right to change them. Status 77 tells the parent that the switch failed.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(77);
        std::string out;
        // An exception must not unwind into the child's copy of the test runner, so it becomes
        // text for the pipe.
        try {
            out = body();
        } catch (const std::exception& e) {
            out = std::string("threw: ") + e.what();
        } catch (...) {
            out = "threw something";
        }
        const char* p = out.data();
        size_t left = out.size();
        // write may take only part of the text, so the loop goes on from where it stopped.
        while (left > 0) {
            ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // Read to end of file before waiting: a child with more output than the pipe holds would block
    // in write and never exit.
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child did not end normally: " + out;
    return out;
}

std::optional<std::string> ordinaryUserCommand(const TempDir& dir) {
    if (::geteuid() != 0) return std::string();
    if (::chmod(dir.path().c_str(), 0777) != 0) return std::nullopt;
    // A trial run of true shows whether setpriv is there and can switch ids.
    if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") != 0)
        return std::nullopt;
    return std::string("setpriv --reuid=65534 --regid=65534 --clear-groups ");
}

std::string commandOutput(const std::string& cmd, int* status) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return {};
    }
    std::string out;
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int st = pclose(p);
    // The status is the shell's own: exit 3 gives 3, an end by signal gives -1.
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

int runDidah(const std::string& dir, const std::string& args, std::string* output, const std::string& prefix) {
    int status = -1;
    // dir stands in single quotes and so may contain none; args is left for the shell to split. If
    // cd fails, the program does not run.
    std::string out = commandOutput("cd '" + dir + "' && " + prefix + "'" DIDAH_BINARY "' " + args + " 2>&1", &status);
    if (output) *output = out;
    return status;
}

}  // namespace testsupport
