// Whole-file reading and saving, and writing all of a buffer to a descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Writes all of `data`, riding out short writes and interrupted calls; false with errno set
// when the descriptor refuses it.
bool WriteAll(int fd, std::string_view data);

// A file with no name, for this process alone, holding what is too large to keep in memory
// (in $TMPDIR, else /tmp); -1 with errno set when none can be made. It goes with CloseFile.
int OpenScratchFile();
// Reads `size` bytes at `offset` of `fd`, riding out short reads; false at an error or an end
// that comes first.
bool ReadAllAt(int fd, uint64_t offset, char* data, size_t size);
void CloseFile(int fd);

// Replaces the file at `path` whole, written piece by piece: Open, Write as often as needed,
// then Commit. The bytes go to a new file in the same folder (unnamed where the file system
// allows it), which Commit flushes and puts in place over the name; an existing target is never
// opened, so until Commit succeeds the old file stays as it was, and a saver dropped or failed
// before it leaves nothing behind. Where the path may lead is FindSaveTarget's rule: links of
// other users are refused, and so is a target that is not a regular file; the null device takes
// the bytes and keeps none. The new file gets the default permissions, or the old file's when it
// belonged to this user.
class FileSaver {
  public:
    FileSaver() = default;
    FileSaver(const FileSaver&) = delete;
    FileSaver& operator=(const FileSaver&) = delete;
    ~FileSaver();

    // Each returns false with errno set (SaveProblemText tells a refusal in words); after a
    // failure the save is abandoned.
    bool Open(const std::string& path);
    bool Write(const char* data, size_t size);
    bool Write(const std::string& data) { return Write(data.data(), data.size()); }
    bool Commit();

  private:
    bool Fail();
    bool OpenNamed();
    bool LinkUnnamed();

    int fd_ = -1;
    int folder_ = -1;
    bool discard_ = false;
    bool exists_ = false;
    bool keepMode_ = false;
    unsigned mode_ = 0;
    std::string name_;
    std::string temporary_; // the new file's name while it has one
};

// How ReadSmallFile ended.
enum class SmallFileRead {
    Read,
    Failed,   // errno tells why
    TooLarge, // more than `largest` bytes came
    Stopped,  // `stopped` said so while the file sent nothing
};
// Reads the file at `path` whole into `bytes` when it holds at most `largest` bytes, whatever
// it is: a device or a FIFO is read as its bytes come, and while none come (a FIFO nobody
// writes) `stopped` is asked every 50 ms, so that a stop signal ends the wait.
SmallFileRead ReadSmallFile(const std::string& path, size_t largest, std::string* bytes,
                            bool (*stopped)());

// Reads a file front to back in pieces, for callers that may stop early.
class FileReader {
  public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    bool Open(const std::string& path);
    // Opens `path` only when it is a regular file (links followed), without waiting on a FIFO;
    // anything else is refused with errno EINVAL. "-" is standard input, whatever it is.
    bool OpenRegular(const std::string& path);
    // Bytes read into `buffer`; 0 at the end; -1 on an error.
    long Read(char* buffer, size_t size);
    // The open file's size when it is a regular file; -1 for anything else (a pipe, a device).
    int64_t RegularSize() const;

  private:
    int fd_ = -1;
};
