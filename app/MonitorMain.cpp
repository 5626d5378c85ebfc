#include "app/MonitorMain.h"

#include "app/AppLog.h"
#include "app/Autostart.h"
#include "app/LogLookup.h"
#include "app/MonitorSettings.h"
#include "app/Pictures.h"
#include "controls/AnchorLayout.h"
#include "controls/HListBox.h"
#include "controls/Indicators.h"
#include "controls/NumberEd.h"
#include "controls/TranslateWidgets.h"
#include "core/Format.h"
#include "core/LangUtils.h"
#include "dialogs/FilterDlg.h"
#include "dialogs/InfoDlg.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/ShellDirDlg.h"
#include "dialogs/ShowMemo.h"
#include "platform/Taskbar.h"
#include "storage/FileUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace ksmon
{

namespace
{

constexpr int ChangeListColumns = 2;
// At most this many directories can be added by hand (more may be read from the settings file).
constexpr size_t MaxAddedTasks = 32;

// The check boxes of "Monitor these changes" and the kinds of change they stand for.
struct TWatchBox
{
    QCheckBox* TMainForm::*Box;
    TWatchOption Option;
};
constexpr TWatchBox WatchBoxes[] = {{&TMainForm::cbFiles, TWatchOption::woFileName},
                                    {&TMainForm::cbAttr, TWatchOption::woAttributes},
                                    {&TMainForm::cbSize, TWatchOption::woSize},
                                    {&TMainForm::cbLastWrite, TWatchOption::woLastWrite},
                                    {&TMainForm::cbCreate, TWatchOption::woCreation}};

} // namespace

TMainForm::TMainForm(const TStartContext& Context, QWidget* Parent)
    : QWidget(Parent)
    , FContext(Context)
{
    setObjectName(QStringLiteral("MainForm"));
    CreateControls();
    ConnectHandlers();
    // 1. The window's texts; labels and lists grow to them.
    TranslateComponent(this, DefaultDomain);
    FLayout->FitContents();
    for (auto* Panel : findChildren<TAnchorLayout*>()) {
        Panel->FitContents();
    }
    // 2.-4. Folders and identity.
    AppPath = Context.AppPath;
    UserPath = Context.UserPath;
    ProgVersName = Context.ProgVersName;
    ProgVersDate = Context.ProgVersDate;
    setWindowTitle(Context.Caption);
    JobDir = Context.JobDir;
    // 5.
    IconHandle = PictureIcon(picProgram);
    KsLogo = DrawPicture(picLogo, 16);
    setWindowIcon(IconHandle);
    pmiKestrova->setIcon(QIcon(KsLogo));
    DHeight = DesignedClientHeight;
    DWidth = DesignedClientWidth;
    // 6.-7.
    KsPath = Context.KsPath;
    IniName = Context.IniName;
    // 8.
    LoadSettings();
    // 9. "hide" switches the background option on for this run only: the stored choice is written back unless
    // the user changes the box.
    GoStandby = false;
    if (Context.Options.Hide) {
        cbSysTray->setChecked(true);
    }
    Force = Context.Options.Force;
    // 11. (10, the backup program's files, is part of the context.)
    FinishSettings();
}

TMainForm::~TMainForm() = default;

void TMainForm::ConnectHandlers()
{
    connect(lbDirs->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TMainForm::lbDirsClick);
    connect(FMonitor.TaskList(), &TTaskListModel::CheckRequested, this, &TMainForm::DirCheckRequested);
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
    connect(pmiKestrova, &QAction::triggered, this, &TMainForm::pmiRunKestrovaClick);
    connect(pmiProg, &QAction::triggered, this, &TMainForm::pmiProgClick);
    connect(pmiQuit, &QAction::triggered, this, &TMainForm::pmiQuitClick);
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == lbFiles && Event->type() == QEvent::Resize) {
        // The change list shows two columns that share its width; further columns scroll in sideways.
        const int ColumnWidth = std::max(1, (lbFiles->width() - 2 * lbFiles->frameWidth()) / ChangeListColumns);
        lbFiles->setGridSize(QSize(ColumnWidth, lbFiles->fontMetrics().height() + 2));
    }
    return QWidget::eventFilter(Watched, Event);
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
            FWentToBackground = false;
            close();
            // A close that was refused (the settings could not be saved and the user went back) leaves the
            // window to be shown: monitoring never runs without a visible sign of the program.
            if (!FWentToBackground) {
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
        FMonitor.TaskList()->Append(std::move(Task.Task), Task.Number);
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
    FMonitor.SettingsFile = IniName;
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
    Config.SysTray = FContext.Options.Hide && !FSysTrayChosen ? FStoredSysTray : cbSysTray->isChecked();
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
        if (FEndingFromOutside) {
            // Nobody may be there to answer (the session is ending): say why on the way out.
            qCWarning(lcApp, "%s", qUtf8Printable(Text));
        } else if (MessageDialog(QString(), Text, mtError, DlgButtons({mbYes, mbNo}), mbNo, CenterPos, 0,
                                 dmActiveForm) != mrYes) {
            Event->ignore();
            return;
        }
    }
    if (GoStandby) {
        // Monitoring goes on with the window out of the way.
        Event->ignore();
        GoToBackground();
        return;
    }
    if (bbStop->isEnabled()) {
        bbStopClick();
    }
    if (TrayIcon != nullptr) {
        TrayIcon->hide();
    }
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
    return FMonitor.TaskAt(Index);
}

