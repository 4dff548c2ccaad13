#include "app/TFMmain.h"

#include "app/ChooseFolder.h"
#include "app/CpuItemDelegate.h"
#include "app/HistoryRecording.h"
#include "app/QtText.h"
#include "app/SettingRecord.h"
#include "app/SettingsFile.h"
#include "platform/Processors.h"
#include "run/FolderSurvey.h"
#include "support/PathHelpers.h"
#include "support/TextHelpers.h"
#include "support/Version.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <utility>

namespace {

const char* const kUiFont = "Noto Sans CJK JP";
const char* const kButtonFont = "Noto Sans Mono CJK JP";
constexpr int kFontPixels = 12;

QFont MakeFont(const char* family, bool bold) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(kFontPixels);
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

const char16_t* const kGridHeadings[5] = {u"", u"スレッド１", u"スレッド２", u"スレッド３",
                                          u"スレッド４"};
const char16_t* const kWideDigits[5] = {u"", u"１", u"２", u"３", u"４"};

QPushButton* MakeButton(QWidget* parent, const QString& name, QRect place, const QString& text,
                        const QString& hint, const QIcon& icon, const QFont& font) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    button->setToolTip(hint);
    button->setIcon(icon);
    button->setFont(font);
    return button;
}

// Qt's own texts (the buttons of the question, the folder picker) in Japanese like the rest,
// where the system has Qt's translations; English otherwise.
void LoadQtTranslations() {
    static QTranslator* translator = nullptr;
    if (translator != nullptr) return;
    translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_ja"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

} // namespace

TFMmain::TFMmain(const Text& basePath, const std::vector<Text>& arguments)
    : basePath_(basePath), arguments_(arguments) {
    LoadQtTranslations();
    BuildControls();
    FormCreate();
}

TFMmain::~TFMmain() {
    qApp->removeEventFilter(this);
    // A window torn down without a close still owns its surveys.
    StopSurveys();
}

QTableWidget* TFMmain::MakeGrid(int slot, int left) {
    auto* grid = new QTableWidget(8, 1, this);
    grid->setObjectName(QStringLiteral("SGlist%1").arg(slot));
    grid->setProperty("tag", slot);
    grid->setGeometry(left, 32, 104, 224);
    grid->setFont(MakeFont(kUiFont, true));
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setMinimumSectionSize(1);
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setMinimumSectionSize(1);
    grid->horizontalHeader()->setFixedHeight(18);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setSectionsClickable(false);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->setColumnWidth(0, 100);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setShowGrid(true);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    // A long path loses its middle; the hint shows it whole.
    grid->setTextElideMode(Qt::ElideMiddle);
    grid->setWordWrap(false);
    grid->setMouseTracking(true);
    grid->setHorizontalHeaderItem(0, new QTableWidgetItem(ToQString(kGridHeadings[slot])));
    for (int row = 0; row < 8; ++row) grid->setItem(row, 0, new QTableWidgetItem(QString()));
    grid->setCurrentCell(0, 0);

    connect(grid, &QTableWidget::itemChanged, this, [this, grid](QTableWidgetItem* item) {
        if (settingCells_) return;
        SGlistSetEditText(grid, 0, item->row() + 1, FromQString(item->text()));
    });
    connect(grid, &QAbstractItemView::entered, this,
            [this, grid](const QModelIndex& cell) { SGlist1MouseMove(grid, cell); });
    // A right click, or the menu key on the current row, offers the row's pages.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid, slot](QPoint at) {
        const QModelIndex cell = grid->indexAt(at);
        if (!cell.isValid()) return;
        QMenu* menu = RowMenu(slot, cell.row() + 1);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(grid->viewport()->mapToGlobal(at));
    });
    return grid;
}

