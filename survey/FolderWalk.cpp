#include "survey/FolderWalk.h"

#include "platform/Clock.h"
#include "platform/FileAttributeBits.h"
#include "platform/NameCodec.h"
#include "support/TextHelpers.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

namespace {

// A folder with at least this many names has its stats shared with idle threads, in claims
// of kClaim names, so one folder of 200,000 files keeps every thread busy.
constexpr int32_t kShareAt = 1024;
constexpr int32_t kClaim = 256;
// A thread of a pool that may grow looks at the clock after this many folders, and at its
// waiting once this many nanoseconds have passed.
constexpr int32_t kFoldersBetweenLooks = 32;
constexpr int64_t kLookSpan = 20'000'000;
// Levels a thread keeps open at the least, whatever the budget.
constexpr size_t kLeastOpenLevels = 4;
// Out of descriptors, a thread that gave its levels back waits this many times 1 ms for other
// threads or surveys to give theirs back, counted anew whenever its walk gets on.
constexpr int kDescriptorWaits = 2000;

} // namespace

struct FolderWalk::StatShare {
    FilelistAccess* listing = nullptr;
    int fd = -1;
    int32_t count = 0; // the end of the names to stat
    std::atomic<int32_t> next{0};
    std::mutex mutex;
    std::condition_variable done;
    int active = 0; // guarded by mutex
};

FolderWalk::FolderWalk(WalkOutput& output, int32_t clusterSize, const std::atomic<bool>& stop,
                       SurveyProgress& progress, SurveyProblems& problems, int32_t descriptorBudget)
    : output_(output), clusterSize_(clusterSize), stop_(stop), progress_(progress),
      problems_(problems), descriptorBudget_(descriptorBudget) {}

FolderWalk::~FolderWalk() {
    for (const std::unique_ptr<Worker>& worker : workers_) CloseFrames(*worker);
}

void FolderWalk::Run(const Text& folderPath, int threads) {
    // Each thread holds its open levels, one folder being handed over and a spare.
    const int most = std::max(1, descriptorBudget_ / static_cast<int32_t>(kLeastOpenLevels + 2));
    threads_ = std::clamp(threads, 1, most);
    if (threads_ > 1) listingStop_ = &stop_;
    most_ = threads_ > 1 ? std::clamp(waitingMost_, threads_, most) : threads_;
    openLevels_ = std::max<size_t>(kLeastOpenLevels, std::max(0, descriptorBudget_ / most_ - 2));
    for (int i = 0; i < most_; ++i) {
        workers_.push_back(std::make_unique<Worker>());
        workers_.back()->index = static_cast<size_t>(i);
    }
    output_.Prepare(workers_.size());
    wantsEntries_ = output_.WantsEntries();
    rootName_ = TextToBytes(folderPath);
    if (rootName_.size() > 1 && rootName_.back() == '/') rootName_.pop_back();

    Worker& own = *workers_[0];
    Later& root = NewLater(nullptr, folderPath, 0);
    Frame& top = Enter(own, folderPath, 0, 0);
    top.later = &root;
    const std::string path = TextToBytes(folderPath);
    const int fd = KeepIdentified(OpenReleasing(own, 0, [&] { return OpenFolder(path); }), &top.id);
    top.fd = fd;
    if (fd < 0) {
        const int reason = errno != 0 ? errno : EIO;
        problems_.SetRootReason(reason);
        Report(own, 0, reason);
    } else {
        volume_ = top.id;
        StatOpenFolder(fd, &top.stat);
        top.listing.ReadNames(fd, listingStop_);
    }
    // Nothing to share: no thread is started, which is most of a small survey's cost.
    if (threads_ == 1 || fd < 0 || top.listing.NameCount() == 0) {
        most_ = threads_;
        Walk(own, &root, fd, true);
        Conclude(root);
        return;
    }

    // This thread counts as busy while it walks from the top, so no helper ends early.
    busy_ = 1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 1; i < threads_; ++i) StartHelper(static_cast<size_t>(i));
    }
    if (helpers_.empty()) {
        busy_ = 0;
        threads_ = 1;
        most_ = 1;
        listingStop_ = nullptr;
        Walk(own, &root, fd, true);
        Conclude(root);
        return;
    }
    try {
        Walk(own, &root, fd, true);
    } catch (const std::bad_alloc&) {
        failed_.store(true);
        CloseFrames(own);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--busy_ == 0 && queue_.empty()) wake_.notify_all();
    }
    Serve(own);
    // No thread walks any more, so none is started now.
    std::vector<std::thread> helpers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        helpers.swap(helpers_);
    }
    for (std::thread& helper : helpers) helper.join();
    if (failed_.load()) throw std::bad_alloc();
    Conclude(root);
}

