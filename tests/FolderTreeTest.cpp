#include "result/FolderTree.h"
#include "report/MapPage.h"
#include "report/MapResultBuilder.h"
#include "result/FolderTreeOutput.h"
#include "result/ResultFile.h"
#include "result/SurveyResult.h"
#include "support/ExtendStringList.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

const Text kHeader = u"2026.12.15,02:00:01,02:00:09";

struct Made {
    int32_t depth;
    FolderInfo info; // complete totals
};

// A folder with `own` bytes of its own (its three sizes apart by a little) and `below` in its
// subfolders.
FolderInfo Totals(const Text& name, double own, double below, int32_t subfolders) {
    FolderInfo info;
    info.name = name;
    info.fileCount = 3;
    info.folderCount = subfolders;
    info.subfolderSize = below;
    info.subfolderStoredSize = below * 0.5;
    info.subfolderOccupiedSize = below;
    info.totalSize = own + below;
    info.totalStoredSize = own * 0.5 + below * 0.5;
    info.totalOccupiedSize = own + 4096 + below;
    info.totalFileCount = 3 + subfolders * 3;
    info.totalFolderCount = subfolders;
    info.attributes = 16;
    return info;
}

// A tree with what a page must spell as its line does: carried controls, " > " in a name,
// sizes beyond 10^15 and beyond the cap, and small folders.
std::vector<Made> Sample() {
    return {
        {0, Totals(u"/srv/tree/", 10, 1.0e19, 4)},
        {1, Totals(u"a\x01"
                   u"b/",
                   1234567890123457.0, 1.0e19 - 1234567890123457.0 - 900, 1)},
        {2, Totals(u"huge/", 1.0e19 - 1234567890123457.0 - 900, 0, 0)},
        {1, Totals(u"x > y/", 300, 0, 0)},
        {1, Totals(u"\xD800lone/", 300, 300, 1)},
        {2, Totals(u"tiny/", 300, 0, 0)},
    };
}

// Fills `tree` as a walk does: each folder opened in pre-order, its totals given as it closes,
// after those of its subfolders.
void Fill(FolderTree& tree, const std::vector<Made>& made) {
    std::vector<size_t> open;
    for (const Made& m : made) {
        while (open.size() > static_cast<size_t>(m.depth)) {
            tree.SetTotals(open.back(), made[open.back()].info);
            open.pop_back();
        }
        open.push_back(tree.Open(m.info.name, m.depth, 0));
    }
    for (; !open.empty(); open.pop_back()) tree.SetTotals(open.back(), made[open.back()].info);
}

// The same folders as a survey's lines.
void Spell(ExtendStringList& lines, const std::vector<Made>& made) {
    lines.Add(kHeader);
    for (const Made& m : made) {
        Text line;
        AppendDepthPrefix(line, m.depth);
        AppendFolderLine(line, m.info);
        lines.Add(line);
    }
}

std::string PageOf(const MapResult& result, const TestTree& where, const std::string& name) {
    EXPECT_TRUE(WriteMapPage(result, MapPageFiles{}, where.Path(name)));
    return where.ReadFile(name);
}

TEST(FolderTree, PageIsTheSameAsFromTheLines) {
    const std::vector<Made> made = Sample();
    FolderTree tree;
    Fill(tree, made);
    ExtendStringList lines;
    Spell(lines, made);
    MapResult fromTree, fromLines;
    MapResultBuilder whole(fromTree);
    ASSERT_TRUE(whole.Header(kHeader));
    for (size_t i = 0; i < tree.Count(); ++i)
        EXPECT_TRUE(whole.Add(tree.At(i).depth, tree.Name(tree.At(i)), tree.At(i)));
    ASSERT_TRUE(whole.Finish());
    ASSERT_TRUE(ReadMapResult(lines, fromLines));
    EXPECT_FALSE(fromTree.report.cutShort);
    ASSERT_EQ(fromTree.occupied.Count(), fromLines.occupied.Count());
    for (int32_t i = 0; i < fromTree.occupied.Count(); ++i) {
        const ResultFolder& a = fromTree.occupied.At(i);
        const ResultFolder& b = fromLines.occupied.At(i);
        EXPECT_EQ(fromTree.occupied.Name(a), fromLines.occupied.Name(b)) << i;
        EXPECT_EQ(a.parent, b.parent) << i;
        EXPECT_EQ(a.total, b.total) << i;
        EXPECT_EQ(a.own, b.own) << i;
    }
    // The map's own read keeps every folder; the page's budget picks among them.
    MapResult drawn;
    ASSERT_TRUE(ReadMapResult(tree, kHeader, drawn));
    EXPECT_EQ(drawn.occupied.Count(), 6);
    TestTree where;
    const std::string page = PageOf(drawn, where, "tree.html");
    EXPECT_EQ(page, PageOf(fromLines, where, "lines.html"));
    EXPECT_EQ(PageOf(fromTree, where, "whole.html"), page);
    EXPECT_NE(page.find("huge/"), std::string::npos);
}

