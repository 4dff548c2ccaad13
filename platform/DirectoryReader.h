// Enumerating one open folder and stat-ing its entries relative to it: the only place the
// survey touches the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Where a folder lies: its device and inode, and the mount it was reached through, which tells
// a bind mount apart from the folder beneath it on the same device.
struct FolderId {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t mount = 0;
    bool mountKnown = false; // kernels before 5.8 do not tell the mount
    bool operator==(const FolderId&) const = default;
};

// Descriptors of folders, or -1. None of them follows a symbolic link or triggers an automount.
int OpenFolder(const std::string& path);
int OpenFolderAt(int parent, const std::string& name);
int OpenParentFolder(int child);
bool IdentifyFolder(int fd, FolderId* id);
void CloseFolder(int fd);
// `fd` with its identity in `id`; -1 (the folder closed, errno kept) when it cannot be told.
int KeepIdentified(int fd, FolderId* id);
// The parent of the open folder `child`, only if it is still the folder `expected` (it may have
// been moved meanwhile); else -1, with errno ENOENT for a folder that is not the one expected.
int OpenSameParentFolder(int child, const FolderId& expected);

// What an entry is, as the system tells it.
enum class EntryKind : uint8_t { Regular, Folder, Link, Other };

// What one stat of an entry tells: attribute bits and the sizes before cluster rounding, and
// the system's own figures, as an export of the walk writes them.
struct EntryStat {
    double size = 0;
    double storedSize = 0;
    int32_t attributes = 0;
    uint32_t links = 1; // names of the file
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t apparent = 0;  // st_size, of any kind of entry (a link's: its target's length)
    uint64_t allocated = 0; // st_blocks in bytes
    uint32_t mode = 0;      // st_mode, kind and permissions
    int64_t mtime = 0;      // modified, in seconds since 1970
    EntryKind kind = EntryKind::Other;
};

// Stats `name` in the folder `folder`, whose device and mount `volume` gives: a subfolder on
// another device or mount is a mount point. False when the entry is gone or cannot be
// reached. `clusterSize` decides what counts as sparse (0: 4096).
bool StatEntry(int folder, const char* name, const FolderId& volume, int32_t clusterSize,
               EntryStat* out);
// Stats the open folder `fd` itself, as StatEntry would from its parent, but with no mount
// or link bits: the surveyed folder is where the walk starts, whatever it is.
bool StatOpenFolder(int fd, EntryStat* out);
// The folder could not be opened because the process or the system is out of descriptors.
bool OutOfDescriptors(int error);

// What a folder's listing tells of a name's kind, before any stat.
enum class ListedKind : uint8_t {
    Unknown, // a symbolic link, or a file system that does not tell
    Folder,
    Other,
};

// The names of one open folder, "." and ".." left out, in the order the system gives them.
// A thread reads one folder at a time: the readers of a thread share one buffer.
class DirectoryReader {
  public:
    explicit DirectoryReader(int folder) : folder_(folder) {}
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // The next name (NUL-terminated inside the reader's buffer, valid until the next call);
    // false at the end or on a read error.
    bool Next(std::string_view* name);
    // The kind of the name Next() gave last.
    ListedKind Kind() const { return kind_; }
    // After Next() gave false: 0 at the end, else why the folder could not be read (errno).
    int Error() const { return error_; }

  private:
    int folder_;
    size_t filled_ = 0;
    size_t position_ = 0;
    int error_ = 0;
    ListedKind kind_ = ListedKind::Unknown;
};
