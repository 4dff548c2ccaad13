// The largest files and the kinds of files of a walk: each thread tallies the files of its
// stream into a tally of its own, and the tallies are merged into one once the walk is over.
#pragma once

#include "survey/FileTally.h"
#include "survey/WalkOutput.h"

#include <memory>
#include <vector>

class FileTallyOutput : public WalkOutput {
  public:
    // The files are tallied into `tally`, which outlives the walk.
    explicit FileTallyOutput(FileTally& tally) : tally_(tally) {}

    void Prepare(size_t threads) override;
    bool WantsEntries() const override { return true; }
    void OpenFolder(size_t, const WalkFolder&) override {}
    void Entry(size_t thread, const WalkEntry& entry) override;
    void CloseFolder(size_t, const WalkFolder&, const FolderInfo*,
                     const std::vector<LinkedFile>&) override {}
    void Complete(size_t, WalkMark, int32_t, const FolderInfo&) override {}
    void Join(size_t, WalkMark, WalkMark) override {}
    void Joined() override;

  private:
    FileTally& tally_;
    std::vector<std::unique_ptr<FileTally>> threads_;
};
