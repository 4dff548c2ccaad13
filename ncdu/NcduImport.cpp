#include "ncdu/NcduImport.h"

#include "ncdu/ImportedTree.h"
#include "ncdu/NcduExportInput.h"
#include "ncdu/NcduExportReader.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/FileAttributeBits.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "result/ResultFile.h"
#include "support/LineFileWriter.h"
#include "survey/FolderInfo.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>
#include <vector>

namespace {

// The names of the open folders' entries so far, so a second of one name in a folder is caught:
// each folder's after those of the folders around it, in one buffer, each name after its length
// in two bytes. A folder of a few names is searched through, so a chain of folders takes no more
// than its names; one of more gets an open-addressed table, with no allocation per name.
class OpenNames {
  public:
    // Where the names of a folder opening now begin.
    size_t End() const { return bytes_.size(); }
    // False when the folder whose names begin at `start` holds `name` already; `count` of its
    // names are held, one more once it returns true.
    bool Insert(size_t start, uint32_t& count, std::string_view name);
    // The folder whose names begin at `start`, of `count` names, is closed.
    void Close(size_t start, uint32_t count);

  private:
    // A folder of more names than this has a table.
    static constexpr uint32_t kSearched = 8;

    // One folder's table: each slot 0 or a name's offset + 1.
    struct Table {
        std::vector<size_t> slots;
        size_t count = 0;
    };

    std::string_view At(size_t offset) const {
        const size_t length = static_cast<unsigned char>(bytes_[offset]) |
                              static_cast<size_t>(static_cast<unsigned char>(bytes_[offset + 1]))
                                  << 8;
        return std::string_view(bytes_).substr(offset + 2, length);
    }
    // False when `name` is in `table` already; otherwise put there, at `offset`.
    bool Place(Table& table, std::string_view name, size_t offset);

    std::string bytes_;
    // The tables of the open folders that have one, innermost last; tables_[used_] on are spare.
    std::vector<Table> tables_;
    size_t used_ = 0;
};

bool OpenNames::Insert(size_t start, uint32_t& count, std::string_view name) {
    const size_t offset = bytes_.size();
    if (count < kSearched) {
        for (size_t at = start; at < offset; at += 2 + At(at).size())
            if (At(at) == name) return false;
    } else {
        if (count == kSearched) {
            // The folder outgrows a search: its names so far go in a table of its own.
            if (used_ == tables_.size()) tables_.emplace_back();
            Table& table = tables_[used_++];
            // A folder of many names leaves a large table: a small one serves the next folder.
            if (table.slots.size() > 1024)
                table.slots.assign(32, 0);
            else
                std::fill(table.slots.begin(), table.slots.end(), 0);
            table.count = 0;
            for (size_t at = start; at < offset; at += 2 + At(at).size()) Place(table, At(at), at);
        }
        if (!Place(tables_[used_ - 1], name, offset)) return false;
    }
    bytes_ += static_cast<char>(name.size() & 0xFF);
    bytes_ += static_cast<char>(name.size() >> 8);
    bytes_ += name;
    ++count;
    return true;
}

bool OpenNames::Place(Table& table, std::string_view name, size_t offset) {
    std::vector<size_t>& slots = table.slots;
    if (2 * (table.count + 1) > slots.size()) {
        std::vector<size_t> old(std::max<size_t>(32, slots.size() * 2), 0);
        old.swap(slots);
        const size_t mask = slots.size() - 1;
        for (size_t slot : old) {
            if (slot == 0) continue;
            size_t i = std::hash<std::string_view>()(At(slot - 1)) & mask;
            while (slots[i] != 0) i = (i + 1) & mask;
            slots[i] = slot;
        }
    }
    const size_t mask = slots.size() - 1;
    for (size_t i = std::hash<std::string_view>()(name) & mask;; i = (i + 1) & mask) {
        if (slots[i] == 0) {
            slots[i] = offset + 1;
            ++table.count;
            return true;
        }
        if (At(slots[i] - 1) == name) return false;
    }
}

void OpenNames::Close(size_t start, uint32_t count) {
    bytes_.resize(start);
    if (count > kSearched) --used_;
}

class Importer : public NcduExportVisitor {
  public:
    Importer(NcduExportReader& reader, NcduImportReport& report, const NcduImportProgress& progress)
        : reader_(reader), report_(report), progress_(progress) {}
    bool Write(const Text& output);

    bool OpenFolder(const NcduEntry& item) override { return Enter(item); }
    bool Entry(const NcduEntry& item) override {
        if (!Skipping() && !CheckName(item)) return false;
        return Put(item);
    }
    bool CloseFolder() override { return Leave(); }

