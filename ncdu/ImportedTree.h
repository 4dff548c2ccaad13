// The folders of an imported export, held until the result is written: their totals, their
// names, and their subfolders put in the survey's order; and the folders open while it is read.
#pragma once

#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

constexpr uint32_t kNoFolder = std::numeric_limits<uint32_t>::max();

// A folder's totals as the survey's FolderInfo keeps them. All their arithmetic is here: a file
// or a subfolder added while the folder is open, the totals completed when it closes. The
// counts' functions return false when a count would pass what a result can hold.
struct FolderSums {
    double total[3] = {}; // logical, stored, occupied
    double subfolders[3] = {};
    int32_t fileCount = 0;
    int32_t totalFileCount = 0;
    int32_t folderCount = 0;
    int32_t totalFolderCount = 0;

    // A file of the folder, by its three sizes.
    bool AddFile(uint64_t size, uint64_t stored, double occupied);
    // A subfolder counted with nothing below it: a mount point or a link to a folder.
    bool AddEmptyFolder();
    // Every subfolder is in: the totals take in the subfolders' sums.
    bool Complete();
    // A subfolder whose totals are complete.
    bool AddSubfolder(const FolderSums& sub);
};

// The most bytes PackSums writes.
constexpr size_t kMostPackedSums = 6 * 10 + 4 * 5;

// The sums in a few bytes: most are small whole numbers, and each takes a byte or a few. Writes
// at `out` and returns the bytes written; UnpackSums reads them back exactly and returns the end.
size_t PackSums(const FolderSums& sums, char* out);
const char* UnpackSums(const char* at, FolderSums* sums);

// One folder of the tree, kept from when its entry is read until the result is written; its
// subfolders are a list through firstChild and nextSibling, in the survey's order once it is
// closed, and its sums are packed once it is closed. Small, as a tree may hold ten million.
struct ImportedFolder {
    const char* name = nullptr; // in a ByteStore
    const char* sums = nullptr; // packed, in a ByteStore, once the folder is closed
    uint16_t nameLength = 0;
    uint16_t attributes = 0;
    uint32_t parent = kNoFolder;
    uint32_t firstChild = kNoFolder;
    uint32_t nextSibling = kNoFolder;
};

// Folders in blocks that never move, so a million of them are never copied to grow, and a
// folder can be read on another thread while more are added. The first block's worth comes in
// smaller blocks that double, so a small tree stays small.
class FolderStore {
  public:
    uint32_t Add() {
        if (count_ == kMostFolders) throw std::bad_alloc();
        if (count_ < kBlock) {
            // A small block starts at 0 and at each power of two from kFirstBlock on.
            if (count_ == 0 || (count_ >= kFirstBlock && std::has_single_bit(count_))) {
                const int small = SmallBlock(count_);
                small_[small] =
                    std::make_unique<ImportedFolder[]>(small == 0 ? kFirstBlock : count_);
            }
        } else if (count_ % kBlock == 0) {
            const uint32_t block = count_ / kBlock;
            auto& page = pages_[block / kPageBlocks];
            if (!page) page = std::make_unique<std::unique_ptr<ImportedFolder[]>[]>(kPageBlocks);
            page[block % kPageBlocks] = std::make_unique<ImportedFolder[]>(kBlock);
        }
        return count_++;
    }
    ImportedFolder& operator[](uint32_t i) {
        if (i < kBlock) {
            const int small = SmallBlock(i);
            return small_[small][small == 0 ? i : i - (kFirstBlock << (small - 1))];
        }
        const uint32_t block = i / kBlock;
        return pages_[block / kPageBlocks][block % kPageBlocks][i % kBlock];
    }

  private:
    static constexpr uint32_t kFirstBlock = 256;
    static constexpr uint32_t kBlock = 4096;
    static constexpr uint32_t kMostFolders = uint32_t{1} << 31;
    static constexpr uint32_t kPageBlocks = 1024;
    static constexpr int kSmallBlocks = std::bit_width(kBlock / kFirstBlock);

