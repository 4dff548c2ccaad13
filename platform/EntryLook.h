// One look at an entry relative to an open folder, never through a symbolic link: where it lies
// and what it is, as a removal or a move to the trash checks an entry before acting on it.
#pragma once

#include <cstdint>

struct EntryLook {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t mount = 0;
    bool mountKnown = false; // kernels before 5.8 do not tell the mount
    uint64_t bytes = 0;      // st_blocks * 512
    uint32_t links = 1;
    uint32_t mode = 0; // st_mode: kind and permissions
    uint32_t owner = 0;
    bool folder = false;
};

// Stats `name` of the open folder `folder` ("" for `folder` itself), following no link and
// triggering no automount; false with errno.
bool LookAt(int folder, const char* name, EntryLook* out);
// The same file: its device and inode.
bool SameEntry(const EntryLook& a, const EntryLook& b);
// On another file system or mount than `volume`: a bind mount may lie on its parent's very
// device, and only the mount tells it apart.
bool OnAnotherMount(const EntryLook& entry, const EntryLook& volume);