void TFMmain::BuildControls() {
    setObjectName(QStringLiteral("FMmain"));
    trayAvailable_ = QSystemTrayIcon::isSystemTrayAvailable();
    // A tool window usually has no task-bar entry: without a tray the window is minimised to
    // hide, so it keeps an ordinary frame there to come back from.
    Qt::WindowFlags frame =
        Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    frame |= trayAvailable_ ? Qt::Tool : (Qt::Window | Qt::WindowMinimizeButtonHint);
    setWindowFlags(frame);
    setFont(MakeFont(kUiFont, false));
    setAutoFillBackground(true);

    ILimg1[0] = QIcon(QStringLiteral(":/pictures/folder.png"));
    ILimg1[2] = QIcon(QStringLiteral(":/pictures/cpu-auto.png"));
    for (int n = 0; n < 4; ++n)
        ILimg1[3 + n] = QIcon(QStringLiteral(":/pictures/cpu-%1.png").arg(n + 1));
    const QIcon appIcon(QStringLiteral(":/pictures/volumetra.png"));
    setWindowIcon(appIcon);

    const QFont buttonFont = MakeFont(kButtonFont, true);
    const QFont boldFont = MakeFont(kUiFont, true);
    const QIcon runIcon(QStringLiteral(":/pictures/run.png"));

    BTexec = MakeButton(this, QStringLiteral("BTexec"), {3, 3, 415, 25}, QString(),
                        QStringLiteral("全スレッドを実行／中止する"), runIcon, buttonFont);
    BTexec->setProperty("tag", 0);
    connect(BTexec, &QPushButton::clicked, this, [this] { BTexecClick(); });

    const int lefts[5] = {0, 4, 107, 210, 313};
    QTableWidget** grids[5] = {nullptr, &SGlist1, &SGlist2, &SGlist3, &SGlist4};
    QComboBox** boxes[5] = {nullptr, &CBexec1, &CBexec2, &CBexec3, &CBexec4};
    QProgressBar** bars[5] = {nullptr, &PBexec1, &PBexec2, &PBexec3, &PBexec4};
    QPushButton** buttons[5] = {nullptr, &BTexec1, &BTexec2, &BTexec3, &BTexec4};
    for (int slot = 1; slot <= 4; ++slot) {
        const int x = lefts[slot];
        // The lower controls, made after their grid, lie over its empty lower part.
        *grids[slot] = slotGrid[slot] = MakeGrid(slot, x);

        auto* bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("PBexec%1").arg(slot));
        bar->setProperty("tag", slot);
        bar->setGeometry(x + 2, 207, 100, 21);
        bar->setTextVisible(false);
        bar->setRange(0, 100);
        bar->setValue(0);
        *bars[slot] = slotBar[slot] = bar;

        auto* box = new QComboBox(this);
        box->setObjectName(QStringLiteral("CBexec%1").arg(slot));
        box->setGeometry(x + 2, 207, 100, 22); // in the bar's place, shown while idle
        box->setFont(boldFont);
        box->setItemDelegate(new CpuItemDelegate(box));
        cpuHint_[slot] =
            ToQString(Text(u"スレッド") + kWideDigits[slot] + u"を実行するCPUを選択する");
        box->setToolTip(cpuHint_[slot]);
        *boxes[slot] = slotCpuBox[slot] = box;

        auto* button =
            MakeButton(this, QStringLiteral("BTexec%1").arg(slot), {x + 1, 229, 102, 25}, QString(),
                       ToQString(Text(u"スレッド") + kWideDigits[slot] + u"を実行／中止する"),
                       runIcon, buttonFont);
        button->setProperty("tag", slot);
        connect(button, &QPushButton::clicked, this, [this, button] { BTexec1Click(button); });
        *buttons[slot] = slotButton[slot] = button;
    }

    PLsets = new QFrame(this);
    PLsets->setObjectName(QStringLiteral("PLsets"));
    PLsets->setGeometry(420, 3, 197, 254);
    PLsets->setFrameShape(QFrame::Panel);
    PLsets->setFrameShadow(QFrame::Raised);
    PLsets->setLineWidth(2);
    PLsets->setFocusPolicy(Qt::ClickFocus);

    PLcapt = new QLabel(QStringLiteral("設定"), PLsets);
    PLcapt->setObjectName(QStringLiteral("PLcapt"));
    PLcapt->setGeometry(2, 2, 192, 19);
    PLcapt->setAlignment(Qt::AlignCenter);
    PLcapt->setFont(boldFont);
    PLcapt->setAutoFillBackground(true);
    QPalette captPalette = PLcapt->palette();
    captPalette.setColor(QPalette::Window, Qt::black);
    captPalette.setColor(QPalette::WindowText, Qt::white);
    PLcapt->setPalette(captPalette);

    BTsurv = MakeButton(PLsets, QStringLiteral("BTsurv"), {2, 29, 192, 23},
                        QStringLiteral("計測パス(&M)"), QStringLiteral("計測パスを選択する"),
                        ILimg1[0], boldFont);
    connect(BTsurv, &QPushButton::clicked, this, [this] { BTsurvClick(); });

    LLpath = new QLabel(QStringLiteral("HTMLパス(&H)"), PLsets);
    LLpath->setObjectName(QStringLiteral("LLpath"));
    LLpath->setFont(boldFont);
    // A label 12 pixels high cuts the glyphs and the access key's underline in the fonts found
    // here: the label grows upwards into the free space, its foot staying on the box below.
    const int labelHeight = std::max(12, LLpath->sizeHint().height());
    LLpath->setGeometry(6, 73 - labelHeight, std::max(74, LLpath->sizeHint().width()), labelHeight);

    EDpath = new QLineEdit(PLsets);
    EDpath->setObjectName(QStringLiteral("EDpath"));
    EDpath->setGeometry(6, 76, 184, 20);
    EDpath->setPlaceholderText(QStringLiteral("フォルダを設定"));
    EDpath->setToolTip(QStringLiteral("HTMLファイルの出力パスを設定する"));
    EDpathButton = EDpath->addAction(ILimg1[0], QLineEdit::LeadingPosition);
    EDpathButton->setObjectName(QStringLiteral("EDpathButton"));
    connect(EDpathButton, &QAction::triggered, this, [this] { EDpathLeftButtonClick(); });
    LLpath->setBuddy(EDpath);

    struct CheckBoxPlace {
        QCheckBox** box;
        const char* name;
        QRect place;
        const char* text;
        const char* hint;
    };
    const CheckBoxPlace checks[] = {
        {&CHopen, "CHopen", {6, 98, 59, 17}, "展開(&O)", "フォルダの階層を展開して保存する"},
        {&CHaddd, "CHaddd", {70, 98, 59, 17}, "日付(&D)", "ファイル名に計測日を付加する"},
        {&CHaddt, "CHaddt", {134, 98, 59, 17}, "時刻(&T)", "ファイル名に計測時刻を付加する"},
        {&CHauto, "CHauto", {6, 124, 140, 17}, "起動時に自動実行(&S)", "起動時に自動実行する"},
        {&CHmemo,
         "CHmemo",
         {6, 142, 140, 17},
         "完了時に通知(&A)",
         "計測の完了時にメッセージを表示する"},
        {&CHhide, "CHhide", {6, 160, 140, 17}, "計測時に隠す(&K)", "計測の実行時に自動で隠す"},
    };
    for (const CheckBoxPlace& check : checks) {
        auto* box = new QCheckBox(QString::fromUtf8(check.text), PLsets);
        box->setObjectName(QString::fromLatin1(check.name));
        box->setGeometry(check.place);
        box->setToolTip(QString::fromUtf8(check.hint));
        box->setChecked(true);
        connect(box, &QCheckBox::clicked, this, [this] { CHautoClick(); });
        *check.box = box;
    }
    RBback = new QRadioButton(QStringLiteral("全完了時に自動復帰(&R)"), PLsets);
    RBback->setObjectName(QStringLiteral("RBback"));
    RBback->setGeometry(17, 178, 140, 17);
    RBback->setToolTip(QStringLiteral("全計測の完了時に自動復帰する"));
    RBquit = new QRadioButton(QStringLiteral("全完了時に自動終了(&Q)"), PLsets);
    RBquit->setObjectName(QStringLiteral("RBquit"));
    RBquit->setGeometry(17, 196, 140, 17);
    RBquit->setToolTip(QStringLiteral("全計測の完了時に自動終了する"));
    whenDone_ = new QButtonGroup(this);
    whenDone_->addButton(RBback);
    whenDone_->addButton(RBquit);
    RBback->setChecked(true);
    for (QRadioButton* radio : {RBback, RBquit})
        connect(radio, &QRadioButton::clicked, this, [this] { CHautoClick(); });

    // Japanese captions run wider in these fonts than the layout's widths allow for: an
    // option may grow into the free space beside it so its caption is never cut.
    const std::pair<QAbstractButton*, int> roomRight[] = {
        {CHopen, 64},  {CHaddd, 64},  {CHaddt, 60},  {CHauto, 188},
        {CHmemo, 188}, {CHhide, 188}, {RBback, 177}, {RBquit, 177}};
    for (QCheckBox* tight : {CHopen, CHaddd, CHaddt}) {
        QFont font = tight->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, -1); // three to a row of 188 pixels
        tight->setFont(font);
    }
    for (auto [option, room] : roomRight)
        option->resize(std::clamp(option->sizeHint().width(), option->width(), room),
                       option->height());

    BThide = MakeButton(PLsets, QStringLiteral("BThide"), {2, 226, 192, 25},
                        QStringLiteral("隠す(&Z)"), QStringLiteral("通知領域へ隠す"),
                        QIcon(QStringLiteral(":/pictures/hide.png")), buttonFont);
    connect(BThide, &QPushButton::clicked, this, [this] { BThideClick(); });

    TMtimer = new QTimer(this);
    TMtimer->setObjectName(QStringLiteral("TMtimer"));
    TMtimer->setInterval(2000);
    connect(TMtimer, &QTimer::timeout, this, [this] { TMtimerTimer(); });
    TMgo = new QTimer(this);
    TMgo->setObjectName(QStringLiteral("TMgo"));
    TMgo->setInterval(1000);
    connect(TMgo, &QTimer::timeout, this, [this] { TMgoTimer(); });
    // The poll looks every two seconds; the counts in the tool tips move more often.
    TMtips = new QTimer(this);
    TMtips->setObjectName(QStringLiteral("TMtips"));
    TMtips->setInterval(500);
    connect(TMtips, &QTimer::timeout, this, [this] { ShowProgress(true); });

    TItray = new QSystemTrayIcon(appIcon, this);
    TItray->setObjectName(QStringLiteral("TItray"));
    TItray->setToolTip(QStringLiteral("- Volumetra -"));
    connect(TItray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason != QSystemTrayIcon::Context) TItrayClick();
            });
    if (trayAvailable_) TItray->show();

    // Keys reach the window before its controls.
    qApp->installEventFilter(this);
}

