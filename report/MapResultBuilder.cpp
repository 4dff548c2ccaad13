/*
 * Fills a MapResult straight from folder records held in memory. Both ReadMapResult overloads
 * differ only in how they loop over their store; ReadEach drives one builder through the header,
 * every folder in turn and the closing check, and stops at a refused header before a folder is
 * added. A folder that is left out does not end the reading: it is counted in the report and the
 * next one is tried.
 */
#include "report/MapResultBuilder.h"

#include "result/ResultFile.h"

bool MapResultBuilder::Header(TextView line) {
    ResultHeader header;
    if (!ParseHeader(line, &header)) return false;
    result_.occupied.date = std::move(header.date);
    result_.occupied.startTime = std::move(header.startTime);
    result_.occupied.endTime = std::move(header.endTime);
    return true;
}

bool MapResultBuilder::Add(int32_t depth, TextView name, const TreeFolder& figures) {
    ResultReadReport& report = result_.report;
    ++given_;
    // A refused folder takes its whole subtree with it; the first folder at its depth or above
    // ends the skipping and is then checked like any other.
    if (skipBelow_ >= 0) {
        if (depth > skipBelow_) {
            ++report.skippedBelow;
            return false;
        }
        skipBelow_ = -1;
    }
    // The depth may be at most one more than the last kept folder's, and depth 0 is accepted only
    // while the chain is empty, so a second surveyed folder is refused.
    if (depth < 0 || static_cast<size_t>(depth) > chain_.size() || (depth == 0) != chain_.empty() ||
        name.size() > SurveyResult::kMaxName) {
        ++report.badLines;
        // A negative depth starts no skipping, since -1 means none.
        if (depth >= 0) skipBelow_ = depth;
        return false;
    }
    const int32_t parent = depth == 0 ? -1 : chain_[static_cast<size_t>(depth) - 1];
    // After folders at depths 0, 1 and 2, one at depth 1 has chain_[0] as parent; the chain is cut
    // to one entry and its own index becomes the second.
    chain_.resize(static_cast<size_t>(depth));
    ResultFolder folder;
    folder.total = figures.totalOccupiedSize;
    folder.own = figures.totalOccupiedSize - figures.subfolderOccupiedSize;
    folder.totalFiles = figures.totalFileCount;
    folder.files = figures.fileCount;
    folder.totalFolders = figures.totalFolderCount;
    folder.depth = depth;
    folder.parent = parent;
    // A walk names each folder once below its parent: nothing to look up.
    const int32_t index = result_.occupied.Append(folder, name);
    // One entry per appended folder keeps sizes in step with the folder indices.
    result_.sizes.push_back({figures.totalSize, figures.totalSize - figures.subfolderSize,
                             figures.totalStoredSize,
                             figures.totalStoredSize - figures.subfolderStoredSize});
    if (depth == 0) {
        FolderInfo& root = result_.occupied.root;
        root.name = Text(name);
        root.totalSize = figures.totalSize;
        root.totalStoredSize = figures.totalStoredSize;
        root.totalOccupiedSize = figures.totalOccupiedSize;
        root.subfolderSize = figures.subfolderSize;
        root.subfolderStoredSize = figures.subfolderStoredSize;
        root.subfolderOccupiedSize = figures.subfolderOccupiedSize;
        root.fileCount = figures.fileCount;
        root.totalFileCount = figures.totalFileCount;
        root.folderCount = figures.folderCount;
        root.totalFolderCount = figures.totalFolderCount;
        root.attributes = figures.attributes;
    }
    chain_.push_back(index);
    return true;
}

bool MapResultBuilder::Finish() {
    ResultReadReport& report = result_.report;
    if (chain_.empty()) {
        report.failure = "not a result: no folder line";
        return false;
    }
    const int32_t most = result_.occupied.root.totalFolderCount;
    // A root counting 3 folders below it needs 4 given, itself included. Left-out folders count as
    // given, and a negative total skips the test.
    report.cutShort = most >= 0 && given_ < int64_t{most} + 1;
    return true;
}

namespace {

// Reads folders that `each` gives in pre-order as (store, folder).
template <class Each> bool ReadEach(const Each& each, TextView header, MapResult& result) {
    MapResultBuilder builder(result);
    if (!builder.Header(header)) {
        result.report.failure = "not a result: no header line";
        return false;
    }
    each([&builder](const FolderTree& store, const TreeFolder& folder) {
        builder.Add(folder.depth, store.Name(folder), folder);
    });
    return builder.Finish();
}

} // namespace

bool ReadMapResult(const FolderTree& folders, TextView header, MapResult& result) {
    return ReadEach(
        [&folders](const auto& visit) {
            for (size_t i = 0; i < folders.Count(); ++i) visit(folders, folders.At(i));
        },
        header, result);
}

bool ReadMapResult(const FolderTreeOutput& folders, TextView header, MapResult& result) {
    return ReadEach([&folders](const auto& visit) { folders.ForEach(visit); }, header, result);
}
