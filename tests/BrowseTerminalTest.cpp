// volumetra-browse driven on a terminal of its own (tmux): real keys, the screen read back.
#include "tests/TerminalSession.h"
#include "tests/TestTree.h"

#include <csignal>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The three programs run as separate processes, from paths fixed when the tests are built.
const std::string kBrowse = VOLUMETRA_BROWSE_BIN;
const std::string kSurvey = VOLUMETRA_SURVEY_BIN;
const std::string kHistory = VOLUMETRA_HISTORY_BIN;

// Blank lines are kept, so an index here is the line's place on the screen, with the title at 0.
std::vector<std::string> Lines(const std::string& screen) {
    std::vector<std::string> lines;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The line of the row named `name`, -1 when none shows.
int RowOf(const std::string& screen, const std::string& name) {
    // Skips the title and the last line. The bound is written `i + 1 < size` because `size - 1`
    // would wrap round on an empty screen.
    const std::vector<std::string> lines = Lines(screen);
    // The two blanks before the name keep a longer name with the same ending from matching:
    // "xZeta" is not taken for "Zeta".
    const std::string ending = "  " + name;
    for (size_t i = 1; i + 1 < lines.size(); ++i)
        if (lines[i].size() >= ending.size() &&
            lines[i].compare(lines[i].size() - ending.size(), ending.size(), ending) == 0)
            return static_cast<int>(i);
    // Callers use the result as an index, so they check it before casting it to size_t.
    return -1;
}

// The rows named, from the top, as the screen lists them.
std::vector<std::string> Order(const std::string& screen, const std::vector<std::string>& names) {
    // Pairs sort by line number first. A name that does not show is left out, which makes the list
    // shorter and fails a comparison with the full order.
    std::vector<std::pair<int, std::string>> found;
    for (const std::string& name : names)
        if (int row = RowOf(screen, name); row >= 0) found.emplace_back(row, name);
    std::sort(found.begin(), found.end());
    std::vector<std::string> order;
    for (const auto& [row, name] : found) order.push_back(name);
    return order;
}

// The screen's last line that is not blank: the bottom line.
std::string Bottom(const std::string& screen) {
    // Lines below the program's last one come back blank, so they are dropped from the end before
    // the last is taken.
    std::vector<std::string> lines = Lines(screen);
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos)
        lines.pop_back();
    return lines.empty() ? std::string() : lines.back();
}

// Whether a line read with its attributes shows in reverse video.
bool Reversed(const std::string& line) {
    // Attribute 7 is reverse video; it may stand alone or come last after others, as in "0;7".
    return line.find("\033[7m") != std::string::npos || line.find(";7m") != std::string::npos;
}

// Starts the browser on `arguments` and waits until its survey has ended.
void StartSurveyed(TerminalSession& session) {
    // The order matters: an empty screen has no "surveying" on it either, so the rows' total must
    // show before its absence means that the survey is over. The `false` asks WaitFor to wait
    // until the text is gone.
    ASSERT_TRUE(session.WaitFor("Total")) << session.Screen();
    ASSERT_TRUE(session.WaitFor("surveying", 30, false)) << session.Screen();
}

} // namespace

// Neither part needs a terminal session, since the program has to give up before it draws
// anything.
TEST(BrowseTerminal, NotATerminalAndBadUsage) {
    // With input from /dev/null there is no terminal to browse on: status 1, and the message
    // points to the command that prints instead.
    const CommandResult piped = RunCommand(kBrowse + " /tmp </dev/null 2>&1");
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.out.find("volumetra-survey --human"), std::string::npos) << piped.out;
    // Input is no terminal here either, so status 2 rather than 1 shows that the arguments are
    // judged first. The cases are an unknown option, no threads, two folders, a missing value, and
    // --read beside options or a folder it excludes.
    for (const char* arguments : {"--bogus", "--threads 0 /tmp", "/tmp /usr", "--read",
                                  "--read x /tmp", "--read x --exclude y", "--record --read x"})
        EXPECT_EQ(RunCommand(kBrowse + " " + arguments + " </dev/null >/dev/null 2>&1").status, 2)
            << arguments;
    const CommandResult help = RunCommand(kBrowse + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: volumetra-browse", 0), 0u) << help.out;
}

