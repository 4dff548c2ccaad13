// Writes text lines to a file as UTF-16LE, the mark FF FE first and CR LF after every line, or
// as UTF-8, the mark EF BB BF first and LF after every line (a lone surrogate as U+FFFD),
// encoding them block by block into a whole-file save: no copy of the whole file is ever held.
#pragma once

#include "platform/FileIO.h"
#include "platform/Text.h"

#include <memory>

class LineFileWriter {
  public:
    // Each returns false with errno set; after a failure the save is abandoned and the old file
    // stays as it was. Dropping the writer before Commit abandons it too.
    enum class Encoding { Utf16, Utf8 };
    bool Open(const Text& path, Encoding encoding = Encoding::Utf16);
    bool Write(TextView line);
    bool Commit();

  private:
    bool Flush();

    bool WriteUtf8(TextView line);
    void PutByte(unsigned value) { block_[used_++] = static_cast<char>(value); }
    void Put(char16_t unit) {
        block_[used_++] = static_cast<char>(unit & 0xFF);
        block_[used_++] = static_cast<char>(unit >> 8);
    }

    static constexpr size_t kBlockBytes = size_t{1} << 16;
    FileSaver saver_;
    std::unique_ptr<char[]> block_;
    size_t used_ = 0;
    Encoding encoding_ = Encoding::Utf16;
    bool failed_ = true; // until opened
};
