/*
 * Checks the way from survey lines to a comparison: lines are read into results, two results are
 * matched folder by folder, and the match is told as a table, a ranked list of places or a
 * summary. Helpers build folder lines as printed UTF-8 or as a UTF-16 result file, write them into
 * a temporary tree and read them back. The last tests run the built programs through the shell and
 * look at status and output. Expected texts follow from the figures in the input, so changing one
 * means changing the other.
 */
#include "platform/NameCodec.h"
#include "report/ComparisonText.h"
#include "result/ResultFile.h"
#include "result/ResultReader.h"
#include "result/SurveyComparison.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

const std::string kCompare = VOLUMETRA_COMPARE_BIN;
const std::string kSurvey = VOLUMETRA_SURVEY_BIN;
const std::string kHeader = "2026.12.15,02:00:01,02:00:09";

// A folder line: `own` bytes and `files` files of its own, `below` bytes, files and folders
// in its subfolders, `folders` of them directly inside.
std::string Folder(int depth, const std::string& name, long own, int files, long below = 0,
                   int filesBelow = 0, int folders = 0, int foldersBelow = 0) {
    // Folder(1, "keep/", 100, 1, 100, 1, 1) gives "1,keep/ > 200/200/200/100/100/100/1/2/1/1/16".
    // The three kinds of size get the same number, so expected figures do not depend on the
    // SizeKind read. `filesBelow` leaves out the folder's own files and `foldersBelow` its direct
    // subfolders, as both are added here.
    const std::string total = std::to_string(own + below), sub = std::to_string(below);
    return std::to_string(depth) + "," + name + " > " + total + "/" + total + "/" + total + "/" +
           sub + "/" + sub + "/" + sub + "/" + std::to_string(files) + "/" +
           std::to_string(files + filesBelow) + "/" + std::to_string(folders) + "/" +
           std::to_string(folders + foldersBelow) + "/16";
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file
    // before a reader or a program opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Utf8Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// The same lines as a result file: UTF-16LE with the mark and CR LF.
std::string Utf16Lines(const std::vector<std::u16string>& lines) {
    std::string out = "\xFF\xFE";
    for (const std::u16string& line : lines)
        for (char16_t u : line + u"\r\n") {
            // Low byte first, unit by unit, without checking that the text is valid UTF-16: the
            // lone U+DC0A goes out as 0A DC, which the tests of awkward names need.
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        }
    return out;
}

struct Read {
    SurveyResult result;
    ResultReadReport report;
    bool ok = false;
};

void ReadBytes(const TestTree& tree, const std::string& bytes, Read* read) {
    // Every call writes over the same file "r", so a result compared later has to stand on its own
    // once the file has changed. Callers pass a fresh Read for each input.
    WriteFile(tree.Path("r"), bytes);
    read->ok = ReadResultFile(tree.Path("r"), SizeKind::Occupied, read->result, read->report);
}

std::string Table(const SurveyResult& a, const SurveyResult& b) {
    std::string out;
    WriteComparisonTable(SurveyComparison(a, b), SizeKind::Occupied, [&](const std::string& text) {
        out += text;
        return true;
    });
    // Drops the first line, so expected texts start at the root's row. Were there no line feed at
    // all, npos + 1 would wrap to 0 and the whole text would be kept, showing in the failure
    // message.
    return out.substr(out.find('\n') + 1);
}

} // namespace