// With every thread done: the folders that waited get their totals, the deepest first, and
// the streams are joined in pre-order.
void FolderWalk::Conclude(Later& root) {
    for (auto later = laters_.rbegin(); later != laters_.rend(); ++later) {
        if (!later->listed) continue;
        FolderInfo& totals = later->totals;
        totals.CompleteTotals();
        output_.Complete(later->worker, later->at, later->depth, totals);
        if (later->parent) later->parent->totals.AddSubfolder(totals);
    }
    Join(root);
    laters_.clear();
    output_.Joined();
}

// Starts a thread that serves with the worker `index`; the caller holds mutex_. Where no
// thread can be started the walk goes on with those it has.
void FolderWalk::StartHelper(size_t index) {
    try {
        helpers_.emplace_back([this, index] { Serve(*workers_[index]); });
        started_.store(static_cast<int>(index) + 1, std::memory_order_relaxed);
    } catch (const std::system_error&) {
        started_.store(most_, std::memory_order_relaxed); // none is tried again
    }
}

// Now and then, a thread of a pool that may grow looks at how much of its time since it last
// looked went to waiting: more than half, over two spans in a row, each long enough that a
// slice lost to another process does not count, and the disk is what the walk waits for, so
// one more thread is started to keep another request in its queue.
void FolderWalk::MindWaiting(Worker& worker) {
    if (++worker.folders < kFoldersBetweenLooks) return;
    worker.folders = 0;
    const int64_t now = SteadyNanoseconds();
    if (worker.since == 0) {
        worker.since = now;
        worker.cpuSince = ThreadCpuNanoseconds();
        return;
    }
    if (now - worker.since < kLookSpan) return;
    const int64_t cpu = ThreadCpuNanoseconds();
    const bool waited = 2 * (cpu - worker.cpuSince) < now - worker.since;
    worker.since = now;
    worker.cpuSince = cpu;
    worker.waited = waited ? worker.waited + 1 : 0;
    if (worker.waited < 2 || started_.load(std::memory_order_relaxed) >= most_ || Stopped()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const int started = started_.load(std::memory_order_relaxed);
    if (started < most_) StartHelper(static_cast<size_t>(started));
}

// Takes tasks until none is queued and no thread is still walking (and so could queue more).
void FolderWalk::Serve(Worker& worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            Task task = std::move(queue_.back());
            queue_.pop_back();
            queued_.fetch_sub(1, std::memory_order_relaxed);
            ++busy_;
            lock.unlock();
            try {
                if (task.share)
                    Help(*task.share);
                else
                    Walk(worker, task.later, task.fd, false);
            } catch (const std::bad_alloc&) {
                failed_.store(true);
                CloseFrames(worker);
            }
            lock.lock();
            --busy_;
            if (busy_ == 0 && queue_.empty()) wake_.notify_all();
            continue;
        }
        if (busy_ == 0) {
            wake_.notify_all();
            return;
        }
        idle_.fetch_add(1, std::memory_order_relaxed);
        wake_.wait(lock);
        idle_.fetch_sub(1, std::memory_order_relaxed);
    }
}

void FolderWalk::Push(Task task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(task));
        queued_.fetch_add(1, std::memory_order_relaxed);
    }
    wake_.notify_one();
}

// A folder that waits for the end; the caller holds mutex_ or no other thread runs yet.
FolderWalk::Later& FolderWalk::NewLater(Later* parent, const Text& name, int32_t depth) {
    Later& later = laters_.emplace_back();
    later.name = name;
    later.parent = parent;
    later.depth = depth;
    return later;
}

// The full path of the folder at `level` of the thread's current path, built only on request:
// the names above the thread's subtree come from its Later chain.
Text FolderWalk::PathOf(const Worker& worker, size_t level) const {
    std::vector<const Text*> above;
    for (const Later* l = worker.frames[0]->later->parent; l; l = l->parent)
        above.push_back(&l->name);
    Text path;
    for (auto name = above.rbegin(); name != above.rend(); ++name) path += **name;
    for (size_t i = 0; i <= level; ++i) path += worker.frames[i]->info.name;
    return path;
}

