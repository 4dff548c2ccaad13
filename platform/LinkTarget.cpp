/*
 * Reads a link into a buffer that grows until the target surely fits; on failure *target is left
 * as it was.
 */
#include "platform/LinkTarget.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool ReadLinkTarget(const std::string& path, std::string* target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlinkat(AT_FDCWD, path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return false;
        // readlinkat cuts a long target silently, so a completely filled buffer counts as too
        // small.
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            *target = std::move(buffer);
            return true;
        }
        // Sizes tried are 256, 1024, 4096, 16384 and 65536 bytes.
        if (buffer.size() >= (size_t{1} << 16)) {
            errno = ENAMETOOLONG;
            return false;
        }
        buffer.resize(buffer.size() * 4);
    }
}
