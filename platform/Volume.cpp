/*
 * Asks statvfs for a folder's allocation unit and turns every failure into 0.
 */
#include "platform/Volume.h"

#include <limits>
#include <sys/statvfs.h>

int32_t ClusterSizeOf(const std::string& folder) {
    struct statvfs info {};
    if (folder.empty() || statvfs(folder.c_str(), &info) != 0) return 0;
    unsigned long size = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    // A size above 2147483647 would not survive the cast, so it counts as unknown.
    if (size > static_cast<unsigned long>(std::numeric_limits<int32_t>::max())) return 0;
    return static_cast<int32_t>(size);
}
