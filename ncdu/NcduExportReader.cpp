/*
 * Parses an export token by token and hands its entries to a visitor in the order they stand,
 * without building a tree. Read checks the version and metadata, then loops over arrays and
 * objects, with depth_ in place of recursion; ReadItem fills an NcduEntry from each object. A
 * false return stops the whole parse, and by then the visitor may already have had part of the
 * export. SizesOf and NameProblem work on a finished entry, and Read itself applies neither.
 */
#include "ncdu/NcduExportReader.h"

#include "platform/Clock.h"

#include <algorithm>
#include <limits>

namespace {

constexpr size_t kMostNameBytes = 1024;
constexpr uint64_t kMostSize = std::numeric_limits<uint64_t>::max();

} // namespace

// Anything not regular keeps the default sizes. With a cluster of 4096, size 10000 and dsize 4096
// are 5904 apart, so the file is sparse and stores 4096; size 5000 and dsize 4096 are 904 apart,
// so it stores 5000 and occupies 8192.
NcduSizes SizesOf(const NcduEntry& entry) {
    NcduSizes sizes;
    if (entry.notRegular) return sizes;
    // Sparse as the listing tells it: short of its size by a whole cluster, unless it is small
    // enough to live inline.
    const uint64_t size = entry.asize;
    const uint64_t blocks = entry.dsize;
    // blocks < size is tested before the subtraction, which would otherwise wrap in unsigned
    // arithmetic.
    const bool sparse =
        !(blocks == 0 && size <= kNcduCluster) && blocks < size && size - blocks >= kNcduCluster;
    sizes.size = size;
    sizes.stored = sparse ? blocks : size;
    // In clusters first: rounding the bytes up could wrap past 2^64.
    const uint64_t clusters =
        sizes.stored / kNcduCluster + (sizes.stored % kNcduCluster != 0 ? 1 : 0);
    // A double, because the clusters of a size near 2^64 can come to 2^64 itself, which uint64_t
    // cannot hold.
    sizes.occupied = static_cast<double>(clusters) * static_cast<double>(kNcduCluster);
    return sizes;
}

// Returns an empty string when the name will do. Whether a name was given is asked first, so a
// missing name and an empty one get different texts.
std::string NameProblem(const NcduEntry& entry) {
    const std::string& name = entry.name;
    if (!entry.named) return "an entry without a name";
    if (name.empty()) return "an empty name";
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
        name == "." || name == "..")
        return "a name that is no file name: \"" + name + "\"";
    if (name.size() > kMostNameBytes) return "a name longer than any file name";
    return {};
}

// Uses up the token even when it is the wrong one, so a caller cannot try another kind afterwards.
bool NcduExportReader::Expect(Token wanted, const char* what) {
    Token token;
    if (!lexer_.Next(&token)) return false;
    if (token == wanted) return true;
    return lexer_.Fail(token == Token::End ? std::string("the export is cut short")
                                           : std::string("expected ") + what);
}

bool NcduExportReader::ReadWhole(uint64_t* value, const char* what, uint64_t most) {
    Token token;
    if (!lexer_.Next(&token)) return false;
    if (token != Token::Number || !lexer_.WholeNumber(value, most))
        return lexer_.Fail(std::string(what) + " that is no whole number from 0 to " +
                           (most == JsonLexer::kMostWhole ? "2^63" : "2^64 - 1"));
    return true;
}

// A field only some exports carry: taken when it is a whole number, else passed over, as
// readers that never knew it did.
bool NcduExportReader::ReadOptionalWhole(uint64_t* value, bool* told) {
    // On a value of another kind `told` is left as it was, so the caller must start it at false.
    Token token;
    if (!lexer_.Next(&token)) return false;
    if (token == Token::Number && lexer_.WholeNumber(value)) {
        *told = true;
        return true;
    }
    *value = 0;
    return SkipValue(token);
}

// Skips a value of any kind whose first token is `first`, nested as deep as it is.
bool NcduExportReader::SkipValue(Token first) {
    // A string rather than recursion: deep nesting costs a byte a level and no call stack.
    // [{"a":1}] takes it through "]", "]}", "]" and back to empty.
    std::string open; // the brackets still open, innermost last
    Token token = first;
    for (;;) {
        switch (token) {
        case Token::BeginArray:
            open += ']';
            break;
        case Token::BeginObject:
            open += '}';
            break;
        case Token::EndArray:
        case Token::EndObject:
            if (open.empty() || open.back() != (token == Token::EndArray ? ']' : '}'))
                return lexer_.Fail("brackets that do not match");
            open.pop_back();
            break;
        case Token::End:
            return lexer_.Fail("the export is cut short");
        default:
            break;
        }
        if (open.empty()) return true;
        if (!lexer_.Next(&token)) return false;
    }
}