// Records that the folder at `level` of the thread's current path could not be read.
void FolderWalk::Report(const Worker& worker, size_t level, int reason) {
    problems_.Add(PathOf(worker, level), reason != 0 ? reason : EIO);
}

// Takes the next level of the thread's path; its line's place comes before all below it.
FolderWalk::Frame& FolderWalk::Enter(Worker& worker, const Text& name, uint32_t attributes,
                                     int32_t depth) {
    if (worker.depth == worker.frames.size()) {
        worker.frames.push_back(std::make_unique<Frame>());
        // A frame always holds the same level of the thread's path.
        FilelistAccess& listing = worker.frames.back()->listing;
        listing.folderPath = [this, &worker, level = worker.depth] {
            return PathOf(worker, level);
        };
        listing.thread = worker.index;
    }
    Frame& frame = *worker.frames[worker.depth++];
    frame.info = FolderInfo();
    frame.info.name = name;
    frame.info.attributes = attributes;
    frame.later = nullptr;
    frame.depth = depth;
    frame.next = 0;
    frame.end = 0;
    frame.fd = -1;
    frame.wayBack = false;
    frame.stat = EntryStat();
    frame.nameBytes = depth == 0 ? rootName_ : FolderNameBytes(name);
    frame.listing.Clear();
    frame.listing.entries = wantsEntries_ ? &output_ : nullptr;
    frame.listing.clusterSize = clusterSize_;
    frame.listing.exclusions = exclusions_;
    frame.listing.linksOnce = linksOnce_;
    return frame;
}

// Lists the folder and takes in its files; its subfolders are walked one by one after. An
// unreadable folder (fd -1) is simply empty; `namesRead`: the first batch is read already.
void FolderWalk::List(Worker& worker, Frame& frame, bool namesRead) {
    FilelistAccess& listing = frame.listing;
    if (frame.fd >= 0 && !namesRead) listing.ReadNames(frame.fd, listingStop_);
    // The folder goes out before its names; a read error as far as the first batch tells it.
    frame.at = worker.mark;
    output_.OpenFolder(worker.index, Told(frame));
    ++worker.mark.opened;
    if (frame.fd >= 0) {
        for (;;) {
            const int32_t begin = listing.BatchBegin();
            const int32_t end = listing.NameCount();
            if (end - begin >= kShareAt)
                StatShared(listing, frame.fd, begin, end);
            else
                listing.StatNames(frame.fd, volume_, begin, end, listingStop_);
            listing.Fold();
            if (!listing.MoreNames() || (listingStop_ && Stopped())) break;
            listing.ReadMoreNames(listingStop_);
        }
        if (listing.ReadError() != 0) Report(worker, worker.depth - 1, listing.ReadError());
        listing.Gather();
    }
    const FilelistAccess::FileTotals& files = listing.Files();
    FolderInfo& info = frame.info;
    info.totalSize = files.size;
    info.totalStoredSize = files.storedSize;
    info.totalOccupiedSize = files.occupiedSize;
    info.fileCount = files.count;
    frame.end = static_cast<uint32_t>(listing.FolderEntryCount());
    progress_.folders.fetch_add(1, std::memory_order_relaxed);
    progress_.files.fetch_add(files.count, std::memory_order_relaxed);
    if (exclusions_) {
        progress_.excludedFolders.fetch_add(listing.ExcludedFolders(), std::memory_order_relaxed);
        progress_.excludedFiles.fetch_add(listing.ExcludedFiles(), std::memory_order_relaxed);
    }
}

// The folder as its output is told of it.
WalkFolder FolderWalk::Told(const Frame& frame) const {
    WalkFolder folder;
    folder.name = frame.nameBytes;
    folder.text = &frame.info.name;
    folder.at = frame.at;
    folder.parent = frame.parentAt;
    folder.depth = frame.depth;
    folder.attributes = frame.info.attributes;
    folder.stat = &frame.stat;
    folder.entered = frame.depth == 0 || (frame.info.attributes & AttributeBit::ReparsePoint) == 0;
    folder.readError = frame.fd < 0 || frame.listing.ReadError() != 0;
    return folder;
}

