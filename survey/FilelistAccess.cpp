#include "survey/FilelistAccess.h"

#include "platform/DirectoryReader.h"
#include "platform/FileAttributeBits.h"
#include "platform/NameCodec.h"
#include "support/Collation.h"

#include <algorithm>
#include <cstring>

void FilelistAccess::Clear() {
    names_.clear();
    keys_.clear();
    records_.clear();
    files_ = FileTotals();
    folderCount_ = 0;
    readError_ = 0;
}

int32_t FilelistAccess::ListFolder(const Text& pattern, int32_t kind) {
    Clear();
    size_t cut = pattern.rfind(u'/');
    folderPrefix = cut == Text::npos ? Text() : pattern.substr(0, cut + 1);
    const std::string wildcard = TextToBytes(TextView(pattern).substr(folderPrefix.size()));
    int folder = OpenFolder(folderPrefix.empty() ? std::string(".") : TextToBytes(folderPrefix));
    FolderId id;
    if (folder >= 0 && IdentifyFolder(folder, &id)) List(folder, id.device, kind, wildcard, true);
    CloseFolder(folder);
    return EntryCount();
}

int32_t FilelistAccess::ListForWalk(int folder, uint64_t device) {
    List(folder, device, AllEntries, std::string(), false);
    Sort(records_.begin(), records_.end(), false);
    return EntryCount();
}

int32_t FilelistAccess::List(int folder, uint64_t device, int32_t kind, const std::string& wildcard,
                             bool keepFiles) {
    Clear();
    DirectoryReader reader(folder);
    std::string_view name;
    EntryStat stat;
    while (reader.Next(&name)) {
        if (!wildcard.empty() && !NameMatches(wildcard, name.data())) continue;
        // Gone since the enumeration, or the folder cannot be searched: left out.
        if (!StatEntry(folder, name.data(), device, clusterSize, &stat)) continue;
        const bool isFolder = (stat.attributes & AttributeBit::Directory) != 0;
        if ((isFolder && kind == FilesOnly) || (!isFolder && kind == FoldersOnly)) continue;
        Record record{};
        record.attributes = stat.attributes;
        if (isFolder) {
            record.size = record.storedSize = record.occupiedSize = -1;
            ++folderCount_;
        } else {
            record.size = stat.size;
            record.storedSize = stat.storedSize;
            record.occupiedSize = RoundToClusters(stat.storedSize);
            files_.size += record.size;
            files_.storedSize += record.storedSize;
            files_.occupiedSize += record.occupiedSize;
            ++files_.count;
            if (!keepFiles) continue;
        }
        record.nameStart = static_cast<uint32_t>(names_.size());
        record.nameLength = static_cast<uint32_t>(name.size());
        names_ += name;
        records_.push_back(record);
    }
    readError_ = reader.Error();
    return EntryCount();
}

void FilelistAccess::SortEntries(bool caseSensitive) {
    Sort(records_.begin(), records_.end(), caseSensitive);
}

void FilelistAccess::Sort(std::vector<Record>::iterator first, std::vector<Record>::iterator last,
                          bool caseSensitive) {
    if (last - first < 2) return;
    const Collation& collation = Collation::ForThisThread(caseSensitive);
    keys_.clear();
    Text name;
    for (auto r = first; r != last; ++r) {
        name.clear();
        AppendBytesAsText(std::string_view(names_).substr(r->nameStart, r->nameLength), name);
        if (r->attributes & AttributeBit::Directory) name += u'/';
        r->keyStart = static_cast<uint32_t>(keys_.size());
        collation.AppendSortKey(name, keys_);
        r->keyLength = static_cast<uint32_t>(keys_.size() - r->keyStart);
    }
    const char* keys = keys_.data();
    const char* names = names_.data();
    // Names equal to the collator (a and A side by side) fall back to their bytes, so the
    // order never depends on the enumeration's.
    std::sort(first, last, [keys, names](const Record& a, const Record& b) {
        int c =
            std::memcmp(keys + a.keyStart, keys + b.keyStart, std::min(a.keyLength, b.keyLength));
        if (c != 0) return c < 0;
        if (a.keyLength != b.keyLength) return a.keyLength < b.keyLength;
        return std::string_view(names + a.nameStart, a.nameLength) <
               std::string_view(names + b.nameStart, b.nameLength);
    });
}

void FilelistAccess::Fill(const Record& record, FileAttribute* entry) const {
    entry->name.clear();
    AppendBytesAsText(std::string_view(names_).substr(record.nameStart, record.nameLength),
                      entry->name);
    if (record.attributes & AttributeBit::Directory) entry->name += u'/';
    entry->size = record.size;
    entry->storedSize = record.storedSize;
    entry->occupiedSize = record.occupiedSize;
    entry->attributes = record.attributes;
}

const FileAttribute* FilelistAccess::EntryAt(int32_t i) {
    if (i < 0 || i >= EntryCount()) return nullptr;
    Fill(records_[static_cast<size_t>(i)], &current);
    return &current;
}

const FileAttribute* FilelistAccess::ParseEntry(const Text& line) {
    ParseEntryLine(line, &current);
    return &current;
}

Text FilelistAccess::EntryLine(int32_t i) const {
    if (i < 0 || i >= EntryCount()) return Text();
    FileAttribute entry;
    Fill(records_[static_cast<size_t>(i)], &entry);
    return FormatEntryLine(entry);
}

std::vector<Text> FilelistAccess::Entries() const {
    std::vector<Text> lines;
    lines.reserve(records_.size());
    for (int32_t i = 0; i < EntryCount(); ++i) lines.push_back(EntryLine(i));
    return lines;
}

double FilelistAccess::RoundToClusters(double bytes) const {
    if (clusterSize <= 0 || bytes <= 0) return bytes;
    // Whole clusters as a 64-bit count: the 32-bit count the format once used would wrap
    // for a single file of 8 TiB and more.
    const double cluster = clusterSize;
    const double whole = static_cast<double>(static_cast<int64_t>(bytes / cluster)) * cluster;
    return whole < bytes ? whole + cluster : whole;
}