TEST(ResultReader, FileAndPrintedLinesReadAlikeWithAwkwardNames) {
    TestTree tree;
    // Names with a comma and " > ", an undecodable byte, a line feed carried as U+DC0A (printed
    // as "\n"; the Control Picture is a name of its own), a backslash, and a surveyed folder with a
    // comma.
    Read file, printed;
    // The literals are split before "feed" because f, e and d are hex digits and would be taken
    // into the \x escape. The root's figures are the sums of its five folders: four of 10 bytes
    // and one file, one empty.
    ReadBytes(
        tree,
        Utf16Lines({u"2026.12.15,02:00:01,02:00:09", u"0,/srv/a,b/ > 40/40/40/40/40/40/0/4/5/5/0",
                    u"1,x > y, z/ > 10/10/10/0/0/0/1/1/0/0/16",
                    u"1,bad\xDCFF/ > 10/10/10/0/0/0/1/1/0/0/16",
                    u"1,line\xDC0A"
                    u"feed/ > 10/10/10/0/0/0/1/1/0/0/16",
                    u"1,line\x240A"
                    u"feed/ > 0/0/0/0/0/0/0/0/0/0/16",
                    u"1,back\\n\\/ > 10/10/10/0/0/0/1/1/0/0/16"}),
        &file);
    ReadBytes(tree,
              "\xEF\xBB\xBF" + // a mark before UTF-8 lines is taken as such
                  Utf8Lines({kHeader, Folder(0, "/srv/a,b/", 0, 0, 40, 4, 5),
                             Folder(1, "x > y, z/", 10, 1), Folder(1, "bad\xFF/", 10, 1),
                             Folder(1, "line\\nfeed/", 10, 1),
                             Folder(1,
                                    "line\xE2\x90\x8A"
                                    "feed/",
                                    0, 0),
                             Folder(1, "back\\\\n\\\\/", 10, 1), Folder(1, "raw\nfeed/", 0, 0)}),
              &printed);
    ASSERT_TRUE(file.ok) << file.report.failure;
    ASSERT_TRUE(printed.ok) << printed.report.failure;
    // The result keeps the root's name with its final slash; the table shows the root as "." and
    // the other folders without the slash.
    EXPECT_EQ(file.result.root.name, u"/srv/a,b/");
    EXPECT_EQ(file.result.date, u"2026.12.15");
    EXPECT_EQ(file.result.endTime, u"02:00:09");
    // A raw line feed cannot sit in a line: the printed one above splits in two bad lines.
    EXPECT_EQ(printed.report.badLines, 2);
    // Each name has one cell, in the backslash form.
    EXPECT_EQ(Table(file.result, file.result), "same\t40\t40\t0\t4\t4\t0\t5\t5\t.\n"
                                               "same\t10\t10\t0\t1\t1\t0\t0\t0\tx > y, z\n"
                                               "same\t10\t10\t0\t1\t1\t0\t0\t0\tbad\xFF\n"
                                               "same\t10\t10\t0\t1\t1\t0\t0\t0\tline\\nfeed\n"
                                               "same\t0\t0\t0\t0\t0\t0\t0\t0\tline\xE2\x90\x8A"
                                               "feed\n"
                                               "same\t10\t10\t0\t1\t1\t0\t0\t0\tback\\\\n\\\\\n");
    // The printed lines give the very same folders.
    EXPECT_EQ(Table(file.result, printed.result), Table(file.result, file.result));
}

// Whatever depth a survey writes reads back, and nothing is read without bound: a line longer
// than any result line can be is a failure at once.
TEST(ResultReader, DeepChainsAndEndlessLines) {
    TestTree tree;
    // More than 65535, so a depth kept in 16 bits would not come back right.
    const int deep = 70000;
    std::string lines = kHeader + "\n" + Folder(0, "/r/", 0, 0, 0, 0, 1, deep - 1) + "\n";
    // The folder counts must add up, as a root that counts more folders than were read is taken as
    // cut short. The root counts 1 + 69999, folder d counts 70000 - d, and the deepest counts
    // none.
    for (int d = 1; d <= deep; ++d)
        lines +=
            Folder(d, "a/", 0, 0, 0, 0, d < deep ? 1 : 0, deep - d - (d < deep ? 1 : 0)) + "\n";
    Read read;
    ReadBytes(tree, lines, &read);
    ASSERT_TRUE(read.ok) << read.report.failure;
    EXPECT_EQ(read.result.Count(), deep + 1);
    EXPECT_EQ(read.result.At(deep).depth, deep);
    EXPECT_FALSE(read.report.cutShort);

    for (const char* path : {"/dev/zero", "long"}) {
        WriteFile(tree.Path("long"), kHeader + "\n0," + std::string(1 << 17, 'a'));
        SurveyResult result;
        ResultReadReport report;
        EXPECT_FALSE(ReadResultFile(path[0] == '/' ? path : tree.Path(path), SizeKind::Occupied,
                                    result, report));
        EXPECT_EQ(report.failure, std::string("line ") + (path[0] == '/' ? "1" : "2") +
                                      " is longer than any line of a result can be");
    }
}

