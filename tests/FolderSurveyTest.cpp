/*
 * Runs whole surveys over folders built on disk and compares the lines, counters, problems and
 * saved bytes with worked figures. Most tests go through Survey, which sets the options, starts
 * the run, waits for its end and copies the results out; ParseFolderLines then turns the lines
 * back into depths and FolderInfo values. Tests that need more than those results drive a
 * FolderSurvey themselves in the same order: options, Start, WaitFor, checks. The last test
 * exercises the line format alone, without a survey.
 */
#include "run/FolderSurvey.h"
#include "platform/NameCodec.h"
#include "result/FolderLine.h"
#include "support/TextHelpers.h"
#include "survey/FolderInfo.h"
#include "tests/FailingAllocation.h"
#include "tests/TestTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Text T(const std::string& s) {
    return BytesToText(s);
}

// Results copied out of a survey, so they outlive it. lines[0] is the header, which makes lines
// one longer than the number of folders written.
struct Outcome {
    std::vector<Text> lines;
    int64_t folders = 0;
    int64_t files = 0;
    int saveError = 0;
};

Outcome Survey(const std::string& folder, const std::string& resultFile = "",
               bool stopAtOnce = false, int threads = 0) {
    FolderSurvey survey;
    survey.folderPath = T(folder);
    survey.threads = threads;
    survey.lines.FilePath = T(resultFile);
    // Asked for before Start, so the stop is already in place when the walk begins and the outcome
    // does not hang on timing.
    if (stopAtOnce) survey.RequestStop();
    survey.Start();
    survey.WaitFor();
    EXPECT_TRUE(survey.Finished());
    return {std::vector<Text>(survey.lines.Lines.begin(), survey.lines.Lines.end()),
            survey.FoldersSurveyed(), survey.FilesSurveyed(), survey.SaveError()};
}

// The folder lines read back, depth split off at the first ",".
struct Parsed {
    int depth;
    FolderInfo info;
};
// Starts at 1 to skip the header, so parsed[i] comes from lines[i + 1]. Only the first comma is
// cut: "1,SUB/ > 10/..." gives depth 1 and "SUB/ > 10/...", and commas inside a name stay with the
// name.
std::vector<Parsed> ParseFolderLines(const std::vector<Text>& lines) {
    std::vector<Parsed> parsed;
    for (size_t i = 1; i < lines.size(); ++i) {
        Text rest;
        Text depth = SplitAtFirst(lines[i], u",", &rest);
        Parsed p{std::stoi(TextToBytes(depth)), {}};
        ReadFolderLineLeniently(rest, &p.info);
        parsed.push_back(p);
    }
    return parsed;
}

// The bytes a saved result must have: a little-endian UTF-16 mark, then each line ended by CR LF,
// the last one too. The low byte goes first, so "0" becomes 30 00.
std::string Utf16File(const std::vector<std::string>& lines) {
    std::string bytes = "\xFF\xFE";
    for (const std::string& line : lines) {
        for (char16_t u : BytesToText(line + "\r\n")) {
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
        }
    }
    return bytes;
}

// A chain of `depth` folders named d below `root`, built relative to each level.
void MakeChain(const std::string& root, int depth) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        // The child is opened before its parent is closed, so at most two descriptors are held
        // however deep the chain gets, and no long path is ever passed to the system.
        int child = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = child;
    }
    close(fd);
}

} // namespace

TEST(FolderSurvey, WorkedExampleComesOutByteForByte) {
    TestTree tree;
    tree.MakeFolder("DATA");
    tree.MakeFile("DATA/one", 100);
    tree.MakeFile("DATA/two", 5000);
    tree.MakeFolder("DATA/SUB");
    tree.MakeFile("DATA/SUB/three", 10);
    FolderSurvey survey;
    survey.folderPath = T(tree.Path("DATA/"));
    // Saved beside DATA, not in it, so the result file cannot enter the totals.
    survey.lines.FilePath = T(tree.Path("result.vmr"));
    survey.Start();
    survey.WaitFor();
    if (survey.clusterSize != 4096) GTEST_SKIP() << "the example needs 4096-byte clusters";
    ASSERT_EQ(survey.lines.Count(), 3);
    // The header holds times that differ from run to run; its shape is checked, then the text
    // itself goes into the expected file.
    const std::string header = TextToBytes(survey.lines.LineAt(0));
    EXPECT_TRUE(
        std::regex_match(header, std::regex(R"(\d{4}\.\d\d\.\d\d,\d\d:\d\d:\d\d,\d\d:\d\d:\d\d)")))
        << header;
    // Occupied sizes round per file: 100 takes 4096, 5000 takes 8192 and the 10 in SUB takes 4096,
    // 16384 together. Of that, the three subfolder fields hold only SUB's share, 10/10/4096.
    EXPECT_EQ(
        tree.ReadFile("result.vmr"),
        Utf16File({header, "0," + tree.Path("DATA/") + " > 5110/5110/16384/10/10/4096/2/3/1/1/0",
                   "1,SUB/ > 10/10/4096/0/0/0/1/1/0/0/16"}));
    EXPECT_EQ(survey.FoldersSurveyed(), 2);
    EXPECT_EQ(survey.FilesSurveyed(), 3);
}

