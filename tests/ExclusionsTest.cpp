/*
 * Checks which files and folders gitignore-style patterns leave out, first on bare paths and then
 * in whole survey walks. The path tests build a fresh pattern set per call and, where the set says
 * no path pattern can match in the folder, demand the same verdict from the name alone. The walk
 * tests put one small tree on disk, survey it and read folder names, total and exclusion counts
 * back from the finished survey. No two files of that tree have the same size, so a wrong total
 * hints at the file behind it.
 */
#include "survey/Exclusions.h"
#include "platform/NameCodec.h"
#include "result/FolderLine.h"
#include "run/FolderSurvey.h"
#include "survey/FolderInfo.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The 44 bytes are 11 before the first digit, 32 hex digits and the line break. The sums expected
// of the walks include them, so a change here changes those too.
constexpr char kTag[] = "Signature: 8a477f597d28d172789f06886806bc55\n"; // 44 bytes

// Patterns go in in the order given, since a later one can overturn an earlier one. Only the path
// itself is asked about; the folders above it get no question of their own, unlike in a walk.
bool Excludes(const std::vector<std::string>& patterns, const std::string& path, bool folder) {
    Exclusions exclusions;
    std::string error;
    for (const std::string& pattern : patterns)
        EXPECT_TRUE(exclusions.AddPattern(pattern, &error)) << pattern << ": " << error;
    const size_t slash = path.rfind('/');
    // The name starts after the last slash, at 4 for "a/b/foo", or at 0 where there is no slash.
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const Exclusions::Kind kind = folder ? Exclusions::Kind::Folder : Exclusions::Kind::File;
    const bool excluded = exclusions.Excludes(path, nameStart, kind);
    // Where the folder rules out every pattern on the path, the name alone gives the verdict.
    const std::string folderPart = path.substr(0, nameStart);
    // The second argument is the folder's depth, counted in slashes: 2 for "a/b/" and 0 for the
    // empty folder part of a path at the top. A wrong "no" from this call shows up as a name
    // verdict that differs from the full one.
    if (!exclusions.PathsMayMatchIn(folderPart,
                                    std::count(folderPart.begin(), folderPart.end(), '/'))) {
        EXPECT_EQ(exclusions.ExcludesByName(path.substr(nameStart), kind), excluded)
            << path << " judged by its name alone";
    }
    return excluded;
}

// The tree the walk tests share; its files take 412 bytes.
void MakeTree(const TestTree& tree) {
    for (const char* folder : {"src", "src/gen", "src/node_modules", "src/node_modules/pkg",
                               "node_modules", "build", "docs", "cache", "notcache"})
        tree.MakeFolder(folder);
    tree.MakeFile("src/main.c", 10);
    tree.MakeFile("src/gen/out.o", 20);
    tree.MakeFile("src/node_modules/pkg/index.js", 30);
    tree.MakeFile("node_modules/lib.js", 40);
    tree.MakeFile("build/app", 50);
    // A file named like a folder: "build/" must spare it and "build" must take it, which is the
    // difference between the totals 362 and 302 in the walk cases.
    tree.MakeFile("docs/build", 60);
    // The two logs take 1 and 2 bytes, so the total tells which one went: 410 means x.log was left
    // out and keep.log stayed.
    tree.MakeFile("keep.log", 1);
    tree.MakeFile("x.log", 2);
    tree.MakeFile("cache/blob", 70);
    tree.MakeFile("notcache/blob", 80);
    tree.MakeFile("notcache/CACHEDIR.TAG", 5); // no signature: not a cache
    FILE* tag = fopen(tree.Path("cache/CACHEDIR.TAG").c_str(), "w");
    // A failed ASSERT leaves only this function, which must return void for it; the calling test
    // goes on with the tree half made.
    ASSERT_NE(tag, nullptr);
    fputs(kTag, tag);
    fclose(tag);
}

// No survey can count -1 of anything, so a result without a line for the top folder cannot pass
// for an empty tree.
struct Walked {
    std::vector<std::string> folders; // "depth,name" in the result's order, the top left out
    double total = -1;                // the top's logical size
    int32_t files = -1;               // the top's files in all
    int64_t excludedFolders = -1;
    int64_t excludedFiles = -1;
    std::vector<Text> lines;
};

