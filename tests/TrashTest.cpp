#include "platform/Trash.h"
#include "platform/SafeRemoval.h"
#include "tests/TestMounts.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Trashes `path` if it is still the entry `seen`.
TrashResult Trash(const std::string& path, const struct stat& seen) {
    std::string name;
    const int parent = OpenEntryParent(path, &name);
    if (parent < 0) {
        ADD_FAILURE() << "no parent of " << path;
        return {};
    }
    TrashResult result = MoveToTrash(parent, name, seen.st_dev, seen.st_ino);
    close(parent);
    return result;
}

TrashResult Trash(const std::string& path) {
    struct stat seen {};
    EXPECT_EQ(lstat(path.c_str(), &seen), 0) << path;
    return Trash(path, seen);
}

// The info file a trash keeps for a Path= of `escaped`, with any deletion date in the right
// form.
void ExpectInfo(const std::string& text, const std::string& escaped) {
    const std::string head = "[Trash Info]\nPath=" + escaped + "\nDeletionDate=";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    EXPECT_TRUE(std::regex_match(text.substr(head.size()),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\n)")))
        << text;
}

// A test tree whose home data folder lies inside it, so that its home trash is the tree's own.
class TrashTest : public testing::Test {
  protected:
    std::string HomeTrash(const std::string& relative) const {
        return tree.Path("data/Trash/" + relative);
    }

    TestTree tree;
    ScopedVariable data{"XDG_DATA_HOME", tree.Path("data")};
};

} // namespace

// A file and a folder go to the home trash, each with its info file: the path percent-encoded
// (a space and the bytes of a letter beyond ASCII), the local date and time.
TEST_F(TrashTest, AFileAndAFolderGoToTheHomeTrash) {
    const std::string file = "caf\xC3\xA9 menu";
    tree.MakeFile(file, 700);
    tree.MakeFolder("dir");
    tree.MakeFile("dir/inside", 10);

    for (const std::string& name : {file, std::string("dir")}) {
        const TrashResult result = Trash(tree.Path(name));
        ASSERT_EQ(result.outcome, TrashOutcome::Trashed) << name << ": " << strerror(result.error);
        EXPECT_EQ(result.trash, tree.Path("data/Trash"));
        EXPECT_EQ(result.name, name);
        EXPECT_FALSE(Exists(tree.Path(name)));
    }
    EXPECT_EQ(tree.ReadFile("data/Trash/files/" + file).size(), 700u);
    EXPECT_TRUE(Exists(HomeTrash("files/dir/inside")));
    ExpectInfo(tree.ReadFile("data/Trash/info/" + file + ".trashinfo"),
               tree.Root() + "caf%C3%A9%20menu");
    ExpectInfo(tree.ReadFile("data/Trash/info/dir.trashinfo"), tree.Root() + "dir");
}

// A name the trash holds already, as an info file or as a trashed entry (even without its info
// file), is not taken again: the next is NAME.2, and nothing in the trash is replaced.
TEST_F(TrashTest, ANameClashGivesTheNextNumber) {
    for (const char* planted : {"info/a.trashinfo", "files/a"}) {
        TestTree place;
        tree.MakeFolder("data");
        for (const char* folder : {"Trash", "Trash/files", "Trash/info"})
            tree.MakeFolder("data/" + std::string(folder));
        tree.MakeFile("data/Trash/" + std::string(planted), 3);
        place.MakeFile("a", 40);

        const TrashResult result = Trash(place.Path("a"));
        ASSERT_EQ(result.outcome, TrashOutcome::Trashed) << planted;
        EXPECT_EQ(result.name, "a.2") << planted;
        EXPECT_EQ(tree.ReadFile("data/Trash/" + std::string(planted)).size(), 3u) << planted;
        EXPECT_EQ(tree.ReadFile("data/Trash/files/a.2").size(), 40u) << planted;
        ExpectInfo(tree.ReadFile("data/Trash/info/a.2.trashinfo"), place.Root() + "a");
        RunCommand("rm -rf " + tree.Path("data"));
    }
}

