// Whole-file reading and saving, and writing all of a buffer to a descriptor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Writes all of `data`, riding out short writes and interrupted calls; false with errno set
// when the descriptor refuses it.
bool WriteAll(int fd, std::string_view data);

// Replaces the file at `path` whole: a temporary file in the same folder, written, flushed and
// renamed over the old one. A path naming a device or FIFO (/dev/null) is written in place.
// A symbolic link at `path` is saved through (and kept, its target created when missing) only
// where the kernel's protected-links rule would follow it: a link owned by this user, or lying
// in a folder that is not sticky and world-writable, or owned by that folder's owner. Any other
// link is replaced by the file itself, so a link planted in /tmp never redirects the save.
// Returns false with errno set when anything fails; the old file is then untouched.
bool SaveWholeFile(const std::string& path, const std::string& data);

// The same save written piece by piece, for content too large to hold twice in memory:
// Open, Write as often as needed, then Commit. Until Commit succeeds the old file stays as it
// was, and a saver dropped or failed before it leaves no temporary file behind.
class FileSaver {
  public:
    FileSaver() = default;
    FileSaver(const FileSaver&) = delete;
    FileSaver& operator=(const FileSaver&) = delete;
    ~FileSaver();

    // Each returns false with errno set; after a failure the save is abandoned.
    bool Open(const std::string& path);
    bool Write(const char* data, size_t size);
    bool Write(const std::string& data) { return Write(data.data(), data.size()); }
    bool Commit();

  private:
    bool Fail();

    int fd_ = -1;
    bool inPlace_ = false; // a device or pipe: written directly, nothing to rename
    bool keepMode_ = false;
    unsigned mode_ = 0;
    std::string target_;
    std::string temporary_;
};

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
