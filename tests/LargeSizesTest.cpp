// Sizes past 2^63 bytes: sparse files of the largest size Linux allows add up beyond it, and so
// may an export's sizes. The sums are capped at what a result holds, the capped folders are
// told, and every reader of the result takes it: compare, the map and the history.
#include "result/ResultFile.h"
#include "survey/FolderInfo.h"
#include "tests/NcduTestTree.h"
#include "tests/TestTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kSurvey = VOLUMETRA_SURVEY_BIN;
const std::string kCompare = VOLUMETRA_COMPARE_BIN;
const std::string kMap = VOLUMETRA_MAP_BIN;
const std::string kHistory = VOLUMETRA_HISTORY_BIN;
const std::string kImport = VOLUMETRA_IMPORT_BIN;

// The largest file size Linux allows: 2^63 - 1 bytes, none of them stored.
void MakeLargestFile(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(ftruncate(fd, INT64_MAX), 0) << path;
    close(fd);
}

// A tmpfs on a folder for as long as the test runs.
struct Mounted {
    std::string path;
    bool ok = false;
    explicit Mounted(const std::string& at) : path(at) {
        ok = mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~Mounted() {
        if (ok) umount(path.c_str());
    }
};

// Every reader takes the result `file`: compare, the map, and the history, which gives it back
// byte for byte.
void ReadByEveryReader(const TestTree& tree, const std::string& file) {
    const CommandResult compared = RunCommand(kCompare + " " + file + " " + file + " 2>&1");
    EXPECT_EQ(compared.status, 0) << compared.out;
    const CommandResult mapped =
        RunCommand(kMap + " --output " + tree.Path("map.html") + " " + file + " 2>&1");
    EXPECT_EQ(mapped.status, 0) << mapped.out;
    const std::string history = " --history " + tree.Path("history.sqlite");
    unlink(tree.Path("history.sqlite").c_str());
    const CommandResult recorded = RunCommand(kHistory + history + " record " + file + " 2>&1");
    ASSERT_EQ(recorded.status, 0) << recorded.out;
    const CommandResult shown =
        RunCommand(kHistory + history + " show 1 --output " + tree.Path("shown.vmr") + " 2>&1");
    ASSERT_EQ(shown.status, 0) << shown.out;
    EXPECT_EQ(tree.ReadFile("shown.vmr"), tree.ReadFile(file.substr(tree.Root().size())));
}

// An ASCII line for a message.
std::string Ascii(const Text& text) {
    std::string out;
    for (char16_t u : text) out += static_cast<char>(u);
    return out;
}

} // namespace

// The cap as a line spells it reads back; anything beyond stays refused, and a line never
// holds more than the cap.
TEST(LargeSizes, LinesHoldAtMostTheCap) {
    const Text figures = u"/0/0/0/0/0/1/1/0/0/16";
    for (const auto& [size, ok] : std::vector<std::pair<Text, bool>>{
             {u"9.22337203685477E18", true},
             {u"9.22337203685478E18", true}, // 2^63, and the largest file as a double
             {u"9.22337203685479E18", false},
             {u"1.84467440737096E19", false},
         }) {
        FolderInfo info;
        EXPECT_EQ(ParseFolderLine(u"a/ > " + size + figures, &info), ok) << Ascii(size);
    }
    FolderInfo info;
    info.name = u"a/";
    info.totalSize = 2 * kMostLineSize;
    info.subfolderSize = kMostLineSize;
    EXPECT_TRUE(SizesCapped(info));
    Text written, again;
    AppendFolderLine(written, info);
    FolderInfo read;
    ASSERT_TRUE(ParseFolderLine(written, &read));
    AppendFolderLine(again, read);
    EXPECT_EQ(again, written);
    EXPECT_EQ(Ascii(written), "a/ > 9.22337203685478E18/0/0/9.22337203685478E18/0/0/0/0/0/0/0");
    info.totalSize = info.subfolderSize = kMostLineSize - 1024; // the largest double below
    EXPECT_FALSE(SizesCapped(info));
}

