#include "survey/ParallelWalk.h"

#include "platform/FileAttributeBits.h"
#include "platform/NameCodec.h"
#include "support/TextHelpers.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

namespace {

// A folder with at least this many names has its stats shared with idle threads, in claims
// of kClaim names, so one folder of 200,000 files keeps every thread busy.
constexpr int32_t kShareAt = 1024;
constexpr int32_t kClaim = 256;
// Levels a thread keeps open at the least, whatever the budget.
constexpr size_t kLeastOpenLevels = 4;

} // namespace

struct ParallelWalk::StatShare {
    FilelistAccess* listing = nullptr;
    int fd = -1;
    int32_t count = 0; // the end of the names to stat
    std::atomic<int32_t> next{0};
    std::mutex mutex;
    std::condition_variable done;
    int active = 0; // guarded by mutex
};

ParallelWalk::ParallelWalk(ExtendStringList& lines, int32_t clusterSize,
                           const std::atomic<bool>& stop, SurveyProgress& progress,
                           SurveyProblems& problems, int32_t descriptorBudget)
    : lines_(lines), clusterSize_(clusterSize), stop_(stop), progress_(progress),
      problems_(problems), descriptorBudget_(descriptorBudget) {}

ParallelWalk::~ParallelWalk() = default;

bool ParallelWalk::Run(const Text& folderPath, int threads) {
    // Each thread holds its open levels, one folder being handed over and a spare.
    const int most = std::max(1, descriptorBudget_ / static_cast<int32_t>(kLeastOpenLevels + 2));
    threads_ = std::clamp(threads, 1, most);
    if (threads_ < 2) return false;
    openLevels_ = std::max(kLeastOpenLevels, static_cast<size_t>(descriptorBudget_ / threads_) - 2);
    for (int i = 0; i < threads_; ++i) {
        workers_.push_back(std::make_unique<Worker>());
        workers_.back()->listing.clusterSize = clusterSize_;
    }

    Worker& own = *workers_[0];
    Node& root = own.nodes.emplace_back();
    root.info.name = folderPath;
    int fd = KeepIdentified(OpenFolder(TextToBytes(folderPath)), &root.id);
    if (fd < 0) {
        const int reason = errno != 0 ? errno : EIO;
        problems_.SetRootReason(reason);
        Report(&root, reason);
    } else {
        device_ = root.id.device;
        own.listing.ReadNames(fd, &stop_);
    }
    // Nothing to share: no thread is started, which is most of a small survey's cost.
    if (fd < 0 || own.listing.NameCount() == 0) {
        if (fd >= 0 && own.listing.ReadError() != 0) Report(&root, own.listing.ReadError());
        own.listing.Gather();
        List(own, &root, -1, true);
        CloseFolder(fd);
        WriteLines(&root);
        return true;
    }

    // This thread counts as busy while it walks from the top, so no helper ends early.
    busy_ = 1;
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads_; ++i) {
        try {
            helpers.emplace_back([this, i] { Serve(*workers_[static_cast<size_t>(i)]); });
        } catch (const std::system_error&) {
            break; // fewer threads: the walk is the same, only slower
        }
    }
    if (helpers.empty()) {
        busy_ = 0;
        CloseFolder(fd);
        workers_.clear();
        return false;
    }
    Walk(own, &root, fd, true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--busy_ == 0 && queue_.empty()) wake_.notify_all();
    }
    Serve(own);
    for (std::thread& helper : helpers) helper.join();
    WriteLines(&root);
    return true;
}

// Takes tasks until none is queued and no thread is still walking (and so could queue more).
void ParallelWalk::Serve(Worker& worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            Task task = std::move(queue_.back());
            queue_.pop_back();
            queued_.fetch_sub(1, std::memory_order_relaxed);
            ++busy_;
            lock.unlock();
            if (task.share)
                Help(*task.share);
            else
                Walk(worker, task.node, task.fd, false);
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

void ParallelWalk::Push(Task task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(task));
        queued_.fetch_add(1, std::memory_order_relaxed);
    }
    wake_.notify_one();
}

// Records that `node` could not be read, with its full path, which is only built here.
void ParallelWalk::Report(const Node* node, int reason) {
    std::vector<const Node*> path;
    for (; node; node = node->parent) path.push_back(node);
    Text text;
    for (auto n = path.rbegin(); n != path.rend(); ++n) text += (*n)->info.name;
    problems_.Add(text, reason != 0 ? reason : EIO);
}

// Lists the folder, takes in its files and makes a node for each subfolder. An unreadable
// folder (fd -1) is simply empty; `namesRead`: the listing holds the folder's names already.
void ParallelWalk::List(Worker& worker, Node* node, int fd, bool namesRead) {
    FilelistAccess& listing = worker.listing;
    if (fd >= 0) {
        if (!namesRead) listing.ReadNames(fd, &stop_);
        for (;;) {
            const int32_t begin = listing.BatchBegin();
            const int32_t end = listing.NameCount();
            if (end - begin >= kShareAt)
                StatShared(listing, fd, begin, end);
            else
                listing.StatNames(fd, device_, begin, end, &stop_);
            listing.Fold();
            if (!listing.MoreNames() || Stopped()) break;
            listing.ReadMoreNames(&stop_);
        }
        if (listing.ReadError() != 0) Report(node, listing.ReadError());
        listing.Gather();
    } else if (!namesRead) {
        listing.Clear();
    }
    const FilelistAccess::FileTotals& files = listing.Files();
    FolderInfo& info = node->info;
    info.totalSize = files.size;
    info.totalStoredSize = files.storedSize;
    info.totalOccupiedSize = files.occupiedSize;
    info.fileCount = files.count;
    const int32_t folders = listing.FolderEntryCount();
    node->children.reserve(static_cast<size_t>(folders));
    for (int32_t i = 0; i < folders; ++i) {
        const FileAttribute& entry = *listing.EntryAt(i);
        Node& child = worker.nodes.emplace_back();
        child.info.name = entry.name;
        child.info.attributes = static_cast<uint32_t>(entry.attributes);
        child.parent = node;
        child.depth = node->depth + 1;
        node->children.push_back(&child);
    }
    node->listed = true;
    progress_.folders.fetch_add(1, std::memory_order_relaxed);
    progress_.files.fetch_add(files.count, std::memory_order_relaxed);
}

