/*
 * Drives the main window with simulated clicks and pointer moves, then checks its layout, folder
 * picking, hints, hiding and closing. Each test builds its own WindowFixture, writes settings and
 * folders through it, and only then opens the window, so the window starts from them. A modal
 * dialog blocks the call that opens it, so the answer to it is set up beforehand through
 * OnNextModal and what it recorded is read once that call returns. Survey cells are numbered slot
 * then row, both from 1, while the grids' own rows count from 0.
 */
#include "tests/window/WindowFixture.h"

#include "app/CpuItemDelegate.h"
#include "app/SettingRecord.h"
#include "platform/NameCodec.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Picks `folder` in the folder picker that is about to open, or cancels it when empty.
void PickInNextPicker(const std::string& folder, std::string* prompt) {
    // The handler runs after this function has returned, so the folder is held by copy, while the
    // string behind prompt must outlive the dialog.
    OnNextModal([folder, prompt](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // A failed ASSERT returns from the handler only; the test that set it up carries on.
        ASSERT_NE(dialog, nullptr);
        *prompt = Utf8(dialog->windowTitle());
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
        if (folder.empty()) {
            dialog->reject();
            return;
        }
        // QFileDialog keeps accept protected, so the call below goes through QDialog, where it is
        // public; being virtual, it still runs the file dialog's own acceptance of the folder set
        // here.
        dialog->setDirectory(QString::fromStdString(folder));
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Answers the next message box with the given button and stores title, question and the Yes and No
// captions in text, joined by "|", so that one comparison covers them all. The texts are taken
// before the click, which ends the dialog.
void AnswerQuestion(QMessageBox::StandardButton answer, std::string* text) {
    OnNextModal([answer, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        *text = Utf8(box->windowTitle()) + "|" + Utf8(box->text()) + "|" +
                Utf8(box->button(QMessageBox::Yes)->text()) + "|" +
                Utf8(box->button(QMessageBox::No)->text());
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        box->button(answer)->click();
    });
}

} // namespace

TEST(MainWindow, ControlsSitInTheirPlacesWithTheirTexts) {
    WindowFixture f;
    TFMmain& w = f.Open();
    EXPECT_EQ(w.size(), QSize(620, 260));
    EXPECT_EQ(w.SGlist2->geometry(), QRect(107, 32, 104, 224));
    EXPECT_EQ(w.CBexec3->geometry(), QRect(212, 207, 100, 22));
    // The progress bar takes the processor box's place, one pixel shorter: 100 by 21 at (212, 207)
    // against 100 by 22.
    EXPECT_EQ(w.PBexec3->geometry(), w.CBexec3->geometry().adjusted(0, 0, 0, -1));
    EXPECT_EQ(w.BTexec4->geometry(), QRect(314, 229, 102, 25));
    EXPECT_EQ(w.PLsets->geometry(), QRect(420, 3, 197, 254));
    EXPECT_EQ(w.BThide->geometry(), QRect(2, 226, 192, 25));
    EXPECT_EQ(Utf8(w.SGlist3->horizontalHeaderItem(0)->text()), "スレッド３");
    EXPECT_EQ(Utf8(w.CBexec2->toolTip()), "スレッド２を実行するCPUを選択する");
    EXPECT_EQ(Utf8(w.BTsurv->text()), "計測パス(&M)");
    EXPECT_EQ(Utf8(w.EDpath->placeholderText()), "フォルダを設定");
    // The label shows whole, its access key's underline included, just above its box.
    EXPECT_GE(w.LLpath->height(), w.LLpath->sizeHint().height());
    EXPECT_GE(w.LLpath->width(), w.LLpath->sizeHint().width());
    EXPECT_LE(w.LLpath->geometry().bottom(), w.EDpath->geometry().top());
    EXPECT_GE(w.LLpath->geometry().top(), w.BTsurv->geometry().bottom());
    EXPECT_EQ(w.SGlist1->textElideMode(), Qt::ElideMiddle);
    // Timer intervals are in milliseconds: two seconds and one second.
    EXPECT_EQ(w.TMtimer->interval(), 2000);
    EXPECT_EQ(w.TMgo->interval(), 1000);
    // The processors sit one level under "自動", pictures 3 to 6 in turn.
    EXPECT_EQ(Utf8(w.CBexec1->itemText(0)), "自動");
    EXPECT_EQ(w.CBexec1->itemData(0, CpuItemDelegate::kIndentRole).toInt(), 0);
    // Entry 0 is the automatic choice, so an entry's index is its processor number. The count
    // comes from the model, which lets the test hold on machines with any number of processors.
    for (int n = 1; n <= w.model.cpuCount; ++n) {
        EXPECT_EQ(Utf8(w.CBexec1->itemText(n)), "CPU" + std::to_string(n));
        EXPECT_EQ(w.CBexec1->itemData(n, CpuItemDelegate::kIndentRole).toInt(), 1);
        // QIcon has no equality operator, but copies of one icon share a cache key. CPU1 takes
        // picture 3, CPU4 picture 6, and CPU5 starts again at 3.
        EXPECT_EQ(w.CBexec1->itemIcon(n).cacheKey(), w.ILimg1[3 + (n - 1) % 4].cacheKey());
    }
}

TEST(MainWindow, ChoosingFoldersKeepsTheirCaseAndCancelChangesNothing) {
    WindowFixture f;
    f.tree.MakeFolder("Mixed");
    TFMmain& w = f.Open();
    // The item's rectangle is in viewport coordinates, which is why the click goes to the viewport
    // and not to the grid itself.
    const QRect cell = w.SGlist2->visualItemRect(w.SGlist2->item(3, 0));
    QTest::mouseClick(w.SGlist2->viewport(), Qt::LeftButton, {}, cell.center());
    // The button clicked next has no cell of its own: the folder goes to the grid focused last, at
    // the row clicked in it.
    EXPECT_EQ(w.focusedGrid, w.SGlist2);

    std::string prompt;
    PickInNextPicker(f.tree.Path("Mixed"), &prompt);
    QTest::mouseClick(w.BTsurv, Qt::LeftButton);
    EXPECT_EQ(prompt, "計測パスを選択してください。");
    EXPECT_EQ(Utf8(w.SGlist2->item(3, 0)->text()), f.tree.Path("Mixed/"));
    // The model counts slots and rows from 1, so grid row 3 of the second slot is
    // surveyPath[2][4]. The chosen folder gains a closing slash on the way in.
    EXPECT_EQ(w.model.settings.surveyPath[2][4], BytesToText(f.tree.Path("Mixed/")));
    EXPECT_EQ(Utf8(w.BTexec2->text()), "F2実行");
    // Clicking the button must hand the focus back to the grid.
    EXPECT_EQ(w.focusWidget(), w.SGlist2);

    // An empty folder makes the handler cancel, and the path chosen before must stay.
    PickInNextPicker("", &prompt);
    QTest::mouseClick(w.BTsurv, Qt::LeftButton);
    EXPECT_EQ(Utf8(w.SGlist2->item(3, 0)->text()), f.tree.Path("Mixed/"));

    PickInNextPicker(f.tree.Path("Mixed"), &prompt);
    // The button in the path box is an action, so it is triggered directly instead of clicked.
    w.EDpathButton->trigger();
    EXPECT_EQ(prompt, "HTMLの保存パスを選択してください。");
    EXPECT_EQ(Utf8(w.EDpath->text()), f.tree.Path("Mixed/"));
    PickInNextPicker("", &prompt);
    w.EDpathButton->trigger();
    EXPECT_EQ(Utf8(w.EDpath->text()), f.tree.Path("Mixed/"));
}

TEST(MainWindow, HintOfAGridIsTheFullPathUnderThePointer) {
    WindowFixture f;
    f.WriteSettings({"SURVEY31=/a/very/long/folder/path/that/does/not/fit/"});
    TFMmain& w = f.Open();
    const QRect cell = w.SGlist3->visualItemRect(w.SGlist3->item(0, 0));
    QTest::mouseMove(w.SGlist3->viewport(), cell.center());
    EXPECT_EQ(Utf8(w.SGlist3->toolTip()), "/a/very/long/folder/path/that/does/not/fit/");
    // Eighteen pixels lower the pointer has left the filled cell, and the old path must not linger
    // as the hint.
    QTest::mouseMove(w.SGlist3->viewport(), cell.center() + QPoint(0, 18));
    EXPECT_TRUE(w.SGlist3->toolTip().isEmpty());
}

TEST(MainWindow, HidingWithoutATrayMinimisesAndTheTrayClickBringsItBack) {
    WindowFixture f;
    TFMmain& w = f.Open();
    QTest::mouseClick(w.BThide, Qt::LeftButton);
    EXPECT_TRUE(w.WindowHidden());
    EXPECT_TRUE(w.isMinimized() || !QSystemTrayIcon::isSystemTrayAvailable());
    // The handler is called directly, so the test needs no real tray icon.
    w.TItrayClick();
    EXPECT_FALSE(w.WindowHidden());
    w.TItrayClick(); // a visible window stays as it is
    EXPECT_FALSE(w.WindowHidden());
}

TEST(MainWindow, ClosingWhileSurveysRunAsksAndYesStopsThemInOrder) {
    WindowFixture f;
    f.tree.MakeFolder("html");
    f.WriteSettings({"PATH=" + f.tree.Path("html/"), "SURVEY11=" + f.tree.Path("html")});
    HeldWindow& w = f.OpenHeld();
    QTest::mouseClick(w.BTexec1, Qt::LeftButton);
    // Without a survey in the slot, closing would have nothing to ask about.
    ASSERT_TRUE(w.model.slotThread[1]);

    std::string asked;
    AnswerQuestion(QMessageBox::No, &asked);
    // close() returns false when the window refuses to close, here because the answer was No.
    EXPECT_FALSE(w.close());
    // Qt's own buttons speak Japanese too.
    EXPECT_EQ(asked, "Volumetra|計測を中止して終了しますか？|はい(&Y)|いいえ(&N)");
    EXPECT_FALSE(f.ended);
    EXPECT_TRUE(w.model.slotThread[1]);
    EXPECT_TRUE(w.isVisible());

    w.Release(); // ended or stopped by the close, the result file is written either way
    AnswerQuestion(QMessageBox::Yes, &asked);
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(f.ended);
    EXPECT_FALSE(w.model.slotThread[1]);
    EXPECT_GE(WindowFixture::ReadProgramFile(f.basePath + "_11.vmr").size(), 2u);
    // A report folder is set, yet a survey cut off by closing leaves its result file and no report
    // page.
    EXPECT_TRUE(FilesStartingWith(f.tree.Path("html"), "VLMT_").empty());
    EXPECT_EQ(f.ReadSettings().size(), 52u);
}

// Takes the signal in three situations: nothing open, the close question open, and the folder
// picker open. In each the window must close, leave no dialog behind and save its settings. The
// trace shows the situation as 0, 1 or 2, in the order of the enum.
TEST(MainWindow, ASignalClosesWithoutAskingAndSavesWhateverShows) {
    enum class Showing { Nothing, CloseQuestion, FolderPicker };
    for (Showing showing : {Showing::Nothing, Showing::CloseQuestion, Showing::FolderPicker}) {
        SCOPED_TRACE(static_cast<int>(showing));
        WindowFixture f;
        f.WriteSettings({"SURVEY11=" + f.tree.Root(), "ADDT=1", "BACK=1", "QUIT=0"});
        HeldWindow& w = f.OpenHeld();
        // The picker cannot open while a survey runs.
        const bool surveying = showing != Showing::FolderPicker;
        if (surveying) {
            QTest::mouseClick(w.BTexec1, Qt::LeftButton);
            ASSERT_TRUE(w.model.slotThread[1]);
            w.Release();
        }
        if (showing == Showing::Nothing) {
            w.CloseBySignal();
        } else {
            // The signal arrives from inside the dialog's own event loop, so the dialog has to end
            // before the close() or click that opened it can return.
            OnNextModal([&w](QWidget*) { w.CloseBySignal(); });
            if (showing == Showing::CloseQuestion)
                w.close(); // the title bar's close, which asks
            else
                QTest::mouseClick(w.BTsurv, Qt::LeftButton);
        }
        EXPECT_TRUE(f.ended);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_FALSE(w.model.slotThread[1]);
        // The folder picker case starts no survey, so it has no result file to look for.
        if (surveying) {
            EXPECT_GE(WindowFixture::ReadProgramFile(f.basePath + "_11.vmr").size(), 2u);
        }
        const std::vector<std::string> saved = f.ReadSettings();
        ASSERT_EQ(saved.size(), 52u);
        // The seventh line still holds the value written before the window opened, so the save
        // kept the loaded settings.
        EXPECT_EQ(saved[6], "ADDT=1");
    }
}
