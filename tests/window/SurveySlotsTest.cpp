/*
 * Drives the four survey slots through their buttons and function keys and checks the threads,
 * controls, notices and files that result. Starting a slot puts a thread in model.slotThread and
 * its row, counted from 1, in model.slotRow. Tick then carries a slot through one survey: the
 * finished thread goes, and the next listed row starts or the slot falls idle. A stop request sets
 * the row to kIdleRow at once while the thread stays until its survey ends, so both are needed to
 * tell running, stopping and idle apart. OpenHeld gives a window whose surveys wait for Release.
 */
#include "tests/window/WindowFixture.h"

#include "app/SettingRecord.h"
#include "app/SurveyOutcome.h"
#include "platform/NameCodec.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QColor kMaroon(128, 0, 0);

QColor TextColour(QPushButton* button) {
    return button->palette().color(QPalette::ButtonText);
}

} // namespace

TEST(SurveySlots, RowsTwoAndFiveAreSurveyedInTurnThenTheSlotGoesIdle) {
    WindowFixture f;
    f.tree.MakeFolder("a");
    f.tree.MakeFile("a/f", 10);
    f.tree.MakeFolder("html");
    // SURVEY12 is slot 1, row 2. Slot 2 lists nothing and slot 3 lists a folder but is not
    // started, so the three look different while slot 1 runs.
    f.WriteSettings({"PATH=" + f.tree.Path("html/"), "ADDD=0", "SURVEY12=" + f.tree.Path("a"),
                     "SURVEY15=" + f.tree.Path("gone"), "SURVEY31=" + f.tree.Path("a")});
    TFMmain& w = f.Open();
    EXPECT_EQ(Utf8(w.BTexec1->text()), "F1実行");
    EXPECT_TRUE(w.BTexec2->text().isEmpty());
    EXPECT_FALSE(w.BTexec2->isEnabled());
    EXPECT_EQ(Utf8(w.BTexec->text()), "F5実行");

    QTest::mouseClick(w.BTexec1, Qt::LeftButton);
    ASSERT_TRUE(w.model.slotThread[1]);
    EXPECT_EQ(w.model.slotRow[1], 2);
    EXPECT_EQ(Utf8(w.BTexec1->text()), "F1中止");
    EXPECT_EQ(TextColour(w.BTexec1), kMaroon);
    EXPECT_EQ(Utf8(w.BTexec->text()), "F5中止");
    EXPECT_EQ(w.BTexec->property("tag").toInt(), 1);
    // Model row 2 is grid row 1, since the grid counts from 0.
    EXPECT_EQ(w.SGlist1->currentRow(), 1);
    // The bar takes the place of the CPU box while the slot runs.
    EXPECT_TRUE(w.PBexec1->isVisible());
    EXPECT_FALSE(w.CBexec1->isVisible());
    EXPECT_EQ(w.PBexec1->maximum(), 0); // marquee
    // Every grid and the folder controls are locked while any slot runs; an idle slot that can
    // still start keeps its light background, a slot with nothing to run does not.
    for (int slot = 1; slot <= 4; ++slot) EXPECT_FALSE(w.slotGrid[slot]->isEnabled());
    EXPECT_FALSE(w.BTsurv->isEnabled());
    EXPECT_FALSE(w.EDpath->isEnabled());
    const QColor face = w.palette().color(QPalette::Window);
    EXPECT_EQ(w.SGlist1->palette().color(QPalette::Base), face);
    EXPECT_NE(w.SGlist3->palette().color(QPalette::Base), face);
    EXPECT_EQ(w.SGlist2->palette().color(QPalette::Base), face);
    EXPECT_TRUE(w.BTexec3->isEnabled());
    EXPECT_TRUE(w.TMtimer->isActive());

    // The first step ends row 2, skips the empty rows 3 and 4 and starts row 5. The second finds
    // no further row, so the slot goes idle and, with no other slot running, the poll timer stops.
    Tick(w);
    EXPECT_EQ(w.model.slotRow[1], 5);
    EXPECT_EQ(w.SGlist1->currentRow(), 4);
    EXPECT_EQ(w.noticeCount, 1);
    Tick(w);
    EXPECT_FALSE(w.model.slotThread[1]);
    EXPECT_EQ(w.model.slotRow[1], kIdleRow);
    EXPECT_FALSE(w.TMtimer->isActive());
    EXPECT_TRUE(w.SGlist1->isEnabled());
    EXPECT_TRUE(w.CBexec1->isVisible());
    EXPECT_EQ(Utf8(w.BTexec1->text()), "F1実行");
    EXPECT_EQ(TextColour(w.BTexec1), QColor(Qt::black));

    // Both result files; the missing folder's holds the header and one line of zeros.
    EXPECT_GE(WindowFixture::ReadProgramFile(f.basePath + "_12.vmr").size(), 2u);
    const std::vector<std::string> gone = WindowFixture::ReadProgramFile(f.basePath + "_15.vmr");
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_NE(gone[1].find(" > 0/0/0/0/0/0/0/0/0/0/"), std::string::npos) << gone[1];
    // Each report with its map page.
    for (const std::string row : {"12", "15"}) {
        // Directory order is not fixed, hence the sort; "." comes before "_", which puts the
        // report ahead of its map page.
        std::vector<std::string> pages = FilesStartingWith(f.tree.Path("html"), "VLMT_" + row);
        std::sort(pages.begin(), pages.end());
        EXPECT_EQ(pages,
                  (std::vector<std::string>{"VLMT_" + row + ".html", "VLMT_" + row + "_map.html"}));
    }
    EXPECT_EQ(w.noticeCount, 2);
    const std::string goneNotice =
        "「" + f.tree.Path("gone/") + "」を開けませんでした（見つかりません）。";
    EXPECT_EQ(Utf8(w.lastNotice), goneNotice);
    // The bar keeps what became of the run's surveys until the slot runs again.
    EXPECT_EQ(Utf8(w.PBexec1->toolTip()),
              "「" + f.tree.Path("a/") + "」の計測が終了しました。\nフォルダ 1 ／ ファイル 1\n" +
                  goneNotice + "\nフォルダ 1 ／ ファイル 0");
    // The idle slot shows the CPU box instead of the bar, so the box carries the text too. In the
    // counts above the surveyed folder includes itself: a with its one file gives 1 and 1, and the
    // missing folder still gives 1 and 0.
    EXPECT_NE(Utf8(w.CBexec1->toolTip()).find(goneNotice), std::string::npos);
    // A new run drops the old text: the bracket opens a folder name and does not occur in plain
    // counts. The two steps that follow let rows 2 and 5 finish.
    QTest::mouseClick(w.BTexec1, Qt::LeftButton);
    EXPECT_EQ(Utf8(w.PBexec1->toolTip()).find("「"), std::string::npos);
    Tick(w);
    Tick(w);
}

