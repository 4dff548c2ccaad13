// What a folder walk tells whoever consumes it (the result's folder lines, ncdu's export, the
// tally of files, ...): each walking thread has a stream of its own, in pre-order, of folders
// opening and closing and of the other entries between; once the walk is over the streams are
// joined in pre-order, piece by piece, and the folders that waited for other threads get their
// totals. The walk sees one output; several are served through a fan-out (WalkFanOut).
#pragma once

#include "platform/DirectoryReader.h"
#include "platform/Text.h"
#include "survey/FolderInfo.h"
#include "survey/LinkedFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// A place in one thread's stream: the folders opened and closed on it before. A thread's marks
// only grow; the folders' entries lie between an opening and the next opening or closing.
struct WalkMark {
    uint64_t opened = 0;
    uint64_t closed = 0;
    bool operator==(const WalkMark&) const = default;
};

// Where a folder opened: the thread whose stream told it, and that stream's mark then.
struct WalkPlace {
    size_t thread = 0;
    WalkMark at;
};

// A folder of the walk, as it opens and again as it closes.
struct WalkFolder {
    // Its name as the system gave it; the surveyed folder's: its path, without a last "/"
    // unless it is "/".
    std::string_view name;
    const Text* text = nullptr; // as the result names it, ending with "/": the surveyed folder's
                                // full path, any other its own name
    WalkMark at;                // its thread's mark as it opened: names it in Complete
    WalkPlace parent;  // where the folder that holds it opened, on this thread or, for the first
                       // folder of a piece handed off, on another; none for the surveyed folder
    int32_t depth = 0; // 0: the surveyed folder
    uint32_t attributes = 0;         // FileAttributeBits
    const EntryStat* stat = nullptr; // of the folder itself (the surveyed folder's: no mount or
                                     // link bits); device, inode and link count included
    bool entered = true;    // false: a link or a folder on another file system, counted with zero
                            // totals, never entered; nothing goes out below it
    bool readError = false; // it could not be opened, or its names not all read (as far as its
                            // first batch of names told when it opened)
};

// The full path of a folder whose entries go out, ending with "/", built on the first request
// and kept for the folder's other entries: few entries ask for it.
class WalkFolderPath {
  public:
    explicit WalkFolderPath(const std::function<Text()>& build) : build_(build) {}
    const Text& Get() const {
        if (!known_) path_ = build_();
        known_ = true;
        return path_;
    }

  private:
    const std::function<Text()>& build_;
    mutable Text path_;
    mutable bool known_ = false;
};

// An entry of an open folder that is no folder the walk opens.
struct WalkEntry {
    enum class Kind : uint8_t {
        Stated,         // a file, a link, a device, a FIFO: `stat` tells
        ExcludedFile,   // left out by the exclusions
        ExcludedFolder, // a folder left out by the exclusions (a pattern or a cache tag)
        Unreadable,     // could not be stat-ed: its folder may be listed but not searched
    };
    std::string_view name; // as the system gave it
    Kind kind = Kind::Stated;
    const EntryStat* stat = nullptr; // Stated only
    double occupiedSize = 0;         // Stated only: its stored size rounded up to whole clusters
    bool linked = false; // a file of several names counted once: not in its folder's totals
    const WalkFolderPath* folder = nullptr; // the entry's folder
};

class WalkOutput {
  public:
    virtual ~WalkOutput() = default;

    // Before the walk: one stream for each of `threads` threads, numbered from 0.
    virtual void Prepare(size_t threads) = 0;
    // Asked once, after Prepare: false and no Entry is ever called, nor any cost paid per entry.
    virtual bool WantsEntries() const { return false; }

    // On `thread`'s stream, all of a thread's calls on its own stream and in order:
    // A folder opens, before its entries and the folders below it.
    virtual void OpenFolder(size_t thread, const WalkFolder& folder) = 0;
    // An entry of the folder opened last and not yet closed, with WantsEntries().
    virtual void Entry(size_t thread, const WalkEntry& entry) {
        static_cast<void>(thread);
        static_cast<void>(entry);
    }
    // The folder opened at `folder.at` closes. `totals`: complete, or null when they wait for
    // other threads (Complete gives them); `linked`: its files counted once, left out of them.
    virtual void CloseFolder(size_t thread, const WalkFolder& folder, const FolderInfo* totals,
                             const std::vector<LinkedFile>& linked) = 0;
    // The walk keeps `mark`, the thread's place now, to name a piece in Join: an output whose
    // places are not the folder counts notes its own here. A few per subtree a thread walks.
    virtual void Marked(size_t thread, WalkMark mark) {
        static_cast<void>(thread);
        static_cast<void>(mark);
    }

    // On the walk's first thread, once every thread is done (not after memory ran out):
    // The totals of a folder that closed without them, the deepest first, all before any Join.
    virtual void Complete(size_t thread, WalkMark opened, int32_t depth,
                          const FolderInfo& totals) = 0;
    // In pre-order: the piece [from, to) of `thread`'s stream comes next; both were Marked.
    virtual void Join(size_t thread, WalkMark from, WalkMark to) = 0;
    // Every piece is joined.
    virtual void Joined() {}
};
