// Removing an entry a survey saw, every step relative to an open folder: no symbolic link is
// followed, no other file system entered, and nothing removed that is no longer the entry seen.
#pragma once

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <vector>

// Why a removal refused an entry it found, beside the errno values of the system: the entry is
// no longer the one seen (swapped for a link or another entry), or it is a folder on another
// file system or mount, which is not entered.
constexpr int kRemovalNotSeen = ESTALE;
constexpr int kRemovalOtherFileSystem = EXDEV;

// An entry that could not be removed: its path relative to the removed entry ("" for the entry
// itself, "a/b" for b in its subfolder a) and the errno value, or one of the two above.
struct RemovalProblem {
    std::string path;
    int error = 0;
};

// What a removal did. A folder whose contents are not all gone stays, with no problem of its
// own: the entries that stayed are told instead.
struct RemovalResult {
    bool removed = false; // the entry itself is gone
    uint64_t entries = 0; // names removed, the entry itself among them
    uint64_t bytes = 0;   // st_blocks * 512 of what was freed: a file's last name only
    std::vector<RemovalProblem> problems;
};

// Removes the entry `name` of the open folder `parent` if it is still the file `device` and
// `inode` the survey saw; a link is removed as a link, a folder depth-first with a bounded
// number of descriptors whatever its depth. An entry that cannot be removed is told and the
// rest goes on. A name that is no entry's is refused with EINVAL.
RemovalResult RemoveEntry(int parent, const std::string& name, uint64_t device, uint64_t inode);

// OpenSeenFolder's `parent` for a path, taken from the working folder.
constexpr int kFromWorkingFolder = AT_FDCWD;

// The folder `name` of the open folder `parent` (kFromWorkingFolder: a path, whose last
// component alone is not followed), opened only if it is still the folder `device` and `inode` the
// survey saw; else -1 with errno, kRemovalNotSeen for a link or another entry in its place. The
// caller closes it.
int OpenSeenFolder(int parent, const char* name, uint64_t device, uint64_t inode);

// `name` names one entry of a folder: not empty, no "/", neither "." nor "..".
bool IsEntryName(const std::string& name);

// The folder that holds the last component of `path`, opened (the caller closes it), and that
// component's name in `name`; -1 with errno when there is none (EINVAL for a path that ends in
// "." or ".."). Links in the leading components are followed, the last one never: trailing
// slashes are dropped, so "link/" names the link itself.
int OpenEntryParent(const std::string& path, std::string* name);
