/*
 * Runs a folder picker: a tree of folders under a chosen root place, an optional file list beside
 * it, and an editable path box with a history below. Two QFileSystemModel instances feed the
 * views. The tree's model goes through TFolderTreeProxy, which hides the root's siblings and
 * relabels the root. The list's model is shown directly and, once linked, follows the tree's
 * current folder. SetRoot and SetPath move the tree, ShellTreeViewChange copies the selection into
 * the path box, and Execute prepares one run and returns the box's text. LoadFromIni reads the
 * history and geometry and the destructor writes them back; FSettingUp marks stretches where tree
 * changes must leave the path box alone.
 */
#include "dialogs/ShellDirDlg.h"

#include "controls/AnchorLayout.h"
#include "controls/TranslateWidgets.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/LangUtils.h"
#include "dialogs/FormParts.h"
#include "dialogs/InpText.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/SelectDlg.h"
#include "platform/ShellFolders.h"
#include "storage/FileUtils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace ksmon
{

namespace
{
// Used for the warning when FormDestroy cannot write the settings.
Q_LOGGING_CATEGORY(lcShellDir, "ksmon.dialogs.shelldir")

using L = TAnchorLayout;
// Designed size of the whole form; the splitter fills it.
constexpr int DesignedWidth = 799;
constexpr int DesignedHeight = 323;
constexpr int RightWidth = 390;
// Width of the column of root buttons at the tree's left.
constexpr int RootPanelWidth = 106;
// Height of the bottom panel with the path box and OK/Cancel; the tree gets the remaining 232
// pixels.
constexpr int BottomPanelHeight = 91;
// Entries of the history that LoadFromIni reads back.
constexpr int StoredHistory = 15;
// Screen position, in pixels on both axes, that ResetPosition moves the dialog to.
constexpr int ResetPos = 50;

// Key names in the settings section; history entries are stored as History0, History1 and so on.
const QString KeyTop = QStringLiteral("Top");
const QString KeyLeft = QStringLiteral("Left");
const QString KeyHeight = QStringLiteral("Height");
const QString KeyDirWidth = QStringLiteral("DirWidth");
const QString KeyFileWidth = QStringLiteral("FileWidth");
const QString KeyFileview = QStringLiteral("Fileview");
const QString KeyHistory = QStringLiteral("History");

// The parent of "/" is empty, which ends the upward walk in RefreshTree; "/home/u" gives "/home".
QString Parent(const QString& Folder)
{
    return Folder == QLatin1String("/") ? QString() : QFileInfo(Folder).absolutePath();
}

// Compares whole path components: "/a/b" is below "/a", "/a" is below itself, but "/ab" is not;
// every absolute path is below "/".
bool IsBelow(const QString& Folder, const QString& Base)
{
    return Folder == Base || Folder.startsWith(Base == QLatin1String("/") ? Base : Base + QLatin1Char('/'));
}

// Runs Work on a thread of its own while the window stays painted but takes no input: deleting a large tree or
// moving it across file systems takes a while.
template <class F> void RunAside(QWidget* Window, F Work)
{
    // The busy cursor and the disabled window keep the user from starting another action
    // meanwhile.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    Window->setEnabled(false);
    // The work runs on the new thread; the unique_ptr deletes the thread object once it has ended.
    std::unique_ptr<QThread> Worker(QThread::create(std::move(Work)));
    QEventLoop Loop;
    // finished is emitted on the worker and delivered queued to this thread, so quit reaches the
    // loop even if the work ended before exec started.
    QObject::connect(Worker.get(), &QThread::finished, &Loop, &QEventLoop::quit);
    Worker->start();
    // Paint and other non-input events are still processed, so the window keeps redrawing.
    Loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Waits until the thread has fully stopped before the QThread is destroyed.
    Worker->wait();
    Window->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

// Moves Folder into the user's trash; true when it is there. The trash lives in the data folder, which must exist
// first: without it the folder would land in "files" below the current directory.
bool MoveToTrash(const QString& Folder)
{
    const QString Data = GetSpecialFolder(sfLocalAppData);
    if (Data.isEmpty() || !QDir().mkpath(Data)) {
        return false;
    }
    QString InTrash;
    // moveToTrash reports the item's new path in the trash through InTrash.
    if (!QFile::moveToTrash(Folder, &InTrash)) {
        return false;
    }
    const QFileInfo Moved(InTrash);
    // Success means the reported path is absolute, something exists there (a dangling link
    // counts), and nothing remains under the old name.
    return Moved.isAbsolute() && (Moved.exists() || Moved.isSymLink()) && !QFileInfo(Folder).exists() &&
           !QFileInfo(Folder).isSymLink();
}

// Root place button: a 24-pixel icon with its caption below, flat until hovered.
QToolButton* RootButton(QWidget* Parent, QStyle::StandardPixmap Picture, const char* Caption)
{
    auto* Button = new QToolButton(Parent);
    Button->setIcon(Parent->style()->standardIcon(Picture, nullptr, Parent));
    Button->setIconSize(QSize(24, 24));
    Button->setText(QString::fromUtf8(Caption));
    Button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Button->setAutoRaise(true);
    return Button;
}

QToolButton* SmallButton(QWidget* Parent, QStyle::StandardPixmap Picture, const char* Hint)
{
    auto* Button = new QToolButton(Parent);
    Button->setIcon(Parent->style()->standardIcon(Picture, nullptr, Parent));
    Button->setAutoRaise(true);
    Button->setToolTip(QString::fromUtf8(Hint));
    return Button;
}

// A function-local static QPointer, set to null when the dialog is deleted, so
// CreateShellDirDialog then builds a new one.
QPointer<TShellDirDialog>& TheDialog()
{
    static QPointer<TShellDirDialog> Dialog;
    return Dialog;
}
} // namespace

// The folder tree's view of the file system model: of the root's siblings only the root itself, which is shown
// under the caption of its special root, and every level sorted by name.
class TFolderTreeProxy final : public QSortFilterProxyModel
{
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // The root is kept as persistent indexes, which follow row changes in the source model;
    // invalidateFilter reapplies filterAcceptsRow with the new root.
    void SetRoot(const QModelIndex& SourceRoot, const QString& Caption)
    {
        FRootIndex = SourceRoot;
        FRootParent = SourceRoot.parent();
        FCaption = Caption;
        invalidateFilter();
    }
    QModelIndex SourceRoot() const { return FRootIndex; }
    // The tree view uses the root's parent as its root index, so the root itself is the single
    // top-level row.
    QModelIndex RootParent() const { return mapFromSource(FRootParent); }

    QVariant data(const QModelIndex& Index, int Role) const override
    {
        // Only the root's first column shows the caption; an empty caption keeps the folder's own
        // name.
        if (Role == Qt::DisplayRole && !FCaption.isEmpty() && Index.column() == 0 && mapToSource(Index) == FRootIndex) {
            return FCaption;
        }
        return QSortFilterProxyModel::data(Index, Role);
    }

  protected:
    bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override
    {
        // Under the root's parent only the root row passes; rows at every other level pass
        // unfiltered.
        if (SourceParent == QModelIndex(FRootParent)) {
            return sourceModel()->index(SourceRow, 0, SourceParent) == QModelIndex(FRootIndex);
        }
        return true;
    }

  private:
    QPersistentModelIndex FRootIndex;
    QPersistentModelIndex FRootParent;
    QString FCaption;
};

// Mounts is stored and called by CheckNetwork to list the network file systems.
TShellDirDialog::TShellDirDialog(QWidget* Parent, TMountSource Mounts)
    : QDialog(Parent)
    , FMounts(std::move(Mounts))
{
    setObjectName(QStringLiteral("ShellDirDialog"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont Font = font();
    Font.setPixelSize(11);
    setFont(Font);
    // CreateControls builds the widgets and models; FormCreate then translates, sizes and picks
    // the first root.
    CreateControls();
    FormCreate();
}

TShellDirDialog::~TShellDirDialog()
{
    // Settings are written while the widgets still exist.
    FormDestroy();
}

void TShellDirDialog::CreateControls()
{
    auto* Form = new TAnchorLayout(this, {DesignedWidth, DesignedHeight});
    Splitter = Place(Form, new QSplitter(Qt::Horizontal, this), "Splitter", {0, 0, DesignedWidth, DesignedHeight},
                     L::akLeft | L::akTop | L::akRight | L::akBottom);
    // Neither panel can be dragged down to nothing.
    Splitter->setChildrenCollapsible(false);
    Splitter->setHandleWidth(4);

    // The left panel's designed width is 799 − 390 = 409 pixels.
    const int LeftWidth = DesignedWidth - RightWidth;
    PanelLeft = new QFrame(Splitter);
    PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
    auto* Left = new TAnchorLayout(PanelLeft, {LeftWidth, DesignedHeight});
    const int TreeHeight = DesignedHeight - BottomPanelHeight;
    panRoot = Place(Left, new QFrame(PanelLeft), "panRoot", {0, 0, RootPanelWidth, TreeHeight},
                    L::akLeft | L::akTop | L::akBottom);
    panRoot->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    panRoot->setBackgroundRole(QPalette::Base);
    panRoot->setAutoFillBackground(true);
    auto* Roots = new TAnchorLayout(panRoot, {RootPanelWidth, TreeHeight});
    spbDesktop =
        Place(Roots, RootButton(panRoot, QStyle::SP_DesktopIcon, N_("Desktop")), "spbDesktop", {1, 1, 104, 56});
    spbMyFiles =
        Place(Roots, RootButton(panRoot, QStyle::SP_DirIcon, N_("My Documents")), "spbMyFiles", {1, 57, 104, 56});
    spbComputer =
        Place(Roots, RootButton(panRoot, QStyle::SP_ComputerIcon, N_("Computer")), "spbComputer", {1, 113, 104, 56});
    spbNetwork =
        Place(Roots, RootButton(panRoot, QStyle::SP_DriveNetIcon, N_("Network")), "spbNetwork", {1, 169, 104, 56});

    ShellTreeView = Place(Left, new QTreeView(PanelLeft), "ShellTreeView",
                          {RootPanelWidth, 0, LeftWidth - RootPanelWidth, TreeHeight},
                          L::akLeft | L::akTop | L::akRight | L::akBottom);
    ShellTreeView->setHeaderHidden(true);
    ShellTreeView->setIndentation(19);
    ShellTreeView->setRootIsDecorated(false);
    ShellTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    ShellTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ShellTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    ShellTreeView->setUniformRowHeights(true);

    Panel1 = Place(Left, new QFrame(PanelLeft), "Panel1", {0, TreeHeight, LeftWidth, BottomPanelHeight},
                   L::akLeft | L::akRight | L::akBottom);
    auto* Bottom = new TAnchorLayout(Panel1, {LeftWidth, BottomPanelHeight});
    Label1 = Place(Bottom, new QLabel(QStringLiteral(N_("Directory:")), Panel1), "Label1", {8, 10, 70, 15},
                   L::akLeft | L::akTop, L::ftText);
    cbxFiles = Place(Bottom, new QCheckBox(QStringLiteral(N_("Show files")), Panel1), "cbxFiles", {110, 8, 150, 19},
                     L::akLeft | L::akTop, L::ftWidth);
    spbHome = Place(Bottom, SmallButton(Panel1, QStyle::SP_DirHomeIcon, N_("Go to default folder")), "spbHome",
                    {LeftWidth - 88, 5, 24, 24}, L::akTop | L::akRight);
    spbUp = Place(Bottom, SmallButton(Panel1, QStyle::SP_FileDialogToParent, N_("One folder up")), "spbUp",
                  {LeftWidth - 60, 5, 24, 24}, L::akTop | L::akRight);
    spbNew = Place(Bottom, SmallButton(Panel1, QStyle::SP_FileDialogNewFolder, N_("Create new folder")), "spbNew",
                   {LeftWidth - 32, 5, 24, 24}, L::akTop | L::akRight);
    cbxSelectedDir = Place(Bottom, new QComboBox(Panel1), "cbxSelectedDir", {8, 33, LeftWidth - 16, 23},
                           L::akLeft | L::akTop | L::akRight);
    cbxSelectedDir->setEditable(true);
    // A typed path never becomes an item by itself; only AddDirToList adds history entries.
    cbxSelectedDir->setInsertPolicy(QComboBox::NoInsert);
    // Folder names differ by case here: a typed path must not turn into a history entry spelled otherwise.
    cbxSelectedDir->completer()->setCaseSensitivity(Qt::CaseSensitive);
    Label1->setBuddy(cbxSelectedDir);
    btbOK = Place(Bottom, PictureButton(Panel1, QStyle::SP_DialogOkButton, N_("OK")), "btbOK",
                  {LeftWidth - 206, 60, 95, 27}, L::akTop | L::akRight);
    btbOK->setDefault(true);
    btbCancel = Place(Bottom, PictureButton(Panel1, QStyle::SP_DialogCancelButton, N_("Cancel")), "btbCancel",
                      {LeftWidth - 103, 60, 95, 27}, L::akTop | L::akRight);

    PanelRight = new QFrame(Splitter);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    auto* Right = new TAnchorLayout(PanelRight, {RightWidth, DesignedHeight});
    ShellListView = Place(Right, new QTreeView(PanelRight), "ShellListView", {0, 0, RightWidth, DesignedHeight},
                          L::akLeft | L::akTop | L::akRight | L::akBottom);
    ShellListView->setRootIsDecorated(false);
    ShellListView->setItemsExpandable(false);
    // The file list starts sorted by name, ascending.
    ShellListView->setSortingEnabled(true);
    ShellListView->sortByColumn(0, Qt::AscendingOrder);
    // Items are renamed with the edit key or a click on a selected item; MakeModels makes the
    // list's model writable, so a rename reaches the disk.
    ShellListView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    ShellListView->setUniformRowHeights(true);
    Splitter->addWidget(PanelLeft);
    Splitter->addWidget(PanelRight);
    // When the dialog is resized, the tree panel takes the extra width and the file list keeps its
    // own.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    Splitter->setSizes({LeftWidth, RightWidth});
    // A dragged splitter updates the widths that ShowFileList and the settings use.
    connect(Splitter, &QSplitter::splitterMoved, this, &TShellDirDialog::SyncWidths);

    // The selection stays as visible without the focus as with it.
    for (QTreeView* View : {ShellTreeView, ShellListView}) {
        QPalette P = View->palette();
        P.setColor(QPalette::Inactive, QPalette::Highlight, P.color(QPalette::Active, QPalette::Highlight));
        P.setColor(QPalette::Inactive, QPalette::HighlightedText, P.color(QPalette::Active, QPalette::HighlightedText));
        View->setPalette(P);
    }

    // Context menu of the tree; the Cancel item is connected to nothing, so choosing it just
    // closes the menu.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    itmCreate = PopupMenu->addAction(QStringLiteral(N_("Create folder")));
    itmCreate->setObjectName(QStringLiteral("itmCreate"));
    itmDelete = PopupMenu->addAction(QStringLiteral(N_("Delete folder")));
    itmDelete->setObjectName(QStringLiteral("itmDelete"));
    PopupMenu->addSeparator();
    itmUpdate = PopupMenu->addAction(QStringLiteral(N_("Update")));
    itmUpdate->setObjectName(QStringLiteral("itmUpdate"));
    // The shortcut is shown in the menu; F5 outside the menu is handled in FormKeyDown.
    itmUpdate->setShortcut(QKeySequence(Qt::Key_F5));
    cancel1 = PopupMenu->addAction(QStringLiteral(N_("Cancel")));
    cancel1->setObjectName(QStringLiteral("cancel1"));

    // Needs both views to exist, because it attaches the models to them.
    MakeModels();

    connect(spbDesktop, &QToolButton::clicked, this, [this] { SetRoot(rfDesktop); });
    connect(spbMyFiles, &QToolButton::clicked, this, [this] { SetRoot(rfPersonal); });
    connect(spbComputer, &QToolButton::clicked, this, &TShellDirDialog::spbComputerClick);
    connect(spbNetwork, &QToolButton::clicked, this, [this] { SetRoot(rfNetwork); });
    connect(spbUp, &QToolButton::clicked, this, &TShellDirDialog::spbUpClick);
    connect(spbHome, &QToolButton::clicked, this, &TShellDirDialog::spbHomeClick);
    connect(spbNew, &QToolButton::clicked, this, &TShellDirDialog::spbNewClick);
    connect(itmCreate, &QAction::triggered, this, &TShellDirDialog::spbNewClick);
    connect(itmDelete, &QAction::triggered, this, &TShellDirDialog::itmDeleteClick);
    connect(itmUpdate, &QAction::triggered, this, &TShellDirDialog::itmUpdateClick);
    connect(ShellTreeView, &QWidget::customContextMenuRequested, this, &TShellDirDialog::PopupMenuPopup);
    connect(btbOK, &QPushButton::clicked, this, &TShellDirDialog::btbOKClick);
    connect(btbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbxFiles, &QCheckBox::clicked, this, &TShellDirDialog::cbxFilesClick);
    // Typing only enables or disables OK; picking a history entry jumps the tree there.
    connect(cbxSelectedDir, &QComboBox::editTextChanged, this, &TShellDirDialog::cbxSelectedDirChange);
    connect(cbxSelectedDir, &QComboBox::activated, this, &TShellDirDialog::cbxSelectedDirCloseUp);

    setWindowTitle(QStringLiteral(N_("Select directory")));
    resize(Form->DesignedSize());

    // Key preview: the dialog sees every key of its controls first.
    for (QWidget* Child : findChildren<QWidget*>()) {
        Child->installEventFilter(this);
    }
}

void TShellDirDialog::MakeModels()
{
    // Each call builds fresh models; RefreshTree uses this to read the disk anew. The tree's model
    // is read-only; the list's is writable so that renames work.
    auto* Tree = new QFileSystemModel(this);
    Tree->setReadOnly(true);
    auto* List = new QFileSystemModel(this);
    List->setReadOnly(false);
    // The proxy is made once and only its source changes, so the tree view keeps its model, its
    // selection model and its connection.
    if (FTreeProxy == nullptr) {
        FTreeProxy = new TFolderTreeProxy(this);
        FTreeProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
        FTreeProxy->setSortLocaleAware(true);
        FTreeProxy->setDynamicSortFilter(true);
    }
    QFileSystemModel* OldTree = FTreeModel;
    QFileSystemModel* OldList = FListModel;
    FTreeModel = Tree;
    FListModel = List;
    // The filters are set before the models are attached to anything.
    ApplyFilters();
    FTreeProxy->setSourceModel(FTreeModel);
    // Each new tree model gets its own connection to TreeLoaded.
    connect(FTreeModel, &QFileSystemModel::directoryLoaded, this, &TShellDirDialog::TreeLoaded);
    // Dynamic sorting keeps folders in order while they load; names compare by locale, regardless
    // of case.
    FTreeProxy->sort(0, Qt::AscendingOrder);
    // Only the first call attaches the proxy, hides every column but the name, and connects the
    // current-folder signal.
    if (ShellTreeView->model() != FTreeProxy) {
        ShellTreeView->setModel(FTreeProxy);
        for (int Column = 1; Column < FTreeProxy->columnCount(); ++Column) {
            ShellTreeView->hideColumn(Column);
        }
        connect(ShellTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &TShellDirDialog::ShellTreeViewChange);
    }
    // A view does not free the selection model it made for a former model.
    QItemSelectionModel* OldSelection = ShellListView->selectionModel();
    ShellListView->setModel(FListModel);
    delete OldSelection;
    ShellListView->sortByColumn(0, Qt::AscendingOrder);
    // The old models are deleted only after the proxy and the list view have been switched to the
    // new ones.
    delete OldTree;
    delete OldList;
}

void TShellDirDialog::ApplyFilters()
{
    // Folders only in the tree (System there would add sockets and pipes), everything else in the list.
    const QDir::Filters Hidden = FHidden ? QDir::Filters(QDir::Hidden) : QDir::Filters();
    // AllDirs lists folders whatever the name filters; hidden folders appear only when FHidden is
    // set.
    FTreeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | Hidden);
    // The list shows files, and with FHidden also hidden and system entries.
    FListModel->setFilter(QDir::Files | Hidden | (FHidden ? QDir::System : QDir::Filters()));
}

void TShellDirDialog::FormCreate()
{
    TranslateComponent(this, DialogsDomain);
    for (QWidget* Panel : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(panRoot)}) {
        // Panels without an anchor layout are skipped.
        if (auto* Layout = qobject_cast<TAnchorLayout*>(Panel->layout())) {
            Layout->FitContents();
        }
    }
    // Column widths are given in letters: name 20, then 10, 15 and 15.
    SetListColWidths(20, 10, 15, 15);
    // Until LoadFromIni runs there is no settings file to write, and an empty default folder hides
    // the home button.
    FDefaultDir.clear();
    FIniName.clear();
    FIniSection.clear();
    // Starts centred on the primary screen.
    move(detail::CenteredPos(dmPrimary, frameGeometry().size()));
    CheckNetwork();
    // Starts with the whole file system as root.
    SetRoot(rfMyComputer);
}

void TShellDirDialog::CheckNetwork()
{
    // Without a mount source the list is empty and the Network button stays hidden.
    FNetworkMounts = FMounts ? FMounts() : std::vector<TNetworkMount>();
    spbNetwork->setVisible(!FNetworkMounts.empty());
}

void TShellDirDialog::SetListColWidths(int W1, int W2, int W3, int W4)
{
    // Widths in letters: the font already follows the screen's resolution.
    const int X = ShellListView->fontMetrics().horizontalAdvance(QLatin1Char('X'));
    const int Widths[] = {W1, W2, W3, W4};
    for (int Column = 0; Column < 4; ++Column) {
        ShellListView->setColumnWidth(Column, Widths[Column] * X);
    }
}

// ---- Tree ---------------------------------------------------------------------------------------------------------

QString TShellDirDialog::NetworkFolder()
{
    // The link folder is made once per dialog, under XDG_RUNTIME_DIR when that is a folder and
    // under the system temp folder otherwise. If it cannot be made the result is empty, and
    // SetRoot then falls back to "/".
    if (!FNetworkDir) {
        QString Base = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!QFileInfo(Base).isDir()) {
            Base = QDir::tempPath();
        }
        FNetworkDir = std::make_unique<QTemporaryDir>(Base + QStringLiteral("/ksmon-network-XXXXXX"));
        if (!FNetworkDir->isValid()) {
            FNetworkDir.reset();
            return QString();
        }
    }
    // One link per mounted network file system (per share of the gvfs mount), named after its folder.
    QDir Dir(FNetworkDir->path());
    // Every call removes the old links and builds them again from FNetworkMounts, so the folder
    // matches the mounts last read.
    for (const QString& Entry : Dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile::remove(Dir.filePath(Entry));
    }
    QStringList Targets;
    for (const TNetworkMount& M : FNetworkMounts) {
        // A gvfs fuse mount holds one subfolder per share, and each share gets its own link.
        if (M.FsType == QLatin1String("fuse.gvfsd-fuse")) {
            for (const QString& Share : QDir(M.MountPoint).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                Targets << QDir(M.MountPoint).filePath(Share);
            }
        } else {
            Targets << M.MountPoint;
        }
    }
    for (const QString& Target : Targets) {
        // A file system mounted on "/" itself has no name of its own.
        const QString Name =
            QFileInfo(Target).fileName().isEmpty() ? QStringLiteral("root") : QFileInfo(Target).fileName();
        QString LinkName = Dir.filePath(Name);
        // Clashing names get numbered: "share", then "share (2)", "share (3)". A dangling link
        // also counts as taken.
        for (int N = 2; QFileInfo(LinkName).exists() || QFileInfo(LinkName).isSymLink(); ++N) {
            LinkName = Dir.filePath(QStringLiteral("%1 (%2)").arg(Name).arg(N));
        }
        // A link that cannot be made leaves that mount out of the folder.
        QFile::link(Target, LinkName);
    }
    return FNetworkDir->path();
}

void TShellDirDialog::SetRoot(const QString& Root)
{
    QString Folder;
    QString Caption;
    // FRoot is set first and overwritten below when the root falls back to the whole file system.
    FRoot = Root;
    if (Root == rfDesktop) {
        Folder = GetSpecialFolder(sfDesktopDir);
        Caption = spbDesktop->text();
    } else if (Root == rfPersonal) {
        Folder = GetSpecialFolder(sfPersonal);
        Caption = spbMyFiles->text();
    } else if (Root == rfNetwork) {
        Folder = NetworkFolder();
        Caption = spbNetwork->text();
    } else if (Root != rfMyComputer) {
        Folder = QDir::cleanPath(Root);
    }
    // A missing root, or one that is not a folder, falls back to the whole file system with the
    // Computer caption. FRoot then says so, and no Network rules apply later.
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) {
        FRoot = rfMyComputer;
        Folder = QStringLiteral("/");
        Caption = spbComputer->text();
    } else if (Root == rfMyComputer) {
        Caption = spbComputer->text();
    }
    // setRootPath makes the model load Folder, so the index taken next refers to it.
    FTreeModel->setRootPath(Folder);
    const QModelIndex SourceRoot = FTreeModel->index(Folder);
    FTreeProxy->SetRoot(SourceRoot, Caption);
    // With the root's parent as view root, the root itself is the single top row.
    ShellTreeView->setRootIndex(FTreeProxy->RootParent());
    const QModelIndex RootNode = FTreeProxy->mapFromSource(SourceRoot);
    // Selecting the root runs ShellTreeViewChange through the current-changed signal.
    ShellTreeView->setCurrentIndex(RootNode);
    ShellTreeView->expand(RootNode);
}

