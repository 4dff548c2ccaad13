// The browsed tree built by the walk as it goes: its folders' totals are the result's, for any
// number of threads, with files of several names counted once or not; a folder surveyed again
// corrects the totals above it; the tree can be read while the walk fills it.
#include "browse/TreeSurvey.h"
#include "platform/NameCodec.h"
#include "result/FolderLine.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Totals {
    double size, stored, occupied;
    int64_t files, folders;
    bool operator==(const Totals&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Totals& t) {
    return out << t.size << "/" << t.stored << "/" << t.occupied << " " << t.files << " files "
               << t.folders << " folders";
}

// Every folder's totals by full path, as the survey's lines give them.
std::map<std::string, Totals> LineTotals(const FolderSurvey& survey) {
    std::map<std::string, Totals> out;
    std::vector<std::string> path;
    for (size_t i = 1; i < survey.lines.Lines.size(); ++i) {
        TextView rest;
        const int32_t depth = StrictDepth(survey.lines.Lines[i], &rest);
        FolderInfo info;
        if (depth < 0 || !ParseFolderLine(rest, &info)) continue;
        path.resize(static_cast<size_t>(depth));
        path.push_back((path.empty() ? "" : path.back()) + TextToBytes(info.name));
        out[path.back()] = {info.totalSize, info.totalStoredSize, info.totalOccupiedSize,
                            info.totalFileCount, info.totalFolderCount};
    }
    return out;
}

// Every folder's totals by full path, as the browsed tree holds them; and each folder checked
// to be the sum of its entries.
std::map<std::string, Totals> TreeTotals(const BrowseTree& tree) {
    std::map<std::string, Totals> out;
    std::vector<EntryIndex> folders{tree.Root()};
    std::vector<EntryIndex> entries;
    while (!folders.empty()) {
        const EntryIndex folder = folders.back();
        folders.pop_back();
        const BrowseEntry& f = tree.At(folder);
        out[tree.PathOf(folder)] = {f.size, f.storedSize, f.occupiedSize, f.files, f.folders};
        TotalsChange c;
        tree.EntriesOf(folder, entries);
        for (EntryIndex e : entries) {
            c += TotalsOf(tree.At(e));
            if (tree.At(e).IsFolder()) folders.push_back(e);
            // A link to a folder has a line of its own, with nothing below it.
            if (!tree.At(e).IsFolder() && tree.At(e).Is(EntryFlag::NotEntered))
                out[tree.PathOf(e) + "/"] = {};
        }
        const Totals sum{c.size, c.storedSize, c.occupiedSize, c.files, c.folders};
        EXPECT_EQ(sum, (out[tree.PathOf(folder)])) << tree.PathOf(folder);
    }
    return out;
}

// The folders whose totals differ, or that only one side has.
std::string Differences(const std::map<std::string, Totals>& tree,
                        const std::map<std::string, Totals>& lines) {
    std::ostringstream out;
    for (const auto& [path, totals] : lines) {
        const auto found = tree.find(path);
        if (found == tree.end())
            out << path << ": not in the tree\n";
        else if (!(found->second == totals))
            out << path << ": " << found->second << " in the tree, " << totals << " in the lines\n";
    }
    for (const auto& [path, totals] : tree)
        if (!lines.count(path)) out << path << ": not in the lines\n";
    return out.str();
}

void MakeSampleTree(const TestTree& tree) {
    for (int a = 0; a < 6; ++a) {
        const std::string top = "t" + std::to_string(a);
        tree.MakeFolder(top);
        tree.MakeFile(top + "/own", static_cast<size_t>(a * 5000));
        for (int b = 0; b < 6; ++b) {
            const std::string mid = top + "/m" + std::to_string(b);
            tree.MakeFolder(mid);
            for (int c = 0; c < 5; ++c)
                tree.MakeFile(mid + "/f" + std::to_string(c), static_cast<size_t>(c * 3000 + b));
        }
    }
    // One file of three names in three folders, a link to a folder, a dangling link.
    tree.MakeFile("t5/m5/linked", 100000);
    EXPECT_EQ(link(tree.Path("t5/m5/linked").c_str(), tree.Path("t0/m0/linked").c_str()), 0);
    EXPECT_EQ(link(tree.Path("t5/m5/linked").c_str(), tree.Path("t3/linked").c_str()), 0);
    EXPECT_EQ(symlink("t1", tree.Path("to-t1").c_str()), 0);
    EXPECT_EQ(symlink("nowhere", tree.Path("t2/dangling").c_str()), 0);
}

} // namespace

