#include "report/HtmlReport.h"
#include "platform/NameCodec.h"
#include "result/FolderLine.h"
#include "run/FolderSurvey.h"
#include "support/SizeText.h"
#include "support/TextHelpers.h"
#include "survey/FolderInfo.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const Text kHeader = u"2024.03.05,14:07:09,14:07:10";

Text T(const std::string& bytes) {
    return BytesToText(bytes);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder line with the fields the report shows; the name goes in exactly as given.
Text Line(int depth, const Text& name, double occupied = 0, int32_t files = 0,
          int32_t folders = 0) {
    return IntToText(depth) + u"," + name + u" > 1/2/" + FloatToText(occupied) + u"/3/4/5/6/" +
           IntToText(files) + u"/7/" + IntToText(folders) + u"/16";
}

std::vector<Text> Page(const std::vector<Text>& lines, bool openTree,
                       const Text& folderPath = u"/data/") {
    ExtendStringList list;
    for (const Text& line : lines) list.Add(line);
    std::vector<Text> page;
    BuildHtmlReport(list, folderPath, openTree, [&page](TextView line) {
        page.emplace_back(line);
        return true;
    });
    return page;
}

// The folder rows: what lies between the tree table's start and its end.
std::vector<Text> Rows(const std::vector<Text>& page) {
    const Text treeStart = u"<table border='0' width='100%' bgcolor='#eeeeee'><tr><td>";
    size_t first = 0;
    while (first < page.size() && page[first] != treeStart) ++first;
    EXPECT_GE(page.size(), first + 4);
    if (page.size() < first + 4) return {};
    return std::vector<Text>(page.begin() + static_cast<long>(first) + 1, page.end() - 3);
}

Text Size(double bytes) {
    Text unit;
    Text number = SizeText(bytes, 0, unit);
    return number + unit;
}

Text RowText(const Text& link, const Text& shown, double occupied, int files, int folders) {
    return u" - <a href='file://" + link + u"' target='_brank'>" + shown + u"</a>　S:" +
           Size(occupied) + u"　F:" + IntToText(files) + u"　D:" + IntToText(folders) + u"　<br>";
}

Text Toggle(int n) {
    return u"<a href='javascript:void(0)' id='category_" + IntToText(n) + u"' onclick='show(\"" +
           IntToText(n) + u"\");'>■■</a>";
}

Text Layer(int n) {
    return u"<div id='layer_" + IntToText(n) +
           u"' style='display:none;position:relative' class='close'>";
}

const Text kGrey = u"<table border='0' width='100%' bgcolor='#dddddd'><tr><td>";
const Text kLight = u"<table border='0' width='100%' bgcolor='#eeeeee'><tr><td>";
const Text kClose = u"</td></tr></table></div>";

const std::vector<Text> kExampleLines = {
    kHeader,
    Line(0, u"/data/", 16384, 3, 3),
    Line(1, u"sub/", 4096, 1, 1),
    Line(2, u"deep/", 0, 0, 0),
    Line(1, u"other/", 1000, 2, 0),
};

} // namespace

TEST(HtmlReport, WholePageOfATreeWithCollapsibleSubtrees) {
    const std::vector<Text> expected = {
        u"<html>",
        u"<head>",
        u"<title>- Vulumetra - /data/</title>",
        u"<style type='text/css'>",
        u"<!--",
        u"body {line-height:150%;}",
        u"td   {line-height:120%; padding:0px 0px 0px 10px;}",
        u"a:link    {color:#0000ff; text-decoration:none;}",
        u"a:visited {color:#0000ff; text-decoration:none;}",
        u"a:hover   {color:#0000ff; text-decoration:underline;}",
        u"a:active  {color:#0000ff; text-decoration:none;}",
        u"//-->",
        u"</style>",
        u"</head>",
        u"<script language=javascript>",
        u"<!--",
        u"function show(ipdt)",
        u"{",
        u"var objID=document.getElementById('layer_'+ipdt);",
        u"var buttonID=document.getElementById('category_'+ipdt);",
        u"if(objID.className=='close')",
        u"{objID.style.display='block';objID.className='open';}",
        u"else",
        u"{objID.style.display='none';objID.className='close';}",
        u"}",
        u"//-->",
        u"</script>",
        u"<body color='#ffffff'>",
        u"<table border='0' width='100%' bgcolor='#000077'><tr><td>",
        u"<font color='#eeeeee'>　<b>- Volumetra - 計測結果</b>　[ 2024.03.05　14:07:10 ]</font>",
        u"</tr></td></table>",
        u"<br>",
        u"<b>解説</b><br>",
        u"　フォルダ名(クリックで表示)　S:占有サイズ F:総ファイル数 D:総フォルダ数<br>",
        u"　■■ 配下にフォルダがある　クリックで開閉<br>",
        u"　□□ 配下にフォルダがない<br>",
        u"<br>",
        kLight,
        Toggle(1) + RowText(u"/data/", u"/data", 16384, 3, 3),
        Layer(1),
        kGrey,
        u" └ " + Toggle(2) + RowText(u"/data/sub/", u"sub", 4096, 1, 1),
        Layer(2),
        kLight,
        u" └ □□" + RowText(u"/data/sub/deep/", u"deep", 0, 0, 0),
        kClose,
        u" └ □□" + RowText(u"/data/other/", u"other", 1000, 2, 0),
        kClose,
        u"</td></tr></table>",
        u"</body>",
        u"</html>",
    };
    EXPECT_EQ(Page(kExampleLines, false), expected);
}

