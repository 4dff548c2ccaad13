// The folders of an imported export, held until the result is written: their totals, their
// names, and their subfolders put in the survey's order.
#pragma once

#include "platform/Text.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

constexpr uint32_t kNoFolder = std::numeric_limits<uint32_t>::max();

// One folder of the tree, with its totals as the survey's FolderInfo keeps them; its subfolders
// are a list through firstChild and nextSibling, in the survey's order once it is closed.
struct ImportedFolder {
    const char* name = nullptr; // in a NameStore
    uint32_t nameLength = 0;
    uint32_t attributes = 0;
    uint32_t parent = kNoFolder;
    uint32_t firstChild = kNoFolder;
    uint32_t nextSibling = kNoFolder;
    double total[3] = {}; // logical, stored, occupied
    double subfolders[3] = {};
    int32_t fileCount = 0;
    int32_t totalFileCount = 0;
    int32_t folderCount = 0;
    int32_t totalFolderCount = 0;
};

// Folders in blocks that never move, so a million of them are never copied to grow, and a
// folder can be read on another thread while more are added.
class FolderStore {
  public:
    // Room for the list of every block a result can count: the list itself never moves.
    FolderStore() { blocks_.reserve(kMostFolders / kBlock + 1); }
    uint32_t Add() {
        if (count_ == kMostFolders) throw std::bad_alloc();
        if (count_ % kBlock == 0) blocks_.push_back(std::make_unique<ImportedFolder[]>(kBlock));
        return count_++;
    }
    ImportedFolder& operator[](uint32_t i) { return blocks_[i / kBlock][i % kBlock]; }

  private:
    static constexpr uint32_t kBlock = 4096;
    static constexpr uint32_t kMostFolders = uint32_t{1} << 31;
    std::vector<std::unique_ptr<ImportedFolder[]>> blocks_;
    uint32_t count_ = 0;
};

// The names of the folders, in blocks that never move: a folder keeps a pointer to its name.
class NameStore {
  public:
    const char* Add(std::string_view name) {
        if (blocks_.empty() || kBlock - used_ < name.size()) {
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
            used_ = 0;
        }
        char* at = blocks_.back().get() + used_;
        std::memcpy(at, name.data(), name.size());
        used_ += name.size();
        return at;
    }

  private:
    static constexpr size_t kBlock = size_t{1} << 20; // more than any name
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = kBlock;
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
