#include "support/ExtendStringList.h"
#include "TestTree.h"
#include "platform/NameCodec.h"
#include "support/TextHelpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Fill(ExtendStringList& list, std::initializer_list<Text> lines) {
    list.Clear();
    for (const Text& line : lines) list.Add(line);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST(ExtendStringList, IndexedAccess) {
    ExtendStringList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FilePath, u"");
    EXPECT_EQ(list.Add(u"a"), 0);
    EXPECT_EQ(list.Add(u"c"), 1);
    list.Insert(1, u"b");
    list.Insert(3, u"d");
    list.Insert(0, u"");
    EXPECT_EQ(list.Lines, (std::vector<Text>{u"", u"a", u"b", u"c", u"d"}));
    EXPECT_THROW(list.Insert(6, u"x"), std::out_of_range);
    EXPECT_THROW(list.Insert(-1, u"x"), std::out_of_range);
    EXPECT_EQ(list.Replace(2, u"B"), u"B");
    EXPECT_EQ(list.Replace(1, u"longer than a"), u"longer than a");
    EXPECT_EQ(list.Replace(5, u"x"), u"");
    EXPECT_EQ(list.LineAt(5), u"");
    EXPECT_EQ(list.LineAt(-1), u"");
    EXPECT_EQ(list.Lines, (std::vector<Text>{u"", u"longer than a", u"B", u"c", u"d"}));
    EXPECT_EQ(list.IndexOf(u"b"), 2);
    EXPECT_EQ(list.IndexOf(u"z"), -1);
    list.FilePath = u"/x";
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FilePath, u"/x");
}

// Lines are packed into shared blocks: a short placeholder later replaced by its full line
// costs only its own few units, and lines of every length, the empty one included, keep their
// content as the store grows past many blocks.
TEST(ExtendStringList, CompactStoreKeepsEveryLine) {
    LineStore store;
    std::vector<Text> expected;
    size_t units = 0;
    TextView first;
    for (size_t i = 0; i < 40000; ++i) {
        const size_t length = i % 4001 == 0 ? 200000 + i : i % 50;
        expected.emplace_back(length, static_cast<char16_t>(u'a' + i % 26));
        const Text placeholder = IntToText(static_cast<int64_t>(i % 10));
        store.Add(placeholder);
        if (i == 1) first = store[1];
        // A line that fits its placeholder's place takes it; a longer one is stored anew.
        units += placeholder.size() + (length > placeholder.size() ? length : 0);
    }
    EXPECT_EQ(first, u"1"); // views stay valid while lines are added
    for (size_t i = expected.size(); i-- > 0;) store.Replace(i, expected[i]);
    EXPECT_EQ(store, expected);
    EXPECT_EQ(store.UnitsHeld(), units); // only the placeholders' own units are left unused
    store.Replace(3, u"");
    EXPECT_EQ(store[3], u"");

    // A line built from pieces, as a reader meets it, across many blocks.
    store.clear();
    Text big;
    for (int i = 0; i < 5000; ++i) {
        Text piece(static_cast<size_t>(i % 300), u'x');
        store.AppendToOpenLine(piece);
        big += piece;
        if (i % 1000 == 999) {
            store.CloseLine();
            store.Add(u"between");
        }
    }
    store.CloseLine();
    ASSERT_EQ(store.size(), 11u);
    EXPECT_EQ(store[9], u"between");
    EXPECT_EQ(Text(store[0]) + Text(store[2]) + Text(store[4]) + Text(store[6]) + Text(store[8]) +
                  Text(store[10]),
              big);
}