TEST(HtmlReport, OpenTreeHasNoScriptAndPlainToggles) {
    std::vector<Text> page = Page(kExampleLines, true);
    for (const Text& line : page) EXPECT_EQ(line.find(u"script"), Text::npos);
    EXPECT_EQ(page[13], u"</head>");
    EXPECT_EQ(page[14], u"<body color='#ffffff'>");
    EXPECT_EQ(page[21], u"　■■ 配下にフォルダがある　<br>");
    EXPECT_EQ(Rows(page), (std::vector<Text>{
                              u"■■" + RowText(u"/data/", u"/data", 16384, 3, 3),
                              u"<div>",
                              kGrey,
                              u" └ ■■" + RowText(u"/data/sub/", u"sub", 4096, 1, 1),
                              u"<div>",
                              kLight,
                              u" └ □□" + RowText(u"/data/sub/deep/", u"deep", 0, 0, 0),
                              kClose,
                              u" └ □□" + RowText(u"/data/other/", u"other", 1000, 2, 0),
                              kClose,
                          }));
}

TEST(HtmlReport, RowsOfOtherShapes) {
    // A surveyed folder without subfolders: one row, no layer.
    EXPECT_EQ(Rows(Page({kHeader, Line(0, u"/data/", 512, 2, 0)}, false)),
              std::vector<Text>{u"□□" + RowText(u"/data/", u"/data", 512, 2, 0)});

    // A chain ending at depth 3 closes all three layers; colours alternate with depth.
    std::vector<Text> rows = Rows(
        Page({kHeader, Line(0, u"/r/"), Line(1, u"a/"), Line(2, u"b/"), Line(3, u"c/")}, false));
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[2], kGrey);
    EXPECT_EQ(rows[5], kLight);
    EXPECT_EQ(rows[7], Layer(3));
    EXPECT_EQ(rows[8], kGrey);
    EXPECT_EQ(rows[9], u" └ □□" + RowText(u"/r/a/b/c/", u"c", 0, 0, 0));
    EXPECT_EQ(std::vector<Text>(rows.begin() + 10, rows.end()), std::vector<Text>(3, kClose));
}

TEST(HtmlReport, BadLinesFallBackToDefaults) {
    // The heading takes fields 1 and 3 of the header; missing ones are empty.
    for (const auto& [header, heading] : std::vector<std::pair<Text, Text>>{
             {u"2024.03.05,14:07:09", u"[ 2024.03.05　 ]"}, {u"", u"[ 　 ]"}}) {
        std::vector<Text> page = Page({header}, false);
        EXPECT_NE(page[29].find(heading), Text::npos) << TextToBytes(page[29]);
    }

    // No lines at all: the frame alone.
    std::vector<Text> empty = Page({}, false);
    EXPECT_EQ(empty.size(), 41u);
    EXPECT_EQ(empty[29], u"<font color='#eeeeee'>　<b>- Volumetra - 計測結果</b>　[ 　 ]</font>");
    EXPECT_TRUE(Rows(empty).empty());

    // A depth that is no number skips its line, and the line before takes 0 as its next depth,
    // closing every layer; the line after then starts again at the top. A negative depth,
    // which no survey writes, is treated alike.
    for (const Text& bad : {Text(u"x,junk/ > 1/1/1/1/1/1/1/1/1/1/0"), Line(-1, u"neg/")}) {
        std::vector<Text> rows =
            Rows(Page({kHeader, Line(0, u"/r/"), Line(1, u"a/"), bad, Line(1, u"b/")}, false));
        EXPECT_EQ(rows, (std::vector<Text>{
                            Toggle(1) + RowText(u"/r/", u"/r", 0, 0, 0),
                            Layer(1),
                            kGrey,
                            u" └ □□" + RowText(u"/r/a/", u"a", 0, 0, 0),
                            kClose,
                            u"□□" + RowText(u"b/", u"b", 0, 0, 0),
                        }))
            << TextToBytes(bad);
    }

    // Fields that do not parse take ParseLine's defaults: no size, counts of -1.
    EXPECT_EQ(Rows(Page({kHeader, u"0,/r/"}, false)),
              std::vector<Text>{u"□□ - <a href='file:///r/' target='_brank'>/r</a>"
                                u"　S:　F:-1　D:-1　<br>"});
}

