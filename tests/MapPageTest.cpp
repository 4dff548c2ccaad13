#include "report/MapPage.h"
#include "platform/NameCodec.h"
#include "report/MapEntries.h"
#include "result/ResultReader.h"
#include "run/FolderSurvey.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

const std::string kMap = VOLUMETRA_MAP_BIN;
const std::string kSurvey = VOLUMETRA_SURVEY_BIN;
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

// A page as text: UTF-8 after the mark.
std::u16string PageText(const TestTree& tree, const std::string& name) {
    const std::string bytes = tree.ReadFile(name);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << name;
    return BytesToText(std::string_view(bytes).substr(bytes.size() < 3 ? bytes.size() : 3));
}

size_t CountOf(const std::u16string& text, const std::u16string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The page's data object, decoded as far as the page writes it: arrays of numbers or strings.
struct MapData {
    int64_t entries = 0;
    int64_t left = 0;
    bool withFiles = false;
    std::map<std::string, std::vector<double>> numbers;
    std::vector<std::u16string> names;

    const std::vector<double>& operator[](const std::string& key) { return numbers[key]; }
};

std::string Narrow(const std::u16string& text, size_t from, size_t to) {
    return std::string(text.begin() + static_cast<std::ptrdiff_t>(from),
                       text.begin() + static_cast<std::ptrdiff_t>(to));
}

// One JSON string at `at` (its opening quote), unescaped; `at` moves past it.
std::u16string JsonString(const std::u16string& text, size_t& at) {
    std::u16string out;
    for (++at; text[at] != u'"'; ++at) {
        if (text[at] != u'\\') {
            out += text[at];
            continue;
        }
        const char16_t c = text[++at];
        if (c == u'u') {
            out += static_cast<char16_t>(std::stoi(Narrow(text, at + 1, at + 5), nullptr, 16));
            at += 4;
        } else {
            out += c == u'n' ? u'\n' : c;
        }
    }
    ++at;
    return out;
}

// Numbers packed as the page packs them: zigzagged digits of base 32, the lowest first.
std::vector<double> Unpack(const std::u16string& packed) {
    static const std::u16string kLast = u"0123456789abcdefghijklmnopqrstuv";
    static const std::u16string kMore = u"wxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
    std::vector<double> values;
    uint64_t value = 0;
    int shift = 0;
    for (const char16_t c : packed) {
        if (const size_t more = kMore.find(c); more != std::u16string::npos) {
            value |= uint64_t{more} << shift;
            shift += 5;
            continue;
        }
        value |= uint64_t{kLast.find(c)} << shift;
        values.push_back(value % 2 ? -static_cast<double>((value + 1) / 2)
                                   : static_cast<double>(value / 2));
        value = 0;
        shift = 0;
    }
    return values;
}

MapData DecodeMapData(const std::u16string& page) {
    MapData data;
    const size_t start = page.find(u"id='map-data'>");
    if (start == std::u16string::npos) {
        ADD_FAILURE() << "no data";
        return data;
    }
    std::u16string root, names;
    size_t at = page.find(u'{', start) + 1;
    while (page[at] != u'}') {
        while (page[at] == u',' || page[at] == u'\n') ++at;
        const std::u16string key16 = JsonString(page, at);
        const std::string key = Narrow(key16, 0, key16.size());
        ++at; // ':'
        if (page[at] == u'[') {
            ++at;
            std::u16string joined;
            while (page[at] != u']') {
                if (page[at] == u',' || page[at] == u'\n')
                    ++at;
                else
                    joined += JsonString(page, at);
            }
            ++at;
            if (key == "name")
                names = joined;
            else
                data.numbers[key] = Unpack(joined);
        } else if (page[at] == u'"') {
            if (key == "root") root = JsonString(page, at);
        } else {
            size_t end = at;
            while (page[end] != u',' && page[end] != u'}' && page[end] != u'\n') ++end;
            const std::string value = Narrow(page, at, end);
            if (key == "withFiles") data.withFiles = value == "true";
            if (key == "entries") data.entries = std::stoll(value);
            if (key == "left") data.left = std::stoll(value);
            at = end;
        }
    }
    // Each name once at its first use, then referred to by number.
    std::vector<std::u16string> distinct;
    size_t from = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == u'/') distinct.push_back(names.substr(from, i + 1 - from));
        if (names[i] == u'\n') distinct.push_back(names.substr(from, i - from));
        if (names[i] == u'/' || names[i] == u'\n') from = i + 1;
    }
    data.names.push_back(root);
    size_t fresh = 0;
    for (const double ref : data["ref"]) {
        const size_t k = ref > 0 ? static_cast<size_t>(ref) - 1 : fresh++;
        data.names.push_back(k < distinct.size() ? distinct[k] : u"?");
    }
    return data;
}

