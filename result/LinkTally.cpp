#include "result/LinkTally.h"
#include "result/FolderLine.h"

#include "survey/FolderInfo.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace {

constexpr size_t kNowhere = static_cast<size_t>(-1);

// Sizes to add to a folder: of its own files, and of those in the folders below it.
struct Added {
    double own[3] = {0, 0, 0};
    double below[3] = {0, 0, 0};
};

// The depth a folder line begins with.
size_t DepthOf(TextView line) {
    size_t depth = 0;
    for (char16_t c : line) {
        if (c < u'0' || c > u'9') break;
        depth = depth * 10 + static_cast<size_t>(c - u'0');
    }
    return depth;
}

// The line that holds each line's folder: the last before it one level up; `first` for the top.
std::vector<size_t> Parents(const LineStore& lines, size_t first) {
    std::vector<size_t> parents(lines.size(), first);
    std::vector<size_t> path; // the line of each level of the current path
    for (size_t i = first; i < lines.size(); ++i) {
        const size_t depth = DepthOf(lines[i]);
        path.resize(std::min(path.size(), depth));
        if (depth > 0 && !path.empty()) parents[i] = path.back();
        path.resize(depth, i); // a level missing from a damaged line list stays this line
        path.push_back(i);
    }
    return parents;
}

// True when the line is capped now and was not before.
bool Rewrite(LineStore& lines, size_t index, const Added& added) {
    const Text line(lines[index]);
    const size_t comma = line.find(u',');
    FolderInfo info;
    ReadFolderLineLeniently(line.substr(comma + 1), &info);
    const bool wasCapped = SizesCapped(info);
    double* totals[3] = {&info.totalSize, &info.totalStoredSize, &info.totalOccupiedSize};
    double* subfolders[3] = {&info.subfolderSize, &info.subfolderStoredSize,
                             &info.subfolderOccupiedSize};
    for (int i = 0; i < 3; ++i) {
        *totals[i] += added.own[i] + added.below[i];
        *subfolders[i] += added.below[i];
    }
    Text text = line.substr(0, comma + 1);
    AppendFolderLine(text, info);
    lines.Replace(index, text);
    return !wasCapped && SizesCapped(info);
}

} // namespace

void LinkTally::Add(size_t line, const std::vector<FilelistAccess::LinkedFile>& files) {
    for (const FilelistAccess::LinkedFile& file : files) names_.push_back({file, line});
}

void LinkTally::Renumber(const std::vector<size_t>& place) {
    for (Name& name : names_) name.line = name.line < place.size() ? place[name.line] : kNowhere;
    // A line the join did not place (none should be) loses its names rather than hit another.
    std::erase_if(names_, [](const Name& name) { return name.line == kNowhere; });
}

void LinkTally::Take(LinkTally&& other) {
    if (names_.empty()) {
        names_ = std::move(other.names_);
        return;
    }
    names_.insert(names_.end(), other.names_.begin(), other.names_.end());
    other.names_.clear();
}

int64_t LinkTally::Settle(LineStore& lines, size_t first) {
    if (names_.empty()) return 0;
    auto key = [](const Name& n) { return std::tie(n.file.device, n.file.inode, n.line); };
    std::sort(names_.begin(), names_.end(),
              [&](const Name& a, const Name& b) { return key(a) < key(b); });
    // The first name of each file, by line; a folder's line comes after those above it, so the
    // sums reach the top from the deepest line up.
    std::map<size_t, Added> added;
    for (size_t i = 0; i < names_.size(); ++i) {
        const Name& name = names_[i];
        if (i > 0 && names_[i - 1].file.device == name.file.device &&
            names_[i - 1].file.inode == name.file.inode)
            continue;
        if (name.line < first || name.line >= lines.size()) continue;
        Added& folder = added[name.line];
        folder.own[0] += name.file.size;
        folder.own[1] += name.file.storedSize;
        folder.own[2] += name.file.occupiedSize;
    }
    names_.clear();
    const std::vector<size_t> parents = Parents(lines, first);
    int64_t capped = 0;
    for (auto at = added.rbegin(); at != added.rend(); ++at) {
        const size_t line = at->first;
        const Added& sums = at->second;
        if (line != first) {
            Added& parent = added[parents[line]];
            for (int i = 0; i < 3; ++i) parent.below[i] += sums.own[i] + sums.below[i];
        }
        if (Rewrite(lines, line, sums)) ++capped;
    }
    return capped;
}
