/*
 * Builds a folder of files, folders, links and a fifo, and checks what StatEntry and
 * FilelistAccess make of it against fixed figures. The first test stats single entries. The second
 * drives a listing through its steps: ReadNames, then StatNames and Fold for each batch,
 * ReadMoreNames while MoreNames says so, and one Gather before totals and subfolders are read.
 * RoundToClusters is tested apart, as it needs just clusterSize.
 */
#include "survey/FilelistAccess.h"
#include "platform/DirectoryReader.h"
#include "platform/FileAttributeBits.h"
#include "platform/NameCodec.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every kind of entry a folder can hold, with sizes that show the cluster rounding.
void MakeMixedFolder(const TestTree& tree) {
    tree.MakeFile("a.txt", 100);
    tree.MakeFile("zero", 0);
    tree.MakeFile("exact", 4096);
    tree.MakeFile(".hidden", 10);
    tree.MakeFile("ro", 5);
    chmod(tree.Path("ro").c_str(), 0444);
    tree.MakeFile("sparse", 0);
    // truncate lengthens the file without writing data, so its size is 1,048,576 while its stored
    // size is expected to be 0.
    ASSERT_EQ(truncate(tree.Path("sparse").c_str(), 1 << 20), 0);
    tree.MakeFolder("SUB");
    tree.MakeFolder("b");
    tree.MakeFolder(".hid");
    tree.MakeFolder("locked");
    chmod(tree.Path("locked").c_str(), 0555);
    ASSERT_EQ(symlink("a.txt", tree.Path("link-file").c_str()), 0);
    ASSERT_EQ(symlink("SUB", tree.Path("link-dir").c_str()), 0);
    ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
}

} // namespace

// The bits and sizes one stat of an entry gives, as the walk takes them in.
TEST(FilelistAccess, EveryKindOfEntryGetsItsBitsAndSizes) {
    TestTree tree;
    MakeMixedFolder(tree);
    tree.MakeFolder("mnt");
    // Mounting needs privileges a test run may lack; without them mnt stays a plain folder, and
    // its row below expects 0x10 instead of 0x410.
    const bool mounted = mount("tmpfs", tree.Path("mnt").c_str(), "tmpfs", 0, "size=1m") == 0;
    int folder = OpenFolder(tree.Root());
    FolderId id;
    ASSERT_TRUE(IdentifyFolder(folder, &id));
    // The expected bits add up from what was set on the entry: .hid is a folder, 0x10, with a
    // leading dot, 0x2, giving 0x12; ro is a file, 0x20, without write permission, 0x1, giving
    // 0x21.
    struct Case {
        const char* name;
        int32_t bits;
        double size, stored;
    } cases[] = {
        {"a.txt", 0x20, 100, 100},
        {"zero", 0x20, 0, 0},
        {"exact", 0x20, 4096, 4096},
        {".hidden", 0x22, 10, 10},
        {"ro", 0x21, 5, 5},
        {"sparse", 0x220, 1 << 20, 0},
        {"SUB", 0x10, 0, 0},
        {".hid", 0x12, 0, 0},
        {"locked", 0x11, 0, 0},
        {"link-file", 0x400, 0, 0},
        {"link-dir", 0x410, 0, 0},
        {"fifo", 0x4, 0, 0},
        {"mnt", mounted ? 0x410 : 0x10, 0, 0},
    };
    for (const Case& c : cases) {
        EntryStat stat;
        ASSERT_TRUE(StatEntry(folder, c.name, id, 4096, &stat)) << c.name;
        EXPECT_EQ(stat.attributes, c.bits) << c.name;
        EXPECT_EQ(stat.size, c.size) << c.name;
        EXPECT_EQ(stat.storedSize, c.stored) << c.name;
    }
    EntryStat stat;
    EXPECT_FALSE(StatEntry(folder, "gone", id, 4096, &stat));
    CloseFolder(folder);
    if (mounted) umount(tree.Path("mnt").c_str());
}