// Sparse files of 2^63 - 1 bytes on a tmpfs: their folders' sums are capped, the capped
// folders told, and the result read by every reader, with hard links counted once as well.
TEST(LargeSizes, SurveyCapsSumsEveryReaderTakes) {
    TestTree tree;
    tree.MakeFolder("t");
    Mounted mounted(tree.Path("t"));
    if (!mounted.ok) GTEST_SKIP() << "cannot mount a tmpfs here";
    // a: two files past the cap, its subfolder b one at it; x: a file and a hard link whose
    // first name it holds, past the cap only with the link, y: the link's other name; the top:
    // past it with all.
    for (const char* folder : {"t/a", "t/a/b", "t/x", "t/y"}) tree.MakeFolder(folder);
    for (const char* file : {"t/f", "t/a/f", "t/a/b/f", "t/x/big", "t/y/h"})
        MakeLargestFile(tree.Path(file));
    ASSERT_EQ(link(tree.Path("t/y/h").c_str(), tree.Path("t/x/h").c_str()), 0);
    // Capped: the top, a, b and x, and y with its link where the link is counted.
    for (const auto& [links, capped] :
         std::vector<std::pair<std::string, int>>{{"", 5}, {"--count-links-once ", 4}}) {
        SCOPED_TRACE(links);
        const CommandResult surveyed =
            RunCommand(kSurvey + " " + links + "--output " + tree.Path("r.vmr") + " " +
                       tree.Path("t") + " 2>/dev/null");
        ASSERT_EQ(surveyed.status, 0);
        const std::string lines = Utf8Lines(tree, "r.vmr");
        EXPECT_NE(lines.find("2,b/ > 9.22337203685478E18/0/0/0/0/0/1/1/0/0/16\n"),
                  std::string::npos)
            << lines;
        EXPECT_NE(lines.find("1,a/ > 9.22337203685478E18/0/0/9.22337203685478E18/0/0/1/2/1/1/"),
                  std::string::npos)
            << lines;
        EXPECT_EQ(lines.find("E19"), std::string::npos) << lines;
        const std::string told = RunCommand(kSurvey + " " + links + "--output " +
                                            tree.Path("r.vmr") + " " + tree.Path("t") + " 2>&1")
                                     .out;
        EXPECT_EQ(told, "volumetra-survey: sizes capped at 8 EiB (2^63 bytes) in " +
                            std::to_string(capped) + " folders\n");
        ReadByEveryReader(tree, tree.Path("r.vmr"));
    }
    // For people, under the folders as well; and recorded as it is surveyed.
    const CommandResult human = RunCommand(kSurvey + " --human " + tree.Path("t") + " 2>/dev/null");
    EXPECT_EQ(human.status, 0);
    EXPECT_NE(human.out.find("\nsizes capped at 8 EiB (2^63 bytes) in 5 folders\n"),
              std::string::npos)
        << human.out;
    const CommandResult recorded =
        RunCommand(kSurvey + " --record --history " + tree.Path("h.sqlite") + " --output " +
                   tree.Path("r.vmr") + " " + tree.Path("t") + " 2>&1");
    EXPECT_EQ(recorded.status, 0) << recorded.out;
    // A survey of the tree as the map's own reader and the comparison read it in memory.
    const CommandResult both =
        RunCommand(kSurvey + " --map " + tree.Path("m.html") + " --compare " + tree.Path("r.vmr") +
                   " " + tree.Path("t") + " 2>&1");
    EXPECT_EQ(both.status, 0) << both.out;
}

// An export whose sizes add up past the cap, up to the largest a 64-bit field holds, imports as
// a result every reader takes.
TEST(LargeSizes, ImportCapsSumsEveryReaderTakes) {
    TestTree tree;
    const std::string json =
        R"([1,2,{"timestamp":1},[{"name":"/srv"},[{"name":"a"},)"
        R"({"name":"f","asize":9223372036854775808,"dsize":9223372036854775808},)"
        R"({"name":"g","asize":9223372036854775808,"dsize":9223372036854775808}],)"
        R"({"name":"h","asize":18446744073709551615,"dsize":18446744073709551615},)"
        R"({"name":"s","asize":18446744073709551615,"dsize":0}]])";
    FILE* file = fopen(tree.Path("e.json").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs(json.c_str(), file);
    fclose(file);
    const CommandResult imported = RunCommand(kImport + " " + tree.Path("e.json") + " 2>&1");
    ASSERT_EQ(imported.status, 0) << imported.out;
    EXPECT_EQ(imported.out, "volumetra-import: sizes capped at 8 EiB (2^63 bytes) in 2 folders\n");
    const std::string cap = "9.22337203685478E18";
    EXPECT_EQ(Utf8Lines(tree, "e.vmr"), "0,/srv/ > " + cap + "/" + cap + "/" + cap + "/" + cap +
                                            "/" + cap + "/" + cap + "/2/4/1/1/0\n1,a/ > " + cap +
                                            "/" + cap + "/" + cap + "/0/0/0/2/2/0/0/16\n");
    ReadByEveryReader(tree, tree.Path("e.vmr"));
}
