#include "tests/TestTree.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kSurvey = VOLUMETRA_SURVEY_BIN;

CommandResult Survey(const std::string& arguments) {
    return RunCommand(kSurvey + " " + arguments + " 2>/dev/null");
}

std::string Stderr(const std::string& arguments) {
    return RunCommand(kSurvey + " " + arguments + " 2>&1 >/dev/null").out;
}

} // namespace

TEST(SurveyCommand, BadUsageAndHelp) {
    for (const char* arguments :
         {"", "--bogus /tmp", "--cpu x /tmp", "--cpu", "--output", "/tmp /usr"})
        EXPECT_EQ(Survey(arguments).status, 2) << arguments;
    EXPECT_NE(Stderr("--bogus /tmp").find("usage: volumetra-survey"), std::string::npos);
    CommandResult help = Survey("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: volumetra-survey", 0), 0u);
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
    CommandResult printed = RunCommand("cd " + tree.Root() + " && " + kSurvey + " --cpu 1 .");
    ASSERT_EQ(printed.status, 0);
    EXPECT_NE(printed.out.find("\n0," + tree.Root() + " > 5/5/"), std::string::npos) << printed.out;
    EXPECT_NE(printed.out.find("\n1,sub\xFF/ > 5/5/"), std::string::npos);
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

TEST(SurveyCommand, UnreadableFolderIsEmptyButCounted) {
    TestTree tree;
    chmod(tree.Root().c_str(), 0755);
    tree.MakeFolder("locked");
    tree.MakeFile("locked/f", 100);
    tree.MakeFile("open", 7);
    chmod(tree.Path("locked").c_str(), 0);
    CommandResult r = RunCommand("setpriv --reuid=nobody --regid=nogroup --clear-groups " +
                                 kSurvey + " " + tree.Root() + " 2>&1");
    if (r.status != 0) GTEST_SKIP() << "cannot drop privileges here: " << r.out;
    EXPECT_NE(r.out.find(" > 7/7/"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("/1/1/1/1/0\n"), std::string::npos) << r.out; // the root counts it
    EXPECT_NE(r.out.find("\n1,locked/ > 0/0/0/0/0/0/0/0/0/0/"), std::string::npos) << r.out;
}

TEST(SurveyCommand, StopSignalWritesThePartialResult) {
    TestTree tree;
    const std::string out = tree.Path("partial.vmr");
    pid_t child = fork();
    if (child == 0) {
        execl(kSurvey.c_str(), kSurvey.c_str(), "--output", out.c_str(), "/", nullptr);
        _exit(127);
    }
    usleep(150 * 1000);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) GTEST_SKIP() << "the survey ended before the signal";
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::string file = tree.ReadFile("partial.vmr");
    EXPECT_EQ(file.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(file.substr(file.size() - 4), std::string("\r\0\n\0", 4));
}
