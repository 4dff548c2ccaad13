// The pre-order walk of one folder tree, on one thread or several: lists every folder once,
// sums its totals and tells each folder and entry to its output (WalkOutput), each folder
// before those below it. Each thread walks a subtree depth-first and hands the rest of a
// shallow folder to a thread that runs out of work; a folder with many names has its stats
// shared the same way. Each thread tells its output stream of its own, in pre-order; only the
// few folders above a hand-off wait for the end, when their totals are completed and the
// streams are joined in pre-order. What the output makes of it is the same, byte for byte,
// whatever the number of threads.
#pragma once

#include "platform/DirectoryReader.h"
#include "survey/Exclusions.h"
#include "survey/FilelistAccess.h"
#include "survey/FolderInfo.h"
#include "survey/SurveyProblems.h"
#include "survey/SurveyProgress.h"
#include "survey/WalkOutput.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class FolderWalk {
  public:
    // `descriptorBudget`: folders the walk may hold open at once, all threads together.
    // `output` is told every folder and, if it wants them, every other entry.
    FolderWalk(WalkOutput& output, int32_t clusterSize, const std::atomic<bool>& stop,
               SurveyProgress& progress, SurveyProblems& problems, int32_t descriptorBudget);
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;
    ~FolderWalk();

    // Leaves out what `exclusions` say (null: nothing); set before Run.
    void SetExclusions(const Exclusions* exclusions) { exclusions_ = exclusions; }
    // Counts a file of several hard links once, at its first name in the result; before Run.
    void SetLinksOnce(bool once) { linksOnce_ = once; }

    // Where the threads of a pool spend most of their time waiting on the disk (a cold cache),
    // the walk starts more of them, up to `most` in all, so that the disk has more requests
    // in its queue; before Run. A walk on one thread always stays on one.
    void AllowWaitingThreads(int most) { waitingMost_ = most; }

    // Walks `folderPath` (ending with "/") on up to `threads` threads, this one included, and
    // has the output's streams joined; where no thread can be started, this one walks alone.
    // Throws std::bad_alloc, with every thread gone, when memory ran out on any of them.
    void Run(const Text& folderPath, int threads);

  private:
    // A folder whose totals are only complete once every thread is done: one handed to
    // another thread, or one above such a folder within a thread's subtree.
    struct Later;
    // Where a subtree handed off from a thread's own goes: at `at` of its stream.
    struct Splice {
        WalkMark at;
        Later* sub;
    };
    struct Later {
        Text name;                     // set once, before another thread can see it
        EntryStat stat;                // of the folder itself
        FolderInfo totals;             // what its own thread summed; the rest comes at the end
        Later* parent = nullptr;       // null for the surveyed folder
        std::vector<Later*> handedOff; // subfolders given to other threads, the last one first
        int32_t depth = 0;
        uint32_t attributes = 0;
        bool listed = false; // reached by the walk: it went out
        size_t worker = 0;   // the thread whose stream told it
        WalkMark at;         // where it opened on that stream
        WalkPlace parentAt;  // where its parent opened: told as it opens on another thread
        // A handed-off folder's piece: [first, last) of its thread's stream, with the subtrees
        // handed off from within it spliced in at each splice's place.
        WalkMark first;
        WalkMark last;
        std::vector<Splice> splices;
    };
    // One level of a thread's current path.
    struct Frame {
        FilelistAccess listing;
        FolderInfo info;
        Later* later = nullptr; // set once its totals wait for another thread
        WalkMark at;            // where it opened on its thread's stream
        WalkPlace parentAt;     // where its parent opened
        std::string nameBytes;  // its name as the system takes it; the surveyed folder's path
        int32_t depth = 0;
        uint32_t next = 0; // the next subfolder to walk
        uint32_t end = 0;  // subfolders from here on were handed to other threads
        int fd = -1;
        FolderId id;          // known where the folder may have to be reopened
        bool wayBack = false; // closed: reopened on the way back (MarkWayBack)
        EntryStat stat;       // of the folder itself
    };
    struct Worker {
        size_t index = 0;
        WalkMark mark;                              // of its stream
        std::vector<std::unique_ptr<Frame>> frames; // reused from subtree to subtree
        size_t depth = 0;                           // frames in use
        size_t handOffFrom = 0;                     // levels above have nothing left to hand off
        // Since the thread last looked at how much of its time it waits.
        int32_t folders = 0;
        int64_t since = 0;
        int64_t cpuSince = 0;
        int32_t waited = 0; // spans in a row that it mostly waited
    };
    struct StatShare;
    struct Task {
        Later* later = nullptr;
        int fd = -1;
        std::shared_ptr<StatShare> share; // set: help stat a large folder instead
    };

    void Serve(Worker& worker);
    void Push(Task task);
    Frame& Enter(Worker& worker, const Text& name, uint32_t attributes, int32_t depth);
    void Walk(Worker& worker, Later* task, int fd, bool entered);
    void List(Worker& worker, Frame& frame, bool namesRead);
    WalkFolder Told(const Frame& frame) const;
    void OpenChild(Worker& worker, Frame& parent, Frame& child);
    template <class Open> int OpenReleasing(Worker& worker, size_t keep, const Open& open);
    void ReleaseLevels(Worker& worker, size_t keep);
    void CloseLevel(Worker& worker, size_t level);
    void MarkWayBack(Worker& worker, size_t level);
    void Finish(Worker& worker, Frame& frame);
    void Return(Worker& worker, Frame& child, Frame& parent);
    void StatShared(FilelistAccess& listing, int fd, int32_t begin, int32_t end);
    void Help(StatShare& share);
    void HandOff(Worker& worker);
    void MindWaiting(Worker& worker);
    void StartHelper(size_t index);
    Later& NewLater(Later* parent, const Text& name, int32_t depth);
    Text PathOf(const Worker& worker, size_t level) const;
    void Report(const Worker& worker, size_t level, int reason);
    void Conclude(Later& root);
    void CloseFrames(Worker& worker);
    void Join(const Later& root);
    void SetBelow(Frame& frame, const Frame* parent) const;
    bool StopsHere(const Frame& frame) const;
    bool Stopped() const {
        return stop_.load(std::memory_order_relaxed) || failed_.load(std::memory_order_relaxed);
    }

    WalkOutput& output_;
    const int32_t clusterSize_;
    const std::atomic<bool>& stop_;
    SurveyProgress& progress_;
    SurveyProblems& problems_;
    const int32_t descriptorBudget_;
    bool wantsEntries_ = false;
    std::string rootName_; // the surveyed folder's path, without a last "/" unless it is "/"
    const Exclusions* exclusions_ = nullptr;
    bool linksOnce_ = false;
    int threads_ = 1;
    int waitingMost_ = 0;         // AllowWaitingThreads
    int most_ = 1;                // threads the walk may grow to
    std::atomic<int> started_{1}; // threads started, this one included
    size_t openLevels_ = 8;       // per thread
    FolderId volume_; // where the surveyed folder lies: a subfolder elsewhere is not entered
    // Set on several threads only: a long listing is then cut short by a stop, as the other
    // threads would wait for it. On one thread a folder's listing is one step of the walk.
    const std::atomic<bool>* listingStop_ = nullptr;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::atomic<bool> failed_{false}; // memory ran out: every thread winds up
    // Descriptors ran short: nothing more is handed off, as each hand-off holds one.
    std::atomic<bool> scarce_{false};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Task> queue_;  // guarded by mutex_
    int busy_ = 0;             // guarded by mutex_
    std::deque<Later> laters_; // guarded by mutex_; a folder always comes before those below it
    std::vector<std::thread> helpers_; // guarded by mutex_
    // Read without the lock, to decide cheaply whether to hand work off.
    std::atomic<int> idle_{0};
    std::atomic<int> queued_{0};
};
