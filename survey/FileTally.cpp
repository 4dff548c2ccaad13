#include "survey/FileTally.h"

#include "platform/NameCodec.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>

namespace {

// Orders the largest first, equal sizes by path, so a merged tally does not depend on which
// thread met which file first.
bool Larger(const TalliedFile& a, const TalliedFile& b) {
    if (a.occupiedSize != b.occupiedSize) return a.occupiedSize > b.occupiedSize;
    return a.path < b.path;
}

// The kind of `name` into `key`: its extension from the last dot on, folded to lower case;
// empty for none, a name that starts with its only dot (".bashrc") or ends with it.
void KindOf(std::string_view name, std::string& key) {
    key.clear();
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size() ||
        name.size() - dot > FileTally::kLongestExtension)
        return;
    const std::string_view extension = name.substr(dot);
    bool ascii = true;
    for (const char c : extension) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) ascii = false;
        key += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
    }
    if (ascii) return;
    // Beyond ASCII the case folds by Unicode's rules; bytes that are no UTF-8 stay as they are.
    Text text = BytesToText(extension);
    Text folded(text.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), text.data(),
                      static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return;
    folded.resize(static_cast<size_t>(length));
    key = TextToBytes(folded);
}

} // namespace

void FileTally::AddLarge(const Text& folder, std::string_view name, double size, double storedSize,
                         double occupiedSize) {
    TalliedFile file{folder, size, storedSize, occupiedSize};
    AppendBytesAsText(name, file.path);
    Keep(std::move(file));
}

void FileTally::Keep(TalliedFile file) {
    if (largest_ == 0) return;
    if (heap_.size() == largest_) {
        if (!Larger(file, heap_.front())) return;
        std::pop_heap(heap_.begin(), heap_.end(), Larger);
        heap_.back() = std::move(file);
    } else {
        heap_.push_back(std::move(file));
    }
    std::push_heap(heap_.begin(), heap_.end(), Larger);
}

void FileTally::AddKind(std::string_view name, double size, double storedSize,
                        double occupiedSize) {
    ++files_;
    KindOf(name, key_);
    AddTotals(key_, Totals{size, storedSize, occupiedSize, 1});
}

void FileTally::AddTotals(const std::string& kind, const Totals& totals) {
    auto found = kinds_.find(kind);
    if (found == kinds_.end()) {
        if (kinds_.size() >= kMostKinds) {
            rest_.size += totals.size;
            rest_.storedSize += totals.storedSize;
            rest_.occupiedSize += totals.occupiedSize;
            rest_.count += totals.count;
            return;
        }
        found = kinds_.emplace(kind, Totals()).first;
    }
    Totals& sum = found->second;
    sum.size += totals.size;
    sum.storedSize += totals.storedSize;
    sum.occupiedSize += totals.occupiedSize;
    sum.count += totals.count;
}

void FileTally::Merge(const FileTally& other) {
    files_ += other.files_;
    for (const TalliedFile& file : other.heap_) Keep(file);
    // In name order, so which kinds fit the table does not depend on hashing.
    std::vector<const std::pair<const std::string, Totals>*> kinds;
    kinds.reserve(other.kinds_.size());
    for (const auto& kind : other.kinds_) kinds.push_back(&kind);
    std::sort(kinds.begin(), kinds.end(), [](auto* a, auto* b) { return a->first < b->first; });
    for (const auto* kind : kinds) AddTotals(kind->first, kind->second);
    rest_.size += other.rest_.size;
    rest_.storedSize += other.rest_.storedSize;
    rest_.occupiedSize += other.rest_.occupiedSize;
    rest_.count += other.rest_.count;
}

std::vector<TalliedFile> FileTally::LargestFiles() const {
    std::vector<TalliedFile> files = heap_;
    std::sort(files.begin(), files.end(), Larger);
    return files;
}

std::vector<FileKind> FileTally::Kinds() const {
    std::vector<FileKind> kinds;
    kinds.reserve(kinds_.size() + 1);
    for (const auto& [name, totals] : kinds_)
        kinds.push_back(FileKind{BytesToText(name), false, totals.size, totals.storedSize,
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
