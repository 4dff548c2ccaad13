#include "survey/ResultReader.h"

#include "platform/Console.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "support/PersonText.h"
#include "support/TextHelpers.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

bool IsDigit(char16_t u) {
    return u >= u'0' && u <= u'9';
}

// "yyyy.mm.dd,hh:nn:ss,hh:nn:ss"
bool IsHeader(TextView line) {
    // A 0 stands for any digit and every other character for itself. Only the shape is compared,
    // not whether the date or the times exist.
    static const char16_t kShape[] = u"0000.00.00,00:00:00,00:00:00";
    const TextView shape(kShape);
    if (line.size() != shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == u'0' ? !IsDigit(line[i]) : line[i] != shape[i]) return false;
    return true;
}

// A field of up to 15 digits is summed as an integer, which a double holds exactly. Anything else,
// such as a field with a point or an exponent, goes to TextToFloatDef, with NaN as the sign that
// it is no number.
bool ParseSize(TextView field, double* value) {
    if (field.empty()) return false;
    if (field.size() <= 15) {
        uint64_t n = 0;
        size_t i = 0;
        while (i < field.size() && IsDigit(field[i])) n = n * 10 + (field[i++] - u'0');
        if (i == field.size()) {
            *value = static_cast<double>(n);
            return true;
        }
    }
    // Sizes of 10^15 and more are written in general notation.
    *value = TextToFloatDef(Text(field), std::nan(""));
    return !std::isnan(*value);
}

// Ten digits at most keep n below 10^10, so the sum cannot overflow before the range is checked.
// An empty field and a lone "-" both fail. On a range failure *value has already been written, so
// callers must use it only after true.
bool ParseWhole(TextView field, int64_t low, int64_t high, int64_t* value) {
    size_t i = 0;
    const bool negative = !field.empty() && field[0] == u'-';
    if (negative) ++i;
    if (i == field.size() || field.size() - i > 10) return false;
    int64_t n = 0;
    for (; i < field.size(); ++i) {
        if (!IsDigit(field[i])) return false;
        n = n * 10 + (field[i] - u'0');
    }
    *value = negative ? -n : n;
    return *value >= low && *value <= high;
}

// The depth before the first ","; -1 when there is none to read.
int32_t DepthOf(TextView line, size_t* comma) {
    *comma = line.find(u',');
    int64_t depth = 0;
    // At most six characters may stand before the comma. The test for "-" is there for "-0", which
    // ParseWhole would take as 0.
    if (*comma == TextView::npos || *comma > 6 ||
        !ParseWhole(line.substr(0, *comma), 0, SurveyResult::kMaxDepth, &depth) || line[0] == u'-')
        return -1;
    return static_cast<int32_t>(depth);
}

// The ten numbers and the attribute bits after a name's " > ".
bool ParseNumbers(TextView rest, FolderInfo* info) {
    TextView fields[11];
    for (int k = 0; k < 11; ++k) {
        const size_t slash = rest.find(u'/');
        // Exactly ten slashes are accepted: one missing before the last field fails, and so does
        // one left over in it.
        if ((slash == TextView::npos) != (k == 10)) return false;
        fields[k] = rest.substr(0, slash);
        if (k < 10) rest.remove_prefix(slash + 1);
    }
    // The order of these pointers is the order of the fields in the line; so is that of the counts
    // below.
    double* sizes[] = {&info->totalSize,           &info->totalStoredSize,
                       &info->totalOccupiedSize,   &info->subfolderSize,
                       &info->subfolderStoredSize, &info->subfolderOccupiedSize};
    for (int k = 0; k < 6; ++k)
        if (!ParseSize(fields[k], sizes[k])) return false;
    int32_t* counts[] = {&info->fileCount, &info->totalFileCount, &info->folderCount,
                         &info->totalFolderCount};
    int64_t value = 0;
    for (int k = 0; k < 4; ++k) {
        // Negative counts are let through here; Finish leaves a negative folder count of the root
        // out of its comparison.
        if (!ParseWhole(fields[6 + k], INT32_MIN, INT32_MAX, &value)) return false;
        *counts[k] = static_cast<int32_t>(value);
    }
    if (!ParseWhole(fields[10], 0, UINT32_MAX, &value)) return false;
    info->attributes = static_cast<uint32_t>(value);
    return true;
}

// Only one of the three kinds of size is kept per folder. What the folder holds itself is derived:
// a total of 1000 with 700 in subfolders leaves 300 as own.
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