QModelIndex TShellDirDialog::CurrentSource() const
{
    return FTreeProxy->mapToSource(ShellTreeView->currentIndex());
}

QString TShellDirDialog::Path() const
{
    const QModelIndex Source = CurrentSource();
    // Empty when the tree has no current folder.
    return Source.isValid() ? FTreeModel->filePath(Source) : QString();
}

bool TShellDirDialog::SetPath(const QString& Folder)
{
    if (Folder.isEmpty()) {
        return false;
    }
    // Relative paths are resolved against the working directory and cleaned: "/a/./b/" becomes
    // "/a/b".
    QString Clean = QDir::cleanPath(QDir(Folder).absolutePath());
    const QString RootFolder = FTreeModel->filePath(FTreeProxy->SourceRoot());
    // A path outside the root fails, except under the Network root, where a real path below a link
    // target is rewritten to its path through the link.
    if (!IsBelow(Clean, RootFolder)) {
        // The Network root reaches the folders of a share through its links.
        Clean = FRoot == rfNetwork ? NetworkTreePath(Clean) : QString();
        if (Clean.isEmpty()) {
            return false;
        }
    }
    if (!QFileInfo(Clean).isDir()) {
        return false;
    }
    // Invalid when the folder lies outside what the proxy shows.
    const QModelIndex Node = FTreeProxy->mapFromSource(FTreeModel->index(Clean));
    if (!Node.isValid()) {
        return false;
    }
    // Every ancestor is expanded, so the selected node is visible.
    for (QModelIndex Up = Node.parent(); Up.isValid(); Up = Up.parent()) {
        ShellTreeView->expand(Up);
    }
    ShellTreeView->setCurrentIndex(Node);
    ShellTreeView->scrollTo(Node, QAbstractItemView::PositionAtCenter);
    // The folders above fill in while they are read: the view follows until the user takes over.
    FPendingScroll = true;
    return true;
}

