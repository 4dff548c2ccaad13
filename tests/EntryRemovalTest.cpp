#include "browse/EntryRemoval.h"
#include "browse/TreeSurvey.h"
#include "tests/TestMounts.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

double Occupied(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) ADD_FAILURE() << "lstat " << path;
    return static_cast<double>(info.st_blocks) * 512;
}

// Surveys the folder `path` into the empty `tree`, as the browser does.
void Survey(BrowseTree& tree, const std::string& path) {
    TreeSurvey survey(tree, TreeSurveyOptions());
    survey.Start(path);
    survey.WaitFor();
}

// The entry at `relative` (no trailing "/") below the tree's root.
EntryIndex Find(const BrowseTree& tree, const std::string& relative) {
    EntryIndex at = tree.Root();
    std::vector<EntryIndex> entries;
    size_t start = 0;
    while (start <= relative.size() && at != kNoEntry) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        const std::string name = relative.substr(start, end - start);
        tree.EntriesOf(at, entries);
        at = kNoEntry;
        for (const EntryIndex e : entries)
            if (tree.NameOf(e) == name) at = e;
        start = end + 1;
    }
    EXPECT_NE(at, kNoEntry) << relative;
    return at;
}

// The root's totals equal those of a new survey of the disk as it is now.
void ExpectExactTotals(const BrowseTree& tree, const std::string& path) {
    BrowseTree fresh;
    Survey(fresh, path);
    const BrowseEntry& now = tree.At(tree.Root());
    const BrowseEntry& disk = fresh.At(fresh.Root());
    EXPECT_EQ(now.occupiedSize, disk.occupiedSize) << path;
    EXPECT_EQ(now.size, disk.size) << path;
    EXPECT_EQ(now.files, disk.files) << path;
    EXPECT_EQ(now.folders, disk.folders) << path;
}

std::string Problems(const RemovalReport& report) {
    std::string text;
    for (const std::string& line : report.problems) text += line + "\n";
    return text;
}

} // namespace

// Marked entries go from the disk and from the totals, each once: a file, a folder, an entry
// below a marked folder, a link (as a link). The surveyed folder is refused and told, and so is
// every entry of a tree read from a saved survey.
TEST(EntryRemoval, MarkedEntriesAreRemovedOnDiskAndInTheTotals) {
    TestTree disk;
    disk.MakeFolder("t");
    disk.MakeFolder("t/d");
    disk.MakeFile("t/d/a", 10000);
    disk.MakeFolder("t/d/sub");
    disk.MakeFile("t/d/sub/b", 5000);
    disk.MakeFile("t/f", 3000);
    disk.MakeFolder("t/keep");
    disk.MakeFile("t/keep/k", 7000);
    ASSERT_EQ(symlink("keep", disk.Path("t/to-keep").c_str()), 0);
    const std::string root = disk.Path("t");
    double freed = 0;
    for (const char* path : {"t/d", "t/d/a", "t/d/sub", "t/d/sub/b", "t/f", "t/to-keep"})
        freed += Occupied(disk.Path(path));

    BrowseTree tree;
    Survey(tree, root);
    const RemovalReport report =
        RemoveEntries(tree,
                      {Find(tree, "d/sub"), Find(tree, "d"), tree.Root(), Find(tree, "f"),
                       Find(tree, "to-keep"), Find(tree, "d")},
                      false);
    EXPECT_EQ(report.problems,
              std::vector<std::string>{root + "/: the folder being browsed, never removed"});
    EXPECT_EQ(report.entries, 6u);
    EXPECT_EQ(report.bytesFreed, freed);
    for (const char* gone : {"t/d", "t/f", "t/to-keep"}) EXPECT_FALSE(Exists(disk.Path(gone)));
    EXPECT_TRUE(Exists(disk.Path("t/keep/k")));
    ExpectExactTotals(tree, root);
    std::vector<EntryIndex> left;
    tree.EntriesOf(tree.Root(), left);
    EXPECT_EQ(left, std::vector<EntryIndex>{Find(tree, "keep")});

    // A tree read from a saved survey changes nothing on the disk.
    BrowseTree saved;
    Survey(saved, root);
    saved.readOnly = true;
    const RemovalReport refused = RemoveEntries(saved, {Find(saved, "keep")}, false);
    EXPECT_EQ(refused.problems, std::vector<std::string>{
                                    root + "/keep/: read from a saved survey, nothing is removed"});
    EXPECT_EQ(refused.entries, 0u);
    EXPECT_TRUE(Exists(disk.Path("t/keep/k")));
}

