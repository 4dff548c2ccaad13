// A saved survey read back into a browsed tree: a result file's folders with their lines'
// totals and their own files as one row, an export's every entry with the import's sizes, and
// damaged or foreign files told.
#include "browse/SavedSurvey.h"
#include "tests/NcduTestTree.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kSurvey = VOLUMETRA_SURVEY_BIN;
const std::string kImport = VOLUMETRA_IMPORT_BIN;

// The entry of `folder` named `name`, or kNoEntry.
EntryIndex Child(const BrowseTree& tree, EntryIndex folder, std::string_view name) {
    std::vector<EntryIndex> entries;
    tree.EntriesOf(folder, entries);
    for (EntryIndex entry : entries)
        if (tree.NameOf(entry) == name) return entry;
    return kNoEntry;
}

// The entry at `path` below the root ("a/deeper"; "" is the root), or kNoEntry.
EntryIndex Find(const BrowseTree& tree, const std::string& path) {
    EntryIndex at = tree.Root();
    std::istringstream parts(path);
    for (std::string name; at != kNoEntry && std::getline(parts, name, '/');)
        if (!name.empty()) at = Child(tree, at, name);
    return at;
}

// Every folder's path below the root, with its entry.
void Folders(const BrowseTree& tree, EntryIndex folder, const std::string& path,
             std::vector<std::pair<std::string, EntryIndex>>& out) {
    out.emplace_back(path, folder);
    std::vector<EntryIndex> entries;
    tree.EntriesOf(folder, entries);
    for (EntryIndex entry : entries)
        if (tree.At(entry).IsFolder())
            Folders(tree, entry, path + std::string(tree.NameOf(entry)) + "/", out);
}

// Each folder holds the sum of what its entries count (TotalsOf), as a surveyed tree does: what
// taking an entry out relies on.
void ExpectSums(const BrowseTree& tree) {
    std::vector<std::pair<std::string, EntryIndex>> folders;
    Folders(tree, tree.Root(), "", folders);
    std::vector<EntryIndex> entries;
    for (const auto& [path, folder] : folders) {
        TotalsChange sum;
        tree.EntriesOf(folder, entries);
        for (EntryIndex entry : entries) sum += TotalsOf(tree.At(entry));
        const BrowseEntry& at = tree.At(folder);
        EXPECT_EQ(sum.size, at.size) << path;
        EXPECT_EQ(sum.storedSize, at.storedSize) << path;
        EXPECT_EQ(sum.occupiedSize, at.occupiedSize) << path;
        EXPECT_EQ(sum.files, at.files) << path;
        EXPECT_EQ(sum.folders, at.folders) << path;
    }
}

// Plain names, a nested folder, an empty one, a hard link, a symbolic link.
void MakeTree(const TestTree& tree) {
    tree.MakeFolder("t");
    tree.MakeFolder("t/a");
    tree.MakeFolder("t/a/deeper");
    tree.MakeFolder("t/empty");
    tree.MakeFile("t/big", 10000);
    tree.MakeFile("t/a/one", 1);
    tree.MakeFile("t/a/deeper/five", 5000);
    if (link(tree.Path("t/big").c_str(), tree.Path("t/a/hard").c_str()) != 0 ||
        symlink("big", tree.Path("t/link").c_str()) != 0)
        ADD_FAILURE() << "cannot make the links";
}

SavedSurveyReading Read(const std::string& path, BrowseTree& tree) {
    SavedSurveyReading reading = ReadSavedSurvey(path, tree);
    EXPECT_TRUE(tree.readOnly);
    return reading;
}

// Cuts the file at `path` to `bytes`.
void Cut(const std::string& path, off_t bytes) {
    ASSERT_EQ(truncate(path.c_str(), bytes), 0);
}

off_t SizeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

} // namespace

