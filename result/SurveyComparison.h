// Two surveys of a tree matched folder by folder, by path below the surveyed folder: what
// stayed, what changed, what is new and what is gone, and the places where the space went.
#pragma once

#include "result/SurveyResult.h"

#include <cstdint>
#include <functional>
#include <vector>

enum class FolderStatus { Same, Changed, New, Gone };

struct ComparedFolder {
    int32_t oldIndex = -1; // -1: only in the new survey
    int32_t newIndex = -1; // -1: only in the old survey
    int32_t depth = 0;
    FolderStatus status = FolderStatus::Same;
};

// A place where the space went: a folder whose own files changed, or the top of a subtree
// that is new or gone as a whole.
struct ChangePlace {
    ComparedFolder folder;
    double sizeChange = 0;
    int64_t fileChange = 0;
};

class SurveyComparison {
  public:
    // Both results must hold their surveyed folder; they are read, not copied, and must
    // outlive the comparison. When the new result is cut short, an old folder missing from it
    // may still be there: it is not told as gone, only counted as not compared.
    SurveyComparison(const SurveyResult& older, const SurveyResult& newer,
                     bool newCutShort = false);

    const SurveyResult& Old() const { return old_; }
    const SurveyResult& New() const { return new_; }
    // Old folders that a cut-short new result left out.
    int32_t NotCompared() const { return notCompared_; }

    // Every folder of either survey: the new survey's pre-order, gone folders at their old place.
    void ForEachFolder(const std::function<void(const ComparedFolder&)>& visit) const;
    // At most `limit` places, largest absolute change of size first (then of files); `count`
    // receives how many places there are in all.
    std::vector<ChangePlace> Places(size_t limit, size_t* count = nullptr) const;

  private:
    FolderStatus StatusOf(int32_t oldIndex, int32_t newIndex) const;
    void VisitGone(int32_t top, const std::function<void(const ComparedFolder&)>& visit) const;

    const SurveyResult& old_;
    const SurveyResult& new_;
    std::vector<int32_t> newMatch_;  // per new folder, its old one or -1
    std::vector<int32_t> oldMatch_;  // per old folder, its new one or -1
    std::vector<int32_t> goneFirst_; // per new folder, the first gone subtree before its subfolders
    std::vector<int32_t> goneAfter_; // per new folder, the first gone subtree after its own subtree
    std::vector<int32_t> goneNext_;  // per gone subtree's top, the next one at the same place
    int32_t notCompared_ = 0;
};