// Marked entries go to the home trash whole, and the totals lose what the tree counted of them.
TEST(EntryRemoval, MarkedEntriesGoToTheTrash) {
    TestTree disk;
    const ScopedVariable data("XDG_DATA_HOME", disk.Path("data"));
    disk.MakeFolder("t");
    disk.MakeFolder("t/d");
    disk.MakeFile("t/d/a", 10000);
    disk.MakeFile("t/f", 3000);
    disk.MakeFile("t/stay", 100);
    const std::string root = disk.Path("t");

    BrowseTree tree;
    Survey(tree, root);
    const double occupied =
        tree.At(Find(tree, "d")).occupiedSize + tree.At(Find(tree, "f")).occupiedSize;
    const RemovalReport report = RemoveEntries(tree, {Find(tree, "d"), Find(tree, "f")}, true);
    EXPECT_TRUE(report.problems.empty()) << Problems(report);
    EXPECT_EQ(report.entries, 3u);
    EXPECT_EQ(report.bytesFreed, occupied);
    EXPECT_FALSE(Exists(disk.Path("t/d")));
    EXPECT_EQ(disk.ReadFile("data/Trash/files/d/a").size(), 10000u);
    EXPECT_EQ(disk.ReadFile("data/Trash/files/f").size(), 3000u);
    EXPECT_TRUE(Exists(disk.Path("data/Trash/info/d.trashinfo")));
    ExpectExactTotals(tree, root);
}

// Another user changes the disk after the survey, or the system will not let an entry go: what
// is no longer what the survey saw is left alone and told, the rest goes, and the totals are
// exact afterwards.
TEST(EntryRemoval, PlantedCases) {
    if (geteuid() != 0) GTEST_SKIP() << "planting as another user needs root";
    struct Case {
        const char* what;
        const char* before; // run as nobody in the shared folder t/ before the survey
        const char* after;  // run as nobody there after the survey
        const char* marked; // below t/
        const char* told;   // in the one problem line
        std::vector<const char*> stay;
    };
    const Case cases[] = {
        {"a marked folder swapped for a link to the victim",
         "mkdir d && touch d/f",
         "mv d d.old && ln -s ../victim d",
         "d",
         "t/d/: no longer the entry surveyed",
         {"victim/keep", "t/d.old/f", "t/d"}},
        {"a folder on the way swapped for a link to the victim",
         "mkdir -p p/d && touch p/d/f",
         "mv p p.old && ln -s ../victim p",
         "p/d",
         "its folder " /* t/p/ */,
         {"victim/d/keep", "t/p.old/d/f"}},
        {"a folder on the way swapped for another folder",
         "mkdir -p p/d && touch p/d/f",
         "mv p p.old && mkdir -p p/d && touch p/d/theirs",
         "p/d",
         "is no longer the one surveyed",
         {"t/p/d/theirs", "t/p.old/d/f"}},
    };
    for (const Case& c : cases) {
        TestTree disk;
        chmod(disk.Root().c_str(), 0755);
        disk.MakeFolder("victim");
        disk.MakeFile("victim/keep", 100);
        disk.MakeFolder("victim/d");
        disk.MakeFile("victim/d/keep", 100);
        disk.MakeFolder("t");
        chmod(disk.Path("t").c_str(), 0777);
        ASSERT_TRUE(RunAsNobody(disk.Path("t"), c.before)) << c.what;
        BrowseTree tree;
        Survey(tree, disk.Path("t"));
        const EntryIndex marked = Find(tree, c.marked);
        ASSERT_TRUE(RunAsNobody(disk.Path("t"), c.after)) << c.what;

        const double before = tree.At(tree.Root()).occupiedSize;
        const RemovalReport report = RemoveEntries(tree, {marked}, false);
        ASSERT_EQ(report.problems.size(), 1u) << c.what << "\n" << Problems(report);
        EXPECT_NE(report.problems[0].find(c.told), std::string::npos) << report.problems[0];
        EXPECT_EQ(report.problems[0].rfind(disk.Path("t/") + c.marked + "/", 0), 0u)
            << report.problems[0];
        EXPECT_EQ(report.entries, 0u) << c.what;
        for (const char* path : c.stay) EXPECT_TRUE(Exists(disk.Path(path))) << c.what << path;
        EXPECT_EQ(tree.At(tree.Root()).occupiedSize, before) << c.what;
    }
}

