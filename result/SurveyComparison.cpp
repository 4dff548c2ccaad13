/*
 * Matches two surveys once, in the constructor, and answers later questions from the index arrays
 * it filled. One pass over the new survey pairs folders, and one over the old survey links the
 * unmatched subtrees to the place where they belong in the new listing. ForEachFolder merges both
 * into one pre-order walk, and Places filters that walk for the largest changes. The passes rely
 * on both results being in pre-order, with a parent before its subfolders.
 */
#include "result/SurveyComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

SurveyComparison::SurveyComparison(const SurveyResult& older, const SurveyResult& newer,
                                   bool newCutShort)
    : old_(older), new_(newer) {
    const int32_t oldCount = old_.Count();
    const int32_t newCount = new_.Count();
    newMatch_.assign(static_cast<size_t>(newCount), -1);
    oldMatch_.assign(static_cast<size_t>(oldCount), -1);
    goneFirst_.assign(static_cast<size_t>(newCount), -1);
    goneAfter_.assign(static_cast<size_t>(newCount), -1);
    goneNext_.assign(static_cast<size_t>(oldCount), -1);
    // With either survey empty the arrays keep their -1 entries, so nothing counts as matched.
    if (oldCount == 0 || newCount == 0) return;

    // The surveyed folders match whatever their paths; below them, by name under a matched parent.
    newMatch_[0] = 0;
    oldMatch_[0] = 0;
    // Going forward is enough, because a parent's match is settled before its subfolders are
    // reached. Below an unmatched parent nothing is looked up, so a whole new subtree stays at -1.
    for (int32_t n = 1; n < newCount; ++n) {
        const ResultFolder& folder = new_.At(n);
        const int32_t oldParent = newMatch_[static_cast<size_t>(folder.parent)];
        if (oldParent < 0) continue;
        const int32_t o = old_.Find(oldParent, new_.Name(folder));
        if (o < 0) continue;
        newMatch_[static_cast<size_t>(n)] = o;
        oldMatch_[static_cast<size_t>(o)] = n;
    }

    // Each gone subtree is shown after the matched sibling before it in the old survey, or
    // first under its parent when none comes before it.
    struct Siblings {
        int32_t lastMatched = -1;
        int32_t lastGone = -1;
    };
    std::vector<Siblings> levels(1);
    for (int32_t o = 1; o < oldCount; ++o) {
        const ResultFolder& folder = old_.At(o);
        const size_t depth = folder.depth;
        // levels[d] describes the subfolders seen so far of the current folder at depth d.
        // Resizing drops the branches left behind, and it must come before the reference below is
        // taken, as it may move the elements.
        levels.resize(depth + 1);
        levels[depth] = Siblings{};
        Siblings& siblings = levels[depth - 1];
        if (oldMatch_[static_cast<size_t>(o)] >= 0) {
            // Gone folders after this one hang on it, so the list built before it is closed.
            siblings.lastMatched = o;
            siblings.lastGone = -1;
            continue;
        }
        if (newCutShort) {
            ++notCompared_;
            continue;
        }
        const int32_t newParent = oldMatch_[static_cast<size_t>(folder.parent)];
        if (newParent < 0) continue; // inside a gone subtree
        // Example: of the old siblings a, b, c, d only b is matched. Then a goes to goneFirst_ of
        // the parent, c to goneAfter_ of b, and d to goneNext_ of c.
        if (siblings.lastGone >= 0)
            goneNext_[static_cast<size_t>(siblings.lastGone)] = o;
        else if (siblings.lastMatched < 0)
            goneFirst_[static_cast<size_t>(newParent)] = o;
        else
            goneAfter_[static_cast<size_t>(oldMatch_[static_cast<size_t>(siblings.lastMatched)])] =
                o;
        siblings.lastGone = o;
    }
}

// The totals cover the whole subtree, so a folder can be Changed merely because something below it
// changed.
FolderStatus SurveyComparison::StatusOf(int32_t oldIndex, int32_t newIndex) const {
    if (oldIndex < 0) return FolderStatus::New;
    if (newIndex < 0) return FolderStatus::Gone;
    const ResultFolder& a = old_.At(oldIndex);
    const ResultFolder& b = new_.At(newIndex);
    const bool same =
        a.total == b.total && a.totalFiles == b.totalFiles && a.totalFolders == b.totalFolders;
    return same ? FolderStatus::Same : FolderStatus::Changed;
}

