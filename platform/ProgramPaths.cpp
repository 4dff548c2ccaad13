/*
 * Finds the executable through /proc and judges folders by their permissions and by a short list
 * of program folders.
 */
#include "platform/ProgramPaths.h"

#include <cerrno>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VOLUMETRA_INSTALL_BINDIR
#define VOLUMETRA_INSTALL_BINDIR "/usr/bin"
#endif

std::string ExecutablePath() {
    std::string path(4096, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return std::string();
        // readlink does not report a cut path, so a full buffer means trying again with twice the
        // size.
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

bool CanWriteFolder(const std::string& folder) {
    // Creating an entry takes both write and search permission; an empty name means the working
    // folder.
    return access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

bool CanKeepFilesBesideProgram(const std::string& folder) {
    for (const char* programs : {"/usr/bin", "/usr/local/bin", "/bin", VOLUMETRA_INSTALL_BINDIR})
        if (folder == programs) return false;
    return CanWriteFolder(folder);
}