void TFMmain::FormCreate() {
    setFixedSize(620, 260);
    for (int slot = 1; slot <= 4; ++slot) {
        model.slotThread[slot].reset();
        model.slotRow[slot] = kIdleRow;
    }

    ReadProcessorMask();
    model.cpuCount = CpuCount();
    LoadSettings(basePath_, arguments_, model.cpuCount, model.settings);

    setWindowTitle(
        ToQString(FormatText(u" - Volumetra " VOLUMETRA_VERSION_SHORT u" -      Powered by %d CPU",
                             {model.cpuCount}) +
                  (model.cpuCount == 1 ? Text(u"   ") : Text(u"s  "))));

    SettingRecord& s = model.settings;
    if (s.paramList.IndexOf(u"NOAUTO") >= 0) s.autoRun = 0;
    if (s.paramList.IndexOf(u"NOHIDE") >= 0) s.hideOnRun = 0;

    FillCpuBoxes();
    ApplySettings();
    RefreshSlots();

    focusedGrid = SGlist1;
    SGlist1->setFocus();

    if (s.autoRun != 0) TMgo->start();
}

void TFMmain::FillCpuBoxes() {
    for (int slot = 1; slot <= 4; ++slot) {
        QComboBox* box = slotCpuBox[slot];
        box->clear();
        box->addItem(ILimg1[2], QStringLiteral("自動"));
        for (int n = 1; n <= model.cpuCount; ++n) {
            box->addItem(ILimg1[3 + (n - 1) % 4], ToQString(FormatText(u"CPU%d", {n})));
            box->setItemData(n, 1, CpuItemDelegate::kIndentRole);
        }
    }
}

