#include "browse/EntryRemoval.h"

#include "browse/TreeSurvey.h"
#include "platform/Console.h"
#include "platform/FileIO.h"
#include "platform/SafeRemoval.h"
#include "platform/Trash.h"

#include <algorithm>
#include <cerrno>
#include <unordered_set>
#include <utility>

namespace {

// One folder on the way from the surveyed folder down to an entry.
struct Step {
    std::string name;
    uint64_t inode = 0;
};

// An entry to remove, as the tree told it before the disk is touched.
struct Target {
    EntryIndex entry = kNoEntry;
    std::string path; // full, as bytes; a folder's ends with "/"
    std::string name;
    uint64_t inode = 0;
    std::vector<Step> way; // below the surveyed folder, down to the entry's folder
    double occupied = 0;   // what the tree counts of it
    uint64_t below = 0;
};

// The surveyed folder as the removal reaches it first.
struct Top {
    std::string path; // as NameOf gives it
    uint64_t device = 0;
    uint64_t inode = 0;
};

// A reason of the removal, as people read it.
std::string ReasonOf(int error) {
    if (error == kRemovalNotSeen) return "no longer the entry surveyed (swapped since), left alone";
    if (error == kRemovalOtherFileSystem) return "on another file system, not entered";
    return ReasonText(error);
}

// The entries of the list to act on, each once and none below another; the rest told.
std::vector<Target> TargetsOf(const BrowseTree& tree, const std::vector<EntryIndex>& entries,
                              RemovalReport* report) {
    std::vector<Target> targets;
    std::unordered_set<EntryIndex> listed(entries.begin(), entries.end());
    listed.erase(tree.Root()); // refused, so it takes nothing below it along
    std::unordered_set<EntryIndex> taken;
    for (const EntryIndex entry : entries) {
        if (entry >= tree.Count() || !taken.insert(entry).second) continue;
        if (tree.readOnly) {
            report->problems.push_back(tree.PathOf(entry) +
                                       ": read from a saved survey, nothing is removed");
            continue;
        }
        if (entry == tree.Root()) {
            report->problems.push_back(tree.PathOf(entry) +
                                       ": the folder being browsed, never removed");
            continue;
        }
        if (tree.At(entry).IsFolder() && tree.At(entry).Is(EntryFlag::NotEntered)) {
            // Never entered, so the tree holds no device of its own to check it against.
            report->problems.push_back(tree.PathOf(entry) + ": " +
                                       ReasonOf(kRemovalOtherFileSystem));
            continue;
        }
        bool inside = false;
        for (EntryIndex e = tree.At(entry).parent; e != kNoEntry && !inside; e = tree.At(e).parent)
            inside = listed.count(e) != 0;
        if (inside) continue;
        const BrowseEntry& facts = tree.At(entry);
        Target target;
        target.entry = entry;
        target.path = tree.PathOf(entry);
        target.name = std::string(tree.NameOf(entry));
        target.inode = facts.inode;
        target.occupied = TotalsOf(facts).occupiedSize;
        target.below = facts.Below();
        for (EntryIndex e = facts.parent; e != tree.Root() && e != kNoEntry; e = tree.At(e).parent)
            target.way.push_back({std::string(tree.NameOf(e)), tree.At(e).inode});
        std::reverse(target.way.begin(), target.way.end());
        targets.push_back(std::move(target));
    }
    return targets;
}

// The folder that holds `target`, opened from the surveyed folder one folder at a time, each
// still the one the survey saw; -1 with the problem told.
int OpenWay(const Top& top, const Target& target, RemovalReport* report) {
    std::string reached = top.path;
    int fd = OpenSeenFolder(kFromWorkingFolder, top.path.c_str(), top.device, top.inode);
    for (size_t k = 0; fd >= 0 && k < target.way.size(); ++k) {
        if (reached.back() != '/') reached += '/';
        reached += target.way[k].name;
        const int next =
            OpenSeenFolder(fd, target.way[k].name.c_str(), top.device, target.way[k].inode);
        const int error = errno;
        CloseFile(fd);
        fd = next;
        errno = error;
    }
    if (fd >= 0) return fd;
    if (reached.back() != '/') reached += '/';
    report->problems.push_back(target.path + ": " +
                               (errno == kRemovalNotSeen
                                    ? "its folder " + reached +
                                          " is no longer the one surveyed (swapped since), left "
                                          "alone"
                                    : "cannot open " + reached + ": " + ReasonText(errno)));
    return -1;
}

// What became of one entry on the disk.
enum class Gone { Nothing, Part, Whole };

Gone Remove(int parent, const Top& top, const Target& target, RemovalReport* report) {
    const RemovalResult result = RemoveEntry(parent, target.name, top.device, target.inode);
    for (const RemovalProblem& problem : result.problems)
        report->problems.push_back(target.path + problem.path + ": " + ReasonOf(problem.error));
    report->entries += result.entries;
    report->bytesFreed += static_cast<double>(result.bytes);
    return result.removed ? Gone::Whole : result.entries > 0 ? Gone::Part : Gone::Nothing;
}

Gone Trash(int parent, const Top& top, const Target& target, RemovalReport* report) {
    const TrashResult result = MoveToTrash(parent, target.name, top.device, target.inode);
    switch (result.outcome) {
    case TrashOutcome::Trashed:
        report->entries += target.below + 1;
        report->bytesFreed += target.occupied;
        return Gone::Whole;
    case TrashOutcome::NoTrash:
        report->problems.push_back(target.path + ": no trash on its file system can take it (" +
                                   ReasonText(result.error) + "), left where it is");
        break;
    case TrashOutcome::NotSeen:
        report->problems.push_back(target.path + ": " + ReasonOf(kRemovalNotSeen));
        break;
    case TrashOutcome::Failed:
        report->problems.push_back(target.path + ": " + ReasonText(result.error));
        break;
    }
    return Gone::Nothing;
}

} // namespace

RemovalReport RemoveEntries(BrowseTree& tree, const std::vector<EntryIndex>& entries, bool toTrash,
                            const TreeSurveyOptions& options) {
    RemovalReport report;
    Top top;
    std::vector<Target> targets;
    {
        const std::lock_guard<std::mutex> lock(tree.Mutex());
        if (tree.Root() == kNoEntry) return report;
        top.path = std::string(tree.NameOf(tree.Root()));
        top.device = tree.device;
        top.inode = tree.At(tree.Root()).inode;
        targets = TargetsOf(tree, entries, &report);
    }
    for (const Target& target : targets) {
        const int parent = OpenWay(top, target, &report);
        if (parent < 0) continue;
        const Gone gone =
            toTrash ? Trash(parent, top, target, &report) : Remove(parent, top, target, &report);
        CloseFile(parent);
        if (gone == Gone::Whole) {
            const std::lock_guard<std::mutex> lock(tree.Mutex());
            tree.Detach(target.entry);
        } else if (gone == Gone::Part) {
            // Only the walk knows what stayed below it, and what that holds now.
            TreeSurvey again(tree, options, target.entry);
            again.Start(target.path);
            again.WaitFor();
        }
    }
    return report;
}
