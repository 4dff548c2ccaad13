/*
 * Picks a base folder from the environment, then the password database, without checking that it
 * exists.
 */
#include "platform/XdgFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

std::string XdgBaseFolder(XdgFolder which) {
    const bool data = which == XdgFolder::Data;
    const char* set = std::getenv(data ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME");
    if (set != nullptr && set[0] == '/') return set;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        // The entry is libc's static storage, which a later call may overwrite; the path is copied
        // into the result before returning.
        struct passwd* entry = getpwuid(getuid());
        if (entry == nullptr || entry->pw_dir == nullptr) return std::string();
        home = entry->pw_dir;
    }
    return std::string(home) + (data ? "/.local/share" : "/.config");
}
