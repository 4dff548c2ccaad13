#include "platform/DescriptorLimit.h"

#include <algorithm>
#include <sys/resource.h>

namespace {
// Beyond this many open folders a survey gains nothing: the deepest trees met in practice
// are far shallower, and a walk that needs more falls back to reopening through "..".
constexpr rlim_t kMostForOneSurvey = 16384;
constexpr rlim_t kLeastForOneSurvey = 32;
} // namespace

void RaiseDescriptorLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

int SurveyDescriptorBudget() {
    struct rlimit limit {};
    rlim_t soft = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        soft = limit.rlim_cur;
    else if (limit.rlim_cur == RLIM_INFINITY)
        soft = kMostForOneSurvey * 8;
    return static_cast<int>(std::clamp(soft / 8, kLeastForOneSurvey, kMostForOneSurvey));
}
