// Outputs that would write over the history, or over each other, are refused before anything is
// written: each program, each way of naming one file twice.
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string kSurvey = VOLUMETRA_SURVEY_BIN;
const std::string kCompare = VOLUMETRA_COMPARE_BIN;
const std::string kMap = VOLUMETRA_MAP_BIN;
const std::string kImport = VOLUMETRA_IMPORT_BIN;
const std::string kHistory = VOLUMETRA_HISTORY_BIN;

// The default history of the tests below ($XDG_DATA_HOME is the tree's data/).
const std::string kStore = "data/volumetra/history.sqlite";

// A tree with a folder to survey, a history of two surveys of it and their result files, and
// links: hlink to the history, same to the tree itself, linked/VLMT_11.html to the history.
struct Fixture {
    TestTree tree;

    Fixture() {
        tree.MakeFolder("t");
        tree.MakeFile("t/a", 100);
        tree.MakeFolder("out");
        tree.MakeFolder("linked");
        EXPECT_EQ(Run(kSurvey, "--record --output r1.vmr t").status, 0);
        tree.MakeFile("t/b", 5000);
        EXPECT_EQ(Run(kSurvey, "--record --history " + kStore + " --output r2.vmr t").status, 0);
        EXPECT_EQ(::symlink(kStore.c_str(), tree.Path("hlink").c_str()), 0);
        EXPECT_EQ(::symlink(".", tree.Path("same").c_str()), 0);
        EXPECT_EQ(::symlink(("../" + kStore).c_str(), tree.Path("linked/VLMT_11.html").c_str()), 0);
        EXPECT_EQ(::symlink("r1.vmr", tree.Path("r1link").c_str()), 0);
    }

    // Runs `program` in the tree, standard error with standard output.
    CommandResult Run(const std::string& program, const std::string& arguments) const {
        return RunCommand("cd " + tree.Root() + " && XDG_DATA_HOME=" + tree.Root() + "data " +
                          program + " " + arguments + " 2>&1");
    }
    // Every name in the tree with its size.
    std::string Listing() const {
        return RunCommand("cd " + tree.Root() + " && find . -printf '%p %s\\n' | sort").out;
    }
    std::string Surveys() const { return Run(kHistory, "--history " + kStore + " check").out; }
};

} // namespace

