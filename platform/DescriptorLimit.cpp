#include "platform/DescriptorLimit.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

namespace {
// Beyond this many open folders a survey gains nothing: the deepest trees met in practice
// are far shallower, and a walk that needs more falls back to reopening through "..".
constexpr long kMostForOneSurvey = 16384;
constexpr long kLeastForOneSurvey = 2;
// The result file and its temporary, and what the process opens now and then (a locale, a
// collation table, a pipe to a child).
constexpr long kReserve = 4;
// The window's survey slots.
constexpr long kSurveysAtOnce = 4;
// Without /proc, descriptors below this are probed one by one.
constexpr int kMostProbed = 4096;
} // namespace

void RaiseDescriptorLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

int OpenDescriptorCount() {
    if (DIR* folder = opendir("/proc/self/fd")) {
        int count = 0;
        while (const dirent* entry = readdir(folder))
            if (entry->d_name[0] != '.') ++count;
        closedir(folder);
        return std::max(0, count - 1); // the listing's own
    }
    int count = 0;
    for (int fd = 0; fd < kMostProbed; ++fd)
        if (fcntl(fd, F_GETFD) != -1) ++count;
    return count;
}

int SurveyDescriptorBudget() {
    struct rlimit limit {};
    long soft = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
        soft = limit.rlim_cur == RLIM_INFINITY
                   ? kMostForOneSurvey * kSurveysAtOnce * 2
                   : static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1L << 30));
    const long free = soft - OpenDescriptorCount() - kReserve;
    return static_cast<int>(
        std::clamp(free / kSurveysAtOnce, kLeastForOneSurvey, kMostForOneSurvey));
}