TEST(BrowseTree, TotalsAreTheResultsForAnyThreadCount) {
    TestTree tree;
    MakeSampleTree(tree);
    for (const bool once : {false, true}) {
        for (const int threads : {1, 4, 16}) {
            BrowseTree browsed;
            TreeSurveyOptions options;
            options.threads = threads;
            options.countLinksOnce = once;
            options.keepLines = true;
            TreeSurvey survey(browsed, options);
            survey.Start(tree.Root());
            survey.WaitFor();
            const std::map<std::string, Totals> lines = LineTotals(survey.survey());
            ASSERT_EQ(lines.size(), 1 + 6 + 36 + 1u);
            EXPECT_EQ(Differences(TreeTotals(browsed), lines), "")
                << threads << " threads, once " << once;
            // Files are entries of their own, with their sizes.
            std::vector<EntryIndex> entries;
            browsed.EntriesOf(browsed.Root(), entries);
            EXPECT_EQ(entries.size(), 7u); // six folders and the link to one
        }
    }
}

TEST(BrowseTree, AFolderSurveyedAgainCorrectsEveryTotalAbove) {
    TestTree tree;
    MakeSampleTree(tree);
    BrowseTree browsed;
    TreeSurveyOptions options;
    options.threads = 4;
    {
        TreeSurvey survey(browsed, options);
        survey.Start(tree.Root());
        survey.WaitFor();
    }
    tree.MakeFile("t2/m1/new", 123456);
    ASSERT_EQ(unlink(tree.Path("t2/m1/f4").c_str()), 0);
    tree.MakeFolder("t2/m1/deeper");
    tree.MakeFile("t2/m1/deeper/x", 7);
    // t2/m1 again, found by its path.
    std::vector<EntryIndex> entries;
    EntryIndex m1 = kNoEntry;
    for (EntryIndex e = 0; e < browsed.Count(); ++e)
        if (browsed.PathOf(e) == tree.Path("t2/m1/")) m1 = e;
    ASSERT_NE(m1, kNoEntry);
    {
        TreeSurvey again(browsed, options, m1);
        again.Start(browsed.PathOf(m1));
        again.WaitFor();
    }
    BrowseTree fresh;
    options.keepLines = true;
    TreeSurvey survey(fresh, options);
    survey.Start(tree.Root());
    survey.WaitFor();
    EXPECT_EQ(Differences(TreeTotals(browsed), LineTotals(survey.survey())), "");
}

TEST(BrowseTree, CanBeReadWhileTheWalkFillsIt) {
    TestTree tree;
    for (int a = 0; a < 40; ++a) {
        tree.MakeFolder("d" + std::to_string(a));
        for (int b = 0; b < 40; ++b)
            tree.MakeFile("d" + std::to_string(a) + "/f" + std::to_string(b), 10);
    }
    BrowseTree browsed;
    TreeSurveyOptions options;
    options.threads = 4;
    TreeSurvey survey(browsed, options);
    survey.Start(tree.Root());
    std::vector<EntryIndex> entries;
    size_t seen = 0;
    while (!survey.Finished()) {
        std::lock_guard<std::mutex> lock(browsed.Mutex());
        if (browsed.Root() == kNoEntry) continue;
        browsed.EntriesOf(browsed.Root(), entries);
        for (EntryIndex e : entries) seen += browsed.NameOf(e).size() > 0;
    }
    survey.WaitFor();
    EXPECT_EQ(browsed.At(browsed.Root()).files, 1600u);
    EXPECT_EQ(browsed.At(browsed.Root()).folders, 40u);
    static_cast<void>(seen);
}

TEST(BrowseTree, ChainsDeeperThanTheLiveFiguresStayExact) {
    // Figures go live a limited number of levels up; each folder's closing sets the rest.
    TestTree tree;
    std::string path;
    for (int level = 0; level < 300; ++level) {
        path += (level ? "/d" : "d") + std::to_string(level);
        tree.MakeFolder(path);
        tree.MakeFile(path + "/f", static_cast<size_t>(level * 10));
    }
    BrowseTree browsed;
    TreeSurveyOptions options;
    options.threads = 4;
    options.keepLines = true;
    {
        TreeSurvey survey(browsed, options);
        survey.Start(tree.Root());
        survey.WaitFor();
        EXPECT_EQ(Differences(TreeTotals(browsed), LineTotals(survey.survey())), "");
    }
    // The deepest folder grows; a folder half way down is surveyed again.
    tree.MakeFile(path + "/new", 99999);
    const std::string middle = tree.Root() + path.substr(0, path.find("/d150/") + 5) + "/";
    EntryIndex folder = kNoEntry;
    for (EntryIndex e = 0; e < browsed.Count(); ++e)
        if (browsed.At(e).IsFolder() && browsed.PathOf(e) == middle) folder = e;
    ASSERT_NE(folder, kNoEntry) << middle;
    {
        TreeSurvey again(browsed, options, folder);
        again.Start(middle);
        again.WaitFor();
    }
    BrowseTree fresh;
    TreeSurvey survey(fresh, options);
    survey.Start(tree.Root());
    survey.WaitFor();
    EXPECT_EQ(Differences(TreeTotals(browsed), LineTotals(survey.survey())), "");
}