TEST(HtmlReport, NamesAndPathsCannotInjectMarkup) {
    const Text root = u"/x/<b>\"q\"/";
    std::vector<Text> page =
        Page({kHeader, Line(0, root), Line(1, u"<img src=x onerror=alert(1)>/"),
              Line(1, u"a' onclick='alert(1)/"), Line(1, T("50% #1?a b\\c\x01\xFF\xC2\x85/")),
              Line(1, u"日本 😀&/")},
             false, root);
    EXPECT_EQ(page[2], u"<title>- Vulumetra - /x/&lt;b&gt;&quot;q&quot;/</title>");
    const Text top = u"/x/&lt;b&gt;&quot;q&quot;/";
    std::vector<Text> rows = Rows(page);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], Toggle(1) + RowText(top, u"/x/&lt;b&gt;&quot;q&quot;", 0, 0, 0));
    EXPECT_EQ(rows[3], u" └ □□" + RowText(top + u"&lt;img%20src=x%20onerror=alert(1)&gt;/",
                                          u"&lt;img src=x onerror=alert(1)&gt;", 0, 0, 0));
    EXPECT_EQ(rows[4], u" └ □□" + RowText(top + u"a&#39;%20onclick=&#39;alert(1)/",
                                          u"a&#39; onclick=&#39;alert(1)", 0, 0, 0));
    // Blanks, "%", "#", "?", "\" and controls are percent-encoded in the link; an undecodable
    // byte goes there as itself and shows as U+FFFD.
    EXPECT_EQ(rows[5], u" └ □□" + RowText(top + u"50%25%20%231%3Fa%20b%5Cc%01%FF%C2%85/",
                                          u"50% #1?a b\\c\u2401\uFFFD\u0085", 0, 0, 0));
    // Other characters, in and beyond the BMP, stay as they are.
    EXPECT_EQ(rows[6], u" └ □□" + RowText(top + u"日本%20😀&amp;/", u"日本 😀&amp;", 0, 0, 0));
}

