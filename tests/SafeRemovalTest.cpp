#include "platform/SafeRemoval.h"
#include "tests/TestMounts.h"
#include "tests/TestTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct stat StatOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) ADD_FAILURE() << "lstat " << path;
    return info;
}

// Removes `path` if it is still the entry `seen` (a survey's stat taken earlier).
RemovalResult Remove(const std::string& path, const struct stat& seen) {
    std::string name;
    const int parent = OpenEntryParent(path, &name);
    if (parent < 0) {
        ADD_FAILURE() << "no parent of " << path;
        return {};
    }
    RemovalResult result = RemoveEntry(parent, name, seen.st_dev, seen.st_ino);
    close(parent);
    return result;
}

RemovalResult Remove(const std::string& path) {
    return Remove(path, StatOf(path));
}

std::vector<std::string> Told(const RemovalResult& result) {
    std::vector<std::string> told;
    for (const RemovalProblem& problem : result.problems)
        told.push_back(problem.path + ": " + strerror(problem.error));
    return told;
}

} // namespace

// A whole tree goes, counted by name and by the blocks it freed; its links are removed as
// links, the folder and the file they point to stay whole.
TEST(SafeRemoval, RemovesATreeAndItsLinksAsLinks) {
    TestTree tree;
    tree.MakeFolder("victim");
    tree.MakeFile("victim/keep", 5000);
    tree.MakeFolder("d");
    tree.MakeFile("d/a", 10000);
    tree.MakeFolder("d/sub");
    tree.MakeFolder("d/sub/empty");
    tree.MakeFile("d/sub/b", 3000);
    ASSERT_EQ(link(tree.Path("d/sub/b").c_str(), tree.Path("d/b-again").c_str()), 0);
    ASSERT_EQ(symlink(tree.Path("victim").c_str(), tree.Path("d/sub/to-folder").c_str()), 0);
    ASSERT_EQ(symlink("../../victim/keep", tree.Path("d/sub/to-file").c_str()), 0);
    uint64_t bytes = 0;
    for (const char* path :
         {"d", "d/a", "d/sub", "d/sub/empty", "d/sub/b", "d/sub/to-folder", "d/sub/to-file"})
        bytes += static_cast<uint64_t>(StatOf(tree.Path(path)).st_blocks) * 512;

    const RemovalResult result = Remove(tree.Path("d"));
    EXPECT_TRUE(result.removed);
    EXPECT_TRUE(result.problems.empty()) << testing::PrintToString(Told(result));
    EXPECT_EQ(result.entries, 8u);
    EXPECT_EQ(result.bytes, bytes); // the file of two names counted once
    EXPECT_FALSE(Exists(tree.Path("d")));
    EXPECT_EQ(StatOf(tree.Path("victim/keep")).st_size, 5000);

    // A link given itself, even with a trailing slash, goes as a link.
    ASSERT_EQ(symlink(tree.Path("victim").c_str(), tree.Path("link").c_str()), 0);
    const RemovalResult link = Remove(tree.Path("link/"), StatOf(tree.Path("link")));
    EXPECT_TRUE(link.removed);
    EXPECT_EQ(link.entries, 1u);
    EXPECT_FALSE(Exists(tree.Path("link")));
    EXPECT_TRUE(Exists(tree.Path("victim/keep")));
}

// Another user swaps the folder the survey saw for a link to a victim folder, or for a folder
// of their own: nothing of either is removed, and the refusal is told.
TEST(SafeRemoval, ASwappedEntryIsRefusedWhole) {
    if (geteuid() != 0) GTEST_SKIP() << "swapping as another user needs root";
    struct Case {
        const char* what;
        const char* swap; // run as nobody in the shared folder once the survey saw "d"
    };
    const Case cases[] = {
        {"a link to the victim", "mv d d.old && ln -s ../victim d"},
        {"a link to a victim file", "mv d d.old && ln -s ../victim/keep d"},
        {"another folder", "mv d d.old && mkdir d && touch d/theirs"},
    };
    for (const Case& c : cases) {
        TestTree tree;
        chmod(tree.Root().c_str(), 0755);
        tree.MakeFolder("victim");
        tree.MakeFile("victim/keep", 100);
        tree.MakeFolder("shared");
        chmod(tree.Path("shared").c_str(), 0777);
        const std::string swap = "cd " + tree.Path("shared") +
                                 " && setpriv --reuid=nobody --regid=nogroup --clear-groups sh "
                                 "-c 'mkdir d && touch d/f'";
        ASSERT_EQ(RunCommand(swap).status, 0);
        const struct stat seen = StatOf(tree.Path("shared/d"));
        ASSERT_EQ(RunCommand("cd " + tree.Path("shared") +
                             " && setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '" +
                             c.swap + "'")
                      .status,
                  0)
            << c.what;

        const RemovalResult result = Remove(tree.Path("shared/d"), seen);
        EXPECT_FALSE(result.removed) << c.what;
        EXPECT_EQ(result.entries, 0u) << c.what;
        ASSERT_EQ(result.problems.size(), 1u) << c.what;
        EXPECT_EQ(result.problems[0].path, "") << c.what;
        EXPECT_EQ(result.problems[0].error, kRemovalNotSeen) << c.what;
        EXPECT_TRUE(Exists(tree.Path("victim/keep"))) << c.what;
        EXPECT_TRUE(Exists(tree.Path("shared/d.old/f"))) << c.what;
        EXPECT_TRUE(Exists(tree.Path("shared/d"))) << c.what;
    }
}