// An entry swapped for a link after the survey saw it is not moved, and leaves no info file.
TEST_F(TrashTest, ASwappedEntryIsRefused) {
    tree.MakeFolder("victim");
    tree.MakeFolder("d");
    struct stat seen {};
    ASSERT_EQ(lstat(tree.Path("d").c_str(), &seen), 0);
    ASSERT_EQ(rename(tree.Path("d").c_str(), tree.Path("d.old").c_str()), 0);
    ASSERT_EQ(symlink(tree.Path("victim").c_str(), tree.Path("d").c_str()), 0);

    EXPECT_EQ(Trash(tree.Path("d"), seen).outcome, TrashOutcome::NotSeen);
    EXPECT_TRUE(Exists(tree.Path("d")));
    EXPECT_TRUE(Exists(tree.Path("victim")));
    EXPECT_FALSE(Exists(HomeTrash("info/d.trashinfo")));
}

// Off the home's file system an entry goes to its own mount's top folder: .Trash/$uid when
// .Trash is sticky, else .Trash-$uid made for this user alone, with Path= told from the top.
// Where neither can take it, it is refused and stays: nothing is copied to the home trash.
TEST_F(TrashTest, OnAnotherFileSystemTheTopFolderTrashOrNone) {
    const std::string uid = std::to_string(geteuid());
    const struct {
        const char* what;
        const char* plant; // shell run in the mount's top folder first
        const char* trash; // relative to the top folder; empty: refused
    } cases[] = {
        {"no trash yet", "true", ".Trash-"},
        {"a sticky .Trash", "mkdir -m 1777 .Trash", ".Trash/"},
        {"a .Trash that is not sticky", "mkdir -m 0777 .Trash", ".Trash-"},
        {"a .Trash that is a link", "mkdir -m 1777 shared && ln -s shared .Trash", ".Trash-"},
        {"a .Trash-$uid that is a link", "mkdir elsewhere && ln -s elsewhere .Trash-$(id -u)", ""},
    };
    tree.MakeFolder("mnt");
    for (const auto& c : cases) {
        TmpfsMount mounted(tree.Path("mnt"));
        if (!mounted.Mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
        const std::string top = tree.Path("mnt");
        ASSERT_EQ(RunCommand("cd " + top + " && " + c.plant).status, 0) << c.what;
        tree.MakeFolder("mnt/sub");
        tree.MakeFile("mnt/sub/f", 50);

        const TrashResult result = Trash(tree.Path("mnt/sub/f"));
        const std::string trash = c.trash[0] ? top + "/" + c.trash + uid : std::string();
        if (trash.empty()) {
            EXPECT_EQ(result.outcome, TrashOutcome::NoTrash) << c.what;
            EXPECT_TRUE(Exists(tree.Path("mnt/sub/f"))) << c.what;
            EXPECT_EQ(RunCommand("find " + top + "/elsewhere -mindepth 1").out, "") << c.what;
        } else {
            ASSERT_EQ(result.outcome, TrashOutcome::Trashed) << c.what;
            EXPECT_EQ(result.trash, trash) << c.what;
            EXPECT_FALSE(Exists(tree.Path("mnt/sub/f"))) << c.what;
            EXPECT_EQ(tree.ReadFile("mnt/" + std::string(c.trash) + uid + "/files/f").size(), 50u)
                << c.what;
            ExpectInfo(tree.ReadFile("mnt/" + std::string(c.trash) + uid + "/info/f.trashinfo"),
                       "sub/f");
            struct stat info {};
            ASSERT_EQ(lstat(trash.c_str(), &info), 0) << c.what;
            EXPECT_EQ(info.st_mode & 07777, 0700u) << c.what;
            EXPECT_EQ(info.st_uid, geteuid()) << c.what;
        }
        EXPECT_FALSE(Exists(HomeTrash("files/f"))) << c.what;
    }
}
