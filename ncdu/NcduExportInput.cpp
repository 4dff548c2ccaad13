#include "ncdu/NcduExportInput.h"

#include "platform/Console.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <zstd.h>

namespace {

constexpr size_t kPieceBytes = size_t{1} << 17;
constexpr size_t kSmallestPiece = 4096;
// A compressed export may grow to this many bytes, or to this many times the bytes read of it,
// whichever is more: ncdu's exports compress some tenfold, a chain of folders far more, and a
// small file that grows without end is no export.
constexpr uint64_t kLeastCeiling = uint64_t{1} << 30;
constexpr uint64_t kMostGrowth = 1000;

} // namespace

NcduExportInput::~NcduExportInput() {
    ZSTD_freeDStream(zstd_);
}

bool NcduExportInput::Open(const std::string& path, std::string* failure) {
    if (!file_.OpenRegular(path)) {
        *failure = errno == EINVAL ? "not a regular file" : ReasonText(errno);
        return false;
    }
    // A small file gets a piece of its size (and a byte more, to see its end in one read), so
    // reading many small exports stays cheap; a large file or a pipe the full piece.
    const int64_t known = file_.RegularSize();
    rawRoom_ = known >= 0 && static_cast<uint64_t>(known) < kPieceBytes
                   ? std::max(kSmallestPiece, static_cast<size_t>(known) + 1)
                   : kPieceBytes;
    raw_.reset(new char[rawRoom_]);
    // Enough to tell the formats apart.
    if (!ReadRaw(8)) {
        *failure = failure_;
        return false;
    }
    if (rawSize_ >= 8 && std::memcmp(raw_.get(),
                                     "\xBF"
                                     "ncduEX1",
                                     8) == 0) {
        *failure = "ncdu's binary export, which is not read: export as JSON (ncdu -o)";
        return false;
    }
    // The magic number of a zstd frame, 0xFD2FB528, little-endian.
    if (rawSize_ >= 4 && std::memcmp(raw_.get(), "\x28\xB5\x2F\xFD", 4) == 0) {
        zstd_ = ZSTD_createDStream();
        if (zstd_ == nullptr || ZSTD_isError(ZSTD_initDStream(zstd_))) {
            *failure = ReasonText(ENOMEM);
            return false;
        }
        outBuffer_.reset(new char[kPieceBytes]);
    } else {
        out_ = raw_.get();
        size_ = rawSize_;
        rawAt_ = rawSize_;
    }
    return true;
}

// Reads the next piece of the file in place of the one used up, at least `least` bytes unless
// the file ends first (a pipe gives what it has); false on a read error.
bool NcduExportInput::ReadRaw(size_t least) {
    rawAt_ = rawSize_ = 0;
    // A file that grew past the size it had when opened is read on in full pieces.
    if (rawFilled_ && rawRoom_ < kPieceBytes) {
        raw_.reset(new char[kPieceBytes]);
        rawRoom_ = kPieceBytes;
    }
    while (!rawEnded_ && rawSize_ < least) {
        const size_t want = rawRoom_ - rawSize_;
        const long got = file_.Read(raw_.get() + rawSize_, want);
        if (got < 0) {
            failure_ = ReasonText(errno);
            return false;
        }
        if (got == 0) rawEnded_ = true;
        rawFilled_ = static_cast<size_t>(got) == want;
        rawSize_ += static_cast<size_t>(got);
        rawRead_ += static_cast<uint64_t>(got);
    }
    return true;
}

// The next piece of the export's bytes; false at its end or on a failure.
bool NcduExportInput::Refill() {
    consumed_ += size_;
    at_ = size_ = 0;
    if (!failure_.empty()) return false;
    if (zstd_ == nullptr) {
        if (rawEnded_ || !ReadRaw(1)) return false;
        out_ = raw_.get();
        size_ = rawSize_;
        rawAt_ = rawSize_;
        return size_ > 0;
    }
    for (;;) {
        // A full piece out may leave more in the decoder, with no input needed for it.
        if (rawAt_ == rawSize_ && !outFull_) {
            if (rawEnded_) {
                if (frameLeft_ != 0) failure_ = "the compressed export is cut short";
                return false;
            }
            if (!ReadRaw(1)) return false;
            continue;
        }
        ZSTD_inBuffer in{raw_.get(), rawSize_, rawAt_};
        ZSTD_outBuffer out{outBuffer_.get(), kPieceBytes, 0};
        const size_t answer = ZSTD_decompressStream(zstd_, &out, &in);
        if (ZSTD_isError(answer)) {
            failure_ = std::string("invalid zstd data: ") + ZSTD_getErrorName(answer);
            return false;
        }
        rawAt_ = in.pos;
        frameLeft_ = answer;
        outFull_ = out.pos == out.size;
        if (out.pos > 0) {
            if (consumed_ + out.pos > std::max(kLeastCeiling, kMostGrowth * rawRead_)) {
                failure_ = "the compressed export grows past 1 GiB and past 1000 times its size, "
                           "as no export does";
                return false;
            }
            out_ = outBuffer_.get();
            size_ = out.pos;
            return true;
        }
    }
}
