// Whole-file reading and saving.
#pragma once

#include <cstddef>
#include <string>

// Replaces the file at `path` whole: a temporary file in the same folder, written, flushed and
// renamed over the old one. A path naming a device or FIFO (/dev/null) is written in place.
// Returns false with errno set when anything fails; the old file is then untouched.
bool SaveWholeFile(const std::string& path, const std::string& data);

// Reads a file front to back in pieces, for callers that may stop early.
class FileReader {
  public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    bool Open(const std::string& path);
    // Bytes read into `buffer`; 0 at the end; -1 on an error.
    long Read(char* buffer, size_t size);

  private:
    int fd_ = -1;
};
