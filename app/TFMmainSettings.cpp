// The settings between the record and the window's controls.
#include "app/TFMmain.h"

#include "app/QtText.h"
#include "app/SettingRecord.h"
#include "support/PathHelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>

#include <algorithm>

// Carries the settings between the record in `model` and the window's controls, one method for
// each direction. Both pass every folder through `NormalFolder` and put the result into record and
// control alike, so the two sides agree afterwards. Slots count from 1 to 4 and rows from 1 to 8
// throughout. The run handlers in the slots' code collect before they poll, because the poll reads
// its folders from the record and not from the cells.
void TFMmain::ApplySettings() {
    SettingRecord& s = model.settings;
    s.htmlPath = NormalFolder(s.htmlPath);
    EDpath->setText(ToQString(s.htmlPath));

    CHopen->setChecked(s.openTree != 0);
    CHaddd->setChecked(s.addDate != 0);
    CHaddt->setChecked(s.addTime != 0);
    CHauto->setChecked(s.autoRun != 0);
    CHmemo->setChecked(s.notifyDone != 0);
    CHhide->setChecked(s.hideOnRun != 0);
    // One radio group: with both on the later one wins, with both off neither shows.
    whenDone_->setExclusive(false);
    // An exclusive group refuses to uncheck its checked button, so exclusivity comes back only
    // after both are set.
    RBback->setChecked(s.backWhenDone != 0 && s.quitWhenDone == 0);
    RBquit->setChecked(s.quitWhenDone != 0);
    whenDone_->setExclusive(true);

    for (int32_t slot = 1; slot <= 4; ++slot) {
        slotCpuBox[slot]->setCurrentIndex(s.cpuChoice[slot]);
        for (int32_t row = 1; row <= 8; ++row) {
            const Text p = NormalFolder(s.surveyPath[slot][row]);
            s.surveyPath[slot][row] = p;
            SetCellText(slotGrid[slot], row, p);
        }
    }

    const QRect screen = QGuiApplication::primaryScreen() != nullptr
                             ? QGuiApplication::primaryScreen()->geometry()
                             : QRect(0, 0, 640, 480);
    // Off the screen on an axis: 4 on that axis.
    const int x = s.left < 0 || s.left > screen.width() - 8 ? 4 : s.left;
    // On a screen 480 high the limit is 470: a stored top of 470 stays, 471 becomes 4.
    const int y = s.top < 0 || s.top > screen.height() - 10 ? 4 : s.top;
    move(x, y);
    update();
}

void TFMmain::CollectSettings() {
    SettingRecord& s = model.settings;
    CommitOpenEdits();
    // `pos()` counts the window frame in, as `move()` does, so a saved position comes back without
    // drift.
    s.left = pos().x();
    s.top = pos().y();
    // A folder: the report's name is put after it.
    s.htmlPath = NormalFolder(FromQString(EDpath->text()));
    // `setText` moves the cursor to the end and drops the undo history, so an unchanged path is
    // left alone.
    if (EDpath->text() != ToQString(s.htmlPath)) EDpath->setText(ToQString(s.htmlPath));
    s.openTree = CHopen->isChecked() ? 1 : 0;
    s.addDate = CHaddd->isChecked() ? 1 : 0;
    s.addTime = CHaddt->isChecked() ? 1 : 0;
    s.autoRun = CHauto->isChecked() ? 1 : 0;
    s.notifyDone = CHmemo->isChecked() ? 1 : 0;
    s.hideOnRun = CHhide->isChecked() ? 1 : 0;
    s.backWhenDone = RBback->isChecked() ? 1 : 0;
    s.quitWhenDone = RBquit->isChecked() ? 1 : 0;

    for (int32_t slot = 1; slot <= 4; ++slot) {
        // No selection counts as automatic.
        s.cpuChoice[slot] = std::max(slotCpuBox[slot]->currentIndex(), 0);
        for (int32_t row = 1; row <= 8; ++row) {
            const Text p = NormalFolder(CellText(slotGrid[slot], row));
            SetCellText(slotGrid[slot], row, p);
            s.surveyPath[slot][row] = p;
        }
    }
    update();
}
