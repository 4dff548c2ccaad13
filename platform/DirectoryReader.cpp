/*
 * Opens folders as descriptors, lists their names and stats each name relative to its folder, so
 * no full path is looked up again during a walk. The caller identifies a folder once and passes
 * that identity to StatEntry, which flags entries lying on another device or mount. The same
 * identity lets a walk that closed a parent reopen it through ".." and confirm it is the same
 * folder. Failures come back as -1 or false with errno, which OutOfDescriptors can sort.
 */
#include "platform/DirectoryReader.h"

#include "platform/FileAttributeBits.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
constexpr int kStatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
// The mount ID costs nothing: the system fills it in whether asked or not.
// So do the link count and the inode.
constexpr unsigned kStatMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_BLOCKS | STATX_MNT_ID |
                               STATX_NLINK | STATX_INO | STATX_MTIME;

// One enumeration is in flight per thread at a time: its records land here.
constexpr size_t kBufferSize = 64 * 1024;
// Names handed out by Next() point in here, so a second reader on the same thread overwrites both
// the current name and the records not yet read.
thread_local char buffer[kBufferSize];

uint64_t DeviceOf(const struct statx& st) {
    return makedev(st.stx_dev_major, st.stx_dev_minor);
}

// A bind mount may lie on the very device of its parent: only the mount tells it apart.
bool OnAnotherMount(const struct statx& st, const FolderId& volume) {
    if (DeviceOf(st) != volume.device) return true;
    // Where either side lacks the mount ID, the device comparison above decides alone.
    return volume.mountKnown && (st.stx_mask & STATX_MNT_ID) != 0 && st.stx_mnt_id != volume.mount;
}

bool PointsToFolder(int folder, const char* name) {
    struct statx target {};
    return statx(folder, name, AT_NO_AUTOMOUNT, STATX_TYPE, &target) == 0 &&
           S_ISDIR(target.stx_mode);
}

// Short of its size by at least one whole cluster; a small file kept inline has no block of
// its own without being sparse.
bool IsSparse(const struct statx& st, int32_t clusterSize) {
    uint64_t cluster = clusterSize > 0 ? static_cast<uint64_t>(clusterSize) : 4096;
    // statx counts blocks in units of 512 bytes, whatever the cluster size of the file system.
    uint64_t allocated = st.stx_blocks * 512;
    if (st.stx_blocks == 0 && st.stx_size <= cluster) return false;
    // With 4096-byte clusters, a file of 10000 bytes holding 8 blocks (4096 bytes) is 5904 short
    // and sparse; with 16 blocks it is only 1808 short and is not. The first test also keeps the
    // unsigned subtraction from wrapping.
    return allocated < st.stx_size && st.stx_size - allocated >= cluster;
}

} // namespace

int OpenFolder(const std::string& path) {
    return open(path.c_str(), kOpenFlags);
}

int OpenFolderAt(int parent, const std::string& name) {
    if (parent < 0) return -1;
    // If the name has become a symbolic link since it was listed, the open fails instead of
    // leading the walk elsewhere.
    return openat(parent, name.c_str(), kOpenFlags | O_NOFOLLOW);
}

int OpenParentFolder(int child) {
    return child < 0 ? -1 : openat(child, "..", kOpenFlags);
}

bool IdentifyFolder(int fd, FolderId* id) {
    struct statx st {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &st) != 0) return false;
    id->device = DeviceOf(st);
    id->inode = st.stx_ino;
    id->mountKnown = (st.stx_mask & STATX_MNT_ID) != 0;
    id->mount = id->mountKnown ? st.stx_mnt_id : 0;
    return true;
}

void CloseFolder(int fd) {
    if (fd >= 0) close(fd);
}

int KeepIdentified(int fd, FolderId* id) {
    // A failed open passes straight through with its errno untouched, so calls can be nested as in
    // OpenSameParentFolder.
    if (fd < 0 || IdentifyFolder(fd, id)) return fd;
    // close() may overwrite errno, and the caller needs the reason the identification failed.
    const int reason = errno;
    CloseFolder(fd);
    errno = reason;
    return -1;
}

int OpenSameParentFolder(int child, const FolderId& expected) {
    FolderId id;
    // The identity is taken from the descriptor already open, so the folder compared is the very
    // one returned, even if something is moved in between.
    const int parent = KeepIdentified(OpenParentFolder(child), &id);
    if (parent < 0 || id == expected) return parent;
    CloseFolder(parent);
    errno = ENOENT;
    return -1;
}