TEST(HtmlReport, ControlCharactersInNamesKeepTheirOwnLinesAndLinks) {
    TestTree tree;
    for (const char* name : {"a\nb", "\n", "\u240A"}) tree.MakeFolder(name);
    FolderSurvey survey;
    survey.folderPath = T(tree.Root());
    survey.Start();
    survey.WaitFor();
    ASSERT_EQ(survey.lines.Count(), 5);
    std::vector<Text> names;
    for (size_t i = 2; i < 5; ++i) {
        Text rest;
        SplitAtFirst(survey.lines.LineAt(static_cast<int32_t>(i)), u",", &rest);
        FolderInfo info;
        ReadFolderLineLeniently(rest, &info);
        names.push_back(info.name);
    }
    std::sort(names.begin(), names.end());
    // Each name has a line of its own and reads back to its own bytes.
    EXPECT_EQ(names, (std::vector<Text>{u"a\xDC0A"
                                        u"b/",
                                        u"\u240A/", u"\xDC0A/"}));
    EXPECT_EQ(TextToBytes(names[0]) + TextToBytes(names[2]), "a\nb/\n/");

    std::vector<Text> rows =
        Rows(Page(std::vector<Text>(survey.lines.Lines.begin(), survey.lines.Lines.end()), true,
                  survey.folderPath));
    ASSERT_EQ(rows.size(), 7u); // the top, its subtree's opening, three rows, its closing
    rows = std::vector<Text>(rows.begin() + 3, rows.begin() + 6);
    std::sort(rows.begin(), rows.end());
    const Text root = T(tree.Root());
    auto row = [&](const Text& link, const Text& shown) {
        return u" └ □□" + RowText(root + link, shown, 0, 0, 0);
    };
    // Shown as Control Pictures; linked by the byte, so "\n" and "␊" lead to their own folders.
    std::vector<Text> expected = {row(u"%0A/", u"\u240A"), row(u"a%0Ab/", u"a\u240Ab"),
                                  row(u"\u240A/", u"\u240A")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
}

TEST(HtmlReport, SavedAsUtf16WithMarkAndReplaced) {
    TestTree tree;
    FolderSurvey survey;
    survey.folderPath = T(tree.Root());
    survey.lines.Add(kHeader);
    survey.lines.Add(Line(0, survey.folderPath));
    tree.MakeFile("VLMT_23.html", 100000);

    ASSERT_TRUE(
        WriteHtmlReport(survey.lines, survey.folderPath, false, T(tree.Path("VLMT_23.html"))));
    const std::string file = tree.ReadFile("VLMT_23.html");
    EXPECT_EQ(file.substr(0, 12), std::string("\xFF\xFE<\0h\0t\0m\0l\0>\0", 14).substr(0, 12));
    EXPECT_EQ(file.substr(file.size() - 18), std::string("<\0/\0h\0t\0m\0l\0>\0\r\0\n\0", 18));
    EXPECT_LT(file.size(), 100000u);

    // A missing output folder: false, and nothing is created.
    errno = 0;
    EXPECT_FALSE(WriteHtmlReport(survey.lines, survey.folderPath, false,
                                 T(tree.Path("missing/VLMT_11.html"))));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(access(tree.Path("missing").c_str(), F_OK), 0);
}

// The page of a fixture with awkward names is byte for byte the page this report has always
// written, in both tree modes, whether written to a file or collected line by line.
TEST(HtmlReport, PageOfAwkwardNamesIsUnchanged) {
    const std::string pages = VOLUMETRA_TEST_PAGES;
    TestTree tree;
    FolderSurvey survey;
    ASSERT_TRUE(survey.lines.LoadFromFile(T(pages + "/awkward.vmr")));
    survey.folderPath = u"/data/ünï cødé <b>&'\"/";
    for (const auto& [openTree, golden] :
         {std::pair{0, "awkward-closed.html"}, std::pair{1, "awkward-open.html"}}) {
        const std::string expected = ReadFileBytes(pages + "/" + golden);
        ASSERT_GT(expected.size(), 1000u);
        ASSERT_TRUE(WriteHtmlReport(survey.lines, survey.folderPath, openTree != 0,
                                    T(tree.Path("VLMT_11.html"))));
        EXPECT_TRUE(tree.ReadFile("VLMT_11.html") == expected) << golden;
    }
}

// Whatever the depths, every layer and table opened is closed, and a huge depth costs no more
// than a small one: a line more than one level deeper than the row before it counts as one.
TEST(HtmlReport, MarkupBalancesWhateverTheDepths) {
    auto countOf = [](const std::vector<Text>& page, TextView what) {
        size_t n = 0;
        for (const Text& line : page)
            for (size_t at = line.find(what); at != Text::npos; at = line.find(what, at + 1)) ++n;
        return n;
    };
    const size_t frame = Page({kHeader}, false).size();
    const std::vector<std::vector<Text>> cases = {
        {u"2000000000,x"},
        {u"30,x"},
        {Line(0, u"/r/"), u"30,x", Line(1, u"a/")},
        {Line(0, u"/r/"), Line(3, u"a/"), Line(9, u"b/"), Line(2, u"c/"), u"7,d", Line(-4, u"e/"),
         Line(5, u"f/"), u"x,g", Line(1, u"h/"), u"2147483647,i"},
    };
    for (const std::vector<Text>& folders : cases) {
        std::vector<Text> lines{kHeader};
        lines.insert(lines.end(), folders.begin(), folders.end());
        for (bool openTree : {false, true}) {
            const std::vector<Text> page = Page(lines, openTree);
            EXPECT_EQ(countOf(page, u"<div"), countOf(page, u"</div>")) << TextToBytes(folders[0]);
            EXPECT_EQ(countOf(page, u"<table"), countOf(page, u"</table>"));
            EXPECT_LE(page.size(), frame + 3 * folders.size());
        }
    }
    // The deep line sits one level below the row before it.
    std::vector<Text> rows = Rows(Page({kHeader, Line(0, u"/r/"), Line(40, u"a/")}, false));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[3], u" └ □□" + RowText(u"/r/a/", u"a", 0, 0, 0));
}

