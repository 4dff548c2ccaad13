#include "support/LineFileWriter.h"

#include "platform/NameCodec.h"

#include <bit>
#include <cerrno>
#include <cstring>

bool LineFileWriter::Open(const Text& path) {
    if (!block_) block_.reset(new char[kBlockBytes]);
    used_ = 0;
    failed_ = !saver_.Open(TextToBytes(path));
    if (failed_) return false;
    Put(0xFEFF);
    return true;
}

bool LineFileWriter::Flush() {
    if (!saver_.Write(block_.get(), used_)) {
        failed_ = true;
        return false;
    }
    used_ = 0;
    return true;
}

bool LineFileWriter::Write(TextView line) {
    if (failed_) {
        if (errno == 0) errno = EIO;
        return false;
    }
    // The whole line at once where it fits: the text is held in UTF-16 already, and on a
    // little-endian machine its bytes are the file's.
    const size_t bytes = line.size() * sizeof(char16_t);
    if constexpr (std::endian::native == std::endian::little) {
        if (used_ + bytes + 4 <= kBlockBytes) {
            if (bytes != 0) std::memcpy(block_.get() + used_, line.data(), bytes);
            used_ += bytes;
            Put(u'\r');
            Put(u'\n');
            return true;
        }
    }
    // Room for every unit and the line break, flushing as the block fills.
    for (char16_t unit : line) {
        if (used_ + 2 > kBlockBytes && !Flush()) return false;
        Put(unit);
    }
    if (used_ + 4 > kBlockBytes && !Flush()) return false;
    Put(u'\r');
    Put(u'\n');
    return true;
}

bool LineFileWriter::Commit() {
    if (failed_) {
        if (errno == 0) errno = EIO;
        return false;
    }
    failed_ = true; // one commit per open
    if (used_ != 0 && !saver_.Write(block_.get(), used_)) return false;
    used_ = 0;
    return saver_.Commit();
}
