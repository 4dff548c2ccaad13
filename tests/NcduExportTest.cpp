// volumetra-survey --ncdu against the real ncdu: ncdu reads the export and writes back what its
// own scan of the tree gives, any thread count writes the same bytes, and the export imports
// as the survey's own result.
#include "support/Version.h"
#include "tests/NcduTestTree.h"
#include "tests/TestTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kSurvey = VOLUMETRA_SURVEY_BIN;
const std::string kImport = VOLUMETRA_IMPORT_BIN;
const std::string kSameEntries = VOLUMETRA_SAME_ENTRIES;

// The export with its timestamp taken out, the one thing two runs may differ in.
std::string Undated(std::string json) {
    const size_t at = json.find("\"timestamp\":");
    const size_t end = json.find('}', at);
    if (at != std::string::npos && end != std::string::npos) json.erase(at, end - at);
    return json;
}

// Runs `commands` as a user who cannot read a locked folder (nobody, where this is root, each
// command through setpriv, which may run a program that nobody could not reach by a path),
// inside a mount namespace of its own where one can be made (`mounted` then tells), so that a
// tmpfs is mounted on t/mnt first.
CommandResult RunScans(const TestTree& tree, const std::vector<std::string>& commands,
                       bool* mounted) {
    *mounted = false;
    std::string script;
    std::string as;
    if (geteuid() == 0) {
        as = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
        if (RunCommand("unshare -m --propagation private true 2>/dev/null").status == 0) {
            *mounted = true;
            script = "mount -t tmpfs none " + tree.Path("t/mnt") + " && touch " +
                     tree.Path("t/mnt/inside") + " || exit 8\n";
        }
    }
    for (const std::string& command : commands) script += as + command + "\n";
    tree.MakeFile("scan.sh", 0);
    const int fd = open(tree.Path("scan.sh").c_str(), O_WRONLY | O_TRUNC);
    EXPECT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    close(fd);
    const std::string run = "sh " + tree.Path("scan.sh") + " 2>&1";
    return RunCommand(*mounted ? "unshare -m --propagation private " + run : run);
}

} // namespace

// ncdu accepts our export of the hostile tree and writes back the entries, fields and values
// that its own scan of the tree writes: names of any bytes, a link to a file and one to a
// folder, hard links, a sparse file, a FIFO, a folder it cannot read, a mount point.
TEST(NcduExport, NcduReadsItAsItsOwnScan) {
    if (!Have("ncdu") || !Have("python3")) GTEST_SKIP() << "ncdu and python3 come with deps.sh";
    TestTree tree;
    chmod(tree.Root().c_str(), 0755);
    MakeHostileTree(tree, true);
    tree.MakeFolder("t/mnt");
    tree.MakeFolder("t/locked");
    tree.MakeFile("t/locked/hidden", 100);
    chmod(tree.Path("t/locked").c_str(), 0);
    ASSERT_EQ(symlink("a", tree.Path("t/tofolder").c_str()), 0);
    chmod(tree.Root().c_str(), 0777); // where nobody writes the exports
    const std::string root = tree.Path("t");
    bool mounted = false;
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        const CommandResult scanned =
            RunScans(tree,
                     {kSurvey + " --threads " + threads + " --output " + tree.Path("s.vmr") +
                          " --ncdu " + tree.Path("ours.json") + " " + root,
                      "ncdu --ignore-config -x -o " + tree.Path("theirs.json") + " " + root +
                          " 2>/dev/null || exit 9"},
                     &mounted);
        // The survey tells of the locked folder and ends with 1.
        ASSERT_NE(scanned.out.find("cannot read " + root + "/locked/"), std::string::npos)
            << scanned.out;
        const CommandResult back = RunCommand("ncdu --ignore-config -f " + tree.Path("ours.json") +
                                              " -o " + tree.Path("back.json") + " 2>&1");
        ASSERT_EQ(back.status, 0) << back.out;
        const CommandResult same = RunCommand(kSameEntries + " " + tree.Path("back.json") + " " +
                                              tree.Path("theirs.json") + " 2>&1");
        EXPECT_EQ(same.status, 0) << same.out;
    }
    const std::string ours = tree.ReadFile("ours.json");
    EXPECT_EQ(ours.rfind("[1,2,{\"progname\":\"volumetra\",\"progver\":\"" VOLUMETRA_VERSION
                         "\",\"timestamp\":",
                         0),
              0u);
    EXPECT_NE(ours.find("{\"name\":\"new\\nline\\ttab\""), std::string::npos);
    EXPECT_NE(ours.find("{\"name\":\"\\u001control\",\"asize\":10"), std::string::npos);
    EXPECT_NE(ours.find("{\"name\":\"bad\xff\xfe\""), std::string::npos);
    EXPECT_NE(ours.find("\"read_error\":true"), std::string::npos);
    if (mounted) {
        EXPECT_NE(ours.find("\"excluded\":\"otherfs\""), std::string::npos);
    }
}