bool NcduExportReader::ReadMetadata() {
    if (!Expect(Token::BeginObject, "the export's metadata")) return false;
    Token token;
    if (!lexer_.Next(&token)) return false;
    if (token == Token::EndObject) return true;
    for (;;) {
        if (token != Token::String) return lexer_.Fail("expected a key");
        // Copied, as the lexer's string may change with the next token and the key is still
        // compared after the colon.
        const std::string key = lexer_.String();
        if (!Expect(Token::Colon, "\":\"")) return false;
        if (key == "timestamp") {
            uint64_t value = 0;
            if (!ReadWhole(&value, "a timestamp")) return false;
            // Brings 2^63 down to 2^63 - 1, the most int64_t holds.
            timestamp_ = static_cast<int64_t>(std::min<uint64_t>(value, JsonLexer::kMostWhole - 1));
            // Told here, where it is: once the export is read, a failure would read as its end.
            // A result's header holds a year of four digits.
            if (LocalTime when; !LocalTimeAt(timestamp_, &when) || when.year > 9999)
                return lexer_.Fail("a timestamp out of range");
        } else {
            if (!lexer_.Next(&token)) return false;
            if (key == "progname" && token == Token::String) program_ = lexer_.String();
            if (!SkipValue(token)) return false;
        }
        if (!lexer_.Next(&token)) return false;
        if (token == Token::EndObject) return true;
        // A comma must be followed by a key: in {"a":1,} the brace read here fails as "expected a
        // key" on the next turn.
        if (token != Token::Comma || !lexer_.Next(&token)) return lexer_.Fail("expected \",\"");
    }
}

// Reads one entry's object, its "{" read already.
bool NcduExportReader::ReadItem(NcduEntry* item) {
    *item = NcduEntry();
    Token token;
    if (!lexer_.Next(&token)) return false;
    if (token == Token::EndObject) return true;
    for (;;) {
        if (token != Token::String) return lexer_.Fail("expected a key");
        // The keys are few and short: compared in place, without a copy.
        const std::string& key = lexer_.String();
        // The key is turned into a field before the colon is read, since `key` refers to the
        // lexer's own string, which the next token may overwrite.
        enum {
            Name,
            Asize,
            Dsize,
            Mode,
            Dev,
            Ino,
            Nlink,
            Mtime,
            Hlnkc,
            NotReg,
            Symlink,
            ToFolder,
            ReadError,
            Excluded,
            Other
        } field = Other;
        if (key == "name")
            field = Name;
        else if (key == "asize")
            field = Asize;
        else if (key == "dsize")
            field = Dsize;
        else if (key == "mode")
            field = Mode;
        else if (key == "dev")
            field = Dev;
        else if (key == "ino")
            field = Ino;
        else if (key == "nlink")
            field = Nlink;
        else if (key == "mtime")
            field = Mtime;
        else if (key == "hlnkc")
            field = Hlnkc;
        else if (key == "notreg")
            field = NotReg;
        else if (key == "symlink")
            field = Symlink;
        else if (key == "points_to_folder")
            field = ToFolder;
        else if (key == "read_error")
            field = ReadError;
        else if (key == "excluded")
            field = Excluded;
        if (!Expect(Token::Colon, "\":\"")) return false;
        bool told = false;
        uint64_t mtime = 0;
        switch (field) {
        // Sizes to the most an unsigned 64-bit field holds: a sum past what a result can hold
        // is capped where its line is written, as the survey's are.
        case Asize:
            if (!ReadWhole(&item->asize, "a size", kMostSize)) return false;
            break;
        case Dsize:
            if (!ReadWhole(&item->dsize, "a size", kMostSize)) return false;
            break;
        case Mode:
            if (!ReadWhole(&item->mode, "a mode")) return false;
            // Tells a mode of 0 from no mode at all.
            item->hasMode = true;
            break;
        case Dev:
            if (!ReadOptionalWhole(&item->device, &item->hasDevice)) return false;
            break;
        case Ino:
            if (!ReadOptionalWhole(&item->inode, &told)) return false;
            break;
        case Nlink:
            if (!ReadOptionalWhole(&item->links, &told)) return false;
            break;
        case Mtime:
            if (!ReadOptionalWhole(&mtime, &item->hasMtime)) return false;
            // Any time a disk keeps fits in 48 bits.
            item->mtime = static_cast<int64_t>(std::min<uint64_t>(mtime, uint64_t{1} << 47));
            break;
        default:
            if (!lexer_.Next(&token)) return false;
            if (field == Name) {
                if (token != Token::String) return lexer_.Fail("a name that is no string");
                item->name = lexer_.String();
                item->named = true;
            } else if (field == NotReg || field == ToFolder || field == ReadError ||
                       field == Hlnkc) {
                // A value that is neither true nor false is skipped whole and leaves the flag
                // false. SkipValue works on its own copy, so `token` below is still the value's
                // first.
                if (token != Token::True && token != Token::False && !SkipValue(token))
                    return false;
                bool& flag = field == NotReg     ? item->notRegular
                             : field == ToFolder ? item->pointsToFolder
                             : field == Hlnkc    ? item->hardLinked
                                                 : item->readError;
                flag = token == Token::True;
            } else if (field == Excluded && token == Token::String) {
                // ncdu 1.15 to 1.18 write "othfs", later ones "otherfs".
                const std::string& why = lexer_.String();
                // Any other string, such as the "pattern" that NcduExportStream writes, counts as
                // an exclusion.
                item->excluded = why == "otherfs" || why == "othfs" ? NcduEntry::OtherFileSystem
                                                                    : NcduEntry::Excluded;
            } else {
                // A value that is no string still excludes the entry, unless it is false or null.
                if (field == Excluded && token != Token::False && token != Token::Null)
                    item->excluded = NcduEntry::Excluded;
                if (field == Symlink && token != Token::False && token != Token::Null)
                    item->symlink = true;
                if (!SkipValue(token)) return false;
            }
        }
        if (!lexer_.Next(&token)) return false;
        if (token == Token::EndObject) return true;
        if (token != Token::Comma || !lexer_.Next(&token)) return lexer_.Fail("expected \",\"");
    }
}

