#include "report/PageAssets.h"
#include "platform/NameCodec.h"
#include "report/ReportPage.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A script file as a page holds it: the notes above its code and its export lines left out,
// every other line, comment or not, kept as it is.
TEST(PageAssets, ScriptTextLeavesOutNotesAndExports) {
    struct Case {
        std::string_view file;
        const char16_t* page;
    };
    for (const Case& c : {
             Case{"// note\n// more\nvar a;\n// kept\nexport { a };\n", u"var a;\n// kept"},
             Case{"var a;\r\nexport default a;\r\n", u"var a;\r"},
             Case{"// only notes\n", u""},
             Case{"", u""},
             Case{"f()\n\n", u"f()\n"},
             Case{"データ()\n", u"データ()"},
         })
        EXPECT_EQ(ScriptText(c.file), c.page) << c.file;
}

// A text goes to the page a line at a time, a CR before a line break dropped, and stops
// when the sink does.
TEST(PageAssets, WriteLinesSplitsAndStops) {
    std::vector<Text> lines;
    const PageLineSink put = [&lines](TextView line) {
        lines.emplace_back(line);
        return lines.size() < 3;
    };
    EXPECT_TRUE(WriteLines(put, u"a\r\nb"));
    EXPECT_EQ(lines, (std::vector<Text>{u"a", u"b"}));
    lines.clear();
    EXPECT_FALSE(WriteLines(put, u"1\n2\n3\n4"));
    EXPECT_EQ(lines, (std::vector<Text>{u"1", u"2", u"3"}));
}

// The map page's script holds the layout module node imports, without its notes and export,
// in place of the line that includes it.
TEST(PageAssets, MapPageHoldsTheLayoutModule) {
    TestTree tree;
    std::ofstream(tree.Path("r.vmr"), std::ios::binary)
        << "2026.12.15,02:00:01,02:00:09\n0,/r/ > 5/5/5/0/0/0/1/1/0/0/16\n";
    ASSERT_EQ(RunCommand(std::string(VOLUMETRA_MAP_BIN) + " " + tree.Path("r.vmr")).status, 0);
    const std::string bytes = tree.ReadFile("r.html");
    ASSERT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), 0u); // UTF-8, LF line ends
    const Text page = BytesToText(std::string_view(bytes).substr(3));
    const Text layout = ScriptText(AssetMapLayoutMjs());
    EXPECT_NE(page.find(u"\n" + layout + u"\n"), Text::npos);
    EXPECT_NE(layout.find(u"function squarify("), Text::npos);
    for (const char16_t* left : {u"export ", u"@include", u"Bruls"})
        EXPECT_EQ(page.find(left), Text::npos);
}

} // namespace
