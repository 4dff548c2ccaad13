// The bytes of an ncdu export as it lies in a file or comes down a pipe, decompressed on the way
// when it is a zstd stream (as ncdu 2.7 and later write it with -c), up to a ceiling that stops a
// small file that decompresses without end.
#pragma once

#include "platform/FileIO.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct ZSTD_DCtx_s;

// The export's bytes, decompressed on the way when they are a zstd stream.
class NcduExportInput {
  public:
    NcduExportInput() = default;
    NcduExportInput(const NcduExportInput&) = delete;
    NcduExportInput& operator=(const NcduExportInput&) = delete;
    ~NcduExportInput();

    // Opens `path` ("-": standard input), which must be a regular file; false with `failure` set.
    bool Open(const std::string& path, std::string* failure);
    // The next byte, or -1 at the end or on a failure (Failure() tells which).
    int Get() {
        if (at_ >= size_ && !Refill()) return -1;
        return static_cast<unsigned char>(out_[at_++]);
    }
    int Peek() {
        if (at_ >= size_ && !Refill()) return -1;
        return static_cast<unsigned char>(out_[at_]);
    }
    // The bytes in hand, to be scanned in place and then skipped.
    std::string_view Span() const { return {out_ + at_, size_ - at_}; }
    void Skip(size_t bytes) { at_ += bytes; }
    uint64_t Offset() const { return consumed_ + at_; }
    const std::string& Failure() const { return failure_; }

  private:
    bool Refill();
    bool ReadRaw(size_t least);

    FileReader file_;
    ZSTD_DCtx_s* zstd_ = nullptr;
    std::unique_ptr<char[]> raw_;
    size_t rawRoom_ = 0;     // raw_'s size
    bool rawFilled_ = false; // the last read took all the room it was given
    size_t rawAt_ = 0;
    size_t rawSize_ = 0;
    bool rawEnded_ = false;
    size_t frameLeft_ = 0; // ZSTD_decompressStream's last answer: 0 between frames
    bool outFull_ = false;
    std::unique_ptr<char[]> outBuffer_;
    const char* out_ = nullptr;
    size_t at_ = 0;
    size_t size_ = 0;
    uint64_t consumed_ = 0; // bytes handed out before the piece in hand
    uint64_t rawRead_ = 0;  // bytes read of the file
    std::string failure_;
};