TEST(SurveySlots, AFailedSurveyIsToldWhatFailed) {
    // The cases rely on chmod denying access, which does not bind root. The child has another
    // effective user, so it passes this branch and runs the cases itself, and the parent takes
    // over its exit status.
    if (geteuid() == 0) {
        // Root may read and write anywhere: the check runs again as an ordinary user.
        const std::string self = std::filesystem::read_symlink("/proc/self/exe");
        // The filter repeats this test's name and must follow a rename, because gtest exits with 0
        // by default when a filter matches nothing, and the check would pass without running.
        const CommandResult child =
            RunCommand("setpriv --reuid=nobody --regid=nogroup --clear-groups '" + self +
                       "' --gtest_filter=SurveySlots.AFailedSurveyIsToldWhatFailed 2>&1");
        // 127 is the shell's status for a command it cannot find.
        if (child.status == 127) GTEST_SKIP() << "no setpriv";
        EXPECT_EQ(child.status, 0) << child.out;
        return;
    }
    struct Case {
        const char* name;
        const char* survey; // the folder of slot 1
        const char* locked; // made unreadable and unwritable before the run
        const char* told;   // the notice after the folder in brackets
    };
    const Case cases[] = {
        {"all well", "a", "", "」の計測が終了しました。"},
        {"result folder unwritable", "a", ".",
         "」の結果ファイルを保存できませんでした（アクセス権がありません）。"},
        {"report folder unwritable", "a", "html",
         "」のHTMLレポートを保存できませんでした（アクセス権がありません）。"},
        {"missing folder", "gone", "", "」を開けませんでした（見つかりません）。"},
        {"unreadable folders below", "a", "a/x",
         "」の計測は終わりましたが、読み取れないフォルダが1個ありました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture f;
        f.tree.MakeFolder("html");
        f.tree.MakeFolder("a");
        f.tree.MakeFolder("a/x");
        f.tree.MakeFile("a/f", 10);
        f.WriteSettings({"PATH=" + f.tree.Path("html/"), "SURVEY11=" + f.tree.Path(c.survey)});
        const std::string locked = f.tree.Path(c.locked);
        if (*c.locked != '\0') {
            // 0555 still lets the window read its settings and enter html but not create a result
            // file, while 0 shuts html or a/x completely. The settings have to be written before
            // this, since the scratch folder itself may be the locked one.
            ASSERT_EQ(chmod(locked.c_str(), *c.locked == '.' ? 0555 : 0), 0);
        }
        TFMmain& w = f.Open();
        QTest::mouseClick(w.BTexec1, Qt::LeftButton);
        Tick(w);
        // The table's texts start with the closing bracket, so only the opening bracket and the
        // folder's full path go in front.
        const std::string told = "「" + f.tree.Path(std::string(c.survey) + "/") + c.told;
        EXPECT_EQ(Utf8(w.lastNotice), told);
        EXPECT_EQ(Utf8(w.PBexec1->toolTip()).rfind(told + "\nフォルダ ", 0), 0u)
            << Utf8(w.PBexec1->toolTip());
        // Access is given back while the fixture still exists, since an ordinary user cannot list
        // or empty a folder with mode 0.
        chmod(locked.c_str(), 0755);
    }
}

// Calls OutcomeText directly, so that a full disk, an I/O error or lack of memory can be told
// without causing one.
TEST(SurveySlots, OutcomesTellEveryFailureAndNameTheFolderOnce) {
    struct Case {
        SurveyOutcome outcome;
        const char* told;
    };
    using Report = SurveyOutcome::Report;
    // The values go by position: folder, stopped, error on opening it, number of unreadable
    // folders, error of the result file, then state and error of the report and of the map page. A
    // field inserted in SurveyOutcome would shift them. Map values left out take their defaults,
    // which must add no line.
    const Case cases[] = {
        {{u"/d/", false, 0, 0, 0, Report::OutOfMemory, 0},
         "「/d/」のHTMLレポートを作るにはメモリが足りませんでした。"},
        {{u"/d/", false, 0, 3, ENOSPC, Report::Failed, EROFS},
         "「/d/」の計測は終わりましたが、読み取れないフォルダが3個ありました。\n"
         "結果ファイルを保存できませんでした（ディスクの空きがありません）。\n"
         "HTMLレポートを保存できませんでした（読み取り専用です）。"},
        {{u"/d/", true, 0, 0, 0, Report::None, 0}, "「/d/」の計測を中止しました。"},
        {{u"/d/", false, ENOTDIR, 0, EIO, Report::Written, 0},
         "「/d/」を開けませんでした（フォルダではありません）。\n"
         "結果ファイルを保存できませんでした（入出力エラー）。"},
        {{u"/d/", false, 0, 0, 0, Report::Written, 0, Report::Failed, ENOSPC},
         "「/d/」のマップページを保存できませんでした（ディスクの空きがありません）。"},
        {{u"/d/", false, 0, 1, 0, Report::Written, 0, Report::OutOfMemory, 0},
         "「/d/」の計測は終わりましたが、読み取れないフォルダが1個ありました。\n"
         "マップページを作るにはメモリが足りませんでした。"},
    };
    // The lines come in the order folder, result file, report, map page, and the first one alone
    // names the folder. With 3 unreadable folders, ENOSPC and EROFS that makes three lines and one
    // pair of brackets.
    for (const Case& c : cases) EXPECT_EQ(Utf8(OutcomeText(c.outcome)), c.told);
}

TEST(SurveySlots, TheHtmlFolderIsTakenAsAFolder) {
    struct Case {
        const char* name; // under the scratch folder, typed without a final "/"
        bool written;     // the report and its map page are there
        const char* told; // the notice after the surveyed folder in brackets
    };
    const Case cases[] = {
        {"html", true, "」の計測が終了しました。"},
        {"file", false, "」のHTMLレポートを保存できませんでした（フォルダではありません）。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture f;
        f.tree.MakeFolder("html");
        f.tree.MakeFile("file", 10);
        f.WriteSettings({"SURVEY11=" + f.tree.Path("html"), "ADDD=0"});
        TFMmain& w = f.Open();
        const std::string folder = f.tree.Path(c.name) + "/";
        // Typed with a blank on either side and no final slash; starting the survey trims it, adds
        // the slash and writes the result back into the box. Without the slash the folder's name
        // would run into the report's, as in htmlVLMT_11.html. A regular file gets the slash too,
        // so the write fails because it is not a folder.
        w.EDpath->setText(QString::fromStdString(" " + f.tree.Path(c.name) + " "));
        QTest::mouseClick(w.BTexec1, Qt::LeftButton);
        EXPECT_EQ(Utf8(w.EDpath->text()), folder);
        Tick(w);
        EXPECT_EQ(Utf8(w.lastNotice), "「" + f.tree.Path("html/") + c.told);
        EXPECT_EQ(FilesStartingWith(f.tree.Path("html"), "VLMT_11").size(), c.written ? 2u : 0u);
        // Nothing beside the folder with its name leading the report's.
        for (const char* beside : {"htmlVLMT_", "fileVLMT_"})
            EXPECT_TRUE(FilesStartingWith(f.tree.Root(), beside).empty()) << beside;
        w.close();
        const std::vector<std::string> saved = f.ReadSettings();
        EXPECT_NE(std::find(saved.begin(), saved.end(), "PATH=" + folder), saved.end());
    }
}

TEST(SurveySlots, NoReportWithoutAnHtmlFolderButTheNoticeStillShows) {
    WindowFixture f;
    // Without PATH there is nowhere to put a report; the result file does not depend on it.
    f.WriteSettings({"SURVEY21=" + f.tree.Root()});
    TFMmain& w = f.Open();
    QTest::mouseClick(w.BTexec2, Qt::LeftButton);
    Tick(w);
    EXPECT_FALSE(w.model.slotThread[2]);
    EXPECT_EQ(w.noticeCount, 1);
    EXPECT_TRUE(FilesStartingWith(f.tree.Root(), "VLMT_").empty());
    EXPECT_TRUE(FileExists(f.basePath + "_21.vmr"));

    // With the notice switched off, nothing is shown.
    QTest::mouseClick(w.CHmemo, Qt::LeftButton);
    // MEMO is on by default, so the click above switched it off, and this second survey leaves the
    // count at 1.
    QTest::mouseClick(w.BTexec2, Qt::LeftButton);
    Tick(w);
    EXPECT_EQ(w.noticeCount, 1);
}

TEST(SurveySlots, AStopIsPendingUntilTheSurveyEndsAndGetsNoReportNorNotice) {
    WindowFixture f;
    f.tree.MakeFolder("html");
    f.tree.MakeFolder("a");
    f.tree.MakeFile("a/f", 10);
    f.WriteSettings({"PATH=" + f.tree.Path("html/"), "SURVEY11=" + f.tree.Path("a"),
                     "SURVEY21=" + f.tree.Path("a"), "SURVEY31=" + f.tree.Path("a")});
    // Held surveys cannot finish before Release, so the checks between start and end do not depend
    // on timing.
    HeldWindow& w = f.OpenHeld();
    QTest::mouseClick(w.BTexec1, Qt::LeftButton);
    QTest::mouseClick(w.BTexec2, Qt::LeftButton);
    ASSERT_TRUE(w.model.slotThread[1] && w.model.slotThread[2]);
    // Each poll shows how far the running surveys have come.
    w.TMtimerTimer();
    EXPECT_EQ(Utf8(w.PBexec1->toolTip()), "フォルダ 0 ／ ファイル 0");
    EXPECT_NE(Utf8(w.TItray->toolTip()).find("スレッド1: フォルダ "), std::string::npos);
    EXPECT_NE(Utf8(w.TItray->toolTip()).find("スレッド2: フォルダ "), std::string::npos);

    QTest::mouseClick(w.BTexec1, Qt::LeftButton); // stop slot 1 only
    ASSERT_TRUE(w.model.slotThread[1]);           // a stop is only asked for, not awaited
    // The caption stays while the button is disabled, so a second press cannot ask again. The
    // all-slots button is locked with it although slot 2 still runs.
    EXPECT_EQ(Utf8(w.BTexec1->text()), "F1中止");
    EXPECT_FALSE(w.BTexec1->isEnabled());
    EXPECT_FALSE(w.BTexec->isEnabled());
    QTest::keyClick(w.SGlist1, Qt::Key_F5); // does nothing while a stop is pending
    EXPECT_EQ(w.model.slotRow[2], 1);
    w.Release(1);
    // A poll leaves an unfinished thread in place, as the one above did, so the thread must be
    // done before the next.
    ASSERT_TRUE(WaitFor([&] { return w.model.slotThread[1]->Finished(); }));
    w.TMtimerTimer();
    EXPECT_FALSE(w.model.slotThread[1]);
    EXPECT_TRUE(w.model.slotThread[2]); // the other slot runs on
    EXPECT_EQ(w.noticeCount, 0);
    EXPECT_TRUE(w.BTexec->isEnabled());

    // The all-slots button now stops every running slot and starts none.
    QTest::mouseClick(w.BTexec, Qt::LeftButton);
    // The row goes idle at the request, while the thread is still held. Slot 3 lists a folder too,
    // so it would have started if the button had meant run.
    EXPECT_EQ(w.model.slotRow[2], kIdleRow);
    EXPECT_FALSE(w.model.slotThread[3]);
    w.Release();
    Tick(w);
    EXPECT_FALSE(w.model.slotThread[2]);
    EXPECT_FALSE(w.model.slotThread[3]);
    EXPECT_EQ(w.noticeCount, 0);
    EXPECT_TRUE(FilesStartingWith(f.tree.Path("html"), "VLMT_").empty());
    // The stopped surveys still wrote well-formed result files.
    for (const char* cell : {"11", "21"}) {
        const std::vector<std::string> lines =
            WindowFixture::ReadProgramFile(f.basePath + "_" + cell + ".vmr");
        EXPECT_GE(lines.size(), 2u) << cell;
    }

    // While none runs, it starts every slot that lists a folder.
    QTest::mouseClick(w.BTexec, Qt::LeftButton);
    EXPECT_TRUE(w.model.slotThread[1] && w.model.slotThread[2] && w.model.slotThread[3]);
    EXPECT_FALSE(w.model.slotThread[4]);
    EXPECT_EQ(w.model.slotRow[4], kIdleRow);
}

TEST(SurveySlots, ProgressTipsMoveBetweenPolls) {
    WindowFixture f;
    f.tree.MakeFolder("a");
    f.tree.MakeFile("a/f", 10);
    f.WriteSettings({"SURVEY11=" + f.tree.Path("a")});
    HeldWindow& w = f.OpenHeld();
    QTest::mouseClick(w.BTexec1, Qt::LeftButton);
    EXPECT_EQ(Utf8(w.PBexec1->toolTip()), "フォルダ 0 ／ ファイル 0");
    // The tips refresh every 500 ms, so the wait of 1500 ms below leaves room for more than one
    // round.
    EXPECT_EQ(w.TMtips->interval(), 500);
    w.TMtimer->stop(); // no poll from here on: only the tips' own timer can move them
    w.Release();
    EXPECT_TRUE(
        WaitFor([&w] { return Utf8(w.PBexec1->toolTip()) == "フォルダ 1 ／ ファイル 1"; }, 1500));
    // Tick works with TMtimer stopped; with no survey left, the tips' timer has to stop as well.
    Tick(w);
    EXPECT_FALSE(w.TMtips->isActive());
}

TEST(SurveySlots, TheTipOfABarUnderTheRestingPointerFollowsTheCounts) {
    WindowFixture f;
    f.tree.MakeFolder("a");
    f.tree.MakeFile("a/f", 10);
    f.WriteSettings({"SURVEY11=" + f.tree.Path("a")});
    HeldWindow& w = f.OpenHeld();
    // The pointer rests where the bar will show, and the slot starts by its key.
    QCursor::setPos(w.PBexec1->mapToGlobal(w.PBexec1->rect().center()));
    QTest::keyClick(w.SGlist1, Qt::Key_F1);
    ASSERT_TRUE(w.model.slotThread[1]);
    // The tip has to come up first, with the survey held at 0 and 0. Setting a widget's tip text
    // does not change a tip already on the screen, so the second wait shows that the visible one
    // is refreshed too.
    EXPECT_TRUE(WaitFor(
        [] {
            return QToolTip::isVisible() && Utf8(QToolTip::text()) == "フォルダ 0 ／ ファイル 0";
        },
        3000));
    w.TMtimer->stop(); // no poll from here on
    w.Release();
    EXPECT_TRUE(WaitFor(
        [] {
            return QToolTip::isVisible() && Utf8(QToolTip::text()) == "フォルダ 1 ／ ファイル 1";
        },
        3000));
    Tick(w);
    // The tip and the pointer are shared by the whole process, so both are put away, or a tip
    // could come up in a later test.
    QToolTip::hideText();
    QCursor::setPos(w.mapToGlobal(QPoint(-50, -50)));
}

TEST(SurveySlots, FunctionKeysRunOnlyEnabledButtons) {
    WindowFixture f;
    f.WriteSettings({"SURVEY11=" + f.tree.Root(), "SURVEY21=" + f.tree.Root()});
    TFMmain& w = f.Open();
    QTest::keyClick(w.SGlist1, Qt::Key_F3); // slot 3 lists nothing
    EXPECT_FALSE(w.model.slotThread[3]);
    EXPECT_EQ(w.model.slotRow[3], kIdleRow);
    // Modifiers held down do not matter.
    QTest::keyPress(w.PLsets, Qt::Key_Shift);
    QTest::keyClick(w.PLsets, Qt::Key_F2, Qt::ShiftModifier);
    QTest::keyRelease(w.PLsets, Qt::Key_Shift);
    EXPECT_TRUE(w.model.slotThread[2]);
    EXPECT_FALSE(w.model.slotThread[1]);
    Tick(w);
    QTest::keyClick(w.BTexec, Qt::Key_F5);
    EXPECT_TRUE(w.model.slotThread[1] && w.model.slotThread[2]);
    Tick(w);
    EXPECT_FALSE(w.model.slotThread[1] || w.model.slotThread[2]);

    // A folder still being typed into a cell is taken by its slot's key.
    const QRect cell = w.SGlist4->visualItemRect(w.SGlist4->item(0, 0));
    // The double click opens the cell's editor, which takes the focus from the grid.
    QTest::mouseClick(w.SGlist4->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w.SGlist4->viewport(), Qt::LeftButton, {}, cell.center());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, w.SGlist4);
    QTest::keyClicks(editor, QString::fromStdString(f.tree.Root()));
    // Slot 4 lists nothing up to here, so its button is disabled. The key therefore has to commit
    // the editor's text first and look at the button after that.
    QTest::keyClick(editor, Qt::Key_F4);
    EXPECT_TRUE(w.model.slotThread[4]);
    Tick(w);
}

TEST(SurveySlots, OneQuickPressAndReleaseIsOneRequest) {
    WindowFixture f;
    f.WriteSettings({"SURVEY11=" + f.tree.Root(), "SURVEY21=" + f.tree.Root(),
                     "SURVEY31=" + f.tree.Root(), "SURVEY41=" + f.tree.Root()});
    HeldWindow& w = f.OpenHeld();
    // Sent at once by the test, or queued one after the other as the window system delivers
    // a real key press and its release.
    const auto pressAndRelease = [&w](Qt::Key key, bool queued) {
        // Looked up anew for each press, since an open editor holds the focus in place of the
        // grid.
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &w;
        if (!queued) {
            QTest::keyPress(target, key);
            QTest::keyRelease(target, key);
            return;
        }
        // postEvent takes ownership of the event and deletes it after delivery, hence new;
        // qWait(0) then lets both be handled in order.
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
        QTest::qWait(0);
    };
    for (bool queued : {false, true}) {
        for (bool editing : {false, true}) {
            for (Qt::Key key : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5}) {
                SCOPED_TRACE(std::string(queued ? "queued" : "sent") +
                             (editing ? ", editing, F" : ", F") +
                             std::to_string(key - Qt::Key_F1 + 1));
                // Qt numbers the function keys in sequence, so F3 gives 3; F5 stands for every
                // slot, and all four list a folder.
                const auto asked = [key](int slot) {
                    return key == Qt::Key_F5 || slot == key - Qt::Key_F1 + 1;
                };
                if (editing) {
                    w.SGlist1->setFocus();
                    // Grid row 7 is the empty eighth row. Editing it without typing adds no
                    // folder, so a run still starts at row 1.
                    w.SGlist1->setCurrentCell(7, 0);
                    w.SGlist1->editItem(w.SGlist1->item(7, 0));
                    ASSERT_TRUE(w.SGlist1->isAncestorOf(QApplication::focusWidget()));
                }
                pressAndRelease(key, queued); // one start
                // Were the release taken as a second request, it would count as a stop and the row
                // would already be kIdleRow here.
                for (int slot = 1; slot <= 4; ++slot) {
                    EXPECT_EQ(w.model.slotRow[slot], asked(slot) ? 1 : kIdleRow) << slot;
                    EXPECT_EQ(static_cast<bool>(w.model.slotThread[slot]), asked(slot)) << slot;
                }
                pressAndRelease(key, queued); // one stop, pending while the survey is held
                for (int slot = 1; slot <= 4; ++slot) {
                    EXPECT_EQ(w.model.slotRow[slot], kIdleRow) << slot;
                    EXPECT_EQ(static_cast<bool>(w.model.slotThread[slot]), asked(slot)) << slot;
                }
                // Ends the held surveys so that the next round starts from four idle slots.
                w.Release();
                Tick(w);
                for (int slot = 1; slot <= 4; ++slot)
                    EXPECT_FALSE(w.model.slotThread[slot]) << slot;
            }
        }
    }
}

