// The result's folder lines of a walk: one line per folder, its depth, "," and its folder line
// (FolderInfo::AppendLine). Each thread's lines go into a store of its own; once the walk is
// over the stores are joined into the result in pre-order without copying a line, and the
// files counted once per hard link get their sizes, at their first name in that order.
#pragma once

#include "result/LinkTally.h"
#include "support/ExtendStringList.h"
#include "support/LineStore.h"
#include "survey/SurveyProgress.h"
#include "survey/WalkOutput.h"

#include <memory>
#include <vector>

class FolderLines : public WalkOutput {
  public:
    // The lines are appended to `lines`; folders whose sizes are capped are counted in
    // `progress`.
    FolderLines(ExtendStringList& lines, SurveyProgress& progress)
        : lines_(lines), progress_(progress) {}

    void Prepare(size_t threads) override;
    void OpenFolder(size_t thread, const WalkFolder& folder) override;
    void CloseFolder(size_t thread, const WalkFolder& folder, const FolderInfo* totals,
                     const std::vector<LinkedFile>& linked) override;
    void Complete(size_t thread, WalkMark opened, int32_t depth, const FolderInfo& totals) override;
    void Join(size_t thread, WalkMark from, WalkMark to) override;
    void Joined() override;

  private:
    struct Stream {
        LineStore lines;            // a line for each folder opened on the stream, in order
        LinkTally links;            // its names' lines are this store's until the join
        size_t base = 0;            // for LineStore::AddTaken
        std::vector<size_t> places; // with links: where each line landed in the result
    };
    void Put(Stream& stream, size_t index, int32_t depth, const FolderInfo& info);
    void BeginJoin(size_t thread, WalkMark from, WalkMark to);

    ExtendStringList& lines_;
    SurveyProgress& progress_;
    std::vector<std::unique_ptr<Stream>> streams_;
    bool joining_ = false;
    size_t top_ = 0; // the result's first line of the walk
};