int TShellDirDialog::Level(const QModelIndex& ProxyIndex) const
{
    if (!ProxyIndex.isValid()) {
        return -1;
    }
    // Counts the parents up to the view's root index: the root node is level 0, its children level
    // 1; an invalid index gives -1.
    int Depth = 0;
    const QModelIndex Top = ShellTreeView->rootIndex();
    for (QModelIndex Up = ProxyIndex.parent(); Up.isValid() && Up != Top; Up = Up.parent()) {
        ++Depth;
    }
    return Depth;
}

bool TShellDirDialog::IsFileSystem(const QModelIndex& ProxyIndex) const
{
    // Under the Network root, level 0 is the folder of links itself and no real place.
    return ProxyIndex.isValid() && !(FRoot == rfNetwork && Level(ProxyIndex) == 0);
}

// Translates a path through the network link folder to the link's target. With link folder B,
// "B/share/docs" and the link "share" pointing to "/mnt/share", the result is "/mnt/share/docs".
// Any other path, and a path whose link has no target, comes back unchanged.
QString TShellDirDialog::RealPath(const QString& Folder) const
{
    if (!FNetworkDir || Folder.isEmpty()) {
        return Folder;
    }
    const QString Base = FNetworkDir->path();
    if (!Folder.startsWith(Base + QLatin1Char('/'))) {
        return Folder;
    }
    const QString Rest = Folder.mid(Base.size() + 1);
    const qsizetype Slash = Rest.indexOf(QLatin1Char('/'));
    const QString Link = Base + QLatin1Char('/') + Rest.left(Slash);
    const QString Target = QFileInfo(Link).symLinkTarget();
    if (Target.isEmpty()) {
        return Folder;
    }
    // Slash is -1 when the path is the link itself, and left(-1) then takes all of Rest.
    return Slash < 0 ? Target : Target + Rest.mid(Slash);
}