TEST(SurveySlots, AHeldKeyIsOneRequest) {
    WindowFixture f;
    f.WriteSettings({"SURVEY11=" + f.tree.Root(), "SURVEY21=" + f.tree.Root()});
    HeldWindow& w = f.OpenHeld();
    for (Qt::Key key : {Qt::Key_F1, Qt::Key_F5}) {
        SCOPED_TRACE(key == Qt::Key_F1 ? "F1" : "F5");
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &w;
        // As X delivers a held key: the press, then a release and a press of one time stamp
        // for each repeat, marked as repeats by Qt only when it read both at once; then the
        // last release.
        ulong now = 1000;
        // sendEvent delivers at once and does not take ownership, so an event on the stack will
        // do. The time stamp is set by hand, because a repeat without Qt's mark shows itself by
        // its release and press sharing one time.
        const auto send = [target, key](QEvent::Type type, bool marked, ulong at) {
            QKeyEvent event(type, key, Qt::NoModifier, QString(), marked);
            event.setTimestamp(at);
            QCoreApplication::sendEvent(target, &event);
        };
        send(QEvent::KeyPress, false, now);
        // Rounds 0, 2 and 4 are marked and 1, 3 and 5 are not, at times 1040 to 1240 in steps of
        // 40. The last release comes 20 later with no press beside it.
        for (int repeat = 0; repeat < 6; ++repeat) {
            now += 40;
            send(QEvent::KeyRelease, repeat % 2 == 0, now);
            send(QEvent::KeyPress, repeat % 2 == 0, now);
        }
        send(QEvent::KeyRelease, false, now + 20);
        EXPECT_TRUE(w.model.slotThread[1]);
        // A repeat taken as a new press would have asked for a stop and set this to kIdleRow.
        EXPECT_EQ(w.model.slotRow[1], 1);
        EXPECT_EQ(static_cast<bool>(w.model.slotThread[2]), key == Qt::Key_F5);
        w.Release();
        Tick(w);
    }
}

