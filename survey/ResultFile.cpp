#include "survey/ResultFile.h"

#include "platform/Console.h"
#include "platform/NameCodec.h"
#include "support/ControlCharacters.h"
#include "support/EscapedText.h"
#include "support/TextHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kPieceBytes = size_t{1} << 20;
constexpr size_t kSmallestPiece = 4096;

bool IsDigit(char16_t u) {
    return u >= u'0' && u <= u'9';
}

Text ClockText(const LocalTime& time) {
    return Digits(time.hour, 2) + u":" + Digits(time.minute, 2) + u":" + Digits(time.second, 2);
}

// A whole number of at most `digits` digits, and no sign.
bool ParseDigits(TextView field, size_t digits, int64_t* value) {
    if (field.empty() || field.size() > digits) return false;
    int64_t n = 0;
    for (char16_t u : field) {
        if (!IsDigit(u)) return false;
        n = n * 10 + (u - u'0');
    }
    *value = n;
    return true;
}

bool ParseSize(TextView field, double* value) {
    int64_t whole = 0;
    if (ParseDigits(field, 15, &whole)) {
        *value = static_cast<double>(whole);
        return true;
    }
    // Sizes of 10^15 and more are written in general notation. The cap's fifteen digits round
    // up, so it reads back a little above itself; anything beyond is an edited or damaged line.
    static const double most = TextToFloatDef(FloatToText(kMostLineSize), kMostLineSize);
    if (field.empty() || !(IsDigit(field[0]))) return false;
    *value = TextToFloatDef(Text(field), std::nan(""));
    return *value >= 0 && *value <= most && *value == std::floor(*value);
}

} // namespace

Text HeaderStart(const LocalTime& time) {
    return Digits(time.year, 4) + u"." + Digits(time.month, 2) + u"." + Digits(time.day, 2) + u"," +
           ClockText(time) + u",";
}

Text HeaderEnd(const LocalTime& time) {
    return ClockText(time);
}

bool ParseHeader(TextView line, ResultHeader* header) {
    static const char16_t kShape[] = u"0000.00.00,00:00:00,00:00:00";
    const TextView shape(kShape);
    if (line.size() != shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == u'0' ? !IsDigit(line[i]) : line[i] != shape[i]) return false;
    if (header != nullptr) {
        header->date = Text(line.substr(0, 10));
        header->startTime = Text(line.substr(11, 8));
        header->endTime = Text(line.substr(20, 8));
    }
    return true;
}

void AppendDepthPrefix(Text& out, int32_t depth) {
    AppendIntText(out, depth);
    out += u',';
}

bool ReadDepth(TextView line, int32_t* depth, TextView* rest) {
    const size_t comma = line.find(u',');
    if (rest != nullptr) *rest = comma == TextView::npos ? TextView() : line.substr(comma + 1);
    return TextToInt(Text(line.substr(0, comma)), depth) && *depth >= 0;
}

int32_t StrictDepth(TextView line, TextView* rest) {
    const size_t comma = line.find(u',');
    int64_t depth = 0;
    if (comma == TextView::npos || !ParseDigits(line.substr(0, comma), 10, &depth) ||
        depth > std::numeric_limits<int32_t>::max())
        return -1;
    *rest = line.substr(comma + 1);
    return static_cast<int32_t>(depth);
}

void AppendNameForLine(Text& out, TextView name) {
    const size_t at = out.size();
    out += name;
    CarryControls(out, at);
}

std::string CappedSizesNote(int64_t folders) {
    static_assert(kMostLineSize == 0x1p63, "the note names the cap");
    return "sizes capped at 8 EiB (2^63 bytes) in " + std::to_string(folders) +
           (folders == 1 ? " folder" : " folders");
}

bool ParseFolderLine(TextView rest, FolderInfo* info, const char** why) {
    const char* unused = nullptr;
    const char*& reason = why != nullptr ? *why : unused;
    // The numbers never hold " > ", a Linux name may: the name ends at the last one.
    const size_t cut = rest.rfind(u" > ");
    if (cut == TextView::npos || cut == 0) {
        reason = "no name and figures";
        return false;
    }
    TextView numbers = rest.substr(cut + 3);
    TextView fields[11];
    for (int k = 0; k < 11; ++k) {
        const size_t slash = numbers.find(u'/');
        if ((slash == TextView::npos) != (k == 10)) {
            reason = "not eleven figures";
            return false;
        }
        fields[k] = numbers.substr(0, slash);
        if (k < 10) numbers.remove_prefix(slash + 1);
    }
    double* sizes[] = {&info->totalSize,           &info->totalStoredSize,
                       &info->totalOccupiedSize,   &info->subfolderSize,
                       &info->subfolderStoredSize, &info->subfolderOccupiedSize};
    for (int k = 0; k < 6; ++k) {
        if (!ParseSize(fields[k], sizes[k])) {
            reason = "a size that is no whole number from 0 to 2^63";
            return false;
        }
    }
    int32_t* counts[] = {&info->fileCount, &info->totalFileCount, &info->folderCount,
                         &info->totalFolderCount};
    int64_t value = 0;
    for (int k = 0; k < 4; ++k) {
        if (!ParseDigits(fields[6 + k], 10, &value) ||
            value > std::numeric_limits<int32_t>::max()) {
            reason = "a count that is no whole number from 0 to 2^31 - 1";
            return false;
        }
        *counts[k] = static_cast<int32_t>(value);
    }
    if (!ParseDigits(fields[10], 10, &value) || value > std::numeric_limits<uint32_t>::max()) {
        reason = "attribute bits out of range";
        return false;
    }
    info->attributes = static_cast<uint32_t>(value);
    info->name = Text(rest.substr(0, cut));
    return true;
}