    // The small block holding folder `i` (below kBlock): 0 below kFirstBlock, then one for each
    // doubling.
    static int SmallBlock(uint32_t i) { return std::bit_width(i / kFirstBlock); }

    std::unique_ptr<ImportedFolder[]> small_[kSmallBlocks];
    // The full blocks' addresses (the first one unused), in pages made when first needed: room for
    // every block a result can count, where none ever moves, and a small tree pays for none.
    std::unique_ptr<std::unique_ptr<ImportedFolder[]>[]>
        pages_[kMostFolders / kBlock / kPageBlocks];
    uint32_t count_ = 0;
};

// Names and packed sums, in blocks that never move: a folder keeps pointers into them. The
// first blocks are small and double up to full size, so a small tree stays small.
class ByteStore {
  public:
    const char* Add(std::string_view bytes) {
        if (blocks_.empty() || room_ - used_ < bytes.size()) {
            room_ = std::max(bytes.size(), std::clamp(room_ * 2, kFirstBlock, kBlock));
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(room_));
            used_ = 0;
        }
        char* at = blocks_.back().get() + used_;
        std::memcpy(at, bytes.data(), bytes.size());
        used_ += bytes.size();
        return at;
    }

  private:
    static constexpr size_t kFirstBlock = size_t{1} << 12;
    static constexpr size_t kBlock = size_t{1} << 20; // more than any name
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t room_ = 0; // of the last block
    size_t used_ = 0;
};

// The folders open while the export is read, innermost last: the innermost at hand, those around
// it packed in a few bytes each, as a chain of ten million folders is open at once.
class OpenFolders {
  public:
    struct Level {
        uint32_t folder = kNoFolder;
        size_t namesStart = 0; // where its entries' names begin among the open names
        uint32_t nameCount = 0;
        FolderSums sums;
    };

    size_t Depth() const { return depth_; }
    Level& Innermost() { return innermost_; }
    // A folder opens inside the innermost one, its names from `namesStart` on.
    void Open(uint32_t folder, size_t namesStart);
    // The innermost folder closes; `parent` is the folder around it, open again.
    void Close(uint32_t parent);

  private:
    Level innermost_;
    size_t depth_ = 0;
    // Each level around the innermost: its names' length and count, its sums, and the length
    // of all that in a last byte, so it is read back from its end. A deque: its blocks never
    // move, so ten million levels are never copied to grow.
    std::deque<char> packed_;
};

// Puts the subfolders of each closed folder in the survey's order: its listing's, by the user's
// collator ignoring case, names equal to it by their bytes. Where a thread can be started the
// folders are ordered on it while the export is still being read; each folder is handed over
// once it is closed, and is then changed by nobody else.
class FolderOrder {
  public:
    explicit FolderOrder(FolderStore& folders);
    FolderOrder(const FolderOrder&) = delete;
    FolderOrder& operator=(const FolderOrder&) = delete;
    ~FolderOrder() { Stop(); }

    void Closed(uint32_t folder);
    // Every folder handed over is ordered once it returns; throws std::bad_alloc when memory ran
    // out on the other thread.
    void Finish();

  private:
    void Hand();
    void Stop();
    void Serve();
    void Order(uint32_t folder);

    static constexpr size_t kBatch = 1024;

    FolderStore& folders_;
    std::vector<uint32_t> batch_; // closed, not yet handed over
    bool started_ = false;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<uint32_t> queue_; // guarded by mutex_
    bool done_ = false;           // guarded by mutex_
    std::atomic<bool> failed_{false};
    // The ordering's buffers, used by one thread at a time.
    std::vector<uint32_t> order_;
    std::vector<uint32_t> positions_;
    Text texts_;
    std::vector<std::pair<size_t, size_t>> spans_;
};