// The surveyed folder is not counted among its own folders, so even the total folder count is 0.
TEST(FolderSurvey, EmptyFolderGivesOneZeroLine) {
    TestTree tree;
    Outcome o = Survey(tree.Root());
    ASSERT_EQ(o.lines.size(), 2u);
    EXPECT_EQ(o.lines[1], u"0," + T(tree.Root()) + u" > 0/0/0/0/0/0/0/0/0/0/0");
}

// A root that cannot be opened still gets its line, so the zeros look like those of an empty
// folder; RootReason and the one recorded problem tell the two apart.
TEST(FolderSurvey, MissingFolderFinishesWithOneZeroLineAndSaysWhy) {
    TestTree tree;
    FolderSurvey survey;
    survey.folderPath = T(tree.Path("gone/"));
    survey.Start();
    survey.WaitFor();
    ASSERT_EQ(survey.lines.Count(), 2);
    EXPECT_EQ(survey.lines.Lines[1], u"0," + T(tree.Path("gone/")) + u" > 0/0/0/0/0/0/0/0/0/0/0");
    EXPECT_EQ(survey.Problems().RootReason(), ENOENT);
    EXPECT_EQ(survey.Problems().Count(), 1);
    ASSERT_EQ(survey.Problems().First().size(), 1u);
    EXPECT_EQ(survey.Problems().First()[0].path, T(tree.Path("gone/")));
}

TEST(FolderSurvey, LinksAreCountedNeverFollowedAndSubfoldersComeInNameOrder) {
    TestTree tree;
    tree.MakeFolder("b");
    tree.MakeFile("b/f", 10);
    tree.MakeFolder("A");
    tree.MakeFolder("A/.hid");
    tree.MakeFile("A/.hid/g", 20);
    // Both links lead back to the surveyed root, so following either would repeat the tree and
    // raise the counts checked below.
    ASSERT_EQ(symlink("..", tree.Path("A/loop").c_str()), 0);
    ASSERT_EQ(symlink(tree.Root().c_str(), tree.Path("c").c_str()), 0);
    Outcome o = Survey(tree.Root());
    std::vector<Parsed> p = ParseFolderLines(o.lines);
    ASSERT_EQ(p.size(), 6u);
    std::vector<std::pair<int, Text>> order;
    for (const Parsed& x : p) order.push_back({x.depth, x.info.name});
    EXPECT_EQ(order, (std::vector<std::pair<int, Text>>{{0, T(tree.Root())},
                                                        {1, u"A/"},
                                                        {2, u".hid/"},
                                                        {2, u"loop/"},
                                                        {1, u"b/"},
                                                        {1, u"c/"}}));
    EXPECT_EQ(p[3].info.attributes, 0x10u | 0x400u);
    EXPECT_EQ(p[3].info.totalFolderCount, 0);
    EXPECT_EQ(p[0].info.totalSize, 30);
    EXPECT_EQ(p[0].info.totalFileCount, 2);
    // A, b and the link c lie directly in the root; .hid and loop inside A bring the total to 5.
    EXPECT_EQ(p[0].info.folderCount, 3);
    EXPECT_EQ(p[0].info.totalFolderCount, 5);
    EXPECT_EQ(p[1].info.fileCount, 0);
    EXPECT_EQ(p[1].info.subfolderSize, 20);
}

