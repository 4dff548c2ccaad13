#include "result/MapFilesOutput.h"

#include "platform/FileAttributeBits.h"

#include <algorithm>
#include <map>
#include <utility>

void MapFilesOutput::Prepare(size_t threads) {
    threads_.clear();
    threads_.resize(threads);
    pieces_.clear();
    joined_ = false;
    floor_.store(0, std::memory_order_relaxed);
}

void MapFilesOutput::OpenFolder(size_t thread, const WalkFolder& folder) {
    threads_[thread].open.push_back(folder.at.opened);
}

void MapFilesOutput::CloseFolder(size_t thread, const WalkFolder&, const FolderInfo*,
                                 const std::vector<LinkedFile>&) {
    std::vector<uint64_t>& open = threads_[thread].open;
    if (!open.empty()) open.pop_back();
}

void MapFilesOutput::Raise(double least) {
    double floor = floor_.load(std::memory_order_relaxed);
    while (floor < least && !floor_.compare_exchange_weak(floor, least, std::memory_order_relaxed))
        continue;
}

// A file smaller than any thread's `most_`-th largest so far can never be held: it goes at
// once. Those it outgrew go in batches, so a thread holds at most a quarter more than `most_`.
void MapFilesOutput::Entry(size_t thread, const WalkEntry& entry) {
    if (entry.kind != WalkEntry::Kind::Stated || most_ == 0) return;
    const EntryStat& stat = *entry.stat;
    if (stat.attributes & AttributeBit::Directory) return;
    Store& store = threads_[thread];
    if (store.open.empty()) return;
    const double size = entry.occupiedSize;
    if (size < floor_.load(std::memory_order_relaxed)) return;
    if (store.largest.size() == most_ && size < store.largest.top()) return;
    store.largest.push(size);
    if (store.largest.size() > most_) store.largest.pop();
    if (store.largest.size() == most_) Raise(store.largest.top());
    Kept kept;
    kept.opened = store.open.back();
    kept.file.name.assign(entry.name);
    kept.file.occupied = size;
    kept.file.logical = stat.size;
    kept.file.stored = stat.storedSize;
    kept.file.device = stat.device;
    kept.file.inode = stat.inode;
    kept.file.severalNames = stat.links > 1;
    kept.linked = entry.linked;
    store.files.push_back(std::move(kept));
    if (store.files.size() >= most_ + most_ / 4 + 1) Drop(store);
}

// Keeps the files above the thread's `most_`-th largest size and, of those of that size, the
// first met, up to `most_` in all; none below the threads' floor.
void MapFilesOutput::Drop(Store& store) const {
    const double least = store.largest.top();
    const double floor = floor_.load(std::memory_order_relaxed);
    size_t above = 0;
    for (const Kept& kept : store.files) above += kept.file.occupied > least ? 1 : 0;
    size_t ties = most_ - std::min(above, most_);
    size_t to = 0;
    for (size_t i = 0; i < store.files.size(); ++i) {
        Kept& kept = store.files[i];
        const bool keep = kept.file.occupied >= floor &&
                          (kept.file.occupied > least || (kept.file.occupied == least && ties > 0));
        if (!keep) continue;
        if (kept.file.occupied == least && ties > 0) --ties;
        if (to != i) store.files[to] = std::move(kept);
        ++to;
    }
    store.files.resize(to);
}

void MapFilesOutput::Join(size_t thread, WalkMark from, WalkMark to) {
    pieces_.push_back({thread, from.opened, to.opened});
}

std::vector<MapFile> MapFilesOutput::Files() const {
    std::vector<MapFile> files;
    if (!joined_) return files;
    // Each thread's folders by their place in its stream: their index in the joined pre-order.
    std::vector<std::vector<int32_t>> index(threads_.size());
    int32_t next = 0;
    for (const Piece& piece : pieces_) {
        std::vector<int32_t>& places = index[piece.thread];
        if (places.size() < piece.to) places.resize(piece.to, -1);
        for (uint64_t opened = piece.from; opened < piece.to; ++opened) places[opened] = next++;
    }
    struct Ref {
        const Kept* kept;
        int32_t folder;
    };
    std::vector<Ref> refs;
    for (size_t t = 0; t < threads_.size(); ++t) {
        const std::vector<int32_t>& places = index[t];
        for (const Kept& kept : threads_[t].files)
            if (kept.opened < places.size() && places[kept.opened] >= 0)
                refs.push_back({&kept, places[kept.opened]});
    }
    // Of all the threads kept, the `most_` largest alone can be held, equal sizes in pre-order
    // as the page holds them.
    const auto earlier = [](const Ref& a, const Ref& b) {
        if (a.folder != b.folder) return a.folder < b.folder;
        return a.kept->file.name < b.kept->file.name;
    };
    if (refs.size() > most_) {
        std::nth_element(refs.begin(), refs.begin() + static_cast<std::ptrdiff_t>(most_),
                         refs.end(), [&earlier](const Ref& a, const Ref& b) {
                             if (a.kept->file.occupied != b.kept->file.occupied)
                                 return a.kept->file.occupied > b.kept->file.occupied;
                             return earlier(a, b);
                         });
        refs.resize(most_);
    }
    std::sort(refs.begin(), refs.end(), earlier);
    files.reserve(refs.size());
    // A file counted once goes to its first name in this order, as in the folders' totals.
    std::map<std::pair<uint64_t, uint64_t>, bool> counted;
    for (const Ref& ref : refs) {
        files.push_back(ref.kept->file);
        MapFile& file = files.back();
        file.folder = ref.folder;
        if (ref.kept->linked &&
            !counted.emplace(std::make_pair(file.device, file.inode), true).second)
            file.occupied = file.logical = file.stored = 0;
    }
    return files;
}
