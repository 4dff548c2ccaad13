#include "platform/NameCodec.h"
#include "result/FolderLine.h"
#include "run/FolderSurvey.h"
#include "survey/FolderInfo.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

// The folder lines of a survey (the header, which holds the time, left out).
std::vector<Text> FolderLines(const std::string& folder, int threads, bool linksOnce) {
    FolderSurvey survey;
    survey.folderPath = BytesToText(folder);
    survey.threads = threads;
    survey.countLinksOnce = linksOnce;
    survey.Start();
    survey.WaitFor();
    std::vector<Text> lines;
    for (size_t i = 1; i < survey.lines.Lines.size(); ++i)
        lines.emplace_back(survey.lines.Lines[i]);
    return lines;
}

FolderInfo Parsed(const Text& line) {
    FolderInfo info;
    ReadFolderLineLeniently(line.substr(line.find(u',') + 1), &info);
    return info;
}

void Link(const TestTree& tree, const std::string& from, const std::string& to) {
    ASSERT_EQ(link(tree.Path(from).c_str(), tree.Path(to).c_str()), 0) << from << " " << to;
}

// du's apparent size of the tree less its folders' own sizes: what the files take, each once.
double DuFiles(const TestTree& tree) {
    const CommandResult du = RunCommand("du -s --apparent-size -B1 " + tree.Root());
    const CommandResult folders = RunCommand("find " + tree.Root() + " -type d -printf '%s\\n'");
    double total = std::stod(du.out);
    std::istringstream sizes(folders.out);
    for (double size = 0; sizes >> size;) total -= size;
    return total;
}

} // namespace

TEST(LinkTally, FirstNameInTheResultTakesTheSizes) {
    TestTree tree;
    for (const char* folder : {"a", "b", "b/c"}) tree.MakeFolder(folder);
    tree.MakeFile("b/c/f", 1000);
    Link(tree, "b/c/f", "a/g"); // across folders: a/ comes first in the result
    Link(tree, "b/c/f", "b/h"); // and within one
    tree.MakeFile("b/c/twice", 30);
    Link(tree, "b/c/twice", "b/c/again"); // both names in one folder
    tree.MakeFile("solo", 7);

    const std::vector<Text> once = FolderLines(tree.Root(), 1, true);
    ASSERT_EQ(once.size(), 4u);
    EXPECT_EQ(Parsed(once[0]).totalSize, 1037);
    EXPECT_EQ(Parsed(once[0]).subfolderSize, 1030);
    EXPECT_EQ(Parsed(once[0]).totalFileCount, 6); // every name is a file
    EXPECT_EQ(Parsed(once[1]).totalSize, 1000);   // a/
    EXPECT_EQ(Parsed(once[2]).totalSize, 30);     // b/, through c/
    EXPECT_EQ(Parsed(once[2]).subfolderSize, 30);
    EXPECT_EQ(Parsed(once[3]).totalSize, 30); // c/
    EXPECT_EQ(Parsed(once[3]).fileCount, 3);
    EXPECT_EQ(Parsed(once[0]).totalSize, DuFiles(tree));
    // Without the option each name counts the file.
    EXPECT_EQ(Parsed(FolderLines(tree.Root(), 1, false)[0]).totalSize, 3067);
}

TEST(LinkTally, SameBytesForAnyThreadsAndAsDuCounts) {
    TestTree tree;
    std::mt19937 random(7);
    std::vector<std::string> folders;
    std::vector<std::string> files;
    for (int top = 0; top < 12; ++top) {
        const std::string t = "t" + std::to_string(top);
        tree.MakeFolder(t);
        folders.push_back(t);
        for (int sub = 0; sub < 12; ++sub) {
            const std::string s = t + "/s" + std::to_string(sub);
            tree.MakeFolder(s);
            folders.push_back(s);
            for (int f = 0; f < 4; ++f) {
                files.push_back(s + "/f" + std::to_string(f));
                tree.MakeFile(files.back(), random() % 5000);
            }
        }
    }
    // Names of the same files all over the tree, several to a file.
    for (int i = 0; i < 400; ++i) {
        const std::string& file = files[random() % files.size()];
        const std::string& folder = folders[random() % folders.size()];
        Link(tree, file, folder + "/l" + std::to_string(i));
    }
    const std::vector<Text> one = FolderLines(tree.Root(), 1, true);
    EXPECT_EQ(Parsed(one[0]).totalSize, DuFiles(tree));
    EXPECT_EQ(Parsed(one[0]).totalFileCount, static_cast<int32_t>(files.size() + 400));
    for (int threads : {2, 8}) EXPECT_EQ(FolderLines(tree.Root(), threads, true), one) << threads;
    // Each folder's sizes are its own files' and its subfolders' still.
    for (size_t i = 0; i < one.size(); ++i) {
        const FolderInfo info = Parsed(one[i]);
        EXPECT_GE(info.totalSize, info.subfolderSize) << i;
        EXPECT_GE(info.totalOccupiedSize, info.subfolderOccupiedSize) << i;
    }
}
