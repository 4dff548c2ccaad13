#include "platform/NameCodec.h"
#include "result/FolderLine.h"
#include "run/FolderSurvey.h"
#include "support/TextHelpers.h"
#include "survey/FolderInfo.h"
#include "tests/TestTree.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A survey's lines from `from` on, as texts to compare.
std::vector<Text> Texts(const LineStore& lines, size_t from = 0) {
    std::vector<Text> texts;
    for (size_t i = from; i < lines.size(); ++i) texts.emplace_back(lines[i]);
    return texts;
}

// The folder lines of a survey of `folder` on `threads` threads (the header, which holds
// the time, left out).
std::vector<Text> FolderLines(const std::string& folder, int threads) {
    FolderSurvey survey;
    survey.folderPath = BytesToText(folder);
    survey.threads = threads;
    survey.Start();
    survey.WaitFor();
    return Texts(survey.lines.Lines, 1);
}

// The usual soft limit of open descriptors for as long as a test runs, whatever the machine's.
class UsualDescriptorLimit {
  public:
    UsualDescriptorLimit() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        struct rlimit usual = saved_;
        usual.rlim_cur = std::min<rlim_t>(1024, saved_.rlim_max);
        setrlimit(RLIMIT_NOFILE, &usual);
    }
    ~UsualDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }

  private:
    struct rlimit saved_ {};
};

void MakeChain(const TestTree& tree, const std::string& relative, int depth) {
    tree.MakeFolder(relative);
    std::string path = relative;
    for (int i = 0; i < depth; ++i) {
        path += "/d";
        tree.MakeFolder(path);
    }
    tree.MakeFile(path + "/f", 3);
}

// A tree of 16 + 16² + 16³ = 4,368 folders with a few files each, one folder of 3,000 files
// (enough to have its stats shared), names differing in case only, and a link loop.
void MakeWideTree(const TestTree& tree, const std::string& top) {
    tree.MakeFolder(top);
    std::mt19937 random(7);
    std::vector<std::string> level{top};
    for (int depth = 0; depth < 3; ++depth) {
        std::vector<std::string> next;
        for (const std::string& folder : level) {
            for (int i = 0; i < 16; ++i) {
                std::string name = folder + "/" + (i % 2 ? "N" : "n") + std::to_string(i / 2);
                tree.MakeFolder(name);
                tree.MakeFile(name + "/f", random() % 9000);
                next.push_back(name);
            }
        }
        level = std::move(next);
    }
    tree.MakeFolder(top + "/many");
    for (int i = 0; i < 3000; ++i) tree.MakeFile(top + "/many/" + std::to_string(i), i % 7);
    ASSERT_EQ(symlink("..", tree.Path(top + "/n0/loop").c_str()), 0);
}

struct Line {
    int depth;
    FolderInfo info;
};

// Checks what every result must hold, finished or stopped: pre-order depths, each folder
// after its parent, and each folder's totals the sum of the lines below it.
void ExpectWellFormed(const std::vector<Text>& lines) {
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].find(u" > "), Text::npos); // the header first
    std::vector<Line> parsed;
    for (size_t i = 1; i < lines.size(); ++i) {
        Text rest;
        const Text depth = SplitAtFirst(lines[i], u",", &rest);
        Line line{std::stoi(TextToBytes(depth)), {}};
        ReadFolderLineLeniently(rest, &line.info);
        parsed.push_back(line);
    }
    ASSERT_EQ(parsed[0].depth, 0);
    for (size_t i = 1; i < parsed.size(); ++i) {
        ASSERT_GE(parsed[i].depth, 1) << i;
        ASSERT_LE(parsed[i].depth, parsed[i - 1].depth + 1) << i;
    }
    for (size_t i = 0; i < parsed.size(); ++i) {
        const FolderInfo& f = parsed[i].info;
        int32_t children = 0, below = 0, files = f.fileCount;
        double size = 0;
        for (size_t j = i + 1; j < parsed.size() && parsed[j].depth > parsed[i].depth; ++j) {
            ++below;
            if (parsed[j].depth != parsed[i].depth + 1) continue;
            ++children;
            files += parsed[j].info.totalFileCount;
            size += parsed[j].info.totalSize;
        }
        EXPECT_EQ(f.folderCount, children) << i;
        EXPECT_EQ(f.totalFolderCount, below) << i;
        EXPECT_EQ(f.totalFileCount, files) << i;
        EXPECT_EQ(f.subfolderSize, size) << i;
    }
}

} // namespace

