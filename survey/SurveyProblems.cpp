/*
 * Counts the folders a survey failed to read and keeps the first kKept under a mutex; the count
 * and the root's reason are atomics, readable without the lock.
 */
#include "survey/SurveyProblems.h"

void SurveyProblems::Add(const Text& path, int reason) {
    count_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex_);
    if (first_.size() < kKept) first_.push_back(SurveyProblem{path, reason});
}

void SurveyProblems::Clear() {
    count_.store(0, std::memory_order_relaxed);
    rootReason_.store(0, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex_);
    first_.clear();
}

std::vector<SurveyProblem> SurveyProblems::First() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_;
}
