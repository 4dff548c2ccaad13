// Writes a walk as ncdu's JSON export, every entry it meets, while it goes. Each walking
// thread appends its entries to a stream of its own, in pre-order; once the walk is over the
// streams are joined into the file in pre-order. On one thread the stream is the file itself;
// on several, each stream waits in a scratch file, so the export is never held in memory.
#pragma once

#include "platform/DirectoryReader.h"
#include "platform/FileIO.h"
#include "survey/WalkOutput.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One thread's part of the export; positions count its bytes. Entries go out as ncdu writes
// them: names as their bytes, with JSON's escapes for quotes, backslashes and control bytes.
class NcduExportStream {
  public:
    NcduExportStream(const NcduExportStream&) = delete;
    NcduExportStream& operator=(const NcduExportStream&) = delete;
    ~NcduExportStream();

    // Anything that is not a folder the walk enters: a file, a link, a device, a FIFO.
    void Entry(std::string_view name, const EntryStat& stat);
    // A folder's own entry, opening its array; `device`: its device is told (the surveyed
    // folder's); `readError`: its names could not be read.
    void OpenFolder(std::string_view name, const EntryStat& stat, bool device, bool readError);
    void CloseFolder();
    // A folder on another file system or mount: counted, not entered.
    void MountPoint(std::string_view name, const EntryStat& stat);
    // An entry the exclusions left out; `folder` when it is known to be one.
    void Excluded(std::string_view name, bool folder);
    // An entry that could not be stat-ed: its folder may be listed but not searched.
    void Unreadable(std::string_view name);

    uint64_t Position() const { return written_ + buffer_.size(); }

  private:
    friend class NcduExport;
    NcduExportStream() = default;
    void Name(std::string_view name);
    void Number(const char* key, uint64_t value);
    void Full();
    bool Flush();

    // Where the bytes wait: a scratch file, made on first need, with several threads; on one
    // they go to `out_` at once.
    bool spills_ = false;
    int scratch_ = -1;
    class NcduExport* out_ = nullptr;
    std::string buffer_;
    uint64_t written_ = 0;
    int error_ = 0;
};

// The export as a walk's output: each walking thread writes to its own stream.
class NcduExport : public WalkOutput {
  public:
    NcduExport() = default;
    NcduExport(const NcduExport&) = delete;
    NcduExport& operator=(const NcduExport&) = delete;

    // Opens the export at `path` ("-": standard output) and writes its header, dated
    // `timestamp` (seconds since 1970). False with errno set; SaveProblemText tells why.
    bool Open(const std::string& path, int64_t timestamp);
    // Before the walk: one stream for each of `threads` threads.
    void Prepare(size_t threads) override;
    NcduExportStream& Stream(size_t thread) { return *streams_[thread]; }
    // After the walk, in pre-order: bytes [from, to) of a thread's stream go into the file.
    void Join(size_t thread, uint64_t from, uint64_t to);

    bool WantsEntries() const override { return true; }
    void OpenFolder(size_t thread, const WalkFolder& folder) override;
    void Entry(size_t thread, const WalkEntry& entry) override;
    void CloseFolder(size_t thread, const WalkFolder& folder, const FolderInfo* totals,
                     const std::vector<LinkedFile>& linked) override;
    void Marked(size_t thread, WalkMark mark) override;
    void Complete(size_t, WalkMark, int32_t, const FolderInfo&) override {}
    void Join(size_t thread, WalkMark from, WalkMark to) override;
    // Ends the export and puts it in place; false with errno set when any of it was lost,
    // and then nothing replaces the file.
    bool Finish();

  private:
    friend class NcduExportStream;
    bool Write(std::string_view bytes);

    bool toStandardOutput_ = false;
    FileSaver saver_;
    std::vector<std::unique_ptr<NcduExportStream>> streams_;
    // Each thread's marks as Marked told them, in order, with its stream's position then.
    std::vector<std::vector<std::pair<WalkMark, uint64_t>>> marks_;
    int error_ = 0;
};
