/*
 * Collects writes in memory and hands them to the file when the buffer reaches its limit, or at
 * each write in write-through mode. The first failure is kept as text, and from then on writes are
 * dropped while the file stays open. A descriptor of -1 marks an object that is closed, moved from
 * or never opened, and the operations on it do nothing.
 */
#include "platform/hosts/stream_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/write_fully.h"

namespace platform {

StreamFile::StreamFile(const std::string& path, std::string_view what, Buffering buffering)
    : writeThrough_(buffering == Buffering::writeThrough), path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw std::runtime_error("cannot create the " + std::string(what) + " " + path + ": " +
                                 std::strerror(errno));
    if (!writeThrough_) buffer_.reserve(bufferLimit);
}

StreamFile::~StreamFile() { close(); }

// Taking the descriptor and leaving -1 keeps the moved-from object's destructor from closing the
// file.
StreamFile::StreamFile(StreamFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      writeThrough_(other.writeThrough_),
      path_(std::move(other.path_)),
      buffer_(std::move(other.buffer_)),
      error_(std::move(other.error_)) {}

StreamFile& StreamFile::operator=(StreamFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is flushed and closed before its descriptor is overwritten.
        close();
        fd_ = std::exchange(other.fd_, -1);
        writeThrough_ = other.writeThrough_;
        path_ = std::move(other.path_);
        buffer_ = std::move(other.buffer_);
        error_ = std::move(other.error_);
    }
    return *this;
}

void StreamFile::fail(const char* action, int err) {
    if (error_.empty()) error_ = std::string(action) + " " + path_ + ": " + std::strerror(err);
}

void StreamFile::write(std::string_view bytes) {
    if (fd_ < 0 || !error_.empty()) return;
    buffer_.append(bytes);
    // The limit is tested after appending: 65,000 bytes waiting plus 1,000 new ones pass 65,536,
    // and all 66,000 go out together.
    if (writeThrough_ || buffer_.size() >= bufferLimit) flush();
}

void StreamFile::writeAt(uint64_t offset, std::string_view bytes) {
    // Puts waiting bytes in the file first, so that they cannot later overwrite the patch. pwrite
    // leaves the file position alone, and the next write continues where the stream stopped.
    flush();
    if (fd_ < 0 || !error_.empty()) return;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", errno);
            return;
        }
        done += static_cast<size_t>(n);
    }
}

void StreamFile::flush() {
    if (fd_ < 0 || buffer_.empty()) return;
    if (error_.empty()) {
        if (int err = writeFully(fd_, buffer_.data(), buffer_.size())) fail("cannot write", err);
    }
    // Cleared after a failure too: the bytes are not tried again.
    buffer_.clear();
}

void StreamFile::close() {
    if (fd_ < 0) return;
    flush();
    // fsync gives EINVAL for files that cannot be synced, such as a pipe; that is not counted as a
    // failure.
    if (error_.empty() && ::fsync(fd_) != 0 && errno != EINVAL) fail("cannot sync", errno);
    if (::close(fd_) != 0 && error_.empty()) fail("cannot close", errno);
    fd_ = -1;
}

}  // namespace platform