Walked Walk(const TestTree& tree, const std::vector<std::string>& patterns, bool caches,
            int threads) {
    FolderSurvey survey;
    survey.folderPath = BytesToText(tree.Root());
    survey.threads = threads;
    std::string error;
    for (const std::string& pattern : patterns) survey.exclusions.AddPattern(pattern, &error);
    survey.exclusions.excludeCaches = caches;
    survey.Start();
    // The lines and counts are read only after this wait, as the walk's threads may still be
    // adding to them before.
    survey.WaitFor();
    Walked walked;
    for (size_t i = 1; i < survey.lines.Lines.size(); ++i) {
        const Text line(survey.lines.Lines[i]);
        walked.lines.push_back(line);
        // A line reads as depth, comma and the folder's fields, and the reader takes only what
        // follows the comma. The depth and comma are later put before the name, which gives
        // "2,gen/" for src/gen.
        const size_t comma = line.find(u',');
        FolderInfo info;
        ReadFolderLineLeniently(line.substr(comma + 1), &info);
        if (i == 1) {
            walked.total = info.totalSize;
            walked.files = info.totalFileCount;
        } else {
            walked.folders.push_back(TextToBytes(line.substr(0, comma + 1) + info.name));
        }
    }
    walked.excludedFolders = survey.FoldersExcluded();
    walked.excludedFiles = survey.FilesExcluded();
    return walked;
}

} // namespace

TEST(Exclusions, PatternsMatchAsGitignoreDoes) {
    const struct {
        const char* pattern;
        const char* path;
        bool folder;
        bool excluded;
    } cases[] = {
        {"*.o", "a/b/x.o", false, true},
        {"*.o", "a/x.o.c", false, false},
        {"foo", "a/b/foo", true, true},
        {"foo", "a/b/foo", false, true},
        {"/foo", "foo", false, true},
        {"/foo", "a/foo", false, false},
        {"a/b", "a/b", false, true},
        {"a/b", "x/a/b", false, false}, // a slash in the middle anchors too
        {"build/", "x/build", true, true},
        {"build/", "x/build", false, false},
        {"**/logs", "logs", true, true},
        {"**/logs", "a/b/logs", true, true},
        {"a/**/z", "a/z", false, true},
        {"a/**/z", "a/b/c/z", false, true},
        {"a/**/z", "b/a/z", false, false},
        {"**/cache/**", "x/cache/y/z", false, true}, // bytes a match must hold within
        {"**/cache/**", "x/caches/y", false, false},
        {"**/cache/**", "x/y", false, false},
        {"a/**", "a/x/y", false, true},
        {"a/**", "a", true, false},
        {"doc/*.txt", "doc/x.txt", false, true},
        {"doc/*.txt", "doc/sub/x.txt", false, false}, // "*" stays within a name
        {"*/x.c", "d/x.c", false, true},
        {"*/x.c", "d/e/x.c", false, false},
        {"*.[oa]", "d/x.a", false, true}, // no fixed last byte
        {"x", "d/x", false, true},
        {"a*b*c", "xx/aXbYc", false, true},
        {"a*b*c", "xx/aXbY", false, false},
        {"?.c", "x.c", false, true},
        {"?.c", "xy.c", false, false},
        {"[abc].txt", "b.txt", false, true},
        {"[abc].txt", "d.txt", false, false},
        {"[!abc].txt", "d.txt", false, true},
        {"[a-c]x", "bx", false, true},
        {"[]]", "]", false, true},
        {"[[:digit:]]*", "9lives", false, true},
        {"\\#hash", "#hash", false, true},
        {"#hash", "#hash", false, true}, // given alone, not a comment
        {"\\!bang", "!bang", false, true},
        {"\\*", "x", false, false},
        {"trail\\ ", "trail ", false, true},
        {"trail  ", "trail", false, true}, // unescaped trailing blanks go
        {"n\xC3\xA4me", "n\xC3\xA4me", false, true},
        {"?", "\xC3\xA4", false, false}, // bytes, not characters
    };
    for (const auto& c : cases)
        EXPECT_EQ(Excludes({c.pattern}, c.path, c.folder), c.excluded)
            << c.pattern << " on " << c.path << (c.folder ? "/" : "");
}