// One session goes through all the keys in turn, so each part starts from the order, folder and
// selection the part before it left.
TEST(BrowseTerminal, MovesOpensSortsAndFilters) {
    // The sizes lie far enough apart that rounding up to disk blocks would not change their order.
    // mid/ is smaller than big/ but holds two files to its one, so sorting by size and by count
    // give different results.
    TestTree tree;
    tree.MakeFolder("big");
    tree.MakeFile("big/inside", 200000);
    tree.MakeFolder("mid");
    tree.MakeFile("mid/one", 50000);
    tree.MakeFile("mid/two", 50000);
    tree.MakeFile("small.txt", 20000);
    tree.MakeFile("Zeta", 1000);
    TerminalSession session(kBrowse + " " + tree.Root());
    StartSurveyed(session);
    // Listed by size, largest first, which is also the order the browser starts with.
    const std::vector<std::string> names{"big/", "mid/", "small.txt", "Zeta"};
    std::string screen = session.Screen();
    EXPECT_NE(Lines(screen)[0].find("volumetra-browse  " + tree.Root()), std::string::npos);
    EXPECT_EQ(Order(screen, names), names) << screen;
    // The first row starts selected, in reverse video.
    const std::vector<std::string> shown = Lines(session.Screen(true));
    ASSERT_GT(shown.size(), 1u);
    EXPECT_TRUE(Reversed(shown[1])) << shown[1];
    EXPECT_FALSE(Reversed(shown[2])) << shown[2];
    EXPECT_NE(shown[1].find("big/"), std::string::npos);
    EXPECT_NE(Bottom(screen).find("5 files, 2 folders"), std::string::npos) << screen;

    // Each step depends on the one before, as a repeated key turns the order round. By name, Zeta
    // comes before big/ because capitals sort first in byte order. C puts mid/ with its two files
    // ahead of big/. The last s brings back largest first, which the j after the loop needs to get
    // from big/ to mid/.
    struct Step {
        const char* keys;
        std::vector<std::string> order;
    } steps[] = {
        {"n", {"Zeta", "big/", "mid/", "small.txt"}}, {"n", {"small.txt", "mid/", "big/", "Zeta"}},
        {"C", {"mid/", "big/", "Zeta", "small.txt"}}, {"s", names},
        {"s", {"Zeta", "small.txt", "mid/", "big/"}}, {"s", names},
    };
    for (const Step& step : steps) {
        session.Keys(step.keys);
        bool ordered = false;
        // The browser handles a key in its own process, so the screen is read up to 500 times, 10
        // ms apart, about five seconds in all, until the order is right.
        for (int i = 0; i < 500 && !ordered; ++i) {
            screen = session.Screen();
            ordered = Order(screen, names) == step.order;
            if (!ordered) usleep(10000);
        }
        EXPECT_TRUE(ordered) << step.keys << "\n" << screen;
    }

    // Down to mid/, into it, and back up with mid/ selected.
    session.Keys("j Enter");
    ASSERT_TRUE(session.WaitFor("volumetra-browse  " + tree.Root() + "mid/")) << session.Screen();
    EXPECT_TRUE(session.WaitFor("  one"));
    session.Keys("h");
    // Waits for a row found only in the parent folder; the root's path in the title would not do,
    // since it is also the beginning of the path of mid/.
    ASSERT_TRUE(session.WaitFor("  small.txt"));
    // Read twice: once with attributes to see the reverse video, once plain to find the row, as
    // attribute codes at the end of a line would keep RowOf from matching.
    const std::vector<std::string> back = Lines(session.Screen(true));
    const int midRow = RowOf(session.Screen(), "mid/");
    ASSERT_GT(midRow, 0);
    EXPECT_TRUE(Reversed(back[static_cast<size_t>(midRow)]));

    // The filter keeps the names that hold the text, whatever their case; Esc clears it.
    session.Keys("/");
    // Type sends the text as it is, where Keys takes names of keys such as Enter.
    session.Type("ZE");
    session.Keys("Enter");
    // No other name holds "ze" in any case, so small.txt leaving the screen shows that the filter
    // has been applied before the rows are checked.
    ASSERT_TRUE(session.WaitFor("  small.txt", 15, false)) << session.Screen();
    EXPECT_NE(RowOf(session.Screen(), "Zeta"), -1);
    EXPECT_EQ(RowOf(session.Screen(), "big/"), -1);
    session.Keys("Escape");
    EXPECT_TRUE(session.WaitFor("  big/"));

    // The info box names the entry kept selected through the filter, and its sizes.
    session.Keys("i");
    EXPECT_TRUE(session.WaitFor("occupied:")) << session.Screen();
    EXPECT_NE(session.Screen().find("path:      " + tree.Root() + "Zeta"), std::string::npos)
        << session.Screen();
    // The first q only closes the box; the browser is still there to take the second, which ends
    // it.
    session.Keys("q");
    EXPECT_TRUE(session.WaitFor("occupied:", 15, false));
    session.Keys("q");
    EXPECT_TRUE(session.WaitFor("[exited 0]")) << session.Screen();
}

