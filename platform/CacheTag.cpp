/*
 * Opens the tag relative to the folder's descriptor and compares its first bytes with the
 * signature; whatever follows them is never read.
 */
#include "platform/CacheTag.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kSignature[] = "Signature: 8a477f597d28d172789f06886806bc55";
constexpr size_t kSignatureSize = sizeof kSignature - 1;

} // namespace

bool HoldsCacheTag(int folder, const std::string& name) {
    const std::string tag = name + "/CACHEDIR.TAG";
    // Never blocks on a FIFO planted under the name, never follows a link as the tag.
    const int fd =
        openat(folder, tag.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    char start[kSignatureSize];
    size_t have = 0;
    struct stat st {};
    // O_NONBLOCK lets a FIFO open, so the type is checked before anything is read.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // A read may return less than asked; a file shorter than the signature ends the loop and
        // fails the length test.
        while (have < kSignatureSize) {
            const ssize_t n = read(fd, start + have, kSignatureSize - have);
            if (n <= 0) break;
            have += static_cast<size_t>(n);
        }
    }
    close(fd);
    return have == kSignatureSize && std::memcmp(start, kSignature, kSignatureSize) == 0;
}