// A small file is read with a piece of its size: lines added after it was opened are read too,
// and names past the first store of names read back.
TEST(ResultReader, FileGrowingWhileReadAndManyLongNames) {
    TestTree tree;
    std::string first, more;
    for (int i = 0; first.size() < 5000; ++i) first += "line " + std::to_string(i) + "\n";
    for (int i = 0; more.size() < 300000; ++i) more += "more " + std::to_string(i) + "\n";
    WriteFile(tree.Path("growing"), first);
    ResultFileReader reader;
    ASSERT_TRUE(reader.Open(tree.Path("growing")));
    // Appending keeps the same file, so the reader opened above sees it grow. The stream closes
    // here, before the first Next, which makes the outcome independent of timing.
    std::ofstream(tree.Path("growing"), std::ios::binary | std::ios::app) << more;
    std::string lines;
    Text line;
    bool cut = false;
    while (reader.Next(&line, &cut)) lines += TextToBytes(line) + "\n";
    // Next returns false at the end of the file and also on a fault; an empty Failure tells the
    // two apart.
    EXPECT_TRUE(reader.Failure().empty());
    EXPECT_EQ(lines, first + more);

    // Some 2.5 million units of names, past the 1 Mi units a store of names holds.
    const int count = 10000;
    std::string result = kHeader + "\n" + Folder(0, "/r/", 0, 0, 0, 0, count, count) + "\n";
    for (int i = 0; i < count; ++i)
        result += Folder(1, std::to_string(i) + std::string(250, 'n') + "/", 1, 1) + "\n";
    Read read;
    ReadBytes(tree, result, &read);
    ASSERT_TRUE(read.ok) << read.report.failure;
    ASSERT_EQ(read.result.Count(), count + 1);
    // Counting the names' units alone, the first 4000 names take about 1.02 million, so names 0
    // and 4000 lie within the first 1 Mi units and the last one beyond 2 Mi.
    for (int i : {0, 4000, count - 1}) {
        const Text name = BytesToText(std::to_string(i) + std::string(250, 'n') + "/");
        const int32_t found = read.result.Find(0, name);
        // The root has index 0 and its folders follow in the order of their lines, so folder i is
        // found at i + 1.
        ASSERT_EQ(found, i + 1);
        EXPECT_EQ(Text(read.result.Name(read.result.At(found))), name);
    }
}

