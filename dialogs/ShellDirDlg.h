#pragma once

#include "platform/Mounts.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QFrame;
class QLabel;
class QMenu;
class QModelIndex;
class QPushButton;
class QSplitter;
class QTemporaryDir;
class QToolButton;
class QTreeView;

namespace ksmon
{

class TFolderTreeProxy;

// The special roots of the folder tree; any other root is a folder path.
inline const QString rfDesktop = QStringLiteral("rfDesktop");       // the XDG desktop folder
inline const QString rfPersonal = QStringLiteral("rfPersonal");     // the XDG documents folder
inline const QString rfMyComputer = QStringLiteral("rfMyComputer"); // "/"
inline const QString rfNetwork = QStringLiteral("rfNetwork");       // the mounted network file systems

// The network file systems the dialog offers under its Network root.
using TMountSource = std::function<std::vector<TNetworkMount>()>;

// The dialog in which the user picks a directory: a folder tree whose root four buttons switch (desktop,
// documents, computer, network), an editable combo box with the chosen path and the directories chosen before, and
// on request the files of the selected folder. Folders can be created, deleted (for good or into the trash) and
// refreshed. A folder that is a symbolic link to a directory stands for the folder it points to.
//
// One instance lives for the whole run (CreateShellDirDialog) and is reused for every choice; its history and
// layout reach a settings file only when LoadFromIni named one. GUI thread only; its parent owns it.
class TShellDirDialog final : public QDialog
{
    Q_OBJECT

  public:
    explicit TShellDirDialog(QWidget* Parent = nullptr, TMountSource Mounts = NetworkMounts);
    ~TShellDirDialog() override;

    // Shows the dialog with the caption ATitle, starting at Dir (empty: HomeDir; missing: the documents folder).
    // Hidden: hidden entries are shown. FileView: "Show files" is offered. Zip archives are always files here: a
    // watched directory cannot be an archive, so ZipAsFiles changes nothing. HomeDir: the default folder of the home
    // button. True when confirmed, with the chosen path ending in "/" in Dir; Dir is unchanged otherwise. A network
    // path ("//server/share", "smb://...") while no network file system is mounted is refused with a message.
    bool
    Execute(const QString& ATitle, bool Hidden, bool FileView, bool ZipAsFiles, const QString& HomeDir, QString& Dir);
    // Remembers the settings file and section for saving when the dialog goes, and restores history and layout.
    void LoadFromIni(const QString& IniName, const QString& Section);
    // Moves the dialog to (50, 50).
    void ResetPosition();

    // The tree's root: one of the rf... names or a folder path.
    QString Root() const { return FRoot; }
    void SetRoot(const QString& Root);
    // The selected folder ("" when none); setting it selects and expands to that folder, false when the folder is
    // not found below the root.
    QString Path() const;
    bool SetPath(const QString& Folder);

    QString FDefaultDir;
    QString FIniName;
    QString FIniSection;

    QSplitter* Splitter = nullptr;
    QFrame* PanelLeft = nullptr;
    QFrame* panRoot = nullptr;
    QToolButton* spbDesktop = nullptr;
    QToolButton* spbMyFiles = nullptr;
    QToolButton* spbComputer = nullptr;
    QToolButton* spbNetwork = nullptr;
    QTreeView* ShellTreeView = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QCheckBox* cbxFiles = nullptr;
    QToolButton* spbHome = nullptr;
    QToolButton* spbUp = nullptr;
    QToolButton* spbNew = nullptr;
    QComboBox* cbxSelectedDir = nullptr;
    QPushButton* btbOK = nullptr;
    QPushButton* btbCancel = nullptr;
    QFrame* PanelRight = nullptr;
    QTreeView* ShellListView = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* itmCreate = nullptr;
    QAction* itmDelete = nullptr;
    QAction* itmUpdate = nullptr;
    QAction* cancel1 = nullptr;

  protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    void CreateControls();
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormDestroy();
    // Sees every key of the dialog first; true when it used the key.
    bool FormKeyDown(QObject* Receiver, int Key, Qt::KeyboardModifiers Modifiers);
    void ShowDirectory(const QString& Dir);
    void ShowFileList(bool Show);
    // Keeps the panels' widths while they are shown, for the times they are not.
    void SyncWidths();
    void ShellTreeViewChange();
    // A folder of the tree has been read.
    void TreeLoaded(const QString& Folder);
    void spbUpClick();
    void spbHomeClick();
    void spbNewClick();
    void spbComputerClick();
    void itmDeleteClick();
    void itmUpdateClick();
    void PopupMenuPopup(const QPoint& Pos);
    void btbOKClick();
    void cbxFilesClick();
    void cbxSelectedDirChange();
    void cbxSelectedDirCloseUp(int Index);
    void AddDirToList(const QString& S);
    void RemoveDirFromList(const QString& S);
    void SetListColWidths(int W1, int W2, int W3, int W4);
    void ApplyFilters();
    // The network test: the Network button is offered exactly when a network file system is mounted.
    void CheckNetwork();

    // Builds the tree's models afresh (a refresh: what the disk holds now), keeping root, selection and expansion.
    void RefreshTree();
    void MakeModels();
    QModelIndex CurrentSource() const;
    // Depth of a tree node below the root node (which is level 0); -1 for none.
    int Level(const QModelIndex& ProxyIndex) const;
    // False for the Network root node itself (a list of places, no folder of its own).
    bool IsFileSystem(const QModelIndex& ProxyIndex) const;
    // A folder reached through the Network root as the path of the folder itself.
    QString RealPath(const QString& Folder) const;
    // A real folder below a network mount as the tree's path through the Network root; empty when none leads there.
    QString NetworkTreePath(const QString& Folder) const;
    QString NetworkFolder();
    void LinkFileList(const QString& Folder);

    TMountSource FMounts;
    std::vector<TNetworkMount> FNetworkMounts;
    std::unique_ptr<QTemporaryDir> FNetworkDir;
    QFileSystemModel* FTreeModel = nullptr;
    TFolderTreeProxy* FTreeProxy = nullptr;
    QFileSystemModel* FListModel = nullptr;
    QString FRoot;
    bool FHidden = true;
    bool FListLinked = false;
    // Set up by Execute: tree changes are the program's own then, not the user's.
    bool FSettingUp = false;
    bool FActivated = false;
    bool FPendingScroll = false;
    int FLeftWidth = 409;
    int FRightWidth = 390;
};

// The program's one directory dialog, made with the main window at start-up (Owner: the main window, which owns it
// from then on and frees it at the end of the run). A second call returns the same dialog.
TShellDirDialog* CreateShellDirDialog(QWidget* Owner);
// The dialog CreateShellDirDialog made; null before that and after its owner freed it.
TShellDirDialog* ShellDirDialog();

} // namespace ksmon