int TMainForm::CurrentRow() const
{
    return lbDirs->currentIndex().row();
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
    const bool Enabled = Task->Enabled && (!Typed || (!Task->BuTask.isEmpty() && QFileInfo(Task->BuTask).isFile()));
    FMonitor.SetTaskEnabled(LastItem, Enabled);
    Task->Quiet = cbQuiet->isChecked();
    Task->ErrorPrompt = cbErrPrompt->isChecked();
    // The boxes know five kinds of change; storing through them keeps only those.
    TWatchOptions Watches;
    for (const TWatchBox& Entry : WatchBoxes) {
        if ((this->*Entry.Box)->isChecked()) {
            Watches.Include(Entry.Option);
        }
    }
    Task->Watches = Watches;
    Task->SubTree = cbSubTree->isChecked();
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
    leTask->setEditText(Task->BuTask);
    cbQuiet->setChecked(Task->Quiet);
    cbErrPrompt->setChecked(Task->ErrorPrompt);
    for (const TWatchBox& Entry : WatchBoxes) {
        (this->*Entry.Box)->setChecked(Task->Watches.Contains(Entry.Option));
    }
    cbSubTree->setChecked(Task->SubTree);
    edFilterMask->setText(FilterDescription(Task->FileFilter));
    LastItem = Index;
    // Selecting the row last: its handler then finds the settings already shown.
    lbDirs->setCurrentIndex(FMonitor.TaskList()->index(Index));
}

void TMainForm::ResetTaskControls()
{
    leTask->setEditText(QString());
    const TWatchOptions Defaults = TWatchOptions::FromInt(TMonTask::DefaultWatches);
    for (const TWatchBox& Entry : WatchBoxes) {
        (this->*Entry.Box)->setChecked(Defaults.Contains(Entry.Option));
    }
    cbSubTree->setChecked(false);
    cbQuiet->setChecked(false);
    cbErrPrompt->setChecked(false);
    ShowInterval(DefaultInterval);
    edFilterMask->clear();
}

