#include "survey/FileTally.h"

#include "platform/NameCodec.h"
#include "support/CaseFold.h"

#include <algorithm>

namespace {

// Orders the largest first, equal sizes by path, so a merged tally does not depend on which
// thread met which file first.
bool Larger(const TalliedFile& a, const TalliedFile& b) {
    if (a.occupiedSize != b.occupiedSize) return a.occupiedSize > b.occupiedSize;
    return a.path < b.path;
}

bool AllDigits(std::string_view text) {
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The extension of `name` that makes its kind, with its dot: the last that is not all digits;
// empty for none, for a name that starts with that dot (".bashrc") or ends with it.
std::string_view KindPart(std::string_view name) {
    size_t end = name.size();
    while (end > 0) {
        const size_t dot = name.rfind('.', end - 1);
        if (dot == std::string_view::npos || dot == 0 || dot + 1 == end) return {};
        const std::string_view extension = name.substr(dot + 1, end - dot - 1);
        if (!AllDigits(extension)) return name.substr(dot, end - dot);
        end = dot;
    }
    return {};
}

// A kind of a dot and up to 7 ASCII bytes packed, lower case, into `packed`; the empty kind
// packs as 0. False for any other kind.
bool PackKind(std::string_view kind, uint64_t* packed) {
    if (kind.size() > 8) return false;
    uint64_t bytes = 0;
    for (const char c : kind) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || byte == 0) return false;
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte + ('a' - 'A'));
        bytes = bytes << 8 | byte;
    }
    *packed = bytes;
    return true;
}

// The kind of `name` packed, when it is none or short and ASCII; else false, and KindOf tells.
bool PackShortKind(std::string_view name, uint64_t* packed) {
    return PackKind(KindPart(name), packed);
}

std::string Unpack(uint64_t packed) {
    std::string kind;
    for (; packed != 0; packed >>= 8) kind.insert(kind.begin(), static_cast<char>(packed & 0xFF));
    return kind;
}

} // namespace

void FileTally::KindOf(std::string_view name, std::string& kind) {
    kind.clear();
    const std::string_view part = KindPart(name);
    if (part.size() > kLongestExtension) return;
    FoldCase(part, kind);
}

void FileTally::AddLarge(const Text& folder, std::string_view name, TalliedFile file) {
    // Built in a reused buffer: in a folder of many files of one size each one ties with the
    // smallest kept, and most lose on their path.
    candidate_.assign(folder);
    AppendBytesAsText(name, candidate_);
    if (heap_.size() == room_ && file.occupiedSize == heap_.front().occupiedSize &&
        !(candidate_ < heap_.front().path))
        return;
    file.path = candidate_;
    Keep(std::move(file));
}

void FileTally::Keep(TalliedFile file) {
    if (room_ == 0) return;
    if (heap_.size() == room_) {
        if (!Larger(file, heap_.front())) return;
        std::pop_heap(heap_.begin(), heap_.end(), Larger);
        heap_.back() = std::move(file);
    } else {
        heap_.push_back(std::move(file));
    }
    std::push_heap(heap_.begin(), heap_.end(), Larger);
}

void FileTally::AddTo(Totals& sum, const Totals& totals) {
    sum.size += totals.size;
    sum.storedSize += totals.storedSize;
    sum.occupiedSize += totals.occupiedSize;
    sum.count += totals.count;
}

void FileTally::AddKind(std::string_view name, double size, double storedSize,
                        double occupiedSize) {
    ++files_;
    const Totals file{size, storedSize, occupiedSize, 1};
    uint64_t packed = 0;
    if (PackShortKind(name, &packed)) {
        if (packed != lastShort_ || !lastTotals_) {
            lastShort_ = packed;
            lastTotals_ = ShortKindTotals(packed);
        }
        AddTo(lastTotals_ ? *lastTotals_ : rest_, file);
        return;
    }
    KindOf(name, key_);
    Totals* totals = key_.empty() ? ShortKindTotals(0) : KindTotals(key_);
    AddTo(totals ? *totals : rest_, file);
}

// The kind's totals, made when the table has room; null when it is full.
FileTally::Totals* FileTally::ShortKindTotals(uint64_t kind) {
    const auto found = shortKinds_.find(kind);
    if (found != shortKinds_.end()) return &found->second;
    if (shortKinds_.size() + kinds_.size() >= kMostKinds) return nullptr;
    return &shortKinds_.emplace(kind, Totals()).first->second;
}

FileTally::Totals* FileTally::KindTotals(const std::string& kind) {
    const auto found = kinds_.find(kind);
    if (found != kinds_.end()) return &found->second;
    if (shortKinds_.size() + kinds_.size() >= kMostKinds) return nullptr;
    return &kinds_.emplace(kind, Totals()).first->second;
}

void FileTally::Merge(const FileTally& other) {
    files_ += other.files_;
    for (const TalliedFile& file : other.heap_) Keep(file);
    // In name order, so which kinds fit a full table does not depend on hashing.
    std::vector<std::pair<std::string, const Totals*>> kinds;
    kinds.reserve(other.shortKinds_.size() + other.kinds_.size());
    for (const auto& [kind, totals] : other.shortKinds_) kinds.emplace_back(Unpack(kind), &totals);
    for (const auto& [kind, totals] : other.kinds_) kinds.emplace_back(kind, &totals);
    std::sort(kinds.begin(), kinds.end());
    for (const auto& [kind, totals] : kinds) {
        uint64_t packed = 0;
        Totals* sum = PackKind(kind, &packed) ? ShortKindTotals(packed) : KindTotals(kind);
        AddTo(sum ? *sum : rest_, *totals);
    }
    AddTo(rest_, other.rest_);
    lastTotals_ = nullptr;
}

std::vector<TalliedFile> FileTally::LargestFiles() const {
    std::vector<TalliedFile> files = heap_;
    std::sort(files.begin(), files.end(), Larger);
    std::vector<std::pair<uint64_t, uint64_t>> listed; // files of several names, few
    size_t kept = 0;
    for (size_t i = 0; i < files.size() && kept < largest_; ++i) {
        if (files[i].severalNames) {
            const std::pair<uint64_t, uint64_t> id{files[i].device, files[i].inode};
            if (std::find(listed.begin(), listed.end(), id) != listed.end()) continue;
            listed.push_back(id);
        }
        if (kept != i) files[kept] = std::move(files[i]);
        ++kept;
    }
    files.resize(kept);
    return files;
}

std::vector<FileKind> FileTally::Kinds() const {
    std::vector<FileKind> kinds;
    kinds.reserve(shortKinds_.size() + kinds_.size() + 1);
    for (const auto& [name, totals] : kinds_)
        kinds.push_back(FileKind{BytesToText(name), false, totals.size, totals.storedSize,
                                 totals.occupiedSize, totals.count});
    for (const auto& [packed, totals] : shortKinds_)
        kinds.push_back(FileKind{BytesToText(Unpack(packed)), false, totals.size, totals.storedSize,
                                 totals.occupiedSize, totals.count});
    std::sort(kinds.begin(), kinds.end(), [](const FileKind& a, const FileKind& b) {
        if (a.occupiedSize != b.occupiedSize) return a.occupiedSize > b.occupiedSize;
        return a.name < b.name;
    });
    if (rest_.count > 0)
        kinds.push_back(
            FileKind{Text(), true, rest_.size, rest_.storedSize, rest_.occupiedSize, rest_.count});
    return kinds;
}
