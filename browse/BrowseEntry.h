// One entry of a tree being browsed, files included: 64 bytes, so that a million entries take
// 64 MB beside their names. Folders hold their totals below them; a file its own sizes.
#pragma once

#include <cstdint>
#include <limits>

using EntryIndex = uint32_t;
constexpr EntryIndex kNoEntry = std::numeric_limits<EntryIndex>::max();

enum class EntryType : uint8_t {
    Folder,
    File,
    Link,     // a symbolic link, shown as "name -> target"
    Other,    // a device, a FIFO, a socket, or an entry that could not be stat-ed
    OwnFiles, // a saved result's folder's own files, which it holds as one figure: "(files)"
};

namespace EntryFlag {
constexpr uint32_t Unreadable = 1; // a folder that could not be opened or read whole; an entry
                                   // that could not be stat-ed
constexpr uint32_t NotEntered = 2; // a folder on another file system, or one the walk counts
                                   // without entering
constexpr uint32_t Linked = 4;     // a file of several names counted once: its sizes count at
                                   // its first name in pre-order, which Counted marks
constexpr uint32_t Counted = 8;    // Linked: this is the name its sizes count at
constexpr uint32_t Marked = 16;    // marked by the person, to delete or trash together
} // namespace EntryFlag

struct BrowseEntry {
    double size = 0;         // logical: a file's own, a folder's total below it
    double storedSize = 0;   // stored on the disk
    double occupiedSize = 0; // stored, rounded up to whole clusters
    uint64_t inode = 0;
    uint32_t name = 0;            // where the tree's NameStore holds it
    EntryIndex parent = kNoEntry; // kNoEntry: the tree's root
    EntryIndex next = kNoEntry;   // the next entry of the same folder, in no order
    EntryIndex first = kNoEntry;  // a folder's first entry
    uint32_t files = 0;           // a folder's files below it, at any depth; a file's links
    uint32_t folders = 0;         // a folder's folders below it, at any depth
    uint64_t packed = 0;          // the modification time, the type and the flags: below

    // Seconds since 1970, as the file system keeps them (48 bits: any time a disk holds).
    int64_t Time() const { return static_cast<int64_t>(packed << 16) >> 16; }
    EntryType Type() const { return static_cast<EntryType>((packed >> 48) & 0xF); }
    uint32_t Flags() const { return static_cast<uint32_t>(packed >> 52); }
    bool Is(uint32_t flag) const { return (Flags() & flag) != 0; }
    bool IsFolder() const { return Type() == EntryType::Folder; }
    // Entries below a folder, files and folders at any depth.
    uint64_t Below() const { return IsFolder() ? uint64_t{files} + folders : 0; }
    uint32_t Links() const { return IsFolder() ? 1 : files; }

    void SetTime(int64_t seconds) {
        packed = (packed & ~kTimeBits) | (static_cast<uint64_t>(seconds) & kTimeBits);
    }
    void SetType(EntryType type) {
        packed = (packed & ~kTypeBits) | (static_cast<uint64_t>(type) << 48);
    }
    void SetFlag(uint32_t flag, bool on) {
        const uint64_t bit = static_cast<uint64_t>(flag) << 52;
        packed = on ? packed | bit : packed & ~bit;
    }

  private:
    static constexpr uint64_t kTimeBits = (uint64_t{1} << 48) - 1;
    static constexpr uint64_t kTypeBits = uint64_t{0xF} << 48;
};
static_assert(sizeof(BrowseEntry) == 64);
