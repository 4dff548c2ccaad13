#include "report/PersonView.h"
#include "support/TextHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A folder line with the fields the view shows: occupied size and total files and folders.
Text Line(int depth, const Text& name, double occupied, int32_t files, int32_t folders) {
    return IntToText(depth) + u"," + name + u" > 1/1/" + FloatToText(occupied) + u"/0/0/0/0/" +
           IntToText(files) + u"/0/" + IntToText(folders) + u"/16";
}

std::string View(const std::vector<Text>& folderLines, int32_t depth,
                 const SizeSeparators& separators = {u",", u"."}) {
    ExtendStringList lines;
    lines.Add(u"2024.03.05,14:07:09,14:07:10");
    for (const Text& line : folderLines) lines.Add(line);
    return PersonView(lines, depth, separators);
}

const std::vector<Text> kTree = {
    Line(0, u"/data/", 3221225472.0, 1234567, 12),
    Line(1, u"small/", 2048, 2, 0),
    Line(1, u"big/", 3221221376.0, 1234560, 9),
    Line(2, u"deep/", 1024, 1, 0),
    Line(2, u"deeper/", 3221000000.0, 1234559, 7),
    Line(3, u"x/", 512, 1, 0),
    Line(1, u"empty/", 0, 0, 0),
};

} // namespace

TEST(PersonView, LargestFirstUnderEachParentDownToTheDepth) {
    EXPECT_EQ(View(kTree, 1), "occupied      files  folders  path\n"
                              " 3.00 GB  1,234,567       12  /data/\n"
                              " 3.00 GB  1,234,560        9    /data/big/\n"
                              " 2.00 KB          2        0    /data/small/\n"
                              "    0 B           0        0    /data/empty/\n");
    EXPECT_EQ(View(kTree, 2), "occupied      files  folders  path\n"
                              " 3.00 GB  1,234,567       12  /data/\n"
                              " 3.00 GB  1,234,560        9    /data/big/\n"
                              " 3.00 GB  1,234,559        7      /data/big/deeper/\n"
                              " 1.00 KB          1        0      /data/big/deep/\n"
                              " 2.00 KB          2        0    /data/small/\n"
                              "    0 B           0        0    /data/empty/\n");
    EXPECT_EQ(View(kTree, 0), "occupied      files  folders  path\n"
                              " 3.00 GB  1,234,567       12  /data/\n");
}

TEST(PersonView, LocaleSeparatorsAndNamesThatAreNoText) {
    // A line break in a name, as a Control Picture or as the code unit a result line carries
    // it in, and a byte that is no UTF-8, each shown on the one line.
    const std::vector<Text> tree = {
        Line(0, u"/d/", 1536000, 1000, 3),
        Line(1, u"a\u240Ab/", 3, 1, 0),
        Line(1,
             u"c\xDC0A"
             u"d/",
             2, 1, 0),
        Line(1, u"e\xDCFF/", 1, 1, 0),
    };
    EXPECT_EQ(View(tree, 1, {u".", u","}), "occupied  files  folders  path\n"
                                           " 1,46 MB  1.000        3  /d/\n"
                                           "    3 B       1        0    /d/a\u240Ab/\n"
                                           "    2 B       1        0    /d/c\u240Ad/\n"
                                           "    1 B       1        0    /d/e\xFF/\n");
}

TEST(PersonView, LinesOfNoSurveyAreSkipped) {
    // Not a number, negative, and deeper than its place in the tree allows.
    const std::vector<Text> tree = {
        Line(0, u"/d/", 10, 1, 1),  u"x,junk/ > 1",
        Line(-1, u"neg/", 5, 1, 0), Line(2, u"orphan/", 7, 1, 0),
        Line(1, u"kept/", 1, 1, 0),
    };
    EXPECT_EQ(View(tree, 5), "occupied  files  folders  path\n"
                             "   10 B       1        1  /d/\n"
                             "    1 B       1        0    /d/kept/\n");
}