TEST(BrowseTerminal, ColoursOnlyWithoutNoColorAndRedrawsOnResize) {
    TestTree tree;
    tree.MakeFile("one", 20000);
    tree.MakeFile("two", 10000);
    // A NO_COLOR that is set but empty counts as not set, so the second case must show colours.
    struct Case {
        const char* environment;
        bool coloured;
    } cases[] = {{"NO_COLOR=1", false}, {"NO_COLOR=", true}};
    for (const Case& c : cases) {
        TerminalSession session(std::string(c.environment) + " " + kBrowse + " " + tree.Root());
        StartSurveyed(session);
        const std::string screen = session.Screen(true);
        // A foreground colour (30-38; 39 is the terminal's own) only with colours, and never a
        // background colour (40-48, 100-107; 49 is the terminal's own).
        const std::regex foreground("\x1b\\[([0-9;]*;)?3[0-8][;m]");
        const std::regex background("\x1b\\[([0-9;]*;)?(4[0-8]|10[0-7])[;m]");
        EXPECT_EQ(std::regex_search(screen, foreground), c.coloured) << screen;
        EXPECT_FALSE(std::regex_search(screen, background)) << screen;
        // At 50 columns there is no room for the bar, so the full bar of the largest row going
        // away proves that the rows were laid out again, not just cut off.
        session.Resize(50, 10);
        EXPECT_TRUE(session.WaitFor("[##########]", 15, false)) << session.Screen();
        EXPECT_NE(RowOf(session.Screen(), "two"), -1) << session.Screen();
        EXPECT_TRUE(session.WaitFor("Total")) << session.Screen();
        session.Keys("q");
        EXPECT_TRUE(session.WaitFor("[exited 0]"));
    }
}

TEST(BrowseTerminal, RecordsTheSurveyInTheHistory) {
    TestTree tree;
    tree.MakeFolder("src");
    tree.MakeFile("src/file", 5000);
    // The history lies beside src, not in it, so writing it does not change the folder being
    // surveyed.
    const std::string history = tree.Path("h.sqlite");
    TerminalSession session(kBrowse + " --record --history " + history + " " + tree.Path("src"));
    // Waits for the message before quitting, since recording only follows the end of the survey.
    ASSERT_TRUE(session.WaitFor("recorded in the history")) << session.Screen();
    session.Keys("q");
    EXPECT_TRUE(session.WaitFor("[exited 0]"));
    // Read back with the separate history program, which shows that the record reached the file.
    const CommandResult list = RunCommand(kHistory + " --history " + history + " list --tsv");
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find(tree.Path("src")), std::string::npos) << list.out;
}