TEST(Exclusions, LastMatchingPatternDecides) {
    EXPECT_FALSE(Excludes({"*.log", "!keep.log"}, "keep.log", false));
    EXPECT_TRUE(Excludes({"*.log", "!keep.log"}, "x.log", false));
    // The same two patterns in the other order give the other verdict, because "*.log" now comes
    // last and takes keep.log back out.
    EXPECT_TRUE(Excludes({"!keep.log", "*.log"}, "keep.log", false));
    // Endings of several lengths, patterns on the path and on names, one negated.
    const std::vector<std::string> mixed = {"*.zzlog", "a", "/top/x", "**/cache/**", "!keep.zzlog"};
    EXPECT_TRUE(Excludes(mixed, "b/c/x.zzlog", false));
    EXPECT_FALSE(Excludes(mixed, "b/c/keep.zzlog", false));
    // A pattern without a slash matches a name at any depth, so "a" finds b/a, whereas "/top/x"
    // finds top/x and not b/top/x.
    EXPECT_TRUE(Excludes(mixed, "b/a", true));
    EXPECT_TRUE(Excludes(mixed, "top/x", false));
    EXPECT_FALSE(Excludes(mixed, "b/top/x", false));
    EXPECT_TRUE(Excludes(mixed, "b/cache/keep", false));
    EXPECT_FALSE(Excludes(mixed, "b/cache/keep.zzlog", false));
    EXPECT_FALSE(Excludes(mixed, "b/cachet/y", false));
}