// Stores filled side by side are joined in any order without copying a line: the joined
// store shows each line where it was put, and takes new lines and replacements as usual.
TEST(ExtendStringList, StoresJoinWithoutCopying) {
    LineStore sources[2];
    std::vector<std::pair<size_t, size_t>> order; // (source, line)
    for (size_t i = 0; i < 30000; ++i) {
        const size_t from = i % 3 == 0 ? 1 : 0;
        const Text line(i % 4001 == 0 ? 200000 : i % 40, static_cast<char16_t>(u'a' + i % 26));
        order.push_back({from, sources[from].Add(line)});
    }
    std::vector<Text> expected{u"head"};
    for (auto [from, index] : order) expected.emplace_back(sources[from][index]);
    const char16_t* kept = sources[1][3].data(); // the tenth line put in, i = 9

    LineStore joined;
    joined.Add(u"");
    const size_t held = sources[0].UnitsHeld() + sources[1].UnitsHeld();
    const size_t base[2] = {joined.TakeBlocks(sources[0]), joined.TakeBlocks(sources[1])};
    for (auto [from, index] : order) joined.AddTaken(sources[from], index, base[from]);
    sources[0].clear();
    sources[1].clear();
    joined.Replace(0, u"head");
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(joined[10].data(), kept); // the same units, not a copy
    EXPECT_EQ(joined.UnitsHeld(), held + 4);
    joined.Add(u"more");
    joined.Replace(1, u"x");
    EXPECT_EQ(joined[joined.size() - 1], u"more");
    EXPECT_EQ(joined[1], u"x");

    // A whole store appended in order, across several chunks of its index.
    LineStore tail;
    for (size_t i = 0; i < 40000; ++i) tail.Add(Text(i % 7, u't'));
    const size_t before = joined.size();
    joined.Append(std::move(tail));
    EXPECT_EQ(tail.size(), 0u);
    ASSERT_EQ(joined.size(), before + 40000);
    EXPECT_EQ(joined[before + 39999], Text(39999 % 7, u't'));
    EXPECT_EQ(joined[1], u"x");
}

TEST(ExtendStringList, SplitIntoLines) {
    ExtendStringList list;
    list.SplitIntoLines(u",", u"a,,b,");
    EXPECT_EQ(list.Lines, (std::vector<Text>{u"a", u"", u"b"}));
    list.SplitIntoLines(u",", u",a");
    EXPECT_EQ(list.Lines, (std::vector<Text>{u"", u"a"}));
    list.SplitIntoLines(u"", u"a,b");
    EXPECT_EQ(list.Lines, (std::vector<Text>{u"a,b"}));
    list.SplitIntoLines(u",", u"");
    EXPECT_EQ(list.Count(), 0);
}

TEST(ExtendStringList, KeyLookUps) {
    ExtendStringList list;
    Fill(list, {u"LEFT=100", u"//TOP=5", u" top = 7 ", u"BARE"});
    EXPECT_EQ(list.FindKey(u"TOP"), 2);
    EXPECT_EQ(list.FindKey(u" Top "), 2);
    EXPECT_EQ(list.FindKey(u"//TOP"), -1);
    EXPECT_EQ(list.ValueOf(u"TOP"), u" 7 ");
    EXPECT_EQ(list.IntValueOf(u"TOP", 4), 4); // trailing blank
    EXPECT_EQ(list.IntValueOf(u"LEFT", 4), 100);
    EXPECT_EQ(list.ValueOf(u"BARE", u"d"), u"");
    EXPECT_EQ(list.IntValueOf(u"BARE", 9), 9);
    EXPECT_EQ(list.ValueOf(u"MISSING", u"d"), u"d");
    EXPECT_EQ(list.IntValueOf(u"MISSING"), 0);

    Fill(list, {u"A=1"});
    list.SetValue(u"PATH", u"x");
    EXPECT_EQ(list.Lines, (std::vector<Text>{u"A=1", u"PATH=x"}));
    Fill(list, {u"path=y", u"B=2", u"Path=z"});
    list.SetValue(u"PATH", u"x=1");
    list.SetIntValue(u"b", -3);
    EXPECT_EQ(list.Lines, (std::vector<Text>{u"PATH=x=1", u"b=-3", u"Path=z"}));
    EXPECT_EQ(list.ValueOf(u"path"), u"x=1");
}

TEST(ExtendStringList, SavesByteExactAndReadsBack) {
    TestTree tree;
    ExtendStringList list;
    ASSERT_TRUE(list.SaveToFile(BytesToText(tree.Path("empty.txt"))));
    EXPECT_EQ(tree.ReadFile("empty.txt"), std::string("\xFF\xFE", 2));

    Fill(list, {u"a", u"b"});
    Text path = BytesToText(tree.Path("ab.txt"));
    ASSERT_TRUE(list.SaveToFile(path));
    EXPECT_EQ(list.FilePath, path);
    EXPECT_EQ(tree.ReadFile("ab.txt"), std::string("\xFF\xFE"
                                                   "a\0\r\0\n\0b\0\r\0\n\0",
                                                   14));

    // Every code unit survives, lone surrogates and names beyond the BMP included.
    Fill(list, {u"日本語=\U0001F600", u"", u"\xDCFF", u" x "});
    ASSERT_TRUE(list.Save());
    ExtendStringList back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.Lines, list.Lines);
}