bool ResultFileReader::Open(const std::string& path) {
    failure_.clear();
    if (!file_.Open(path)) {
        failure_ = ReasonText(errno);
        return false;
    }
    // A small file gets a piece of its size (and a byte more, to see its end in one read), so
    // reading many small files stays cheap; a large file, a pipe or a device the full piece.
    const int64_t known = file_.RegularSize();
    at_ = size_ = 0;
    filled_ = false;
    MakeRoom(known >= 0 && static_cast<uint64_t>(known) < kPieceBytes
                 ? std::max(kSmallestPiece, static_cast<size_t>(known) + 1)
                 : kPieceBytes);
    ended_ = false;
    empty_ = true;
    lineNumber_ = 0;
    pending_.clear();
    if (!Fill()) return failure_.empty();
    // The mark tells the forms apart; a UTF-8 file may carry one too.
    utf16_ = size_ >= 2 && buffer_[0] == '\xFF' && buffer_[1] == '\xFE';
    if (utf16_)
        at_ = 2;
    else if (size_ >= 3 && std::memcmp(buffer_.get(), "\xEF\xBB\xBF", 3) == 0)
        at_ = 3;
    if (!Fill()) return failure_.empty();
    empty_ = at_ == size_;
    return true;
}

// A buffer of at least `room` bytes, keeping the unread bytes at its front. Not filled in
// first: only the pages a small file touches are ever mapped.
void ResultFileReader::MakeRoom(size_t room) {
    if (buffer_ && room_ >= room) return;
    std::unique_ptr<char[]> bigger(new char[room]);
    if (size_ > 0) std::memcpy(bigger.get(), buffer_.get(), size_);
    buffer_ = std::move(bigger);
    room_ = room;
}

// Moves what is left of the piece to the front and reads more after it; false when nothing is
// left at all.
bool ResultFileReader::Fill() {
    if (at_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + at_, size_ - at_);
        size_ -= at_;
        at_ = 0;
    }
    // A file that grew past the size it had when opened is read on in full pieces.
    if (filled_) MakeRoom(kPieceBytes);
    while (!ended_ && size_ < 4) {
        const size_t want = room_ - size_;
        const long got = file_.Read(buffer_.get() + size_, want);
        if (got < 0) {
            failure_ = ReasonText(errno);
            return false;
        }
        if (got == 0) ended_ = true;
        filled_ = static_cast<size_t>(got) == want;
        size_ += static_cast<size_t>(got);
    }
    return size_ > 0;
}

void ResultFileReader::Decode(const std::string& bytes, Text* line) const {
    line->clear();
    if (utf16_) {
        line->resize(bytes.size() / 2);
        std::memcpy(line->data(), bytes.data(), line->size() * 2);
        if (!line->empty() && line->back() == u'\r') line->pop_back();
        CarryControls(*line);
    } else {
        AppendBytesAsText(bytes, *line);
        if (!line->empty() && line->back() == u'\r') line->pop_back();
        UndoEscapes(*line);
    }
}

bool ResultFileReader::Next(Text* line, bool* cut) {
    if (!failure_.empty()) return false;
    pending_.clear();
    const size_t unit = utf16_ ? 2 : 1;
    for (;;) {
        if (size_ - at_ < unit && (ended_ || !Fill() || size_ - at_ < unit)) {
            if (!failure_.empty()) return false;
            // The last piece, without a line end (a stray odd byte included).
            pending_.append(buffer_.get() + at_, size_ - at_);
            at_ = size_;
            if (pending_.empty()) return false;
            ++lineNumber_;
            *cut = true;
            Decode(pending_, line);
            return true;
        }
        const char* start = buffer_.get() + at_;
        size_t end = at_;
        bool found = false;
        if (utf16_) {
            // A line ends at the code unit 0A 00, always at an even distance from its start.
            for (; end + 1 < size_; end += 2) {
                if (buffer_[end] == '\n' && buffer_[end + 1] == '\0') {
                    found = true;
                    break;
                }
            }
        } else {
            const void* at = std::memchr(start, '\n', size_ - at_);
            found = at != nullptr;
            end = found ? static_cast<size_t>(static_cast<const char*>(at) - buffer_.get()) : size_;
        }
        pending_.append(start, end - at_);
        at_ = found ? end + unit : end;
        if (pending_.size() > kMostResultLineBytes) {
            failure_ = "line " + std::to_string(lineNumber_ + 1) +
                       " is longer than any line of a result can be";
            return false;
        }
        if (found) {
            ++lineNumber_;
            *cut = false;
            Decode(pending_, line);
            return true;
        }
    }
}
