/*
 * Encodes each line into one 64 KiB block and passes the block to the saver whenever the next
 * piece might not fit. Open writes the byte order mark, Write adds lines, and Commit sends the
 * part-filled last block and finishes the save. failed_ guards this order: Write and Commit refuse
 * to run unless an Open has succeeded since the last failure or commit.
 */
#include "support/LineFileWriter.h"

#include "platform/NameCodec.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

bool LineFileWriter::Open(const Text& path, Encoding encoding) {
    if (!block_) block_.reset(new char[kBlockBytes]);
    used_ = 0;
    encoding_ = encoding;
    failed_ = !saver_.Open(TextToBytes(path));
    if (failed_) return false;
    if (encoding_ == Encoding::Utf8) {
        PutByte(0xEF);
        PutByte(0xBB);
        PutByte(0xBF);
    } else {
        Put(0xFEFF);
    }
    return true;
}

// A code point takes at most 4 bytes; the line break one.
bool LineFileWriter::WriteUtf8(TextView line) {
    for (size_t i = 0; i < line.size(); ++i) {
        // Room for the longest form is checked before each code point, so no character is split
        // between blocks and a line may be longer than a block.
        if (used_ + 4 > kBlockBytes && !Flush()) return false;
        uint32_t code = line[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < line.size() && line[i + 1] >= 0xDC00 &&
            line[i + 1] <= 0xDFFF) {
            // D83D DE00, for example, gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the ++i
            // steps over the second half of the pair.
            code = 0x10000 + ((code - 0xD800) << 10) + (line[++i] - 0xDC00u);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            PutByte(code);
        } else if (code < 0x800) {
            PutByte(0xC0 | code >> 6);
            PutByte(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            PutByte(0xE0 | code >> 12);
            PutByte(0x80 | (code >> 6 & 0x3F));
            PutByte(0x80 | (code & 0x3F));
        } else {
            PutByte(0xF0 | code >> 18);
            PutByte(0x80 | (code >> 12 & 0x3F));
            PutByte(0x80 | (code >> 6 & 0x3F));
            PutByte(0x80 | (code & 0x3F));
        }
    }
    if (used_ + 1 > kBlockBytes && !Flush()) return false;
    PutByte('\n');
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
    if (encoding_ == Encoding::Utf8) return WriteUtf8(line);
    // The whole line at once where it fits: the text is held in UTF-16 already, and on a
    // little-endian machine its bytes are the file's.
    const size_t bytes = line.size() * sizeof(char16_t);
    if constexpr (std::endian::native == std::endian::little) {
        // The 4 is for CR LF. A line that does not fit takes the loop below, which can spread it
        // over several blocks.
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
    // Set before the last write, so that Write and Commit fail until the next Open however this
    // one ends.
    failed_ = true; // one commit per open
    if (used_ != 0 && !saver_.Write(block_.get(), used_)) return false;
    used_ = 0;
    return saver_.Commit();
}
