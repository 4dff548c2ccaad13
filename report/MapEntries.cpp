#include "report/MapEntries.h"

#include <algorithm>

namespace {

// Candidates are numbered folders first (by result index), then files (F + file index).
struct Candidates {
    const SurveyResult& folders;
    const std::vector<MapFile>* files;
    int32_t folderCount;

    bool IsFolder(int32_t id) const { return id < folderCount; }
    const MapFile& File(int32_t id) const {
        return (*files)[static_cast<size_t>(id - folderCount)];
    }
    double Size(int32_t id) const {
        return IsFolder(id) ? folders.At(id).total : File(id).occupied;
    }
    int32_t Parent(int32_t id) const {
        return IsFolder(id) ? folders.At(id).parent : File(id).folder;
    }
    // Pre-order with a folder's files right after it: 2 i for folder i, 2 i + 1 for its files.
    int64_t Place(int32_t id) const {
        return IsFolder(id) ? 2 * int64_t{id} : 2 * int64_t{File(id).folder} + 1;
    }
    // Held before `b`: larger, or as large and earlier.
    bool Before(int32_t a, int32_t b) const {
        const double sa = Size(a), sb = Size(b);
        if (sa != sb) return sa > sb;
        const int64_t pa = Place(a), pb = Place(b);
        if (pa != pb) return pa < pb;
        return a < b;
    }
};

} // namespace

MapEntries SelectMapEntries(const SurveyResult& folders, const std::vector<MapFile>* files,
                            size_t budget) {
    MapEntries entries;
    const int32_t folderCount = folders.Count();
    if (folderCount == 0) return entries;
    const Candidates all{folders, files, folderCount};
    const int32_t fileCount = files ? static_cast<int32_t>(files->size()) : 0;
    const int32_t count = folderCount + fileCount;
    std::vector<char> held(static_cast<size_t>(count), 1);
    const size_t candidates = static_cast<size_t>(count) - 1;
    if (candidates > budget) {
        std::vector<int32_t> ids;
        ids.reserve(candidates);
        for (int32_t id = 1; id < count; ++id) ids.push_back(id);
        const auto cut = ids.begin() + static_cast<std::ptrdiff_t>(budget);
        std::nth_element(ids.begin(), cut, ids.end(),
                         [&all](int32_t a, int32_t b) { return all.Before(a, b); });
        for (auto it = cut; it != ids.end(); ++it) held[static_cast<size_t>(*it)] = 0;
    }
    // Parents come first: folders in pre-order, then the files.
    for (int32_t id = 1; id < count; ++id) {
        const int32_t parent = all.Parent(id);
        if (parent < 0 || parent >= folderCount || !held[static_cast<size_t>(parent)])
            held[static_cast<size_t>(id)] = 0;
    }
    // Each held folder's held children, folders before files, each in the order given, then
    // the largest first: a stable sort keeps the rest.
    std::vector<int32_t> start(static_cast<size_t>(folderCount) + 1, 0);
    int64_t holding = 0;
    for (int32_t id = 1; id < count; ++id) {
        if (!held[static_cast<size_t>(id)]) continue;
        ++start[static_cast<size_t>(all.Parent(id)) + 1];
        ++holding;
    }
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<int32_t> children(static_cast<size_t>(holding));
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    for (int32_t id = 1; id < count; ++id)
        if (held[static_cast<size_t>(id)])
            children[static_cast<size_t>(fill[static_cast<size_t>(all.Parent(id))]++)] = id;
    const auto larger = [&all](int32_t a, int32_t b) { return all.Size(a) > all.Size(b); };
    for (int32_t f = 0; f < folderCount; ++f) {
        const auto from = children.begin() + start[static_cast<size_t>(f)];
        const auto to = children.begin() + start[static_cast<size_t>(f) + 1];
        if (to - from > 1) std::stable_sort(from, to, larger);
    }
    // The walk drops at once the files that could never be held: count every file it met.
    const int64_t met = files ? std::max<int64_t>(fileCount, folders.At(0).totalFiles) : 0;
    entries.left = int64_t{folderCount} - 1 + met - holding;
    // Breadth-first, with the entries themselves as the queue.
    entries.source.reserve(static_cast<size_t>(holding) + 1);
    entries.kids.reserve(static_cast<size_t>(holding) + 1);
    std::vector<int32_t> order{0};
    order.reserve(static_cast<size_t>(holding) + 1);
    for (size_t k = 0; k < order.size(); ++k) {
        const int32_t id = order[k];
        int32_t kids = 0;
        if (all.IsFolder(id)) {
            const auto from = start[static_cast<size_t>(id)];
            const auto to = start[static_cast<size_t>(id) + 1];
            kids = to - from;
            order.insert(order.end(), children.begin() + from, children.begin() + to);
        }
        entries.source.push_back(all.IsFolder(id) ? id : -1 - (id - folderCount));
        entries.kids.push_back(kids);
    }
    return entries;
}