TEST(FolderSurvey, AwkwardNamesAreWalkedAndReadBack) {
    TestTree tree;
    const std::string names[] = {"a > b", "line\nbreak", "bad\xFF\xFEutf8", "日本語, ok"};
    for (const std::string& name : names) {
        tree.MakeFolder(name);
        tree.MakeFile(name + "/f", 7);
    }
    // The result file goes into the surveyed folder itself, yet the count of 4 files below holds
    // only if it is absent while the root is listed.
    Outcome o = Survey(tree.Root(), tree.Path("result.vmr"));
    ASSERT_EQ(o.lines.size(), 6u); // one line per folder, whatever the names hold
    std::vector<Parsed> p = ParseFolderLines(o.lines);
    EXPECT_EQ(p[0].info.totalSize, 28);
    EXPECT_EQ(p[0].info.totalFileCount, 4);
    std::vector<Text> read;
    for (size_t i = 1; i < p.size(); ++i) {
        EXPECT_EQ(p[i].info.totalSize, 7);
        EXPECT_EQ(p[i].info.fileCount, 1);
        read.push_back(p[i].info.name);
    }
    // The line break and the undecodable bytes are carried as U+DC00 + byte and round-trip.
    std::vector<Text> expected = {u"a > b/", T("bad\xFF\xFEutf8/"),
                                  u"line\xDC0A"
                                  u"break/",
                                  u"日本語, ok/"};
    // Both lists are sorted the same way, so this test depends on the names alone and not on their
    // order in the survey.
    std::sort(read.begin(), read.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read, expected);
    EXPECT_EQ(TextToBytes(T("bad\xFF\xFEutf8/")), "bad\xFF\xFEutf8/");
    // The literal is split because the b of "break" is a hex digit and would otherwise be read as
    // part of the \xDC0A escape.
    EXPECT_EQ(TextToBytes(u"line\xDC0A"
                          u"break/"),
              "line\nbreak/");
}

TEST(FolderSurvey, StopRequestLeavesWellFormedLinesInPreOrder) {
    TestTree tree;
    for (int i = 0; i < 5; ++i) {
        std::string top = "t" + std::to_string(i);
        tree.MakeFolder(top);
        for (int j = 0; j < 5; ++j) {
            tree.MakeFolder(top + "/s" + std::to_string(j));
            tree.MakeFile(top + "/s" + std::to_string(j) + "/f", 1);
        }
    }
    Outcome full = Survey(tree.Root());
    // One thread makes the walked path predictable: the header, the root, t0 and t0/s0 are the 4
    // lines, against 1 + 1 + 5 + 25 = 32 for the full survey.
    Outcome stopped = Survey(tree.Root(), tree.Path("partial.vmr"), true, 1);
    ASSERT_EQ(full.lines.size(), 32u);
    // The first entry of each level is walked, then the walk unwinds.
    ASSERT_EQ(stopped.lines.size(), 4u);
    std::vector<Parsed> p = ParseFolderLines(stopped.lines);
    EXPECT_EQ(p[0].depth, 0);
    EXPECT_EQ(p[1].depth, 1);
    EXPECT_EQ(p[1].info.name, u"t0/");
    EXPECT_EQ(p[2].depth, 2);
    EXPECT_EQ(p[2].info.totalFileCount, 1);
    EXPECT_EQ(p[0].info.totalFolderCount, 2);
    // A stopped survey still saves what it has; the byte order mark shows that the file was
    // written.
    EXPECT_EQ(tree.ReadFile("partial.vmr").substr(0, 2), "\xFF\xFE");
}

// A failed save is reported through SaveError and costs nothing in memory: the header and the root
// line are still there.
TEST(FolderSurvey, UnwritableResultFileKeepsTheLines) {
    TestTree tree;
    tree.MakeFile("f", 3);
    Outcome o = Survey(tree.Root(), tree.Path("no/such/folder/result.vmr"));
    EXPECT_EQ(o.saveError, ENOENT);
    EXPECT_EQ(o.lines.size(), 2u);
}

// Deeper than any path length limit and than the levels a walk keeps open: surveyed whole on
// one thread and on the pool, and the deepest never crashes either. Under the sanitizers the
// one chain of 5,000 is still deeper than the levels each thread of the pool keeps open.
TEST(FolderSurvey, DeepChainsAreSurveyedWhole) {
    const std::vector<int> depths =
        kSanitizedSizes ? std::vector<int>{kDeepestChain} : std::vector<int>{20000, kDeepestChain};
    for (int depth : depths) {
        TestTree tree;
        MakeChain(tree.Root(), depth);
        for (int threads : {1, 4}) {
            Outcome o = Survey(tree.Root(), "", false, threads);
            ASSERT_EQ(o.lines.size(), depth + 2u) << depth << " " << threads;
            std::vector<Parsed> p = ParseFolderLines(o.lines);
            EXPECT_EQ(p[0].info.totalFolderCount, depth);
            EXPECT_EQ(p.back().depth, depth);
            // In a chain, parsed[k] is the folder at depth k with depth - k folders below it: at
            // 20000, parsed[10000] has 10000. Halving works out only for even depths, so
            // kDeepestChain has to be even.
            EXPECT_EQ(p[depth / 2].info.totalFolderCount, depth / 2);
            EXPECT_EQ(o.folders, depth + 1);
        }
    }
}

// The count includes "." and ".." and the descriptor opendir itself holds, so it is of use only
// for comparing two calls. It is 0 if /proc cannot be read.
size_t OpenDescriptors() {
    size_t count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++count;
        closedir(d);
    }
    return count;
}

