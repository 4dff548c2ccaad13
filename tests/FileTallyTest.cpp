/*
 * Checks the tally that counts files by kind and keeps a bounded list of the largest. Most tests
 * feed tallies by hand, some split in two and merged, and compare them with one tally that saw
 * everything; the last runs real surveys on several thread counts. Throughout, the result must not
 * depend on the order in which files arrive or on which tally got them.
 */
#include "survey/FileTally.h"
#include "platform/NameCodec.h"
#include "run/FolderSurvey.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Text T(const std::string& s) {
    return BytesToText(s);
}

// Gives one size for all three measures. The folder goes in as a function, so its text is built
// only if Add calls it.
void AddFile(FileTally& tally, const std::string& folder, const std::string& name, double size) {
    tally.Add(name, size, size, size, [&] { return T(folder); });
}

std::vector<std::pair<Text, int64_t>> KindCounts(const FileTally& tally) {
    std::vector<std::pair<Text, int64_t>> counts;
    for (const FileKind& kind : tally.Kinds()) counts.emplace_back(kind.name, kind.count);
    return counts;
}

// A kind is the last extension that is not all digits, folded to lower case.
TEST(FileTally, KindsAreExtensionsFoldedToLowerCase) {
    FileTally tally;
    // Eight of these names belong to the empty kind: a leading or trailing dot makes no extension,
    // digits alone are passed over, and the long ending of "id." counts as none. In
    // "libY.SO.6.0.31" the digits are skipped back to ".so".
    for (const char* name : {"a.JPG", "b.jpg", "c.Jpg", ".bashrc", "README", "trailing.",
                             "x.tar.GZ", "\xC3\x89t\xC3\xA9.\xC3\x89T", "y.\xC3\xA9t",
                             "id.0123456789abcdefXYZ", "bad.\xFF", "libx.so.13", "libY.SO.6.0.31",
                             "x.1.2", ".bashrc.1", "log.2.", "core.123456789012345678"})
        AddFile(tally, "/f/", name, 10);
    EXPECT_EQ(tally.FileCount(), 17);
    // Equal sizes: in name order, "no extension" (empty) first.
    const std::vector<std::pair<Text, int64_t>> expected = {
        {u".jpg", 3}, {u"", 8}, {u".\u00e9t", 2}, {u".gz", 1}, {T(".\xFF"), 1}, {u".so", 2}};
    std::vector<std::pair<Text, int64_t>> got = KindCounts(tally);
    // Both sides are sorted, so this compares only names and counts; the order Kinds gives is
    // checked through its first entry below.
    std::sort(got.begin(), got.end());
    std::vector<std::pair<Text, int64_t>> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(got, sorted);
    EXPECT_EQ(tally.Kinds().front().name, u""); // 80 bytes: the largest kind
    struct Case {
        const char* name;
        const char* kind;
    };
    for (const Case& c : {Case{"libx.so.13", ".so"}, Case{"a.tar.gz", ".gz"}, Case{"x.1.2", ""},
                          Case{".bashrc", ""}, Case{"A.TXT.1", ".txt"}, Case{"v1.2.Tar", ".tar"}}) {
        std::string kind;
        FileTally::KindOf(c.name, kind);
        EXPECT_EQ(kind, c.kind) << c.name;
    }
}

// A file of several names is listed once among the largest, at the first of its names, and
// marked; the tally keeps room so that the others still fill the list.
TEST(FileTally, FileOfSeveralNamesIsListedOnce) {
    FileTally whole(3), first(3), second(3);
    // The last number is how many names the file has, 3 here and 1 for the files further down,
    // which are told apart by their middle number.
    const FileIdentity linked{7, 42, 3};
    for (const char* name : {"b", "c", "a"}) {
        whole.Add(
            name, 900, 900, 900, [] { return T("/l/"); }, linked);
        (name[0] == 'c' ? first : second)
            .Add(
                name, 900, 900, 900, [] { return T("/l/"); }, linked);
    }
    for (int i = 0; i < 4; ++i) {
        const std::string name = "f" + std::to_string(i);
        whole.Add(
            name, 1, 1, 100.0 + i, [] { return T("/o/"); }, FileIdentity{7, 100u + i, 1});
        first.Add(
            name, 1, 1, 100.0 + i, [] { return T("/o/"); }, FileIdentity{7, 100u + i, 1});
    }
    // Before the merge, second knows only the name "c", while "a" and "b" are in first. The merge
    // has to see that they are one file and keep "/l/a", the first in order, leaving two of the
    // three places for f3 and f2.
    second.Merge(first);
    for (const FileTally* tally : {&whole, &second}) {
        const std::vector<TalliedFile> largest = tally->LargestFiles();
        ASSERT_EQ(largest.size(), 3u);
        EXPECT_EQ(largest[0].path, u"/l/a");
        EXPECT_TRUE(largest[0].severalNames);
        EXPECT_EQ(largest[1].path, u"/o/f3");
        EXPECT_FALSE(largest[1].severalNames);
        EXPECT_EQ(largest[2].path, u"/o/f2");
    }
}