bool TMainForm::StartMonitoring()
{
    if (FMonitor.Tasks().empty()) {
        ErrorDialog(Tr("Please specify at least one directory to be monitored!"), dmActiveForm);
        return false;
    }
    bbStart->setEnabled(false);
    bbStop->setEnabled(true);
    QStringList Problems;
    FMonitor.KsPath = KsPath;
    FMonitor.StartMonitoring(CheckedInterval(), Problems);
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
    if (FMonitor.Tasks().empty()) {
        ResetTaskControls();
        return;
    }
    ShowTaskSettings(0);
}

void TMainForm::lbDirsClick()
{
    if (CurrentRow() != LastItem) {
        ShowTaskSettings(CurrentRow());
    }
}

void TMainForm::DirCheckRequested(int Row, bool Checked)
{
    // A check mark toggled on another row selects that row first, as a click on it does.
    if (Row != LastItem) {
        ShowTaskSettings(Row);
    }
    lbDirsClickCheck(Checked);
}

void TMainForm::lbDirsClickCheck(bool Checked)
{
    const int Index = CurrentRow();
    TMonTask* Task = TaskAt(Index);
    if (Task == nullptr) {
        return;
    }
    if (Index == LastItem) {
        Task->BuTask = leTask->currentText();
    }
    if (Checked && (Task->BuTask.isEmpty() || !QFileInfo(Task->BuTask).isFile())) {
        ErrorDialog(Tr("Task not found") + QLatin1String(": ") + Task->BuTask, dmActiveForm);
        Checked = false;
    }
    FMonitor.SetTaskEnabled(Index, Checked);
    ShowTaskSettings(Index);
}

void TMainForm::btnAddClick()
{
    if (FMonitor.Tasks().size() >= MaxAddedTasks) {
        ErrorDialog(Tr("The maximum number of watched directories is 32!"), dmActiveForm);
        return;
    }
    TShellDirDialog* Dialog = ShellDirDialog();
    if (Dialog == nullptr ||
        !Dialog->Execute(Tr("Select directory to be watched"), true, true, false, QString(), LastDir)) {
        return;
    }
    // The same directory may be added more than once (with another task file, say).
    FMonitor.AddTask(std::make_unique<TMonTask>(LastDir));
    FMonitor.TaskList()->Renumber();
    ShowTaskSettings(static_cast<int>(FMonitor.Tasks().size()) - 1);
}

void TMainForm::btnRemoveClick()
{
    if (!ConfirmDialog(BottomLeftPos(btnRemove), Tr("Remove selected directory from list?"), mbYes, dmActiveForm)) {
        return;
    }
    if (FMonitor.Tasks().empty()) {
        return;
    }
    int Row = std::max(CurrentRow(), 0);
    // The task goes with its watcher; a backup of it that still runs goes on and is still followed.
    FMonitor.RemoveTask(Row);
    LastItem = -1;
    const int Count = static_cast<int>(FMonitor.Tasks().size());
    if (Row >= Count) {
        Row = Count - 1;
    }
    FMonitor.TaskList()->Renumber();
    if (Count > 0) {
        ShowTaskSettings(Row);
    } else {
        ResetTaskControls();
    }
}

void TMainForm::btnSelTaskClick()
{
    const QString Current = leTask->currentText();
    OpenDialog.InitialDir = Current.isEmpty() ? JobDir : QFileInfo(Current).absolutePath();
    const QStringList Files =
        ExecuteOpenDialog(this, Tr("Select backup task"), OpenDialog.InitialDir,
                          SafeFormat(Tr("Backup tasks|*.%s|all|*.*"), QStringLiteral("buj")), OpenDialog.MultiSelect);
    if (!Files.isEmpty()) {
        leTask->setEditText(Files.first());
    }
}

void TMainForm::bbEditClick()
{
    const QString TaskFile = leTask->currentText();
    if (TaskFile.isEmpty() || !QFileInfo(TaskFile).isFile()) {
        ErrorDialog(Tr("Task not found") + QLatin1String(": ") + TaskFile, dmActiveForm);
        return;
    }
    // Started from an argument vector, so that no character of the task's name can change what runs; the
    // monitor does not wait for it.
    StartDetached({KsPath, TaskFile, QStringLiteral("/edit")});
}