TEST(ExtendStringList, LoadSplitsAtEveryLineBreak) {
    TestTree tree;
    auto utf16 = [](std::u16string_view text) {
        std::string bytes;
        for (char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return bytes;
    };
    struct Case {
        std::string bytes;
        std::vector<Text> lines;
    } cases[] = {
        {"\xFF\xFE" + utf16(u"a\r\nb\r\n"), {u"a", u"b"}},
        {utf16(u"a\r\nb"), {u"a", u"b"}},
        {utf16(u"a\n\nb"), {u"a", u"", u"b"}},
        {utf16(u"a\rb"), {u"a", u"b"}},
        {utf16(u"a\r\r\nb\n\r"), {u"a", u"", u"b", u""}},
        {utf16(std::u16string_view(u"a\r\nb\0c\r\n", 8)), {u"a", u"b"}},
        {utf16(std::u16string_view(u"\0a", 2)), {}},
        {std::string("\xFF\xFE\x61\0b", 5), {u"a"}}, // an odd last byte is no code unit
        {"", {}},
    };
    for (const Case& c : cases) {
        WriteBytes(tree.Path("in.txt"), c.bytes);
        ExtendStringList list;
        EXPECT_TRUE(list.LoadFromFile(BytesToText(tree.Path("in.txt"))));
        EXPECT_EQ(list.Lines, c.lines) << testing::PrintToString(c.bytes);
    }
    // A file far beyond one read.
    ExtendStringList big;
    for (int i = 0; i < 50000; ++i) big.Add(Text(i % 7, u'x') + u"\u3042");
    ASSERT_TRUE(big.SaveToFile(BytesToText(tree.Path("big.txt"))));
    ExtendStringList back;
    ASSERT_TRUE(back.LoadFromFile(big.FilePath));
    EXPECT_EQ(back.Lines, big.Lines);
}

TEST(ExtendStringList, FailuresLeaveThingsAsTheyWere) {
    TestTree tree;
    ExtendStringList list;
    list.Add(u"stale");
    Text missing = BytesToText(tree.Path("missing.txt"));
    EXPECT_FALSE(list.LoadFromFile(missing));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FilePath, missing);
    EXPECT_FALSE(list.LoadFromFile(BytesToText(tree.Root())));

    // A failed save keeps the old file whole and leaves no temporary behind.
    list.Add(u"old");
    EXPECT_FALSE(list.SaveToFile(BytesToText(tree.Path("keep/kept.txt")))); // no such folder
    tree.MakeFolder("keep");
    ASSERT_TRUE(list.SaveToFile(BytesToText(tree.Path("keep/kept.txt"))));
    ::chmod(tree.Path("keep/kept.txt").c_str(), 0640);
    ::chmod(tree.Path("keep").c_str(), 0555);
    if (::geteuid() != 0) {
        list.Replace(0, u"new");
        EXPECT_FALSE(list.Save());
        EXPECT_EQ(list.LineAt(0), u"new");
    } else {
        // Root writes anywhere: the surveyor saves its lines as nobody, who cannot.
        ::chmod(tree.Root().c_str(), 0755);
        ::chmod(tree.Path("keep/kept.txt").c_str(), 0666);
        CommandResult r = RunCommand("setpriv --reuid=nobody --regid=nogroup --clear-groups " +
                                     std::string(VOLUMETRA_SURVEY_BIN) + " --output " +
                                     tree.Path("keep/kept.txt") + " " + tree.Root() + " 2>&1");
        ::chmod(tree.Path("keep/kept.txt").c_str(), 0640);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("Permission denied"), std::string::npos) << r.out;
    }
    ::chmod(tree.Path("keep").c_str(), 0755);
    EXPECT_EQ(tree.ReadFile("keep/kept.txt"), std::string("\xFF\xFEo\0l\0d\0\r\0\n\0", 12));
    list.Replace(0, u"newer");
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(RunCommand("ls -A '" + tree.Path("keep") + "'").out, "kept.txt\n");
    struct stat info {};
    ASSERT_EQ(::stat(tree.Path("keep/kept.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u); // the old file's permissions stay

    // Saving through our own link replaces the target and keeps the link; the null device takes
    // the bytes and keeps nothing.
    ASSERT_EQ(::symlink("keep/kept.txt", tree.Path("link.txt").c_str()), 0);
    EXPECT_TRUE(list.SaveToFile(BytesToText(tree.Path("link.txt"))));
    struct stat linkInfo {};
    ASSERT_EQ(::lstat(tree.Path("link.txt").c_str(), &linkInfo), 0);
    EXPECT_TRUE(S_ISLNK(linkInfo.st_mode));
    EXPECT_TRUE(list.SaveToFile(u"/dev/null"));
    EXPECT_FALSE(list.SaveToFile(BytesToText(tree.Root())));
}