// A tree larger than the memory there is: the survey ends saying so, on one thread and on the
// pool, with no folder left open and the old result file as it was.
TEST(FolderSurvey, RunningOutOfMemoryIsToldAndKeepsTheOldResult) {
    if (!AllocationsCanFail()) GTEST_SKIP() << "the sanitizer owns the allocator here";
    TestTree tree;
    // Lines of about two megabytes in all: the store asks for a block of a megabyte or more.
    const std::string name(200, 'n');
    tree.MakeFolder("t");
    // The names alone come to about 1.6 million bytes: 4000 times a little over 200 characters of
    // two bytes each.
    for (int i = 0; i < 4000; ++i) tree.MakeFolder("t/" + name + std::to_string(i));
    ASSERT_TRUE(std::ofstream(tree.Path("old.vmr")) << "old");
    for (int threads : {1, 2}) {
        const size_t open = OpenDescriptors();
        FolderSurvey survey;
        survey.folderPath = T(tree.Path("t/"));
        survey.threads = threads;
        survey.lines.FilePath = T(tree.Path("old.vmr"));
        // Failing is switched on just for the run and off again before the checks, which allocate
        // too. Smaller requests still succeed, so the survey gets under way before it runs out.
        FailAllocationsFrom(size_t{1} << 20);
        survey.Start();
        survey.WaitFor();
        FailAllocationsFrom(0);
        EXPECT_TRUE(survey.OutOfMemory()) << threads;
        EXPECT_EQ(survey.SaveError(), ENOMEM);
        EXPECT_EQ(survey.lines.Count(), 0);
        EXPECT_EQ(tree.ReadFile("old.vmr"), "old");
        EXPECT_EQ(OpenDescriptors(), open) << threads;
    }
}

TEST(FolderSurvey, MountPointIsCountedNotEntered) {
    TestTree tree;
    tree.MakeFolder("mnt");
    if (mount("tmpfs", tree.Path("mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // Made after the mount, so it lies on the tmpfs; a survey that entered mnt would count it.
    tree.MakeFile("mnt/inside", 100);
    Outcome o = Survey(tree.Root());
    // Unmounted before the checks, because a failing ASSERT leaves the test at once and would skip
    // it.
    umount(tree.Path("mnt").c_str());
    std::vector<Parsed> p = ParseFolderLines(o.lines);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].info.attributes & 0x400u, 0x400u);
    EXPECT_EQ(p[1].info.totalFileCount, 0);
    EXPECT_EQ(p[0].info.folderCount, 1);
}

// The name holds both a comma and " > ", so reading it back whole shows that the reader cuts at
// the last " > ". 1e15 is spelled 1E15, while the fifteen digits just below it are written out.
TEST(FolderInfo, FormatAndParseLine) {
    FolderInfo f;
    f.name = u"x, y > z/";
    f.totalSize = 1e15;
    f.totalStoredSize = 999999999999999;
    f.fileCount = -1;
    f.totalFolderCount = 2147483647;
    f.attributes = 1040;
    Text written;
    AppendFolderLine(written, f);
    EXPECT_EQ(written, u"x, y > z/ > 1E15/999999999999999/0/0/0/0/-1/0/0/2147483647/1040");
    FolderInfo g;
    ReadFolderLineLeniently(written, &g);
    EXPECT_EQ(g.name, f.name);
    EXPECT_EQ(g.totalSize, 1e15);
    EXPECT_EQ(g.totalStoredSize, 999999999999999);
    EXPECT_EQ(g.fileCount, -1);
    EXPECT_EQ(g.totalFolderCount, 2147483647);
    EXPECT_EQ(g.attributes, 1040u);

    // Attribute bits are never negative: such a field is as bad as any other.
    for (const char16_t* bits : {u"-1", u"-2147483648", u"x"}) {
        // g still holds 1040 from the line before, so a 0 here shows that a bad field is reset and
        // not merely left alone.
        ReadFolderLineLeniently(Text(u"n/ > 1/1/1/0/0/0/1/1/0/0/") + bits, &g);
        EXPECT_EQ(g.attributes, 0u);
    }

    FolderInfo h;
    // Without a " > " the whole text is the name. Sizes and counts become -1, which keeps "not
    // readable" apart from a true 0; the attributes have no such mark and become 0.
    ReadFolderLineLeniently(u"just a name", &h);
    EXPECT_EQ(h.name, u"just a name");
    EXPECT_EQ(h.totalSize, -1.0);
    EXPECT_EQ(h.subfolderOccupiedSize, -1.0);
    EXPECT_EQ(h.fileCount, -1);
    EXPECT_EQ(h.totalFolderCount, -1);
    EXPECT_EQ(h.attributes, 0u);
}
