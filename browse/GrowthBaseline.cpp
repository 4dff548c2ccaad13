/*
 * Turns one past survey into a flat table of folder sizes and measures a live tree against it.
 * Load picks the survey from the history and lays its folders out in folders_, their names joined
 * in names_; ChangeOf then follows a folder's path down from the root through that table, with one
 * binary search in Find per level. Until a Load succeeds, ChangeOf has no value to give.
 */
#include "browse/GrowthBaseline.h"

#include "history/HistoryStore.h"
#include "platform/FileSize.h"
#include "platform/NameCodec.h"
#include "support/ControlCharacters.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

bool GrowthColumn::Load(const std::string& historyPath, const std::string& rootPath,
                        GrowthBaseline* out) {
    *out = GrowthBaseline();
    // Emptied before anything can fail, so that a failed load leaves no older baseline behind and
    // ChangeOf answers nullopt.
    folders_.clear();
    names_.clear();
    const std::string path = historyPath.empty() ? DefaultHistoryPath() : historyPath;
    if (path.empty()) {
        out->failure = "no home folder to find the history in";
        return false;
    }
    HistoryStore store;
    if (!store.OpenToRead(path)) {
        out->failure = store.Missing() ? (FileSizeOf(path) < 0 ? "no history at " + path
                                                               : "nothing recorded in " + path)
                                       : path + ": " + store.Failure();
        return false;
    }
    // As a result line names it: its control characters carried.
    Text root = BytesToText(rootPath);
    CarryControls(root);
    int64_t folder = 0;
    std::vector<int64_t> chain;
    std::vector<HistorySurvey> surveys;
    // A folder of 0 skips the other two queries; surveys then stays empty and the search below
    // ends in the "no complete survey" failure.
    if (!store.FolderOf(root, &folder) || (folder != 0 && !store.AncestorsOf(folder, &chain)) ||
        (folder != 0 && !store.Surveys(&surveys))) {
        out->failure = path + ": " + store.Failure();
        return false;
    }
    // Newest first: the first complete survey of the folder or above it that holds it.
    const std::unordered_set<int64_t> above(chain.begin(), chain.end());
    TrendFolder top;
    const HistorySurvey* then = nullptr;
    for (const HistorySurvey& survey : surveys) {
        if (survey.stopped || above.count(survey.folder) == 0) continue;
        if (!store.SubtreeTrend(folder, INT32_MAX, {survey}, &top)) {
            out->failure = path + ": " + store.Failure();
            return false;
        }
        // One survey was asked for, so one size is expected; where it is negative, the next older
        // survey is tried.
        if (top.occupied.size() == 1 && top.occupied[0] >= 0) {
            then = &survey;
            break;
        }
    }
    if (then == nullptr) {
        out->failure = "no complete survey of " + rootPath + " or a folder above it in " + path;
        return false;
    }
    // Breadth first, so that each folder's subfolders lie side by side.
    std::deque<std::pair<const TrendFolder*, uint32_t>> waiting{{&top, 0}};
    folders_.push_back({top.occupied[0], 0, 0, 0, 0});
    while (!waiting.empty()) {
        auto [trend, at] = waiting.front();
        waiting.pop_front();
        std::vector<const TrendFolder*> children;
        for (const TrendFolder& child : trend->children)
            if (!child.occupied.empty() && child.occupied[0] >= 0) children.push_back(&child);
        std::vector<std::string> names;
        for (const TrendFolder* child : children) {
            names.push_back(TextToBytes(child->name));
            // The last "/" must go before the sort, as it changes the order: "a/" comes after
            // "a-b", but "a" before it, and Find relies on the order of the stored names.
            if (!names.back().empty() && names.back().back() == '/') names.back().pop_back();
        }
        std::vector<size_t> order(children.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return names[a] < names[b]; });
        // The subfolders are appended just below, so the present size is the index of the first. A
        // top folder with two subfolders gets first 1 and count 2; if the first of those holds
        // three, it gets first 3 and count 3. Indexes are queued, not pointers, because push_back
        // may move folders_.
        folders_[at].first = static_cast<uint32_t>(folders_.size());
        folders_[at].count = static_cast<uint32_t>(children.size());
        for (const size_t k : order) {
            Folder entry;
            entry.occupied = children[k]->occupied[0];
            entry.nameAt = static_cast<uint32_t>(names_.size());
            entry.nameSize = static_cast<uint32_t>(names[k].size());
            names_ += names[k];
            waiting.emplace_back(children[k], static_cast<uint32_t>(folders_.size()));
            folders_.push_back(entry);
        }
    }
    folders_.shrink_to_fit();
    names_.shrink_to_fit();
    out->found = true;
    out->date = WhenText(*then);
    return true;
}

const GrowthColumn::Folder* GrowthColumn::Find(const Folder& folder, std::string_view name) const {
    // Only this folder's own slice is searched; with a count of 0 it is empty and the result is
    // nullptr.
    const auto begin = folders_.begin() + folder.first;
    const auto end = begin + folder.count;
    const auto at = std::lower_bound(
        begin, end, name, [&](const Folder& f, std::string_view n) { return NameOf(f) < n; });
    return at != end && NameOf(*at) == name ? &*at : nullptr;
}

std::optional<double> GrowthColumn::ChangeOf(const BrowseTree& tree, EntryIndex folder) const {
    if (folders_.empty() || folder == kNoEntry || !tree.At(folder).IsFolder()) return std::nullopt;
    std::vector<EntryIndex> down;
    // Collects the path upwards, {b, a} for a/b, so the lookup below walks it in reverse. For the
    // root it stays empty and folders_[0] itself is compared.
    for (EntryIndex e = folder; e != tree.Root(); e = tree.At(e).parent) {
        if (e == kNoEntry) return std::nullopt;
        down.push_back(e);
    }
    const Folder* then = &folders_[0];
    for (auto e = down.rbegin(); e != down.rend() && then != nullptr; ++e)
        then = Find(*then, tree.NameOf(*e));
    if (then == nullptr) return std::nullopt;
    // Positive when the folder grew: 500 now against 300 then gives 200.
    return tree.At(folder).occupiedSize - then->occupied;
}
