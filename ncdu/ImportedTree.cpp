/*
 * Adds up folder totals while an export is read, packs them into a few bytes, and sorts the
 * subfolders of closed folders. Files and finished subfolders go into the open folder's
 * FolderSums; Complete then takes the subfolders in, and must run once, before the parent's
 * AddSubfolder gets the result. OpenFolders keeps the innermost level unpacked and stacks those
 * around it as bytes. FolderOrder gathers closed folders in batches and relinks their child lists,
 * on its own thread or, without one, on the caller's; Finish must return before the order is
 * relied on.
 */
#include "ncdu/ImportedTree.h"

#include "platform/NameCodec.h"
#include "support/Collation.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace {

constexpr int64_t kMostCount = std::numeric_limits<int32_t>::max();

// `count` + `more`, unless that passes what a result can count.
bool CountUp(int32_t& count, int64_t more) {
    const int64_t sum = int64_t{count} + more;
    if (sum > kMostCount) return false;
    count = static_cast<int32_t>(sum);
    return true;
}

// A whole number in 7-bit groups, the last without the high bit.
size_t PutWhole(char* out, uint64_t value) {
    // 300 becomes 0xAC 0x02: its low seven bits with the high bit set, then 2. Zero still takes
    // one byte, and 64 bits take ten at most.
    size_t n = 0;
    while (value >= 0x80) {
        out[n++] = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out[n++] = static_cast<char>(value);
    return n;
}

uint64_t GetWhole(const char*& at) {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80) return value;
    }
}

// A size as a whole number shifted left by one; anything else (no sum is) as 1 and its bits.
size_t PutSize(char* out, double value) {
    // The shift leaves whole sizes even, so the word 1 is free as the mark for raw bits: 5 is
    // stored as 10 in one byte, 0.5 as nine bytes. Below 2^63 the shifted value still fits 64
    // bits, and minus zero goes raw because a whole number would lose its sign.
    if (value >= 0 && value < 9223372036854775808.0 && value == std::floor(value) &&
        !std::signbit(value))
        return PutWhole(out, static_cast<uint64_t>(value) << 1);
    out[0] = 1;
    std::memcpy(out + 1, &value, sizeof value);
    return 1 + sizeof value;
}

double GetSize(const char*& at) {
    const uint64_t word = GetWhole(at);
    if (word != 1) return static_cast<double>(word >> 1);
    double value = 0;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

} // namespace

bool FolderSums::AddFile(uint64_t size, uint64_t stored, double occupied) {
    total[0] += static_cast<double>(size);
    total[1] += static_cast<double>(stored);
    total[2] += occupied;
    return CountUp(fileCount, 1);
}

bool FolderSums::AddEmptyFolder() {
    return CountUp(folderCount, 1);
}

// Until now totalFileCount held only the files below the subfolders: with 2 files here and 3 there
// it goes from 3 to 5. A second call would add them again.
bool FolderSums::Complete() {
    for (int k = 0; k < 3; ++k) total[k] += subfolders[k];
    return CountUp(totalFileCount, fileCount) && CountUp(totalFolderCount, folderCount);
}

bool FolderSums::AddSubfolder(const FolderSums& sub) {
    for (int k = 0; k < 3; ++k) subfolders[k] += sub.total[k];
    return CountUp(totalFileCount, sub.totalFileCount) && CountUp(folderCount, 1) &&
           CountUp(totalFolderCount, sub.totalFolderCount);
}

size_t PackSums(const FolderSums& sums, char* out) {
    size_t n = 0;
    for (int k = 0; k < 3; ++k) n += PutSize(out + n, sums.total[k]);
    for (int k = 0; k < 3; ++k) n += PutSize(out + n, sums.subfolders[k]);
    for (int32_t count :
         {sums.fileCount, sums.totalFileCount, sums.folderCount, sums.totalFolderCount})
        n += PutWhole(out + n, static_cast<uint32_t>(count));
    return n;
}