TEST(OutputClash, AnOutputThatIsTheHistoryOrAnotherOutputIsRefusedAndNothingIsWritten) {
    Fixture fixture;
    const std::string root = fixture.tree.Root();
    const std::string real = root + kStore; // where SQLite keeps the companions
    const std::string byDefault = " (default: " + root + "data/" + "volumetra/history.sqlite)";
    const std::string given = " (--history " + kStore + ")";
    struct Case {
        std::string program, name, arguments, message;
    };
    const std::vector<Case> cases = {
        // The history, named as the history is.
        {kHistory, "volumetra-history", "--history " + kStore + " show 1 --output " + kStore,
         "--output " + kStore + " is the history" + given},
        {kSurvey, "volumetra-survey", "--record --history " + kStore + " --output " + kStore + " t",
         "--output " + kStore + " is the history" + given},
        // The default history, which every program keeps clear of.
        {kSurvey, "volumetra-survey", "--record --output " + kStore + " t",
         "--output " + kStore + " is the history" + byDefault},
        {kSurvey, "volumetra-survey", "--output r3.vmr --compare r1.vmr --html " + kStore + " t",
         "--html " + kStore + " is the history" + byDefault},
        {kCompare, "volumetra-compare", "r1.vmr r2.vmr --html " + kStore,
         "--html " + kStore + " is the history" + byDefault},
        {kMap, "volumetra-map", "--output " + kStore + " r1.vmr",
         "--output " + kStore + " is the history" + byDefault},
        {kImport, "volumetra-import", "--output " + kStore + " export.json",
         "--output " + kStore + " is the history" + byDefault},
        // Through a link, either way, and through another spelling.
        {kHistory, "volumetra-history", "--history " + kStore + " compare 1 2 --html hlink",
         "--html hlink is the history" + given},
        {kSurvey, "volumetra-survey", "--record --history hlink --ncdu " + kStore + " t",
         "--ncdu " + kStore + " is the history (--history hlink)"},
        {kSurvey, "volumetra-survey", "--record --history " + kStore + " --html linked t",
         "--html linked/VLMT_11.html is the history" + given},
        {kHistory, "volumetra-history", "trend t --html ./data/../same/" + kStore,
         "--html ./data/../same/" + kStore + " is the history" + byDefault},
        // SQLite's files beside the history, there or not yet, beside the file a link leads to.
        {kSurvey, "volumetra-survey",
         "--record --history " + kStore + " --map " + kStore + "-wal t",
         "--map " + kStore + "-wal is the history's " + real + "-wal" + given},
        {kHistory, "volumetra-history",
         "--history hlink grew t --since 1d --html " + kStore + "-shm",
         "--html " + kStore + "-shm is the history's " + real + "-shm (--history hlink)"},
        {kSurvey, "volumetra-survey", "--record --ncdu same/" + kStore + "-journal t",
         "--ncdu same/" + kStore + "-journal is the history's " + real + "-journal" + byDefault},
        // Two outputs, one file: new, by other spellings and through a folder's link; existing,
        // through a file's link; the report's name in its folder.
        {kSurvey, "volumetra-survey", "--output o.vmr --map ./o.vmr t",
         "--output o.vmr and --map ./o.vmr are one file"},
        {kSurvey, "volumetra-survey", "--output o.vmr --ncdu t/../o.vmr t",
         "--output o.vmr and --ncdu t/../o.vmr are one file"},
        {kSurvey, "volumetra-survey", "--map same/o.html --ncdu o.html t",
         "--map same/o.html and --ncdu o.html are one file"},
        {kSurvey, "volumetra-survey", "--output r1.vmr --map r1link t",
         "--output r1.vmr and --map r1link are one file"},
        {kSurvey, "volumetra-survey", "--html out --output out/VLMT_11.html t",
         "--output out/VLMT_11.html and --html out/VLMT_11.html are one file"},
    };
    const std::string history = fixture.tree.ReadFile(kStore);
    const std::string listing = fixture.Listing();
    ASSERT_EQ(fixture.Surveys(), "ok: 2 surveys\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.arguments);
        const CommandResult result = fixture.Run(c.program, c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, c.name + ": " + c.message + "\n");
        EXPECT_EQ(fixture.tree.ReadFile(kStore), history);
        EXPECT_EQ(fixture.Listing(), listing);
    }
    EXPECT_EQ(fixture.Surveys(), "ok: 2 surveys\n");
}

// Distinct outputs are written as before, and the null device may take any number of them.
TEST(OutputClash, DistinctOutputsAndTheNullDeviceAreWritten) {
    Fixture fixture;
    EXPECT_EQ(fixture
                  .Run(kSurvey, "--record --output o.vmr --map o.html --ncdu o.json --html out "
                                "--history " +
                                    kStore + " t")
                  .status,
              0);
    for (const char* made : {"o.vmr", "o.html", "o.json", "out/VLMT_11.html"})
        EXPECT_EQ(::access(fixture.tree.Path(made).c_str(), F_OK), 0) << made;
    EXPECT_EQ(fixture
                  .Run(kSurvey, "--record --output /dev/null --map /dev/null --ncdu /dev/null "
                                "--html out t")
                  .status,
              0);
    EXPECT_EQ(fixture.Surveys(), "ok: 4 surveys\n");
    EXPECT_EQ(fixture.Run(kHistory, "show 1 --output /dev/null").status, 0);
    EXPECT_EQ(fixture.Run(kHistory, "compare 1 2 --html /dev/null").out.find("is the history"),
              std::string::npos);
}