// [1,2,{},[{"name":"a"},{"name":"b"}]] gives OpenFolder for a, Entry for b, then CloseFolder.
bool NcduExportReader::Read(NcduExportVisitor& visitor) {
    uint64_t major = 0;
    uint64_t minor = 0;
    if (!Expect(Token::BeginArray, "an ncdu export") || !ReadWhole(&major, "a major version"))
        return false;
    // The minor version is read but not judged, so a newer minor passes; keys unknown here fall to
    // Other and are skipped.
    if (major != 1) return lexer_.Fail("major version " + std::to_string(major) + ", not 1");
    if (!Expect(Token::Comma, "\",\"") || !ReadWhole(&minor, "a minor version") ||
        !Expect(Token::Comma, "\",\"") || !ReadMetadata() || !Expect(Token::Comma, "\",\"") ||
        !Expect(Token::BeginArray, "the surveyed folder"))
        return false;
    // Reused for each object and reset by ReadItem, so a visitor must copy what it wants to keep
    // past its call.
    NcduEntry item;
    // Expect has just used up the surveyed folder's bracket, so the loop starts as if it had read
    // it.
    Token token = Token::BeginArray;
    for (;;) {
        if (token == Token::BeginArray) {
            // A folder: its own object first, then its entries.
            if (!Expect(Token::BeginObject, "a folder's object") || !ReadItem(&item)) return false;
            ++depth_;
            // A visitor's false ends the parse with no message set here, so the visitor has to
            // keep its own reason.
            if (!visitor.OpenFolder(item)) return false;
        } else if (token == Token::BeginObject) {
            if (!ReadItem(&item) || !visitor.Entry(item)) return false;
        } else {
            return lexer_.Fail(token == Token::End ? "the export is cut short"
                                                   : "expected an entry");
        }
        // Past the entry: more entries of this folder, or the end of one or more folders.
        for (;;) {
            // In "]]," the first two turns close two folders and the third finds the comma,
            // leaving `token` at the start of the next entry. A folder without entries closes on
            // its first turn.
            if (!lexer_.Next(&token)) return false;
            if (token == Token::Comma) {
                if (!lexer_.Next(&token)) return false;
                break;
            }
            if (token != Token::EndArray)
                return lexer_.Fail(token == Token::End ? "the export is cut short"
                                                       : "expected \",\" or \"]\"");
            --depth_;
            if (!visitor.CloseFolder()) return false;
            // The surveyed folder is closed: the outer array must end here, and any further token
            // is an error.
            if (depth_ == 0) {
                return Expect(Token::EndArray, "the end of the export") &&
                       Expect(Token::End, "nothing after the export");
            }
        }
    }
}