TEST(ResultReader, BadInputFaultsAndNotes) {
    TestTree tree;
    struct Case {
        std::string bytes;
        std::string failure;
    };
    const std::string root = Folder(0, "/r/", 0, 0, 5, 1, 1);
    for (const Case& c : std::vector<Case>{
             {"", "empty"},
             {"\xFF\xFE", "empty"},
             {Utf8Lines({"just text", root}), "not a result: no header line"},
             {Utf8Lines({kHeader, "0,/r/ > 1/2"}),
              "not a result: its first folder line does not parse"},
             {Utf8Lines({kHeader}), "not a result: no folder line"},
         }) {
        Read read;
        ReadBytes(tree, c.bytes, &read);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.report.failure, c.failure) << c.bytes;
    }

    // A bad line in the middle is noted by number and skipped with what hangs below it; a
    // second copy of the survey counts once; a missing line end means cut short.
    Read read;
    ReadBytes(tree,
              Utf8Lines({kHeader, root, "1,a/ > oops", Folder(2, "a1/", 1, 1),
                         "1,big/ > 1e300/0/0/0/0/0/0/0/0/0/16", "1,less/ > -5/0/0/0/0/0/0/0/0/0/16",
                         Folder(1, "b/", 5, 1), "", kHeader, root, Folder(1, "b/", 7, 1)}) +
                  Folder(1, "c/", 1, 1).substr(0, 9),
              &read);
    ASSERT_TRUE(read.ok) << read.report.failure;
    EXPECT_EQ(read.result.Count(), 2);
    EXPECT_EQ(read.report.badLines, 3) << "sizes beyond 2^63 or below 0 are bad fields";
    EXPECT_EQ(read.report.duplicates, 1);
    EXPECT_EQ(read.report.skippedBelow, 3);
    Read cut;
    ReadBytes(tree, Utf8Lines({kHeader, root}) + Folder(1, "c/", 1, 1).substr(0, 9), &cut);
    EXPECT_TRUE(cut.ok && cut.report.cutShort);
    EXPECT_EQ(cut.report.badLines, 0) << "the cut is no bad line";
    ASSERT_EQ(read.report.notes.size(), 4u);
    EXPECT_EQ(read.report.notes[0].line, 3);
    EXPECT_EQ(read.report.notes[0].text, "not a folder line, skipped");
    EXPECT_EQ(read.report.notes[1].line, 5);
    EXPECT_EQ(read.report.notes[3].line, 10);
    EXPECT_NE(read.report.notes[3].text.find("only the first one counts"), std::string::npos);
    EXPECT_TRUE(read.report.cutShort);
    // 5 is from the first b/; the 7 of the second copy must neither replace it nor be added.
    EXPECT_EQ(read.result.At(read.result.Find(0, u"b/")).total, 5);

    // Both lines end properly here, so only the root's count of one folder, with none read, can
    // tell that the input was cut.
    Read counted;
    ReadBytes(tree, Utf8Lines({kHeader, root}), &counted);
    EXPECT_TRUE(counted.report.cutShort) << "the root counts a folder that is not there";
}

TEST(SurveyComparison, StatusesOrderAndPlaces) {
    TestTree tree;
    Read a, b;
    // Old: r{ keep{ deep{} } gone{ inner{} } grew{} }   New: r{ fresh{ sub{} } keep{ deep{} }
    // grew{} }
    ReadBytes(tree,
              Utf8Lines({kHeader, Folder(0, "/r/", 0, 0, 700, 7, 5, 0),
                         Folder(1, "keep/", 100, 1, 100, 1, 1), Folder(2, "deep/", 100, 1),
                         Folder(1, "gone/", 100, 1, 300, 3, 1), Folder(2, "inner/", 300, 3),
                         Folder(1, "grew/", 100, 1)}),
              &a);
    ReadBytes(tree,
              Utf8Lines({kHeader, Folder(0, "/r/", 10, 1, 1200, 5, 5, 0),
                         Folder(1, "fresh/", 0, 0, 500, 1, 1), Folder(2, "sub/", 500, 1),
                         Folder(1, "keep/", 100, 1, 100, 1, 1), Folder(2, "deep/", 100, 1),
                         Folder(1, "grew/", 600, 2)}),
              &b);
    ASSERT_TRUE(a.ok && b.ok);
    // The cells are the status, then old, new and change for size, files and folders, then the
    // path; a side without the folder leaves its cells empty. Rows keep the order of both inputs:
    // fresh comes before keep as in the new one, gone between keep and grew as in the old one.
    EXPECT_EQ(Table(a.result, b.result), "changed\t700\t1210\t510\t7\t6\t-1\t5\t5\t.\n"
                                         "new\t\t500\t500\t\t1\t1\t\t1\tfresh\n"
                                         "new\t\t500\t500\t\t1\t1\t\t0\tfresh/sub\n"
                                         "same\t200\t200\t0\t2\t2\t0\t1\t1\tkeep\n"
                                         "same\t100\t100\t0\t1\t1\t0\t0\t0\tkeep/deep\n"
                                         "gone\t400\t\t-400\t4\t\t-4\t1\t\tgone\n"
                                         "gone\t300\t\t-300\t3\t\t-3\t0\t\tgone/inner\n"
                                         "changed\t100\t600\t500\t1\t2\t1\t0\t0\tgrew\n");

    // A new or gone subtree counts once, at its top; the root counts for its own files only.
    const SurveyComparison comparison(a.result, b.result);
    size_t count = 0;
    // The four places are fresh +500, grew +500, gone -400 and the root's own +10. They are ranked
    // by the size of the change whatever its sign, and `count` tells them all although only three
    // are asked for. fresh and grew both gain one file too, so the checks hold whichever comes
    // first.
    const std::vector<ChangePlace> places = comparison.Places(3, &count);
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0].sizeChange, 500);
    EXPECT_EQ(places[0].fileChange, 1);
    EXPECT_EQ(places[1].sizeChange, 500);
    EXPECT_EQ(places[2].sizeChange, -400);
    EXPECT_EQ(places[2].folder.status, FolderStatus::Gone);

    const std::string text = ComparisonSummary(comparison, SizeKind::Occupied, 20, {});
    EXPECT_NE(text.find("+510 B"), std::string::npos) << text;
    EXPECT_NE(text.find("4 of 4 places"), std::string::npos) << text;
    EXPECT_NE(text.find("-400 B       -4            -  gone gone\n"), std::string::npos) << text;
    // The root's row pairs the change of its own files, +10 B, with its whole new size: 1210 /
    // 1024 = 1.18 KB.
    EXPECT_NE(text.find("+10 B       +1      1.18 KB       .\n"), std::string::npos) << text;
}

