#include "report/PersonView.h"
#include "support/TextHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// A chain of folders "a/" from "/d/" down to `deepest`, each 10 bytes with a file and a folder.
std::vector<Text> Chain(int deepest) {
    std::vector<Text> lines = {Line(0, u"/d/", 10, 1, 1)};
    for (int depth = 1; depth <= deepest; ++depth) lines.push_back(Line(depth, u"a/", 10, 1, 1));
    return lines;
}

std::string Repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

} // namespace

// Past 64 levels a folder is indented no further and shown as its level and its name; the
// largest still come first.
TEST(PersonView, FoldersPastSixtyFourLevelsShowTheirLevelAndName) {
    std::vector<Text> tree = Chain(65);
    tree.push_back(Line(66, u"small/", 1, 1, 1));
    tree.push_back(Line(66, u"big/", 5, 1, 1));
    const std::string view = View(tree, 100);
    const std::string indent(128, ' ');
    EXPECT_EQ(view.substr(view.find("\n   10 B       1        1  " + indent)),
              "\n   10 B       1        1  " + indent + "/d/" + Repeated("a/", 64) + "\n" +
                  "   10 B       1        1  " + indent + "[65] a/\n" +
                  "    5 B       1        1  " + indent + "[66] big/\n" +
                  "    1 B       1        1  " + indent + "[66] small/\n");
}

// On a chain 5,000 deep the view grows with the depth, handed over in pieces of whole lines;
// a sink that takes no more stops it.
TEST(PersonView, GrowsWithTheDepthAndStopsWhenTheSinkDoes) {
    ExtendStringList lines;
    lines.Add(u"2024.03.05,14:07:09,14:07:10");
    for (const Text& line : Chain(5000)) lines.Add(line);
    std::string view;
    int pieces = 0;
    EXPECT_TRUE(PersonView(lines, 200000, {u",", u"."}, [&](std::string_view piece) {
        EXPECT_TRUE(piece.empty() || piece.back() == '\n');
        view += piece;
        ++pieces;
        return true;
    }));
    EXPECT_GT(pieces, 2);
    EXPECT_EQ(std::count(view.begin(), view.end(), '\n'), 5002);
    // Under 1.5 MB: no line is longer than its columns, 64 levels of indent and a path of 65
    // names; with its full path on every line the view would take 25 MB.
    EXPECT_LT(view.size(), 5002u * 300);
    EXPECT_EQ(view.substr(view.size() - 10), "[5000] a/\n");

    pieces = 0;
    EXPECT_FALSE(PersonView(lines, 200000, {u",", u"."}, [&](std::string_view) {
        ++pieces;
        return false;
    }));
    EXPECT_EQ(pieces, 1);
}