void TFMmain::ShowAtStart() {
    const SettingRecord& s = model.settings;
    if (s.autoRun == 0 || s.hideOnRun == 0) {
        if (!isVisible()) show();
    } else if (!trayAvailable_ && !isVisible()) {
        // Nothing to bring a hidden window back from: it starts minimised instead.
        showMinimized();
    }
}

bool TFMmain::WindowHidden() const {
    return !isVisible() || isMinimized();
}

void TFMmain::CloseBySignal() {
    if (closed_) return;
    closingBySignal_ = true;
    // A question or a folder picker open at that moment is answered "no" first.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == this) break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal) break;
    }
    // The close that asked is still under way: Qt refuses a second one meanwhile, so that close
    // goes on as this one once the question has gone.
    if (askingToClose_) return;
    close();
}

void TFMmain::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TFMmain::FormCloseQuery(bool& canClose) {
    if (closingBySignal_ || WindowHidden() || !model.AnySurvey()) return;
    askingToClose_ = true;
    const int answer = AskYesNo(this, QStringLiteral("計測を中止して終了しますか？"), 32);
    askingToClose_ = false;
    // A signal that came while the question showed closes without it.
    if (answer != 6 && !closingBySignal_) canClose = false;
}

void TFMmain::FormClose() {
    closed_ = true;
    TMtimer->stop();
    TMgo->stop();
    TMtips->stop();
    CollectSettings();
    SaveSettings(model.settings);
    StopSurveys();
    TItray->hide();
    emit Ended();
}

