#include "survey/FilelistAccess.h"
#include "platform/NameCodec.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Text T(const std::string& s) {
    return BytesToText(s);
}

// Every kind of entry a folder can hold, with sizes that show the cluster rounding.
void MakeMixedFolder(const TestTree& tree) {
    tree.MakeFile("a.txt", 100);
    tree.MakeFile("zero", 0);
    tree.MakeFile("exact", 4096);
    tree.MakeFile(".hidden", 10);
    tree.MakeFile("ro", 5);
    chmod(tree.Path("ro").c_str(), 0444);
    tree.MakeFile("sparse", 0);
    ASSERT_EQ(truncate(tree.Path("sparse").c_str(), 1 << 20), 0);
    tree.MakeFolder("SUB");
    ASSERT_EQ(symlink("a.txt", tree.Path("link-file").c_str()), 0);
    ASSERT_EQ(symlink("SUB", tree.Path("link-dir").c_str()), 0);
    ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
}

} // namespace

TEST(FilelistAccess, ListsEveryKindOfEntrySortedIgnoringCase) {
    TestTree tree;
    MakeMixedFolder(tree);
    FilelistAccess listing;
    listing.clusterSize = 4096;
    EXPECT_EQ(listing.ListFolder(T(tree.Root()) + u"*.*", FilelistAccess::AllEntries), 10);
    EXPECT_EQ(listing.folderPrefix, T(tree.Root()));
    listing.SortEntries(false);
    std::vector<Text> expected = {
        u".hidden > 10/10/4096/34", u"a.txt > 100/100/4096/32",   u"exact > 4096/4096/4096/32",
        u"fifo > 0/0/0/4",          u"link-dir/ > -1/-1/-1/1040", u"link-file > 0/0/0/1024",
        u"ro > 5/5/4096/33",        u"sparse > 1048576/0/0/544",  u"SUB/ > -1/-1/-1/16",
        u"zero > 0/0/0/32",
    };
    EXPECT_EQ(listing.Entries(), expected);
}

TEST(FilelistAccess, KindsWildcardsAndNoClusters) {
    TestTree tree;
    MakeMixedFolder(tree);
    FilelistAccess listing; // clusterSize 0: nothing is rounded
    const Text all = T(tree.Root()) + u"*";
    EXPECT_EQ(listing.ListFolder(all, FilelistAccess::FoldersOnly), 2);
    EXPECT_EQ(listing.ListFolder(all, FilelistAccess::FilesOnly), 8);
    EXPECT_EQ(listing.ListFolder(T(tree.Root()) + u"*.txt", FilelistAccess::AllEntries), 1);
    EXPECT_EQ(listing.EntryLine(0), u"a.txt > 100/100/100/32");
    EXPECT_EQ(listing.ListFolder(T(tree.Root()) + u"nothing/*.*", 0), 0);
    listing.ListFolder(u"*.*", 0);
    EXPECT_EQ(listing.folderPrefix, u"");
}

TEST(FilelistAccess, SortsByNameIgnoringCaseAndEntryAtStaysInRange) {
    TestTree tree;
    for (const char* name : {"b", "A", "a2", "C", "c1"}) tree.MakeFile(name, 1);
    FilelistAccess listing;
    listing.ListFolder(T(tree.Root()) + u"*.*", 0);
    listing.SortEntries(false);
    std::vector<Text> names;
    for (int32_t i = 0; i < listing.EntryCount(); ++i) names.push_back(listing.EntryAt(i)->name);
    EXPECT_EQ(names, (std::vector<Text>{u"A", u"a2", u"b", u"C", u"c1"}));
    EXPECT_EQ(listing.EntryAt(-1), nullptr);
    EXPECT_EQ(listing.EntryAt(listing.EntryCount()), nullptr);
}

TEST(FilelistAccess, ParseEntryReadsEveryFieldEvenWithSeparatorsInTheName) {
    FilelistAccess listing;
    struct Case {
        Text line;
        Text name;
        double size, stored, occupied;
        int32_t attributes;
    } cases[] = {
        {u"a > b > 100/50/4096/544", u"a > b", 100, 50, 4096, 544},
        {u"SUB/ > -1/-1/-1/16", u"SUB/", -1, -1, -1, 16},
        {u"x > 1/2/3/junk", u"x", 1, 2, 3, 0},
        {u"no separator", u"no separator", -1, -1, -1, 0},
    };
    for (const Case& c : cases) {
        const FileAttribute* e = listing.ParseEntry(c.line);
        EXPECT_EQ(e->name, c.name);
        EXPECT_EQ(e->size, c.size);
        EXPECT_EQ(e->storedSize, c.stored);
        EXPECT_EQ(e->occupiedSize, c.occupied);
        EXPECT_EQ(e->attributes, c.attributes);
    }
}

TEST(FilelistAccess, RoundToClusters) {
    FilelistAccess listing;
    listing.clusterSize = 4096;
    // 9e12 is 2,197,265,625 clusters: past a 32-bit count, still rounded right.
    const double cases[][2] = {{0, 0},
                               {-1, -1},
                               {1, 4096},
                               {4096, 4096},
                               {4097, 8192},
                               {9e12, 9e12},
                               {9e12 + 1, 9e12 + 4096}};
    for (const auto& c : cases) EXPECT_EQ(listing.RoundToClusters(c[0]), c[1]) << c[0];
    listing.clusterSize = 0;
    EXPECT_EQ(listing.RoundToClusters(4097), 4097);
}