// Checks what holds on every page: each array's length, the children of each folder one after
// another in breadth-first order, the largest first, and a folder's size at least its held
// children's. Returns each entry's parent (-1 for the surveyed folder).
std::vector<int64_t> ExpectSoundData(MapData& data) {
    const size_t count = static_cast<size_t>(data.entries);
    EXPECT_EQ(data.names.size(), count);
    for (const char* key : {"kids", "occ", "log", "sto"}) EXPECT_EQ(data[key].size(), count) << key;
    std::vector<int64_t> parents(count, -1);
    if (count == 0 || data.names.size() != count || data["kids"].size() != count ||
        data["occ"].size() != count)
        return parents;
    const std::vector<double>& kids = data["kids"];
    const std::vector<double>& occ = data["occ"];
    size_t next = 1, folders = 0;
    for (size_t i = 0; i < count; ++i) {
        const bool folder = !data.names[i].empty() && data.names[i].back() == u'/';
        folders += folder ? 1 : 0;
        EXPECT_TRUE(folder || kids[i] == 0) << i;
        double below = 0;
        for (size_t k = 0; k < static_cast<size_t>(kids[i]); ++k, ++next) {
            if (next >= count) {
                ADD_FAILURE() << "children past the end";
                return parents;
            }
            parents[next] = static_cast<int64_t>(i);
            below += occ[next];
            if (k > 0) {
                EXPECT_LE(occ[next], occ[next - 1]) << "entry " << next;
            }
        }
        EXPECT_GE(occ[i], below) << "entry " << i;
    }
    EXPECT_EQ(next, count);
    EXPECT_EQ(data["files"].size(), folders);
    EXPECT_EQ(data["folders"].size(), folders);
    if (!data.withFiles) {
        EXPECT_EQ(data["own"].size(), 4 * folders);
    }
    return parents;
}

// Each entry's full path, from its parents'.
std::vector<std::u16string> Paths(const MapData& data, const std::vector<int64_t>& parents) {
    std::vector<std::u16string> paths(parents.size());
    for (size_t i = 0; i < parents.size(); ++i)
        paths[i] = (parents[i] < 0 ? u"" : paths[static_cast<size_t>(parents[i])]) + data.names[i];
    return paths;
}

