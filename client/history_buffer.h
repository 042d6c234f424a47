// Where the library writes a fetched history: how the reported length is read, how much room
// is made for it and how long that room is kept. Two ways are built; each program picks the
// one it needs in its own folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace client {

class HistoryBuffer {
  public:
    enum class Room {
        Made,      // bytes() has room for the history and its NUL
        NotNeeded, // nothing to fetch: the message text stays as it is
        Refused,   // a length that cannot be taken: its buffer would wrap around, or
                   // cannot be had; the fetch fails and what the buffer held stays
    };
    virtual ~HistoryBuffer() = default;

    virtual Room makeRoom(int32_t reportedLength) = 0;
    virtual char* bytes() = 0;
    virtual size_t size() const = 0;
    // The history has been shown, or could not be.
    virtual void shown() {}
};

// A buffer for each fetch: the length is an unsigned 32-bit number and 0 means nothing to
// fetch; the buffer is length + 2 bytes, not cleared, made for one fetch and freed once the
// text is shown.
class PerFetchHistoryBuffer final : public HistoryBuffer {
  public:
    Room makeRoom(int32_t reportedLength) override;
    char* bytes() override { return buffer_.get(); }
    size_t size() const override { return size_; }
    void shown() override;

  private:
    std::unique_ptr<char[]> buffer_;
    size_t size_ = 0;
};

// One buffer kept between fetches: the length is a signed 32-bit number; the buffer is
// length + 2 characters of 16-bit text, all NUL when made, and is made for length 0 too; it
// replaces the previous one and is kept until the next fetch.
class KeptHistoryBuffer final : public HistoryBuffer {
  public:
    // How zero-filled memory is had (calloc's contract); freed with std::free.
    using Allocate = void* (*)(size_t count, size_t size);
    explicit KeptHistoryBuffer(Allocate allocate = std::calloc) : allocate_(allocate) {}

    Room makeRoom(int32_t reportedLength) override;
    char* bytes() override { return buffer_.get(); }
    size_t size() const override { return size_; }

  private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    Allocate allocate_;
    std::unique_ptr<char, Free> buffer_;
    size_t size_ = 0;
};

} // namespace client