// A file system mounted inside the tree is refused and told, not entered; the rest goes, and
// a mount point given itself is refused the same way.
TEST(SafeRemoval, AMountPointIsNotEntered) {
    TestTree tree;
    tree.MakeFolder("d");
    tree.MakeFile("d/a", 100);
    tree.MakeFolder("d/sub");
    tree.MakeFolder("d/sub/mnt");
    tree.MakeFile("d/z", 100);
    TmpfsMount mounted(tree.Path("d/sub/mnt"));
    if (!mounted.Mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    tree.MakeFile("d/sub/mnt/other", 100);

    const RemovalResult result = Remove(tree.Path("d"));
    EXPECT_FALSE(result.removed);
    EXPECT_EQ(Told(result), std::vector<std::string>{"sub/mnt: " + std::string(strerror(EXDEV))});
    EXPECT_EQ(result.entries, 2u);
    EXPECT_TRUE(Exists(tree.Path("d/sub/mnt/other")));
    EXPECT_FALSE(Exists(tree.Path("d/a")));
    EXPECT_FALSE(Exists(tree.Path("d/z")));

    const RemovalResult top = Remove(tree.Path("d/sub/mnt"));
    EXPECT_FALSE(top.removed);
    ASSERT_EQ(top.problems.size(), 1u);
    EXPECT_EQ(top.problems[0].error, kRemovalOtherFileSystem);
    EXPECT_TRUE(Exists(tree.Path("d/sub/mnt/other")));
}

// An entry the system will not remove is told with its path and reason; everything else goes,
// and the folders that hold it stay without a problem of their own.
TEST(SafeRemoval, AnUndeletableEntryIsToldAndTheRestRemoved) {
    TestTree tree;
    tree.MakeFolder("d");
    tree.MakeFolder("d/a");
    tree.MakeFile("d/a/locked", 100);
    tree.MakeFile("d/a/free", 100);
    tree.MakeFolder("d/b");
    tree.MakeFile("d/b/free", 100);
    if (!SetImmutable(tree.Path("d/a/locked"), true))
        GTEST_SKIP() << "this file system keeps no immutable flag";

    const RemovalResult result = Remove(tree.Path("d"));
    SetImmutable(tree.Path("d/a/locked"), false);
    EXPECT_FALSE(result.removed);
    EXPECT_EQ(Told(result), std::vector<std::string>{"a/locked: " + std::string(strerror(EPERM))});
    EXPECT_EQ(result.entries, 3u); // a/free, b/free, b
    EXPECT_TRUE(Exists(tree.Path("d/a/locked")));
    EXPECT_FALSE(Exists(tree.Path("d/a/free")));
    EXPECT_FALSE(Exists(tree.Path("d/b")));
}

// A chain far deeper than the descriptors a process may hold goes whole: each level is left
// through "..", not kept open.
TEST(SafeRemoval, ADeepChainNeedsFewDescriptors) {
    TestTree tree;
    tree.MakeFolder("d");
    constexpr int kLevels = 5000;
    int fd = open(tree.Path("d").c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < kLevels && fd >= 0; ++level) {
        const int file = openat(fd, "f", O_WRONLY | O_CREAT, 0644);
        if (file >= 0) close(file);
        mkdirat(fd, "s", 0755);
        const int next = openat(fd, "s", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string path = tree.Path("d");
    const struct stat seen = StatOf(path);

    const pid_t child = fork();
    if (child == 0) {
        const struct rlimit few = {16, 16};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(99);
        const RemovalResult result = Remove(path, seen);
        _exit(result.removed && result.problems.empty() &&
                      result.entries == 2 * static_cast<uint64_t>(kLevels) + 1
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(Exists(path));
}

// The parent of a path's last component, whatever slashes end it; "." and ".." name no entry,
// nor does a name with a slash, which would reach past the folder given.
TEST(SafeRemoval, OnlyAnEntryNameIsRemoved) {
    TestTree tree;
    tree.MakeFolder("d");
    const struct {
        std::string path;
        std::string name; // empty: refused
    } cases[] = {
        {tree.Path("d/x"), "x"}, {tree.Path("d//"), "d"}, {"/", ""},
        {tree.Path("d/.."), ""}, {tree.Path("d/."), ""},  {"relative", "relative"},
    };
    for (const auto& c : cases) {
        std::string name;
        const int fd = OpenEntryParent(c.path, &name);
        EXPECT_EQ(fd >= 0, !c.name.empty()) << c.path;
        if (fd >= 0) {
            EXPECT_EQ(name, c.name) << c.path;
            close(fd);
        }
    }

    tree.MakeFile("d/f", 10);
    const struct stat seen = StatOf(tree.Path("d/f"));
    const int root = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
    for (const char* name : {"d/f", "..", ".", ""}) {
        const RemovalResult result = RemoveEntry(root, name, seen.st_dev, seen.st_ino);
        ASSERT_EQ(result.problems.size(), 1u) << name;
        EXPECT_EQ(result.problems[0].error, EINVAL) << name;
    }
    close(root);
    EXPECT_TRUE(Exists(tree.Path("d/f")));
}