bool TFMmain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // A key the focused control ignores travels up to its parents as the same event, and
        // this filter sees it at each of them: handle it where it first arrives. No handler
        // runs a nested event loop, so nothing else is delivered in between; a later key
        // built at the same address starts again at the focused control.
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool passedUp = event == lastKeyPress_ && key->key() == lastKey_ &&
                              widget != nullptr && lastKeyWidget_ != nullptr &&
                              widget == lastKeyWidget_->parentWidget();
        lastKeyPress_ = event;
        lastKey_ = key->key();
        lastKeyWidget_ = widget;
        // A held key repeats: only its first press is a request. X repeats a key as a release
        // and a press of one time stamp, which Qt marks as such only when both have arrived
        // together; a busy window may read them apart.
        const bool repeated =
            key->isAutoRepeat() || (key->timestamp() != 0 && key->key() == releasedKey_ &&
                                    key->timestamp() == releasedAt_);
        if (!passedUp && !repeated && widget != nullptr && widget->window() == this)
            FormKeyDown(key->key());
    } else if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        releasedKey_ = key->key();
        releasedAt_ = key->timestamp();
    } else if (event->type() == QEvent::MouseButtonPress ||
               event->type() == QEvent::MouseButtonDblClick) {
        // A folder just typed into a cell lists the slot, whose button may still be disabled:
        // the edit is taken before the button judges the click.
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!closed_ && button != nullptr &&
            (button == BTexec || button == BTexec1 || button == BTexec2 || button == BTexec3 ||
             button == BTexec4))
            CommitOpenEdits();
    } else if (event->type() == QEvent::FocusIn) {
        if (auto* grid = qobject_cast<QTableWidget*>(watched)) SGlist1Enter(grid);
    }
    return QWidget::eventFilter(watched, event);
}

void TFMmain::FormKeyDown(int key) {
    if (closed_) return;
    // A folder still being typed into a cell counts, as if each keystroke had been taken in.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F5) CommitOpenEdits();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F4) {
        QPushButton* button = slotButton[key - Qt::Key_F1 + 1];
        if (button->isEnabled()) BTexec1Click(button);
    } else if (key == Qt::Key_F5) {
        if (BTexec->isEnabled()) BTexecClick();
    }
}

