#include "browse/GrowthBaseline.h"
#include "platform/NameCodec.h"
#include "result/FolderLine.h"
#include "support/LineFileWriter.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

namespace {

const std::string kHistory = VOLUMETRA_HISTORY_BIN;

// A folder of a saved survey: its depth below the surveyed folder, its name (the surveyed
// folder's: its full path) and its occupied size.
struct Line {
    int32_t depth;
    std::string name;
    double occupied;
};

// Records a survey of `date` holding `lines`, pre-order, in the history `store`.
void Record(const TestTree& tree, const std::string& store, const std::string& date,
            const std::vector<Line>& lines) {
    const std::string file = tree.Path("survey.vmr");
    LineFileWriter writer;
    ASSERT_TRUE(writer.Open(BytesToText(file)));
    ASSERT_TRUE(writer.Write(BytesToText(date + ",02:00:00,02:10:00")));
    for (const Line& line : lines) {
        FolderInfo info;
        info.name = BytesToText(line.name);
        info.totalSize = info.totalStoredSize = info.totalOccupiedSize = line.occupied;
        info.attributes = 16;
        Text text;
        AppendDepthPrefix(text, line.depth);
        AppendFolderLine(text, info);
        ASSERT_TRUE(writer.Write(text));
    }
    ASSERT_TRUE(writer.Commit());
    const CommandResult recorded =
        RunCommand(kHistory + " --history '" + store + "' record '" + file + "' 2>&1");
    ASSERT_EQ(recorded.status, 0) << recorded.out;
}

// A browsed tree of folders, each with its occupied size now; `parent` -1 for the root.
struct Folder {
    int parent;
    std::string name;
    double occupied;
};

std::vector<EntryIndex> Build(BrowseTree& tree, const std::vector<Folder>& folders) {
    std::vector<EntryIndex> made;
    for (const Folder& folder : folders) {
        BrowseEntry facts;
        facts.SetType(EntryType::Folder);
        facts.occupiedSize = folder.occupied;
        made.push_back(folder.parent < 0 ? tree.AddRoot(folder.name, facts)
                                         : tree.Add(made[static_cast<size_t>(folder.parent)],
                                                    folder.name, facts));
    }
    return made;
}

} // namespace

// Each folder's change against the latest complete survey of the browsed folder or of one
// above it: a folder grown, one shrunk, one new since (nullopt), and a file (nullopt). An
// older survey of the folder itself and a later survey of another folder are passed over.
TEST(GrowthBaseline, ComparesWithTheLatestSurveyAtOrAboveTheFolder) {
    TestTree tree;
    const std::string store = tree.Path("history.sqlite");
    Record(tree, store, "2026.11.01", {{0, "/srv/data/", 1000}, {1, "a/", 1}});
    Record(tree, store, "2026.12.01",
           {{0, "/srv/", 9000},
            {1, "data/", 5000},
            {2, "a/", 3000},
            {3, "deep/", 1000},
            {2, "b/", 2000},
            {2, "gone/", 0},
            {1, "other/", 4000}});
    Record(tree, store, "2026.12.05", {{0, "/srv/other/", 4000}});

    BrowseTree browsed;
    const std::vector<EntryIndex> at = Build(browsed, {{-1, "/srv/data", 7500},
                                                       {0, "a", 4000},
                                                       {1, "deep", 1500},
                                                       {0, "b", 1500},
                                                       {0, "new", 2000},
                                                       {2, "new-below-deep", 500}});
    BrowseEntry file;
    file.SetType(EntryType::File);
    file.occupiedSize = 100;
    const EntryIndex aFile = browsed.Add(at[0], "file", file);

    GrowthColumn column;
    GrowthBaseline baseline;
    ASSERT_TRUE(column.Load(store, "/srv/data/", &baseline)) << baseline.failure;
    EXPECT_TRUE(baseline.found);
    EXPECT_EQ(baseline.date, "2026-12-01 02:00:00");
    const struct {
        EntryIndex entry;
        std::optional<double> change;
    } cases[] = {
        {at[0], 2500}, {at[1], 1000}, {at[2], 500},          {at[3], -500},
        {at[4], {}},   {at[5], {}},   {aFile, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(column.ChangeOf(browsed, c.entry), c.change) << browsed.PathOf(c.entry);
}

// No baseline is told with its reason: no history file, nothing recorded of the folder or
// above it, and a survey that did not hold it; a name of bytes that are not UTF-8 matches.
TEST(GrowthBaseline, NoBaselineIsToldAndOddNamesMatch) {
    TestTree tree;
    const std::string store = tree.Path("history.sqlite");
    GrowthColumn column;
    GrowthBaseline baseline;
    EXPECT_FALSE(column.Load(store, "/srv/data/", &baseline));
    EXPECT_FALSE(baseline.found);
    EXPECT_NE(baseline.failure.find("no history at"), std::string::npos) << baseline.failure;

    const std::string odd = "caf\xE9\x01";
    Record(tree, store, "2026.12.01", {{0, "/srv/", 100}, {1, odd + "/", 40}, {2, "in/", 10}});
    Record(tree, store, "2026.12.02", {{0, "/elsewhere/", 100}});
    for (const char* root : {"/srv/none/", "/elsewhere/x/", "/"}) {
        EXPECT_FALSE(column.Load(store, root, &baseline)) << root;
        EXPECT_NE(baseline.failure.find("no complete survey"), std::string::npos)
            << baseline.failure;
    }

    ASSERT_TRUE(column.Load(store, "/srv/" + odd + "/", &baseline)) << baseline.failure;
    BrowseTree browsed;
    const std::vector<EntryIndex> at =
        Build(browsed, {{-1, "/srv/" + odd, 70}, {0, "in", 25}, {0, "IN", 5}});
    EXPECT_EQ(column.ChangeOf(browsed, at[0]), 30);
    EXPECT_EQ(column.ChangeOf(browsed, at[1]), 15);
    EXPECT_EQ(column.ChangeOf(browsed, at[2]), std::nullopt); // names tell letter case apart
}