// A raw control character in a name is held as result files carry it, 0xDC00 + code, so the
// UTF-8 lines and the file give the same name.
void CarryControls(Text& line) {
    for (char16_t& u : line)
        if (u < 0x20 || u == 0x7F) u = static_cast<char16_t>(0xDC00 + u);
}

} // namespace

ResultReader::ResultReader(SurveyResult& result, SizeKind kind, ResultReadReport& report)
    : result_(result), kind_(kind), report_(report) {}

// Past kMaxNotes further notes are dropped, while the counters in the report go on, so the counts
// and not the notes tell how much was wrong.
void ResultReader::Note(const std::string& text) {
    if (report_.notes.size() < kMaxNotes) report_.notes.push_back({lineNumber_, text});
}

// Starts at depth 1, so the surveyed folder's own path is left out. The stored names bring their
// "/" with them: "a/" in the chain and the name "b/" at depth 2 give "a/b".
std::string ResultReader::PathBelow(size_t depth, TextView name) const {
    Text path;
    for (size_t d = 1; d < depth && d < chain_.size(); ++d)
        path += result_.Name(result_.At(chain_[d]));
    path += name;
    if (!path.empty() && path.back() == u'/') path.pop_back();
    return PersonText(path);
}

// The line is counted before anything else, so notes carry the right number. `cut` is true for a
// last line without a line feed.
void ResultReader::AddLine(TextView line, bool cut) {
    ++lineNumber_;
    if (!report_.failure.empty()) return;
    if (lineNumber_ == 1) {
        AddHeader(line);
        return;
    }
    // A blank line, or the header of a survey appended to this one (whose folders are then
    // told as seen before), is no folder line to complain about.
    if (line.empty() || IsHeader(line)) return;
    AddFolder(line, cut);
}

void ResultReader::AddHeader(TextView line) {
    if (!IsHeader(line)) {
        report_.failure = "not a result: no header line";
        return;
    }
    // The checked shape fixes these offsets: the commas stand at 10 and 19.
    result_.date = Text(line.substr(0, 10));
    result_.startTime = Text(line.substr(11, 8));
    result_.endTime = Text(line.substr(20, 8));
}