// A disk that fills up part way, shown by a file size limit: the report and the result file
// alike keep the old file whole, leave nothing else behind and tell why.
TEST(HtmlReport, FullDiskKeepsTheOldFiles) {
    TestTree tree;
    FolderSurvey survey;
    survey.folderPath = u"/r/";
    survey.lines.Add(kHeader);
    survey.lines.Add(Line(0, u"/r/"));
    for (int i = 0; i < 3000; ++i) survey.lines.Add(Line(1, u"folder " + IntToText(i) + u"/"));
    tree.MakeFile("VLMT_11.html", 1000);
    tree.MakeFile("result.vmr", 1000);
    const std::string oldPage = tree.ReadFile("VLMT_11.html");
    const std::string oldResult = tree.ReadFile("result.vmr");

    for (int which = 0; which < 2; ++which) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{200000, 200000};
            setrlimit(RLIMIT_FSIZE, &limit);
            errno = 0;
            const bool saved = which == 0 ? WriteHtmlReport(survey.lines, survey.folderPath, false,
                                                            T(tree.Path("VLMT_11.html")))
                                          : survey.lines.SaveToFile(T(tree.Path("result.vmr")));
            _exit(saved ? 0 : errno == EFBIG ? 1 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << which << " " << status;
    }
    EXPECT_TRUE(tree.ReadFile("VLMT_11.html") == oldPage);
    EXPECT_TRUE(tree.ReadFile("result.vmr") == oldResult);
    EXPECT_EQ(RunCommand("ls -A '" + tree.Root() + "'").out, "VLMT_11.html\nresult.vmr\n");
}