void ParallelWalk::StatShared(FilelistAccess& listing, int fd, int32_t begin, int32_t end) {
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
void ParallelWalk::Help(StatShare& share) {
    {
        std::lock_guard<std::mutex> lock(share.mutex);
        ++share.active;
    }
    for (;;) {
        const int32_t begin = share.next.fetch_add(kClaim);
        if (begin >= share.count) break;
        share.listing->StatNames(share.fd, device_, begin, std::min(begin + kClaim, share.count),
                                 &stop_);
    }
    std::lock_guard<std::mutex> lock(share.mutex);
    if (--share.active == 0) share.done.notify_all();
}

// Gives the last unwalked subfolder of the shallowest open folder to an idle thread: the
// shallower, the larger the subtree is likely to be. Only the levels that stay open are
// looked at, and a level with nothing left is never looked at again (its count only falls).
void ParallelWalk::HandOff(Worker& worker) {
    std::vector<Frame>& stack = worker.stack;
    const size_t open = std::min(stack.size(), openLevels_);
    size_t& i = worker.handOffFrom;
    for (i = std::min(i, stack.size() - 1); i < open; ++i) {
        Frame& frame = stack[i];
        if (frame.fd < 0 || frame.next >= frame.end) continue;
        Node* child = frame.node->children[frame.end - 1];
        if (child->info.attributes & AttributeBit::ReparsePoint) return;
        const int fd = OpenFolderAt(frame.fd, FolderNameBytes(child->info.name));
        if (fd < 0) return; // the walk meets it again and reports it
        --frame.end;
        Push({child, fd, nullptr});
        return;
    }
}

// Walks the subtree of `node`, open as `fd`, depth-first. Levels past openLevels_ close their
// folder while the walk is below them and come back through "..", so a thread's descriptors
// stay bounded whatever the depth.
void ParallelWalk::Walk(Worker& worker, Node* node, int fd, bool namesRead) {
    if (Stopped() && node->depth > 0) {
        CloseFolder(fd);
        return;
    }
    List(worker, node, fd, namesRead);
    std::vector<Frame>& stack = worker.stack;
    stack.clear();
    stack.push_back({node, fd, 0, static_cast<uint32_t>(node->children.size())});
    worker.handOffFrom = 0;
    while (!stack.empty()) {
        if (Stopped()) {
            for (const Frame& frame : stack) CloseFolder(frame.fd);
            stack.clear();
            return;
        }
        if (stack.back().next < stack.back().end &&
            idle_.load(std::memory_order_relaxed) > queued_.load(std::memory_order_relaxed))
            HandOff(worker);
        Frame& top = stack.back();
        if (top.next < top.end) {
            Node* child = top.node->children[top.next++];
            const size_t level = stack.size();
            int childFd = -1;
            // A link or another file system is counted with zero totals, never entered; a
            // parent that could not be reopened was reported already, not each child.
            if ((child->info.attributes & AttributeBit::ReparsePoint) == 0 && top.fd >= 0) {
                childFd = OpenFolderAt(top.fd, FolderNameBytes(child->info.name));
                if (level >= openLevels_) childFd = KeepIdentified(childFd, &child->id);
                if (childFd < 0) Report(child, errno);
            }
            List(worker, child, childFd, false);
            if (childFd < 0) continue;
            if (level - 1 >= openLevels_) {
                CloseFolder(top.fd);
                top.fd = -1;
            }
            stack.push_back({child, childFd, 0, static_cast<uint32_t>(child->children.size())});
            continue;
        }
        const Frame done = top;
        stack.pop_back();
        if (!stack.empty()) {
            Frame& parent = stack.back();
            if (parent.fd < 0 && done.fd >= 0 && parent.next < parent.end) {
                // Back to a closed folder through "..", only if it is still the same folder
                // (it may have been moved meanwhile); otherwise its rest stays unread.
                parent.fd = OpenSameParentFolder(done.fd, parent.node->id);
                if (parent.fd < 0) Report(parent.node, errno);
            }
        }
        CloseFolder(done.fd);
    }
}

// Sums the totals from the deepest folders up, then writes one line per folder reached, in
// pre-order. A folder reached but not finished carries what was walked of it.
void ParallelWalk::WriteLines(Node* root) {
    std::vector<std::pair<Node*, size_t>> path;
    path.push_back({root, 0});
    while (!path.empty()) {
        auto& [node, next] = path.back();
        if (next < node->children.size()) {
            Node* child = node->children[next++];
            if (child->listed) path.push_back({child, 0});
            continue;
        }
        FolderInfo& f = node->info;
        f.CompleteTotals();
        path.pop_back();
        if (path.empty()) break;
        path.back().first->info.AddSubfolder(f);
    }

    std::vector<Node*> pending{root};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        Text text;
        text.reserve(node->info.name.size() + 96);
        AppendIntText(text, node->depth);
        text += u',';
        node->info.AppendLine(text);
        lines_.Add(std::move(text));
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            if ((*child)->listed) pending.push_back(*child);
    }
}