// An entry the system will not remove (immutable, or on a read-only bind mount where the file
// system keeps no such flag) is told with its path and reason; the rest of its folder goes and
// the totals are exact afterwards.
TEST(EntryRemoval, AnUndeletableEntryIsToldAndTheTotalsStayExact) {
    TestTree disk;
    disk.MakeFolder("t");
    disk.MakeFolder("t/d");
    disk.MakeFolder("t/d/a");
    disk.MakeFile("t/d/a/locked", 5000);
    disk.MakeFile("t/d/a/free", 6000);
    disk.MakeFile("t/d/free", 7000);
    const std::string root = disk.Path("t");
    std::string locked = "t/d/a/locked";
    const bool immutable = SetImmutable(disk.Path(locked), true);
    bool bound = false;
    if (!immutable) {
        bound = RunCommand("mount --bind '" + disk.Path("t/d/a") + "' '" + disk.Path("t/d/a") +
                           "' && mount -o remount,bind,ro '" + disk.Path("t/d/a") + "'")
                    .status == 0;
        if (!bound) GTEST_SKIP() << "neither an immutable flag nor a read-only bind mount here";
        locked = "t/d/a";
    }

    BrowseTree tree;
    Survey(tree, root);
    const RemovalReport report = RemoveEntries(tree, {Find(tree, "d")}, false);
    if (immutable) SetImmutable(disk.Path(locked), false);
    const std::vector<std::string> problems = report.problems;
    if (bound) RunCommand("umount '" + disk.Path("t/d/a") + "'");
    ASSERT_EQ(problems.size(), 1u) << Problems(report);
    EXPECT_EQ(problems[0].rfind(disk.Path(locked) + ": ", 0), 0u) << problems[0];
    EXPECT_TRUE(Exists(disk.Path(locked)));
    EXPECT_FALSE(Exists(disk.Path("t/d/free")));
    EXPECT_GE(report.entries, 1u);
    ExpectExactTotals(tree, root);
}

// A file system mounted inside the tree is neither removed nor trashed; the rest goes.
TEST(EntryRemoval, AFolderOnAnotherFileSystemIsRefused) {
    TestTree disk;
    const ScopedVariable data("XDG_DATA_HOME", disk.Path("data"));
    disk.MakeFolder("t");
    disk.MakeFolder("t/mnt");
    disk.MakeFile("t/f", 100);
    TmpfsMount mounted(disk.Path("t/mnt"));
    if (!mounted.Mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    disk.MakeFile("t/mnt/other", 100);
    BrowseTree tree;
    Survey(tree, disk.Path("t"));

    for (const bool toTrash : {true, false}) {
        const RemovalReport report = RemoveEntries(tree, {Find(tree, "mnt")}, toTrash);
        EXPECT_EQ(report.problems,
                  std::vector<std::string>{disk.Path("t/mnt/") + ": on another file system, not "
                                                                 "entered"});
        EXPECT_TRUE(Exists(disk.Path("t/mnt/other")));
    }
    EXPECT_TRUE(RemoveEntries(tree, {Find(tree, "f")}, false).problems.empty());
    EXPECT_FALSE(Exists(disk.Path("t/f")));
}

// Off the home's file system an entry goes to its own mount's .Trash-$uid, made for this user
// alone; where no trash can take it, that is told and nothing is copied anywhere.
TEST(EntryRemoval, TrashOnAnotherFileSystem) {
    TestTree disk;
    const ScopedVariable data("XDG_DATA_HOME", disk.Path("data"));
    const std::string uid = std::to_string(geteuid());
    disk.MakeFolder("mnt");
    for (const bool trashable : {true, false}) {
        TmpfsMount mounted(disk.Path("mnt"));
        if (!mounted.Mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
        const std::string plant =
            "cd '" + disk.Path("mnt") + "' && mkdir elsewhere && ln -s elsewhere .Trash-" + uid;
        if (!trashable) {
            ASSERT_EQ(RunCommand(plant).status, 0);
        }
        disk.MakeFolder("mnt/sub");
        disk.MakeFile("mnt/sub/f", 500);
        BrowseTree tree;
        Survey(tree, disk.Path("mnt/sub"));

        const RemovalReport report = RemoveEntries(tree, {Find(tree, "f")}, true);
        if (trashable) {
            EXPECT_TRUE(report.problems.empty()) << Problems(report);
            EXPECT_EQ(disk.ReadFile("mnt/.Trash-" + uid + "/files/f").size(), 500u);
            struct stat info {};
            ASSERT_EQ(lstat(disk.Path("mnt/.Trash-" + uid).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0700u);
            EXPECT_FALSE(Exists(disk.Path("mnt/sub/f")));
        } else {
            ASSERT_EQ(report.problems.size(), 1u);
            EXPECT_NE(report.problems[0].find("no trash"), std::string::npos) << report.problems[0];
            EXPECT_TRUE(Exists(disk.Path("mnt/sub/f")));
            EXPECT_EQ(RunCommand("find '" + disk.Path("mnt/elsewhere") + "' -mindepth 1").out, "");
            EXPECT_EQ(report.entries, 0u);
        }
        EXPECT_FALSE(Exists(disk.Path("data/Trash/files/f")));
        ExpectExactTotals(tree, disk.Path("mnt/sub"));
    }
}
