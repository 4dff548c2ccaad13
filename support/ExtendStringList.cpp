#include "support/ExtendStringList.h"

#include "platform/FileIO.h"
#include "platform/FileSize.h"
#include "platform/NameCodec.h"
#include "support/LineFileWriter.h"
#include "support/TextHelpers.h"

#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

bool IsComment(TextView line) {
    return line.size() >= 2 && line[0] == u'/' && line[1] == u'/';
}

Text KeyForm(const Text& text) {
    return UpperText(TrimBlanks(text));
}

// Cuts a stream of code units into the store's lines: a line ends at CR, LF or NUL; one LF
// right after a CR belongs to the same break; a NUL ends the text.
class LineSplitter {
  public:
    explicit LineSplitter(LineStore& lines) : lines_(lines) {}

    // False once a NUL has ended the text; the caller then stops feeding.
    bool Feed(const char16_t* units, size_t count) {
        size_t start = 0;
        if (afterCr_ && count != 0 && units[0] == u'\n') start = 1;
        afterCr_ = false;
        for (size_t i = start; i < count; ++i) {
            const char16_t c = units[i];
            if (c != u'\r' && c != u'\n' && c != 0) continue;
            lines_.AppendToOpenLine(TextView(units + start, i - start));
            if (c == 0) {
                Finish();
                return false;
            }
            lines_.CloseLine();
            if (c == u'\r') {
                if (i + 1 == count) {
                    afterCr_ = true;
                } else if (units[i + 1] == u'\n') {
                    ++i;
                }
            }
            start = i + 1;
        }
        lines_.AppendToOpenLine(TextView(units + start, count - start));
        return true;
    }

    // A last line without a break; a break at the very end adds no empty line.
    void Finish() {
        if (lines_.HasOpenLine()) lines_.CloseLine();
    }

  private:
    LineStore& lines_;
    bool afterCr_ = false;
};

} // namespace

Text ExtendStringList::LineAt(int32_t index) const {
    if (index < 0 || index >= Count()) return Text();
    return Text(Lines[static_cast<size_t>(index)]);
}

int32_t ExtendStringList::Add(TextView line) {
    return static_cast<int32_t>(Lines.Add(line));
}

void ExtendStringList::Insert(int32_t index, TextView line) {
    if (index < 0 || index > Count()) throw std::out_of_range("line index out of range");
    Lines.Insert(static_cast<size_t>(index), line);
}

Text ExtendStringList::Replace(int32_t index, TextView line) {
    if (index < 0 || index >= Count()) return Text();
    Text replaced(line); // the line may be a view into the store itself
    Lines.Replace(static_cast<size_t>(index), replaced);
    return replaced;
}

int32_t ExtendStringList::IndexOf(const Text& text) const {
    Text wanted = UpperText(text);
    for (int32_t i = 0; i < Count(); ++i)
        if (UpperText(Text(Lines[static_cast<size_t>(i)])) == wanted) return i;
    return -1;
}

int32_t ExtendStringList::FindKey(const Text& key) const {
    Text wanted = KeyForm(key);
    for (int32_t i = 0; i < Count(); ++i) {
        const TextView line = Lines[static_cast<size_t>(i)];
        if (IsComment(line)) continue;
        if (KeyForm(SplitNameValue(Text(line))) == wanted) return i;
    }
    return -1;
}

Text ExtendStringList::ValueOf(const Text& key, const Text& fallback) const {
    int32_t index = FindKey(key);
    if (index < 0) return fallback;
    return ValueOfPair(LineAt(index));
}

int32_t ExtendStringList::IntValueOf(const Text& key, int32_t fallback) const {
    int32_t index = FindKey(key);
    if (index < 0) return fallback;
    int32_t value = 0;
    return TextToInt(ValueOfPair(LineAt(index)), &value) ? value : fallback;
}

bool ExtendStringList::SetValue(const Text& key, const Text& value) {
    int32_t index = FindKey(key);
    Text line = JoinNameValue(key, value);
    if (index < 0)
        Add(line);
    else
        Lines.Replace(static_cast<size_t>(index), line);
    return true;
}

bool ExtendStringList::SetIntValue(const Text& key, int32_t value) {
    return SetValue(key, IntToText(value));
}

void ExtendStringList::SplitIntoLines(const Text& separator, const Text& text) {
    Clear();
    if (separator.empty()) {
        if (!text.empty()) Add(text);
        return;
    }
    // One scan instead of re-copying the remainder per piece.
    const TextView all(text);
    size_t start = 0;
    while (start < all.size()) {
        size_t at = all.find(separator, start);
        if (at == TextView::npos) {
            Add(all.substr(start));
            break;
        }
        Add(all.substr(start, at - start));
        start = at + separator.size();
    }
}

bool ExtendStringList::LoadFromFile(const Text& path) {
    FilePath = path;
    Clear();
    const std::string bytesPath = TextToBytes(path);
    FileReader reader;
    if (!reader.Open(bytesPath)) return false;
    // The size, when the file tells it, lets a very long line find its room at once.
    const int64_t fileSize = FileSizeOf(bytesPath);
    try {
        LineSplitter splitter(Lines);
        static constexpr size_t kChunk = 1 << 16;
        std::unique_ptr<char[]> chunk(new char[kChunk + 1]);
        std::unique_ptr<char16_t[]> units(new char16_t[kChunk / 2 + 1]);
        auto byteAt = [&chunk](size_t k) { return static_cast<unsigned char>(chunk[k]); };
        size_t carried = 0; // the odd byte of a code unit split across two reads
        int64_t done = 0;
        bool atStart = true;
        for (;;) {
            if (fileSize > done) Lines.ExpectUnits(static_cast<size_t>(fileSize - done) / 2);
            long got = reader.Read(chunk.get() + carried, kChunk);
            if (got < 0) {
                Clear();
                return false;
            }
            if (got == 0) break;
            done += got;
            size_t size = carried + static_cast<size_t>(got);
            size_t i = 0;
            if (atStart && size >= 2) {
                atStart = false;
                if (byteAt(0) == 0xFF && byteAt(1) == 0xFE) i = 2;
            }
            size_t count = 0;
            for (; i + 1 < size; i += 2)
                units[count++] = static_cast<char16_t>(byteAt(i) | byteAt(i + 1) << 8);
            if (!splitter.Feed(units.get(), count)) {
                Lines.ExpectUnits(0);
                return true;
            }
            carried = size - i;
            if (carried != 0) chunk[0] = chunk[i];
        }
        splitter.Finish();
        Lines.ExpectUnits(0);
    } catch (const std::bad_alloc&) {
        // A file too large to hold reads as no file at all.
        Clear();
        errno = ENOMEM;
        return false;
    }
    return true;
}

bool ExtendStringList::SaveToFile(const Text& path) {
    FilePath = path;
    LineFileWriter writer;
    if (!writer.Open(path)) return false;
    for (TextView line : Lines)
        if (!writer.Write(line)) return false;
    return writer.Commit();
}
