// The largest files of a survey and the space each kind of file takes. Each walking thread
// keeps a tally of its own, bounded, fed as its listings sum their files; the tallies are merged
// when the walk is over, and the outcome is the same whatever the number of threads.
#pragma once

#include "platform/Text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TalliedFile {
    Text path; // full, as the result file's lines give its folder, then the file's name
    double size = 0;
    double storedSize = 0;
    double occupiedSize = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    bool severalNames = false; // more than one hard link: listed once, at one of its names
};

// Where a file lies and how many names it has, for the largest files to list it once.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint32_t links = 1;
};

struct FileKind {
    Text name;         // the extension folded to lower case, with its dot; empty: no extension
    bool rest = false; // the kinds beyond the table's bound, together
    double size = 0;
    double storedSize = 0;
    double occupiedSize = 0;
    int64_t count = 0;
};

class FileTally {
  public:
    static constexpr size_t kLargest = 50;
    // Kinds a tally tells apart; a tree with more (names made up of random extensions) has the
    // rest counted together.
    static constexpr size_t kMostKinds = 4096;
    // A longer "extension" is part of a name, not a kind.
    static constexpr size_t kLongestExtension = 16;

    explicit FileTally(size_t largest = kLargest) : largest_(largest), room_(largest * 2) {}
    // Moved, never copied: it points into its own table.
    FileTally(const FileTally&) = delete;
    FileTally& operator=(const FileTally&) = delete;
    FileTally(FileTally&&) = default;
    FileTally& operator=(FileTally&&) = default;
    size_t Largest() const { return largest_; }

    // One file, with `name` its bytes. The folder's path (ending with "/", as a const Text&) is
    // asked of `folderPath` only when the file may be among the largest so far. `kind` false:
    // a name of a file counted at another name, a candidate for the largest alone.
    template <class FolderPath>
    void Add(std::string_view name, double size, double storedSize, double occupiedSize,
             const FolderPath& folderPath, const FileIdentity& identity = {}, bool kind = true) {
        if (kind) AddKind(name, size, storedSize, occupiedSize);
        if (Takes(occupiedSize))
            AddLarge(folderPath(), name,
                     TalliedFile{Text(), size, storedSize, occupiedSize, identity.device,
                                 identity.inode, identity.links > 1});
    }

    // The kind of the file named `name` (its bytes) into `kind`: its last extension that is not
    // all digits ("libx.so.13": ".so"), with its dot, folded to lower case; empty for none.
    static void KindOf(std::string_view name, std::string& kind);

    // Takes in another thread's tally.
    void Merge(const FileTally& other);

    // The largest files, largest first; equal sizes in path order. A file of several names is
    // listed once, at the first of them in that order.
    std::vector<TalliedFile> LargestFiles() const;
    // Every kind, the largest first; equal sizes in name order. The rest, if any, comes last.
    std::vector<FileKind> Kinds() const;
    int64_t FileCount() const { return files_; }

  private:
    struct Totals {
        double size = 0;
        double storedSize = 0;
        double occupiedSize = 0;
        int64_t count = 0;
    };

    bool Takes(double occupiedSize) const {
        return room_ > 0 && (heap_.size() < room_ || occupiedSize >= heap_.front().occupiedSize);
    }
    void AddLarge(const Text& folder, std::string_view name, TalliedFile file);
    void Keep(TalliedFile file);
    void AddKind(std::string_view name, double size, double storedSize, double occupiedSize);
    Totals* KindTotals(const std::string& kind);
    Totals* ShortKindTotals(uint64_t kind);
    static void AddTo(Totals& sum, const Totals& totals);

    size_t largest_;
    // Files the heap holds: room for the names of files met at several names, which are
    // listed once.
    size_t room_;
    int64_t files_ = 0;
    std::vector<TalliedFile> heap_; // the smallest kept on top
    // Most extensions are a few ASCII letters: those are kept by their bytes packed into a
    // number, which costs a walk of many files little; the others by their folded bytes.
    std::unordered_map<uint64_t, Totals> shortKinds_;
    std::unordered_map<std::string, Totals> kinds_;
    Totals rest_;
    uint64_t lastShort_ = 0; // the kind met last, as files of a folder often share one
    Totals* lastTotals_ = nullptr;
    std::string key_; // reused for a file's kind
    Text candidate_;  // reused for a large file's path
};