// A listing sums its files with cluster rounding and keeps only its subfolders, in name order
// ignoring case, whether it is stat-ed in one go or in pieces.
TEST(FilelistAccess, SumsFilesAndKeepsSubfoldersInNameOrder) {
    TestTree tree;
    MakeMixedFolder(tree);
    for (const char* name : {"c1", "A2", "a1", "C"}) tree.MakeFolder(name);
    FolderId id;
    // Whole or in batches of 4 names, stat-ed whole or in pieces as threads share them.
    for (auto [batch, piece] : {std::pair{FilelistAccess::kBatch, 0},
                                {FilelistAccess::kBatch, 1},
                                {FilelistAccess::kBatch, 3},
                                {4, 0},
                                {4, 3}}) {
        int folder = OpenFolder(tree.Root());
        ASSERT_TRUE(IdentifyFolder(folder, &id));
        FilelistAccess listing;
        listing.clusterSize = 4096;
        EXPECT_EQ(listing.ReadNames(folder, nullptr, batch), batch == 4 ? 4 : 17);
        // A round stats the names from BatchBegin to NameCount, folds them in, and only then reads
        // further names.
        for (;;) {
            const int32_t begin = listing.BatchBegin();
            const int32_t count = listing.NameCount();
            if (piece == 0) {
                listing.StatNames(folder, id, begin, count, nullptr);
            } else {
                // With 17 names from 0 in pieces of 3, the last call covers 15 to 17; min keeps it
                // from running past count.
                for (int32_t from = begin; from < count; from += piece)
                    listing.StatNames(folder, id, from, std::min(count, from + piece), nullptr);
            }
            listing.Fold();
            if (!listing.MoreNames()) break;
            listing.ReadMoreNames();
        }
        listing.Gather();
        // Of the 17 names, 8 count as files: the six regular ones, link-file and the fifo. The
        // other 9 are folders, link-dir among them.
        EXPECT_EQ(listing.Files().count, 8);
        EXPECT_EQ(listing.Files().size, 100 + 4096 + 10 + 5 + (1 << 20));
        EXPECT_EQ(listing.Files().storedSize, 100 + 4096 + 10 + 5);
        // a.txt, exact, .hidden and ro take one cluster each; sparse is rounded from its stored 0
        // bytes, so it adds none.
        EXPECT_EQ(listing.Files().occupiedSize, 4 * 4096);
        std::vector<Text> names;
        for (int32_t i = 0; i < listing.FolderEntryCount(); ++i)
            names.push_back(listing.EntryAt(i)->name);
        EXPECT_EQ(names, (std::vector<Text>{u".hid/", u"a1/", u"A2/", u"b/", u"C/", u"c1/",
                                            u"link-dir/", u"locked/", u"SUB/"}));
        EXPECT_EQ(listing.EntryAt(-1), nullptr);
        EXPECT_EQ(listing.EntryAt(listing.FolderEntryCount()), nullptr);
        CloseFolder(folder);
    }
    // A stop before the stats leaves every name out.
    int folder = OpenFolder(tree.Root());
    FilelistAccess listing;
    std::atomic<bool> stop{true};
    listing.StatNames(folder, id, 0, listing.ReadNames(folder), &stop);
    listing.Gather();
    EXPECT_EQ(listing.Files().count, 0);
    EXPECT_EQ(listing.FolderEntryCount(), 0);
    CloseFolder(folder);
}

// Zero and -1 come back as they are, exact multiples stay, and one byte more costs a whole
// cluster: 4097 gives 8192. Doubles hold whole numbers of this range exactly, so EXPECT_EQ can
// compare them.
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
    // A cluster size of 0 turns rounding off, so 4097 stays 4097.
    listing.clusterSize = 0;
    EXPECT_EQ(listing.RoundToClusters(4097), 4097);
}