  private:
    bool Enter(const NcduEntry& item);
    bool Put(const NcduEntry& item);
    bool Leave();
    uint32_t NewFolder(const NcduEntry& item);
    bool CheckName(const NcduEntry& item);
    bool Counted(bool counted);
    // Inside an excluded folder: its entries count nowhere.
    bool Skipping() const { return skipped_ > 0; }

    NcduExportReader& reader_;
    NcduImportReport& report_;
    const NcduImportProgress& progress_;
    FolderStore folders_;
    ByteStore names_;
    ByteStore sums_;              // of the closed folders
    FolderOrder order_{folders_}; // after folders_: it stops before they go
    OpenFolders open_;            // that count
    OpenNames entryNames_;        // of the entries of the open folders that count
    size_t skipped_ = 0;          // excluded folders open inside the innermost that counts
};

bool Importer::CheckName(const NcduEntry& item) {
    if (const std::string problem = NameProblem(item); !problem.empty())
        return reader_.Fail(problem);
    const std::string& name = item.name;
    OpenFolders::Level& level = open_.Innermost();
    if (!entryNames_.Insert(level.namesStart, level.nameCount, name))
        return reader_.Fail("two entries named \"" + name + "\" in one folder");
    return true;
}

// `counted`: whether a sum's counts stayed within what a result can count.
bool Importer::Counted(bool counted) {
    return counted || reader_.Fail("more files or folders than a result can count");
}

// A folder's node, linked into its parent's list (in reverse until the parent is ordered).
uint32_t Importer::NewFolder(const NcduEntry& item) {
    const uint32_t index = folders_.Add();
    ImportedFolder& folder = folders_[index];
    folder.name = names_.Add(item.name);
    folder.nameLength = static_cast<uint16_t>(item.name.size());
    folder.attributes = static_cast<uint16_t>(AttributeBit::Directory);
    if (!item.name.empty() && item.name[0] == '.') folder.attributes |= AttributeBit::Hidden;
    if (item.hasMode && (item.mode & 0222) == 0) folder.attributes |= AttributeBit::ReadOnly;
    if (item.excluded == NcduEntry::OtherFileSystem || item.pointsToFolder)
        folder.attributes |= AttributeBit::ReparsePoint;
    if (open_.Depth() > 0) {
        ImportedFolder& parent = folders_[open_.Innermost().folder];
        folder.parent = open_.Innermost().folder;
        folder.nextSibling = parent.firstChild;
        parent.firstChild = index;
    }
    ++report_.folders;
    if (progress_ && report_.folders % 65536 == 0) progress_(report_.folders);
    return index;
}

// A folder's array begins: its object read into `item`.
bool Importer::Enter(const NcduEntry& item) {
    if (Skipping()) {
        ++skipped_;
        return true;
    }
    uint32_t folder = kNoFolder;
    if (open_.Depth() == 0) {
        if (!item.named || item.name.empty())
            return reader_.Fail("a surveyed folder without a name");
        if (item.name.size() > NcduExportReader::kMostPathBytes)
            return reader_.Fail("a path longer than any path");
        // As in any other name: a path ends at its first NUL, so it could only be another one.
        if (item.name.find('\0') != std::string::npos)
            return reader_.Fail("a path that is no path: \"" + item.name + "\"");
        NcduEntry root = item;
        // The surveyed folder's path; its line carries it with one trailing "/".
        if (root.name.back() == '/') root.name.pop_back();
        root.hasMode = false;
        root.excluded = NcduEntry::Included;
        folder = NewFolder(root);
        folders_[folder].attributes = 0;
    } else {
        if (!CheckName(item)) return false;
        if (item.excluded != NcduEntry::Included) {
            // A mount point: counted, not entered; whatever the export holds below it is not.
            if (item.excluded == NcduEntry::OtherFileSystem && !Put(item)) return false;
            skipped_ = 1;
            return true;
        }
        folder = NewFolder(item);
    }
    open_.Open(folder, entryNames_.End());
    return true;
}

// A folder's array ends: its totals complete, it is added to its parent's.
bool Importer::Leave() {
    if (Skipping()) {
        --skipped_;
        return true;
    }
    OpenFolders::Level& level = open_.Innermost();
    FolderSums& folder = level.sums;
    if (!Counted(folder.Complete())) return false;
    char packed[kMostPackedSums];
    ImportedFolder& closed = folders_[level.folder];
    closed.sums = sums_.Add(std::string_view(packed, PackSums(folder, packed)));
    // Its subfolders are all in: they can be ordered.
    order_.Closed(level.folder);
    entryNames_.Close(level.namesStart, level.nameCount);
    const FolderSums sub = folder;
    open_.Close(closed.parent);
    if (closed.parent == kNoFolder) return true;
    return Counted(open_.Innermost().sums.AddSubfolder(sub));
}

// An entry that is not an array: a file, anything else that is no folder, or a folder that
// was not entered.
bool Importer::Put(const NcduEntry& item) {
    if (Skipping()) return true;
    FolderSums& folder = open_.Innermost().sums;
    if (item.excluded == NcduEntry::OtherFileSystem || (item.notRegular && item.pointsToFolder)) {
        // A mount point or a link to a folder: a folder whose listing is empty, as the survey
        // counts it.
        const uint32_t index = NewFolder(item);
        char packed[kMostPackedSums];
        folders_[index].sums = sums_.Add(std::string_view(packed, PackSums(FolderSums(), packed)));
        return Counted(folder.AddEmptyFolder());
    }
    // Counted nowhere: excluded by a pattern, or an entry ncdu could not stat, which a survey
    // leaves out as well.
    if (item.excluded == NcduEntry::Excluded) return true;
    if (item.readError && !item.notRegular && item.asize == 0 && item.dsize == 0) return true;
    ++report_.files;
    const NcduSizes sizes = SizesOf(item);
    return Counted(folder.AddFile(sizes.size, sizes.stored, sizes.occupied));
}

bool Importer::Write(const Text& output) {
    order_.Finish();
    LocalTime when = NowLocal();
    if (reader_.Timestamp() >= 0) LocalTimeAt(reader_.Timestamp(), &when);
    LineFileWriter writer;
    Text line = HeaderStart(when) + HeaderEnd(when);
    if (!writer.Open(output) || !writer.Write(line)) {
        report_.saveError = errno != 0 ? errno : EIO;
        return false;
    }
    // Pre-order without recursion: down to the first subfolder, else on to the next sibling
    // of the nearest folder that has one.
    FolderInfo info;
    FolderSums sums;
    int32_t depth = 0;
    uint32_t at = 0;
    while (at != kNoFolder) {
        const ImportedFolder& folder = folders_[at];
        info.name.clear();
        AppendBytesAsText(std::string_view(folder.name, folder.nameLength), info.name);
        info.name += u'/';
        UnpackSums(folder.sums, &sums);
        info.totalSize = sums.total[0];
        info.totalStoredSize = sums.total[1];
        info.totalOccupiedSize = sums.total[2];
        info.subfolderSize = sums.subfolders[0];
        info.subfolderStoredSize = sums.subfolders[1];
        info.subfolderOccupiedSize = sums.subfolders[2];
        info.fileCount = sums.fileCount;
        info.totalFileCount = sums.totalFileCount;
        info.folderCount = sums.folderCount;
        info.totalFolderCount = sums.totalFolderCount;
        info.attributes = folder.attributes;
        if (SizesCapped(info)) ++report_.cappedFolders;
        line.clear();
        AppendDepthPrefix(line, depth);
        AppendFolderLine(line, info);
        if (!writer.Write(line)) {
            report_.saveError = errno != 0 ? errno : EIO;
            return false;
        }
        if (folder.firstChild != kNoFolder) {
            at = folder.firstChild;
            ++depth;
            continue;
        }
        while (at != kNoFolder && folders_[at].nextSibling == kNoFolder) {
            at = folders_[at].parent;
            --depth;
        }
        if (at != kNoFolder) at = folders_[at].nextSibling;
    }
    if (!writer.Commit()) {
        report_.saveError = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

} // namespace

bool ImportNcduExport(const std::string& input, const Text& output, NcduImportReport& report,
                      const NcduImportProgress& progress) {
    report = NcduImportReport();
    try {
        NcduExportInput in;
        if (!in.Open(input, &report.failure)) return false;
        NcduExportReader reader(in);
        Importer importer(reader, report, progress);
        const bool read = reader.Read(importer);
        report.program = reader.Program();
        if (!read || !importer.Write(output)) {
            if (report.saveError == 0) report.failure = reader.Failure();
            if (report.failure.empty() && report.saveError == 0) report.failure = "cannot be read";
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        // A tree too large for memory: nothing is written, as for any other failure.
        report.saveError = 0;
        report.failure = ReasonText(ENOMEM);
        return false;
    }
}