TEST(BrowseTerminal, MarksThenDeletesAndTrashes) {
    TestTree tree;
    tree.MakeFolder("data");
    tree.MakeFolder("data/gone");
    tree.MakeFile("data/gone/f", 300000);
    tree.MakeFile("data/old.log", 200000);
    tree.MakeFile("data/trashed.bin", 100000);
    tree.MakeFile("data/keep", 1000);
    tree.MakeFolder("home");
    // HOME and XDG_DATA_HOME point into the scratch tree, so the test's trash never lands in the
    // trash of the person running it.
    TerminalSession session("HOME=" + tree.Path("home") +
                            " XDG_DATA_HOME=" + tree.Path("home/.local/share") + " " + kBrowse +
                            " " + tree.Path("data"));
    StartSurveyed(session);
    // Marks gone/ and old.log, the two largest: each mark moves the selection down.
    session.Keys("Space Space");
    ASSERT_TRUE(session.WaitFor("marked 2:")) << session.Screen();
    const std::string marked = session.Screen();
    ASSERT_GT(RowOf(marked, "gone/"), 0) << marked;
    // The first column of a row holds its mark.
    EXPECT_EQ(Lines(marked)[static_cast<size_t>(RowOf(marked, "gone/"))][0], '*') << marked;
    session.Keys("d");
    // The question counts the two marked rows, while the message after y counts what was removed,
    // one more for the file inside gone/.
    ASSERT_TRUE(session.WaitFor("Delete 2 marked entries, freeing")) << session.Screen();
    session.Keys("y");
    // Every entry removed counts: gone/, the file in it, and old.log.
    ASSERT_TRUE(session.WaitFor("deleted 3 entries, freeing")) << session.Screen();
    // The disk is looked at only after the message has come, when the deletion is done.
    EXPECT_FALSE(Exists(tree.Path("data/gone")));
    EXPECT_FALSE(Exists(tree.Path("data/old.log")));
    EXPECT_TRUE(Exists(tree.Path("data/keep")));
    // Only trashed.bin and keep are left of the four files, and the folder is gone from the count.
    // Waiting for this also makes sure the rows are redrawn before gone/ is looked for.
    EXPECT_TRUE(session.WaitFor("2 files, 0 folders")) << session.Screen();
    EXPECT_EQ(RowOf(session.Screen(), "gone/"), -1);

    // Now trashed.bin is first: t asks, n keeps it, t and y move it to the trash.
    session.Keys("t");
    ASSERT_TRUE(session.WaitFor("Move trashed.bin to the trash, freeing")) << session.Screen();
    session.Keys("n");
    // The question must be gone before the file is checked, or the check could run before n was
    // handled.
    EXPECT_TRUE(session.WaitFor("to the trash, freeing", 15, false));
    EXPECT_TRUE(Exists(tree.Path("data/trashed.bin")));
    session.Keys("t");
    ASSERT_TRUE(session.WaitFor("to the trash, freeing"));
    session.Keys("y");
    ASSERT_TRUE(session.WaitFor("moved 1 entry to the trash")) << session.Screen();
    EXPECT_FALSE(Exists(tree.Path("data/trashed.bin")));
    // The trash keeps the entry under files/ and a .trashinfo of the same name under info/, as the
    // freedesktop.org layout has it.
    EXPECT_TRUE(Exists(tree.Path("home/.local/share/Trash/files/trashed.bin")));
    EXPECT_TRUE(Exists(tree.Path("home/.local/share/Trash/info/trashed.bin.trashinfo")));
    EXPECT_TRUE(session.WaitFor("1 files, 0 folders")) << session.Screen();
    session.Keys("q");
    EXPECT_TRUE(session.WaitFor("[exited 0]"));
}

