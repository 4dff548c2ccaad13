#include "support/Version.h"
#include "tests/TestTree.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kSurvey = VOLUMETRA_SURVEY_BIN;
const std::string kImport = VOLUMETRA_IMPORT_BIN;

CommandResult Survey(const std::string& arguments) {
    return RunCommand(kSurvey + " " + arguments + " 2>/dev/null");
}

std::string Stderr(const std::string& arguments) {
    return RunCommand(kSurvey + " " + arguments + " 2>&1 >/dev/null").out;
}

// Waits until `pid` has its SIGTERM handler in place (SigCgt in its status), for 20 s at most.
bool CatchesTerm(pid_t pid) {
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    for (int i = 0; i < 20000; ++i) {
        FILE* file = fopen(status.c_str(), "r");
        char line[256];
        unsigned long long caught = 0;
        while (file && fgets(line, sizeof line, file))
            if (sscanf(line, "SigCgt: %llx", &caught) == 1) break;
        if (file) fclose(file);
        if (caught & (1ull << (SIGTERM - 1))) return true;
        usleep(1000);
    }
    return false;
}

// In a child about to run the surveyor: SIGTERM is held back until the program is ready for it.
void HoldBackTerm() {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
}

// Runs the surveyor with `arguments` and sends it `signal` (SIGTERM or SIGINT) as soon as it
// catches it: its wait status, or -1 where it never came to catch it.
int StopOnceReady(const std::vector<std::string>& arguments, int signal = SIGTERM) {
    std::vector<char*> argv{const_cast<char*>(kSurvey.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        HoldBackTerm(); // however slowly the program starts
        execv(kSurvey.c_str(), argv.data());
        _exit(127);
    }
    const bool caught = CatchesTerm(child);
    kill(child, caught ? signal : SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return caught ? status : -1;
}

} // namespace

TEST(SurveyCommand, BadUsageAndHelp) {
    for (const char* arguments :
         {"", "--bogus /tmp", "--cpu x /tmp", "--cpu", "--output", "/tmp /usr", "--depth -1 /tmp",
          "--depth=x /tmp", "--depth 1.5 /tmp", "--depth= /tmp", "--human --output - /tmp",
          "--threads 0 /tmp", "--threads x /tmp", "--threads", "--cpu 4097 /tmp"})
        EXPECT_EQ(Survey(arguments).status, 2) << arguments;
    EXPECT_EQ(Stderr("--bogus /tmp"),
              "volumetra-survey: unknown option --bogus (see volumetra-survey --help)\n");
    CommandResult help = Survey("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: volumetra-survey", 0), 0u);
    CommandResult version = Survey("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "volumetra-survey " VOLUMETRA_VERSION "\n");
}

TEST(SurveyCommand, FolderThatIsNoFolderIsAnErrorAndWritesNothing) {
    TestTree tree;
    tree.MakeFile("file", 1);
    for (const std::string& folder : {tree.Path("missing"), tree.Path("file")}) {
        CommandResult r = Survey("--output " + tree.Path("out.vmr") + " " + folder);
        EXPECT_EQ(r.status, 1) << folder;
        EXPECT_NE(Stderr(folder).find(folder), std::string::npos);
        EXPECT_NE(access(tree.Path("out.vmr").c_str(), F_OK), 0);
    }
    EXPECT_NE(Stderr(tree.Path("missing")).find("No such file or directory"), std::string::npos);
}

TEST(SurveyCommand, PrintsUtf8LinesOrWritesTheResultFile) {
    TestTree tree;
    tree.MakeFolder("sub\xFF");
    tree.MakeFile("sub\xFF/f", 5);
    tree.MakeFolder("a\nb");
    CommandResult printed = RunCommand("cd " + tree.Root() + " && " + kSurvey + " --cpu 1 .");
    ASSERT_EQ(printed.status, 0);
    EXPECT_NE(printed.out.find("\n0," + tree.Root() + " > 5/5/"), std::string::npos) << printed.out;
    EXPECT_NE(printed.out.find("\n1,sub\xFF/ > 5/5/"), std::string::npos);
    // A line break in a name shows as its escape: one line per folder.
    EXPECT_NE(printed.out.find("\n1,a\\nb/ > 0/"), std::string::npos) << printed.out;
    EXPECT_EQ(printed.out.back(), '\n');
    EXPECT_EQ(printed.out.find('\r'), std::string::npos);

    EXPECT_EQ(Survey("--output=" + tree.Path("out.vmr") + " " + tree.Root()).status, 0);
    const std::string file = tree.ReadFile("out.vmr");
    EXPECT_EQ(file.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(file.substr(file.size() - 4), std::string("\r\0\n\0", 4));

    CommandResult unwritable = Survey("--output " + tree.Path("none/out.vmr") + " " + tree.Root());
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(Stderr("--output " + tree.Path("none/out.vmr") + " " + tree.Root())
                  .find(tree.Path("none/out.vmr")),
              std::string::npos);
}

// A folder argument is taken exactly as given: blanks may end a real folder's name.
TEST(SurveyCommand, FolderArgumentIsNotTrimmed) {
    TestTree tree;
    tree.MakeFolder("data");
    tree.MakeFolder("data ");
    tree.MakeFile("data /f", 7);
    CommandResult printed = RunCommand("cd " + tree.Root() + " && " + kSurvey + " 'data '");
    ASSERT_EQ(printed.status, 0);
    EXPECT_NE(printed.out.find("\n0," + tree.Root() + "data / > 7/7/"), std::string::npos)
        << printed.out;
}

// Names with C1 controls (CSI, U+009B) and a lone byte 0x9B reach a terminal as visible escapes,
// from the person's view and the lines; a pipe gets the names exactly.
TEST(SurveyCommand, ControlsInNamesShowAsEscapesOnATerminal) {
    TestTree tree;
    tree.MakeFolder("c\xC2\x9B"
                    "31m");
    tree.MakeFolder("b\x9B"
                    "2J");
    for (const std::string words : {"--human", "--cpu 1"}) {
        SCOPED_TRACE(words);
        const std::string command = kSurvey + " " + words + " " + tree.Root();
        // script gives the program a pseudo-terminal for both outputs.
        const CommandResult shown = RunCommand("script -qec \"" + command + "\" /dev/null");
        if (shown.status == 127) GTEST_SKIP() << "script is missing";
        EXPECT_NE(shown.out.find("c\\u009B31m"), std::string::npos) << shown.out;
        EXPECT_EQ(shown.out.find("\xC2\x9B"), std::string::npos);
        EXPECT_EQ(shown.out.find("\x9B"), std::string::npos);
        EXPECT_NE(shown.out.find("b\\x9B2J"), std::string::npos) << shown.out;
        const CommandResult piped = RunCommand(command + " 2>/dev/null");
        EXPECT_NE(piped.out.find("c\xC2\x9B"
                                 "31m"),
                  std::string::npos);
    }
}

// A folder that cannot be read (mode 0), or can be listed but not searched (0644, its entries'
// sizes hidden), is empty but counted, and told.
TEST(SurveyCommand, UnreadableFolderIsEmptyButCountedAndTold) {
    for (const mode_t mode : {0000, 0644}) {
        SCOPED_TRACE(mode);
        TestTree tree;
        chmod(tree.Root().c_str(), 0755);
        tree.MakeFolder("locked");
        tree.MakeFile("locked/f", 100);
        tree.MakeFile("open", 7);
        chmod(tree.Path("locked").c_str(), mode);
        const std::string asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
        CommandResult r = RunCommand(asNobody + kSurvey + " --threads 1 " + tree.Root() + " 2>&1");
        if (r.out.find("setpriv:") != std::string::npos)
            GTEST_SKIP() << "cannot drop privileges here: " << r.out;
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("cannot read " + tree.Path("locked/") + ": Permission denied\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(" > 7/7/"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("/1/1/1/1/0\n"), std::string::npos) << r.out; // the root counts it
        EXPECT_NE(r.out.find("\n1,locked/ > 0/0/0/0/0/0/0/0/0/0/"), std::string::npos) << r.out;
        // The pool meets the same folder and writes the same lines after the header.
        CommandResult pool =
            RunCommand(asNobody + kSurvey + " --threads 4 " + tree.Root() + " 2>&1");
        EXPECT_EQ(pool.status, 1);
        EXPECT_EQ(pool.out.substr(pool.out.find('\n')), r.out.substr(r.out.find('\n')));
    }
}

// The tree is made large enough that the walk is still going when the signal comes: a chain
// of 20,000 folders takes far longer to walk than the signal takes to arrive.
TEST(SurveyCommand, StopSignalWritesThePartialResult) {
    TestTree tree;
    tree.MakeFolder("data");
    int fd = open(tree.Path("data").c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 20000; ++i) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        int child = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = child;
    }
    close(fd);
    const std::string out = tree.Path("partial.vmr");
    const std::string exported = tree.Path("partial.json");
    const int status = StopOnceReady(
        {"--output", out, "--html", tree.Root(), "--ncdu", exported, tree.Path("data")});
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::string file = tree.ReadFile("partial.vmr");
    EXPECT_EQ(file.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(file.substr(file.size() - 4), std::string("\r\0\n\0", 4));
    EXPECT_NE(access(tree.Path("VLMT_11.html").c_str(), F_OK), 0); // stopped: no report
    // The export holds what was walked, each folder closed: it imports as the partial result.
    const CommandResult imported =
        RunCommand(kImport + " " + exported + " --output " + tree.Path("back.vmr") + " 2>&1");
    ASSERT_EQ(imported.status, 0) << imported.out;
    const std::string back = tree.ReadFile("back.vmr");
    EXPECT_EQ(back.substr(back.find(std::string("\r\0\n\0", 4))),
              file.substr(file.find(std::string("\r\0\n\0", 4))));
}

// A cold disk: where the page cache can be dropped (as root), the default pool walks a tree
// none of which is in memory, growing while its threads wait on the disk, and writes the very
// bytes one thread writes; stopped on a cold disk, its threads waiting, it still ends at once
// with a whole file.
TEST(SurveyCommand, ColdPoolWritesWhatOneThreadWritesAndStops) {
    TestTree tree;
    tree.MakeFolder("t");
    for (int i = 0; i < 16; ++i) {
        const std::string top = "t/d" + std::to_string(i);
        tree.MakeFolder(top);
        for (int j = 0; j < 40; ++j) {
            tree.MakeFolder(top + "/s" + std::to_string(j));
            tree.MakeFile(top + "/s" + std::to_string(j) + "/f", static_cast<size_t>(j));
        }
    }
    const std::string root = tree.Path("t");
    ASSERT_EQ(
        RunCommand(kSurvey + " --threads 1 --output " + tree.Path("one.vmr") + " " + root).status,
        0);
    RunCommand("sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null");
    ASSERT_EQ(RunCommand(kSurvey + " --output " + tree.Path("pool.vmr") + " " + root).status, 0);
    const std::string one = tree.ReadFile("one.vmr");
    const std::string pool = tree.ReadFile("pool.vmr");
    EXPECT_EQ(pool.substr(pool.find(std::string("\r\0\n\0", 4))),
              one.substr(one.find(std::string("\r\0\n\0", 4))));
    RunCommand("sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null");
    const std::string out = tree.Path("stopped.vmr");
    const int status = StopOnceReady({"--output", out, root});
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(WEXITSTATUS(status) == 130 || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    const std::string file = tree.ReadFile("stopped.vmr");
    EXPECT_EQ(file.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(file.substr(file.size() - 4), std::string("\r\0\n\0", 4));
}

TEST(SurveyCommand, StopSignalAtTheVeryStartStillWritesTheResult) {
    TestTree tree;
    tree.MakeFolder("data");
    const std::string out = tree.Path("early.vmr");
    const std::string data = tree.Path("data");
    pid_t child = fork();
    if (child == 0) {
        // The signal is there before the program's first instruction.
        HoldBackTerm();
        kill(getpid(), SIGTERM);
        execl(kSurvey.c_str(), kSurvey.c_str(), "--output", out.c_str(), data.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::string file = tree.ReadFile("early.vmr");
    EXPECT_EQ(file.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(file.substr(file.size() - 4), std::string("\r\0\n\0", 4));
}

// Saves made as root into a shared sticky folder where the user nobody plants things first:
// nothing planted may redirect, hang, leak or lend its permissions to a save, and a save fails
// only with a message that says why.
TEST(SurveyCommand, SavesIntoASharedFolderWithPlantedEntries) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant as nobody";
    struct Case {
        const char* what;
        const char* plant;     // shell commands run as nobody in the shared folder S
        const char* arguments; // the save's options; S is the shared folder
        bool saved;            // whether the survey may write its file
        const char* says;      // a piece of the message of a refused save
        const char* left;      // `ls -A` of S afterwards: nothing of the save left behind
    } cases[] = {
        {"a FIFO at the output", "mkfifo out.vmr", "--output S/out.vmr", false,
         "S/out.vmr is a FIFO, not a regular file", "out.vmr\n"},
        {"another user's file of mode 6777", "touch out.vmr && chmod 6777 out.vmr",
         "--output S/out.vmr", true, "", "out.vmr\n"},
        {"a link to a victim folder as the report's folder", "ln -s ../victim rep",
         "--output S/r.vmr --html S/rep", false,
         "not following S/rep: a symbolic link that belongs to another user", "r.vmr\nrep\n"},
        {"a link to a victim folder on the output's path", "mkdir d && ln -s ../../victim d/dl",
         "--output S/d/dl/out.vmr", false, "not following S/d/dl:", "d\n"},
        {"another user's link in their own folder", "mkdir own && ln -s ../../victim/f own/out.vmr",
         "--output S/own/out.vmr", false, "not following S/own/out.vmr:", "own\n"},
        // The names a save once took for its new file, for the next thousand processes.
        {"squatted temporary names",
         "p=$(cat /proc/sys/kernel/ns_last_pid); for i in $(seq $p $((p + 1000))); do "
         ": > .out.vmr.tmp-$i-0; done; : > .volumetra-0000000000000000",
         "--output S/out.vmr", true, "", ""},
        {"a name of 250 bytes", ":",
         "--output S/"
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
         "n"
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
         "n"
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
         true, "", ""},
    };
    // Each "S/" of the case, searched only after what was put in: the shared folder's own path
    // may hold "S/" (its random part may end with an S).
    const auto replaceS = [](std::string text, const std::string& shared) {
        for (size_t at = 0; (at = text.find("S/", at)) != std::string::npos;) {
            text.replace(at, 2, shared + "/");
            at += shared.size() + 1;
        }
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestTree tree;
        chmod(tree.Root().c_str(), 0755);
        tree.MakeFolder("data");
        tree.MakeFolder("victim");
        tree.MakeFile("victim/f", 3);
        tree.MakeFolder("shared");
        chmod(tree.Path("shared").c_str(), 01777);
        const std::string shared = tree.Path("shared");
        const CommandResult planted = RunCommand(
            "cd " + shared +
            " && timeout -k 5 60 setpriv --reuid=nobody --regid=nogroup --clear-groups " +
            "sh -c '" + c.plant + "' 2>&1");
        if (planted.status != 0) GTEST_SKIP() << "cannot act as nobody here: " << planted.out;
        const std::string before = RunCommand("ls -A " + shared).out;
        // A FIFO that nobody reads would hang an open for writing: the timeout tells, and its
        // kill ends a survey that a stop request could not reach.
        const CommandResult run =
            RunCommand("timeout -k 5 20 " + kSurvey + " " + replaceS(c.arguments, shared) + " " +
                       tree.Path("data") + " 2>&1");
        EXPECT_EQ(run.status, c.saved ? 0 : 1) << run.out;
        EXPECT_NE(run.out.find(replaceS(c.says, shared)), std::string::npos) << run.out;
        EXPECT_EQ(RunCommand("ls -A " + tree.Path("victim")).out, "f\n");
        EXPECT_EQ(tree.ReadFile("victim/f").size(), 3u);
        if (*c.left) {
            EXPECT_EQ(RunCommand("ls -A " + shared).out, c.left);
        }
        if (!c.saved) continue;
        // The result is root's own new file, with the default permissions and none of another's.
        const std::string output = replaceS(c.arguments, shared).substr(9);
        struct stat info {};
        ASSERT_EQ(lstat(output.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_uid, 0u);
        const mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
        EXPECT_EQ(tree.ReadFile(output.substr(tree.Root().size())).substr(0, 2), "\xFF\xFE");
        if (!*c.left) { // nothing but the new file was added
            const std::string name = output.substr(shared.size() + 1) + "\n";
            EXPECT_EQ(before.find(name), std::string::npos);
            EXPECT_EQ(RunCommand("ls -A " + shared).out.size(), before.size() + name.size());
        }
    }
}

// Links of this user are followed and kept: into another folder, and dangling, where the
// link's target is created. So is the null device, which takes the result and keeps nothing.
TEST(SurveyCommand, OwnLinksAndTheNullDevice) {
    TestTree tree;
    tree.MakeFolder("data");
    tree.MakeFolder("sub");
    ASSERT_EQ(symlink("../mine.vmr", tree.Path("sub/mine.vmr").c_str()), 0);
    ASSERT_EQ(symlink("sub", tree.Path("via").c_str()), 0);
    ASSERT_EQ(symlink("made.vmr", tree.Path("dangling.vmr").c_str()), 0);
    const std::string data = " " + tree.Path("data");
    auto isLink = [&](const std::string& relative) {
        struct stat info {};
        return lstat(tree.Path(relative).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    };
    EXPECT_EQ(Survey("--output " + tree.Path("via/mine.vmr") + data).status, 0);
    EXPECT_TRUE(isLink("sub/mine.vmr"));
    EXPECT_EQ(tree.ReadFile("mine.vmr").substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(Survey("--output " + tree.Path("dangling.vmr") + data).status, 0);
    EXPECT_TRUE(isLink("dangling.vmr"));
    EXPECT_EQ(tree.ReadFile("made.vmr").substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(Survey("--output /dev/null" + data).status, 0);
    EXPECT_EQ(Survey("--output " + tree.Path("sub") + data).status, 1);
}

TEST(SurveyCommand, WritesTheReportAsTheWindowWould) {
    TestTree tree;
    tree.MakeFolder("out");
    tree.MakeFolder("data");
    tree.MakeFolder("data/sub");
    // The folder without its "/" is still the folder the report goes into.
    ASSERT_EQ(Survey("--html " + tree.Path("out") + " --slot 3 --row=8 --open --output " +
                     tree.Path("r.vmr") + " " + tree.Path("data"))
                  .status,
              0);
    const std::string page = tree.ReadFile("out/VLMT_38.html");
    EXPECT_EQ(page.substr(0, 4), std::string("\xFF\xFE<\0", 4));
    EXPECT_EQ(page.find(std::string("s\0c\0r\0i\0p\0t\0", 12)), std::string::npos);
    EXPECT_NE(page.find(std::string("s\0u\0b\0<\0/\0a\0>\0", 14)), std::string::npos);
    EXPECT_FALSE(tree.ReadFile("r.vmr").empty());

    ASSERT_EQ(Survey("--html " + tree.Path("out/") + " --date --time " + tree.Path("data")).status,
              0);
    EXPECT_EQ(
        RunCommand("ls " + tree.Path("out") + " | grep -cE '^VLMT_11_[0-9]{8}_[0-9]{6}\\.html$'")
            .out,
        "1\n");
}

TEST(SurveyCommand, ReportProblems) {
    for (const char* arguments : {"--html", "--html= /tmp", "--slot 0 /tmp", "--slot 5 /tmp",
                                  "--row 9 /tmp", "--row x /tmp", "--slot=-1 /tmp"})
        EXPECT_EQ(Survey(arguments).status, 2) << arguments;

    TestTree tree;
    tree.MakeFolder("data");
    const std::string arguments = "--html " + tree.Path("missing") + " --output " +
                                  tree.Path("r.vmr") + " " + tree.Path("data");
    EXPECT_EQ(Survey(arguments).status, 1);
    EXPECT_EQ(Stderr(arguments), "volumetra-survey: cannot write " +
                                     tree.Path("missing/VLMT_11.html") +
                                     ": No such file or directory\n");
    EXPECT_FALSE(tree.ReadFile("r.vmr").empty()); // the result file is still written

    // A file that exists in a folder that takes no new file: the reason is not "missing".
    EXPECT_EQ(Stderr("--output /proc/version " + tree.Path("data")),
              "volumetra-survey: cannot write /proc/version: Permission denied\n");
}

TEST(SurveyCommand, PersonsViewAndTheResultFileTogether) {
    TestTree tree;
    tree.MakeFolder("small");
    tree.MakeFile("small/f", 10);
    tree.MakeFolder("large");
    tree.MakeFolder("large/inner");
    tree.MakeFile("large/inner/f", 100000);
    CommandResult view =
        Survey("--human --output " + tree.Path("r.vmr") + " --depth 2 " + tree.Path(""));
    ASSERT_EQ(view.status, 0);
    const size_t large = view.out.find("    " + tree.Path("large/") + "\n");
    const size_t inner = view.out.find("      " + tree.Path("large/inner/") + "\n");
    const size_t small = view.out.find("    " + tree.Path("small/") + "\n");
    EXPECT_TRUE(large < inner && inner < small) << view.out;
    EXPECT_EQ(tree.ReadFile("r.vmr").substr(0, 2), "\xFF\xFE");

    // "-" prints the lines as without --output.
    CommandResult lines = Survey("--output - " + tree.Path("small"));
    EXPECT_EQ(lines.status, 0);
    EXPECT_NE(lines.out.find("\n0," + tree.Path("small/") + " > 10/10/"), std::string::npos)
        << lines.out;
}

TEST(SurveyCommand, ExclusionOptionsTellWhatWasLeftOut) {
    TestTree tree;
    tree.MakeFolder("node_modules");
    tree.MakeFile("node_modules/x.js", 10);
    tree.MakeFile("a.tmp", 5);
    tree.MakeFile("keep", 7);
    tree.MakeFile("patterns", 0);
    FILE* patterns = fopen(tree.Path("patterns").c_str(), "w");
    ASSERT_NE(patterns, nullptr);
    fputs("# generated\n*.tmp\npatterns\n", patterns);
    fclose(patterns);
    const std::string root = tree.Root();

    const std::string args = "--exclude node_modules --exclude-from " + tree.Path("patterns") + " ";
    CommandResult lines = Survey(args + root);
    EXPECT_EQ(lines.status, 0);
    EXPECT_NE(lines.out.find("> 7/7/"), std::string::npos) << lines.out;
    EXPECT_EQ(lines.out.find("node_modules"), std::string::npos) << lines.out;
    // The last line on standard error, and of the person's view.
    const std::string told = Stderr(args + root);
    EXPECT_EQ(told, "volumetra-survey: excluded 1 folders, 2 files\n");
    const std::string human = Survey("--human " + args + root).out;
    EXPECT_TRUE(human.ends_with("\nexcluded 1 folders, 2 files\n")) << human;
    // Zeros are told too; without an exclusion option nothing is.
    EXPECT_EQ(Stderr("--exclude-caches " + root),
              "volumetra-survey: excluded 0 folders, 0 files\n");
    EXPECT_EQ(Stderr(root), "");

    const CommandResult bad = RunCommand(kSurvey + " --exclude 'src/[ab' " + root + " 2>&1");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("\"src/[ab\""), std::string::npos) << bad.out;
    EXPECT_EQ(Survey("--exclude '' " + root).status, 2);
    const CommandResult missing =
        RunCommand(kSurvey + " --exclude-from " + root + "nothing " + root + " 2>&1");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("nothing: No such file or directory"), std::string::npos)
        << missing.out;
}

// A pattern file too large, or with a line longer than any path, is refused before anything is
// written or recorded, naming the file and the bound.
TEST(SurveyCommand, PatternFilesTooLargeAreRefused) {
    TestTree tree;
    tree.MakeFolder("data");
    std::string lines;
    while (lines.size() <= (1 << 20)) lines += "# many comments, each a line\n";
    const struct {
        const char* name;
        std::string bytes; // empty: `name` is a path of its own
        const char* told;
    } cases[] = {
        {"/dev/zero", "", "larger than 1 MiB, the most a pattern file may hold"},
        {"lines", lines, "larger than 1 MiB, the most a pattern file may hold"},
        {"long", "ok\n" + std::string(4097, 'x') + "\n",
         "line 2: it is longer than 4096 bytes, the longest path there can be"},
    };
    for (const auto& c : cases) {
        std::string file = c.name;
        if (!c.bytes.empty()) {
            file = tree.Path(c.name);
            FILE* out = fopen(file.c_str(), "w");
            ASSERT_NE(out, nullptr);
            fwrite(c.bytes.data(), 1, c.bytes.size(), out);
            fclose(out);
        }
        const CommandResult r = RunCommand(
            kSurvey + " --exclude-from " + file + " --output " + tree.Path("out.vmr") +
            " --record --history " + tree.Path("h.sqlite") + " " + tree.Path("data") + " 2>&1");
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "volumetra-survey: --exclude-from " + file + ": " + c.told + "\n");
        EXPECT_NE(access(tree.Path("out.vmr").c_str(), F_OK), 0) << c.name;
        EXPECT_NE(access(tree.Path("h.sqlite").c_str(), F_OK), 0) << c.name;
    }
    // 1 MiB itself is taken.
    lines.resize(1 << 20);
    lines.back() = '\n';
    FILE* out = fopen(tree.Path("whole").c_str(), "w");
    ASSERT_NE(out, nullptr);
    fwrite(lines.data(), 1, lines.size(), out);
    fclose(out);
    EXPECT_EQ(Survey("--exclude-from " + tree.Path("whole") + " " + tree.Path("data")).status, 0);
}

// A FIFO nobody writes, or whose writer sends nothing, is read until a stop signal comes: then
// the program ends as a stopped survey does, having written nothing.
TEST(SurveyCommand, StopSignalEndsTheWaitOnAPatternFifo) {
    TestTree tree;
    tree.MakeFolder("data");
    const std::string fifo = tree.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const bool writer : {false, true}) {
        const int held = writer ? open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;
        const int signal = writer ? SIGINT : SIGTERM;
        const int status = StopOnceReady(
            {"--exclude-from", fifo, "--output", tree.Path("out.vmr"), tree.Path("data")}, signal);
        if (held >= 0) close(held);
        ASSERT_NE(status, -1) << writer;
        ASSERT_TRUE(WIFEXITED(status)) << writer << " " << status;
        EXPECT_EQ(WEXITSTATUS(status), 130) << writer;
        EXPECT_NE(access(tree.Path("out.vmr").c_str(), F_OK), 0) << writer;
    }
}
