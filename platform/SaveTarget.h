// Where a save may put its file: the path is resolved component by component from open
// folders, so a link or special file that another user planted cannot turn the save aside.
#pragma once

#include <initializer_list>
#include <string>
#include <sys/types.h>

struct SaveTarget {
    int folder = -1;  // the folder that receives the file, open with O_PATH; the caller closes it
    std::string name; // the file's name in that folder
    bool exists = false;   // a regular file has that name now
    bool keepMode = false; // it belongs to this user, so its permissions carry over
    mode_t mode = 0;       // those permissions, without setuid, setgid and sticky
    bool discard = false;  // the null device: the bytes go nowhere, there is nothing to replace
};

// Resolves `path` for a save. A symbolic link, on the way or at the end, is followed only when it
// belongs to this user or to root. False with errno set: EPERM for a link of another user or a
// target that is neither a regular file nor the null device, EISDIR for a folder.
bool FindSaveTarget(const std::string& path, SaveTarget* target);

// Resolves `path` for a file that is opened and changed in place (the history store), by the
// same rule as a save: links only of this user or root, and no folder, FIFO, socket or device.
// An existing file must belong to this user or to root, and so must each existing companion
// (`path` + each suffix, such as "-wal"), which must be a regular file too. The file's folder must
// belong to this user or root and be writable by no one else, and every folder on its path must
// be one no other user can change (or a sticky one, as /tmp, of this user or root), so no other
// user can put a file at any of those names later or turn the path elsewhere. `resolved` gets
// the path with every link resolved and `exists` whether the file is there. False with `why` set.
bool FindOpenTarget(const std::string& path, std::initializer_list<const char*> suffixes,
                    std::string* resolved, bool* exists, std::string* why);

// Why a save to `path` that failed with `error` failed, for people: it names the link or the kind
// of file that was refused, or is the system's text for `error`.
std::string SaveProblemText(const std::string& path, int error);