TEST(BrowseTerminal, RefreshTakesInAChangeOnDisk) {
    TestTree tree;
    tree.MakeFolder("a");
    tree.MakeFile("a/first", 1000);
    tree.MakeFile("b", 100);
    TerminalSession session(kBrowse + " " + tree.Root());
    StartSurveyed(session);
    // The counts before the change, so that the new ones can only come from surveying again.
    EXPECT_NE(Bottom(session.Screen()).find("2 files, 1 folders"), std::string::npos);
    // Added behind the browser's back, with the survey already over. The file is large enough to
    // put a/ first and bring its size to megabytes.
    tree.MakeFile("a/added", 3000000);
    tree.MakeFolder("a/sub");
    session.Keys("r");
    // first, added and b make three files; a/ and a/sub two folders.
    ASSERT_TRUE(session.WaitFor("3 files, 2 folders")) << session.Screen();
    EXPECT_NE(Lines(session.Screen())[1].find("MB"), std::string::npos) << session.Screen();
    session.Keys("q");
    EXPECT_TRUE(session.WaitFor("[exited 0]"));
}

TEST(BrowseTerminal, ReadsSavedSurveysReadOnly) {
    TestTree tree;
    tree.MakeFolder("src");
    tree.MakeFolder("src/sub");
    tree.MakeFile("src/own.txt", 5000);
    tree.MakeFile("src/sub/leaf.dat", 70000);
    // One survey writes both kinds of file, so the two cases below read the same tree.
    ASSERT_EQ(RunCommand(kSurvey + " --output " + tree.Path("r.vmr") + " --ncdu " +
                         tree.Path("e.json") + " " + tree.Path("src") + " 2>/dev/null")
                  .status,
              0);
    // The result file shows the files lying directly in src as a single "(files)" row, while the
    // ncdu export still names own.txt. In both, sub/ is larger and comes first.
    struct Case {
        const char* file;
        std::vector<std::string> rows;
    } cases[] = {
        {"r.vmr", {"sub/", "(files)"}},
        {"e.json", {"sub/", "own.txt"}},
    };
    for (const Case& c : cases) {
        TerminalSession session(kBrowse + " --read " + tree.Path(c.file));
        ASSERT_TRUE(session.WaitFor("read-only")) << c.file << "\n" << session.Screen();
        EXPECT_EQ(Order(session.Screen(), c.rows), c.rows) << c.file << "\n" << session.Screen();
        // With a saved survey, d must be answered by a refusal instead of the question whether to
        // delete.
        session.Keys("d");
        EXPECT_TRUE(session.WaitFor("read-only: a saved survey cannot be")) << session.Screen();
        session.Keys("q");
        EXPECT_TRUE(session.WaitFor("[exited 0]"));
    }
    // `script` provides a terminal and, with -e, hands on the program's status. The failure then
    // comes from own.txt being no survey, not from the lack of a terminal.
    const CommandResult notSurvey = RunCommand("script -qec '" + kBrowse + " --read " +
                                               tree.Path("src/own.txt") + "' /dev/null </dev/null");
    EXPECT_NE(notSurvey.status, 0) << notSurvey.out;
}

