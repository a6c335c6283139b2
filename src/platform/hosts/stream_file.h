// A file written front to back through a bounded buffer (the port log, the WAV recording).
// A write error is kept, not thrown: the run goes on and the owner reports it once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class StreamFile {
public:
    StreamFile() = default;
    // Creates or truncates `path`. Throws std::runtime_error naming the file and the reason.
    // A file written through has every write handed to the system at once, so that a process
    // that dies (a signal, a crash) leaves it whole up to its last write.
    enum class Buffering : uint8_t { buffered, writeThrough };
    StreamFile(const std::string& path, std::string_view what, Buffering buffering = Buffering::buffered);
    ~StreamFile();
    StreamFile(StreamFile&& other) noexcept;
    StreamFile& operator=(StreamFile&& other) noexcept;
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    void write(std::string_view bytes);
    // Writes `bytes` at `offset` (a header patched at the end); the buffer is flushed first.
    void writeAt(uint64_t offset, std::string_view bytes);
    void flush();
    // Flushes, syncs and closes; further writes are dropped.
    void close();
    // Empty while every write has succeeded, otherwise the first failure.
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    static constexpr size_t bufferLimit = 64 * 1024;
    void fail(const char* action, int err);

    int fd_ = -1;
    bool writeThrough_ = false;
    std::string path_;
    std::string buffer_;
    std::string error_;
};

}  // namespace platform
