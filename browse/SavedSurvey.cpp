#include "browse/SavedSurvey.h"

#include "ncdu/NcduExportInput.h"
#include "ncdu/NcduExportReader.h"
#include "platform/NameCodec.h"
#include "result/ResultReader.h"
#include "result/SurveyResult.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace {

// The surveyed folder's path as the tree's root holds it: without a last "/" unless it is "/".
std::string RootName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Builds the tree as the export is read: each entry with its own sizes, and the folders' totals
// summed once at the end (SumFolders), which also serves an export cut short.
class ExportTree : public NcduExportVisitor {
  public:
    ExportTree(NcduExportReader& reader, BrowseTree& tree) : reader_(reader), tree_(tree) {}

    bool OpenFolder(const NcduEntry& folder) override;
    bool Entry(const NcduEntry& entry) override;
    bool CloseFolder() override;

  private:
    bool CheckName(const NcduEntry& entry) {
        const std::string problem = NameProblem(entry);
        return problem.empty() || reader_.Fail(problem);
    }

    NcduExportReader& reader_;
    BrowseTree& tree_;
    EntryIndex open_ = kNoEntry; // the innermost folder open
    size_t skipped_ = 0;         // folders open inside one not entered: what they hold counts not
};

BrowseEntry FactsOf(const NcduEntry& item) {
    BrowseEntry facts;
    facts.inode = item.inode;
    if (item.hasMtime) facts.SetTime(item.mtime);
    return facts;
}

bool ExportTree::OpenFolder(const NcduEntry& folder) {
    if (skipped_ > 0) {
        ++skipped_;
        return true;
    }
    BrowseEntry facts = FactsOf(folder);
    facts.SetType(EntryType::Folder);
    facts.SetFlag(EntryFlag::Unreadable, folder.readError);
    if (open_ == kNoEntry) {
        if (!folder.named || folder.name.empty() || folder.name.find('\0') != std::string::npos)
            return reader_.Fail("a surveyed folder without a path");
        open_ = tree_.AddRoot(RootName(folder.name), facts);
        if (folder.hasDevice) tree_.device = folder.device;
        return true;
    }
    if (!CheckName(folder)) return false;
    if (folder.excluded != NcduEntry::Included) {
        // On another file system: shown, not entered; left out by a pattern: not shown, as the
        // survey counts it nowhere. Nothing the export holds below either counts.
        if (folder.excluded == NcduEntry::OtherFileSystem) {
            facts.SetFlag(EntryFlag::NotEntered, true);
            tree_.Add(open_, folder.name, facts);
        }
        skipped_ = 1;
        return true;
    }
    open_ = tree_.Add(open_, folder.name, facts);
    return true;
}

bool ExportTree::CloseFolder() {
    if (skipped_ > 0)
        --skipped_;
    else
        open_ = tree_.At(open_).parent;
    return true;
}

bool ExportTree::Entry(const NcduEntry& item) {
    if (skipped_ > 0) return true;
    if (!CheckName(item)) return false;
    // Left out by a pattern: not shown, as the survey counts it nowhere.
    if (item.excluded == NcduEntry::Excluded) return true;
    BrowseEntry facts = FactsOf(item);
    if (item.excluded == NcduEntry::OtherFileSystem || (item.notRegular && item.pointsToFolder)) {
        // A mount point, or a link to a folder: counted as a folder, not entered.
        facts.SetType(item.excluded == NcduEntry::OtherFileSystem ? EntryType::Folder
                                                                  : EntryType::Link);
        facts.SetFlag(EntryFlag::NotEntered, true);
        tree_.Add(open_, item.name, facts);
        return true;
    }
    facts.SetType(item.IsLink()     ? EntryType::Link
                  : item.notRegular ? EntryType::Other
                                    : EntryType::File);
    if (item.readError && !item.notRegular && item.asize == 0 && item.dsize == 0) {
        // Not stat-ed: listed, counted nowhere, as the survey leaves it out.
        facts.SetType(EntryType::Other);
        facts.SetFlag(EntryFlag::Unreadable, true);
    } else {
        const NcduSizes sizes = SizesOf(item);
        facts.size = static_cast<double>(sizes.size);
        facts.storedSize = static_cast<double>(sizes.stored);
        facts.occupiedSize = sizes.occupied;
    }
    // Every name of a file counts in full, as the import counts it; its link count is told.
    const uint64_t links = item.links > 0 ? item.links : item.hardLinked ? 2 : 1;
    facts.files = static_cast<uint32_t>(std::min<uint64_t>(links, UINT32_MAX));
    tree_.Add(open_, item.name, facts);
    return true;
}

// Each folder's totals: what lies below it, each entry counted as TotalsOf counts it. Every
// entry comes after its folder, so one pass from the last entry to the first adds each into its
// folder once its own totals are complete.
void SumFolders(BrowseTree& tree) {
    for (size_t at = tree.Count(); at-- > 0;) {
        const BrowseEntry& entry = tree.At(static_cast<EntryIndex>(at));
        if (entry.parent == kNoEntry) continue;
        AddTotals(tree.At(entry.parent), TotalsOf(entry));
    }
}

