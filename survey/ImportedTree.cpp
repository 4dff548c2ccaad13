#include "survey/ImportedTree.h"

#include "platform/NameCodec.h"
#include "support/Collation.h"

#include <algorithm>
#include <system_error>

FolderOrder::FolderOrder(FolderStore& folders) : folders_(folders) {}

void FolderOrder::Closed(uint32_t folder) {
    batch_.push_back(folder);
    if (batch_.size() >= kBatch) Hand();
}

void FolderOrder::Hand() {
    // The thread comes with the first full batch: a small export is ordered here at the end.
    if (!started_ && batch_.size() >= kBatch) {
        started_ = true;
        try {
            thread_ = std::thread([this] { Serve(); });
        } catch (const std::system_error&) {
            // No thread: each batch is ordered here as it fills.
        }
    }
    if (!thread_.joinable()) {
        for (uint32_t folder : batch_) Order(folder);
    } else {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.insert(queue_.end(), batch_.begin(), batch_.end());
        wake_.notify_one();
    }
    batch_.clear();
}

void FolderOrder::Finish() {
    Hand();
    Stop();
    if (failed_.load()) throw std::bad_alloc();
}

// Lets the thread order what it was handed, and waits for it.
void FolderOrder::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void FolderOrder::Serve() {
    std::vector<uint32_t> work;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return !queue_.empty() || done_; });
            if (queue_.empty()) return;
            work.swap(queue_);
        }
        try {
            for (uint32_t folder : work) Order(folder);
        } catch (const std::bad_alloc&) {
            failed_.store(true);
        }
        work.clear();
    }
}

void FolderOrder::Order(uint32_t index) {
    ImportedFolder& folder = folders_[index];
    order_.clear();
    for (uint32_t child = folder.firstChild; child != kNoFolder;
         child = folders_[child].nextSibling)
        order_.push_back(child);
    if (order_.size() < 2) return;
    const Collation& collation = Collation::ForThisThread();
    // Each name as the listing compares it, with its "/"; compared by the collator directly,
    // which is quicker than sort keys for the few subfolders a folder has.
    texts_.clear();
    spans_.clear();
    for (uint32_t child : order_) {
        const ImportedFolder& f = folders_[child];
        const size_t at = texts_.size();
        AppendBytesAsText(std::string_view(f.name, f.nameLength), texts_);
        texts_ += u'/';
        spans_.push_back({at, texts_.size() - at});
    }
    positions_.resize(order_.size());
    for (uint32_t i = 0; i < positions_.size(); ++i) positions_[i] = i;
    const TextView texts = texts_;
    std::sort(positions_.begin(), positions_.end(), [&](uint32_t a, uint32_t b) {
        const int c = collation.Compare(texts.substr(spans_[a].first, spans_[a].second),
                                        texts.substr(spans_[b].first, spans_[b].second));
        if (c != 0) return c < 0;
        const ImportedFolder& fa = folders_[order_[a]];
        const ImportedFolder& fb = folders_[order_[b]];
        return std::string_view(fa.name, fa.nameLength) < std::string_view(fb.name, fb.nameLength);
    });
    uint32_t next = kNoFolder;
    for (auto at = positions_.rbegin(); at != positions_.rend(); ++at) {
        folders_[order_[*at]].nextSibling = next;
        next = order_[*at];
    }
    folder.firstChild = next;
}