// Gives the frame's listing its folder's path below the surveyed folder, where a pattern may
// match on it: the parent's and its name, or for a subtree's first folder, its Later chain's.
void FolderWalk::SetBelow(Frame& frame, const Frame* parent) const {
    FilelistAccess& listing = frame.listing;
    listing.pathsMayMatch = false;
    if (!exclusions_ || !exclusions_->PathMatters()) return;
    if (parent) {
        listing.below = parent->listing.below;
        listing.below += FolderNameBytes(frame.info.name);
        listing.below += '/';
    } else {
        std::vector<const Text*> names;
        for (const Later* l = frame.later; l && l->parent; l = l->parent) names.push_back(&l->name);
        Text path;
        for (auto name = names.rbegin(); name != names.rend(); ++name) path += **name;
        listing.below = TextToBytes(path);
    }
    listing.pathsMayMatch =
        exclusions_->PathsMayMatchIn(listing.below, static_cast<size_t>(frame.depth));
}

void FolderWalk::StatShared(FilelistAccess& listing, int fd, int32_t begin, int32_t end) {
    auto share = std::make_shared<StatShare>();
    share->listing = &listing;
    share->fd = fd;
    share->count = end;
    share->next.store(begin, std::memory_order_relaxed);
    // Every other thread is asked: an idle one helps at once, a busy one when its subtree is
    // done, or finds the names all claimed.
    for (int i = 1; i < threads_; ++i) Push({nullptr, -1, share});
    Help(*share);
    std::unique_lock<std::mutex> lock(share->mutex);
    share->done.wait(lock, [&] { return share->active == 0; });
}

// Stats claims of names until none is left. A thread that comes late finds the names all
// claimed and touches neither the listing nor the folder, which may be gone by then.
void FolderWalk::Help(StatShare& share) {
    {
        std::lock_guard<std::mutex> lock(share.mutex);
        ++share.active;
    }
    for (;;) {
        const int32_t begin = share.next.fetch_add(kClaim);
        if (begin >= share.count) break;
        share.listing->StatNames(share.fd, volume_, begin, std::min(begin + kClaim, share.count),
                                 listingStop_);
    }
    std::lock_guard<std::mutex> lock(share.mutex);
    if (--share.active == 0) share.done.notify_all();
}

// Gives the last unwalked subfolder of the shallowest open folder to an idle thread: the
// shallower, the larger the subtree is likely to be. Only the levels that stay open are
// looked at, and a level with nothing left is never looked at again (its count only falls).
// The folder and those above it in this subtree now wait for the end for their totals.
void FolderWalk::HandOff(Worker& worker) {
    const size_t open = std::min(worker.depth, openLevels_);
    size_t& i = worker.handOffFrom;
    for (i = std::min(i, worker.depth - 1); i < open; ++i) {
        Frame& frame = *worker.frames[i];
        if (frame.fd < 0 || frame.next >= frame.end) continue;
        // The last subfolder of the deepest level is this thread's very next step: handing it
        // over would only swap the two threads' places, once per level down a chain.
        if (i + 1 == worker.depth && frame.end - frame.next == 1) return;
        const FileAttribute& entry = *frame.listing.EntryAt(static_cast<int32_t>(frame.end - 1));
        if (entry.attributes & AttributeBit::ReparsePoint) return;
        const int fd = OpenFolderAt(frame.fd, FolderNameBytes(entry.name));
        if (fd < 0) {
            // The walk meets it again and reports it, or waits for a descriptor.
            if (OutOfDescriptors(errno)) scarce_.store(true, std::memory_order_relaxed);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (size_t j = 1; j <= i; ++j) {
                Frame& level = *worker.frames[j];
                if (!level.later) {
                    level.later =
                        &NewLater(worker.frames[j - 1]->later, level.info.name, level.depth);
                    level.later->listed = true;
                }
            }
            Later& child = NewLater(frame.later, entry.name, frame.depth + 1);
            child.attributes = static_cast<uint32_t>(entry.attributes);
            child.stat = frame.listing.currentStat;
            child.parentAt = {worker.index, frame.at};
            frame.later->handedOff.push_back(&child);
            queue_.push_back({&child, fd, nullptr});
            queued_.fetch_add(1, std::memory_order_relaxed);
        }
        --frame.end;
        wake_.notify_one();
        return;
    }
}

