#include "platform/NameCodec.h"
#include "result/FolderLines.h"
#include "run/FolderSurvey.h"
#include "support/ExtendStringList.h"
#include "survey/FolderWalk.h"
#include "tests/TestTree.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kSurvey = VOLUMETRA_SURVEY_BIN;

// A spine 60 folders deep: every level holds a file and a small folder "b" before the spine,
// and every seventh a chain "t" after it, so the walk must find its way back up to levels it
// closed long before, past levels with nothing left of their own.
void MakeDeepTree(const TestTree& tree, const std::string& top) {
    std::string path = top;
    tree.MakeFolder(path);
    for (int level = 0; level < 60; ++level) {
        tree.MakeFile(path + "/f", static_cast<size_t>(level) * 10 + 1);
        for (const char* leaf : {"/b", "/b/x", "/b/y"}) tree.MakeFolder(path + leaf);
        tree.MakeFile(path + "/b/y/g", 5000);
        if (level % 7 == 3) {
            std::string chain = path + "/t";
            for (int i = 0; i < 6; ++i, chain += "/t") tree.MakeFolder(chain);
            tree.MakeFile(chain + "g", 70);
        }
        path += "/s";
        tree.MakeFolder(path);
    }
}

// Runs the surveyor in a child under an open-file limit of `limit` (0: as it is) and returns
// its exit status; the result goes to `output`.
int SurveyUnderLimit(int limit, int threads, const std::string& folder, const std::string& output) {
    const std::string threadText = std::to_string(threads);
    const pid_t child = fork();
    if (child == 0) {
        if (limit > 0) {
            const struct rlimit few = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(99);
        }
        execl(kSurvey.c_str(), kSurvey.c_str(), "--threads", threadText.c_str(), "--output",
              output.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        _exit(98);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A result file without its header line, which holds the time.
std::string FolderLinesOf(const TestTree& tree, const std::string& file) {
    const std::string bytes = tree.ReadFile(file);
    const size_t end = bytes.find(std::string("\r\0\n\0", 4));
    return end == std::string::npos ? std::string() : bytes.substr(end);
}

// The folder lines of a walk that may hold `budget` folders open, and the problems it met.
struct Walked {
    std::vector<Text> lines;
    int64_t problems = 0;
    bool operator==(const Walked&) const = default;
};
Walked Walk(const std::string& folder, int threads, int budget) {
    ExtendStringList lines;
    std::atomic<bool> stop{false};
    SurveyProgress progress;
    SurveyProblems problems;
    FolderLines output(lines, progress);
    FolderWalk(output, 4096, stop, progress, problems, budget).Run(BytesToText(folder), threads);
    Walked walked;
    for (size_t i = 0; i < lines.Lines.size(); ++i) walked.lines.emplace_back(lines.Lines[i]);
    walked.problems = problems.Count();
    return walked;
}

// Runs `check` in a child whose soft and hard open-file limits are `limit`; true when it held.
template <class Check> bool HoldsUnderLimit(int limit, const Check& check) {
    const pid_t child = fork();
    if (child == 0) {
        const struct rlimit few = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        _exit(setrlimit(RLIMIT_NOFILE, &few) == 0 && check() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

// With few descriptors a survey is only slower: its result is the one a normal limit gives.
TEST(FewDescriptors, TheSurveyorGivesTheSameResultFile) {
    TestTree tree;
    MakeDeepTree(tree, "deep");
    const std::string folder = tree.Path("deep/");
    ASSERT_EQ(SurveyUnderLimit(0, 1, folder, tree.Path("normal.vmr")), 0);
    const std::string normal = FolderLinesOf(tree, "normal.vmr");
    ASSERT_FALSE(normal.empty());
    for (int limit : {16, 24, 32}) {
        for (int threads : {1, 4}) {
            const std::string name = "limited.vmr";
            std::remove(tree.Path(name).c_str());
            EXPECT_EQ(SurveyUnderLimit(limit, threads, folder, tree.Path(name)), 0)
                << limit << " " << threads;
            // The files are long: only whether they match is shown.
            EXPECT_TRUE(FolderLinesOf(tree, name) == normal) << limit << " " << threads;
        }
    }
}

// A walk promised more descriptors than the process has left, as when surveys side by side
// share the limit: it meets "Too many open files", gives levels back and loses nothing.
TEST(FewDescriptors, AWalkShortOfDescriptorsGivesLevelsBack) {
    TestTree tree;
    MakeDeepTree(tree, "deep");
    const std::string folder = tree.Path("deep/");
    const Walked normal = Walk(folder, 1, 1000);
    ASSERT_EQ(normal.problems, 0);
    for (int threads : {1, 4})
        EXPECT_TRUE(HoldsUnderLimit(16, [&] { return Walk(folder, threads, 1000) == normal; }))
            << threads;

    // Four surveys of eight threads each, as the window's slots run them, within 48.
    EXPECT_TRUE(HoldsUnderLimit(48, [&] {
        FolderSurvey surveys[4];
        for (FolderSurvey& survey : surveys) {
            survey.folderPath = BytesToText(folder);
            survey.threads = 8;
            survey.Start();
        }
        bool same = true;
        for (FolderSurvey& survey : surveys) {
            survey.WaitFor();
            Walked walked;
            for (size_t i = 1; i < survey.lines.Lines.size(); ++i)
                walked.lines.emplace_back(survey.lines.Lines[i]);
            walked.problems = survey.Problems().Count();
            same = same && walked == normal;
        }
        return same;
    }));
}

// A bind mount on the very device of its parent is a mount point all the same: counted with
// zero totals and the reparse bit, never entered, on one thread and several.
TEST(MountPoints, ABindMountIsCountedNotEntered) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    if (RunCommand("unshare -m --propagation private true 2>/dev/null").status != 0)
        GTEST_SKIP() << "no private mount namespace here";
    TestTree tree;
    tree.MakeFolder("tree");
    tree.MakeFolder("tree/a");
    tree.MakeFile("tree/a/f", 300);
    tree.MakeFolder("tree/a/deeper");
    tree.MakeFile("tree/a/deeper/g", 5000);
    tree.MakeFolder("tree/inner");
    tree.MakeFolder("tree/z");
    const std::string folder = tree.Path("tree/");
    const std::string plain = RunCommand(kSurvey + " --threads 1 --output - " + folder).out;
    const std::string innerLine = "1,inner/ > 0/0/0/0/0/0/0/0/0/0/16\n";
    std::string expected = plain;
    ASSERT_NE(expected.find(innerLine), std::string::npos) << plain;
    expected.replace(expected.find(innerLine), innerLine.size(),
                     "1,inner/ > 0/0/0/0/0/0/0/0/0/0/1040\n");

    // The tree itself mounted inside it: entering it would count the tree twice.
    for (const char* threads : {"1", "4"}) {
        const CommandResult bound = RunCommand(
            "unshare -m --propagation private sh -c 'mount --bind " + folder + " " + folder +
            "inner && " + kSurvey + " --threads " + threads + " --output - " + folder + "'");
        ASSERT_EQ(bound.status, 0) << threads;
        // The header holds the time: the folder lines alone are compared.
        EXPECT_EQ(bound.out.substr(bound.out.find('\n')), expected.substr(expected.find('\n')))
            << threads;
        EXPECT_EQ(bound.out.find("2,a/"), std::string::npos) << threads;
    }
}