void TMainForm::bbShowLogClick()
{
    const QString Log = LogFileName(FContext, QStringLiteral("Global"), leTask->currentText());
    if (!QFileInfo(Log).isFile()) {
        ErrorDialog(Tr("Log file not found: ") + Log, dmActiveForm);
        return;
    }
    const QPoint Corner = frameGeometry().topLeft() + QPoint(20, 20);
    ShowTextFile(ProgVersName, Log, Tr("Previous section"), Tr("Next section"), QStringLiteral("Kestrova -"),
                 Tr("Previous error"), Tr("Next error"), QStringLiteral("  *** "),
                 SafeFormat(Tr("Log files|*.%s|all|*.*"), "log"), Corner, 0, stModal,
                 ShowDlgButtons({sbOpen, sbPrint, sbSearch, sbSection, sbError, sbFont}), FContext.PrinterSettings, 0);
}

void TMainForm::bbFileFilterClick()
{
    TMonTask* Task = TaskAt(CurrentRow());
    if (Task == nullptr) {
        return;
    }
    if (ShowFilterDialog(Tr("Filter for filenames"), Tr("Backup files"), false, true, Task->FileFilter)) {
        // A filter the user set replaces one that could not be read from the settings file.
        Task->InvalidFilter.reset();
        edFilterMask->setText(FilterDescription(Task->FileFilter));
    }
}

void TMainForm::cbIntUnitCloseUp()
{
    // Choosing a unit always starts from its usual value, also when the same unit is chosen again.
    ShowInterval(cbIntUnit->currentIndex() == 1 ? 5 * 60 : DefaultInterval);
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

QString TMainForm::HelpFileName() const
{
    // A translation may name a help page of its own language; the English one stands in for it.
    const QStringList Names{Tr("ks-monitor.html"), QStringLiteral("ks-monitor.html")};
    const QStringList Folders{FContext.ProgPath + QStringLiteral("help/"),
                              FContext.ProgPath + QStringLiteral("../share/doc/ksmon/")};
    for (const QString& Name : Names) {
        for (const QString& Folder : Folders) {
            const QFileInfo Page(Folder + Name);
            if (Page.isFile()) {
                return Page.canonicalFilePath();
            }
        }
    }
    return QString();
}

bool (*TMainForm::OpenHelpPage)(const QString& File) = [](const QString& File) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(File));
};

bool (*TMainForm::TrayAvailable)() = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

void TMainForm::pmiHelpClick()
{
    const QString Page = HelpFileName();
    if (Page.isEmpty() || !OpenHelpPage(Page)) {
        ErrorDialog(BottomLeftPos(cbSysTray, QPoint(0, 10)), Tr("Help is not available on this system!"), dmActiveForm);
    }
}

void TMainForm::bbInfoClick()
{
    InfoDialog(TopLeftPos(bbMenu, QPoint(30, 0)), ProgVersName, VersionInfoText(ProgVersDate), dmActiveForm);
}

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

void TMainForm::cbStartupClick()
{
    // Only the user's own clicks count: the state set at start-up only shows what is there.
    if (!isVisible()) {
        return;
    }
    const QString Entry = StartupEntryName();
    if (Entry.isEmpty()) {
        return;
    }
    if (!cbStartup->isChecked()) {
        QFile::remove(Entry);
    } else if (!QFileInfo::exists(Entry)) {
        // A failure is not reported: the box keeps the user's choice until the next start.
        CreateShortcut(Entry, QCoreApplication::applicationFilePath(), QStringLiteral("/hide /force"), QString(),
                       ProgVersName, false);
    }
}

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

void TMainForm::pmiRunKestrovaClick()
{
    StartDetached({KsPath});
}

