#pragma once

#include "app/KsUtils.h"
#include "app/Monitor.h"

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class QToolButton;

namespace ksmon
{

class TAnchorLayout;
class THistoryCombo;
class TNumUpDown;
class TRangeEdit;
class TSpotIndicator;

// The monitor's main window: the list of watched directories with the settings of the selected one, the
// interval, the start and stop buttons and the settings menu. It is made from a resolved start-up context (the
// program's folders, identity, backup program and start options) and reads the settings file. GUI thread only;
// the application owns it.
//
// Controls are placed at their designed pixel positions (96 dpi) by an anchor layout and follow the window's size
// by their anchors. The task list and the change list are views of the monitor's models.
class TMainForm final : public QWidget
{
    Q_OBJECT

  public:
    explicit TMainForm(const TStartContext& Context, QWidget* Parent = nullptr);
    ~TMainForm() override;

    // Called once after creation: ends the program (true) when the backup program is missing, else starts
    // monitoring at once for "force" or shows the window.
    bool CheckForce();

    // The monitoring engine: the tasks (one per row of lbDirs, in list order), the collected changes shown in
    // lbFiles, the launch check.
    TMonitor* Monitor() { return &FMonitor; }
    // Where the program found its folders, files and options at start-up.
    const TStartContext& Context() const { return FContext; }
    // The help page to open: the translation's own page where the catalogue names one and it exists, beside the
    // program (help/) or in the installation's share/doc/ksmon; empty when there is none.
    QString HelpFileName() const;

    // Whether this desktop has a notification area (tests replace it).
    static bool (*TrayAvailable)();
    // Opens a help page in the desktop's browser; true when it could (tests replace it).
    static bool (*OpenHelpPage)(const QString& File);

    // Identity, folders and start options, as the start-up context gave them.
    QString ProgVersName;   // "KsMon (Version 1.0.0)"
    QString ProgVersDate;   // date of the executable, short format
    QString UserPath;       // documents folder, with a trailing '/'
    QString KsPath;         // the backup program's executable; empty when not found
    QString JobDir;         // where task files are looked for first
    QString AppPath;        // the default settings folder, with a trailing '/'
    QString IniName;        // the monitor's settings file
    bool Force = false;     // the command line asked to start monitoring at once
    bool GoStandby = false; // the next close moves the program to the background
    QIcon IconHandle;       // the program's small icon (tray)
    QPixmap KsLogo;         // logo of the tray menu
    int DHeight = 0;        // designed client height
    int DWidth = 0;         // designed client width

    // Controls, named as their objectName.
    QLabel* laMonDirs = nullptr;
    QListView* lbDirs = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;
    QGroupBox* gbNotifications = nullptr;
    QCheckBox* cbFiles = nullptr;
    QCheckBox* cbAttr = nullptr;
    QCheckBox* cbSize = nullptr;
    QCheckBox* cbLastWrite = nullptr;
    QCheckBox* cbCreate = nullptr;
    QCheckBox* cbSubTree = nullptr;
    QWidget* paFilter = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edFilterMask = nullptr;
    QToolButton* bbFileFilter = nullptr;
    QWidget* paBackup = nullptr;
    QLabel* Label3 = nullptr;
    THistoryCombo* leTask = nullptr;
    QToolButton* btnSelTask = nullptr;
    QToolButton* bbEdit = nullptr;
    QToolButton* bbShowLog = nullptr;
    QLabel* Label2 = nullptr;
    TNumUpDown* udInterval = nullptr;
    TRangeEdit* reInterval = nullptr;
    QComboBox* cbIntUnit = nullptr;
    QCheckBox* cbQuiet = nullptr;
    QCheckBox* cbErrPrompt = nullptr;
    QCheckBox* cbStartup = nullptr;
    QCheckBox* cbSysTray = nullptr;
    QWidget* paBottom = nullptr;
    QListView* lbFiles = nullptr;
    QFrame* paIndicator = nullptr;
    QLabel* laCount = nullptr;
    TSpotIndicator* siChange = nullptr;
    QToolButton* bbStart = nullptr;
    QToolButton* bbStop = nullptr;
    QToolButton* bbMenu = nullptr;
    QToolButton* bbQuit = nullptr;
    QTimer* Timer = nullptr;
    QMenu* pmSettings = nullptr;
    QAction* pmiRunKestrova = nullptr;
    QAction* pmiDefaultSize = nullptr;
    QAction* pmiHelp = nullptr;
    QAction* pmiInfo = nullptr;
    QAction* pmiCancel = nullptr;
    QMenu* pmTaskbar = nullptr;
    QAction* pmiKestrova = nullptr;
    QAction* pmiProg = nullptr;
    QAction* pmiQuit = nullptr;
    QAction* pmiCancel1 = nullptr;
    // The icon in the notification area; made when the program first goes to the background.
    QSystemTrayIcon* TrayIcon = nullptr;
    // Pictures of bbQuit: 0 quit, 1 to the background (32 x 32).
    QList<QIcon> ilExitButton;

