/*
 * Checks the map page written beside each report and the row menu that opens the two. Surveys are
 * run by a click followed by Tick, after which the pages are looked for on disk. BrowsingWindow
 * records the addresses it is asked to open, so the tests can compare them without starting a
 * browser. Opening a second window on the same fixture stands for a restart, where the row's
 * report has to be found again among the files in the folder.
 */
#include "tests/window/WindowFixture.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// A window that keeps the pages it would hand to the browser.
class BrowsingWindow : public TFMmain {
  public:
    using TFMmain::TFMmain;
    // Called when a menu entry is triggered; keeping the address here also keeps the order in
    // which pages were opened.
    void OpenPage(const QUrl& page) override { opened.push_back(page); }
    std::vector<QUrl> opened;
};

// The enabled state of the row menu's two entries, opening each that is enabled.
std::vector<bool> UseRowMenu(BrowsingWindow& w, int slot, int row) {
    // The caller owns the menu that RowMenu returns, so it is deleted when this function ends.
    std::unique_ptr<QMenu> menu(w.RowMenu(slot, row));
    std::vector<bool> enabled;
    for (QAction* action : menu->actions()) {
        enabled.push_back(action->isEnabled());
        // trigger() runs the action at once, so the window's opened list is already filled, in
        // menu order, when this returns.
        if (action->isEnabled()) action->trigger();
    }
    return enabled;
}

// The map page the program wrote, UTF-8 after its mark.
std::string PageText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << path;
    // A missing or very short file has already failed the check above; the size test keeps substr
    // from throwing when there are fewer than three bytes.
    return bytes.size() < 3 ? std::string() : bytes.substr(3);
}

} // namespace

TEST(RowPages, EachReportHasItsMapPageAndTheRowMenuOpensTheLastOfBoth) {
    WindowFixture f;
    f.tree.MakeFolder("a");
    f.tree.MakeFolder("a/inner");
    f.tree.MakeFile("a/inner/f", 5000);
    f.tree.MakeFolder("html");
    // Dated names: the window must know which report it wrote.
    f.WriteSettings(
        {"PATH=" + f.tree.Path("html/"), "ADDD=1", "ADDT=1", "SURVEY11=" + f.tree.Path("a")});
    // A pointer, since a second window replaces this one later; that window starts with an empty
    // opened list.
    BrowsingWindow* w = &f.OpenAs<BrowsingWindow>();
    EXPECT_EQ(UseRowMenu(*w, 1, 1), (std::vector<bool>{false, false}));

    QTest::mouseClick(w->BTexec1, Qt::LeftButton);
    Tick(*w);
    std::vector<std::string> pages = FilesStartingWith(f.tree.Path("html"), "VLMT_11");
    // "." sorts before "_", so the report comes first and its map page second.
    std::sort(pages.begin(), pages.end());
    ASSERT_EQ(pages.size(), 2u);
    const std::string report = f.tree.Path("html/" + pages[0]);
    const std::string map = f.tree.Path("html/" + pages[1]);
    // Five characters are the ".html" ending: "VLMT_11_x.html" gives "VLMT_11_x_map.html".
    EXPECT_EQ(pages[1], pages[0].substr(0, pages[0].size() - 5) + "_map.html");
    const std::string page = PageText(map);
    EXPECT_NE(page.find("<div id='map'>"), std::string::npos);
    EXPECT_NE(page.find("\"" + f.tree.Path("a/") + "\""), std::string::npos);
    EXPECT_NE(page.find("inner/"), std::string::npos);
    // With the survey's largest files, which a result file alone has not.
    EXPECT_NE(page.find(f.tree.Path("a/inner/f")), std::string::npos);

    EXPECT_EQ(UseRowMenu(*w, 1, 1), (std::vector<bool>{true, true}));
    EXPECT_EQ(w->opened, (std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(report)),
                                            QUrl::fromLocalFile(QString::fromStdString(map))}));
    // Row 2 was never surveyed, so it must not offer row 1's pages.
    EXPECT_EQ(UseRowMenu(*w, 1, 2), (std::vector<bool>{false, false}));

    // After a restart the newest of the row's reports is taken; a missing map page is not
    // offered.
    f.tree.MakeFile("html/VLMT_11_20000101.html", 10);
    // The older report does have a map page. The menu must not borrow it when the newer report's
    // own is missing.
    f.tree.MakeFile("html/VLMT_11_20000101_map.html", 10);
    // 946684800 is the start of 2000 in UTC, matching the date in the name and far older than the
    // report just written.
    const utimbuf old{946684800, 946684800};
    ASSERT_EQ(utime(f.tree.Path("html/VLMT_11_20000101.html").c_str(), &old), 0);
    ASSERT_EQ(unlink(map.c_str()), 0);
    w = &f.OpenAs<BrowsingWindow>();
    EXPECT_EQ(UseRowMenu(*w, 1, 1), (std::vector<bool>{true, false}));
    EXPECT_EQ(w->opened, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(report))});
}