// However files are spread over threads and met, the same files are kept in the same order.
TEST(FileTally, LargestAreTheSameWhateverTheOrderAndSplit) {
    struct File {
        std::string name;
        double size;
    };
    std::vector<File> files;
    // Sizes repeat every seven files, and exactly five, f6, f13, f20, f27 and f34, have the
    // largest, 600. They fill the list of five, so only their names decide the order.
    for (int i = 0; i < 40; ++i) files.push_back({"f" + std::to_string(i), double(i % 7) * 100});
    FileTally whole(5), first(5), second(5);
    for (size_t i = 0; i < files.size(); ++i) {
        AddFile(whole, "/w/", files[i].name, files[i].size);
        // The two halves get the files from the last to the first, about two thirds of them in one
        // tally, so both order and split differ from the whole.
        AddFile(i % 3 ? first : second, "/w/", files[files.size() - 1 - i].name,
                files[files.size() - 1 - i].size);
    }
    second.Merge(first);
    const std::vector<TalliedFile> expected = whole.LargestFiles();
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(expected[0].path, u"/w/f13"); // 600 bytes, and "f13" < "f20" < "f27" < "f34" < "f6"
    EXPECT_EQ(expected[4].path, u"/w/f6");
    const std::vector<TalliedFile> merged = second.LargestFiles();
    ASSERT_EQ(merged.size(), expected.size());
    for (size_t i = 0; i < merged.size(); ++i) EXPECT_EQ(merged[i].path, expected[i].path);
    EXPECT_EQ(KindCounts(second), KindCounts(whole));
    // Room for no files must give an empty list.
    EXPECT_EQ(FileTally(0).LargestFiles().size(), 0u);
}

// The walk feeds every file with its full path; the lines are those of a survey without a
// tally, and one thread or several tally the same.
TEST(FileTally, SurveysTallyTheSameOnAnyNumberOfThreads) {
    TestTree tree;
    for (int d = 0; d < 6; ++d) tree.MakeFolder("d" + std::to_string(d));
    for (int f = 0; f < 30; ++f) {
        const std::string folder = "d" + std::to_string(f % 6) + "/s" + std::to_string(f) + "/";
        tree.MakeFolder(folder);
        for (int i = 0; i < 20; ++i)
            tree.MakeFile(folder + "n" + std::to_string(i) + (i % 2 ? ".log" : ".DAT"),
                          static_cast<size_t>((f * 37 + i * 11) % 50) * 1000);
    }
    tree.MakeFile("top.bin", 2000000);
    std::vector<Text> plainLines;
    std::vector<std::vector<Text>> largest;
    // Here 0 stands for a survey on one thread without a tally. It has to come first, as the later
    // rounds compare their lines with the ones it stores.
    for (int threads : {0, 1, 2, 8}) {
        FolderSurvey survey;
        survey.folderPath = T(tree.Root());
        survey.threads = threads == 0 ? 1 : threads;
        if (threads > 0) survey.files = std::make_unique<FileTally>(10);
        survey.Start();
        survey.WaitFor();
        std::vector<Text> lines(survey.lines.Lines.begin(), survey.lines.Lines.end());
        lines.erase(lines.begin()); // the header's times differ
        if (threads == 0) {
            plainLines = lines;
            continue;
        }
        EXPECT_EQ(lines, plainLines) << threads << " threads";
        // 30 folders of 20 files make 600, half ".log" and half ".DAT", and top.bin is one more.
        EXPECT_EQ(survey.files->FileCount(), 601);
        std::vector<Text> paths;
        for (const TalliedFile& file : survey.files->LargestFiles()) paths.push_back(file.path);
        largest.push_back(paths);
        const std::vector<FileKind> kinds = survey.files->Kinds();
        ASSERT_EQ(kinds.size(), 3u);
        for (const FileKind& kind : kinds) EXPECT_EQ(kind.count, kind.name == u".bin" ? 1 : 300);
        EXPECT_GE(kinds[0].occupiedSize, kinds[1].occupiedSize);
    }
    ASSERT_EQ(largest[0].size(), 10u);
    EXPECT_EQ(largest[0][0], T(tree.Root() + "top.bin"));
    // The 600 small files share at most 50 sizes, so many tie; equal lists on 1, 2 and 8 threads
    // show that ties are settled the same way each time.
    EXPECT_EQ(largest[1], largest[0]);
    EXPECT_EQ(largest[2], largest[0]);
}

} // namespace
