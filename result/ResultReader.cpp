/*
 * Turns the lines of a result into the records of a SurveyResult while noting what had to be left
 * out. ReadResultFile pulls lines from the file and gives them to its readers; AddLine takes the
 * first as the header and passes later ones to AddFolder, and Finish judges whether the result is
 * complete. The folders come as a pre-order listing with depths, so chain_ remembers the current
 * path and supplies the parent of the next folder. A failure set in the report makes a reader
 * ignore further lines.
 */
#include "result/ResultReader.h"

#include "result/ResultFile.h"
#include "support/PersonText.h"
#include "support/TextHelpers.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// A folder's own part is not in the line but derived: a total of 100 with 70 in subfolders leaves
// 30 in its own files.
void Keep(const FolderInfo& info, SizeKind kind, ResultFolder* folder) {
    switch (kind) {
    case SizeKind::Logical:
        folder->total = info.totalSize;
        folder->own = info.totalSize - info.subfolderSize;
        break;
    case SizeKind::Stored:
        folder->total = info.totalStoredSize;
        folder->own = info.totalStoredSize - info.subfolderStoredSize;
        break;
    case SizeKind::Occupied:
        folder->total = info.totalOccupiedSize;
        folder->own = info.totalOccupiedSize - info.subfolderOccupiedSize;
        break;
    }
    folder->totalFiles = info.totalFileCount;
    folder->files = info.fileCount;
    folder->totalFolders = info.totalFolderCount;
}

} // namespace

ResultReader::ResultReader(SurveyResult& result, SizeKind kind, ResultReadReport& report)
    : result_(result), kind_(kind), report_(report) {}

void ResultReader::Note(const std::string& text) {
    // Beyond the limit a note is dropped, but the report's counters go on counting.
    if (report_.notes.size() < kMaxNotes) report_.notes.push_back({lineNumber_, text});
}

// Starts at depth 1, because the surveyed folder's name is a full path. Names are joined as they
// stand, so their separators must already be in them: "a/", "b/" and "c/" at depth 3 give "a/b/c".
std::string ResultReader::PathBelow(size_t depth, TextView name) const {
    Text path;
    for (size_t d = 1; d < depth && d < chain_.size(); ++d)
        path += result_.Name(result_.At(chain_[d]));
    path += name;
    if (!path.empty() && path.back() == u'/') path.pop_back();
    return PersonText(path);
}

void ResultReader::AddLine(TextView line, bool cut) {
    ++lineNumber_;
    if (!report_.failure.empty()) return;
    if (lineNumber_ == 1) {
        AddHeader(line);
        return;
    }
    // A blank line, or the header of a survey appended to this one (whose folders are then
    // told as seen before), is no folder line to complain about.
    if (line.empty() || ParseHeader(line)) return;
    AddFolder(line, cut);
}

void ResultReader::AddHeader(TextView line) {
    ResultHeader header;
    if (!ParseHeader(line, &header)) {
        report_.failure = "not a result: no header line";
        return;
    }
    result_.date = std::move(header.date);
    result_.startTime = std::move(header.startTime);
    result_.endTime = std::move(header.endTime);
}

