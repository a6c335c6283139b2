// The program's files: reading as a stream, replacement through a temporary name, appending
// under a lock. Only regular files are read or written: a FIFO, a device, a socket or a folder
// under one of the program's names is refused before it is opened for use.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

#include "platform/files_in_flight.h"
#include "platform/files_names.h"
#include "platform/files_system_calls.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace platform {

namespace files {

namespace {
SystemCalls realCalls{::write, ::fsync, ::rename};
SystemCalls callsInUse = realCalls;
}  // namespace

SystemCalls& systemCalls() { return callsInUse; }
void useRealSystemCalls() { callsInUse = realCalls; }

}  // namespace files

namespace {

constexpr char dosEndOfFile = 26;  // Ctrl-Z
constexpr size_t chunkSize = 64 * 1024;
// How long an append waits for another program (a second station in the same folder) to finish
// its own append to the same file.
constexpr int lockWaitMs = 10000;

FileError errnoError(std::string_view action, const std::string& name, int err) {
    return FileError("cannot " + std::string(action) + " " + name + ": " + std::strerror(err));
}

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a directory";
    if (S_ISFIFO(mode)) return "it is a FIFO";
    if (S_ISSOCK(mode)) return "it is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    return "it is not a regular file";
}

FileError notRegular(std::string_view action, const std::string& name, mode_t mode) {
    return FileError("cannot " + std::string(action) + " " + name + ": " + kindOf(mode));
}