const char* UnpackSums(const char* at, FolderSums* sums) {
    for (int k = 0; k < 3; ++k) sums->total[k] = GetSize(at);
    for (int k = 0; k < 3; ++k) sums->subfolders[k] = GetSize(at);
    for (int32_t* count :
         {&sums->fileCount, &sums->totalFileCount, &sums->folderCount, &sums->totalFolderCount})
        *count = static_cast<int32_t>(GetWhole(at));
    return at;
}

void OpenFolders::Open(uint32_t folder, size_t namesStart) {
    if (depth_ > 0) {
        char bytes[2 * 10 + kMostPackedSums + 1];
        // The distance between the two starts is kept, not the position: 1000 and 1040 give 40,
        // and Close takes it off again. The folder's index is not packed, as Close is given it.
        size_t n = PutWhole(bytes, namesStart - innermost_.namesStart);
        n += PutWhole(bytes + n, innermost_.nameCount);
        n += PackSums(innermost_.sums, bytes + n);
        // At most 100 bytes come before it, so the length fits in one byte.
        bytes[n] = static_cast<char>(n);
        packed_.insert(packed_.end(), bytes, bytes + n + 1);
    }
    innermost_ = Level();
    innermost_.folder = folder;
    innermost_.namesStart = namesStart;
    ++depth_;
}

// The closing level's sums are overwritten here, so the caller must take what it needs of them
// first.
void OpenFolders::Close(uint32_t parent) {
    --depth_;
    if (depth_ == 0) {
        innermost_ = Level();
        return;
    }
    const size_t n = static_cast<unsigned char>(packed_.back());
    char bytes[2 * 10 + kMostPackedSums + 1];
    // Copied out first, as a deque's bytes may lie in separate blocks while the readers need one
    // plain run.
    std::copy(packed_.end() - 1 - static_cast<std::ptrdiff_t>(n), packed_.end() - 1, bytes);
    packed_.resize(packed_.size() - n - 1);
    const char* at = bytes;
    const size_t namesLength = GetWhole(at);
    const size_t namesStart = innermost_.namesStart - namesLength;
    innermost_ = Level();
    innermost_.folder = parent;
    innermost_.namesStart = namesStart;
    innermost_.nameCount = static_cast<uint32_t>(GetWhole(at));
    UnpackSums(at, &innermost_.sums);
}

FolderOrder::FolderOrder(FolderStore& folders) : folders_(folders) {}

void FolderOrder::Closed(uint32_t folder) {
    batch_.push_back(folder);
    if (batch_.size() >= kBatch) Hand();
}

void FolderOrder::Hand() {
    // The thread comes with the first full batch: a small export is ordered here at the end.
    if (!started_ && batch_.size() >= kBatch) {
        // Set before the attempt, so a thread that failed to start is not tried again.
        started_ = true;
        try {
            thread_ = std::thread([this] { Serve(); });
        } catch (const std::system_error&) {
            // No thread: each batch is ordered here as it fills.
        }
    }
    // The thread stays joinable until Stop, so Order never runs on both threads at once and its
    // buffers need no lock.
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
        // Changed under the lock, or the thread could test it, miss the wake and sleep for good.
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
            // Empty after the wait means done_ is set; work still queued is ordered before the
            // thread ends.
            if (queue_.empty()) return;
            work.swap(queue_);
        }
        try {
            for (uint32_t folder : work) Order(folder);
        } catch (const std::bad_alloc&) {
            // An exception leaving the thread would end the program, so it is noted for Finish;
            // the rest of this work stays unordered.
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
    // Linked from the last back: for the sorted folders 3, 7 and 9, folder 9 gets no sibling, 7
    // gets 9, 3 gets 7, and 3 becomes the first child.
    for (auto at = positions_.rbegin(); at != positions_.rend(); ++at) {
        folders_[order_[*at]].nextSibling = next;
        next = order_[*at];
    }
    folder.firstChild = next;
}