void TFMmain::BThideClick() {
    if (isVisible() && !isMinimized()) {
        if (trayAvailable_)
            hide();
        else
            showMinimized();
    }
    PLsets->setFocus();
}

void TFMmain::TItrayClick() {
    if (isMinimized())
        showNormal();
    else
        show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
    activateWindow();
    PLsets->setFocus();
}

void TFMmain::BTsurvClick() {
    // The folder keeps its letter case: Linux tells it apart.
    const Text chosen =
        EnsureTrailingSeparator(ChooseFolder(this, u"計測パスを選択してください。"));
    if (!chosen.empty() && focusedGrid != nullptr) {
        const int32_t slot = focusedGrid->property("tag").toInt();
        const int32_t row = focusedGrid->currentRow() + 1;
        if (row >= 1 && row <= 8) {
            model.settings.surveyPath[slot][row] = chosen;
            SetCellText(focusedGrid, row, chosen);
        }
    }
    RefreshSlots();
    if (focusedGrid != nullptr) focusedGrid->setFocus();
}

void TFMmain::EDpathLeftButtonClick() {
    const Text chosen =
        EnsureTrailingSeparator(ChooseFolder(this, u"HTMLの保存パスを選択してください。"));
    if (!chosen.empty()) EDpath->setText(ToQString(chosen));
}

void TFMmain::SGlist1Enter(QTableWidget* grid) {
    focusedGrid = grid;
}

void TFMmain::SGlist1MouseMove(QTableWidget* grid, const QModelIndex& cell) {
    if (!cell.isValid() || cell.column() != 0 || cell.row() < 0 || cell.row() >= 8) return;
    grid->setToolTip(grid->item(cell.row(), 0)->text());
}

void TFMmain::CHautoClick() {
    RefreshSlots();
    if (focusedGrid != nullptr && focusedGrid->isEnabled())
        focusedGrid->setFocus();
    else
        PLsets->setFocus();
}

int TFMmain::AskYesNo(QWidget* owner, const QString& text, int flags) {
    // The icon flags 16, 32, 48 and 64: critical, question, warning, information.
    static const QMessageBox::Icon kIcons[] = {QMessageBox::NoIcon, QMessageBox::Critical,
                                               QMessageBox::Question, QMessageBox::Warning,
                                               QMessageBox::Information};
    const int kind = (flags & 0xF0) >> 4;
    QMessageBox box(kind < 5 ? kIcons[kind] : QMessageBox::NoIcon, QStringLiteral("Volumetra"),
                    text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setObjectName(QStringLiteral("AskYesNo"));
    // Above every window, topmost ones included, for as long as it shows.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes ? 6 : 7;
}

void TFMmain::SetCellText(QTableWidget* grid, int32_t row, const Text& text) {
    settingCells_ = true;
    grid->item(row - 1, 0)->setText(ToQString(text));
    settingCells_ = false;
}

Text TFMmain::CellText(QTableWidget* grid, int32_t row) const {
    return FromQString(grid->item(row - 1, 0)->text());
}

void TFMmain::StopSurveys() {
    // Each stopped survey still writes its partial result file; all are asked before any is
    // awaited.
    for (int slot = 1; slot <= 4; ++slot) {
        model.slotRow[slot] = kIdleRow;
        if (model.slotThread[slot]) model.slotThread[slot]->RequestStop();
    }
    for (int slot = 1; slot <= 4; ++slot) {
        if (model.slotThread[slot]) RecordClosingSurvey(*model.slotThread[slot]);
        model.slotThread[slot].reset();
    }
}

void TFMmain::CommitOpenEdits() {
    // A cell being typed in counts as typed, as it would while the user still types.
    QWidget* editor = QApplication::focusWidget();
    for (int slot = 1; slot <= 4; ++slot) {
        QTableWidget* grid = slotGrid[slot];
        if (editor == nullptr || editor == grid || !grid->isAncestorOf(editor)) continue;
        emit grid->itemDelegate()->commitData(editor);
        emit grid->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}
