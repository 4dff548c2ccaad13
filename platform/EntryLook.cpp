/*
 * Takes a snapshot of one entry with a single statx call and compares snapshots by identity or by
 * mount. Comparing one taken earlier with a fresh one shows whether a name still leads to the same
 * file.
 */
#include "platform/EntryLook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

bool LookAt(int folder, const char* name, EntryLook* out) {
    struct statx st {};
    // An empty name is refused by statx unless AT_EMPTY_PATH is given.
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] ? 0 : AT_EMPTY_PATH);
    if (statx(folder, name, flags, STATX_BASIC_STATS | STATX_MNT_ID, &st) != 0) return false;
    out->device = makedev(st.stx_dev_major, st.stx_dev_minor);
    out->inode = st.stx_ino;
    out->mountKnown = (st.stx_mask & STATX_MNT_ID) != 0;
    out->mount = out->mountKnown ? st.stx_mnt_id : 0;
    out->bytes = st.stx_blocks * 512;
    out->links = st.stx_nlink;
    out->mode = st.stx_mode;
    out->owner = st.stx_uid;
    out->folder = S_ISDIR(st.stx_mode);
    return true;
}

bool SameEntry(const EntryLook& a, const EntryLook& b) {
    return a.device == b.device && a.inode == b.inode;
}

bool OnAnotherMount(const EntryLook& entry, const EntryLook& volume) {
    if (entry.device != volume.device) return true;
    // If either mount is unknown, equal devices count as the same mount.
    return volume.mountKnown && entry.mountKnown && entry.mount != volume.mount;
}