TEST(Exclusions, BadPatternsAndFiles) {
    Exclusions exclusions;
    std::string error;
    for (const char* bad : {"[abc", "x[", "a\\", "[[:nope:]]", "[[:alpha:"}) {
        // Emptied each time, so that a message left from the pattern before cannot satisfy the
        // check below.
        error.clear();
        EXPECT_FALSE(exclusions.AddPattern(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // A refused pattern must leave nothing behind in the set.
    EXPECT_FALSE(exclusions.Active());
    // Comments, blank lines and CR LF line ends, as in a .gitignore file.
    EXPECT_TRUE(exclusions.AddLines("# a comment\n\n*.o\r\n  \n/top/\n", &error));
    EXPECT_TRUE(exclusions.Active());
    // "/top/" depends on where a folder lies, so names alone no longer settle every verdict.
    EXPECT_TRUE(exclusions.PathMatters());
    // The 2 is where the name begins in "a/x.o". The match also shows that the CR was dropped with
    // the line end, as a pattern ending in CR would not fit this name.
    EXPECT_TRUE(exclusions.Excludes("a/x.o", 2, Exclusions::Kind::File));
    EXPECT_TRUE(exclusions.Excludes("top", 0, Exclusions::Kind::Folder));
    EXPECT_FALSE(exclusions.Excludes("# a comment", 0, Exclusions::Kind::File));
    // Lines count from 1, and the message must quote the bad pattern as well as give its line.
    EXPECT_FALSE(exclusions.AddLines("ok\n[bad\n", &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_NE(error.find("[bad"), std::string::npos) << error;
}

// Patterns as long as a path may be, literal or of many wildcards, match as their short kin do;
// one byte longer is refused.
TEST(Exclusions, PatternsAsLongAsAPath) {
    const std::string x(4096, 'x');
    const std::string folders = [] {
        std::string path;
        while (path.size() < 4094) path += "d/";
        return path + "zz"; // 4096 bytes, 2047 folders deep
    }();
    std::string segments, stars, mixed;
    while (segments.size() + 3 <= 4095) segments += "**/";
    segments += "z";
    while (stars.size() < 4096) stars += "*x";
    while (mixed.size() + 7 <= 4096) mixed += "d/**/";
    mixed += "*z";
    // Several misses differ only near the end, so a matcher that tried every way to share the path
    // among the wildcards would take far too long. In the match of mixed on folders, 818 of the
    // 2047 folders meet a literal "d" and the "**" take the other 1229.
    const struct {
        std::string pattern;
        std::string path;
        bool excluded;
    } cases[] = {
        {x, x, true},
        {x, "a/" + x, true},
        {x, x.substr(1), false},
        {x, x + "x", false},
        {x.substr(0, 4095) + "y", x, false},
        {folders, folders, true},
        {folders, folders.substr(0, 4095) + "y", false},
        {segments, "z", true}, // "**/" again and again is "**/" once
        {segments, "a/b/c/z", true},
        {segments, "a/b/c/zz", false},
        {stars, x.substr(0, 2048), true}, // "*x" 2048 times needs 2048 x's
        {stars, "a" + std::string(2047, 'x'), false},
        {stars, std::string(3000, 'x') + "a", false},
        {"*" + x.substr(1), "a" + x.substr(1), true},
        {mixed, folders, true},
        {mixed, folders.substr(0, 4094) + "za", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Excludes({c.pattern}, c.path, false), c.excluded)
            << c.pattern.substr(0, 20) << "... (" << c.pattern.size() << " bytes) on "
            << c.path.substr(0, 20) << "... (" << c.path.size() << " bytes)";
    Exclusions exclusions;
    std::string error;
    EXPECT_FALSE(exclusions.AddPattern(x + "x", &error));
    EXPECT_EQ(error, "it is longer than 4096 bytes, the longest path there can be");
    bool tooLong = false;
    EXPECT_FALSE(exclusions.AddLines("ok\n" + x + "\r\n" + x + "x\n", &error, &tooLong));
    EXPECT_TRUE(tooLong);
    EXPECT_EQ(error, "line 3: it is longer than 4096 bytes, the longest path there can be");
    // The flag is reset within the argument, before the call runs, so the true from the call above
    // cannot linger. A pattern that is bad for another reason must not set it.
    EXPECT_FALSE(exclusions.AddLines("[bad\n", &error, &(tooLong = false)));
    EXPECT_FALSE(tooLong);
}

TEST(Exclusions, WalkLeavesOutWhatMatches) {
    TestTree tree;
    MakeTree(tree);
    const std::vector<std::string> all = {"1,build/",        "1,cache/",        "1,docs/",
                                          "1,node_modules/", "1,notcache/",     "1,src/",
                                          "2,gen/",          "2,node_modules/", "3,pkg/"};
    const struct {
        std::vector<std::string> patterns;
        bool caches;
        std::vector<std::string> folders;
        double total;
        // Only the folder where the walk stops is counted, not what lies inside: "node_modules"
        // gives 2 although pkg goes too, and the cache folder gives 1 folder and 0 files although
        // 70 and 44 bytes go with it.
        int64_t excludedFolders;
        int64_t excludedFiles;
    } cases[] = {
        {{}, false, all, 412, 0, 0},
        {{"node_modules"},
         false,
         {"1,build/", "1,cache/", "1,docs/", "1,notcache/", "1,src/", "2,gen/"},
         342,
         2,
         0},
        {{"/node_modules"},
         false,
         {"1,build/", "1,cache/", "1,docs/", "1,notcache/", "1,src/", "2,gen/", "2,node_modules/",
          "3,pkg/"},
         372,
         1,
         0},
        {{"build/"},
         false,
         {"1,cache/", "1,docs/", "1,node_modules/", "1,notcache/", "1,src/", "2,gen/",
          "2,node_modules/", "3,pkg/"},
         362,
         1,
         0},
        {{"build"},
         false,
         {"1,cache/", "1,docs/", "1,node_modules/", "1,notcache/", "1,src/", "2,gen/",
          "2,node_modules/", "3,pkg/"},
         302,
         1,
         1},
        {{"*.log", "!keep.log"}, false, all, 410, 0, 1},
        {{"src/**/*.o", "/*/*/pkg/"},
         false,
         {"1,build/", "1,cache/", "1,docs/", "1,node_modules/", "1,notcache/", "1,src/", "2,gen/",
          "2,node_modules/"},
         362,
         1,
         1},
        {{"src/*", "!src/gen"},
         false,
         {"1,build/", "1,cache/", "1,docs/", "1,node_modules/", "1,notcache/", "1,src/", "2,gen/"},
         372,
         1,
         1},
        {{},
         true,
         {"1,build/", "1,docs/", "1,node_modules/", "1,notcache/", "1,src/", "2,gen/",
          "2,node_modules/", "3,pkg/"},
         298,
         1,
         0},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const std::string& pattern : c.patterns) name += pattern + " ";
        if (c.caches) name += "(caches)";
        // The run on one thread is checked against the table and then serves as the measure for
        // the run on four.
        const Walked one = Walk(tree, c.patterns, c.caches, 1);
        EXPECT_EQ(one.folders, c.folders) << name;
        EXPECT_EQ(one.total, c.total) << name;
        EXPECT_EQ(one.excludedFolders, c.excludedFolders) << name;
        EXPECT_EQ(one.excludedFiles, c.excludedFiles) << name;
        // The same lines whatever the threads.
        EXPECT_EQ(Walk(tree, c.patterns, c.caches, 4).lines, one.lines) << name;
    }
}