void ResultReader::AddFolder(TextView line, bool lastPiece) {
    // Lines skipped further down are counted too, since Finish compares this number with the
    // folder count the root line tells.
    ++folderLines_;
    size_t comma = 0;
    const int32_t depth = DepthOf(line, &comma);
    // skipBelow_ is the depth of a folder that was left out, or -1. With 3, lines of depth 4 and
    // more belong to that folder and are dropped; the next line of depth 3 or less ends the
    // skipping and is read as usual.
    if (skipBelow_ >= 0) {
        if (depth > skipBelow_) {
            ++report_.skippedBelow;
            return;
        }
        skipBelow_ = -1;
    }
    // The last " > " is the separator, since a name may hold one itself: in "2,a > b/ > ..." the
    // name is "a > b/".
    const size_t cut = line.rfind(u" > ");
    FolderInfo info;
    // The order of the tests matters: a depth of 0 or more proves that comma is a real position
    // before it is subtracted. The name must not be empty, a folder may lie at most one level
    // below the line accepted before it, and depth 0 is accepted only once.
    const bool parsed =
        depth >= 0 && cut != TextView::npos && cut > comma + 1 &&
        cut - comma - 1 <= SurveyResult::kMaxName && ParseNumbers(line.substr(cut + 3), &info) &&
        static_cast<size_t>(depth) <= chain_.size() && (depth > 0 || chain_.empty());
    if (chain_.empty() && !parsed) {
        report_.failure = "not a result: its first folder line does not parse";
        return;
    }
    const TextView name = line.substr(comma + 1, cut == TextView::npos ? 0 : cut - comma - 1);
    if (!parsed) {
        // A line broken off at the end of the file is not counted as bad: Finish reports the
        // result as cut short instead.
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
    folder.depth = static_cast<uint16_t>(depth);
    folder.parent = depth == 0 ? -1 : chain_[static_cast<size_t>(depth) - 1];
    const int32_t index = result_.Add(folder, name);
    // Add refuses a name its parent already has. The folders below the repeated one are skipped
    // too, or they would be taken for children of whatever chain_ holds at that depth.
    if (index < 0) {
        ++report_.duplicates;
        Note(PathBelow(static_cast<size_t>(depth), name) +
             ": the folder appears again; the first one counts");
        skipBelow_ = depth;
        return;
    }
    // Only the surveyed folder keeps its full FolderInfo, with all three kinds of size; Finish
    // needs its folder count.
    if (depth == 0) {
        info.name = Text(name);
        result_.root = std::move(info);
    }
    // Forgets the deeper folders of the branch just left: after depth 4, a line of depth 2 cuts
    // the chain to two entries and becomes the third.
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
    // The root's count leaves out the root itself, hence the + 1: a count of 9 asks for 10 lines.
    // With 10 lines of which one is a duplicate, seen is 9 and the result is told as cut short.
    const int64_t seen = folderLines_ - report_.duplicates;
    report_.cutShort = !ended || (result_.root.totalFolderCount >= 0 &&
                                  seen < int64_t{result_.root.totalFolderCount} + 1);
}

// Returns false exactly when report.failure is set. Folders go into `result` as they are read, so
// after a failure it may hold a part of them.
bool ReadResultFile(const std::string& path, SizeKind kind, SurveyResult& result,
                    ResultReadReport& report) {
    FileReader file;
    if (!file.Open(path)) {
        report.failure = ReasonText(errno);
        return false;
    }
    ResultReader reader(result, kind, report);
    std::string buffer(size_t{1} << 20, '\0');
    std::string bytes; // a UTF-8 line, or a line's UTF-16LE bytes
    Text line;
    bool first = true;
    bool utf16 = false;
    int64_t total = 0;
    while (true) {
        const long got = file.Read(buffer.data(), buffer.size());
        if (got < 0) {
            report.failure = ReasonText(errno);
            return false;
        }
        if (got == 0) break;
        size_t at = 0;
        const size_t size = static_cast<size_t>(got);
        if (first) {
            first = false;
            utf16 = size >= 2 && buffer[0] == '\xFF' && buffer[1] == '\xFE';
            if (utf16) at = 2;
        }
        total += got;
        while (at < size && report.failure.empty()) {
            const char* start = buffer.data() + at;
            const char* end = static_cast<const char*>(std::memchr(start, '\n', size - at));
            if (end == nullptr) {
                // No line feed in the rest of this piece: the start of the line waits in bytes for
                // the next one.
                bytes.append(start, size - at);
                break;
            }
            // In UTF-16LE a line feed is 0A 00: the 0A must sit at an even offset of the line.
            bytes.append(start, static_cast<size_t>(end - start) + 1);
            at = static_cast<size_t>(end - buffer.data()) + 1;
            line.clear();
            if (utf16) {
                // bytes already includes this 0A, so an odd size means an even offset. After "a"
                // (61 00) the size is 3 and the test goes on; for U+0A05, stored as 05 0A, it is 2
                // and the line continues.
                if (bytes.size() % 2 == 0) continue; // 0A as the high byte of a code unit
                if (at < size) {
                    // A unit such as U+010A is stored as 0A 01. Its second byte stays unread here
                    // and joins the line in the next round.
                    if (buffer[at] != '\0') continue;
                    ++at;
                } else {
                    // The 00 is in the next piece: read it first.
                    const long more = file.Read(buffer.data(), 1);
                    // The whole piece has been used, so its buffer may be overwritten. A byte
                    // other than 00 belongs to the line and must be added by hand, as the next
                    // Read replaces it.
                    if (more != 1 || buffer[0] != '\0') {
                        if (more == 1) {
                            bytes += buffer[0];
                            total += 1;
                        }
                        continue;
                    }
                    total += 1;
                }
                bytes.pop_back();
                line.resize(bytes.size() / 2);
                std::memcpy(line.data(), bytes.data(), line.size() * 2);
            } else {
                bytes.pop_back();
                AppendBytesAsText(bytes, line);
            }
            // Must come before CarryControls, which would turn the carriage return into 0xDC0D and
            // leave it at the end of the name or numbers.
            if (!line.empty() && line.back() == u'\r') line.pop_back();
            CarryControls(line);
            reader.AddLine(line);
            bytes.clear();
        }
        if (!report.failure.empty()) return false;
    }
    // A file of nothing but the two-byte mark counts as empty too.
    if (total == 0 || (utf16 && total == 2)) {
        report.failure = "empty";
        return false;
    }
    // Bytes left over are a last line without its line feed. It is still tried, as it may be
    // complete, but Finish then marks the result as cut short either way.
    const bool ended = bytes.empty();
    if (!ended) {
        line.clear();
        if (utf16) {
            line.resize(bytes.size() / 2);
            std::memcpy(line.data(), bytes.data(), line.size() * 2);
        } else {
            AppendBytesAsText(bytes, line);
        }
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        CarryControls(line);
        reader.AddLine(line, true);
    }
    reader.Finish(ended);
    return report.failure.empty();
}
