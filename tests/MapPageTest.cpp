#include "report/MapPage.h"
#include "result/ResultReader.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

namespace {

const std::string kMap = VOLUMETRA_MAP_BIN;
const std::string kHeader = "2026.12.15,02:00:01,02:00:09";

// A folder line with `own` bytes in `files` files of its own and `below` bytes in its subfolders.
std::string Folder(int depth, const std::string& name, int64_t own, int files = 1,
                   int64_t below = 0, int folders = 0) {
    const std::string total = std::to_string(own + below), sub = std::to_string(below);
    return std::to_string(depth) + "," + name + " > " + total + "/" + total + "/" + total + "/" +
           sub + "/" + sub + "/" + sub + "/" + std::to_string(files) + "/" + std::to_string(files) +
           "/" + std::to_string(folders) + "/" + std::to_string(folders) + "/16";
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A page as text: it is UTF-16LE after the mark.
std::u16string PageText(const TestTree& tree, const std::string& name) {
    const std::string bytes = tree.ReadFile(name);
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
    return text;
}

// Every held folder's own files, held subfolders and rest add up to its total exactly, and
// every folder of the result is held, in a held parent's rest or below one of those.
void ExpectExactTotals(const SurveyResult& result, const std::vector<MapFolder>& folders,
                       double share) {
    std::vector<double> sum(folders.size());
    std::map<int32_t, int32_t> heldAt;
    for (size_t k = 0; k < folders.size(); ++k) {
        heldAt[folders[k].source] = static_cast<int32_t>(k);
        sum[k] += result.At(folders[k].source).own + folders[k].restSize;
        if (folders[k].parent >= 0) {
            ASSERT_LT(folders[k].parent, static_cast<int32_t>(k));
            EXPECT_EQ(result.At(folders[k].source).parent,
                      folders[static_cast<size_t>(folders[k].parent)].source);
            sum[static_cast<size_t>(folders[k].parent)] += result.At(folders[k].source).total;
        }
    }
    for (size_t k = 0; k < folders.size(); ++k)
        EXPECT_EQ(sum[k], result.At(folders[k].source).total) << "folder " << folders[k].source;
    const double smallest = result.At(0).total * share;
    std::vector<int32_t> restCount(folders.size());
    for (int32_t i = 1; i < result.Count(); ++i) {
        const ResultFolder& folder = result.At(i);
        const auto parent = heldAt.find(folder.parent);
        if (parent == heldAt.end()) {
            EXPECT_EQ(heldAt.count(i), 0u) << "folder " << i << " held below one that is not";
        } else if (heldAt.count(i)) {
            EXPECT_GE(folder.total, smallest);
        } else {
            EXPECT_LT(folder.total, smallest);
            ++restCount[static_cast<size_t>(parent->second)];
        }
    }
    for (size_t k = 0; k < folders.size(); ++k) EXPECT_EQ(restCount[k], folders[k].restCount);
}

TEST(MapFolders, SmallFoldersGoIntoTheirParentsRest) {
    TestTree tree;
    // 2,000,000 bytes: a folder of 100 bytes (1/20000) is held, one of 99 is not.
    WriteFile(tree.Path("r"),
              Lines({kHeader, Folder(0, "/r/", 801, 1, 1999199, 4),
                     Folder(1, "a/", 500000, 1, 1000000, 2), Folder(2, "big/", 999950),
                     Folder(2, "tiny/", 30, 1, 20, 1), Folder(3, "t2/", 20),
                     Folder(1, "b/", 498990, 1, 10, 1), Folder(2, "c/", 10), Folder(1, "d/", 99),
                     Folder(1, "e/", 100)}));
    SurveyResult result;
    ResultReadReport report;
    ASSERT_TRUE(ReadResultFile(tree.Path("r"), SizeKind::Occupied, result, report));
    const std::vector<MapFolder> folders = MapFolders(result, kMapSmallestShare);
    std::vector<std::u16string> names;
    for (const MapFolder& folder : folders)
        names.emplace_back(result.Name(result.At(folder.source)));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"/r/", u"a/", u"big/", u"b/", u"e/"}));
    EXPECT_EQ(folders[0].restSize, 99);
    EXPECT_EQ(folders[0].restCount, 1);
    EXPECT_EQ(folders[1].restSize, 50); // tiny/ with t2/ inside it
    EXPECT_EQ(folders[1].restCount, 1);
    EXPECT_EQ(folders[3].restSize, 10);
    ExpectExactTotals(result, folders, kMapSmallestShare);
}

