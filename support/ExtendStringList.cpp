#include "support/ExtendStringList.h"

#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "support/TextHelpers.h"

#include <new>
#include <stdexcept>
#include <string>

namespace {

bool IsComment(const Text& line) {
    return line.size() >= 2 && line[0] == u'/' && line[1] == u'/';
}

Text KeyForm(const Text& text) {
    return UpperText(TrimBlanks(text));
}

// Cuts a stream of code units into lines: a line ends at CR, LF or NUL; one LF right after a
// CR belongs to the same break; a NUL ends the text.
class LineSplitter {
  public:
    explicit LineSplitter(std::vector<Text>& lines) : lines_(lines) {}

    // False once a NUL has ended the text; the caller then stops feeding.
    bool Feed(char16_t c) {
        if (c == 0) {
            Finish();
            return false;
        }
        bool lfAfterCr = afterCr_ && c == u'\n';
        afterCr_ = c == u'\r';
        if (lfAfterCr) return true;
        if (c == u'\r' || c == u'\n') {
            lines_.push_back(std::move(line_));
            line_.clear();
        } else {
            line_ += c;
        }
        return true;
    }

    // A last line without a break; a break at the very end adds no empty line.
    void Finish() {
        if (!line_.empty()) lines_.push_back(std::move(line_));
        line_.clear();
    }

  private:
    std::vector<Text>& lines_;
    Text line_;
    bool afterCr_ = false;
};

} // namespace

Text ExtendStringList::LineAt(int32_t index) const {
    if (index < 0 || index >= Count()) return Text();
    return Lines[static_cast<size_t>(index)];
}

int32_t ExtendStringList::Add(const Text& line) {
    Lines.push_back(line);
    return Count() - 1;
}

int32_t ExtendStringList::Add(Text&& line) {
    Lines.push_back(std::move(line));
    return Count() - 1;
}

void ExtendStringList::Insert(int32_t index, const Text& line) {
    if (index < 0 || index > Count()) throw std::out_of_range("line index out of range");
    Lines.insert(Lines.begin() + index, line);
}

void ExtendStringList::Delete(int32_t index) {
    if (index < 0 || index >= Count()) throw std::out_of_range("line index out of range");
    Lines.erase(Lines.begin() + index);
}

Text ExtendStringList::Replace(int32_t index, const Text& line) {
    if (index < 0 || index >= Count()) return Text();
    Lines[static_cast<size_t>(index)] = line;
    return line;
}

int32_t ExtendStringList::IndexOf(const Text& text) const {
    Text wanted = UpperText(text);
    for (int32_t i = 0; i < Count(); ++i)
        if (UpperText(Lines[static_cast<size_t>(i)]) == wanted) return i;
    return -1;
}

int32_t ExtendStringList::FindKey(const Text& key) const {
    Text wanted = KeyForm(key);
    for (int32_t i = 0; i < Count(); ++i) {
        const Text& line = Lines[static_cast<size_t>(i)];
        if (IsComment(line)) continue;
        if (KeyForm(SplitNameValue(line)) == wanted) return i;
    }
    return -1;
}

Text ExtendStringList::ValueOf(const Text& key, const Text& fallback) const {
    int32_t index = FindKey(key);
    if (index < 0) return fallback;
    return ValueOfPair(Lines[static_cast<size_t>(index)]);
}

int32_t ExtendStringList::IntValueOf(const Text& key, int32_t fallback) const {
    int32_t index = FindKey(key);
    if (index < 0) return fallback;
    int32_t value = 0;
    return TextToInt(ValueOfPair(Lines[static_cast<size_t>(index)]), &value) ? value : fallback;
}

bool ExtendStringList::SetValue(const Text& key, const Text& value) {
    int32_t index = FindKey(key);
    Text line = JoinNameValue(key, value);
    if (index < 0)
        Add(std::move(line));
    else
        Lines[static_cast<size_t>(index)] = std::move(line);
    return true;
}

bool ExtendStringList::SetIntValue(const Text& key, int32_t value) {
    return SetValue(key, IntToText(value));
}

Text ExtendStringList::JoinLines(const Text& separator) const {
    size_t size = 0;
    for (const Text& line : Lines) size += line.size() + separator.size();
    Text joined;
    joined.reserve(size);
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (i > 0) joined += separator;
        joined += Lines[i];
    }
    return joined;
}

void ExtendStringList::SplitIntoLines(const Text& separator, const Text& text) {
    Clear();
    if (separator.empty()) {
        if (!text.empty()) Add(text);
        return;
    }
    // One scan instead of re-copying the remainder per piece.
    size_t start = 0;
    while (start < text.size()) {
        size_t at = text.find(separator, start);
        if (at == Text::npos) {
            Add(text.substr(start));
            break;
        }
        Add(text.substr(start, at - start));
        start = at + separator.size();
    }
}

bool ExtendStringList::LoadFromFile(const Text& path) {
    FilePath = path;
    Clear();
    FileReader reader;
    if (!reader.Open(TextToBytes(path))) return false;
    try {
        LineSplitter splitter(Lines);
        static constexpr size_t kChunk = 1 << 16;
        std::string chunk(kChunk + 1, '\0');
        auto byteAt = [&chunk](size_t k) { return static_cast<unsigned char>(chunk[k]); };
        size_t carried = 0; // the odd byte of a code unit split across two reads
        bool atStart = true;
        for (;;) {
            long got = reader.Read(chunk.data() + carried, kChunk);
            if (got < 0) {
                Clear();
                return false;
            }
            if (got == 0) break;
            size_t size = carried + static_cast<size_t>(got);
            size_t i = 0;
            if (atStart && size >= 2) {
                atStart = false;
                if (byteAt(0) == 0xFF && byteAt(1) == 0xFE) i = 2;
            }
            for (; i + 1 < size; i += 2)
                if (!splitter.Feed(static_cast<char16_t>(byteAt(i) | byteAt(i + 1) << 8)))
                    return true;
            carried = size - i;
            if (carried != 0) chunk[0] = chunk[i];
        }
        splitter.Finish();
    } catch (const std::bad_alloc&) {
        // A file too large to hold reads as no file at all.
        Clear();
        Lines.shrink_to_fit();
        return false;
    }
    return true;
}

bool ExtendStringList::SaveToFile(const Text& path) {
    FilePath = path;
    size_t units = 1;
    for (const Text& line : Lines) units += line.size() + 2;
    std::string bytes(units * 2, '\0');
    char* out = bytes.data();
    auto put = [&out](char16_t unit) {
        *out++ = static_cast<char>(unit & 0xFF);
        *out++ = static_cast<char>(unit >> 8);
    };
    put(0xFEFF);
    for (const Text& line : Lines) {
        for (char16_t unit : line) put(unit);
        put(u'\r');
        put(u'\n');
    }
    return SaveWholeFile(TextToBytes(path), bytes);
}
