// The main window: four survey slots on the left, the settings panel on the right, a tray
// icon, and the poll that schedules the surveys.
#pragma once

#include "app/SlotModel.h"
#include "platform/Text.h"

#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class FolderSurvey;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSystemTrayIcon;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QUrl;

class TFMmain : public QWidget {
    Q_OBJECT

  public:
    // `basePath` names the settings and result files; `arguments` are the command-line words
    // after the program name, Qt's own already taken out.
    TFMmain(const Text& basePath, const std::vector<Text>& arguments);
    ~TFMmain() override;

    // Shows the window as the program starts, unless it starts hidden for an auto-run.
    void ShowAtStart();
    // A close asked for by a signal: no question, settings saved.
    void CloseBySignal();
    // Hidden, or minimised where there is no tray to bring it back from.
    bool WindowHidden() const;

    // The controls, named as the program knows them.
    QPushButton* BTexec = nullptr;
    QTableWidget* SGlist1 = nullptr;
    QTableWidget* SGlist2 = nullptr;
    QTableWidget* SGlist3 = nullptr;
    QTableWidget* SGlist4 = nullptr;
    QComboBox* CBexec1 = nullptr;
    QComboBox* CBexec2 = nullptr;
    QComboBox* CBexec3 = nullptr;
    QComboBox* CBexec4 = nullptr;
    QProgressBar* PBexec1 = nullptr;
    QProgressBar* PBexec2 = nullptr;
    QProgressBar* PBexec3 = nullptr;
    QProgressBar* PBexec4 = nullptr;
    QPushButton* BTexec1 = nullptr;
    QPushButton* BTexec2 = nullptr;
    QPushButton* BTexec3 = nullptr;
    QPushButton* BTexec4 = nullptr;
    QFrame* PLsets = nullptr;
    QLabel* PLcapt = nullptr;
    QPushButton* BTsurv = nullptr;
    QLabel* LLpath = nullptr;
    QLineEdit* EDpath = nullptr;
    QAction* EDpathButton = nullptr;
    QCheckBox* CHopen = nullptr;
    QCheckBox* CHaddd = nullptr;
    QCheckBox* CHaddt = nullptr;
    QCheckBox* CHauto = nullptr;
    QCheckBox* CHmemo = nullptr;
    QCheckBox* CHhide = nullptr;
    QRadioButton* RBback = nullptr;
    QRadioButton* RBquit = nullptr;
    QPushButton* BThide = nullptr;
    QTimer* TMtimer = nullptr;
    QTimer* TMgo = nullptr;
    QTimer* TMtips = nullptr; // refreshes the progress tool tips while surveys run
    QSystemTrayIcon* TItray = nullptr;
    std::array<QIcon, 7> ILimg1;
    // Each slot's controls, indexed by slot 1..4 directly; element 0 stays empty.
    QTableWidget* slotGrid[5] = {};
    QComboBox* slotCpuBox[5] = {};
    QProgressBar* slotBar[5] = {};
    QPushButton* slotButton[5] = {};
    QTableWidget* focusedGrid = nullptr; // the grid that last had the focus

    // The settings and the slots' surveys.
    SlotModel model;

    // The last notice of a finished survey and how many were shown.
    QString lastNotice;
    int noticeCount = 0;

    // Start and window handlers.
    void FormCreate();
    void FormCloseQuery(bool& canClose);
    void FormClose();
    void FormKeyDown(int key);
    void BThideClick();
    void TItrayClick();
    void BTsurvClick();
    void EDpathLeftButtonClick();
    void SGlist1Enter(QTableWidget* grid);
    void SGlist1MouseMove(QTableWidget* grid, const QModelIndex& cell);
    void CHautoClick();
    // A question with Yes and No; true for Yes.
    static int AskYesNo(QWidget* owner, const QString& text, int flags);

    // Scheduling of the survey slots.
    std::unique_ptr<FolderSurvey> StartSurvey(int32_t slot, int32_t row);
    std::unique_ptr<FolderSurvey> FreeSurvey(std::unique_ptr<FolderSurvey> survey);
    // Starts a prepared survey's thread (std::system_error when none can be had). A window
    // that drives surveys by hand can hold one back here, a stop then reaching it first.
    virtual void LaunchSurvey(FolderSurvey& survey);
    void TMtimerTimer();
    void BTexec1Click(QPushButton* button);
    void BTexecClick();
    void TMgoTimer();
    void SGlistSetEditText(QTableWidget* grid, int32_t column, int32_t row, const Text& value);
    void RefreshSlots();

    // The menu of a slot's row (1-8): its last report and that report's map page, each opened
    // in the desktop's browser and enabled only while its file is there. The caller owns it.
    QMenu* RowMenu(int32_t slot, int32_t row);
    // The row's last report: the one written in this run, else the newest in the HTML folder;
    // empty when there is none.
    Text LastReport(int32_t slot, int32_t row) const;
    // Hands a page to the desktop's browser. A test window catches it instead.
    virtual void OpenPage(const QUrl& page);

    // The settings between the record and the controls.
    void ApplySettings();
    void CollectSettings();

  signals:
    // The window has closed for good: the program should end.
    void Ended();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The key press last seen, its key and the widget it was delivered to.
    const QEvent* lastKeyPress_ = nullptr;
    int lastKey_ = 0;
    QPointer<QWidget> lastKeyWidget_;
    // The key last released and when, to tell the repeats of a held key.
    int releasedKey_ = 0;
    quint64 releasedAt_ = 0;
    void BuildControls();
    QTableWidget* MakeGrid(int slot, int left);
    void SetCellText(QTableWidget* grid, int32_t row, const Text& text);
    Text CellText(QTableWidget* grid, int32_t row) const;
    void CommitOpenEdits();
    void StopSurveys();
    void FillCpuBoxes();
    void ShowNotice(const QString& text);
    // Puts the counts into the tool tips; `offerTips` also shows a running slot's tip where the
    // pointer rests on its bar.
    void ShowProgress(bool offerTips = false);
    void FollowTip(int32_t slot, const QString& tip, bool offer);

    Text basePath_;
    std::vector<Text> arguments_;
    bool trayAvailable_ = false;
    bool settingCells_ = false;
    bool closingBySignal_ = false;
    bool askingToClose_ = false; // the close question shows
    bool closed_ = false;
    QButtonGroup* whenDone_ = nullptr;
    QStringList slotOutcome_[5]; // per slot, what became of the surveys of its last run
    QString cpuHint_[5];
    bool tipOffered_[5] = {}; // per slot, its tip was shown since the pointer came to rest
};
