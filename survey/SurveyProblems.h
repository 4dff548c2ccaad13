// The folders a survey could not read: how many, and the first few with the reason, so the
// window and the surveyor can tell the user instead of showing them as empty folders.
#pragma once

#include "platform/Text.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct SurveyProblem {
    Text path;  // the folder's full path, ending with "/"
    int reason; // an errno value
};

class SurveyProblems {
  public:
    static constexpr size_t kKept = 20;

    // Safe from any thread: several walkers of one survey may report at once.
    void Add(const Text& path, int reason);
    void Clear();

    // Folders that could not be opened or read, the surveyed folder included; live.
    int64_t Count() const { return count_.load(std::memory_order_relaxed); }
    // The first kKept of them, in the order they were met.
    std::vector<SurveyProblem> First() const;
    // Why the surveyed folder itself could not be opened; 0 when it could.
    int RootReason() const { return rootReason_.load(std::memory_order_relaxed); }
    void SetRootReason(int reason) { rootReason_.store(reason, std::memory_order_relaxed); }

  private:
    std::atomic<int64_t> count_{0};
    std::atomic<int> rootReason_{0};
    mutable std::mutex mutex_;
    std::vector<SurveyProblem> first_;
};
