// Reads ncdu's JSON export, as ncdu and gdu write it, entry by entry in the export's order, and
// tells each to a visitor: the format's one parser, for the import and for browsing an export.
// Front to back, without recursion, holding only the entry in hand.
#pragma once

#include "ncdu/JsonLexer.h"
#include "ncdu/NcduExportInput.h"

#include <cstdint>
#include <string>

// What the export tells of one entry; a field it leaves out stays as here.
struct NcduEntry {
    std::string name;
    bool named = false;
    uint64_t asize = 0;
    uint64_t dsize = 0;
    uint64_t mode = 0;
    bool hasMode = false;
    uint64_t device = 0;
    bool hasDevice = false;
    uint64_t inode = 0;
    uint64_t links = 0;          // "nlink": 0 when not told
    bool hardLinked = false;     // "hlnkc": one of several names of a file
    int64_t mtime = 0;           // seconds since 1970
    bool hasMtime = false;       // only the extended export and gdu's carry it
    bool notRegular = false;     // anything but a regular file or a folder
    bool symlink = false;        // told as such by a "symlink" key
    bool pointsToFolder = false; // a link to a folder, as our own export tells it
    bool readError = false;
    enum { Included, OtherFileSystem, Excluded } excluded = Included;

    // A symbolic link, as the export tells one: by its key, or by its mode when it has one.
    bool IsLink() const { return symlink || (hasMode && (mode & 0170000) == 0120000); }
};

// An entry's three sizes as a survey counts them: logical, stored (sparse as the export's
// allocation tells it), and occupied in whole clusters of the cluster below, as the export
// carries none. Anything but a regular file counts nothing.
struct NcduSizes {
    uint64_t size = 0;
    uint64_t stored = 0;
    double occupied = 0;
};
constexpr uint64_t kNcduCluster = 4096;
NcduSizes SizesOf(const NcduEntry& entry);
// Why `entry` has no name a folder's entry can have ("an empty name", ...); empty when it has.
std::string NameProblem(const NcduEntry& entry);

// Told of each entry as the export is read. A call that returns false stops the reading; it
// tells why through the reader's Fail.
class NcduExportVisitor {
  public:
    virtual ~NcduExportVisitor() = default;
    // A folder's own entry, opening its list; the first one is the surveyed folder, whose name
    // is its path.
    virtual bool OpenFolder(const NcduEntry& folder) = 0;
    // Any entry without a list: a file, a link, an entry left out or not read, or a folder the
    // export holds without its list.
    virtual bool Entry(const NcduEntry& entry) = 0;
    // The innermost open folder's list ends.
    virtual bool CloseFolder() = 0;
};

class NcduExportReader {
  public:
    // A name or path is at most this long; the surveyed folder's path may be as long.
    static constexpr size_t kMostPathBytes = 4096;

    explicit NcduExportReader(NcduExportInput& input) : lexer_(input, kMostPathBytes) {}

    // Reads the whole export, telling `visitor`; false with Failure() set on a damaged export
    // or when the visitor stopped.
    bool Read(NcduExportVisitor& visitor);
    // Stops the reading with `why`, told with the place in the export; returns false.
    bool Fail(const std::string& why) { return lexer_.Fail(why); }
    const std::string& Failure() const { return lexer_.Failure(); }
    // The export's progname, once its metadata is read.
    const std::string& Program() const { return program_; }
    // The export's timestamp; -1 when it has none.
    int64_t Timestamp() const { return timestamp_; }
    // Folders open now.
    size_t Depth() const { return depth_; }

  private:
    bool Expect(Token wanted, const char* what);
    bool ReadWhole(uint64_t* value, const char* what, uint64_t most = JsonLexer::kMostWhole);
    bool ReadOptionalWhole(uint64_t* value, bool* told);
    bool ReadMetadata();
    bool ReadItem(NcduEntry* item);
    bool SkipValue(Token first);

    JsonLexer lexer_;
    std::string program_;
    int64_t timestamp_ = -1;
    size_t depth_ = 0;
};