bool StatEntry(int folder, const char* name, const FolderId& volume, int32_t clusterSize,
               EntryStat* out) {
    struct statx st {};
    // On failure `out` is left untouched; on success every field is set, so one EntryStat can be
    // reused from entry to entry.
    if (statx(folder, name, kStatFlags, kStatMask, &st) != 0) return false;
    int32_t bits = name[0] == '.' ? AttributeBit::Hidden : 0;
    double size = 0;
    double stored = 0;
    const mode_t mode = st.stx_mode;
    out->kind = EntryKind::Other;
    if (S_ISREG(mode)) {
        out->kind = EntryKind::Regular;
        bits |= AttributeBit::Archive;
        // Set when owner, group and others all lack write permission: 0444 is read-only, 0644 is
        // not. Whether this user may write is not asked.
        if ((mode & 0222) == 0) bits |= AttributeBit::ReadOnly;
        if (IsSparse(st, clusterSize)) bits |= AttributeBit::Sparse;
        // The mask says which attributes the file system reports at all, so the bit counts only
        // when both carry it.
        if (st.stx_attributes & st.stx_attributes_mask & STATX_ATTR_COMPRESSED)
            bits |= AttributeBit::Compressed;
        size = static_cast<double>(st.stx_size);
        // A plain file keeps its byte size here, since rounding to clusters comes later: 100 bytes
        // in 8 blocks stay 100, not 4096.
        stored = (bits & (AttributeBit::Sparse | AttributeBit::Compressed))
                     ? static_cast<double>(st.stx_blocks * 512)
                     : size;
    } else if (S_ISDIR(mode)) {
        out->kind = EntryKind::Folder;
        bits |= AttributeBit::Directory;
        if ((mode & 0222) == 0) bits |= AttributeBit::ReadOnly;
        // A mount point is counted, not entered: another file system's clusters differ, and a
        // bind mount shows a tree that is counted where it really lies.
        if (OnAnotherMount(st, volume)) bits |= AttributeBit::ReparsePoint;
    } else if (S_ISLNK(mode)) {
        out->kind = EntryKind::Link;
        bits |= AttributeBit::ReparsePoint;
        // A dangling link fails this second stat and simply stays without the Directory bit.
        if (PointsToFolder(folder, name)) bits |= AttributeBit::Directory;
    } else {
        bits |= AttributeBit::System;
        if ((mode & 0222) == 0) bits |= AttributeBit::ReadOnly;
    }
    out->size = size;
    out->storedSize = stored;
    out->attributes = bits;
    out->links = st.stx_nlink;
    out->device = DeviceOf(st);
    out->inode = st.stx_ino;
    out->apparent = st.stx_size;
    out->allocated = st.stx_blocks * 512;
    out->mode = mode;
    out->mtime = st.stx_mtime.tv_sec;
    return true;
}

bool StatOpenFolder(int fd, EntryStat* out) {
    struct statx st {};
    if (statx(fd, "", AT_EMPTY_PATH, kStatMask, &st) != 0) return false;
    *out = EntryStat();
    out->attributes = AttributeBit::Directory;
    out->kind = EntryKind::Folder;
    out->links = st.stx_nlink;
    out->device = DeviceOf(st);
    out->inode = st.stx_ino;
    out->apparent = st.stx_size;
    out->allocated = st.stx_blocks * 512;
    out->mode = st.stx_mode;
    out->mtime = st.stx_mtime.tv_sec;
    return true;
}

bool OutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

bool DirectoryReader::Next(std::string_view* name) {
    for (;;) {
        if (position_ >= filled_) {
            ssize_t n = getdents64(folder_, buffer, kBufferSize);
            // Zero is the end of the listing and negative an error; both return false, and only
            // Error() tells them apart.
            if (n <= 0) {
                error_ = n < 0 ? errno : 0;
                return false;
            }
            filled_ = static_cast<size_t>(n);
            position_ = 0;
        }
        auto* record = reinterpret_cast<struct dirent64*>(buffer + position_);
        // Records vary in length. Stepping on before the name is examined lets the skip below
        // continue with the next record.
        position_ += record->d_reclen;
        const char* n = record->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        *name = std::string_view(n);
        kind_ = record->d_type == DT_DIR                                   ? ListedKind::Folder
                : record->d_type == DT_UNKNOWN || record->d_type == DT_LNK ? ListedKind::Unknown
                                                                           : ListedKind::Other;
        return true;
    }
}
