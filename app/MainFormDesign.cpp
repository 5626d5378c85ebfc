// The main window as designed: its controls, their places at 96 dpi, their anchors and their texts. The window's
// behaviour is in MonitorMain.cpp.
#include "app/MonitorMain.h"
#include "app/MonitorSettings.h"
#include "app/Pictures.h"
#include "controls/AnchorLayout.h"
#include "controls/HListBox.h"
#include "controls/Indicators.h"
#include "controls/NumberEd.h"
#include "core/LangUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace ksmon
{

namespace
{

using TAnchors = TAnchorLayout::TAnchors;
// Short names for the anchor flags of TAnchorLayout, combined with | for each control; akTopLeft
// is what Place uses when no anchors are given.
constexpr TAnchors akLeft = TAnchorLayout::akLeft;
constexpr TAnchors akTop = TAnchorLayout::akTop;
constexpr TAnchors akRight = TAnchorLayout::akRight;
constexpr TAnchors akBottom = TAnchorLayout::akBottom;
constexpr TAnchors akTopLeft = akLeft | akTop;

// Heights of the two panels stacked at the bottom edge; the backup panel's top is computed from
// both, so changing either one moves it.
constexpr int BackupPanelHeight = 96;
constexpr int BottomPanelHeight = 57;
// Timer period in milliseconds, so the form's timer ticks once per second, the unit that
// TMonitor::CountdownText shows below 300.
constexpr int TimerInterval = 1000;
// At most this many task files are kept in the history of the combo box leTask.
constexpr int TaskHistoryCount = 15;

// Places a control made for a panel of Layout, named as its field.
template <class T>
T* Place(TAnchorLayout* Layout,
         T* Control,
         const char* Name,
         const QRect& Designed,
         TAnchors Anchors = akTopLeft,
         TAnchorLayout::TFit Fit = TAnchorLayout::ftNone)
{
    // Each control gets as object name the name of the field it is stored in; the result of Add is
    // returned so that the call can be assigned straight to that field.
    Control->setObjectName(QString::fromLatin1(Name));
    return Layout->Add(Control, Designed, Anchors, Fit);
}

// A panel with a designed layout of its own; the returned layout places its controls.
template <class T> TAnchorLayout* Container(T* Panel, const QSize& Designed)
{
    // The layout is made on the panel with the panel's designed size, so the rectangles of the
    // controls placed through it count from the panel's corner, not the window's.
    return new TAnchorLayout(Panel, Designed);
}

// A tool button that shows only a picture, with its hint as tooltip; the icon is 18 pixels for the
// buttons beside the edit fields and 32 for the large buttons of the bottom panel.
QToolButton* PictureButton(QWidget* Parent, TPicture Picture, const char* Hint, int IconSize)
{
    auto* Button = new QToolButton(Parent);
    Button->setIcon(PictureIcon(Picture));
    Button->setIconSize(QSize(IconSize, IconSize));
    Button->setToolTip(QString::fromUtf8(Hint));
    return Button;
}

// The texts given to these helpers are UTF-8 literals, most of them marked with N_, which marks a
// text for the catalogue without translating it here.
QCheckBox* CheckBox(QWidget* Parent, const char* Text)
{
    return new QCheckBox(QString::fromUtf8(Text), Parent);
}

QLabel* Label(QWidget* Parent, const char* Text)
{
    return new QLabel(QString::fromUtf8(Text), Parent);
}

} // namespace

// Builds every control in designed pixel rectangles: the form's layout gets the designed client
// size, and each panel or group box gets a layout of its own through Container, whose child
// rectangles are relative to it.
void TMainForm::CreateControls()
{
    // The 8-point font is set on the form, and its child widgets inherit it unless they set their
    // own.
    QFont Font = font();
    Font.setPointSize(8);
    setFont(Font);
    const QSize Designed(DesignedClientWidth, DesignedClientHeight);
    FLayout = new TAnchorLayout(this, Designed);
    auto* Form = FLayout;
    const auto Text = TAnchorLayout::ftText;

    laMonDirs =
        Place(Form, Label(this, N_("Directories to be monitored")), "laMonDirs", {10, 10, 130, 13}, akTopLeft, Text);
    // The directory list shows the monitor's task model itself; NoEditTriggers stops text editing
    // of the rows, while the check boxes, user-checkable in the model, still reach its setData.
    lbDirs = Place(Form, new QListView(this), "lbDirs", {10, 25, 371, 161}, akLeft | akTop | akRight | akBottom);
    lbDirs->setModel(FMonitor.TaskList());
    lbDirs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The right-hand buttons start at x 390 and are 176 wide, ending at 566, the same right edge
    // as the last bottom button (520 + 46); anchored top and right they keep that distance.
    btnAdd = Place(Form, new QPushButton(PictureIcon(picAddDir), QStringLiteral(N_("Add directory")), this), "btnAdd",
                   {390, 25, 176, 26}, akTop | akRight);
    btnRemove = Place(Form, new QPushButton(PictureIcon(picRemoveDir), QStringLiteral(N_("Remove directory")), this),
                      "btnRemove", {390, 55, 176, 26}, akTop | akRight);
    // The group box ends at y 236 (90 + 146), level with the bottom of paFilter (190 + 46), and
    // its check boxes are placed through its own layout.
    gbNotifications = Place(Form, new QGroupBox(QStringLiteral(N_("Monitor these changes")), this), "gbNotifications",
                            {390, 90, 176, 146}, akTop | akRight);
    auto* Changes = Container(gbNotifications, {176, 146});
    // Six boxes where the design had five: 20 pixels apart instead of 25.
    cbFiles = Place(Changes, CheckBox(gbNotifications, N_("Filenames")), "cbFiles", {15, 18, 151, 17});
    cbAttr = Place(Changes, CheckBox(gbNotifications, N_("File attributes")), "cbAttr", {15, 38, 151, 17});
    cbSize = Place(Changes, CheckBox(gbNotifications, N_("File sizes")), "cbSize", {15, 58, 151, 17});
    cbLastWrite =
        Place(Changes, CheckBox(gbNotifications, N_("File last write-time")), "cbLastWrite", {15, 78, 151, 17});
    cbCreate = Place(Changes, CheckBox(gbNotifications, N_("File creation-time")), "cbCreate", {15, 98, 151, 17});
    cbSubTree = Place(Changes, CheckBox(gbNotifications, N_("Include subfolders")), "cbSubTree", {15, 118, 151, 17});

    // paFilter lies under the directory list, whose designed bottom is 186 (25 + 161), stretches
    // in width and follows the window's bottom edge.
    paFilter = Place(Form, new QWidget(this), "paFilter", {0, 190, 391, 46}, akLeft | akRight | akBottom);
    auto* Filter = Container(paFilter, {391, 46});
    Label1 = Place(Filter, Label(paFilter, N_("Files to be monitored")), "Label1", {10, 3, 100, 13}, akTopLeft, Text);
    edFilterMask = Place(Filter, new QLineEdit(paFilter), "edFilterMask", {10, 20, 341, 21}, akLeft | akTop | akRight);
    // The filter text cannot be typed into and takes focus only on a click; the button
    // bbFileFilter beside it carries the hint for editing the filter.
    edFilterMask->setReadOnly(true);
    edFilterMask->setFocusPolicy(Qt::ClickFocus);
    edFilterMask->setToolTip(QStringLiteral(N_("Filter for filenames")));
    bbFileFilter = Place(Filter, PictureButton(paFilter, picFilter, N_("Edit filename filter"), 18), "bbFileFilter",
                         {355, 17, 26, 26}, akTop | akRight);

    // Panels aligned to the bottom edge.
    paBackup =
        Place(Form, new QWidget(this), "paBackup",
              {0, DesignedClientHeight - BottomPanelHeight - BackupPanelHeight, DesignedClientWidth, BackupPanelHeight},
              akLeft | akRight | akBottom);
    // paBackup lies directly above paBottom: its top is DesignedClientHeight − 57 − 96 and its
    // bottom DesignedClientHeight − 57, which is paBottom's top.
    auto* Backup = Container(paBackup, {DesignedClientWidth, BackupPanelHeight});
    Label3 =
        Place(Backup, Label(paBackup, N_("Backup task to be started")), "Label3", {10, 3, 123, 13}, akTopLeft, Text);
    // The task combo box is editable and keeps a history of at most TaskHistoryCount (15) entries.
    leTask = Place(Backup, new THistoryCombo(paBackup), "leTask", {10, 20, 281, 21}, akLeft | akTop | akRight);
    leTask->setEditable(true);
    leTask->SetMaxItems(TaskHistoryCount);
    btnSelTask = Place(Backup, PictureButton(paBackup, picOpenFile, N_("Select backup task"), 18), "btnSelTask",
                       {295, 17, 26, 26}, akTop | akRight);
    // Only btnSelTask is auto-raised, so it is drawn flat until the mouse is over it.
    btnSelTask->setAutoRaise(true);
    bbEdit = Place(Backup, PictureButton(paBackup, picEdit, N_("Edit backup task"), 18), "bbEdit", {325, 17, 26, 26},
                   akTop | akRight);
    bbShowLog = Place(Backup, PictureButton(paBackup, picLog, N_("Show backup log file"), 18), "bbShowLog",
                      {355, 17, 26, 26}, akTop | akRight);
    Label2 = Place(Backup, Label(paBackup, N_("Minimum backup interval")), "Label2", {405, 3, 116, 13}, akTop | akRight,
                   Text);
    // The interval field takes 5 to 60000 with range checking off, shows digits in groups of three
    // and starts at DefaultInterval, 30, which matches the unit index 0, seconds.
    reInterval = Place(Backup, new TRangeEdit(paBackup), "reInterval", {420, 20, 41, 21}, akTop | akRight);
    reInterval->SetAlignment(Qt::AlignRight);
    reInterval->SetGroupDigits(3);
    reInterval->SetRangeCheck(false);
    reInterval->SetMinValue(5);
    reInterval->SetMaxValue(60000);
    reInterval->SetValue(DefaultInterval);
    // The up-down control is 16 pixels wide at x 404, ending at 420 where reInterval begins; its
    // buttons are aligned left and SetAssociate binds them to reInterval.
    udInterval = Place(Backup, new TNumUpDown(paBackup), "udInterval", {404, 20, 16, 21}, akTop | akRight);
    udInterval->SetAlignButton(udLeft);
    udInterval->SetAssociate(reInterval);
    // The unit list may grow to its longest unit, as far as the margin that the buttons above keep.
    cbIntUnit =
        Place(Backup, new QComboBox(paBackup), "cbIntUnit", {475, 20, 76, 21}, akTop | akRight, TAnchorLayout::ftWidth);
    cbIntUnit->addItems({QStringLiteral(N_("seconds")), QStringLiteral(N_("minute(s)"))});
    cbIntUnit->setCurrentIndex(0);
    // The two launch options on the left and the two program options on the right share the rows
    // at y 50 and 70; the right column follows the right edge.
    cbQuiet = Place(Backup, CheckBox(paBackup, N_("No progress window during backup")), "cbQuiet", {10, 50, 311, 17});
    cbErrPrompt = Place(Backup, CheckBox(paBackup, N_("Show user prompt on errors")), "cbErrPrompt", {10, 70, 311, 17});
    cbStartup =
        Place(Backup, CheckBox(paBackup, N_("Start on logon")), "cbStartup", {370, 50, 196, 17}, akTop | akRight);
    cbSysTray = Place(Backup, CheckBox(paBackup, N_("Keep running in background")), "cbSysTray", {370, 70, 196, 17},
                      akTop | akRight);

    paBottom = Place(Form, new QWidget(this), "paBottom",
                     {0, DesignedClientHeight - BottomPanelHeight, DesignedClientWidth, BottomPanelHeight},
                     akLeft | akRight | akBottom);
    auto* Bottom = Container(paBottom, {DesignedClientWidth, BottomPanelHeight});
    // The change list fills a column from top to bottom and wraps into the next column when the
    // 51-pixel height is full; Adjust lays the items out again on resize, and uniform sizes let
    // the view size every row from one.
    lbFiles = Place(Bottom, new QListView(paBottom), "lbFiles", {10, 2, 311, 51}, akLeft | akTop | akRight);
    lbFiles->setModel(FMonitor.ChangeList());
    lbFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbFiles->setFlow(QListView::TopToBottom);
    lbFiles->setWrapping(true);
    lbFiles->setResizeMode(QListView::Adjust);
    lbFiles->setUniformItemSizes(true);
    // The form receives the change list's events through its eventFilter before the list does.
    lbFiles->installEventFilter(this);
    // The indicator frame holds the count label, empty at first, above the spot indicator; both
    // are placed in the frame's own 46 × 57 layout.
    paIndicator = Place(Bottom, new QFrame(paBottom), "paIndicator", {325, 0, 46, 57}, akTop | akRight);
    paIndicator->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    auto* Indicator = Container(paIndicator, {46, 57});
    laCount = Place(Indicator, Label(paIndicator, ""), "laCount", {3, 0, 36, 13});
    laCount->setAlignment(Qt::AlignCenter);
    siChange = Place(Indicator, new TSpotIndicator(paIndicator), "siChange", {8, 16, 26, 26});
    // The four large buttons lie at x 370, 420, 470 and 520, 50 pixels apart, anchored right and
    // bottom so they stay in the window's corner.
    bbStart = Place(Bottom, PictureButton(paBottom, picStart, N_("Start watching the selected directories"), 32),
                    "bbStart", {370, 6, 46, 46}, akRight | akBottom);
    bbStop = Place(Bottom, PictureButton(paBottom, picStop, N_("Stop monitoring"), 32), "bbStop", {420, 6, 46, 46},
                   akRight | akBottom);
    // bbStop starts disabled, so that at first only bbStart of the two can be pressed.
    bbStop->setEnabled(false);
    bbMenu = Place(Bottom, PictureButton(paBottom, picMenu, N_("Open menu"), 32), "bbMenu", {470, 6, 46, 46},
                   akRight | akBottom);
    // Holds the quit picture and the background picture; the quit button starts with the first of
    // them.
    ilExitButton = {PictureIcon(picQuit), PictureIcon(picBackground)};
    bbQuit = Place(Bottom, PictureButton(paBottom, picQuit, N_("Quit program and save settings"), 32), "bbQuit",
                   {520, 6, 46, 46}, akRight | akBottom);
    bbQuit->setIcon(ilExitButton.at(0));
    // The window starts at its designed client size, after every control is placed.
    resize(Designed);

    // The timer is only made and set to one second here; it is parented to the form and is not
    // started.
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(TimerInterval);

    pmSettings = new QMenu(this);
    pmSettings->setObjectName(QStringLiteral("pmSettings"));
    // Adds an item to the settings menu, named like its field; an empty key sequence leaves the
    // item without a shortcut.
    const auto AddItem = [this](const char* Name, const char* Caption, const QKeySequence& Key) {
        QAction* Item = pmSettings->addAction(QString::fromUtf8(Caption));
        Item->setObjectName(QString::fromLatin1(Name));
        if (!Key.isEmpty()) {
            Item->setShortcut(Key);
            // The shortcuts work in the whole window, not only while the menu is open.
            addAction(Item);
        }
        return Item;
    };
    // F9 and F1 are added to the window as well, so they work while the menu is closed.
    pmiRunKestrova = AddItem("pmiRunKestrova", N_("Run Kestrova"), QKeySequence(Qt::Key_F9));
    pmSettings->addSeparator();
    pmiDefaultSize = AddItem("pmiDefaultSize", N_("Reset window to default size"), QKeySequence());
    pmSettings->addSeparator();
    pmiHelp = AddItem("pmiHelp", N_("Help"), QKeySequence(Qt::Key_F1));
    pmiInfo = AddItem("pmiInfo", N_("Version info"), QKeySequence());
    pmSettings->addSeparator();
    pmiCancel = AddItem("pmiCancel", N_("Cancel"), QKeySequence());

    // The tray menu; its first item, the backup program, is drawn bold with the logo.
    pmTaskbar = new QMenu(this);
    pmTaskbar->setObjectName(QStringLiteral("pmTaskbar"));
    // Tray items get no shortcuts, unlike the settings menu's items.
    const auto AddTrayItem = [this](const char* Name, const char* Caption) {
        QAction* Item = pmTaskbar->addAction(QString::fromUtf8(Caption));
        Item->setObjectName(QString::fromLatin1(Name));
        return Item;
    };
    // The caption "Kestrova" has no N_ mark, so it is not taken into the catalogue.
    pmiKestrova = AddTrayItem("pmiKestrova", "Kestrova");
    QFont Bold = pmiKestrova->font();
    Bold.setBold(true);
    pmiKestrova->setFont(Bold);
    // The separators are named N3 and N2, so they carry object names like the other menu objects.
    pmTaskbar->addSeparator()->setObjectName(QStringLiteral("N3"));
    pmiProg = AddTrayItem("pmiProg", N_("Edit monitoring"));
    pmiQuit = AddTrayItem("pmiQuit", N_("Quit monitoring"));
    pmTaskbar->addSeparator()->setObjectName(QStringLiteral("N2"));
    pmiCancel1 = AddTrayItem("pmiCancel1", N_("Cancel"));
}

} // namespace ksmon