// A result's folders carry their lines' totals exactly, and a folder's own files are one
// "(files)" entry holding the rest of its line: no file of it is listed.
TEST(SavedSurvey, AResultFileGivesItsLinesAndOwnFilesRows) {
    TestTree tree;
    MakeTree(tree);
    ASSERT_EQ(RunCommand(kSurvey + " --threads 1 --output " + tree.Path("s.vmr") + " " +
                         tree.Path("t") + " 2>&1")
                  .status,
              0);
    BrowseTree browsed;
    const SavedSurveyReading reading = Read(tree.Path("s.vmr"), browsed);
    ASSERT_TRUE(reading.ok) << reading.failure;
    EXPECT_EQ(reading.kind, "result file");
    EXPECT_EQ(reading.damage, "");
    EXPECT_EQ(browsed.NameOf(browsed.Root()), tree.Path("t"));

    // Each line: depth,name/ > three totals, three of the subfolders, four counts, bits.
    std::istringstream lines(Utf8Lines(tree, "s.vmr"));
    std::vector<std::string> chain;
    int folders = 0;
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        const size_t arrow = line.rfind(" > ");
        const size_t depth = std::stoul(line.substr(0, comma));
        chain.resize(depth);
        if (depth > 0) chain.push_back(line.substr(comma + 1, arrow - comma - 2));
        std::string path;
        for (const std::string& name : chain) path += name + "/";
        std::vector<double> n;
        std::istringstream numbers(line.substr(arrow + 3));
        for (std::string number; std::getline(numbers, number, '/');)
            n.push_back(std::stod(number));
        ASSERT_EQ(n.size(), 11u) << line;
        SCOPED_TRACE(line);
        const EntryIndex folder = Find(browsed, path);
        ASSERT_NE(folder, kNoEntry);
        const BrowseEntry& entry = browsed.At(folder);
        EXPECT_TRUE(entry.IsFolder());
        EXPECT_EQ(entry.size, n[0]);
        EXPECT_EQ(entry.storedSize, n[1]);
        EXPECT_EQ(entry.occupiedSize, n[2]);
        EXPECT_EQ(entry.files, n[7]);
        EXPECT_EQ(entry.folders, n[9]);
        EXPECT_EQ(entry.inode, 0u);
        EXPECT_EQ(entry.Time(), 0);
        const EntryIndex own = Child(browsed, folder, kOwnFilesName);
        std::vector<EntryIndex> entries;
        browsed.EntriesOf(folder, entries);
        EXPECT_EQ(entries.size(), static_cast<size_t>(n[8]) + (n[6] > 0 ? 1 : 0));
        if (n[6] == 0) {
            EXPECT_EQ(own, kNoEntry);
        } else {
            ASSERT_NE(own, kNoEntry);
            const BrowseEntry& files = browsed.At(own);
            EXPECT_EQ(files.Type(), EntryType::OwnFiles);
            EXPECT_EQ(files.size, n[0] - n[3]);
            EXPECT_EQ(files.storedSize, n[1] - n[4]);
            EXPECT_EQ(files.occupiedSize, n[2] - n[5]);
            EXPECT_EQ(files.files, n[6]);
        }
        ++folders;
    }
    EXPECT_EQ(folders, 4);
    ExpectSums(browsed);
    EXPECT_EQ(Find(browsed, "big"), kNoEntry);
    EXPECT_EQ(Child(browsed, Find(browsed, "empty"), kOwnFilesName), kNoEntry);
}

// An export from ncdu, ncdu's extended one, gdu and our own survey, plain and zstd: every file
// listed with its sizes, and each folder's totals those of the import of the same export.
TEST(SavedSurvey, AnExportListsEveryEntryWithTheImportsTotals) {
    TestTree tree;
    MakeTree(tree);
    const std::string t = tree.Path("t");
    struct Source {
        const char* program;
        const char* export_; // written by `command` then
        std::string command;
        const char* kind;
        bool modes; // the export tells entries' modes, so a link is known as one
    };
    const std::vector<Source> sources = {
        {"ncdu", "ncdu.json", "ncdu -o ", "ncdu export", false},
        {"ncdu", "ncdu-e.json", "ncdu -e -o ", "ncdu export", true},
        {"gdu", "gdu.json", "gdu -n -o ", "gdu export", false},
        {"sh", "own.json", kSurvey + " --threads 1 --output /dev/null --ncdu ", "ncdu export",
         false},
    };
    for (const Source& source : sources) {
        if (!Have(source.program)) continue;
        const std::string file = tree.Path(source.export_);
        ASSERT_EQ(RunCommand(source.command + file + " " + t + " >/dev/null 2>&1").status, 0);
        SCOPED_TRACE(file);
        std::vector<std::string> files = {file};
        if (Have("zstd") && RunCommand("zstd -q -k " + file).status == 0)
            files.push_back(file + ".zst");
        ASSERT_EQ(
            RunCommand(kImport + " " + file + " --output " + tree.Path("i.vmr") + " 2>&1").status,
            0);
        BrowseTree imported;
        ASSERT_TRUE(Read(tree.Path("i.vmr"), imported).ok);
        std::vector<std::pair<std::string, EntryIndex>> folders;
        Folders(imported, imported.Root(), "", folders);
        ASSERT_EQ(folders.size(), 4u);

        for (const std::string& path : files) {
            BrowseTree browsed;
            const SavedSurveyReading reading = Read(path, browsed);
            ASSERT_TRUE(reading.ok) << reading.failure;
            EXPECT_EQ(reading.kind, source.kind);
            EXPECT_EQ(reading.damage, "");
            EXPECT_EQ(browsed.NameOf(browsed.Root()), t);
            for (const auto& [folderPath, index] : folders) {
                SCOPED_TRACE(folderPath);
                const EntryIndex folder = Find(browsed, folderPath);
                ASSERT_NE(folder, kNoEntry);
                const BrowseEntry& want = imported.At(index);
                const BrowseEntry& got = browsed.At(folder);
                EXPECT_EQ(got.size, want.size);
                EXPECT_EQ(got.storedSize, want.storedSize);
                EXPECT_EQ(got.occupiedSize, want.occupiedSize);
                EXPECT_EQ(got.files, want.files);
                EXPECT_EQ(got.folders, want.folders);
            }
            const EntryIndex one = Find(browsed, "a/one");
            ASSERT_NE(one, kNoEntry);
            EXPECT_EQ(browsed.At(one).Type(), EntryType::File);
            EXPECT_EQ(browsed.At(one).size, 1);
            EXPECT_EQ(browsed.At(one).occupiedSize, 4096);
            const EntryIndex big = Find(browsed, "big");
            ASSERT_NE(big, kNoEntry);
            EXPECT_EQ(browsed.At(big).size, 10000);
            EXPECT_EQ(browsed.At(big).occupiedSize, 12288);
            const EntryIndex link = Find(browsed, "link");
            ASSERT_NE(link, kNoEntry);
            EXPECT_EQ(browsed.At(link).Type(), source.modes ? EntryType::Link : EntryType::Other);
            EXPECT_EQ(browsed.At(link).occupiedSize, 0);
            if (std::string(source.program) == "ncdu") {
                EXPECT_EQ(browsed.At(big).Links(), 2u);
                EXPECT_NE(browsed.At(big).inode, 0u);
            }
            EXPECT_EQ(Find(browsed, "empty/" + std::string(kOwnFilesName)), kNoEntry);
            ExpectSums(browsed);
        }
    }
}