    // The task-file dialog's parameters (the dialog itself opens through the message module).
    struct TOpenDialog
    {
        QString InitialDir;
        bool MultiSelect = true;
    };
    TOpenDialog OpenDialog;

    QString LastDir;   // the last directory chosen or read, the directory dialog's start next time
    int LastItem = -1; // the task whose settings the controls show

  public slots:
    void FormShow();
    void lbDirsClick();
    void lbDirsClickCheck(bool Checked);
    void btnAddClick();
    void btnRemoveClick();
    void btnSelTaskClick();
    void bbEditClick();
    void bbShowLogClick();
    void bbFileFilterClick();
    void cbIntUnitCloseUp();
    void bbMenuClick();
    void pmiDefaultSizeClick();
    void pmiHelpClick();
    void bbInfoClick();
    void bbStartClick();
    void bbStopClick();
    void bbQuitClick();
    void cbStartupClick();
    void cbSysTrayClick();
    void pmiRunKestrovaClick();
    void pmiProgClick();
    void pmiQuitClick();
    void TimerTimer();
    // The program was asked to end from outside (SIGTERM, SIGINT, SIGHUP): as "Quit monitoring", but without a
    // question when the settings cannot be written; backups already started go on.
    void EndFromOutside();
    // The session manager asks the program to save what it must keep before the session ends.
    void SaveForSessionEnd();
    // A click on the icon in the notification area.
    void TrayActivated(int Reason);
    void ShowMonitorInfo();

  protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    void CreateControls();
    void ConnectHandlers();
    void LoadSettings();
    void FinishSettings();
    // Writes the settings file; raises the INI file's error when it cannot.
    void SaveSettings();
    bool StartMonitoring();
    void SaveTaskSettings();
    void ShowTaskSettings(int Index);
    void ResetTaskControls();
    void ShowInterval(quint32 Interval);
    // The interval in seconds, the field's value brought into its unit's range first.
    quint32 CheckedInterval();
    void UpdateQuitButton();
    int CurrentRow() const;
    TMonTask* TaskAt(int Index) const;
    void ShowProblems(const QStringList& Problems);
    // Moves the window out of the way: to the tray where there is one, else minimised (said once, the first time).
    void GoToBackground();
    // A check mark the user set or cleared on a row of lbDirs.
    void DirCheckRequested(int Row, bool Checked);

    const TStartContext FContext;
    TMonitor FMonitor;
    TAnchorLayout* FLayout = nullptr;
    // A problem box is open: further problems go only to the change list meanwhile.
    bool FShowingProblem = false;
    // The background option as stored, and whether the user changed the box since ("hide" is for one run).
    bool FStoredSysTray = false;
    bool FSysTrayChosen = false;
    // The program is ending on a request from outside: no question may hold it up.
    bool FEndingFromOutside = false;
    // The first move to the background without a tray has said why the window is minimised instead.
    bool FNoTraySaid = false;
    // The last close moved the program to the background.
    bool FWentToBackground = false;
};

} // namespace ksmon
