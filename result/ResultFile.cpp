#include "result/ResultFile.h"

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

Text ClockText(const LocalTime& time) {
    return Digits(time.hour, 2) + u":" + Digits(time.minute, 2) + u":" + Digits(time.second, 2);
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
        if (shape[i] == u'0' ? line[i] < u'0' || line[i] > u'9' : line[i] != shape[i]) return false;
    if (header != nullptr) {
        header->date = Text(line.substr(0, 10));
        header->startTime = Text(line.substr(11, 8));
        header->endTime = Text(line.substr(20, 8));
    }
    return true;
}

bool HeaderSeconds(const ResultHeader& header, int64_t* start, int64_t* end) {
    const Text line = header.date + u"," + header.startTime + u"," + header.endTime;
    if (!ParseHeader(line)) return false;
    const auto number = [&](size_t at, size_t digits) {
        int value = 0;
        for (size_t k = at; k < at + digits; ++k) value = value * 10 + (line[k] - u'0');
        return value;
    };
    LocalTime began{number(0, 4),  number(5, 2),  number(8, 2),
                    number(11, 2), number(14, 2), number(17, 2)};
    LocalTime ended = began;
    ended.hour = number(20, 2);
    ended.minute = number(23, 2);
    ended.second = number(26, 2);
    if (header.endTime < header.startTime) ++ended.day;
    return SecondsAtLocal(began, start) && SecondsAtLocal(ended, end);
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
