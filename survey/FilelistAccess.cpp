#include "survey/FilelistAccess.h"

#include "platform/DirectoryReader.h"
#include "platform/FileAttributeBits.h"
#include "platform/NameCodec.h"
#include "support/Collation.h"
#include "survey/WalkOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

void FilelistAccess::Clear() {
    names_.clear();
    keys_.clear();
    records_.clear();
    files_ = FileTotals();
    linked_.clear();
    folderCount_ = 0;
    readError_ = 0;
    excludedFolders_ = 0;
    excludedFiles_ = 0;
    batchBegin_ = 0;
    more_ = false;
    reader_.reset();
}

int32_t FilelistAccess::ReadNames(int folder, const std::atomic<bool>* stop, int32_t batch) {
    Clear();
    batch_ = batch > 0 ? batch : kBatch;
    reader_ = std::make_unique<DirectoryReader>(folder);
    more_ = true;
    return ReadMoreNames(stop);
}

int32_t FilelistAccess::ReadMoreNames(const std::atomic<bool>* stop) {
    batchBegin_ = NameCount();
    if (!more_ || !reader_) return NameCount();
    std::string_view name;
    int32_t read = 0;
    while (read < batch_) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            more_ = false;
            break;
        }
        if (!reader_->Next(&name)) {
            more_ = false;
            if (reader_->Error() != 0) readError_ = reader_->Error();
            break;
        }
        Record record{};
        record.nameStart = static_cast<uint32_t>(names_.size());
        record.nameLength = static_cast<uint32_t>(name.size());
        record.attributes = -1;
        record.kind = reader_->Kind();
        // The reader's name ends with a NUL already: name and terminator in one copy.
        names_.append(name.data(), name.size() + 1);
        records_.push_back(record);
        ++read;
    }
    if (!more_) reader_.reset();
    return NameCount();
}

bool FilelistAccess::ExcludedOnPath(std::string_view name, Exclusions::Kind kind) const {
    // The buffer is the thread's, as several threads may stat one listing.
    thread_local std::string path;
    path.assign(below);
    path.append(name);
    return exclusions->Excludes(path, below.size(), kind);
}

void FilelistAccess::StatNames(int folder, const FolderId& volume, int32_t begin, int32_t end,
                               const std::atomic<bool>* stop) {
    EntryStat stat;
    for (int32_t i = begin; i < end; ++i) {
        if (stop && stop->load(std::memory_order_relaxed)) return;
        Record& record = records_[static_cast<size_t>(i)];
        const char* name = names_.data() + record.nameStart;
        // Where the listing told the kind, the patterns decide before the stat.
        const bool known = record.kind != ListedKind::Unknown;
        if (exclusions && known && Excluded(record, record.kind == ListedKind::Folder)) {
            record.attributes = record.kind == ListedKind::Folder ? kExcludedFolder : kExcludedFile;
            continue;
        }
        if (!StatEntry(folder, name, volume, clusterSize, &stat)) {
            // A folder that can be listed but not searched hides what its entries take.
            if (errno == EACCES) record.attributes = kUnsearchable;
            continue;
        }
        if (exclusions) {
            const bool isFolder = (stat.attributes & AttributeBit::Directory) != 0;
            if (!known && Excluded(record, isFolder)) {
                record.attributes = isFolder ? kExcludedFolder : kExcludedFile;
                continue;
            }
            // Only a folder the walk would enter can hold a tag: no link, no mount point.
            if (isFolder && (stat.attributes & AttributeBit::ReparsePoint) == 0 &&
                exclusions->IsCache(folder, name)) {
                record.attributes = kExcludedCache;
                continue;
            }
        }
        record.stat = stat;
        record.attributes = stat.attributes;
        record.linked = linksOnce && stat.links > 1 && (stat.attributes & AttributeBit::Archive);
    }
}

void FilelistAccess::Tell(const Record& r, double occupied, const WalkFolderPath& folder) {
    WalkEntry entry;
    entry.name = std::string_view(names_.data() + r.nameStart, r.nameLength);
    entry.folder = &folder;
    switch (r.attributes) {
    case -1: // gone since the listing
        return;
    case kUnsearchable:
        entry.kind = WalkEntry::Kind::Unreadable;
        break;
    case kExcludedFile:
        entry.kind = WalkEntry::Kind::ExcludedFile;
        break;
    case kExcludedFolder:
    case kExcludedCache:
        entry.kind = WalkEntry::Kind::ExcludedFolder;
        break;
    default:
        entry.stat = &r.stat;
        entry.occupiedSize = occupied;
        entry.linked = r.linked;
    }
    entries->Entry(thread, entry);
}