// Follows the list of gone subtrees at one place; -1 visits nothing, so callers need not check. A
// subtree is the run of deeper folders behind its top: with depths 2, 3, 3, 2 the first three
// belong together and the fourth ends the run.
void SurveyComparison::VisitGone(int32_t top,
                                 const std::function<void(const ComparedFolder&)>& visit) const {
    for (; top >= 0; top = goneNext_[static_cast<size_t>(top)]) {
        const int32_t topDepth = old_.At(top).depth;
        int32_t o = top;
        do {
            visit(ComparedFolder{o, -1, old_.At(o).depth, FolderStatus::Gone});
            ++o;
        } while (o < old_.Count() && old_.At(o).depth > topDepth);
    }
}

void SurveyComparison::ForEachFolder(
    const std::function<void(const ComparedFolder&)>& visit) const {
    std::vector<int32_t> open; // new folders whose subtree has not ended yet
    for (int32_t n = 0; n < new_.Count(); ++n) {
        const int32_t depth = new_.At(n).depth;
        // A folder of the same or smaller depth closes the open ones, deepest first. Gone siblings
        // are told at that moment, after the subtree they followed and before the next folder.
        while (!open.empty() && new_.At(open.back()).depth >= depth) {
            VisitGone(goneAfter_[static_cast<size_t>(open.back())], visit);
            open.pop_back();
        }
        const int32_t o = newMatch_[static_cast<size_t>(n)];
        visit(ComparedFolder{o, n, depth, StatusOf(o, n)});
        VisitGone(goneFirst_[static_cast<size_t>(n)], visit);
        open.push_back(n);
    }
    // The last branch has no following folder to close it.
    while (!open.empty()) {
        VisitGone(goneAfter_[static_cast<size_t>(open.back())], visit);
        open.pop_back();
    }
}

std::vector<ChangePlace> SurveyComparison::Places(size_t limit, size_t* count) const {
    std::vector<ChangePlace> places;
    size_t all = 0;
    // Larger first: size change, then file change, then earlier in the listing.
    auto before = [](const ChangePlace& a, const ChangePlace& b) {
        if (std::fabs(a.sizeChange) != std::fabs(b.sizeChange))
            return std::fabs(a.sizeChange) > std::fabs(b.sizeChange);
        return std::llabs(a.fileChange) > std::llabs(b.fileChange);
    };
    auto consider = [&](const ChangePlace& place) {
        ++all;
        // Counting still goes on with a limit of 0; returning here also keeps front() from being
        // called on an empty heap.
        if (limit == 0) return;
        if (places.size() < limit) {
            places.push_back(place);
            std::push_heap(places.begin(), places.end(), before);
        } else if (before(place, places.front())) {
            // The smallest kept place gives way: with a limit of 2 and changes 5 and 3 kept, a 4
            // replaces the 3. An equal place does not replace it.
            std::pop_heap(places.begin(), places.end(), before);
            places.back() = place;
            std::push_heap(places.begin(), places.end(), before);
        }
    };
    ForEachFolder([&](const ComparedFolder& folder) {
        if (folder.status == FolderStatus::New) {
            const ResultFolder& b = new_.At(folder.newIndex);
            // Just the top of a new subtree counts, as its total already includes the folders
            // below it.
            if (b.parent >= 0 && newMatch_[static_cast<size_t>(b.parent)] >= 0)
                consider(ChangePlace{folder, b.total, b.totalFiles});
        } else if (folder.status == FolderStatus::Gone) {
            const ResultFolder& a = old_.At(folder.oldIndex);
            if (a.parent >= 0 && oldMatch_[static_cast<size_t>(a.parent)] >= 0)
                consider(ChangePlace{folder, -a.total, -int64_t{a.totalFiles}});
        } else if (folder.status == FolderStatus::Changed) {
            const ResultFolder& a = old_.At(folder.oldIndex);
            const ResultFolder& b = new_.At(folder.newIndex);
            // Comparing own files puts a change where it happened: 10 bytes added in a/b make a
            // Changed too, but only b becomes a place. The file counts are widened before
            // subtracting, so the difference cannot overflow.
            if (a.own != b.own || a.files != b.files)
                consider(ChangePlace{folder, b.own - a.own, int64_t{b.files} - a.files});
        }
    });
    // The heap keeps the smallest kept place on top; sorting it puts the largest first.
    std::sort_heap(places.begin(), places.end(), before);
    if (count != nullptr) *count = all;
    return places;
}