void TMainForm::pmiProgClick()
{
    if (isVisible() && !isMinimized()) {
        raise();
        activateWindow();
    } else {
        showNormal();
        raise();
        activateWindow();
    }
}

void TMainForm::pmiQuitClick()
{
    GoStandby = false;
    close();
}

void TMainForm::EndFromOutside()
{
    FEndingFromOutside = true;
    pmiQuitClick();
}

void TMainForm::SaveForSessionEnd()
{
    try {
        SaveSettings();
    } catch (const EKsError& Error) {
        qCWarning(lcApp, "%s", qUtf8Printable(Error.Message()));
    }
}

void TMainForm::TrayActivated(int Reason)
{
    if (Reason != QSystemTrayIcon::Trigger) {
        return;
    }
    if (isVisible() && !isHidden()) {
        // A minimised window comes back.
        showNormal();
        raise();
        activateWindow();
    } else {
        ShowMonitorInfo();
    }
}

void TMainForm::ShowMonitorInfo()
{
    if (InfoDialogShown()) {
        return;
    }
    QScreen* Screen = QGuiApplication::screenAt(QCursor::pos());
    if (Screen == nullptr) {
        Screen = QGuiApplication::primaryScreen();
    }
    const QRect Work = Screen->availableGeometry();
    QPoint Anchor(Work.right() - 50, Work.bottom() - 50);
    switch (TaskbarEdgeOf(Screen->geometry(), Work)) {
    case teLeft:
        Anchor = QPoint(Work.left() + 50, Work.bottom() - 50);
        break;
    case teTop:
        Anchor = QPoint(Work.right() + 50, Work.top() + 50);
        break;
    default:
        break;
    }
    QStringList Lines;
    int Ordinal = 0;
    for (const auto& Task : FMonitor.Tasks()) {
        if (!Task->Enabled || !Task->DirWatch) {
            continue;
        }
        ++Ordinal;
        QString Prefix;
        switch (Ordinal) {
        case 1:
            Prefix = Tr("1st ");
            break;
        case 2:
            Prefix = Tr("2nd ");
            break;
        case 3:
            Prefix = Tr("3rd ");
            break;
        default:
            Prefix = QString::number(Ordinal) + Tr("th ");
            break;
        }
        Lines.append(Prefix + Tr("Directory") + QLatin1String(": ") + Task->Dir);
        Lines.append(QLatin1String("    ") + TMonitor::BackupState(*Task));
    }
    const QString Text = laMonDirs->text() + QLatin1Char('\n') +
                         (Lines.isEmpty() ? Tr("The monitoring is not active!") : Lines.join(QLatin1Char('\n')));
    if (ShowInfo(ProgVersName, Text, Anchor, true, true) && !isVisible()) {
        pmiProgClick();
    }
}

void TMainForm::GoToBackground()
{
    FWentToBackground = true;
    if (TrayAvailable()) {
        // Added at every move to the background; one already there stays, without a new balloon.
        if (TrayIcon == nullptr) {
            TrayIcon = new QSystemTrayIcon(IconHandle, this);
            TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
            TrayIcon->setToolTip(ProgVersName);
            TrayIcon->setContextMenu(pmTaskbar);
            connect(TrayIcon, &QSystemTrayIcon::activated, this,
                    [this](QSystemTrayIcon::ActivationReason Reason) { TrayActivated(Reason); });
        }
        if (!TrayIcon->isVisible()) {
            TrayIcon->show();
            TrayIcon->showMessage(QStringLiteral("Kestrova"), Tr("is monitoring directories for automatic backups!"),
                                  IconHandle);
        }
        hide();
        return;
    }
    // Without a notification area a hidden window could never be reached again.
    if (!FNoTraySaid) {
        FNoTraySaid = true;
        FMonitor.ChangeList()->Append(QStringLiteral("*** ") +
                                      Tr("This desktop has no notification area: the window is minimised instead."));
    }
    showMinimized();
}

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