// The reverse of RealPath: "/mnt/share/docs" below the target "/mnt/share" of link "share" gives
// "B/share/docs"; the first matching link wins, and no match gives an empty string.
QString TShellDirDialog::NetworkTreePath(const QString& Folder) const
{
    if (!FNetworkDir) {
        return QString();
    }
    QDir Dir(FNetworkDir->path());
    for (const QString& Link : Dir.entryList(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString Target = QFileInfo(Dir.filePath(Link)).symLinkTarget();
        if (!Target.isEmpty() && IsBelow(Folder, Target)) {
            return Dir.filePath(Link) + Folder.mid(Target.size());
        }
    }
    return QString();
}

void TShellDirDialog::TreeLoaded(const QString& Folder)
{
    // Scrolls again when a loaded folder lies on the way to the current one. For example, with
    // "/a/b/c" current, loading "/a/b" re-centres the view, until eventFilter clears
    // FPendingScroll.
    if (FPendingScroll && IsBelow(Path(), Folder)) {
        ShellTreeView->scrollTo(ShellTreeView->currentIndex(), QAbstractItemView::PositionAtCenter);
    }
}

void TShellDirDialog::ShellTreeViewChange()
{
    const QModelIndex Current = ShellTreeView->currentIndex();
    // The file list follows the tree even during setup.
    LinkFileList(Path());
    // During setup or while hidden, OK and the path box are left as the setting-up code has set
    // them.
    if (FSettingUp || !isVisible()) {
        return;
    }
    // OK is disabled on the Network link folder itself.
    btbOK->setEnabled(IsFileSystem(Current));
    // A folder reached through a network link shows its real path in the box.
    QString Shown = IsFileSystem(Current) ? RealPath(Path()) : QString();
    const QFileInfo Info(Path());
    if (IsFileSystem(Current) && Info.isSymLink()) {
        // A link to a folder stands for the folder it points to.
        Shown = Info.symLinkTarget();
    }
    cbxSelectedDir->setEditText(Shown);
}

void TShellDirDialog::LinkFileList(const QString& Folder)
{
    // Nothing happens until ShowFileList links the list; an empty path is ignored.
    if (!FListLinked || Folder.isEmpty()) {
        return;
    }
    FListModel->setRootPath(Folder);
    ShellListView->setRootIndex(FListModel->index(Folder));
}

void TShellDirDialog::RefreshTree()
{
    // Rebuilding the models invalidates every index, so the root, the selection and the expanded
    // folders are saved as paths first.
    const QString Root = FRoot;
    const QString Selected = Path();
    QStringList Expanded;
    // Walks only expanded nodes, depth first, so collapsed subtrees are not loaded.
    const std::function<void(const QModelIndex&)> Collect = [&](const QModelIndex& Parent) {
        for (int Row = 0; Row < FTreeProxy->rowCount(Parent); ++Row) {
            const QModelIndex Child = FTreeProxy->index(Row, 0, Parent);
            if (ShellTreeView->isExpanded(Child)) {
                Expanded << FTreeModel->filePath(FTreeProxy->mapToSource(Child));
                Collect(Child);
            }
        }
    };
    Collect(ShellTreeView->rootIndex());
    const bool Setting = FSettingUp;
    // Keeps the path box's text through the rebuild; the former value is restored afterwards for a
    // caller that was itself setting up.
    FSettingUp = true;
    MakeModels();
    SetRoot(Root);
    for (const QString& Folder : Expanded) {
        // An expanded folder that no longer exists has no valid index and is skipped.
        const QModelIndex Node = FTreeProxy->mapFromSource(FTreeModel->index(Folder));
        if (Node.isValid()) {
            ShellTreeView->expand(Node);
        }
    }
    // A folder that has gone leaves its nearest remaining parent selected.
    for (QString Folder = Selected; !Folder.isEmpty(); Folder = Parent(Folder)) {
        if (SetPath(Folder)) {
            break;
        }
    }
    FSettingUp = Setting;
    // The list view received a new model in MakeModels and must be pointed at the current folder
    // again.
    LinkFileList(Path());
}

void TShellDirDialog::itmUpdateClick()
{
    if (ShellTreeView->currentIndex().isValid()) {
        // Nothing is refreshed without a current folder.
        RefreshTree();
    }
}

void TShellDirDialog::PopupMenuPopup(const QPoint& Pos)
{
    // A right click selects the folder under the mouse first.
    const QModelIndex Clicked = ShellTreeView->indexAt(Pos);
    if (Clicked.isValid()) {
        ShellTreeView->setCurrentIndex(Clicked);
    }
    // The tree is read again before the menu opens, so the items act on what is on disk now.
    itmUpdateClick();
    const QModelIndex Current = ShellTreeView->currentIndex();
    itmCreate->setEnabled(IsFileSystem(Current));
    // The root and the network's own entries are places, no folders to delete.
    itmDelete->setEnabled(IsFileSystem(Current) && Level(Current) > (FRoot == rfNetwork ? 1 : 0));
    // The click position is in viewport coordinates and the menu needs global ones.
    PopupMenu->exec(ShellTreeView->viewport()->mapToGlobal(Pos));
}

// ---- Buttons ------------------------------------------------------------------------------------------------------

void TShellDirDialog::spbComputerClick()
{
    SetRoot(rfMyComputer);
    // The home folder is where most choices start.
    SetPath(GetSpecialFolder(sfProfile));
    ShellTreeView->setFocus(Qt::OtherFocusReason);
}

void TShellDirDialog::spbUpClick()
{
    const QModelIndex Current = ShellTreeView->currentIndex();
    const int Depth = Level(Current);
    // At the root or without a selection, the whole file system becomes the root; deeper folders
    // select their parent by path, and a child of the root only scrolls and takes the focus.
    if (Depth <= 0) {
        SetRoot(rfMyComputer);
    } else if (Depth > 1) {
        SetPath(FTreeModel->filePath(FTreeProxy->mapToSource(Current.parent())));
    }
    ShellTreeView->scrollTo(ShellTreeView->currentIndex());
    ShellTreeView->setFocus(Qt::OtherFocusReason);
}

void TShellDirDialog::spbHomeClick()
{
    const QFileInfo Info(FDefaultDir);
    // The default folder must exist and be enterable; otherwise it is reported and removed from
    // the history.
    if (!Info.isDir() || !Info.isExecutable()) {
        ErrorDialog(SafeFormat(DlgTr("Directory not found:\n%s!"), FDefaultDir), dmActiveForm);
        RemoveDirFromList(FDefaultDir);
        ShellTreeView->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Under the Network root the default folder becomes the root itself; elsewhere the tree shows
    // the whole file system with that folder selected.
    if (FRoot == rfNetwork) {
        SetRoot(FDefaultDir);
    } else {
        SetRoot(rfMyComputer);
        SetPath(FDefaultDir);
    }
    ShellTreeView->setFocus(Qt::OtherFocusReason);
}

void TShellDirDialog::spbNewClick()
{
    const QModelIndex Current = ShellTreeView->currentIndex();
    if (!IsFileSystem(Current)) {
        return;
    }
    // The real path is used, so the folder is created at the link's target rather than inside the
    // link folder.
    const QString Base = RealPath(Path());
    QString Name;
    if (ShowInputTextDialog(CenterPos, Base, DlgTr("New subdirectory:"), false, QString(), nullptr, false, 0, Name)) {
        // mkpath also creates missing intermediate folders, so "a/b" makes two levels; cleanPath
        // resolves "..", so "/x" with "../y" becomes "/y".
        const QString Folder = QDir::cleanPath(AddPathDelimiter(Base) + Name);
        if (QDir().mkpath(Folder)) {
            // The whole file system becomes the root, so the new folder can be selected wherever
            // it was created.
            SetRoot(rfMyComputer);
            SetPath(Folder);
        } else {
            ErrorDialog(SafeFormat(DlgTr("Could not create directory:\n%s!"), Folder), dmActiveForm);
        }
    }
    ShellTreeView->setFocus(Qt::OtherFocusReason);
}

void TShellDirDialog::itmDeleteClick()
{
    const QModelIndex Current = ShellTreeView->currentIndex();
    // The same rule that enables the menu item.
    if (!IsFileSystem(Current) || Level(Current) <= (FRoot == rfNetwork ? 1 : 0)) {
        return;
    }
    const QString Folder = RealPath(Path());
    // The result is 0 for Definitely, 1 for the recycle bin, and negative when the dialog is
    // cancelled.
    const int Choice =
        ShowSelectDialog(DlgTr("Delete directory"), SafeFormat(DlgTr("Delete \"%s\""), Folder), mtConfirmation,
                         1u << fsBold, {DlgTr("Definitely"), DlgTr("To recycle bin")}, QString(), 0, -1);
    if (Choice < 0) {
        return;
    }
    // The tree selects the parent before the folder goes.
    spbUpClick();
    bool Done = false;
    if (Choice == 1) {
        // Done is written on the worker thread and read only after RunAside has waited for it.
        RunAside(this, [&Done, &Folder] { Done = MoveToTrash(Folder); });
        if (Done) {
            InfoDialog(SafeFormat(DlgTr("%s moved to Recycle Bin!"), Folder), dmActiveForm);
        }
    } else {
        int DirCount = 0;
        int FileCount = 0;
        int ErrorCount = 0;
        RunAside(this, [&] { DeleteDirectoryTree(Folder, QString(), true, DirCount, FileCount, ErrorCount); });
        // The deletion counts as done only without a single error.
        Done = ErrorCount == 0;
        if (Done) {
            InfoDialog(SafeFormat(DlgTr("%u directories with %u files deleted!"), static_cast<unsigned>(DirCount),
                                  static_cast<unsigned>(FileCount)),
                       dmActiveForm);
        }
    }
    if (!Done) {
        ErrorDialog(SafeFormat(DlgTr("Error deleting directory:\n%s!"), Folder), dmActiveForm);
    }
    // The tree is read again so the deleted folder disappears.
    itmUpdateClick();
}

void TShellDirDialog::btbOKClick()
{
    // The text is added to the history before the dialog closes.
    AddDirToList(cbxSelectedDir->currentText());
    accept();
}

void TShellDirDialog::cbxFilesClick()
{
    if (isVisible()) {
        ShowFileList(cbxFiles->isChecked());
    }
}

void TShellDirDialog::cbxSelectedDirChange()
{
    // OK is enabled only while the typed text names an existing folder.
    btbOK->setEnabled(QFileInfo(cbxSelectedDir->currentText()).isDir());
}

void TShellDirDialog::cbxSelectedDirCloseUp(int Index)
{
    // Index -1 passes an empty path, which ShowDirectory replaces with the default folder.
    ShowDirectory(Index >= 0 ? cbxSelectedDir->itemText(Index) : QString());
}

void TShellDirDialog::AddDirToList(const QString& S)
{
    for (int I = 0; I < cbxSelectedDir->count(); ++I) {
        // Duplicates are judged regardless of case, so only the first spelling is kept.
        if (cbxSelectedDir->itemText(I).compare(S, Qt::CaseInsensitive) == 0) {
            return;
        }
    }
    // Adding the first item to an empty combo box makes it current and replaces the typed text, so
    // the text is restored.
    const QString Text = cbxSelectedDir->currentText();
    cbxSelectedDir->addItem(S);
    cbxSelectedDir->setEditText(Text);
}

void TShellDirDialog::RemoveDirFromList(const QString& S)
{
    for (int I = 0; I < cbxSelectedDir->count(); ++I) {
        if (cbxSelectedDir->itemText(I).compare(S, Qt::CaseInsensitive) == 0) {
            cbxSelectedDir->removeItem(I);
            // Only the first match is removed; the first remaining entry, or none, becomes
            // current.
            cbxSelectedDir->setCurrentIndex(cbxSelectedDir->count() > 0 ? 0 : -1);
            return;
        }
    }
}

// ---- Execute and its steps ----------------------------------------------------------------------------------------

bool TShellDirDialog::Execute(
    const QString& ATitle, bool Hidden, bool FileView, bool /*ZipAsFiles*/, const QString& HomeDir, QString& Dir)
{
    setWindowTitle(ATitle);
    FDefaultDir = HomeDir;
    // Mounts come and go during a run: the Network button follows them.
    CheckNetwork();
    // A network path with no network mounts is reported, and the run ends with false.
    if (IsNetworkPath(Dir) && spbNetwork->isHidden()) {
        ErrorDialog(DlgTr("Browsing the network is not supported on this system!"), dmActiveForm);
        return false;
    }
    // The path box is set once below, after the tree has settled, not by every tree change on the
    // way.
    FSettingUp = true;
    // The models' filters change only when the hidden-file choice differs from the last run.
    if (Hidden != FHidden) {
        FHidden = Hidden;
        ApplyFilters();
    }
    ShowDirectory(Dir);
    cbxSelectedDir->setEditText(RealPath(Path()));
    cbxFiles->setVisible(FileView);
    // Unlinked first, so ShowFileList alone decides: the list appears only when the caller allows
    // files and the box is checked.
    FListLinked = false;
    ShowFileList(FileView && cbxFiles->isChecked());
    FSettingUp = false;
    // Lets FormActivate run on the first activation of this run.
    FActivated = false;

    if (exec() != QDialog::Accepted) {
        return false;
    }
    // Returns the path box's text, not the tree selection, with a trailing delimiter.
    Dir = AddPathDelimiter(cbxSelectedDir->currentText());
    return true;
}

void TShellDirDialog::ShowDirectory(const QString& Dir)
{
    // An empty path means the default folder.
    QString D = Dir.isEmpty() ? FDefaultDir : Dir;
    bool Network = false;
    if (IsNetworkPath(D)) {
        // A network path is resolved against the current mounts; one that cannot be resolved
        // becomes empty and takes the fallback below.
        D = ResolveNetworkPath(D, FNetworkMounts);
        Network = !D.isEmpty();
    }
    QString Root;
    // Fallback order: documents, then the home folder, then the working directory, all under the
    // whole file system.
    if (D.isEmpty() || !QFileInfo(D).isDir()) {
        D = GetSpecialFolder(sfPersonal);
        Root = rfMyComputer;
        if (!QFileInfo(D).isDir()) {
            D = GetSpecialFolder(sfProfile);
        }
        if (!QFileInfo(D).isDir()) {
            D = QDir::currentPath();
        }
    } else {
        // A resolved network path is reached under the Network root through its link, by SetPath.
        Root = Network ? rfNetwork : rfMyComputer;
    }
    SetRoot(Root);
    SetPath(D);
    if (ShellTreeView->currentIndex().isValid()) {
        ShellTreeView->expand(ShellTreeView->currentIndex());
    }
}

void TShellDirDialog::SyncWidths()
{
    // A hidden panel keeps its last recorded width.
    if (PanelLeft->isVisible()) {
        FLeftWidth = PanelLeft->width();
    }
    if (PanelRight->isVisible()) {
        FRightWidth = PanelRight->width();
    }
}

void TShellDirDialog::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    SyncWidths();
}

void TShellDirDialog::ShowFileList(bool Show)
{
    // Panels that were never shown have no width of their own yet: the widths kept for them count.
    SyncWidths();
    const int Left = FLeftWidth;
    int Width = 0;
    if (Show) {
        PanelRight->show();
        Splitter->setSizes({Left, FRightWidth});
        // For example, 409 + 4 + 390 = 803 pixels with the list shown.
        Width = Left + Splitter->handleWidth() + FRightWidth;
        FListLinked = true;
        // The tree first moves to the typed folder, so the list shows that folder.
        if (!cbxSelectedDir->currentText().isEmpty()) {
            SetPath(cbxSelectedDir->currentText());
        }
        LinkFileList(Path());
    } else {
        Width = Left;
        PanelRight->hide();
        FListLinked = false;
    }
    // The dialog's width follows the panels; the height stays.
    resize(Width, height());
    cbxSelectedDir->setEditText(RealPath(Path()));
    btbOK->setEnabled(QFileInfo(cbxSelectedDir->currentText()).isDir());
}

// ---- Form events --------------------------------------------------------------------------------------------------

void TShellDirDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Only shows started by the program run FormShow, not ones the window system causes.
    if (!Event->spontaneous()) {
        FormShow();
    }
}

