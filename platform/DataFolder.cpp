/*
 * Makes a path's folders outermost first, then checks the last.
 */
#include "platform/DataFolder.h"

#include <cerrno>
#include <sys/stat.h>

bool MakeDataFolders(const std::string& folder) {
    // From 1, past a leading slash: "/a/b" makes "/a", then "/a/b".
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST also comes for a plain file.
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