// What each mark of an export makes of an entry: its type, its flags, whether it counts.
TEST(SavedSurvey, AnExportsMarksGiveFlags) {
    TestTree tree;
    const std::string json =
        R"([1,2,{"progname":"ncdu","timestamp":1700000000},
[{"name":"/srv/","dev":77,"mtime":1600000000},
{"name":"file","asize":5000,"dsize":8192,"mtime":1500000000,"ino":9,"nlink":3,"hlnkc":true},
{"name":"sparse","asize":1000000,"dsize":4096},
{"name":"left","excluded":"pattern"},
{"name":"nostat","read_error":true},
{"name":"fifo","notreg":true},
{"name":"ln","symlink":"target","notreg":true},
{"name":"tofolder","notreg":true,"points_to_folder":true},
{"name":"mnt","excluded":"othfs"},
[{"name":"locked","read_error":true}],
[{"name":"skipped","excluded":"pattern"},{"name":"inside","asize":1}],
[{"name":"sub"},{"name":"x","asize":1,"dsize":4096}]]])";
    {
        std::FILE* out = std::fopen(tree.Path("marks.json").c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs(json.c_str(), out);
        std::fclose(out);
    }
    BrowseTree browsed;
    const SavedSurveyReading reading = Read(tree.Path("marks.json"), browsed);
    ASSERT_TRUE(reading.ok) << reading.failure;
    EXPECT_EQ(reading.damage, "");
    EXPECT_EQ(browsed.NameOf(browsed.Root()), "/srv");
    EXPECT_EQ(browsed.device, 77u);
    EXPECT_EQ(browsed.At(browsed.Root()).Time(), 1600000000);
    struct Case {
        const char* path;
        EntryType type;
        uint32_t flags;
        double occupied;
    };
    const Case cases[] = {
        {"file", EntryType::File, 0, 8192},
        {"sparse", EntryType::File, 0, 4096},
        {"nostat", EntryType::Other, EntryFlag::Unreadable, 0},
        {"fifo", EntryType::Other, 0, 0},
        {"ln", EntryType::Link, 0, 0},
        {"mnt", EntryType::Folder, EntryFlag::NotEntered, 0},
        {"locked", EntryType::Folder, EntryFlag::Unreadable, 0},
        {"tofolder", EntryType::Link, EntryFlag::NotEntered, 0},
        {"sub", EntryType::Folder, 0, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const EntryIndex entry = Find(browsed, c.path);
        ASSERT_NE(entry, kNoEntry);
        EXPECT_EQ(browsed.At(entry).Type(), c.type);
        EXPECT_EQ(browsed.At(entry).Flags(), c.flags);
        EXPECT_EQ(browsed.At(entry).occupiedSize, c.occupied);
    }
    const BrowseEntry& file = browsed.At(Find(browsed, "file"));
    EXPECT_EQ(file.Links(), 3u);
    EXPECT_EQ(file.inode, 9u);
    EXPECT_EQ(file.Time(), 1500000000);
    // Left out by a pattern: neither listed nor counted, as the survey does.
    EXPECT_EQ(Find(browsed, "left"), kNoEntry);
    EXPECT_EQ(Find(browsed, "skipped"), kNoEntry);
    // Counted: file, sparse, fifo, ln and sub/x; as folders mnt, locked, tofolder and sub.
    const BrowseEntry& root = browsed.At(browsed.Root());
    EXPECT_EQ(root.files, 5u);
    EXPECT_EQ(root.folders, 4u);
    EXPECT_EQ(root.occupiedSize, 8192 + 4096 + 4096);
    EXPECT_EQ(root.size, 5000 + 1000000 + 1);
    EXPECT_EQ(root.storedSize, 5000 + 4096 + 1);
    ExpectSums(browsed);
}

// A cut export or result keeps what was read before the cut, and says it is damaged.
TEST(SavedSurvey, ADamagedSurveyKeepsWhatWasRead) {
    TestTree tree;
    tree.MakeFolder("t");
    for (int i = 0; i < 40; ++i) {
        const std::string folder = "t/folder" + std::to_string(100 + i);
        tree.MakeFolder(folder);
        tree.MakeFile(folder + "/file", 100);
    }
    ASSERT_EQ(RunCommand(kSurvey + " --threads 1 --output " + tree.Path("s.vmr") + " --ncdu " +
                         tree.Path("e.json") + " " + tree.Path("t") + " 2>&1")
                  .status,
              0);
    // Half the export, and a name broken by bad JSON in the middle of a whole one.
    const std::string exported = tree.ReadFile("e.json");
    std::string bad = exported;
    bad.insert(exported.find("folder120"), "\"");
    std::FILE* out = std::fopen(tree.Path("bad.json").c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(bad.c_str(), out);
    std::fclose(out);
    Cut(tree.Path("e.json"), static_cast<off_t>(exported.size() / 2));
    // Half the result, at a whole UTF-16 unit; and its lines as the survey prints them, the
    // third one no folder line.
    ASSERT_EQ(RunCommand(kSurvey + " --threads 1 " + tree.Path("t") + " | sed '3s/.*/1,x > y/' > " +
                         tree.Path("bad.txt"))
                  .status,
              0);
    Cut(tree.Path("s.vmr"), SizeOf(tree.Path("s.vmr")) / 4 * 2);
    for (const char* file : {"e.json", "bad.json", "s.vmr", "bad.txt"}) {
        SCOPED_TRACE(file);
        BrowseTree browsed;
        const SavedSurveyReading reading = Read(tree.Path(file), browsed);
        ASSERT_TRUE(reading.ok) << reading.failure;
        EXPECT_NE(reading.damage, "");
        std::vector<EntryIndex> entries;
        browsed.EntriesOf(browsed.Root(), entries);
        EXPECT_GT(entries.size(), 5u);
        EXPECT_LT(entries.size(), 41u);
        // Each folder read holds its file; in an export, the one open at the cut may not yet.
        size_t whole = 0;
        for (EntryIndex entry : entries)
            if (browsed.At(entry).files == 1 && browsed.At(entry).size == 100) ++whole;
        EXPECT_GE(whole + 1, entries.size());
    }
    BrowseTree result;
    const SavedSurveyReading reading = Read(tree.Path("s.vmr"), result);
    EXPECT_NE(reading.damage.find("cut short"), std::string::npos) << reading.damage;
    // The surveyed folder's line tells the whole tree, whatever of it was cut.
    EXPECT_EQ(result.At(result.Root()).folders, 40u);
    BrowseTree lines;
    const SavedSurveyReading badLine = Read(tree.Path("bad.txt"), lines);
    EXPECT_EQ(
        badLine.damage,
        "the result file is damaged: 1 line that is no folder line skipped (first at line 3)");
    std::vector<EntryIndex> entries;
    lines.EntriesOf(lines.Root(), entries);
    EXPECT_EQ(entries.size(), 39u);
}

// A file that holds no survey is refused with the reason, and the tree stays empty.
TEST(SavedSurvey, NoSurveyIsRefused) {
    TestTree tree;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"random", std::string("\x8f\x01\xfe\xff\x00\x13\x37 random", 14)},
        {"object.json", R"({"name":"x","asize":1})"},
        {"array.json", "[1,2,3]"},
        {"text", "one line\nanother line\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* out = std::fopen(tree.Path(c.name).c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), out);
        std::fclose(out);
        BrowseTree browsed;
        const SavedSurveyReading reading = Read(tree.Path(c.name), browsed);
        EXPECT_FALSE(reading.ok);
        EXPECT_NE(reading.failure, "");
        EXPECT_EQ(browsed.Root(), kNoEntry);
    }
    for (const std::string& path : {tree.Path("missing"), std::string("-")}) {
        BrowseTree browsed;
        EXPECT_FALSE(Read(path, browsed).ok) << path;
    }
}