void FilelistAccess::Fold() {
    // The subfolders kept so far stay in front; the batch's subfolders and their names move
    // down behind them, so the names of files already summed are dropped.
    size_t kept = static_cast<size_t>(batchBegin_);
    size_t nameEnd =
        kept == 0 ? 0 : records_[kept - 1].nameStart + records_[kept - 1].nameLength + 1;
    // The folder's path, built once and only if an entry's output asks for it.
    const WalkFolderPath folder(folderPath);
    for (size_t i = kept; i < records_.size(); ++i) {
        Record record = records_[i];
        if (record.attributes < 0) {
            // Told like a folder that cannot be read, once the batch is in.
            if (record.attributes == kUnsearchable) readError_ = EACCES;
            if (record.attributes == kExcludedFile) ++excludedFiles_;
            if (record.attributes == kExcludedFolder || record.attributes == kExcludedCache)
                ++excludedFolders_;
            if (entries) Tell(record, 0, folder);
            continue;
        }
        if (record.linked) {
            const double occupied = RoundToClusters(record.stat.storedSize);
            if (entries) Tell(record, occupied, folder);
            linked_.push_back({record.stat.device, record.stat.inode, record.stat.size,
                               record.stat.storedSize, occupied});
            ++files_.count;
            continue;
        }
        if ((record.attributes & AttributeBit::Directory) == 0) {
            const double occupied = RoundToClusters(record.stat.storedSize);
            if (entries) Tell(record, occupied, folder);
            files_.size += record.stat.size;
            files_.storedSize += record.stat.storedSize;
            files_.occupiedSize += occupied;
            ++files_.count;
            continue;
        }
        std::memmove(names_.data() + nameEnd, names_.data() + record.nameStart,
                     record.nameLength + 1);
        record.nameStart = static_cast<uint32_t>(nameEnd);
        nameEnd += record.nameLength + 1;
        records_[kept++] = record;
    }
    records_.resize(kept);
    names_.resize(nameEnd);
    batchBegin_ = static_cast<int32_t>(kept);
    folderCount_ = static_cast<int32_t>(kept);
}

void FilelistAccess::Gather() {
    Fold();
    Sort();
}

void FilelistAccess::Sort() {
    if (records_.size() < 2) return;
    // Opened on the first folder with two subfolders: a survey of an empty folder never
    // loads the collator.
    const Collation& collation = Collation::ForThisThread();
    keys_.clear();
    Text name;
    for (Record& r : records_) {
        name.clear();
        AppendBytesAsText(std::string_view(names_).substr(r.nameStart, r.nameLength), name);
        name += u'/';
        r.keyStart = static_cast<uint32_t>(keys_.size());
        collation.AppendSortKey(name, keys_);
        r.keyLength = static_cast<uint32_t>(keys_.size() - r.keyStart);
    }
    const char* keys = keys_.data();
    const char* names = names_.data();
    // Names equal to the collator (a and A side by side) fall back to their bytes, so the
    // order never depends on the enumeration's.
    std::sort(records_.begin(), records_.end(), [keys, names](const Record& a, const Record& b) {
        int c =
            std::memcmp(keys + a.keyStart, keys + b.keyStart, std::min(a.keyLength, b.keyLength));
        if (c != 0) return c < 0;
        if (a.keyLength != b.keyLength) return a.keyLength < b.keyLength;
        return std::string_view(names + a.nameStart, a.nameLength) <
               std::string_view(names + b.nameStart, b.nameLength);
    });
}

const FileAttribute* FilelistAccess::EntryAt(int32_t i) {
    if (i < 0 || i >= FolderEntryCount()) return nullptr;
    const Record& record = records_[static_cast<size_t>(i)];
    current.name.clear();
    AppendBytesAsText(std::string_view(names_).substr(record.nameStart, record.nameLength),
                      current.name);
    current.name += u'/';
    current.attributes = record.attributes;
    currentStat = record.stat;
    return &current;
}

double FilelistAccess::RoundToClusters(double bytes) const {
    if (clusterSize <= 0 || bytes <= 0) return bytes;
    // Whole clusters as a 64-bit count: a 32-bit count would wrap for a single file of 8 TiB
    // and more.
    const double cluster = clusterSize;
    const double whole = static_cast<double>(static_cast<int64_t>(bytes / cluster)) * cluster;
    return whole < bytes ? whole + cluster : whole;
}