TEST(SurveySlots, AClickRightAfterTypingAFolderTakesItFirst) {
    for (bool allSlots : {false, true}) {
        SCOPED_TRACE(allSlots ? "all-slots button" : "slot's button");
        WindowFixture f;
        TFMmain& w = f.Open();
        QPushButton* button = allSlots ? w.BTexec : w.BTexec4;
        // Disabled, since no slot lists a folder yet. The click below is aimed at a button in this
        // state, so the typed text must be committed and the button enabled before the click is
        // judged.
        EXPECT_FALSE(button->isEnabled());
        const QRect cell = w.SGlist4->visualItemRect(w.SGlist4->item(0, 0));
        QTest::mouseClick(w.SGlist4->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(w.SGlist4->viewport(), Qt::LeftButton, {}, cell.center());
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, w.SGlist4);
        QTest::keyClicks(editor, QString::fromStdString(f.tree.Root()));
        QTest::mouseClick(button, Qt::LeftButton); // no Return, no Tab first
        EXPECT_TRUE(w.model.slotThread[4]);
        EXPECT_EQ(w.model.slotRow[4], 1);
        Tick(w);
    }
}

TEST(SurveySlots, TypedCellsCountAsTypedUntilTheNextCollect) {
    WindowFixture f;
    f.tree.MakeFolder("Sub");
    TFMmain& w = f.Open();
    EXPECT_FALSE(w.BTexec4->isEnabled());
    // Grid row 2 is row 3 in the model, hence surveyPath[4][3] and slotRow 3 below.
    const QRect cell = w.SGlist4->visualItemRect(w.SGlist4->item(2, 0));
    QTest::mouseClick(w.SGlist4->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w.SGlist4->viewport(), Qt::LeftButton, {}, cell.center());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, w.SGlist4);
    const std::string typed = "  " + f.tree.Path("Sub") + " ";
    QTest::keyClicks(editor, QString::fromStdString(typed));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(0); // the grid takes the edit on its next event pass
    // The model takes the text exactly as typed, blanks included, and that is enough to enable the
    // button.
    EXPECT_EQ(w.model.settings.surveyPath[4][3], BytesToText(typed));
    EXPECT_EQ(Utf8(w.BTexec4->text()), "F4実行");
    EXPECT_TRUE(w.BTexec4->isEnabled());

    // Starting the slot puts the cell in normal form: the blanks go and the final slash is added.
    QTest::mouseClick(w.BTexec4, Qt::LeftButton);
    EXPECT_EQ(Utf8(w.SGlist4->item(2, 0)->text()), f.tree.Path("Sub/"));
    EXPECT_EQ(w.model.slotRow[4], 3);
    Tick(w);
}