TEST(BrowseTerminal, BrowsesWhileTheSurveyRuns) {
    TestTree tree;
    // Enough entries that one thread takes a while: the rows show before the survey ends.
    for (int f = 0; f < 200; ++f) {
        const std::string folder = "f" + std::to_string(f);
        tree.MakeFolder(folder);
        for (int i = 0; i < 300; ++i) tree.MakeFile(folder + "/" + std::to_string(i), 0);
    }
    // 200 folders of 300 empty files make the 60,000 expected below; a single thread draws the
    // survey out.
    TerminalSession session(kBrowse + " --threads 1 " + tree.Root());
    ASSERT_TRUE(session.WaitFor("surveying:")) << session.Screen();
    ASSERT_TRUE(session.WaitFor("  f")) << session.Screen();
    // Moving works meanwhile, and r waits for the end (r, not d: a survey that ends meanwhile
    // would take a d to a question, where r only surveys a folder again).
    session.Keys("r");
    // The survey may end before r is handled, and then no such message comes; a screen that no
    // longer says "surveying:" is accepted as well.
    EXPECT_TRUE(session.WaitFor("waits for its end") ||
                session.Screen().find("surveying:") == std::string::npos);
    // Allows 60 seconds, as this waits for the whole survey and not for a redraw.
    ASSERT_TRUE(session.WaitFor("surveying:", 60, false)) << session.Screen();
    EXPECT_TRUE(session.WaitFor("60,000 files, 200 folders")) << session.Screen();
    session.Keys("q");
    EXPECT_TRUE(session.WaitFor("[exited 0]"));
}

// Waits only for the title before pressing q, so that the key arrives early in a survey of 30,000
// files.
TEST(BrowseTerminal, QuitsAtOnceWhileSurveying) {
    TestTree tree;
    for (int f = 0; f < 100; ++f) {
        const std::string folder = "f" + std::to_string(f);
        tree.MakeFolder(folder);
        for (int i = 0; i < 300; ++i) tree.MakeFile(folder + "/" + std::to_string(i), 0);
    }
    TerminalSession session(kBrowse + " --threads 1 " + tree.Root());
    ASSERT_TRUE(session.WaitFor("volumetra-browse")) << session.Screen();
    session.Keys("q");
    // The limit of 5 seconds is the point of the test: quitting does not wait for the survey to
    // finish, and still counts as a normal end with status 0.
    EXPECT_TRUE(session.WaitFor("[exited 0]", 5)) << session.Screen();
}

TEST(BrowseTerminal, HostileNamesShowEscapedAndAligned) {
    TestTree tree;
    // Byte 1 is a control character and shows as its picture, U+2401. The bytes ff and fe below
    // are no UTF-8, and each becomes one U+FFFD.
    tree.MakeFile("ctl\001name", 40000);
    tree.MakeFile("bad\xff\xfe", 30000);
    std::string wide;
    // 60 characters of two columns each take 120 columns, too many for the row, yet only 180
    // bytes, within the usual limit of 255 for a file name.
    for (int i = 0; i < 20; ++i) wide += "日本語";
    tree.MakeFile(wide, 20000);
    tree.MakeFile("plain", 10000);
    // The row of a link also shows its target, so the target's control character has to be escaped
    // too.
    ASSERT_EQ(symlink("ctl\001name", tree.Path("link").c_str()), 0);
    TerminalSession session(kBrowse + " " + tree.Root());
    StartSurveyed(session);
    const std::string screen = session.Screen();
    EXPECT_NE(RowOf(screen, "ctl\u2401name"), -1) << screen;
    EXPECT_NE(RowOf(screen, "bad\uFFFD\uFFFD"), -1) << screen;
    EXPECT_NE(RowOf(screen, "link -> ctl\u2401name"), -1) << screen;
    // The wide name is cut in its middle to fit its row: the next row follows on the next line.
    const std::vector<std::string> lines = Lines(screen);
    int wideRow = -1;
    // RowOf compares whole names at the end of a line, which a shortened name does not have, so
    // the row is found by a part of it.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("日本語") != std::string::npos) wideRow = static_cast<int>(i);
    ASSERT_GT(wideRow, 0) << screen;
    EXPECT_NE(lines[static_cast<size_t>(wideRow)].find("…"), std::string::npos);
    EXPECT_NE(lines[static_cast<size_t>(wideRow) + 1].find("  plain"), std::string::npos) << screen;
    // Every name starts in the same column: the columns before it are ASCII.
    const size_t column = lines[static_cast<size_t>(RowOf(screen, "plain"))].find("  plain") + 2;
    for (const std::string& name :
         {std::string("ctl"), std::string("bad"), std::string("日本語"), std::string("plain")}) {
        // Looks for the start of a name after two blanks, since these names are escaped or cut
        // further on. The link's row is not taken for "ctl", as only one blank comes before its
        // target.
        const int row = [&] {
            for (size_t i = 1; i < lines.size(); ++i)
                if (lines[i].find("  " + name) != std::string::npos) return static_cast<int>(i);
            return -1;
        }();
        ASSERT_GT(row, 0) << name;
        // A name measured wrongly would push its own row or the next one out of line.
        EXPECT_EQ(lines[static_cast<size_t>(row)].find("  " + name) + 2, column) << name;
    }
    session.Keys("q");
    EXPECT_TRUE(session.WaitFor("[exited 0]"));
}