mode_t newFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int writeFully(int fd, const char* data, size_t size) {
    while (size > 0) {
        inflight::DiskCall call;
        ssize_t n = files::systemCalls().write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a rename durable; a directory that cannot be synced (some file systems) is no failure.
void syncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    inflight::DiskCall call;
    ::fsync(fd);
    ::close(fd);
}

// The names claimed for saves that replace nothing, each with the record that takes it back if
// the process is ended before its file is in place.
std::map<std::string, int>& claims() {
    static std::map<std::string, int> claimed;
    return claimed;
}

// A file is about to be renamed over the claimed name: from here the name is the file's, and an
// ending cut short must not remove it.
void claimTakenOver(const std::string& name) {
    auto it = claims().find(name);
    if (it != claims().end()) inflight::dropped(std::exchange(it->second, -1));
}

// The file is in place under its claimed name: the claim is over.
void claimFilled(const std::string& name) { claims().erase(name); }

// Opens `path` for the program's own use when it is, or leads by symbolic links to, a regular
// file. The kind is looked at before the open (opening a FIFO waits for a writer, opening a
// serial device moves its lines) and again on the open descriptor, in case it changed in
// between. Returns -1 with errno as open() left it when there is no such file.
int openRegular(const std::string& path, int flags, std::string_view action) {
    struct stat before;
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
        throw notRegular(action, path, before.st_mode);
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        throw errnoError(action, path, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw notRegular(action, path, st.st_mode);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Read a chunk at a time, so that a file of any size costs the same small buffer; a byte 26
// ends it, as on DOS.
class StreamInputFile final : public InputFile {
public:
    StreamInputFile(int fd, std::string name) : fd_(fd), name_(std::move(name)), buffer_(chunkSize) {}
    ~StreamInputFile() override { ::close(fd_); }

    bool eof() override { return !fill(); }

    std::optional<std::string> readLine() override { return readLine(std::string::npos); }

    std::optional<std::string> readLine(size_t keep) override {
        if (!fill()) return std::nullopt;
        std::string line;
        for (;;) {
            if (!fill()) return line;
            const char* start = buffer_.data() + pos_;
            const char* end = buffer_.data() + len_;
            const char* stop = start;
            while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
            if (line.size() < keep)
                line.append(start, std::min(static_cast<size_t>(stop - start), keep - line.size()));
            pos_ += static_cast<size_t>(stop - start);
            if (stop == end) continue;
            ++pos_;
            if (*stop == '\r' && fill() && buffer_[pos_] == '\n') ++pos_;
            return line;
        }
    }

    int readByte() override {
        if (!fill()) return -1;
        return static_cast<unsigned char>(buffer_[pos_++]);
    }

    std::string readAll() override {
        std::string rest;
        while (fill()) {
            rest.append(buffer_.data() + pos_, len_ - pos_);
            pos_ = len_;
        }
        return rest;
    }

private:
    // True when at least one byte is ready at pos_; the bytes ready never include a byte 26.
    bool fill() {
        if (pos_ < len_) return true;
        if (ended_) return false;
        for (;;) {
            ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ended_ = true;
                throw errnoError("read", name_, errno);
            }
            pos_ = 0;
            len_ = static_cast<size_t>(n);
            break;
        }
        if (len_ == 0) {
            ended_ = true;
            return false;
        }
        const char* stop = static_cast<const char*>(std::memchr(buffer_.data(), dosEndOfFile, len_));
        if (stop) {
            len_ = static_cast<size_t>(stop - buffer_.data());
            ended_ = true;
        }
        return len_ > 0;
    }

    int fd_;
    std::string name_;
    std::vector<char> buffer_;
    size_t pos_ = 0, len_ = 0;
    bool ended_ = false;
};

// The file a replacing write puts in place: the entry itself, or the regular file a symbolic
// link leads to (the link stays a link). Refuses what cannot be replaced before anything is
// written: a file of another kind, or one the user may not write.
std::string replaceableTarget(const std::string& entry) {
    struct stat st;
    if (::lstat(entry.c_str(), &st) != 0) return entry;  // a new file
    std::string target = entry;
    if (S_ISLNK(st.st_mode)) {
        if (::stat(entry.c_str(), &st) != 0) return entry;  // a link to nothing: replaced itself
        if (S_ISREG(st.st_mode)) {
            char* real = ::realpath(entry.c_str(), nullptr);
            if (!real) throw errnoError("replace", entry, errno);
            target = real;
            std::free(real);
        }
    }
    if (!S_ISREG(st.st_mode)) throw notRegular("replace", entry, st.st_mode);
    // rename() would replace a write-protected file in a writable folder: the protection is the
    // owner's wish and is kept.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        throw errnoError("replace", entry, errno);
    return target;
}

// Written to a hidden temporary with a short name of its own beside the target, so that any
// name the folder takes can be saved; commit renames it over the target.
class ReplacingOutputFile final : public OutputFile {
public:
    explicit ReplacingOutputFile(const std::string& entry) : name_(entry), target_(replaceableTarget(entry)) {
        struct stat st;
        mode_t mode = newFileMode();
        if (::stat(target_.c_str(), &st) == 0) mode = st.st_mode & 07777;  // a replaced file keeps its permissions
        dir_ = directoryOf(target_);
        temp_ = (dir_ == "." ? std::string() : dir_ + "/") + ".didah-XXXXXX";
        fd_ = ::mkstemp(temp_.data());
        if (fd_ < 0) {
            temp_.clear();
            throw errnoError("create", name_, errno);
        }
        ::fchmod(fd_, mode);
        record_ = inflight::begin(name_, temp_, {});
    }

    ~ReplacingOutputFile() override { discard(); }

    void write(std::string_view bytes) override {
        if (fd_ < 0) throw FileError(name_ + " was written after it was committed");
        buffer_.append(bytes);
        if (buffer_.size() >= chunkSize) flushBuffer();
    }

    void commit() override {
        if (fd_ < 0) return;
        flushBuffer();
        {
            inflight::DiskCall call;
            if (!error_ && files::systemCalls().fsync(fd_) != 0) error_ = errno;
            if (!error_ && ::close(std::exchange(fd_, -1)) != 0) error_ = errno;
            if (!error_) claimTakenOver(target_);
            if (!error_ && files::systemCalls().rename(temp_.c_str(), target_.c_str()) != 0) error_ = errno;
        }
        if (error_) {
            int err = error_;
            discard();
            throw errnoError("write", name_, err);
        }
        temp_.clear();
        inflight::finished(std::exchange(record_, -1));
        claimFilled(target_);
        syncDirectory(dir_);
    }

private:
    void flushBuffer() {
        if (!error_ && !buffer_.empty()) error_ = writeFully(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    void discard() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
        inflight::dropped(std::exchange(record_, -1));
    }

    std::string name_, target_, dir_, temp_;
    std::string buffer_;
    int fd_ = -1;
    int error_ = 0;  // the first errno met while writing
    int record_ = -1;
};

// Waits for the exclusive lock another program holding the same file may have.
bool lockExclusive(int fd) {
    for (int waited = 0;; waited += 10) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return errno == ENOLCK || errno == EINVAL;  // no locks here
        if (waited >= lockWaitMs) return false;
        timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

// Appends to the file under an exclusive lock held from the open to the close, so two stations
// saving to one name take turns. A commit that fails cuts the file back to the length it had
// when this append began, so a failed save leaves no half record behind and nobody else's; a
// file this append created is removed again unless a commit worked.
class AppendingOutputFile final : public OutputFile {
public:
    explicit AppendingOutputFile(std::string target) : target_(std::move(target)) {
        for (int attempt = 0;; ++attempt) {
            fd_ = openRegular(target_, O_WRONLY | O_APPEND, "append to");
            created_ = false;
            if (fd_ < 0 && errno == ENOENT) {
                fd_ = openRegular(target_, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, "append to");
                created_ = fd_ >= 0;
                if (fd_ < 0 && errno == EEXIST && attempt < 5) continue;  // another program was first
            }
            if (fd_ < 0) throw errnoError("open", target_, errno);
            if (!lockExclusive(fd_)) {
                ::close(fd_);
                throw FileError("cannot append to " + target_ + ": another program is writing it");
            }
            struct stat st;
            if (::fstat(fd_, &st) != 0) {
                int err = errno;
                ::close(fd_);
                throw errnoError("open", target_, err);
            }
            // The file may have been removed while this waited for the lock (the failed save of
            // another station that had just created it): what is appended must go to the file
            // that bears the name.
            if (st.st_nlink == 0 && attempt < 5) {
                ::close(fd_);
                continue;
            }
            startSize_ = st.st_size;
            break;
        }
        record_ = inflight::begin(target_, {}, created_ ? target_ : std::string(), fd_, startSize_);
    }

    // Without a commit what was written still goes to the file: nothing the program wrote is
    // lost, unless the disk refuses it, when the file is cut back as after a failed commit. A
    // file created here that is left with nothing in it is removed.
    ~AppendingOutputFile() override {
        flushBuffer();
        if (created_ && !committed_ && (error_ || !wrote_)) {
            ::unlink(target_.c_str());
        } else if (error_ && ::ftruncate(fd_, startSize_) == 0) {
            inflight::DiskCall call;
            ::fsync(fd_);
        }
        inflight::dropped(std::exchange(record_, -1));
        ::close(fd_);
    }

    void write(std::string_view bytes) override {
        buffer_.append(bytes);
        if (buffer_.size() >= chunkSize) flushBuffer();
    }

    void commit() override {
        flushBuffer();
        if (!error_) {
            inflight::DiskCall call;
            if (files::systemCalls().fsync(fd_) != 0) error_ = errno;
        }
        if (error_) {
            int err = std::exchange(error_, 0);
            inflight::DiskCall call;
            if (::ftruncate(fd_, startSize_) == 0) ::fsync(fd_);
            wrote_ = startSize_ > 0;
            throw errnoError("write", target_, err);
        }
        inflight::finished(std::exchange(record_, -1));
        committed_ = true;
        struct stat st;
        if (::fstat(fd_, &st) == 0) startSize_ = st.st_size;
    }

private:
    void flushBuffer() {
        if (!error_ && !buffer_.empty()) {
            error_ = writeFully(fd_, buffer_.data(), buffer_.size());
            wrote_ = wrote_ || !error_;
        }
        buffer_.clear();
    }

    std::string target_;
    std::string buffer_;
    int fd_ = -1;
    int error_ = 0;
    off_t startSize_ = 0;
    bool wrote_ = false;  // something this append wrote is in the file
    bool created_ = false;
    bool committed_ = false;
    int record_ = -1;
};

}  // namespace

std::unique_ptr<InputFile> openInput(std::string_view name) {
    files::checkName(name);
    auto found = files::findEntry(name);
    if (!found) throw FileNotFound("file not found: " + std::string(name));
    int fd = openRegular(*found, O_RDONLY, "read");
    if (fd < 0) {
        if (errno == ENOENT) throw FileNotFound("file not found: " + std::string(name));
        throw errnoError("read", *found, errno);
    }
    return std::make_unique<StreamInputFile>(fd, *found);
}

std::unique_ptr<OutputFile> openOutput(std::string_view name) {
    files::checkName(name);
    return std::make_unique<ReplacingOutputFile>(files::targetName(name));
}

std::unique_ptr<OutputFile> openAppend(std::string_view name) {
    files::checkName(name);
    return std::make_unique<AppendingOutputFile>(files::targetName(name));
}

bool claimName(std::string_view name) {
    files::checkName(name);
    const std::string path(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        throw errnoError("create", path, errno);
    }
    ::close(fd);
    claims()[path] = inflight::begin(path, {}, path);
    return true;
}

void releaseClaim(std::string_view name) {
    auto it = claims().find(std::string(name));
    if (it == claims().end()) return;
    // Still the empty file of the claim: a file written over it has ended the claim.
    ::unlink(it->first.c_str());
    inflight::dropped(it->second);
    claims().erase(it);
}

void removeFile(std::string_view name) {
    if (!files::isUsableName(name)) return;
    if (auto found = files::findEntry(name)) ::unlink(found->c_str());
}

int firstFreeNumber(std::string_view prefix, const std::vector<std::string_view>& extensions, int first,
                    std::string* takenFirst) {
    return files::firstFreeNumber(prefix, extensions, first, takenFirst);
}

bool fileExists(std::string_view name) {
    if (!files::isUsableName(name)) return false;
    auto found = files::findEntry(name);
    if (!found) return false;
    struct stat st;
    return ::stat(found->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace detail {

// Every call looks at the directory afresh, so files changed by others between runs are seen
// as they are; only the system calls a test may have replaced go back.
void resetFiles() {
    files::useRealSystemCalls();
    claims().clear();
    inflight::reset();
}

}  // namespace detail

}  // namespace platform
