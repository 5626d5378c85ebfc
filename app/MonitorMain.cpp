#include "app/MonitorMain.h"

#include "app/KsUtils.h"
#include "app/MonitorSettings.h"
#include "controls/HListBox.h"
#include "controls/Indicators.h"
#include "controls/NumberEd.h"
#include "dialogs/MsgDialogs.h"
#include "i18n/Format.h"
#include "i18n/LangUtils.h"
#include "i18n/TranslateWidgets.h"
#include "storage/FileUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace ksmon
{

namespace
{

constexpr int DesignedClientWidth = 576;
constexpr int DesignedClientHeight = 391;
constexpr int BackupPanelHeight = 96;
constexpr int BottomPanelHeight = 57;
constexpr int TimerInterval = 1000;
constexpr int TaskHistoryCount = 15;
constexpr int UnitListMargin = 10;
constexpr int ChangeListColumns = 2;

// ---- Pictures ------------------------------------------------------------------------------------------------------
// Drawn at run time, so the program ships no image files.

enum TPicture
{
    picAddDir,
    picRemoveDir,
    picFilter,
    picOpenFile,
    picEdit,
    picLog,
    picStart,
    picStop,
    picMenu,
    picQuit,
    picBackground,
    picProgram,
    picLogo
};

void DrawFolder(QPainter& P, const QRectF& R)
{
    QPainterPath Path;
    const qreal W = R.width();
    const qreal H = R.height();
    Path.moveTo(R.left(), R.top() + H * 0.15);
    Path.lineTo(R.left() + W * 0.4, R.top() + H * 0.15);
    Path.lineTo(R.left() + W * 0.5, R.top() + H * 0.3);
    Path.lineTo(R.right(), R.top() + H * 0.3);
    Path.lineTo(R.right(), R.bottom());
    Path.lineTo(R.left(), R.bottom());
    Path.closeSubpath();
    P.setPen(QPen(QColor(0xb0, 0x80, 0x10), 1));
    P.setBrush(QColor(0xf5, 0xc8, 0x42));
    P.drawPath(Path);
}

void DrawBadge(QPainter& P, const QPointF& Centre, qreal Radius, const QColor& Colour, bool Plus)
{
    P.setPen(QPen(Colour.darker(140), 1));
    P.setBrush(Colour);
    P.drawEllipse(Centre, Radius, Radius);
    P.setPen(QPen(Qt::white, Radius * 0.4, Qt::SolidLine, Qt::FlatCap));
    const qreal A = Radius * 0.55;
    P.drawLine(QPointF(Centre.x() - A, Centre.y()), QPointF(Centre.x() + A, Centre.y()));
    if (Plus) {
        P.drawLine(QPointF(Centre.x(), Centre.y() - A), QPointF(Centre.x(), Centre.y() + A));
    }
}

void DrawDocument(QPainter& P, const QRectF& R)
{
    P.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    P.setBrush(Qt::white);
    P.drawRect(R);
    P.setPen(QPen(QColor(0x40, 0x70, 0xc0), 1));
    for (qreal Y = R.top() + R.height() * 0.25; Y < R.bottom() - 2; Y += R.height() * 0.18) {
        P.drawLine(QPointF(R.left() + 3, Y), QPointF(R.right() - 3, Y));
    }
}

QPixmap DrawPicture(TPicture Picture, int Size)
{
    QPixmap Pixmap(Size, Size);
    Pixmap.fill(Qt::transparent);
    QPainter P(&Pixmap);
    P.setRenderHint(QPainter::Antialiasing);
    const qreal S = Size;
    switch (Picture) {
    case picAddDir:
    case picRemoveDir:
        DrawFolder(P, QRectF(0.5, S * 0.1, S * 0.8, S * 0.65));
        DrawBadge(P, QPointF(S * 0.72, S * 0.7), S * 0.26,
                  Picture == picAddDir ? QColor(0x2e, 0xa0, 0x3c) : QColor(0xd0, 0x30, 0x30), Picture == picAddDir);
        break;
    case picFilter: {
        QPainterPath Funnel;
        Funnel.moveTo(S * 0.08, S * 0.15);
        Funnel.lineTo(S * 0.92, S * 0.15);
        Funnel.lineTo(S * 0.58, S * 0.52);
        Funnel.lineTo(S * 0.58, S * 0.88);
        Funnel.lineTo(S * 0.42, S * 0.78);
        Funnel.lineTo(S * 0.42, S * 0.52);
        Funnel.closeSubpath();
        P.setPen(QPen(QColor(0x30, 0x50, 0x90), 1));
        P.setBrush(QColor(0x70, 0xa0, 0xe0));
        P.drawPath(Funnel);
        break;
    }
    case picOpenFile:
        DrawFolder(P, QRectF(0.5, S * 0.15, S - 1, S * 0.7));
        break;
    case picEdit: {
        DrawDocument(P, QRectF(S * 0.12, S * 0.08, S * 0.6, S * 0.8));
        P.setPen(QPen(QColor(0x80, 0x50, 0x10), S * 0.16, Qt::SolidLine, Qt::RoundCap));
        P.drawLine(QPointF(S * 0.45, S * 0.85), QPointF(S * 0.88, S * 0.3));
        break;
    }
    case picLog:
        DrawDocument(P, QRectF(S * 0.18, S * 0.06, S * 0.64, S * 0.86));
        break;
    case picStart: {
        QPainterPath Play;
        Play.moveTo(S * 0.28, S * 0.18);
        Play.lineTo(S * 0.82, S * 0.5);
        Play.lineTo(S * 0.28, S * 0.82);
        Play.closeSubpath();
        P.setPen(QPen(QColor(0x1f, 0x7a, 0x2c), 1.5));
        P.setBrush(QColor(0x3c, 0xb8, 0x4e));
        P.drawPath(Play);
        break;
    }
    case picStop:
        P.setPen(QPen(QColor(0x90, 0x20, 0x20), 1.5));
        P.setBrush(QColor(0xd8, 0x40, 0x40));
        P.drawRoundedRect(QRectF(S * 0.22, S * 0.22, S * 0.56, S * 0.56), S * 0.06, S * 0.06);
        break;
    case picMenu:
        P.setPen(QPen(QColor(0x40, 0x40, 0x40), S * 0.1, Qt::SolidLine, Qt::RoundCap));
        for (qreal Y : {0.3, 0.5, 0.7}) {
            P.drawLine(QPointF(S * 0.22, S * Y), QPointF(S * 0.78, S * Y));
        }
        break;
    case picQuit:
        P.setPen(QPen(QColor(0xc0, 0x30, 0x30), S * 0.1, Qt::SolidLine, Qt::RoundCap));
        P.drawArc(QRectF(S * 0.2, S * 0.22, S * 0.6, S * 0.6), 120 * 16, 300 * 16);
        P.drawLine(QPointF(S * 0.5, S * 0.12), QPointF(S * 0.5, S * 0.48));
        break;
    case picBackground:
        P.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
        P.setBrush(QColor(0xd0, 0xd8, 0xe8));
        P.drawRect(QRectF(S * 0.1, S * 0.72, S * 0.8, S * 0.16));
        P.setPen(QPen(QColor(0x30, 0x60, 0xc0), S * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        P.drawLine(QPointF(S * 0.5, S * 0.12), QPointF(S * 0.5, S * 0.56));
        P.drawLine(QPointF(S * 0.32, S * 0.4), QPointF(S * 0.5, S * 0.58));
        P.drawLine(QPointF(S * 0.68, S * 0.4), QPointF(S * 0.5, S * 0.58));
        break;
    case picProgram:
    case picLogo: {
        // An eye over a disc: the program that watches.
        P.setPen(Qt::NoPen);
        P.setBrush(QColor(0x24, 0x5c, 0xa8));
        P.drawEllipse(QRectF(0.5, 0.5, S - 1, S - 1));
        QPainterPath Eye;
        Eye.moveTo(S * 0.12, S * 0.5);
        Eye.quadTo(S * 0.5, S * 0.12, S * 0.88, S * 0.5);
        Eye.quadTo(S * 0.5, S * 0.88, S * 0.12, S * 0.5);
        P.setBrush(Qt::white);
        P.drawPath(Eye);
        P.setBrush(QColor(0x24, 0x5c, 0xa8));
        P.drawEllipse(QPointF(S * 0.5, S * 0.5), S * 0.14, S * 0.14);
        break;
    }
    }
    return Pixmap;
}

QIcon PictureIcon(TPicture Picture)
{
    QIcon Icon;
    for (int Size : {16, 24, 32}) {
        Icon.addPixmap(DrawPicture(Picture, Size));
    }
    return Icon;
}

QToolButton* PictureButton(QWidget* Parent, TPicture Picture, const char* Hint, int IconSize)
{
    auto* Button = new QToolButton(Parent);
    Button->setIcon(PictureIcon(Picture));
    Button->setIconSize(QSize(IconSize, IconSize));
    Button->setToolTip(QString::fromUtf8(Hint));
    return Button;
}

QCheckBox* CheckBox(QWidget* Parent, const char* Text)
{
    return new QCheckBox(QString::fromUtf8(Text), Parent);
}

QLabel* Label(QWidget* Parent, const char* Text)
{
    return new QLabel(QString::fromUtf8(Text), Parent);
}

QWidget* Panel(QWidget* Parent)
{
    return new QWidget(Parent);
}

} // namespace

TMainForm::TMainForm(const QStringList& Args, QWidget* Parent)
    : QWidget(Parent)
{
    setObjectName(QStringLiteral("MainForm"));
    CreateControls();
    // 1. The window's texts.
    TranslateComponent(this, DefaultDomain);
    FitTexts();
    // 2. Folders.
    AppPath = DefaultAppPath(ProgPath());
    UserPath = DocumentsPath();
    // 3. Identity.
    ProgVersName = ProgVersNameText();
    ProgVersDate = ProgVersDateText();
    setWindowTitle(MainCaptionText());
    // 4.
    JobDir = DefaultJobDir(UserPath);
    // 5.
    IconHandle = PictureIcon(picProgram);
    KsLogo = DrawPicture(picLogo, 16);
    setWindowIcon(IconHandle);
    DHeight = DesignedClientHeight;
    DWidth = DesignedClientWidth;
    // 6.
    KsPath = FindKsPath(ProgPath());
    // 7.
    const TSettingsLocation Location = ResolveSettingsLocation(AppPath);
    SettingsDir = Location.SettingsDir;
    IniName = Location.IniName;
    // 8.
    LoadSettings();
    // 9.
    Force = false;
    GoStandby = false;
    const TStartOptions Options = ReadStartOptions(Args);
    // "hide" is for this run only: the stored choice is written back unless the user changes the box.
    FHideForRun = Options.Hide;
    if (Options.Hide) {
        cbSysTray->setChecked(true);
    }
    Force = Options.Force;
    // 10.
    KsIniName = KsIniNameFor(SettingsDir);
    KsLogName = KsLogNameFor(SettingsDir);
    ProtDir = ReadProtDir(KsIniName);
    // 11.
    FinishSettings();
}

TMainForm::~TMainForm() = default;

template <class T> T* TMainForm::Place(T* Control, const char* Name, const QRect& Designed, int Anchors)
{
    Control->setObjectName(QString::fromLatin1(Name));
    Control->setGeometry(Designed);
    FAnchored.push_back(TAnchored{Control, Designed, Control->parentWidget()->size(), Anchors});
    return Control;
}

void TMainForm::CreateControls()
{
    resize(DesignedClientWidth, DesignedClientHeight);
    QFont Font = font();
    Font.setPointSize(8);
    setFont(Font);

    laMonDirs = Place(Label(this, N_("Directories to be monitored")), "laMonDirs", QRect(10, 10, 130, 13));
    lbDirs = Place(new QListWidget(this), "lbDirs", QRect(10, 25, 371, 161), akLeft | akTop | akRight | akBottom);
    btnAdd = Place(new QPushButton(PictureIcon(picAddDir), QStringLiteral(N_("Add directory")), this), "btnAdd",
                   QRect(390, 25, 176, 26), akTop | akRight);
    btnRemove = Place(new QPushButton(PictureIcon(picRemoveDir), QStringLiteral(N_("Remove directory")), this),
                      "btnRemove", QRect(390, 55, 176, 26), akTop | akRight);
    gbNotifications = Place(new QGroupBox(QStringLiteral(N_("Monitor these changes")), this), "gbNotifications",
                            QRect(390, 90, 176, 146), akTop | akRight);
    cbFiles = Place(CheckBox(gbNotifications, N_("Filenames")), "cbFiles", QRect(15, 20, 151, 17));
    cbAttr = Place(CheckBox(gbNotifications, N_("File attributes")), "cbAttr", QRect(15, 45, 151, 17));
    cbSize = Place(CheckBox(gbNotifications, N_("File sizes")), "cbSize", QRect(15, 70, 151, 17));
    cbLastWrite = Place(CheckBox(gbNotifications, N_("File last write-time")), "cbLastWrite", QRect(15, 95, 151, 17));
    cbCreate = Place(CheckBox(gbNotifications, N_("File creation-time")), "cbCreate", QRect(15, 120, 151, 17));

    paFilter = Place(Panel(this), "paFilter", QRect(0, 190, 391, 46), akLeft | akRight | akBottom);
    Label1 = Place(Label(paFilter, N_("Files to be monitored")), "Label1", QRect(10, 3, 100, 13));
    edFilterMask = Place(new QLineEdit(paFilter), "edFilterMask", QRect(10, 20, 341, 21), akLeft | akTop | akRight);
    edFilterMask->setReadOnly(true);
    edFilterMask->setFocusPolicy(Qt::ClickFocus);
    edFilterMask->setToolTip(QStringLiteral(N_("Filter for filenames")));
    bbFileFilter = Place(PictureButton(paFilter, picFilter, N_("Edit filename filter"), 18), "bbFileFilter",
                         QRect(355, 17, 26, 26), akTop | akRight);

    // Panels aligned to the bottom: their places follow the window's height in ApplyAnchors.
    paBackup = Panel(this);
    paBackup->setObjectName(QStringLiteral("paBackup"));
    paBackup->setGeometry(0, DesignedClientHeight - BottomPanelHeight - BackupPanelHeight, DesignedClientWidth,
                          BackupPanelHeight);
    Label3 = Place(Label(paBackup, N_("Backup task to be started")), "Label3", QRect(10, 3, 123, 13));
    leTask = Place(new THistoryCombo(paBackup), "leTask", QRect(10, 20, 281, 21), akLeft | akTop | akRight);
    leTask->setEditable(true);
    leTask->SetMaxItems(TaskHistoryCount);
    btnSelTask = Place(PictureButton(paBackup, picOpenFile, N_("Select backup task"), 18), "btnSelTask",
                       QRect(295, 17, 26, 26), akTop | akRight);
    btnSelTask->setAutoRaise(true);
    bbEdit = Place(PictureButton(paBackup, picEdit, N_("Edit backup task"), 18), "bbEdit", QRect(325, 17, 26, 26),
                   akTop | akRight);
    bbShowLog = Place(PictureButton(paBackup, picLog, N_("Show backup log file"), 18), "bbShowLog",
                      QRect(355, 17, 26, 26), akTop | akRight);
    Label2 = Place(Label(paBackup, N_("Minimum backup interval")), "Label2", QRect(405, 3, 116, 13), akTop | akRight);
    reInterval = Place(new TRangeEdit(paBackup), "reInterval", QRect(420, 20, 41, 21), akTop | akRight);
    reInterval->SetAlignment(Qt::AlignRight);
    reInterval->SetGroupDigits(3);
    reInterval->SetRangeCheck(false);
    reInterval->SetMinValue(5);
    reInterval->SetMaxValue(60000);
    reInterval->SetValue(30);
    udInterval = Place(new TNumUpDown(paBackup), "udInterval", QRect(404, 20, 16, 21), akTop | akRight);
    udInterval->SetAlignButton(udLeft);
    udInterval->SetAssociate(reInterval);
    cbIntUnit = Place(new QComboBox(paBackup), "cbIntUnit", QRect(475, 20, 76, 21), akTop | akRight);
    cbIntUnit->addItems({QStringLiteral(N_("seconds")), QStringLiteral(N_("minute(s)"))});
    cbIntUnit->setCurrentIndex(0);
    cbQuiet = Place(CheckBox(paBackup, N_("No progress window during backup")), "cbQuiet", QRect(10, 50, 311, 17));
    cbErrPrompt = Place(CheckBox(paBackup, N_("Show user prompt on errors")), "cbErrPrompt", QRect(10, 70, 311, 17));
    cbStartup = Place(CheckBox(paBackup, N_("Start on logon")), "cbStartup", QRect(370, 50, 196, 17), akTop | akRight);
    cbSysTray = Place(CheckBox(paBackup, N_("Keep running in background")), "cbSysTray", QRect(370, 70, 196, 17),
                      akTop | akRight);

    paBottom = Panel(this);
    paBottom->setObjectName(QStringLiteral("paBottom"));
    paBottom->setGeometry(0, DesignedClientHeight - BottomPanelHeight, DesignedClientWidth, BottomPanelHeight);
    lbFiles = Place(new QListView(paBottom), "lbFiles", QRect(10, 2, 311, 51), akLeft | akTop | akRight);
    lbFiles->setModel(FMonitor.ChangeList());
    lbFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbFiles->setFlow(QListView::TopToBottom);
    lbFiles->setWrapping(true);
    lbFiles->setResizeMode(QListView::Adjust);
    lbFiles->setUniformItemSizes(true);
    paIndicator = Place(new QFrame(paBottom), "paIndicator", QRect(325, 0, 46, 57), akTop | akRight);
    paIndicator->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    laCount = Place(Label(paIndicator, ""), "laCount", QRect(3, 0, 36, 13));
    laCount->setAlignment(Qt::AlignCenter);
    siChange = Place(new TSpotIndicator(paIndicator), "siChange", QRect(8, 16, 26, 26));
    bbStart = Place(PictureButton(paBottom, picStart, N_("Start watching the selected directories"), 32), "bbStart",
                    QRect(370, 6, 46, 46), akRight | akBottom);
    bbStop = Place(PictureButton(paBottom, picStop, N_("Stop monitoring"), 32), "bbStop", QRect(420, 6, 46, 46),
                   akRight | akBottom);
    bbStop->setEnabled(false);
    bbMenu = Place(PictureButton(paBottom, picMenu, N_("Open menu"), 32), "bbMenu", QRect(470, 6, 46, 46),
                   akRight | akBottom);
    ilExitButton = {PictureIcon(picQuit), PictureIcon(picBackground)};
    bbQuit = Place(PictureButton(paBottom, picQuit, N_("Quit program and save settings"), 32), "bbQuit",
                   QRect(520, 6, 46, 46), akRight | akBottom);
    bbQuit->setIcon(ilExitButton.at(0));

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(TimerInterval);

    pmSettings = new QMenu(this);
    pmSettings->setObjectName(QStringLiteral("pmSettings"));
    const auto AddItem = [this](const char* Name, const char* Text, const QKeySequence& Key) {
        QAction* Item = pmSettings->addAction(QString::fromUtf8(Text));
        Item->setObjectName(QString::fromLatin1(Name));
        if (!Key.isEmpty()) {
            Item->setShortcut(Key);
            // The shortcuts work in the whole window, not only while the menu is open.
            addAction(Item);
        }
        return Item;
    };
    pmiRunKestrova = AddItem("pmiRunKestrova", N_("Run Kestrova"), QKeySequence(Qt::Key_F9));
    pmSettings->addSeparator();
    pmiDefaultSize = AddItem("pmiDefaultSize", N_("Reset window to default size"), QKeySequence());
    pmSettings->addSeparator();
    pmiHelp = AddItem("pmiHelp", N_("Help"), QKeySequence(Qt::Key_F1));
    pmiInfo = AddItem("pmiInfo", N_("Version info"), QKeySequence());
    pmSettings->addSeparator();
    pmiCancel = AddItem("pmiCancel", N_("Cancel"), QKeySequence());

    pmTaskbar = new QMenu(this);
    pmTaskbar->setObjectName(QStringLiteral("pmTaskbar"));

    connect(lbDirs, &QListWidget::currentRowChanged, this, &TMainForm::lbDirsClick);
    connect(lbDirs, &QListWidget::itemChanged, this, [this](QListWidgetItem* Item) {
        // A check mark toggled on another item selects that item first, as a click on it does.
        if (lbDirs->row(Item) != lbDirs->currentRow()) {
            lbDirs->setCurrentItem(Item);
        }
        lbDirsClickCheck();
    });
    connect(btnAdd, &QPushButton::clicked, this, &TMainForm::btnAddClick);
    connect(btnRemove, &QPushButton::clicked, this, &TMainForm::btnRemoveClick);
    connect(bbFileFilter, &QToolButton::clicked, this, &TMainForm::bbFileFilterClick);
    connect(btnSelTask, &QToolButton::clicked, this, &TMainForm::btnSelTaskClick);
    connect(bbEdit, &QToolButton::clicked, this, &TMainForm::bbEditClick);
    connect(bbShowLog, &QToolButton::clicked, this, &TMainForm::bbShowLogClick);
    connect(cbIntUnit, &QComboBox::activated, this, &TMainForm::cbIntUnitCloseUp);
    connect(cbStartup, &QCheckBox::toggled, this, &TMainForm::cbStartupClick);
    connect(cbSysTray, &QCheckBox::toggled, this, &TMainForm::cbSysTrayClick);
    connect(cbSysTray, &QCheckBox::clicked, this, [this] { FSysTrayChosen = true; });
    connect(bbStart, &QToolButton::clicked, this, &TMainForm::bbStartClick);
    connect(bbStop, &QToolButton::clicked, this, &TMainForm::bbStopClick);
    connect(bbMenu, &QToolButton::clicked, this, &TMainForm::bbMenuClick);
    connect(bbQuit, &QToolButton::clicked, this, &TMainForm::bbQuitClick);
    connect(Timer, &QTimer::timeout, this, &TMainForm::TimerTimer);
    connect(pmiRunKestrova, &QAction::triggered, this, &TMainForm::pmiRunKestrovaClick);
    connect(pmiDefaultSize, &QAction::triggered, this, &TMainForm::pmiDefaultSizeClick);
    connect(pmiHelp, &QAction::triggered, this, &TMainForm::pmiHelpClick);
    connect(pmiInfo, &QAction::triggered, this, &TMainForm::bbInfoClick);
}

void TMainForm::FitTexts()
{
    // Labels size themselves to their texts, as designed; a translation may need more room than the design.
    for (TAnchored& Entry : FAnchored) {
        auto* Text = qobject_cast<QLabel*>(Entry.Control);
        if (Text == nullptr || Text == laCount) {
            continue;
        }
        const QSize Hint = Text->sizeHint();
        Entry.Designed.setWidth(std::max(Entry.Designed.width(), Hint.width()));
        Entry.Designed.setHeight(std::max(Entry.Designed.height(), Hint.height()));
        Text->setGeometry(Entry.Designed);
    }
    // The unit list may grow to the right, as far as the margin that the buttons above keep.
    for (TAnchored& Entry : FAnchored) {
        if (Entry.Control == cbIntUnit) {
            const int Room = Entry.ParentDesigned.width() - UnitListMargin - Entry.Designed.left();
            Entry.Designed.setWidth(std::clamp(cbIntUnit->sizeHint().width(), Entry.Designed.width(), Room));
            cbIntUnit->setGeometry(Entry.Designed);
        }
    }
    // The window may shrink until the options on the right meet those on the left; below the designed height
    // the panels at the bottom would cover the change options.
    const int LeftTexts = std::max(cbQuiet->sizeHint().width(), cbErrPrompt->sizeHint().width());
    const int Spare = std::max(0, cbStartup->x() - cbQuiet->x() - LeftTexts - UnitListMargin);
    setMinimumSize(DesignedClientWidth - Spare, DesignedClientHeight);
}

void TMainForm::ApplyAnchors()
{
    const int W = width();
    const int H = height();
    paBottom->setGeometry(0, H - BottomPanelHeight, W, BottomPanelHeight);
    paBackup->setGeometry(0, H - BottomPanelHeight - BackupPanelHeight, W, BackupPanelHeight);
    // Parents come before their children in FAnchored, so each parent has its new size already.
    for (const TAnchored& Entry : FAnchored) {
        const QSize Parent = Entry.Control->parentWidget()->size();
        const int DW = Parent.width() - Entry.ParentDesigned.width();
        const int DH = Parent.height() - Entry.ParentDesigned.height();
        QRect R = Entry.Designed;
        if ((Entry.Anchors & akRight) != 0) {
            if ((Entry.Anchors & akLeft) != 0) {
                R.setWidth(std::max(0, R.width() + DW));
            } else {
                R.translate(DW, 0);
            }
        }
        if ((Entry.Anchors & akBottom) != 0) {
            if ((Entry.Anchors & akTop) != 0) {
                R.setHeight(std::max(0, R.height() + DH));
            } else {
                R.translate(0, DH);
            }
        }
        Entry.Control->setGeometry(R);
    }
    // The change list shows two columns that share its width; further columns scroll in sideways.
    const int ColumnWidth = std::max(1, (lbFiles->width() - 2 * lbFiles->frameWidth()) / ChangeListColumns);
    lbFiles->setGridSize(QSize(ColumnWidth, lbFiles->fontMetrics().height() + 2));
}

void TMainForm::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    ApplyAnchors();
}

void TMainForm::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    FormShow();
}

bool TMainForm::CheckForce()
{
    if (KsPath.isEmpty()) {
        ErrorDialog(SafeFormat(Tr("\"%s\" not found on this system!"), KsExeName), dmActiveForm);
        return true;
    }
    if (Force && StartMonitoring()) {
        GoStandby = cbSysTray->isChecked();
        if (GoStandby) {
            close();
            // A close that was refused (the settings could not be saved and the user went back) leaves the
            // window to be shown: monitoring never runs without a visible sign of the program.
            if (!isVisible()) {
                show();
            }
            return false;
        }
    }
    // Also after a forced start without the background option: monitoring must not run without any
    // visible sign of the program.
    show();
    return false;
}

void TMainForm::LoadSettings()
{
    TMonitorConfig Config;
    Config.Top = y();
    Config.Left = x();
    Config.Height = height();
    Config.Width = width();
    Config.JobDir = JobDir;
    TLoadedSettings Loaded = ReadMonitorSettings(*TUnicodeIniFile::CreateForRead(IniName), Config);
    move(Config.Left, Config.Top);
    resize(Config.Width, Config.Height);
    JobDir = Config.JobDir;
    FMonitor.BuInterval = Config.Interval;
    FStoredSysTray = Config.SysTray;
    cbSysTray->setChecked(Config.SysTray);
    for (TLoadedTask& Task : Loaded.Tasks) {
        AppendTaskItem(std::move(Task.Task), Task.Number);
    }
    LastDir = Loaded.LastDir;
}

void TMainForm::FinishSettings()
{
    {
        const QSignalBlocker Blocker(cbStartup);
        const QString Entry = StartupEntryName();
        cbStartup->setChecked(!Entry.isEmpty() && QFileInfo::exists(Entry));
    }
    leTask->SetIniFileName(IniName);
    leTask->SetIniSection(QStringLiteral("BackupTasks"));
    leTask->Loaded();
    LastItem = -1;
    FMonitor.TimeCount = 0;
    OpenDialog.InitialDir = JobDir;
    ShowInterval(FMonitor.BuInterval);
}

void TMainForm::SaveSettings()
{
    SaveTaskSettings();
    auto Ini = TUnicodeIniFile::CreateForWrite(IniName);
    TMonitorConfig Config;
    Config.Top = y();
    Config.Left = x();
    Config.Height = height();
    Config.Width = width();
    Config.JobDir = JobDir;
    Config.Interval = CheckedInterval();
    Config.SysTray = FHideForRun && !FSysTrayChosen ? FStoredSysTray : cbSysTray->isChecked();
    FMonitor.BuInterval = Config.Interval;
    WriteMonitorSettings(*Ini, Config, FMonitor.Tasks());
}

void TMainForm::closeEvent(QCloseEvent* Event)
{
    try {
        SaveSettings();
    } catch (const EKsError& Error) {
        // Say why, and let the user decide: back to the window (to make room, say) or close all the same. A
        // settings file that can never be written must not keep the program from ending.
        QString Text = Error.Message();
        if (const auto* IniError = dynamic_cast<const EIniFileError*>(&Error);
            IniError != nullptr && !IniError->Reason().isEmpty() && !Text.contains(IniError->Reason())) {
            Text += QLatin1Char('\n') + IniError->Reason();
        }
        Text += QLatin1String("\n\n") + Tr("Close anyway, without saving the settings?");
        if (MessageDialog(QString(), Text, mtError, DlgButtons({mbYes, mbNo}), mbNo, CenterPos, 0, dmActiveForm) !=
            mrYes) {
            Event->ignore();
            return;
        }
    }
    if (GoStandby) {
        // Monitoring goes on with the window out of the way.
        Event->ignore();
        showMinimized();
        return;
    }
    bbStopClick();
    Event->accept();
}

void TMainForm::ShowInterval(quint32 Interval)
{
    const TIntervalView View = IntervalToView(Interval);
    cbIntUnit->setCurrentIndex(View.Minutes ? 1 : 0);
    udInterval->SetIncrement(View.Step);
    reInterval->SetMinValue(View.Min);
    reInterval->SetMaxValue(View.Max);
    reInterval->SetValue(View.Value);
}

quint32 TMainForm::CheckedInterval()
{
    // The field checks its range only when it loses the focus, and the picture buttons take none: a value typed
    // and never left (0, empty, 70000) is brought into the unit's range here, and shown as it is used.
    const qint64 Value = std::clamp(reInterval->Value(), reInterval->MinValue(), reInterval->MaxValue());
    if (Value != reInterval->Value() || reInterval->text() != QString::number(Value)) {
        reInterval->SetValue(Value);
    }
    return IntervalFromView(Value, cbIntUnit->currentIndex() == 1);
}

TMonTask* TMainForm::TaskAt(int Index) const
{
    const TMonTaskList& Tasks = FMonitor.Tasks();
    return Index >= 0 && Index < static_cast<int>(Tasks.size()) ? Tasks[static_cast<size_t>(Index)].get() : nullptr;
}

void TMainForm::AppendTaskItem(std::unique_ptr<TMonTask> Task, int Number)
{
    const QSignalBlocker Blocker(lbDirs);
    auto* Item = new QListWidgetItem(ZeroPadInt(Number, 2) + QLatin1String(": ") + Task->Dir);
    Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    Item->setCheckState(Task->Enabled ? Qt::Checked : Qt::Unchecked);
    lbDirs->addItem(Item);
    FMonitor.Tasks().push_back(std::move(Task));
    ShowDirState(lbDirs->count() - 1);
}

void TMainForm::ShowDirState(int Index)
{
    // A folder that is not there (a disk not plugged in) keeps its task; its line says that it is missing.
    QListWidgetItem* Item = lbDirs->item(Index);
    const bool Missing = !QFileInfo(TaskAt(Index)->Dir).isDir();
    const QSignalBlocker Blocker(lbDirs);
    Item->setData(Qt::ForegroundRole,
                  Missing ? QVariant(palette().color(QPalette::Disabled, QPalette::Text)) : QVariant());
    Item->setToolTip(Missing ? Tr("Directory not found") : QString());
}

void TMainForm::ShowDirStates()
{
    for (int i = 0; i < lbDirs->count(); ++i) {
        ShowDirState(i);
    }
}

void TMainForm::RenumberDirs()
{
    const QSignalBlocker Blocker(lbDirs);
    for (int i = 0; i < lbDirs->count(); ++i) {
        lbDirs->item(i)->setText(ZeroPadInt(i + 1, 2) + QLatin1String(": ") + TaskAt(i)->Dir);
    }
}

void TMainForm::SaveTaskSettings()
{
    TMonTask* Task = TaskAt(LastItem);
    if (Task == nullptr) {
        return;
    }
    // Only a task file name just typed that does not exist clears the mark; a stored one that is away for a while
    // (a share not mounted) must not switch the task off for good.
    const bool Typed = leTask->currentText() != Task->BuTask;
    Task->BuTask = leTask->currentText();
    QListWidgetItem* Item = lbDirs->item(LastItem);
    Task->Enabled =
        Item->checkState() == Qt::Checked && (!Typed || (!Task->BuTask.isEmpty() && QFileInfo(Task->BuTask).isFile()));
    {
        const QSignalBlocker Blocker(lbDirs);
        Item->setCheckState(Task->Enabled ? Qt::Checked : Qt::Unchecked);
    }
    Task->Quiet = cbQuiet->isChecked();
    Task->ErrorPrompt = cbErrPrompt->isChecked();
    TWatchOptions Watches;
    const std::pair<QCheckBox*, TWatchOption> Boxes[] = {{cbFiles, TWatchOption::woFileName},
                                                         {cbAttr, TWatchOption::woAttributes},
                                                         {cbSize, TWatchOption::woSize},
                                                         {cbLastWrite, TWatchOption::woLastWrite},
                                                         {cbCreate, TWatchOption::woCreation}};
    for (const auto& [Box, Option] : Boxes) {
        if (Box->isChecked()) {
            Watches.Include(Option);
        }
    }
    Task->Watches = Watches;
}

void TMainForm::ShowTaskSettings(int Index)
{
    TMonTask* Task = TaskAt(Index);
    if (Task == nullptr) {
        return;
    }
    if (Index != LastItem) {
        SaveTaskSettings();
    }
    {
        const QSignalBlocker Blocker(lbDirs);
        lbDirs->setCurrentRow(Index);
        lbDirs->item(Index)->setCheckState(Task->Enabled ? Qt::Checked : Qt::Unchecked);
    }
    leTask->setEditText(Task->BuTask);
    cbQuiet->setChecked(Task->Quiet);
    cbErrPrompt->setChecked(Task->ErrorPrompt);
    cbFiles->setChecked(Task->Watches.Contains(TWatchOption::woFileName));
    cbAttr->setChecked(Task->Watches.Contains(TWatchOption::woAttributes));
    cbSize->setChecked(Task->Watches.Contains(TWatchOption::woSize));
    cbLastWrite->setChecked(Task->Watches.Contains(TWatchOption::woLastWrite));
    cbCreate->setChecked(Task->Watches.Contains(TWatchOption::woCreation));
    edFilterMask->setText(FilterDescription(Task->FileFilter));
    LastItem = Index;
}

void TMainForm::ResetTaskControls()
{
    leTask->setEditText(QString());
    cbFiles->setChecked(true);
    cbLastWrite->setChecked(true);
    cbAttr->setChecked(false);
    cbSize->setChecked(false);
    cbCreate->setChecked(false);
    cbQuiet->setChecked(false);
    cbErrPrompt->setChecked(false);
    ShowInterval(30);
    edFilterMask->clear();
}

bool TMainForm::StartMonitoring()
{
    if (lbDirs->count() == 0) {
        ErrorDialog(Tr("Please specify at least one directory to be monitored!"), dmActiveForm);
        return false;
    }
    bbStart->setEnabled(false);
    bbStop->setEnabled(true);
    QStringList Problems;
    FMonitor.KsPath = KsPath;
    FMonitor.StartMonitoring(CheckedInterval(), Problems);
    ShowDirStates();
    Timer->start();
    ShowProblems(Problems);
    return true;
}

void TMainForm::ShowProblems(const QStringList& Problems)
{
    // They stand in the change list too; while one box is open, later ones are only listed there.
    if (Problems.isEmpty() || FShowingProblem) {
        return;
    }
    FShowingProblem = true;
    ErrorDialog(Problems.join(QLatin1Char('\n')), dmActiveForm);
    FShowingProblem = false;
}

void TMainForm::FormShow()
{
    if (lbDirs->count() == 0) {
        ResetTaskControls();
        return;
    }
    {
        const QSignalBlocker Blocker(lbDirs);
        for (int i = 0; i < lbDirs->count(); ++i) {
            lbDirs->item(i)->setCheckState(TaskAt(i)->Enabled ? Qt::Checked : Qt::Unchecked);
        }
    }
    ShowTaskSettings(0);
}

void TMainForm::lbDirsClick()
{
    ShowTaskSettings(lbDirs->currentRow());
}

void TMainForm::lbDirsClickCheck()
{
    const int Index = lbDirs->currentRow();
    TMonTask* Task = TaskAt(Index);
    if (Task == nullptr) {
        return;
    }
    if (Index == LastItem) {
        Task->BuTask = leTask->currentText();
    }
    QListWidgetItem* Item = lbDirs->item(Index);
    if (Item->checkState() == Qt::Checked) {
        if (Task->BuTask.isEmpty() || !QFileInfo(Task->BuTask).isFile()) {
            ErrorDialog(Tr("Task not found") + QLatin1String(": ") + Task->BuTask, dmActiveForm);
            const QSignalBlocker Blocker(lbDirs);
            Item->setCheckState(Qt::Unchecked);
        }
        Task->Enabled = Item->checkState() == Qt::Checked;
    } else {
        Task->Enabled = false;
    }
    ShowTaskSettings(Index);
}

void TMainForm::btnAddClick() {}

void TMainForm::btnRemoveClick() {}

void TMainForm::btnSelTaskClick() {}

void TMainForm::bbEditClick() {}

void TMainForm::bbShowLogClick() {}

void TMainForm::bbFileFilterClick() {}

void TMainForm::cbIntUnitCloseUp()
{
    // Choosing a unit always starts from its usual value, also when the same unit is chosen again.
    ShowInterval(cbIntUnit->currentIndex() == 1 ? 5 * 60 : 30);
}

void TMainForm::bbMenuClick()
{
    pmSettings->popup(bbMenu->mapToGlobal(QPoint(0, bbMenu->height())));
}

void TMainForm::pmiDefaultSizeClick()
{
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    resize(DWidth, DHeight);
}

void TMainForm::pmiHelpClick() {}

void TMainForm::bbInfoClick() {}

void TMainForm::bbStartClick()
{
    SaveTaskSettings();
    if (StartMonitoring()) {
        GoStandby = cbSysTray->isChecked();
        if (GoStandby) {
            close();
        }
    }
}

void TMainForm::bbStopClick()
{
    FMonitor.StopMonitoring();
    Timer->stop();
    laCount->clear();
    bbStart->setEnabled(true);
    bbStop->setEnabled(false);
}

void TMainForm::bbQuitClick()
{
    GoStandby = cbSysTray->isChecked();
    close();
}

void TMainForm::cbStartupClick() {}

void TMainForm::cbSysTrayClick()
{
    UpdateQuitButton();
}

void TMainForm::UpdateQuitButton()
{
    const bool Background = cbSysTray->isChecked();
    bbQuit->setIcon(ilExitButton.at(Background ? 1 : 0));
    bbQuit->setToolTip(Background ? Tr("Move program to background") : Tr("Quit program and save settings"));
}

void TMainForm::pmiRunKestrovaClick() {}

void TMainForm::TimerTimer()
{
    siChange->SetIndicate(false);
    const TMonitor::TTickResult Result = FMonitor.TimerTick();
    laCount->setText(Result.CountText);
    if (Result.LampOn) {
        siChange->SetIndicate(true);
    }
    ShowProblems(Result.Errors);
}

} // namespace ksmon