TEST(BrowseTerminal, GrowthColumnAgainstTheHistory) {
    TestTree tree;
    tree.MakeFolder("src");
    tree.MakeFolder("src/grew");
    tree.MakeFile("src/grew/old", 4096);
    tree.MakeFile("src/file", 100);
    const std::string history = tree.Path("h.sqlite");
    // Records the state to compare with before anything grows; the result file itself is not
    // needed and goes to /dev/null.
    ASSERT_EQ(RunCommand(kSurvey + " --record --history " + history + " --output /dev/null " +
                         tree.Path("src") + " 2>/dev/null")
                  .status,
              0);
    // 2 << 20 is 2,097,152 bytes, exactly 2 MB of 1024 * 1024, hence "+2.00 MB" for grew/. The
    // folder fresh/ is not in the recorded survey, so it is shown as new instead of with a number.
    tree.MakeFile("src/grew/more", 2 << 20);
    tree.MakeFolder("src/fresh");
    // Browses the same path as was recorded, with the same history, so that there is an earlier
    // survey to find.
    TerminalSession session(kBrowse + " --history " + history + " " + tree.Path("src"));
    StartSurveyed(session);
    session.Keys("g");
    ASSERT_TRUE(session.WaitFor("(growth since ")) << session.Screen();
    const std::string screen = session.Screen();
    const std::vector<std::string> lines = Lines(screen);
    const int grew = RowOf(screen, "grew/"), fresh = RowOf(screen, "fresh/"),
              file = RowOf(screen, "file");
    ASSERT_GT(grew, 0) << screen;
    ASSERT_GT(fresh, 0) << screen;
    ASSERT_GT(file, 0) << screen;
    EXPECT_NE(lines[static_cast<size_t>(grew)].find("+2.00 MB"), std::string::npos) << screen;
    EXPECT_NE(lines[static_cast<size_t>(fresh)].find(" new  "), std::string::npos) << screen;
    // A file shows no change: its row is as wide before its name as without the column, plus
    // the blank column.
    EXPECT_EQ(lines[static_cast<size_t>(file)].find('+'), std::string::npos) << screen;
    // The same key takes the column away again.
    session.Keys("g");
    EXPECT_TRUE(session.WaitFor("(growth since ", 15, false)) << session.Screen();
    session.Keys("q");
    EXPECT_TRUE(session.WaitFor("[exited 0]"));
}

TEST(BrowseTerminal, UnreadableFolderMarkedAndCounted) {
    TestTree tree;
    tree.MakeFolder("open");
    tree.MakeFile("open/file", 1000);
    tree.MakeFolder("closed");
    tree.MakeFile("closed/secret", 50000);
    // Root reads everything: nobody browses, and cannot enter closed/.
    ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
    // The root and open/ must let others in, or nobody could not get as far as closed/, which only
    // its owner may enter.
    ASSERT_EQ(chmod(tree.Path("open").c_str(), 0755), 0);
    ASSERT_EQ(chmod(tree.Path("closed").c_str(), 0700), 0);
    TerminalSession session("setpriv --reuid=nobody --regid=nogroup --clear-groups " + kBrowse +
                            " " + tree.Root());
    StartSurveyed(session);
    const std::string screen = session.Screen();
    const int row = RowOf(screen, "closed/");
    ASSERT_GT(row, 0) << screen;
    // The first column, for marks, is blank; the second flags the folder that could not be read.
    EXPECT_EQ(Lines(screen)[static_cast<size_t>(row)].substr(0, 2), " !") << screen;
    EXPECT_NE(Bottom(screen).find("unreadable folders: 1"), std::string::npos) << screen;
    session.Keys("q");
    EXPECT_TRUE(session.WaitFor("[exited 0]"));
}

