// The listing of one folder for a walk: its files summed, its subfolders kept as entries in
// name order. Names are read in batches, each stat-ed before the next is read, so the stats of
// one large folder can be shared among threads while a folder of 200,000 files never holds
// all its names at once.
#pragma once

#include "platform/DirectoryReader.h"
#include "survey/Exclusions.h"
#include "survey/FileAttribute.h"
#include "survey/LinkedFile.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class WalkFolderPath;
class WalkOutput;

class FilelistAccess {
  public:
    int32_t clusterSize = 0; // 0 or less: no rounding
    FileAttribute current;   // the entry handed out last
    // When set, each entry that is no subfolder goes out to it on stream `thread` as it is
    // summed (and so does each one left out); subfolders go out as the walk reaches them.
    // `folderPath` gives the listed folder's path, built only when the output asks for it.
    WalkOutput* entries = nullptr;
    size_t thread = 0;
    std::function<Text()> folderPath;
    // What the listing leaves out (null: nothing), and the listed folder's path below the
    // surveyed folder ("" or ending with "/"), where a pattern may match on the whole path.
    const Exclusions* exclusions = nullptr;
    std::string below;
    bool pathsMayMatch = false;
    // A file with several names adds no size here but is kept in Linked(), for its sizes to
    // be given to one of its names once the walk is over; it still counts as a file.
    bool linksOnce = false;

    static constexpr int32_t kBatch = 8192;

    // Starts the listing of `folder` and reads its first batch of up to `batch` names; returns
    // NameCount(). ReadError() tells when the read stopped short; a set `stop` ends it early.
    // The rest is read by ReadMoreNames on the same thread, which reads no other folder
    // meanwhile (a thread's readers share one buffer).
    int32_t ReadNames(int folder, const std::atomic<bool>* stop = nullptr, int32_t batch = kBatch);
    // After Fold(): the next batch, if MoreNames(); returns NameCount().
    int32_t ReadMoreNames(const std::atomic<bool>* stop = nullptr);
    bool MoreNames() const { return more_; }
    // The names of the batch in hand are [BatchBegin(), NameCount()).
    int32_t BatchBegin() const { return batchBegin_; }
    // Stats names [begin, end) of the batch in hand, each left out first where the exclusions
    // say so (a name whose kind the listing told is never stat-ed then); `volume` is where the
    // walk's folders lie, a subfolder elsewhere being a mount point. Disjoint ranges may run on
    // several threads at once. A name whose stat fails (gone since the listing, or the folder
    // cannot be searched) is left out, and so is every name not reached once `stop` is set.
    void StatNames(int folder, const FolderId& volume, int32_t begin, int32_t end,
                   const std::atomic<bool>* stop);
    // Sums the batch's files and keeps its subfolders alone: files are not kept.
    void Fold();
    // Fold, then the subfolders sorted ignoring case.
    void Gather();
    void Clear();

    int32_t NameCount() const { return static_cast<int32_t>(records_.size()); }
    int32_t FolderEntryCount() const { return folderCount_; }
    // Top-most entries the exclusions left out of the last listing.
    int64_t ExcludedFolders() const { return excludedFolders_; }
    int64_t ExcludedFiles() const { return excludedFiles_; }
    // 0, or why the last listing stopped short (errno of the folder's read).
    int ReadError() const { return readError_; }

    // The files of the last listing, summed while gathering.
    struct FileTotals {
        double size = 0;
        double storedSize = 0;
        double occupiedSize = 0;
        int32_t count = 0;
    };
    const FileTotals& Files() const { return files_; }
    // A file of several names met in the last listing, with linksOnce.
    using LinkedFile = ::LinkedFile;
    const std::vector<LinkedFile>& Linked() const { return linked_; }
    // Subfolder i, after Gather(), filled into `current` (and its stat into `currentStat`);
    // null outside 0..FolderEntryCount()-1.
    const FileAttribute* EntryAt(int32_t i);
    EntryStat currentStat;

    // The smallest multiple of the cluster size not below `bytes`; 0, -1 and no clusters: as is.
    double RoundToClusters(double bytes) const;

  private:
    // Entries are kept compact and turned into texts only on request: a listing of 200,000
    // files must cost little beyond its system calls.
    // An entry that could not be stat-ed because its folder may not be searched.
    static constexpr int32_t kUnsearchable = -2;
    // Entries the exclusions left out: a file, a folder by a pattern, a cache folder.
    static constexpr int32_t kExcludedFile = -3;
    static constexpr int32_t kExcludedFolder = -4;
    static constexpr int32_t kExcludedCache = -5;
    struct Record {
        uint32_t nameStart;
        uint32_t nameLength;
        uint32_t keyStart;
        uint32_t keyLength;
        // What its stat told; its attributes are the record's own below, which also tell an
        // entry left out.
        EntryStat stat;
        int32_t attributes; // -1: not stat-ed (vanished), kUnsearchable or kExcluded...: left out
        ListedKind kind;
        bool linked; // a file of several names, with linksOnce
    };

    // The patterns leave record `r` out. Asked of every name, so kept where it can be inlined.
    bool Excluded(const Record& r, bool isFolder) const {
        const auto kind = isFolder ? Exclusions::Kind::Folder : Exclusions::Kind::File;
        const std::string_view name(names_.data() + r.nameStart, r.nameLength);
        return pathsMayMatch ? ExcludedOnPath(name, kind) : exclusions->ExcludesByName(name, kind);
    }
    bool ExcludedOnPath(std::string_view name, Exclusions::Kind kind) const;
    // Tells `entries` of record `r`, which is no subfolder, in the folder `folder`.
    void Tell(const Record& r, double occupied, const WalkFolderPath& folder);

    void Sort();

    std::string names_; // the names' bytes, as the system gave them, each ending with NUL
    int32_t folderCount_ = 0;
    int readError_ = 0;
    int64_t excludedFolders_ = 0;
    int64_t excludedFiles_ = 0;
    int32_t batch_ = kBatch;
    int32_t batchBegin_ = 0;
    bool more_ = false;
    std::unique_ptr<DirectoryReader> reader_;
    std::string keys_;
    std::vector<Record> records_;
    FileTotals files_;
    std::vector<LinkedFile> linked_;
};