void ReadExport(NcduExportInput& input, BrowseTree& tree, SavedSurveyReading& reading) {
    NcduExportReader reader(input);
    ExportTree builder(reader, tree);
    bool read = false;
    std::string failure;
    try {
        read = reader.Read(builder);
        failure = reader.Failure();
    } catch (const std::bad_alloc&) {
        // What was read stays; the rest did not fit.
        failure = "out of memory";
    }
    reading.kind = reader.Program() == "gdu" ? "gdu export" : "ncdu export";
    if (tree.Root() == kNoEntry) {
        reading.failure = "no " + reading.kind + ": " + failure;
        return;
    }
    SumFolders(tree);
    if (!read) reading.damage = "the " + reading.kind + " is damaged, " + failure;
    reading.ok = true;
}

// What a result's reading skipped or missed, for people.
std::string ResultDamage(const ResultReadReport& report) {
    std::string damage;
    const auto add = [&](const std::string& part) {
        damage += damage.empty() ? "the result file is damaged: " : ", ";
        damage += part;
    };
    const auto count = [](int64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (report.cutShort) add("it is cut short");
    if (report.badLines > 0)
        add(count(report.badLines, "line that is no folder line",
                  "lines that are no folder lines") +
            " skipped");
    if (report.skippedBelow > 0)
        add(count(report.skippedBelow, "folder", "folders") + " below them left out");
    if (report.duplicates > 0)
        add(count(report.duplicates, "folder", "folders") + " seen twice, the first kept");
    if (!report.failure.empty()) add(report.failure);
    if (!damage.empty() && !report.notes.empty())
        damage += " (first at line " + std::to_string(report.notes.front().line) + ")";
    return damage;
}

void ReadResult(const std::string& path, BrowseTree& tree, SavedSurveyReading& reading) {
    reading.kind = "result file";
    SurveyResult result;
    ResultReadReport report;
    ResultReader reader(result, SizeKind::Occupied, report);
    std::vector<OtherSizes> sizes;
    reader.KeepOtherSizes(&sizes);
    ReadResultFile(path, {&reader}, report);
    if (result.Count() == 0) {
        reading.kind.clear();
        reading.failure = "neither a result file nor an ncdu or gdu export: " +
                          (report.failure.empty() ? std::string("no folder") : report.failure);
        return;
    }
    // The result's folders come in pre-order: a folder's parent is in before it.
    std::vector<EntryIndex> entries(static_cast<size_t>(result.Count()));
    for (int32_t i = 0; i < result.Count(); ++i) {
        const ResultFolder& folder = result.At(i);
        const OtherSizes& other = sizes[static_cast<size_t>(i)];
        BrowseEntry facts;
        facts.SetType(EntryType::Folder);
        facts.size = other.logicalTotal;
        facts.storedSize = other.storedTotal;
        facts.occupiedSize = folder.total;
        facts.files = static_cast<uint32_t>(std::max(folder.totalFiles, 0));
        facts.folders = static_cast<uint32_t>(std::max(folder.totalFolders, 0));
        std::string name = TextToBytes(result.Name(folder));
        EntryIndex index = kNoEntry;
        if (folder.parent < 0) {
            index = tree.AddRoot(RootName(std::move(name)), facts);
        } else {
            if (name.size() > 1 && name.back() == '/') name.pop_back();
            index = tree.Add(entries[static_cast<size_t>(folder.parent)], name, facts);
        }
        entries[static_cast<size_t>(i)] = index;
        if (folder.files <= 0 && folder.own <= 0) continue;
        BrowseEntry own;
        own.SetType(EntryType::OwnFiles);
        own.size = other.logicalOwn;
        own.storedSize = other.storedOwn;
        own.occupiedSize = folder.own;
        own.files = static_cast<uint32_t>(std::max(folder.files, 0));
        tree.Add(index, kOwnFilesName, own);
    }
    reading.damage = ResultDamage(report);
    reading.ok = true;
}

} // namespace

SavedSurveyReading ReadSavedSurvey(const std::string& path, BrowseTree& tree) {
    SavedSurveyReading reading;
    const std::lock_guard<std::mutex> hold(tree.Mutex());
    tree.readOnly = true;
    // The export reader's "-" is standard input, which the browser reads keys from.
    if (path == "-") {
        reading.failure = "a saved survey is read from a file, not from standard input";
        return reading;
    }
    try {
        // An export is JSON, an array from its first byte on; a result file begins otherwise.
        NcduExportInput input;
        if (!input.Open(path, &reading.failure)) return reading;
        int first = input.Peek();
        while (first == ' ' || first == '\t' || first == '\n' || first == '\r') {
            input.Get();
            first = input.Peek();
        }
        if (first == '[') {
            ReadExport(input, tree, reading);
            return reading;
        }
        ReadResult(path, tree, reading);
    } catch (const std::bad_alloc&) {
        // A result's folders carry their totals: what was read stays as it is.
        reading.ok = tree.Root() != kNoEntry;
        if (reading.ok)
            reading.damage = "the result file is not read whole: out of memory";
        else
            reading.failure = "out of memory";
    }
    return reading;
}
