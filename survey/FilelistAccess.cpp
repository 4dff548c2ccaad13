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

int32_t FilelistAccess::ListForWalk(int folder, uint64_t device) {
    ReadNames(folder);
    StatNames(folder, device, 0, NameCount(), nullptr);
    Gather();
    return FolderEntryCount();
}

int32_t FilelistAccess::ReadNames(int folder, const std::atomic<bool>* stop) {
    Clear();
    DirectoryReader reader(folder);
    std::string_view name;
    while (reader.Next(&name)) {
        if (stop && stop->load(std::memory_order_relaxed)) break;
        Record record{};
        record.nameStart = static_cast<uint32_t>(names_.size());
        record.nameLength = static_cast<uint32_t>(name.size());
        record.attributes = -1;
        names_ += name;
        names_ += '\0';
        records_.push_back(record);
    }
    readError_ = reader.Error();
    return NameCount();
}

void FilelistAccess::StatNames(int folder, uint64_t device, int32_t begin, int32_t end,
                               const std::atomic<bool>* stop) {
    EntryStat stat;
    for (int32_t i = begin; i < end; ++i) {
        if (stop && stop->load(std::memory_order_relaxed)) return;
        Record& record = records_[static_cast<size_t>(i)];
        if (!StatEntry(folder, names_.data() + record.nameStart, device, clusterSize, &stat))
            continue;
        record.attributes = stat.attributes;
        record.size = stat.size;
        record.storedSize = stat.storedSize;
    }
}

void FilelistAccess::Gather() {
    size_t kept = 0;
    for (const Record& record : records_) {
        if (record.attributes < 0) continue;
        if ((record.attributes & AttributeBit::Directory) == 0) {
            files_.size += record.size;
            files_.storedSize += record.storedSize;
            files_.occupiedSize += RoundToClusters(record.storedSize);
            ++files_.count;
            continue;
        }
        records_[kept++] = record;
    }
    records_.resize(kept);
    folderCount_ = static_cast<int32_t>(kept);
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
    current.size = current.storedSize = current.occupiedSize = -1;
    current.attributes = record.attributes;
    return &current;
}

double FilelistAccess::RoundToClusters(double bytes) const {
    if (clusterSize <= 0 || bytes <= 0) return bytes;
    // Whole clusters as a 64-bit count: the 32-bit count the format once used would wrap
    // for a single file of 8 TiB and more.
    const double cluster = clusterSize;
    const double whole = static_cast<double>(static_cast<int64_t>(bytes / cluster)) * cluster;
    return whole < bytes ? whole + cluster : whole;
}