// A large tree of sizes from bytes to terabytes: the totals stay exact at several shares.
TEST(MapFolders, TotalsStayExactInALargeTree) {
    uint64_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 33;
    };
    std::vector<std::string> lines;
    int made = 0;
    // Appends a folder and its subtree; returns its total.
    std::function<int64_t(int, const std::string&)> make = [&](int depth, const std::string& name) {
        const size_t at = lines.size();
        lines.emplace_back();
        ++made;
        const int64_t own = static_cast<int64_t>(next() % 1000) << (next() % 31);
        int64_t below = 0;
        int count = 0;
        const int subfolders = depth < 8 && made < 3000 ? static_cast<int>(next() % 9) : 0;
        for (int k = 0; k < subfolders; ++k, ++count)
            below += make(depth + 1, "f" + std::to_string(k) + "/");
        lines[at] = Folder(depth, name, own, 1, below, count);
        return own + below;
    };
    make(0, "/big/");
    lines.insert(lines.begin(), kHeader);
    TestTree tree;
    WriteFile(tree.Path("r"), Lines(lines));
    SurveyResult result;
    ResultReadReport report;
    ASSERT_TRUE(ReadResultFile(tree.Path("r"), SizeKind::Occupied, result, report));
    ASSERT_GT(result.Count(), 1000);
    for (double share : {0.0, kMapSmallestShare, 0.001, 0.1, 2.0}) {
        const std::vector<MapFolder> folders = MapFolders(result, share);
        ExpectExactTotals(result, folders, share);
        if (share == 0) {
            EXPECT_EQ(static_cast<int32_t>(folders.size()), result.Count());
        }
        if (share > 1) {
            EXPECT_EQ(folders.size(), 1u);
        }
    }
}

CommandResult RunMap(const TestTree& tree, const std::string& arguments) {
    return RunCommand("cd " + tree.Root() + " && " + kMap + " " + arguments + " 2>&1");
}

TEST(MapCommand, UsageAndFaults) {
    TestTree tree;
    WriteFile(tree.Path("r.vmr"), Lines({kHeader, Folder(0, "/r/", 5)}));
    WriteFile(tree.Path("empty"), "");
    WriteFile(tree.Path("text.txt"), "just some words\n");
    for (const char* arguments :
         {"", "r.vmr r.vmr", "--bogus r.vmr", "--output", "--output= r.vmr"})
        EXPECT_EQ(RunMap(tree, arguments).status, 2) << arguments;
    EXPECT_EQ(RunMap(tree, "--help").status, 0);
    for (const char* file : {"missing", "empty", "text.txt"}) {
        const CommandResult r = RunMap(tree, file);
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_EQ(r.out.rfind(std::string("volumetra-map: ") + file + ": ", 0), 0u) << r.out;
    }
    EXPECT_FALSE(std::ifstream(tree.Path("text.html")).good()) << "no page of no result";

    EXPECT_EQ(RunMap(tree, "r.vmr").status, 0);
    EXPECT_NE(PageText(tree, "r.html").find(u"容量マップ"), std::u16string::npos);
    const CommandResult refused =
        RunMap(tree, "--output " + tree.Path("none/page.html") + " r.vmr");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("cannot write"), std::string::npos) << refused.out;
}

// A cut-short or damaged result still gives a page, of what could be read, with a note; names
// cannot end the data block or the script.
TEST(MapCommand, DamagedResultsAndHostileNames) {
    TestTree tree;
    const std::string hostile = "</script><script>alert(1)</script>\xe2\x80\xa8";
    WriteFile(tree.Path("cut"), Lines({kHeader, Folder(0, "/r/" + hostile + "/", 5, 1, 30, 3),
                                       Folder(1, "a&b\"'/", 10)}));
    WriteFile(tree.Path("bad"),
              Lines({kHeader, Folder(0, "/r/", 5, 1, 10, 1), "1,x/ > y", Folder(1, "a/", 10)}));
    WriteFile(tree.Path("whole"),
              Lines({kHeader, Folder(0, "/r/", 5, 1, 10, 1), Folder(1, "a/", 10)}));
    struct Case {
        const char* file;
        const char16_t* note; // nullptr: none
    };
    for (const Case& c : {Case{"cut", u"途中で切れています"}, Case{"bad", u"壊れています"},
                          Case{"whole", nullptr}}) {
        const CommandResult r = RunMap(tree, std::string("--output=") + c.file + ".html " + c.file);
        EXPECT_EQ(r.status, 0) << c.file << ": " << r.out;
        const std::u16string page = PageText(tree, std::string(c.file) + ".html");
        EXPECT_EQ(page.find(u"この結果ファイルは") != std::u16string::npos, c.note != nullptr)
            << c.file;
        if (c.note) {
            EXPECT_NE(page.find(c.note), std::u16string::npos) << c.file;
        }
    }
    const std::u16string page = PageText(tree, "cut.html");
    const size_t data = page.find(u"id='map-data'>");
    ASSERT_NE(data, std::u16string::npos);
    const std::u16string block = page.substr(data, page.find(u"</script>", data) - data);
    EXPECT_NE(block.find(u"\"/r/\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script"
                         u"\\u003e\\u2028/\""),
              std::u16string::npos)
        << std::string(block.begin(), block.end());
    EXPECT_NE(block.find(u"\"a\\u0026b\\\"'/\""), std::u16string::npos);
    EXPECT_EQ(page.find(u"<script>alert"), std::u16string::npos);
    EXPECT_EQ(block.find(u'\u2028'), std::u16string::npos);
}

} // namespace
