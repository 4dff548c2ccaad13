// Several outputs of one walk at once: the walk sees one output, which forwards every call to
// each output of its list, in the order they were added. Entries go only to those that want
// them; when none does, the walk pays nothing per entry.
#pragma once

#include "survey/WalkOutput.h"

#include <vector>

class WalkFanOut : public WalkOutput {
  public:
    // Before Prepare; `output` outlives the walk.
    void Add(WalkOutput& output) { outputs_.push_back(&output); }

    void Prepare(size_t threads) override;
    bool WantsEntries() const override { return !wanting_.empty(); }
    void OpenFolder(size_t thread, const WalkFolder& folder) override;
    void Entry(size_t thread, const WalkEntry& entry) override;
    void CloseFolder(size_t thread, const WalkFolder& folder, const FolderInfo* totals,
                     const std::vector<LinkedFile>& linked) override;
    void Marked(size_t thread, WalkMark mark) override;
    void Complete(size_t thread, WalkMark opened, int32_t depth, const FolderInfo& totals) override;
    void Join(size_t thread, WalkMark from, WalkMark to) override;
    void Joined() override;

  private:
    std::vector<WalkOutput*> outputs_;
    std::vector<WalkOutput*> wanting_; // those that want entries, told at Prepare
};