void TShellDirDialog::FormShow()
{
    FitFormToWorkArea(this);
    // The home button is shown only when a default folder exists.
    spbHome->setVisible(!FDefaultDir.isEmpty());
    spbHome->setToolTip(DlgTr("Default: ") + FDefaultDir);
    // The combo box's drop-down style depends on whether there is any history.
    SetDropDownStyle(cbxSelectedDir, cbxSelectedDir->count() > 0);
}

void TShellDirDialog::changeEvent(QEvent* Event)
{
    QDialog::changeEvent(Event);
    // Only the first activation after Execute runs FormActivate.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() && !FActivated) {
        FActivated = true;
        FormActivate();
    }
}

void TShellDirDialog::FormActivate()
{
    ShellTreeView->scrollTo(ShellTreeView->currentIndex());
    ShellTreeView->setFocus(Qt::ActiveWindowFocusReason);
}

bool TShellDirDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    const QEvent::Type Type = Event->type();
    // A click, wheel turn or key in the tree hands scrolling over to the user.
    if ((Type == QEvent::MouseButtonPress || Type == QEvent::Wheel || Type == QEvent::KeyPress) &&
        (Watched == ShellTreeView || ShellTreeView->isAncestorOf(qobject_cast<QWidget*>(Watched)))) {
        FPendingScroll = false;
    }
    if (Type == QEvent::KeyPress) {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        // A key handled by FormKeyDown goes no further.
        if (FormKeyDown(Watched, Key->key(), Key->modifiers())) {
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

bool TShellDirDialog::FormKeyDown(QObject* Receiver, int Key, Qt::KeyboardModifiers Modifiers)
{
    auto* Widget = qobject_cast<QWidget*>(Receiver);
    // Keys of other windows, such as popups, are left alone.
    if (Widget == nullptr || Widget->window() != this) {
        return false;
    }
    // Plain F5, also from the keypad, refreshes the tree.
    if (Key == Qt::Key_F5 && (Modifiers & ~Qt::KeypadModifier) == Qt::NoModifier) {
        itmUpdateClick();
        return true;
    }
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        // Enter confirms whatever the combo box names, also while OK is disabled. A file name being edited in the
        // list keeps its Enter.
        if (Widget != ShellListView->viewport() && ShellListView->viewport()->isAncestorOf(Widget)) {
            return false;
        }
        btbOKClick();
        return true;
    }
    return false;
}

// ---- Settings -----------------------------------------------------------------------------------------------------

void TShellDirDialog::LoadFromIni(const QString& IniName, const QString& Section)
{
    FIniName = IniName;
    FIniSection = Section;
    cbxSelectedDir->clear();
    // Without a file or a section the history stays empty and the geometry stays as it is; the
    // name is still kept, so FormDestroy writes there later.
    if (!QFileInfo::exists(IniName) || Section.isEmpty()) {
        return;
    }
    const auto Ini = TUnicodeIniFile::CreateForRead(IniName);
    // Reads History0 to History14 and skips empty entries.
    for (int I = 0; I < StoredHistory; ++I) {
        const QString Entry = Ini->ReadString(Section, KeyHistory + QString::number(I), QString());
        if (!Entry.isEmpty()) {
            cbxSelectedDir->addItem(Entry);
        }
    }
    // No entry is preselected and the edit text stays empty.
    cbxSelectedDir->setCurrentIndex(-1);
    const int Top = Ini->ReadInteger(Section, KeyTop, 0);
    // Missing keys keep the current position and height.
    const int LeftPos = Ini->ReadInteger(Section, KeyLeft, x());
    const int Height = Ini->ReadInteger(Section, KeyHeight, height());
    SyncWidths();
    // Stored widths are kept at 1 pixel or more.
    FLeftWidth = std::max(1, Ini->ReadInteger(Section, KeyDirWidth, FLeftWidth));
    FRightWidth = std::max(1, Ini->ReadInteger(Section, KeyFileWidth, FRightWidth));
    cbxFiles->setChecked(Ini->ReadBool(Section, KeyFileview, false));
    Splitter->setSizes({FLeftWidth, FRightWidth});
    // The stored height never goes below the dialog's minimum size hint.
    resize(PanelRight->isHidden() ? FLeftWidth : FLeftWidth + Splitter->handleWidth() + FRightWidth,
           std::max(Height, minimumSizeHint().height()));
    move(LeftPos, Top);
    // A top of 0, also the default for a missing key, centres the dialog on the primary screen.
    if (Top == 0) {
        move(detail::CenteredPos(dmPrimary, frameGeometry().size()));
    }
}

void TShellDirDialog::FormDestroy()
{
    // Nothing is written without a file and a section from LoadFromIni.
    if (FIniName.isEmpty() || FIniSection.isEmpty()) {
        return;
    }
    try {
        auto Ini = TUnicodeIniFile::CreateForWrite(FIniName);
        // A former, longer history must not survive.
        Ini->EraseSection(FIniSection);
        for (int I = 0; I < cbxSelectedDir->count(); ++I) {
            Ini->WriteString(FIniSection, KeyHistory + QString::number(I), cbxSelectedDir->itemText(I));
        }
        // Written under the same keys LoadFromIni reads.
        Ini->WriteInteger(FIniSection, KeyTop, y());
        Ini->WriteInteger(FIniSection, KeyLeft, x());
        Ini->WriteInteger(FIniSection, KeyHeight, height());
        // Takes the panel widths as they are now.
        SyncWidths();
        Ini->WriteInteger(FIniSection, KeyDirWidth, FLeftWidth);
        Ini->WriteInteger(FIniSection, KeyFileWidth, FRightWidth);
        Ini->WriteBool(FIniSection, KeyFileview, cbxFiles->isChecked());
        Ini->UpdateFile();
    } catch (const EKsError& Error) {
        // The program is ending: the history and layout of this run are lost, the file keeps what it had.
        qCWarning(lcShellDir, "%s", qUtf8Printable(Error.Message()));
    }
}

void TShellDirDialog::ResetPosition()
{
    // Moves the dialog to 50, 50 on the screen.
    move(ResetPos, ResetPos);
}

TShellDirDialog* CreateShellDirDialog(QWidget* Owner)
{
    QPointer<TShellDirDialog>& Dialog = TheDialog();
    // Owner is used only when a new dialog is created; later calls return the existing one.
    if (Dialog.isNull()) {
        Dialog = new TShellDirDialog(Owner);
    }
    return Dialog;
}

TShellDirDialog* ShellDirDialog()
{
    // Null when no dialog has been created or it has been deleted.
    return TheDialog();
}

} // namespace ksmon