TEST(FolderWalk, GivesTheOneThreadLinesByteForByte) {
    UsualDescriptorLimit usual;
    TestTree tree;
    // Awkward names, links (one a loop), a chain deeper than the levels kept open.
    for (const std::string& name :
         {std::string("a > b"), std::string("line\nbreak"), std::string("bad\xFF\xFE"),
          std::string("日本語, ok"), std::string("A"), std::string("a")}) {
        tree.MakeFolder(name);
        tree.MakeFile(name + "/f", name.size() * 100);
    }
    ASSERT_EQ(symlink("..", tree.Path("a/up").c_str()), 0);
    ASSERT_EQ(symlink("a", tree.Path("to-a").c_str()), 0);
    MakeChain(tree, "chain", 300);
    MakeWideTree(tree, "wide");
    const std::vector<Text> one = FolderLines(tree.Root(), 1);
    EXPECT_EQ(one.size(), 1 + 6 + 2 + 301 + (1 + 4368 + 2) + 0u);
    // 0: the default; 32: far more threads than processors, most of them waiting.
    for (int threads : {2, 3, 8, 0, 32})
        EXPECT_EQ(FolderLines(tree.Root(), threads), one) << threads;
}

// Run under ThreadSanitizer by the test command: stops at random moments leave well-formed
// results, and every thread is gone when the survey has finished.
TEST(FolderWalk, StopAtAnyMomentLeavesAWellFormedResult) {
    TestTree tree;
    MakeWideTree(tree, "wide");
    std::mt19937 random(11);
    for (int round = 0; round < 12; ++round) {
        FolderSurvey survey;
        survey.folderPath = BytesToText(tree.Path("wide/"));
        survey.threads = round % 2 ? 4 : 32; // more threads than processors too
        if (round == 0) survey.RequestStop();
        survey.Start();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        survey.RequestStop();
        survey.WaitFor();
        ASSERT_TRUE(survey.Finished());
        ExpectWellFormed(Texts(survey.lines.Lines));
        EXPECT_EQ(survey.FoldersSurveyed(), survey.lines.Count() - 1);
    }
}

// Four surveys side by side, as the window's slots run them, within the usual descriptor
// limit: each finishes whole, and none disturbs another.
TEST(FolderWalk, FourSurveysAtOnce) {
    UsualDescriptorLimit usual;
    TestTree tree;
    MakeWideTree(tree, "wide");
    MakeChain(tree, "chain", 1500);
    const std::vector<Text> wide = FolderLines(tree.Path("wide/"), 1);
    const std::vector<Text> chain = FolderLines(tree.Path("chain/"), 1);
    FolderSurvey surveys[4];
    for (int i = 0; i < 4; ++i) {
        surveys[i].folderPath = BytesToText(tree.Path(i % 2 ? "chain/" : "wide/"));
        surveys[i].threads = 8;
        surveys[i].Start();
    }
    for (int i = 0; i < 4; ++i) {
        surveys[i].WaitFor();
        EXPECT_EQ(surveys[i].Problems().Count(), 0) << i;
        ExpectWellFormed(Texts(surveys[i].lines.Lines));
        EXPECT_EQ(Texts(surveys[i].lines.Lines, 1), i % 2 ? chain : wide) << i;
    }
}