// The result of a folder of `count` subfolders side by side or, with `chain`, of a chain `count`
// deep; each folder with a file of `each` bytes, or the chain one at its bottom.
std::string WideOrDeep(int count, bool chain, int64_t each) {
    std::string out = kHeader + "\n";
    out += Folder(0, "/r/", 0, 0, chain ? each : each * count, count) + "\n";
    for (int i = 1; i <= count; ++i) {
        const bool last = !chain || i == count;
        out += Folder(chain ? i : 1, chain ? "a/" : "f" + std::to_string(i) + "/", last ? each : 0,
                      last ? 1 : 0, last ? 0 : each, chain ? count - i : 0) +
               "\n";
    }
    return out;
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

// A survey result as the map reads it.
MapResult Read(const std::vector<std::string>& lines) {
    ExtendStringList list;
    for (const std::string& line : lines) list.Add(BytesToText(line));
    MapResult result;
    EXPECT_TRUE(ReadMapResult(list, result));
    return result;
}

// The budget holds the largest first, equal sizes in pre-order, never an entry without its
// parent, and counts what it leaves out.
TEST(MapEntries, LargestFirstWithinTheBudget) {
    const MapResult result =
        Read({kHeader, Folder(0, "/r/", 0, 0, 1000, 5), Folder(1, "a/", 100, 1, 600, 2),
              Folder(2, "big/", 500), Folder(2, "tie/", 100), Folder(1, "b/", 200),
              Folder(1, "c/", 100, 1, 0, 1), Folder(2, "d/", 0, 0)});
    ASSERT_EQ(result.occupied.Count(), 7);
    std::vector<MapFile> files(2);
    files[0].folder = 0;
    files[0].name = "file";
    files[0].occupied = 100;
    files[1].folder = 3; // in tie/
    files[1].name = "deep";
    files[1].occupied = 100;
    struct Case {
        size_t budget;
        bool withFiles;
        std::vector<std::u16string> held; // breadth-first
        int64_t left;
    };
    const Case cases[] = {
        {1, false, {u"/r/", u"a/"}, 5},
        {2, false, {u"/r/", u"a/", u"big/"}, 4},
        // Equal sizes of 100 in pre-order: tie/ within a/ before c/.
        {4, false, {u"/r/", u"a/", u"b/", u"big/", u"tie/"}, 2},
        {100, false, {u"/r/", u"a/", u"b/", u"c/", u"big/", u"tie/", u"d/"}, 0},
        // The surveyed folder's file ranks before its subfolders of its size; its children
        // follow, folders first among equals.
        {4, true, {u"/r/", u"a/", u"b/", u"file", u"big/"}, 4},
        {100, true, {u"/r/", u"a/", u"b/", u"c/", u"file", u"big/", u"tie/", u"d/", u"deep"}, 0},
    };
    for (const Case& c : cases) {
        const MapEntries entries =
            SelectMapEntries(result.occupied, c.withFiles ? &files : nullptr, c.budget);
        std::vector<std::u16string> names;
        for (const int32_t source : entries.source) {
            if (source < 0)
                names.push_back(BytesToText(files[static_cast<size_t>(-1 - source)].name));
            else if (source == 0)
                names.push_back(result.occupied.root.name);
            else
                names.emplace_back(result.occupied.Name(result.occupied.At(source)));
        }
        EXPECT_EQ(names, c.held) << c.budget << (c.withFiles ? " with files" : "");
        EXPECT_EQ(entries.left, c.left) << c.budget;
        EXPECT_EQ(entries.kids.size(), entries.source.size());
    }
}

// A page of a survey with its files decodes back to the tree: every folder and file at its
// path, the files' sizes, kinds by the kinds table, and a linked file marked and listed once.
TEST(MapPage, DataOfASurveyDecodesBackToTheTree) {
    TestTree tree;
    tree.MakeFolder("t");
    tree.MakeFolder("t/a");
    tree.MakeFolder("t/a/b");
    tree.MakeFolder("t/c");
    tree.MakeFile("t/a/one.tar.GZ", 50000);
    tree.MakeFile("t/a/b/libx.so.13", 20000);
    tree.MakeFile("t/a/b/two.gz", 9000);
    tree.MakeFile("t/c/three", 100);
    tree.MakeFile("t/top.txt", 1);
    ASSERT_EQ(link(tree.Path("t/a/one.tar.GZ").c_str(), tree.Path("t/c/again").c_str()), 0);
    for (const std::string once : {"", "--count-links-once "}) {
        const CommandResult r =
            RunCommand(kSurvey + " " + once + "--output " + tree.Path("r.vmr") + " --map " +
                       tree.Path("m.html") + " " + tree.Path("t") + " 2>&1");
        ASSERT_EQ(r.status, 0) << r.out;
        const std::u16string page = PageText(tree, "m.html");
        MapData data = DecodeMapData(page);
        EXPECT_TRUE(data.withFiles);
        EXPECT_EQ(data.left, 0);
        const std::vector<std::u16string> paths = Paths(data, ExpectSoundData(data));
        const std::u16string root = BytesToText(tree.Path("t/"));
        std::map<std::u16string, size_t> at;
        for (size_t i = 0; i < paths.size(); ++i) at[paths[i].substr(root.size())] = i;
        std::vector<std::u16string> names;
        for (const auto& [path, i] : at) names.push_back(path);
        EXPECT_EQ(names, (std::vector<std::u16string>{u"", u"a/", u"a/b/", u"a/b/libx.so.13",
                                                      u"a/b/two.gz", u"a/one.tar.GZ", u"c/",
                                                      u"c/again", u"c/three", u"top.txt"}));
        const std::vector<double>& occ = data["occ"];
        const std::vector<double>& log = data["log"];
        EXPECT_EQ(occ[at[u"a/one.tar.GZ"]] - log[at[u"a/one.tar.GZ"]], 50000);
        // Counted once, the file's sizes are at its first name in pre-order alone.
        EXPECT_EQ(occ[at[u"c/again"]], once.empty() ? occ[at[u"a/one.tar.GZ"]] : 0) << once;
        EXPECT_EQ(occ[0], occ[at[u"a/"]] + occ[at[u"c/"]] + occ[at[u"top.txt"]]);
        EXPECT_EQ(occ[at[u"c/"]], occ[at[u"c/again"]] + occ[at[u"c/three"]]);
        // The files' kinds by their rows in the kinds table.
        std::map<std::u16string, double> kindOf;
        size_t k = 0;
        for (const std::u16string& path : paths)
            if (path.back() != u'/' && k < data["kind"].size())
                kindOf[path.substr(root.size())] = data["kind"][k++];
        EXPECT_EQ(k, data["kind"].size());
        EXPECT_EQ(kindOf[u"a/one.tar.GZ"], kindOf[u"a/b/two.gz"]);
        EXPECT_EQ(kindOf[u"c/again"], kindOf[u"c/three"]);
        const auto row = [&page](double kind) {
            Text mark = u"<tr data-kind='" + BytesToText(std::to_string(static_cast<int>(kind)));
            const size_t found = page.find(mark);
            return found == std::u16string::npos
                       ? std::u16string()
                       : page.substr(found, page.find(u"</tr>", found) - found);
        };
        EXPECT_NE(row(kindOf[u"a/b/two.gz"]).find(u"</span>.gz<"), std::u16string::npos);
        EXPECT_NE(row(kindOf[u"a/b/libx.so.13"]).find(u"</span>.so<"), std::u16string::npos);
        EXPECT_NE(row(kindOf[u"top.txt"]).find(u"</span>.txt<"), std::u16string::npos);
        std::vector<double> linked = {static_cast<double>(at[u"a/one.tar.GZ"]),
                                      static_cast<double>(at[u"c/again"])};
        std::sort(linked.begin(), linked.end());
        EXPECT_EQ(data["linked"], linked);
        // Listed once among the largest files, marked, with every share to one decimal.
        EXPECT_EQ(CountOf(page, u"<tr class='linked'"), 1u) << once;
        EXPECT_EQ(CountOf(page, u"<td class='mark'>リンク</td>"), 1u) << once;
        EXPECT_EQ(CountOf(page, u"one.tar.GZ</td>") + CountOf(page, u"again</td>"), 1u) << once;
        EXPECT_EQ(CountOf(page, u"<tr data-path=") + CountOf(page, u"<tr class='linked'"), 5u);
        EXPECT_EQ(CountOf(page, u"'num'>0%") + CountOf(page, u"'num'>100%"), 0u);
        for (size_t share = page.find(u"%</td>"); share != std::u16string::npos;
             share = page.find(u"%</td>", share + 1))
            EXPECT_EQ(page[share - 2], u'.') << Narrow(page, share - 8, share + 1);
    }
}

// The files a walk keeps name their folders by the result's pre-order on any number of threads,
// and the largest alone are kept, as many as the budget.
TEST(MapFilesOutput, FilesNameTheirFoldersOnAnyThreads) {
    TestTree tree;
    for (int d = 0; d < 4; ++d) tree.MakeFolder("d" + std::to_string(d));
    auto folderOf = [](int f) {
        return "d" + std::to_string(f % 4) + "/s" + std::to_string(f) + "/";
    };
    for (int f = 0; f < 24; ++f) {
        tree.MakeFolder(folderOf(f));
        for (int i = 0; i < 10; ++i)
            tree.MakeFile(folderOf(f) + "n" + std::to_string(i),
                          static_cast<size_t>(f * 10 + i + 1) * 5000);
    }
    for (int threads : {1, 4}) {
        FolderSurvey survey;
        survey.folderPath = BytesToText(tree.Root());
        survey.threads = threads;
        survey.mapFiles = std::make_unique<MapFilesOutput>(30);
        survey.Start();
        survey.WaitFor();
        MapResult result;
        ASSERT_TRUE(ReadMapResult(survey.lines, result));
        std::vector<std::string> paths;
        for (const MapFile& file : survey.mapFiles->Files()) {
            ASSERT_LT(file.folder, result.occupied.Count());
            Text path;
            for (int32_t at = file.folder; at > 0; at = result.occupied.At(at).parent)
                path = Text(result.occupied.Name(result.occupied.At(at))) + path;
            paths.push_back(TextToBytes(path) + file.name);
            EXPECT_TRUE(Exists(tree.Path(paths.back()))) << paths.back();
        }
        EXPECT_EQ(paths.size(), 30u);
        // The 30 largest are all kept: the files of the 3 last folders.
        for (int f = 21; f < 24; ++f)
            for (int i = 0; i < 10; ++i)
                EXPECT_NE(
                    std::find(paths.begin(), paths.end(), folderOf(f) + "n" + std::to_string(i)),
                    paths.end())
                    << threads << " threads";
    }
}

// Files the walk drops at once, as no page could hold them, still count among those left out.
TEST(MapPage, FilesDroppedByTheWalkCountAsLeftOut) {
    TestTree tree;
    tree.MakeFolder("t");
    tree.MakeFolder("t/a");
    for (int i = 1; i <= 40; ++i) tree.MakeFile("t/a/f" + std::to_string(i), i * 5000);
    const CommandResult r =
        RunCommand(kSurvey + " --threads 1 --output /dev/null --map " + tree.Path("m.html") +
                   " --map-entries 10 " + tree.Path("t") + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    MapData data = DecodeMapData(PageText(tree, "m.html"));
    EXPECT_EQ(data.entries, 11);
    EXPECT_EQ(data.left, 41 - 10);
    ExpectSoundData(data);
}

// A chain tens of thousands deep and a folder of a hundred thousand empty folders (a total of 0)
// are held flat, in bounded time, the budget bounding them whatever the sizes.
TEST(MapCommand, DeepChainsAndEmptyFoldersKeepTheBudget) {
    TestTree tree;
    const int deep = kSanitizedSizes ? 5000 : 50000;
    const int wide = kSanitizedSizes ? 5000 : 100000;
    WriteFile(tree.Path("chain.vmr"), WideOrDeep(deep, true, 4096));
    WriteFile(tree.Path("empty.vmr"), WideOrDeep(wide, false, 0));
    struct Case {
        const char* file;
        const char* budget; // empty: the default
        int64_t entries, left;
    };
    const Case cases[] = {
        {"chain", "", deep + 1, 0},
        {"chain", "--map-entries 100 ", 101, deep - 100},
        {"empty", "", wide + 1, 0},
        {"empty", "--map-entries 1000 ", 1001, wide - 1000},
    };
    for (const Case& c : cases) {
        const CommandResult r =
            RunMap(tree, std::string(c.budget) + "--output p.html " + c.file + ".vmr");
        ASSERT_EQ(r.status, 0) << c.file << ": " << r.out;
        const std::u16string page = PageText(tree, "p.html");
        MapData data = DecodeMapData(page);
        EXPECT_EQ(data.entries, c.entries) << c.file << " " << c.budget;
        EXPECT_EQ(data.left, c.left) << c.file << " " << c.budget;
        EXPECT_EQ(page.find(u"id='left'") != std::u16string::npos, c.left > 0);
        const std::vector<int64_t> parents = ExpectSoundData(data);
        // The chain stays one: its last entry lies as deep as the page holds entries below.
        int64_t depth = 0;
        for (int64_t at = static_cast<int64_t>(parents.size()) - 1; at > 0;
             at = parents[static_cast<size_t>(at)])
            ++depth;
        EXPECT_EQ(depth, std::string(c.file) == "chain" ? c.entries - 1 : 1) << c.file;
    }
}

// --map-entries takes a whole number from 1 on, in both programs; "-" reads standard input,
// which has no name to put the page beside.
TEST(MapCommand, MapEntriesAndStandardInput) {
    TestTree tree;
    tree.MakeFolder("t");
    WriteFile(tree.Path("r.vmr"),
              Lines({kHeader, Folder(0, "/r/", 5, 1, 10, 1), Folder(1, "a/", 10)}));
    for (const char* value : {"0", "-3", "x", "", "2x", "99999999999"}) {
        for (const std::string& command :
             {kMap + " --map-entries=" + value + " r.vmr",
              kSurvey + " --map m.html --map-entries=" + value + " t"}) {
            const CommandResult r = RunCommand("cd " + tree.Root() + " && " + command + " 2>&1");
            EXPECT_EQ(r.status, 2) << command;
            EXPECT_LE(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
            EXPECT_NE(r.out.find("--help"), std::string::npos) << r.out;
        }
    }
    EXPECT_EQ(RunCommand("cd " + tree.Root() + " && " + kSurvey + " --map-entries 5 t 2>&1").status,
              2);
    EXPECT_EQ(RunMap(tree, "--map-entries 1 r.vmr").status, 0);
    EXPECT_EQ(RunMap(tree, "- < r.vmr").status, 2);
    const CommandResult piped = RunMap(tree, "--output piped.html - < r.vmr");
    EXPECT_EQ(piped.status, 0) << piped.out;
    EXPECT_EQ(RunMap(tree, "--output file.html r.vmr").status, 0);
    EXPECT_EQ(tree.ReadFile("piped.html"), tree.ReadFile("file.html"));
    const CommandResult nothing = RunMap(tree, "--output none.html - < /dev/null");
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.out.rfind("volumetra-map: standard input: ", 0), 0u) << nothing.out;
}

} // namespace