TEST(SurveySlots, HiddenWindowComesBackOrQuitsWhenAllSlotsAreDone) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool hidden;
        bool shownAfter;
        bool ended;
    };
    // The first flag is the state while the survey runs, the other two hold after it. QUIT ends
    // the program if the window was hidden, so with HIDE=0 it stays open; with neither BACK nor
    // QUIT it stays hidden and does not end.
    const std::vector<Case> cases = {
        {"come back", {"HIDE=1", "BACK=1", "QUIT=0"}, true, true, false},
        {"quit", {"HIDE=1", "BACK=0", "QUIT=1"}, true, false, true},
        {"quit, but the window stays shown", {"HIDE=0", "BACK=0", "QUIT=1"}, false, true, false},
        {"neither", {"HIDE=1", "BACK=0", "QUIT=0"}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture f;
        std::vector<std::string> settings = c.options;
        settings.push_back("SURVEY11=" + f.tree.Root());
        f.WriteSettings(settings);
        TFMmain& w = f.Open();
        ASSERT_FALSE(w.WindowHidden());
        QTest::mouseClick(w.BTexec1, Qt::LeftButton);
        EXPECT_EQ(w.WindowHidden(), c.hidden);
        Tick(w);
        EXPECT_EQ(!w.WindowHidden(), c.shownAfter);
        EXPECT_EQ(f.ended, c.ended);
        // Quitting without a click on close saves the settings too, all 52 lines of them.
        if (c.ended) {
            EXPECT_EQ(f.ReadSettings().size(), 52u);
        }
    }
}

TEST(SurveySlots, AutoRunWithNothingListedHidesAndQuitsOrComesBack) {
    for (bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "come back");
        WindowFixture f;
        f.WriteSettings(
            {"AUTO=1", "HIDE=1", quit ? "QUIT=1" : "QUIT=0", quit ? "BACK=0" : "BACK=1"});
        TFMmain& w = f.Open();
        EXPECT_TRUE(w.TMgo->isActive());
        // With QUIT=1 the window is hidden as soon as it opens; with BACK=1 it is not, although
        // HIDE=1 is set in both.
        EXPECT_EQ(w.WindowHidden(), quit);
        // The start timer stops once the auto-run has come. As no slot lists a folder there is
        // nothing to wait for, and the program either ends or stays with its window shown.
        ASSERT_TRUE(WaitFor([&] { return !w.TMgo->isActive(); }, 3000));
        EXPECT_EQ(f.ended, quit);
        EXPECT_EQ(w.WindowHidden(), quit);
    }
}