TEST(CompareCommand, UsageFaultsAndStrict) {
    TestTree tree;
    WriteFile(tree.Path("ok"), Utf8Lines({kHeader, Folder(0, "/r/", 5, 1)}));
    WriteFile(tree.Path("bad"), Utf8Lines({kHeader, Folder(0, "/r/", 5, 1), "1,x/ > y"}));
    WriteFile(tree.Path("empty"), "");
    // Running inside the tree lets messages name the files as "bad" or "empty". Standard error is
    // joined to the output so that notes and faults can be searched too.
    auto run = [&](const std::string& arguments) {
        return RunCommand("cd " + tree.Root() + " && " + kCompare + " " + arguments + " 2>&1");
    };
    // Wrong usage ends with status 2, while a file that cannot be read or written ends with 1
    // further down.
    for (const char* arguments :
         {"", "ok", "ok ok ok", "--top x ok ok", "--size big ok ok", "--bogus ok ok", "--html"})
        EXPECT_EQ(run(arguments).status, 2) << arguments;
    EXPECT_EQ(run("--help").status, 0);
    for (const char* file : {"missing", "empty"}) {
        const CommandResult r = run(std::string("ok ") + file);
        EXPECT_EQ(r.status, 1);
        // rfind with position 0 matches only at the very start, so the fault must be the first
        // thing told.
        EXPECT_EQ(r.out.rfind(std::string("volumetra-compare: ") + file + ": ", 0), 0u) << r.out;
    }
    const CommandResult lenient = run("ok bad");
    EXPECT_EQ(lenient.status, 0);
    EXPECT_NE(lenient.out.find("bad:3: not a folder line, skipped"), std::string::npos);
    EXPECT_EQ(run("--strict ok bad").status, 1);
    WriteFile(tree.Path("elsewhere"), Utf8Lines({kHeader, Folder(0, "/q/", 5, 1)}));
    EXPECT_NE(run("ok elsewhere").out.find("The surveyed folders differ"), std::string::npos);
    EXPECT_EQ(run("--html " + tree.Path("none/page.html") + " ok ok").status, 1);

    // A NEW cut short after its first subfolder: the folders it never reached are not gone.
    WriteFile(tree.Path("whole"),
              Utf8Lines({kHeader, Folder(0, "/r/", 0, 0, 30, 3, 3), Folder(1, "a/", 10, 1),
                         Folder(1, "b/", 10, 1), Folder(1, "c/", 10, 1)}));
    // Every line is whole, but the root counts 3 folders and only a/ follows. b/ and c/ of the old
    // survey are therefore told as a number, not as gone rows.
    WriteFile(tree.Path("cut"),
              Utf8Lines({kHeader, Folder(0, "/r/", 0, 0, 40, 3, 3), Folder(1, "a/", 20, 1)}));
    const CommandResult table = run("--tsv whole cut");
    EXPECT_EQ(table.status, 0);
    EXPECT_EQ(table.out.find("gone"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("2 folders of the old one are not in it"), std::string::npos)
        << table.out;
    EXPECT_EQ(run("--strict whole cut").status, 1);
    // The same option on a whole survey, to show that the status 1 above comes from the cut.
    EXPECT_EQ(run("--strict whole whole").status, 0);
}

// One tree surveyed, changed and surveyed again with --compare: the result file and the
// printed lines of the first survey both serve as OLD.
TEST(CompareCommand, SurveyAgainAndCompare) {
    TestTree tree;
    tree.MakeFolder("t");
    tree.MakeFolder("t/grows");
    tree.MakeFile("t/grows/f", 1000);
    tree.MakeFolder("t/shrinks");
    tree.MakeFile("t/shrinks/a", 50000);
    tree.MakeFile("t/shrinks/b", 50000);
    tree.MakeFolder("t/old name");
    tree.MakeFolder("t/old name/inside");
    tree.MakeFile("t/old name/inside/x", 3000);
    tree.MakeFolder("t/removed");
    tree.MakeFile("t/removed/y", 10);
    tree.MakeFolder("t/same");
    const std::string folder = tree.Path("t");
    // The surveys are written beside the folder "t", not into it, so they do not show up in what
    // is surveyed next.
    ASSERT_EQ(RunCommand(kSurvey + " --output " + tree.Path("old.vmr") + " " + folder).status, 0);
    ASSERT_EQ(RunCommand(kSurvey + " " + folder + " > " + tree.Path("old.txt")).status, 0);

    tree.MakeFile("t/grows/g", 70000);
    ASSERT_EQ(unlink(tree.Path("t/shrinks/b").c_str()), 0);
    // A renamed folder is not followed: it is expected as gone under the old name and new under
    // the other, with its subfolder.
    ASSERT_EQ(rename(tree.Path("t/old name").c_str(), tree.Path("t/new name").c_str()), 0);
    ASSERT_EQ(RunCommand("rm -r " + tree.Path("t/removed")).status, 0);
    tree.MakeFolder("t/added");
    tree.MakeFile("t/added/z", 20000);

    for (const char* old : {"old.vmr", "old.txt"}) {
        const CommandResult r =
            RunCommand(kSurvey + " --compare " + tree.Path(old) + " --tsv --output " +
                       tree.Path("new.vmr") + " " + folder);
        ASSERT_EQ(r.status, 0) << old;
        std::string statuses;
        // Starts after the first line and keeps the first and last cell of each row, so sizes,
        // which depend on the file system, are not compared. The loop needs the last row to end in
        // a line feed: only then does `at` reach the size of the output and stop it.
        for (size_t at = r.out.find('\n') + 1; at < r.out.size(); at = r.out.find('\n', at) + 1) {
            const std::string row = r.out.substr(at, r.out.find('\n', at) - at);
            statuses +=
                row.substr(0, row.find('\t')) + " " + row.substr(row.rfind('\t') + 1) + "\n";
        }
        EXPECT_EQ(statuses, "changed .\n"
                            "new added\n"
                            "changed grows\n"
                            "gone old name\n"
                            "gone old name/inside\n"
                            "gone removed\n"
                            "new new name\n"
                            "new new name/inside\n"
                            "same same\n"
                            "changed shrinks\n")
            << old;
    }
    // OLD is read before the survey replaces it.
    const CommandResult same = RunCommand(kSurvey + " --output " + tree.Path("old.txt") +
                                          " --compare " + tree.Path("old.txt") + " " + folder);
    EXPECT_EQ(same.status, 0);
    // The six are added, grows, old name, removed, new name and shrinks. "inside" counts with the
    // folder above it, and the root has no files of its own to change.
    EXPECT_NE(same.out.find("6 places"), std::string::npos) << same.out;
    // new.vmr is the one left by the last round of the loop. The two largest changes are the 70000
    // bytes added to grows and the 50000 taken from shrinks, ahead of the 20000 of added.
    const CommandResult text =
        RunCommand(kCompare + " --top 2 " + tree.Path("old.vmr") + " " + tree.Path("new.vmr"));
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("2 of 6 places"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("grows\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("shrinks\n"), std::string::npos) << text.out;
}