// Drives `out` as a walk on several threads does: folder i opened on thread `on[i]`, the runs of
// one thread joined as pieces in pre-order, and a folder with a subfolder on another thread
// closed without totals, which Complete gives at the end.
void Drive(FolderTreeOutput& out, const std::vector<Made>& made, const std::vector<size_t>& on,
           size_t threads, const std::vector<LinkedFile>& linked = {}) {
    struct Piece {
        size_t thread;
        uint64_t from, to;
    };
    out.Prepare(threads);
    std::vector<uint64_t> opened(threads, 0);
    std::vector<WalkFolder> folders(made.size());
    std::vector<Piece> pieces;
    for (size_t i = 0; i < made.size(); ++i) {
        const size_t t = on[i];
        folders[i].text = &made[i].info.name;
        folders[i].depth = made[i].depth;
        folders[i].at = WalkMark{opened[t], 0};
        out.OpenFolder(t, folders[i]);
        if (pieces.empty() || pieces.back().thread != t) pieces.push_back({t, opened[t], 0});
        pieces.back().to = ++opened[t];
    }
    std::vector<size_t> waiting;
    for (size_t i = made.size(); i-- > 0;) {
        bool waits = false;
        for (size_t j = i + 1; j < made.size() && made[j].depth > made[i].depth; ++j)
            waits = waits || on[j] != on[i];
        out.CloseFolder(on[i], folders[i], waits ? nullptr : &made[i].info,
                        i == 0 ? linked : std::vector<LinkedFile>{});
        if (waits) waiting.push_back(i);
    }
    for (size_t i : waiting) out.Complete(on[i], folders[i].at, made[i].depth, made[i].info);
    for (const Piece& piece : pieces)
        out.Join(piece.thread, WalkMark{piece.from, 0}, WalkMark{piece.to, 0});
    out.Joined();
}

// The walk's output makes the same page as the lines, on one thread or with subtrees handed
// to others and joined back.
TEST(FolderTreeOutput, PageIsTheSameOnAnyThreads) {
    const std::vector<Made> made = Sample();
    ExtendStringList lines;
    Spell(lines, made);
    MapResult fromLines;
    ASSERT_TRUE(ReadMapResult(lines, fromLines));
    TestTree where;
    const std::string expected = PageOf(fromLines, where, "lines.html");
    const std::vector<std::vector<size_t>> spreads = {
        {0, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0}, {0, 0, 1, 2, 1, 1}, {0, 1, 0, 2, 1, 0}};
    for (const std::vector<size_t>& on : spreads) {
        FolderTreeOutput out;
        Drive(out, made, on, 3);
        ASSERT_TRUE(out.Exact());
        MapResult fromTree, fromJoined;
        ASSERT_TRUE(ReadMapResult(out, kHeader, fromTree));
        EXPECT_EQ(PageOf(fromTree, where, "tree.html"), expected) << on[1] << on[2] << on[3];
        ASSERT_TRUE(ReadMapResult(out.Folders(), kHeader, fromJoined));
        EXPECT_EQ(PageOf(fromJoined, where, "joined.html"), expected);
    }
    // Files counted once wait for the lines to be settled: the tree is not exact then.
    FolderTreeOutput out;
    Drive(out, made, spreads[0], 1, {LinkedFile{1, 2, 10, 10, 4096}});
    EXPECT_FALSE(out.Exact());
    EXPECT_FALSE(FolderTreeOutput().Exact());
}