// Each case ends the browser in another way, then checks the exit status and the terminal's modes
// shown after it.
TEST(BrowseTerminal, TerminalRestoredOnEveryWayOut) {
    TestTree tree;
    tree.MakeFile("file", 100);
    tree.MakeFile("crash.sh", 0);
    // A shell that leaves the terminal raw and dies of a fault.
    const std::string crash = tree.Path("crash.sh");
    // The single quotes keep the outer shell from replacing $$, so the script sends the signal to
    // itself. SIGSEGV is signal 11, the number expected below.
    ASSERT_EQ(RunCommand("printf '#!/bin/sh\\nstty raw -echo\\nkill -SEGV $$\\n' >" + crash +
                         " && chmod +x " + crash)
                  .status,
              0);
    // Status 130 is 128 + 2, the usual one for SIGINT; the browser gives it for SIGTERM too.
    // SIGINT is tried both as a signal sent to the process and as Ctrl-C typed on the terminal.
    struct Case {
        const char* how;
        int signal;       // sent to the program, else
        const char* keys; // typed
        const char* status;
    } cases[] = {
        {"SIGTERM", SIGTERM, "", "[exited 130]"},
        {"SIGINT", SIGINT, "", "[exited 130]"},
        {"Ctrl-C", 0, "C-c", "[exited 130]"},
        {"q", 0, "q", "[exited 0]"},
        {"crashing shell, then q", 0, "b", "[exited 0]"},
    };
    for (const Case& c : cases) {
        // SHELL is set in every case, but only b starts the shell.
        TerminalSession session("SHELL=" + crash + " " + kBrowse + " " + tree.Root());
        StartSurveyed(session);
        if (c.signal != 0) {
            const int pid = session.ProgramPid();
            // The check has to come before kill, which takes 0 for the caller's own process group
            // and -1 for every process it may signal.
            ASSERT_GT(pid, 0);
            kill(pid, c.signal);
        } else {
            session.Keys(c.keys);
        }
        if (std::string(c.keys) == "b") {
            ASSERT_TRUE(session.WaitFor("ended by signal 11")) << session.Screen();
            // The rows must be back on the screen after the shell died, and the browser must still
            // take a q.
            EXPECT_NE(RowOf(session.Screen(), "file"), -1);
            session.Keys("q");
        }
        ASSERT_TRUE(session.WaitFor(c.status)) << c.how << "\n" << session.Screen();
        // The modes are printed once the program has ended, so this line may come later than the
        // status.
        ASSERT_TRUE(session.WaitFor("icanon")) << c.how << "\n" << session.Screen();
        const std::vector<std::string> lines = Lines(session.Screen());
        std::string modes;
        for (const std::string& line : lines)
            if (line.find("icanon") != std::string::npos) modes = line;
        // "echo" is also found within "-echo", so the next check rules out the form that means it
        // is off; the last one does the same for icanon, which raw mode would have turned off.
        EXPECT_NE(modes.find("echo"), std::string::npos) << c.how << "\n" << session.Screen();
        EXPECT_EQ(modes.find("-echo"), std::string::npos) << c.how << "\n" << session.Screen();
        EXPECT_EQ(modes.find("-icanon"), std::string::npos) << c.how << "\n" << session.Screen();
    }
}
