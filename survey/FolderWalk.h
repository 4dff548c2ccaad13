// The pre-order walk of one folder tree: lists every folder once, sums its totals and puts
// one folder line per folder into the result lines, each folder before those below it.
#pragma once

#include "platform/DirectoryReader.h"
#include "support/ExtendStringList.h"
#include "survey/FilelistAccess.h"
#include "survey/FolderInfo.h"
#include "survey/SurveyProblems.h"
#include "survey/SurveyProgress.h"

#include <atomic>
#include <memory>
#include <vector>

class FolderWalk {
  public:
    // `openLevels`: how many levels of the current path keep their folder open; deeper ones
    // are closed while the walk is below them and reopened through "..".
    FolderWalk(ExtendStringList& lines, int32_t clusterSize, const std::atomic<bool>& stop,
               SurveyProgress& progress, SurveyProblems& problems, int32_t openLevels);
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;
    // Closes what a walk cut short (memory ran out) left open.
    ~FolderWalk();

    // Walks `folderPath` (ending with "/") and returns the surveyed folder's totals.
    FolderInfo Run(const Text& folderPath);

  private:
    // One level of the current path. The walk is iterative, so neither the thread's stack
    // nor the path length bounds the depth.
    struct Frame {
        FilelistAccess listing;
        FolderInfo info;
        int32_t lineIndex = 0;
        int32_t depth = 0;
        int32_t next = 0;
        int fd = -1;
        uint64_t device = 0;
        FolderId id;
    };

    Frame& Enter(const Text& name, uint32_t attributes, int32_t depth);
    void OpenRoot(Frame& frame, const Text& folderPath);
    void OpenChild(Frame& parent, Frame& child);
    void Finish(Frame& frame);
    void Return(Frame& child, Frame& parent);
    bool StopsHere(const Frame& frame) const;
    void ListInto(Frame& frame);
    void Report(size_t level, int reason);
    bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }

    ExtendStringList& lines_;
    const int32_t clusterSize_;
    const std::atomic<bool>& stop_;
    SurveyProgress& progress_;
    SurveyProblems& problems_;
    const int32_t openLevels_;
    std::vector<std::unique_ptr<Frame>> frames_; // reused from walk to walk of a level
    size_t depth_ = 0;                           // frames in use
};
