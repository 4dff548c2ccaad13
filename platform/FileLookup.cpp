/*
 * Answers two questions about regular files, following symbolic links in both: whether a path is
 * one, and which accepted name in a folder was modified last.
 */
#include "platform/FileLookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

bool RegularFileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string NewestFileIn(const std::string& folder,
                         const std::function<bool(std::string_view name)>& wanted) {
    // An unreadable folder gives the same empty result as one without a match.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return {};
    std::string newest;
    struct timespec newestTime {};
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!wanted(name)) continue;
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        // Nanoseconds decide within one second, and on an exact tie the name listed first stays.
        const bool later =
            newest.empty() || st.st_mtim.tv_sec > newestTime.tv_sec ||
            (st.st_mtim.tv_sec == newestTime.tv_sec && st.st_mtim.tv_nsec > newestTime.tv_nsec);
        if (later) {
            newest = name;
            newestTime = st.st_mtim;
        }
    }
    closedir(dir);
    return newest;
}