namespace {

// A chain of folders "a/" from depth 0 ("/r/") down to `deepest`.
std::vector<Text> Chain(int deepest, const Text& name = u"a/") {
    std::vector<Text> lines = {kHeader, Line(0, u"/r/")};
    for (int depth = 1; depth <= deepest; ++depth) lines.push_back(Line(depth, name));
    return lines;
}

Text Repeated(const Text& part, int times) {
    Text out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

size_t CountOf(const std::vector<Text>& page, TextView what) {
    size_t n = 0;
    for (const Text& line : page)
        for (size_t at = line.find(what); at != Text::npos; at = line.find(what, at + 1)) ++n;
    return n;
}

// A row below the nested depth: flat, with its level, linked by its name alone.
Text FlatRow(int level, bool shown, const Text& toggle, const Text& link, const Text& name) {
    return u"<div data-level='" + IntToText(level) +
           (shown ? u"'>[" : u"' style='display:none'>[") + IntToText(level) + u"] └ " + toggle +
           u" - <a data-name='" + link + u"' target='_brank'>" + name + u"</a>　S:" + Size(0) +
           u"　F:0　D:0　</div>";
}

// The bytes of a saved file of `lines`: the mark, then each line in UTF-16 with CR LF.
uint64_t SavedBytes(const std::vector<Text>& lines) {
    uint64_t bytes = 2;
    for (const Text& line : lines) bytes += 2 * line.size() + 4;
    return bytes;
}

} // namespace

// Down to 64 levels the page is the one it has always been; below, rows are flat, show their
// level and link by name through a script written once, just before the first of them.
TEST(HtmlReport, RowsBelowSixtyFourLevelsAreFlatAndLinkedByName) {
    EXPECT_EQ(CountOf(Page(Chain(64), false), u"data-"), 0u);
    EXPECT_EQ(CountOf(Page(Chain(64), true), u"<script"), 0u);

    std::vector<Text> lines = Chain(66);
    lines.push_back(Line(66, u"b&c d/"));
    lines.push_back(Line(1, u"z/"));
    const Text path64 = u"/r/" + Repeated(u"a/", 64);
    for (bool openTree : {false, true}) {
        const std::vector<Text> rows = Rows(Page(lines, openTree));
        const size_t script = 3 * 65;
        const size_t flat =
            std::find(rows.begin(), rows.end(), u"</script>") - rows.begin() + size_t{1};
        ASSERT_EQ(rows.size(), flat + 3 + 64 + 2) << openTree;
        // The row at depth 64, line 65, as ever: its full path, its layer and table.
        EXPECT_EQ(rows[script - 3],
                  u" └ " + (openTree ? Text(u"■■") : Toggle(65)) + RowText(path64, u"a", 0, 0, 0));
        EXPECT_EQ(rows[script - 2], openTree ? Text(u"<div>") : Layer(65));
        EXPECT_EQ(rows[script - 1], kGrey);
        EXPECT_EQ(rows[script], u"<style>a[data-name]{color:#0000ff;cursor:pointer}</style>");
        EXPECT_EQ(rows[script + 1], u"<script>");
        const Text fold = openTree ? u"■■" : u"<a href='javascript:void(0)' class='fold'>■■</a>";
        EXPECT_EQ(rows[flat], FlatRow(65, true, fold, u"a/", u"a"));
        EXPECT_EQ(rows[flat + 1], FlatRow(66, openTree, u"□□", u"a/", u"a"));
        EXPECT_EQ(rows[flat + 2], FlatRow(66, openTree, u"□□", u"b&amp;c%20d/", u"b&amp;c d"));
        // Back to depth 1: the 64 layers between close, and the page goes on nested as before.
        EXPECT_EQ(std::vector<Text>(rows.begin() + static_cast<long>(flat) + 3,
                                    rows.begin() + static_cast<long>(flat) + 67),
                  std::vector<Text>(64, kClose));
        EXPECT_EQ(rows[flat + 67], u" └ □□" + RowText(u"/r/z/", u"z", 0, 0, 0));
        EXPECT_EQ(CountOf(rows, u"<script"), 1u);
    }
}

// Whatever the tree, the page stays within 16 times the result file and 1 MiB: a deep chain,
// long names 64 levels down over many folders, names that take five times their length.
TEST(HtmlReport, PageStaysWithinSixteenTimesTheResult) {
    const Text longName = Repeated(u"n", 254) + u"/";
    std::vector<Text> wide = Chain(63, longName);
    for (int i = 0; i < 3000; ++i) wide.push_back(Line(64, u"leaf " + IntToText(i) + u"/"));
    std::vector<Text> ampersands = Chain(1, Repeated(u"&", 254) + u"/");
    for (int i = 0; i < 3000; ++i) ampersands.push_back(ampersands.back());
    struct Case {
        const char* what;
        std::vector<Text> lines;
        bool byName; // some rows link by name alone
    };
    const std::vector<Case> cases = {
        {"a chain 5,000 deep", Chain(5000), true},
        {"a chain of long names 5,000 deep", Chain(5000, longName), true},
        {"long names 64 deep over 3,000 folders", wide, true},
        {"names of ampersands", ampersands, false},
    };
    for (const Case& c : cases) {
        ExtendStringList list;
        for (const Text& line : c.lines) list.Add(line);
        for (bool openTree : {false, true}) {
            uint64_t pageBytes = 2;
            std::vector<Text> page;
            BuildHtmlReport(list, u"/r/", openTree, [&](TextView line) {
                pageBytes += 2 * line.size() + 4;
                if (line.find(u"<a data-name") != TextView::npos) page.emplace_back(line);
                return true;
            });
            EXPECT_LE(pageBytes, 16 * SavedBytes(c.lines) + (1u << 20)) << c.what << openTree;
            EXPECT_EQ(!page.empty(), c.byName) << c.what;
        }
    }

    // Long paths over many folders: rows link by their full path for as long as the page
    // has room, and then by name, still nested.
    const std::vector<Text> rows = Rows(Page(wide, false));
    EXPECT_EQ(rows[3 * 64], u" └ □□" + RowText(u"/r/" + Repeated(longName, 63) + u"leaf%200/",
                                               u"leaf 0", 0, 0, 0));
    const auto byName = std::find_if(rows.begin(), rows.end(), [](const Text& row) {
        return row.find(u"<a data-name") != Text::npos;
    });
    ASSERT_NE(byName, rows.end());
    EXPECT_EQ(byName->rfind(u" └ □□ - <a data-name='leaf%20", 0), 0u) << TextToBytes(*byName);
    const std::vector<Text> before(rows.begin(), byName);
    EXPECT_EQ(CountOf(before, u"href='file://"), CountOf(before, u"target='_brank'"));
    EXPECT_EQ(CountOf(before, u"<script>"), 1u);
}
