// The walk of one folder tree on several threads. Each thread walks a subtree depth-first
// and hands the rest of a shallow folder to a thread that runs out of work; a folder with
// many names has its stats shared the same way. The folders are kept as a tree while the
// threads run and written out in pre-order at the end, so the lines are the same, byte for
// byte, as the one-thread walk's.
#pragma once

#include "platform/DirectoryReader.h"
#include "support/ExtendStringList.h"
#include "survey/FilelistAccess.h"
#include "survey/FolderInfo.h"
#include "survey/SurveyProblems.h"
#include "survey/SurveyProgress.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class ParallelWalk {
  public:
    // `descriptorBudget`: folders the walk may hold open at once, all threads together.
    ParallelWalk(ExtendStringList& lines, int32_t clusterSize, const std::atomic<bool>& stop,
                 SurveyProgress& progress, SurveyProblems& problems, int32_t descriptorBudget);
    ParallelWalk(const ParallelWalk&) = delete;
    ParallelWalk& operator=(const ParallelWalk&) = delete;
    ~ParallelWalk();

    // Walks `folderPath` (ending with "/") on up to `threads` threads, this one included, and
    // appends its folder lines. False, with nothing done, when not one more thread could be
    // started: the caller then walks on its own thread.
    bool Run(const Text& folderPath, int threads);

  private:
    struct Node {
        FolderInfo info; // own files while walking; totals once the walk is over
        Node* parent = nullptr;
        std::vector<Node*> children; // subfolders in name order
        FolderId id;                 // known where the folder may have to be reopened
        int32_t depth = 0;
        bool listed = false; // reached by the walk: it gets a line
    };
    struct Frame {
        Node* node;
        int fd;
        uint32_t next; // the next child to walk
        uint32_t end;  // children from here on were handed to other threads
    };
    struct Worker {
        std::deque<Node> nodes; // the folders this thread found; kept until the lines are out
        FilelistAccess listing;
        std::vector<Frame> stack;
        size_t handOffFrom = 0; // levels above have nothing left to hand off
    };
    struct StatShare;
    struct Task {
        Node* node = nullptr;
        int fd = -1;
        std::shared_ptr<StatShare> share; // set: help stat a large folder instead
    };

    void Serve(Worker& worker);
    void Push(Task task);
    void Walk(Worker& worker, Node* node, int fd, bool namesRead);
    void List(Worker& worker, Node* node, int fd, bool namesRead);
    void StatShared(FilelistAccess& listing, int fd, int32_t begin, int32_t end);
    void Help(StatShare& share);
    void HandOff(Worker& worker);
    void Report(const Node* node, int reason);
    void WriteLines(Node* root);
    bool Stopped() const { return stop_.load(std::memory_order_relaxed); }

    ExtendStringList& lines_;
    const int32_t clusterSize_;
    const std::atomic<bool>& stop_;
    SurveyProgress& progress_;
    SurveyProblems& problems_;
    const int32_t descriptorBudget_;
    int threads_ = 1;
    size_t openLevels_ = 8; // per thread
    uint64_t device_ = 0;
    std::vector<std::unique_ptr<Worker>> workers_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Task> queue_; // guarded by mutex_
    int busy_ = 0;            // guarded by mutex_
    // Read without the lock, to decide cheaply whether to hand work off.
    std::atomic<int> idle_{0};
    std::atomic<int> queued_{0};
};