void ResultReader::AddFolder(TextView line, bool lastPiece) {
    ++folderLines_;
    TextView rest;
    const int32_t depth = StrictDepth(line, &rest);
    // A dropped folder takes its subtree with it. After a drop at depth 2, lines of depth 3 and
    // more are passed over until one of depth 2 or less ends the skipping.
    if (skipBelow_ >= 0) {
        if (depth > skipBelow_) {
            ++report_.skippedBelow;
            return;
        }
        skipBelow_ = -1;
    }
    FolderInfo info;
    // The depth may exceed the last accepted one by one at most, so that chain_ holds a parent:
    // with two entries, depth 2 fits and depth 3 does not. Depth 0 is taken just once, while
    // chain_ is empty.
    const bool parsed =
        depth >= 0 && ParseFolderLine(rest, &info) && info.name.size() <= SurveyResult::kMaxName &&
        static_cast<size_t>(depth) <= chain_.size() && (depth > 0 || chain_.empty());
    if (chain_.empty() && !parsed) {
        report_.failure = "not a result: its first folder line does not parse";
        return;
    }
    // The last " > " ends the name, as the name itself may contain that text.
    const size_t cut = rest.rfind(u" > ");
    const TextView name = rest.substr(0, cut == TextView::npos ? 0 : cut);
    if (!parsed) {
        // A piece cut off mid-line is no bad line; Finish reports it through cutShort.
        if (lastPiece) return;
        if (depth == 0) {
            // Another survey follows, as in files joined end to end: the first one counts.
            ++report_.duplicates;
            Note(PersonText(name) + ": another survey follows; only the first one counts");
            skipBelow_ = 0;
            return;
        }
        ++report_.badLines;
        Note("not a folder line, skipped");
        // Its subfolders have no place without it.
        if (depth > 0) skipBelow_ = depth;
        return;
    }

    ResultFolder folder;
    Keep(info, kind_, &folder);
    folder.depth = depth;
    folder.parent = depth == 0 ? -1 : chain_[static_cast<size_t>(depth) - 1];
    // The index is negative when Add finds the same name below the same parent; Append does not
    // look.
    const int32_t index = trusted_ ? result_.Append(folder, name) : result_.Add(folder, name);
    if (index < 0) {
        ++report_.duplicates;
        Note(PathBelow(static_cast<size_t>(depth), name) +
             ": the folder appears again; the first one counts");
        // chain_ stays as it is: the next line taken has this depth or less, and its ancestors are
        // still in place.
        skipBelow_ = depth;
        return;
    }
    // Pushed after the folder is accepted, so that positions match the result's indexes; this
    // needs a vector that starts empty along with the result.
    if (otherSizes_)
        otherSizes_->push_back({info.totalSize, info.totalSize - info.subfolderSize,
                                info.totalStoredSize,
                                info.totalStoredSize - info.subfolderStoredSize});
    if (depth == 0) {
        result_.root = std::move(info);
    }
    // Entries of the finished branch go first: with folders 0, 5, 9 on the path, a folder 12 at
    // depth 1 leaves 0, 12.
    chain_.resize(static_cast<size_t>(depth));
    chain_.push_back(index);
}

void ResultReader::Finish(bool ended) {
    if (!report_.failure.empty()) return;
    if (lineNumber_ == 0) {
        report_.failure = "empty";
        return;
    }
    if (chain_.empty()) {
        report_.failure = "not a result: no folder line";
        return;
    }
    // Lines that did not parse still count as seen, since they were present. A surveyed folder
    // telling 4 folders below it needs 5 lines, itself included; a negative count switches this
    // test off.
    const int64_t seen = folderLines_ - report_.duplicates;
    report_.cutShort = !ended || (result_.root.totalFolderCount >= 0 &&
                                  seen < int64_t{result_.root.totalFolderCount} + 1);
}

bool ReadResultFile(const std::string& path, SizeKind kind, SurveyResult& result,
                    ResultReadReport& report) {
    ResultReader reader(result, kind, report);
    return ReadResultFile(path, {&reader}, report);
}

bool ReadResultFile(const std::string& path, std::initializer_list<ResultReader*> readers,
                    ResultReadReport& report) {
    ResultFileReader file;
    if (!file.Open(path)) {
        report.failure = file.Failure();
        return false;
    }
    if (file.Empty()) {
        report.failure = "empty";
        return false;
    }
    Text line;
    bool cut = false;
    bool ended = true;
    // Stops early on a failure in `report` alone; the other readers keep theirs in their own
    // reports.
    while (report.failure.empty() && file.Next(&line, &cut)) {
        for (ResultReader* reader : readers) reader->AddLine(line, cut);
        if (cut) ended = false;
    }
    if (!file.Failure().empty()) report.failure = file.Failure();
    if (!report.failure.empty()) return false;
    for (ResultReader* reader : readers) reader->Finish(ended);
    return report.failure.empty();
}