// A tree wide and deep enough for the threads to hand folders to each other: the export is the
// same, byte for byte, on one thread and on several, to a file or to standard output, and it
// imports as the survey's own result, as does the hostile tree with its links to folders.
TEST(NcduExport, SameBytesOnAnyThreadsAndImportsAsTheSurvey) {
    TestTree tree;
    tree.MakeFolder("t");
    for (int i = 0; i < 12; ++i) {
        const std::string top = "t/d" + std::to_string(i);
        tree.MakeFolder(top);
        for (int j = 0; j < 40; ++j) {
            const std::string sub = top + "/s" + std::to_string(j);
            tree.MakeFolder(sub);
            tree.MakeFolder(sub + "/deeper");
            tree.MakeFile(sub + "/f", static_cast<size_t>(i * 100 + j));
            tree.MakeFile(sub + "/deeper/g", 5000);
        }
    }
    const std::string root = tree.Path("t");
    std::string first;
    for (const char* threads : {"1", "2", "8"}) {
        SCOPED_TRACE(threads);
        const std::string out = std::string("n") + threads + ".json";
        ASSERT_EQ(RunCommand(kSurvey + " --threads " + threads + " --output " + tree.Path("s.vmr") +
                             " --ncdu " + tree.Path(out) + " " + root)
                      .status,
                  0);
        const std::string json = Undated(tree.ReadFile(out));
        if (first.empty()) first = json;
        EXPECT_EQ(json, first);
        ASSERT_EQ(
            RunCommand(kImport + " " + tree.Path(out) + " --output " + tree.Path("i.vmr") + " 2>&1")
                .status,
            0);
        EXPECT_EQ(FolderLines(tree, "i.vmr"), FolderLines(tree, "s.vmr"));
    }
    const CommandResult printed =
        RunCommand(kSurvey + " --output " + tree.Path("s.vmr") + " --ncdu - " + root);
    EXPECT_EQ(Undated(printed.out), first);

    TestTree hostile;
    MakeHostileTree(hostile, true);
    ASSERT_EQ(symlink("a", hostile.Path("t/tofolder").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", hostile.Path("t/dangling").c_str()), 0);
    ASSERT_EQ(RunCommand(kSurvey + " --output " + hostile.Path("s.vmr") + " --ncdu " +
                         hostile.Path("n.json") + " " + hostile.Path("t"))
                  .status,
              0);
    ASSERT_EQ(RunCommand(kImport + " " + hostile.Path("n.json") + " --output " +
                         hostile.Path("i.vmr") + " 2>&1")
                  .status,
              0);
    EXPECT_EQ(Utf8Lines(hostile, "i.vmr"), Utf8Lines(hostile, "s.vmr"));
    EXPECT_NE(Utf8Lines(hostile, "i.vmr").find("1,tofolder/ > 0/0/0/0/0/0/0/0/0/0/1040\n"),
              std::string::npos);
}

// An export that cannot be written is told before the walk; standard output takes the export
// only where nothing else is printed there.
TEST(NcduExport, ItsFileAndStandardOutput) {
    TestTree tree;
    tree.MakeFolder("t");
    struct Case {
        std::string arguments;
        int status;
        std::string says;
    } cases[] = {
        {"--output " + tree.Path("s.vmr") + " --ncdu " + tree.Path("missing/n.json"), 1,
         "volumetra-survey: cannot write " + tree.Path("missing/n.json") +
             ": No such file or directory\n"},
        {"--ncdu -", 2, "--ncdu - prints on standard output"},
        {"--output - --ncdu -", 2, "--ncdu - prints on standard output"},
        {"--human --output " + tree.Path("s.vmr") + " --ncdu -", 2,
         "--ncdu - prints on standard output"},
        {"--output " + tree.Path("s.vmr") + " --ncdu=", 2, "--ncdu needs a file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandResult run =
            RunCommand(kSurvey + " " + c.arguments + " " + tree.Path("t") + " 2>&1");
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    }
    EXPECT_NE(access(tree.Path("s.vmr").c_str(), F_OK), 0); // no survey was made
}