// Pieces of several stores joined in pre-order make the same tree as one store.
TEST(FolderTree, PiecesJoinInPreOrder) {
    std::vector<Made> made;
    std::function<double(int32_t, int)> make = [&](int32_t depth, int k) {
        const size_t at = made.size();
        made.push_back({depth, {}});
        double below = 0;
        const int subfolders = depth < 3 ? 3 : 0;
        for (int j = 0; j < subfolders; ++j) below += make(depth + 1, j);
        const double own = 1000.0 * (k + 1) * (depth + 1);
        made[at].info = Totals(u"f" + std::u16string(1, static_cast<char16_t>(u'0' + k)) + u"/",
                               own, below, subfolders);
        return made[at].info.totalOccupiedSize;
    };
    make(0, 0);
    FolderTree whole;
    Fill(whole, made);
    // Two "threads": the second took the subtree of the first subfolder; the first store
    // holds the rest around it.
    const size_t cut = 1, after = 1 + 1 + 3 + 9;
    FolderTree first, second, joined;
    std::vector<Made> firstPart(made.begin(), made.begin() + cut);
    firstPart.insert(firstPart.end(), made.begin() + after, made.end());
    Fill(first, firstPart);
    Fill(second, std::vector<Made>(made.begin() + cut, made.begin() + after));
    joined.AppendRange(first, 0, cut);
    joined.AppendRange(second, 0, second.Count());
    joined.AppendRange(first, cut, first.Count());
    ASSERT_EQ(joined.Count(), whole.Count());
    for (size_t i = 0; i < whole.Count(); ++i) {
        EXPECT_EQ(joined.Name(joined.At(i)), whole.Name(whole.At(i))) << i;
        EXPECT_EQ(joined.At(i).depth, whole.At(i).depth) << i;
        EXPECT_EQ(joined.At(i).totalOccupiedSize, whole.At(i).totalOccupiedSize) << i;
    }
}

TEST(FolderTree, DamageLeavesOutTheSubtree) {
    TreeFolder figures;
    figures.totalOccupiedSize = 100;
    figures.totalFolderCount = 5;
    struct Case {
        const char* what;
        std::vector<int32_t> depths;
        bool ok;
        int64_t bad, skipped;
        bool cutShort;
        int32_t held;
    };
    const Case cases[] = {
        {"none", {}, false, 0, 0, false, 0},
        {"a second surveyed folder", {0, 1, 0, 1}, true, 1, 1, true, 2},
        {"a depth skipped, with what is below it", {0, 2, 3, 1, 1, 1, 1}, true, 1, 1, false, 5},
        {"whole", {0, 1, 2, 1, 1, 1}, true, 0, 0, false, 6},
    };
    for (const Case& c : cases) {
        MapResult result;
        MapResultBuilder builder(result);
        ASSERT_TRUE(builder.Header(kHeader));
        for (int32_t depth : c.depths) builder.Add(depth, u"d/", figures);
        EXPECT_EQ(builder.Finish(), c.ok) << c.what;
        EXPECT_EQ(result.report.badLines, c.bad) << c.what;
        EXPECT_EQ(result.report.skippedBelow, c.skipped) << c.what;
        EXPECT_EQ(result.report.cutShort, c.cutShort) << c.what;
        EXPECT_EQ(result.occupied.Count(), c.held) << c.what;
        EXPECT_EQ(result.sizes.size(), static_cast<size_t>(c.held)) << c.what;
    }
    MapResult result;
    EXPECT_FALSE(MapResultBuilder(result).Header(u"no header"));
}

// Folders appended unchecked are found, and counted as seen, once looked up.
TEST(FolderTree, AppendedFoldersAreFoundLater) {
    SurveyResult result;
    ResultFolder folder;
    EXPECT_EQ(result.Append(folder, u"/r/"), 0);
    folder.parent = 0;
    for (int k = 0; k < 3000; ++k) {
        const auto letter = static_cast<char16_t>(u'a' + k % 26);
        result.Append(folder, u"f" + std::u16string(1, letter) +
                                  std::u16string(static_cast<size_t>(k / 26 + 1), u'x') + u"/");
    }
    EXPECT_EQ(result.Find(-1, u"/r/"), 0);
    EXPECT_EQ(result.Find(0, u"fbxx/"), 28);
    EXPECT_EQ(result.Find(0, u"nope/"), -1);
    EXPECT_EQ(result.Add(folder, u"fbxx/"), -1);
    EXPECT_EQ(result.Append(folder, u"new/"), 3001);
    EXPECT_EQ(result.Add(folder, u"new/"), -1);
    EXPECT_EQ(result.Add(folder, u"newer/"), 3002);
    EXPECT_EQ(result.Find(0, u"newer/"), 3002);
}

} // namespace