// Opens a folder with `open`. Where the process is out of descriptors, the thread gives back
// its open levels above `keep` (they are reopened through ".." on the way back) and tries
// again, then waits while other threads or surveys hold the rest, as long as its walk gets on.
template <class Open> int FolderWalk::OpenReleasing(Worker& worker, size_t keep, const Open& open) {
    int fd = open();
    if (fd >= 0 || !OutOfDescriptors(errno)) return fd;
    scarce_.store(true, std::memory_order_relaxed);
    ReleaseLevels(worker, keep);
    int64_t seen = progress_.folders.load(std::memory_order_relaxed);
    for (int waits = 0;;) {
        fd = open();
        if (fd >= 0 || !OutOfDescriptors(errno) || Stopped()) return fd;
        const int64_t now = progress_.folders.load(std::memory_order_relaxed);
        if (now != seen) {
            seen = now;
            waits = 0;
        } else if (++waits > kDescriptorWaits) {
            errno = EMFILE;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Closes the thread's open levels above `keep`, each first told by its identity, so that the
// way back through ".." finds the very folder again.
void FolderWalk::ReleaseLevels(Worker& worker, size_t keep) {
    for (size_t i = 0; i < keep && i < worker.depth; ++i) {
        Frame& frame = *worker.frames[i];
        if (frame.fd < 0)
            MarkWayBack(worker, i); // a closed level above may now have closed above it
        else if (IdentifyFolder(frame.fd, &frame.id))
            CloseLevel(worker, i);
    }
}

// Closes a level the walk is below; the levels above it are closed first, if at all.
void FolderWalk::CloseLevel(Worker& worker, size_t level) {
    Frame& frame = *worker.frames[level];
    CloseFolder(frame.fd);
    frame.fd = -1;
    MarkWayBack(worker, level);
}

// A closed level must be reopened on the way back when it, or a closed level above that is
// reached only through it, still has subfolders to walk. Neither changes while the walk is
// below them, so this is told once, as the level closes, not on every way back.
void FolderWalk::MarkWayBack(Worker& worker, size_t level) {
    Frame& frame = *worker.frames[level];
    const Frame* above = level > 0 ? worker.frames[level - 1].get() : nullptr;
    frame.wayBack = frame.next < frame.end || (above && above->fd < 0 && above->wayBack);
}

void FolderWalk::OpenChild(Worker& worker, Frame& parent, Frame& child) {
    const size_t level = worker.depth - 1;
    // A link or another file system is counted with zero totals, never entered; a parent that
    // could not be reopened was reported already, not each of its children.
    if ((child.info.attributes & AttributeBit::ReparsePoint) == 0 && parent.fd >= 0) {
        const std::string& name = child.nameBytes;
        child.fd = OpenReleasing(worker, level - 1, [&] { return OpenFolderAt(parent.fd, name); });
        if (level >= openLevels_) child.fd = KeepIdentified(child.fd, &child.id);
        if (child.fd < 0) Report(worker, level, errno);
    }
    List(worker, child, false);
    if (child.fd >= 0 && level - 1 >= openLevels_) {
        CloseLevel(worker, level - 1);
    }
}

// A folder whose subtree is all walked here closes with its totals; one that waits for
// another thread leaves its totals and the places of the subtrees it handed off, which go
// in just before it closes.
void FolderWalk::Finish(Worker& worker, Frame& frame) {
    if (!frame.later) {
        frame.info.CompleteTotals();
        output_.CloseFolder(worker.index, Told(frame), &frame.info, frame.listing.Linked());
        ++worker.mark.closed;
        return;
    }
    Later& later = *frame.later;
    later.worker = worker.index;
    later.at = frame.at;
    if (!later.handedOff.empty()) {
        Later& task = *worker.frames[0]->later;
        for (auto child = later.handedOff.rbegin(); child != later.handedOff.rend(); ++child)
            task.splices.push_back({worker.mark, *child});
        output_.Marked(worker.index, worker.mark);
    }
    output_.CloseFolder(worker.index, Told(frame), nullptr, frame.listing.Linked());
    ++worker.mark.closed;
    later.totals = std::move(frame.info);
}

void FolderWalk::Return(Worker& worker, Frame& child, Frame& parent) {
    if (!child.later) parent.info.AddSubfolder(child.info);
    if (parent.fd < 0 && child.fd >= 0 && parent.wayBack && !Stopped()) {
        // Back to a closed folder through "..", only if it is still the same folder (it may
        // have been moved meanwhile); otherwise its rest stays unread.
        const size_t level = worker.depth - 2;
        parent.fd =
            OpenReleasing(worker, level, [&] { return OpenSameParentFolder(child.fd, parent.id); });
        if (parent.fd < 0) Report(worker, level, errno);
    }
    CloseFolder(child.fd);
    child.fd = -1;
}

// Walks the subtree of `task`, open as `fd`, depth-first. Levels past openLevels_ close their
// folder while the walk is below them and come back through "..", so a thread's descriptors
// stay bounded whatever the depth. A stopped walk unwinds (StopsHere), and each folder
// reached still gets its line. `entered`: the caller took the first level and
// read its first batch of names.
void FolderWalk::Walk(Worker& worker, Later* task, int fd, bool entered) {
    if (Stopped() && task->depth > 0) {
        CloseFolder(fd);
        return;
    }
    if (!entered) {
        try {
            Enter(worker, task->name, task->attributes, task->depth);
        } catch (const std::bad_alloc&) {
            CloseFolder(fd);
            throw;
        }
    }
    Frame& first = *worker.frames[0];
    first.later = task;
    first.fd = fd;
    if (!entered) first.stat = task->stat;
    first.parentAt = task->parentAt;
    task->listed = true;
    task->first = worker.mark;
    output_.Marked(worker.index, worker.mark);
    SetBelow(first, nullptr);
    List(worker, first, entered);
    worker.handOffFrom = 0;
    worker.since = 0; // the time a thread waited for a task is no waiting on the disk
    worker.waited = 0;
    worker.folders = 0;
    for (;;) {
        Frame& top = *worker.frames[worker.depth - 1];
        if (top.next < top.end && !Stopped() && !scarce_.load(std::memory_order_relaxed) &&
            idle_.load(std::memory_order_relaxed) > queued_.load(std::memory_order_relaxed))
            HandOff(worker);
        if (top.next < top.end && !StopsHere(top)) {
            const FileAttribute& entry = *top.listing.EntryAt(static_cast<int32_t>(top.next++));
            Frame& child =
                Enter(worker, entry.name, static_cast<uint32_t>(entry.attributes), top.depth + 1);
            child.stat = top.listing.currentStat;
            child.parentAt = {worker.index, top.at};
            SetBelow(child, &top);
            OpenChild(worker, top, child);
            if (most_ > threads_) MindWaiting(worker);
            continue;
        }
        Finish(worker, top);
        if (worker.depth == 1) break;
        Return(worker, top, *worker.frames[worker.depth - 2]);
        --worker.depth;
    }
    CloseFolder(first.fd);
    first.fd = -1;
    worker.depth = 0;
    task->last = worker.mark;
    output_.Marked(worker.index, worker.mark);
}

// A stop takes effect after the entry in hand: a folder always handles its first entry (its
// files count as handled once listed), so a stopped walk unwinds along the current path.
bool FolderWalk::StopsHere(const Frame& frame) const {
    return Stopped() && (frame.next > 0 || frame.info.fileCount > 0);
}

// After a failure part way: the thread's open levels are closed and its path given up.
void FolderWalk::CloseFrames(Worker& worker) {
    for (size_t i = 0; i < worker.depth; ++i) {
        CloseFolder(worker.frames[i]->fd);
        worker.frames[i]->fd = -1;
    }
    worker.depth = 0;
}

// Once every thread is done: each thread's stream is joined in pre-order, each handed-off
// subtree at its place in the stream of the thread that handed it off.
void FolderWalk::Join(const Later& root) {
    struct Place {
        const Later* task;
        WalkMark at;
        size_t splice;
    };
    std::vector<Place> path{{&root, root.first, 0}};
    while (!path.empty()) {
        Place& place = path.back();
        const Later& task = *place.task;
        if (place.splice < task.splices.size()) {
            const Splice& splice = task.splices[place.splice++];
            if (!splice.sub->listed) continue; // the walk stopped before it
            output_.Join(task.worker, place.at, splice.at);
            place.at = splice.at;
            path.push_back({splice.sub, splice.sub->first, 0}); // `place` is gone now
            continue;
        }
        output_.Join(task.worker, place.at, task.last);
        path.pop_back();
    }
}
