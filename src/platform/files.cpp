// The program's files: whole-file reading, replacement through a temporary name, appending.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/files_names.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/write_fully.h"

namespace platform {

namespace {

constexpr char dosEndOfFile = 26;  // Ctrl-Z
constexpr size_t writeBufferLimit = 64 * 1024;

FileError errnoError(std::string_view action, const std::string& name, int err) {
    return FileError("cannot " + std::string(action) + " " + name + ": " + std::strerror(err));
}

mode_t newFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Makes a rename durable; a directory that cannot be synced (some file systems) is no failure.
void syncDirectory() {
    int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The file is read whole when it is opened (the program's files are small); a byte 26 ends it.
class MemoryInputFile final : public InputFile {
public:
    explicit MemoryInputFile(std::string bytes) : bytes_(std::move(bytes)) {
        size_t end = bytes_.find(dosEndOfFile);
        if (end != std::string::npos) bytes_.resize(end);
    }

    bool eof() override { return pos_ >= bytes_.size(); }

    std::optional<std::string> readLine() override {
        if (eof()) return std::nullopt;
        size_t end = bytes_.find_first_of("\r\n", pos_);
        if (end == std::string::npos) {
            std::string line = bytes_.substr(pos_);
            pos_ = bytes_.size();
            return line;
        }
        std::string line = bytes_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (bytes_[end] == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
        return line;
    }

    int readByte() override {
        if (eof()) return -1;
        return static_cast<unsigned char>(bytes_[pos_++]);
    }

    std::string readAll() override {
        std::string rest = bytes_.substr(std::min(pos_, bytes_.size()));
        pos_ = bytes_.size();
        return rest;
    }

private:
    std::string bytes_;
    size_t pos_ = 0;
};

// Written to a hidden temporary beside the target; commit renames it over the target.
class ReplacingOutputFile final : public OutputFile {
public:
    explicit ReplacingOutputFile(std::string target) : target_(std::move(target)) {
        struct stat st;
        mode_t mode = newFileMode();
        if (::stat(target_.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) throw FileError("cannot replace " + target_ + ": it is a directory");
            mode = st.st_mode & 07777;  // a replaced file keeps its permissions
        }
        temp_ = "." + target_ + ".XXXXXX";
        fd_ = ::mkstemp(temp_.data());
        if (fd_ < 0) throw errnoError("create", target_, errno);
        ::fchmod(fd_, mode);
    }

    ~ReplacingOutputFile() override { discard(); }

    void write(std::string_view bytes) override {
        if (fd_ < 0) throw FileError(target_ + " was written after it was committed");
        buffer_.append(bytes);
        if (buffer_.size() >= writeBufferLimit) flushBuffer();
    }

    void commit() override {
        if (fd_ < 0) return;
        flushBuffer();
        if (!error_ && ::fsync(fd_) != 0) error_ = errno;
        if (!error_ && ::close(std::exchange(fd_, -1)) != 0) error_ = errno;
        if (!error_ && ::rename(temp_.c_str(), target_.c_str()) != 0) error_ = errno;
        if (error_) {
            int err = error_;
            discard();
            throw errnoError("write", target_, err);
        }
        temp_.clear();
        syncDirectory();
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
    }

    std::string target_, temp_;
    std::string buffer_;
    int fd_ = -1;
    int error_ = 0;  // the first errno met while writing
};

// Appends to the file; a commit that fails cuts the file back to its length before the commit,
// so a failed save leaves no half record behind.
class AppendingOutputFile final : public OutputFile {
public:
    explicit AppendingOutputFile(std::string target) : target_(std::move(target)) {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) throw errnoError("open", target_, errno);
        struct stat st;
        if (::fstat(fd_, &st) != 0) {
            int err = errno;
            ::close(fd_);
            throw errnoError("open", target_, err);
        }
        committedSize_ = st.st_size;
    }

    // Without a commit what was written still goes to the file: nothing the program wrote is lost.
    ~AppendingOutputFile() override {
        flushBuffer();
        ::close(fd_);
    }

    void write(std::string_view bytes) override {
        buffer_.append(bytes);
        if (buffer_.size() >= writeBufferLimit) flushBuffer();
    }

    void commit() override {
        flushBuffer();
        if (!error_ && ::fsync(fd_) != 0) error_ = errno;
        if (error_) {
            int err = std::exchange(error_, 0);
            if (::ftruncate(fd_, committedSize_) == 0) ::fsync(fd_);
            throw errnoError("write", target_, err);
        }
        struct stat st;
        if (::fstat(fd_, &st) == 0) committedSize_ = st.st_size;
    }

private:
    void flushBuffer() {
        if (!error_ && !buffer_.empty()) error_ = writeFully(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    std::string target_;
    std::string buffer_;
    int fd_ = -1;
    int error_ = 0;
    off_t committedSize_ = 0;
};

}  // namespace

std::unique_ptr<InputFile> openInput(std::string_view name) {
    files::checkName(name);
    auto found = files::findEntry(name);
    if (!found) throw FileNotFound("file not found: " + std::string(name));
    int fd = ::open(found->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) throw FileNotFound("file not found: " + std::string(name));
        throw errnoError("read", *found, errno);
    }
    std::string bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            throw FileError("cannot read " + *found + ": it is a directory");
        }
        if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    }
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw errnoError("read", *found, err);
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return std::make_unique<MemoryInputFile>(std::move(bytes));
}

std::unique_ptr<OutputFile> openOutput(std::string_view name) {
    files::checkName(name);
    return std::make_unique<ReplacingOutputFile>(files::targetName(name));
}

std::unique_ptr<OutputFile> openAppend(std::string_view name) {
    files::checkName(name);
    std::string target = files::targetName(name);
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw FileError("cannot append to " + target + ": it is a directory");
    return std::make_unique<AppendingOutputFile>(std::move(target));
}

bool fileExists(std::string_view name) {
    if (!files::isUsableName(name)) return false;
    auto found = files::findEntry(name);
    if (!found) return false;
    struct stat st;
    return ::stat(found->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace detail {

// Nothing to reset: every call looks at the directory afresh, so files changed by others
// between runs are seen as they are.
void resetFiles() {}

}  // namespace detail

}  // namespace platform