// Only the first of these files is a report. The others carry later times, and some later dates in
// their names, so a search by time or name alone would settle on a map or comparison page.
TEST(RowPages, AfterARestartTheRowMenuTakesTheNewestReportNotAPageNamedAfterOne) {
    WindowFixture f;
    f.tree.MakeFolder("html");
    // Oldest first; the comparison pages, written after their reports, are newer.
    const char* const pages[] = {"VLMT_11_20261201.html", "VLMT_11_20261201_map.html",
                                 "VLMT_11_20261201_diff.html", "VLMT_11_20261202_diff.html",
                                 "VLMT_11_20261203_map.html"};
    time_t when = 1796000000;
    for (const char* page : pages) {
        f.tree.MakeFile(std::string("html/") + page, 10);
        const utimbuf times{when, when};
        ASSERT_EQ(utime(f.tree.Path(std::string("html/") + page).c_str(), &times), 0);
        // Each page is a minute newer than the one before, so the last is 240 seconds newer than
        // the report.
        when += 60;
    }
    f.WriteSettings({"PATH=" + f.tree.Path("html/"), "ADDD=1"});
    BrowsingWindow& w = f.OpenAs<BrowsingWindow>();
    // Both entries are enabled because the report found has its own map page beside it.
    EXPECT_EQ(UseRowMenu(w, 1, 1), (std::vector<bool>{true, true}));
    EXPECT_EQ(w.opened, (std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(
                                               f.tree.Path("html/VLMT_11_20261201.html"))),
                                           QUrl::fromLocalFile(QString::fromStdString(
                                               f.tree.Path("html/VLMT_11_20261201_map.html")))}));
}

TEST(RowPages, AMapPageThatCannotBeWrittenIsToldAfterTheReportsOutcome) {
    WindowFixture f;
    f.tree.MakeFolder("a");
    f.tree.MakeFolder("html");
    // A folder already holding the map page's name makes writing it fail, while the report's name
    // stays free. ADDD=0 below keeps dates out of the names, so the clash can be prepared in
    // advance.
    f.tree.MakeFolder("html/VLMT_11_map.html");
    f.WriteSettings({"PATH=" + f.tree.Path("html/"), "ADDD=0", "SURVEY11=" + f.tree.Path("a")});
    TFMmain& w = f.Open();
    QTest::mouseClick(w.BTexec1, Qt::LeftButton);
    Tick(w);
    EXPECT_TRUE(FileExists(f.tree.Path("html/VLMT_11.html")));
    // Only the last notice is kept here, so the failure has to be told after the report's outcome
    // to be seen.
    EXPECT_EQ(Utf8(w.lastNotice),
              "「" + f.tree.Path("a/") +
                  "」のマップページを保存できませんでした（同じ名前のフォルダがあります）。");
}
