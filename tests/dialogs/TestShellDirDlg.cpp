/*
 * Qt Test cases for the modal directory chooser TShellDirDialog. Each case runs Execute while a
 * TModalDriver callback acts on the shown dialog: it reads widgets, types, clicks and sends keys,
 * and then lets Execute return. init gives every test a fresh temporary tree under the home
 * folder, with Projects/Alpha/Docs and Projects/Beta. Message boxes that the dialog raises are
 * answered from answers queued with SetNextDialogAnswer, and are then checked through LastDialog
 * and DialogCount. The answers must be queued before the click or trigger that opens the message
 * box.
 */
#include "RealKeys.h"
#include "dialogs/FormParts.h"
#include "dialogs/InpText.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/ShellDirDlg.h"
#include "platform/ShellFolders.h"
#include "storage/FileUtils.h"
#include "support/EnvGuard.h"
#include "support/ModalDriver.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace ksmon;
using ksmon::test::TEnvGuard;
using ksmon::test::WriteTestFile;

namespace
{
// No network file system is mounted for these dialogs unless a test says so.
std::vector<TNetworkMount> NoMounts()
{
    // An empty list leaves the dialog with no network mounts, so tests using it expect the network
    // button to be hidden and network paths to be refused.
    return {};
}

// Runs Execute with Action driving the shown dialog; Action ends it (accept or reject).
bool RunDialog(TShellDirDialog& Dlg,
               QString& Dir,
               const std::function<void(TShellDirDialog&)>& Action,
               const QString& HomeDir = QString(),
               bool FileView = true,
               bool Hidden = true)
{
    // Ran stays false if the dialog never appeared, which would otherwise pass silently because
    // Execute simply returns.
    bool Ran = false;
    TModalDriver Driver(QStringLiteral("ShellDirDialog"), [&](QDialog*) {
        Ran = true;
        Action(Dlg);
        // If Action left the dialog open, it is rejected here so that Execute returns instead of
        // blocking the test forever.
        if (Dlg.isVisible()) {
            Dlg.reject();
        }
    });
    // Dir is passed by reference; tests read it afterwards to see what an accepted dialog wrote
    // back, usually the chosen folder with a trailing slash.
    const bool Result = Dlg.Execute(QStringLiteral("Choose"), Hidden, FileView, false, HomeDir, Dir);
    if (!Ran) {
        // qFail only records the failure; being inside a helper, it cannot leave the calling test,
        // so the result is still returned.
        QTest::qFail("the directory dialog was not shown", __FILE__, __LINE__);
    }
    return Result;
}
} // namespace

class TestShellDirDlg final : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void startFolder_data();
    void startFolder();
    void confirmAddsDelimiter_data();
    void confirmAddsDelimiter();
    void enterConfirmsWhileOkIsDisabled_data();
    void enterConfirmsWhileOkIsDisabled();
    void historyGetsEachFolderOnce();
    void deletePermanentlyCounts();
    void deleteCancelledKeepsEverything();
    void deleteToTrashAndBack_data();
    void deleteToTrashAndBack();
    void newNestedFolder();
    void newFolderThatCannotBeMade();
    void networkPathWithoutNetwork_data();
    void networkPathWithoutNetwork();
    void networkRootShowsMounts();
    void linkShowsItsTarget();
    void homeButton();
    void homeButtonWithMissingFolder();
    void upGoesToTheParent();
    void refreshKeepsPlaceAndSeesChanges();
    void fileListShowsFilesOnly_data();
    void fileListShowsFilesOnly();
    void historyEntryOpensItsFolder();
    void loadFromIniAndSave();
    void resetPosition();
    void oneDialogForTheRun();

  private:
    // Valid only after init has created FTemp; every test path is built on it.
    QString Base() const { return FTemp->path(); }
    // Replaced in each init; the previous QTemporaryDir removes its folder when the unique_ptr
    // lets it go.
    std::unique_ptr<QTemporaryDir> FTemp;
};

void TestShellDirDlg::init()
{
    // Called first, so each test starts from the reset state of the dialog test helpers rather
    // than from what the previous test queued.
    ResetDialogTest();
    // QTemporaryDir replaces the XXXXXX in the template with random characters, so each test gets
    // its own folder under home.
    FTemp = std::make_unique<QTemporaryDir>(QDir::home().filePath(QStringLiteral("tree-XXXXXX")));
    QVERIFY(FTemp->isValid());
    QVERIFY(QDir().mkpath(Base() + QStringLiteral("/Projects/Alpha/Docs")));
    QVERIFY(QDir().mkpath(Base() + QStringLiteral("/Projects/Beta")));
    // The documents folder must exist because startFolder expects the dialog to fall back to it.
    QVERIFY(QDir().mkpath(GetSpecialFolder(sfPersonal)));
}

void TestShellDirDlg::startFolder_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("homeDir");
    QTest::addColumn<QString>("expected");
    // A marker, swapped in startFolder for the real documents path, which is only known at run
    // time.
    const QString Docs = QStringLiteral("<docs>");
    QTest::newRow("existing folder") << "/Projects/Alpha"
                                     << ""
                                     << "/Projects/Alpha";
    QTest::newRow("existing, not the default") << "/Projects/Alpha"
                                               << "/Projects/Beta"
                                               << "/Projects/Alpha";
    QTest::newRow("empty: the default") << ""
                                        << "/Projects/Beta"
                                        << "/Projects/Beta";
    QTest::newRow("empty without default: documents") << ""
                                                      << "" << Docs;
    // A missing folder goes to documents even when a default exists; only an empty Dir uses the
    // default.
    QTest::newRow("missing: documents, not the default") << "/Projects/Gone"
                                                         << "/Projects/Beta" << Docs;
}

void TestShellDirDlg::startFolder()
{
    QFETCH(QString, dir);
    QFETCH(QString, homeDir);
    QFETCH(QString, expected);
    // Empty strings stay empty so "" still means no folder and no default, e.g. "/Projects/Alpha"
    // becomes Base()+"/Projects/Alpha".
    const auto Abs = [this](const QString& P) { return P.isEmpty() ? P : Base() + P; };
    const QString Expected = expected == QLatin1String("<docs>") ? GetSpecialFolder(sfPersonal) : Abs(expected);

    TShellDirDialog Dlg(nullptr, NoMounts);
    QString Dir = Abs(dir);
    QString Shown;
    QString TreePath;
    QString Root;
    RunDialog(
        Dlg, Dir,
        [&](TShellDirDialog& D) {
            // Read while the dialog is shown, because RunDialog rejects it afterwards.
            Shown = D.cbxSelectedDir->currentText();
            TreePath = D.Path();
            Root = D.Root();
        },
        Abs(homeDir));
    QCOMPARE(Shown, Expected);
    QCOMPARE(TreePath, Expected);
    // A local start folder keeps the tree rooted at My Computer.
    QCOMPARE(Root, rfMyComputer);
    // Dir is unchanged because the dialog was rejected rather than accepted.
    QCOMPARE(Dir, Abs(dir));
}

void TestShellDirDlg::confirmAddsDelimiter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // Rows check that exactly one slash ends the result: it is added when missing, kept when
    // present, and the root "/" is not doubled.
    QTest::newRow("folder") << "<base>/Projects"
                            << "<base>/Projects/";
    QTest::newRow("already ends in /") << "<base>/Projects/"
                                       << "<base>/Projects/";
    QTest::newRow("file system root") << "/"
                                      << "/";
}

void TestShellDirDlg::confirmAddsDelimiter()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    // The temporary path is random, so <base> is only substituted here, at run time.
    typed.replace(QLatin1String("<base>"), Base());
    expected.replace(QLatin1String("<base>"), Base());
    TShellDirDialog Dlg(nullptr, NoMounts);
    QString Dir = Base();
    bool Enabled = false;
    const bool Result = RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
        D.cbxSelectedDir->setEditText(typed);
        // OK is enabled because the typed text names an existing folder.
        Enabled = D.btbOK->isEnabled();
        D.btbOK->click();
    });
    QVERIFY(Result);
    QVERIFY(Enabled);
    QCOMPARE(Dir, expected);
}

void TestShellDirDlg::enterConfirmsWhileOkIsDisabled_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Each row is one way to press Enter; the modifier is stored as int and cast back when the key
    // is sent.
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier);
}

void TestShellDirDlg::enterConfirmsWhileOkIsDisabled()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TShellDirDialog Dlg(nullptr, NoMounts);
    QString Dir = Base();
    // A folder that does not exist keeps OK disabled, yet Enter must still accept it as typed.
    const QString Missing = Base() + QStringLiteral("/not/there");
    bool Enabled = true;
    const bool Result = RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
        D.cbxSelectedDir->setFocus();
        D.cbxSelectedDir->setEditText(Missing);
        Enabled = D.btbOK->isEnabled();
        // The key goes to the combo box's line edit, with "\r" as its text, as a real key press
        // would.
        SendKey(D.cbxSelectedDir->lineEdit(), key, QStringLiteral("\r"), Qt::KeyboardModifiers(modifiers));
    });
    // This checks both that OK really was disabled and that Enter confirmed nonetheless.
    QVERIFY(!Enabled);
    QVERIFY(Result);
    QCOMPARE(Dir, Missing + QLatin1Char('/'));
}

void TestShellDirDlg::historyGetsEachFolderOnce()
{
    TShellDirDialog Dlg(nullptr, NoMounts);
    const QString Alpha = Base() + QStringLiteral("/Projects/Alpha");
    QList<bool> DropDown;
    // Each call runs the dialog once, records whether the combo box offered a drop-down before
    // typing, and confirms the typed path with OK.
    const auto Choose = [&](const QString& Typed) {
        QString Dir = Base();
        return RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
            DropDown << HasDropDownStyle(D.cbxSelectedDir);
            D.cbxSelectedDir->setEditText(Typed);
            D.btbOK->click();
        });
    };
    // Choosing Alpha twice must still leave only one history entry.
    QVERIFY(Choose(Alpha));
    QVERIFY(Choose(Alpha));
    // The same name in other letters counts as the same entry (Enter confirms a name that is no folder).
    QString Dir = Base();
    QVERIFY(RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
        D.cbxSelectedDir->setEditText(Alpha.toUpper());
        SendKey(D.cbxSelectedDir->lineEdit(), Qt::Key_Return, QStringLiteral("\r"));
    }));
    QCOMPARE(Dir, Alpha.toUpper() + QLatin1Char('/'));
    // The upper-case spelling did not add an entry, and the first spelling is kept as the single
    // entry.
    QCOMPARE(Dlg.cbxSelectedDir->count(), 1);
    QCOMPARE(Dlg.cbxSelectedDir->itemText(0), Alpha);

    // Another folder whose name differs only by case is chosen as typed, also with a click on OK.
    const QString Other = Base() + QStringLiteral("/Projects/ALPHA");
    QVERIFY(QDir().mkpath(Other));
    // Dir still holds the upper-case path from the last run; the real mouse click needs an active
    // window and focus to reach OK.
    QVERIFY(RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
        D.activateWindow();
        D.cbxSelectedDir->setFocus();
        D.cbxSelectedDir->setEditText(Other);
        QTest::mouseClick(D.btbOK, Qt::LeftButton);
    }));
    // ALPHA exists as its own folder, so it is returned as typed even though it matches the
    // history entry apart from case.
    QCOMPARE(Dir, Other + QLatin1Char('/'));
    // No list to drop down before the first choice, one afterwards.
    QCOMPARE(DropDown, QList<bool>({false, true}));
}

void TestShellDirDlg::deletePermanentlyCounts()
{
    // A folder with two subfolders and five files in all.
    const QString Folder = Base() + QStringLiteral("/Old");
    // Sub1 and Sub2 are never made by hand, so this relies on WriteTestFile creating missing
    // parent folders.
    for (const char* File : {"a.txt", "b.txt", "Sub1/c.txt", "Sub1/d.txt", "Sub2/e.txt"}) {
        QVERIFY(WriteTestFile(Folder + QLatin1Char('/') + QLatin1String(File), "x"));
    }
    TShellDirDialog Dlg(nullptr, NoMounts);
    QString Dir = Folder;
    QString Question;
    QString Notice;
    QString After;
    RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
        // Selects the folder in the tree so that the delete action works on it.
        QVERIFY(D.SetPath(Folder));
        // Answer 0 picks the first choice of the question; the second answer closes the notice
        // that follows.
        SetNextDialogAnswer(0);    // "Definitely"
        SetNextDialogAnswer(mrOk); // the notice
        QVERIFY(D.itmDelete->isEnabled());
        D.itmDelete->trigger();
        Notice = LastDialog().Msg;
        After = D.Path();
    });
    // Two dialogs: the question and the notice with the counts.
    QCOMPARE(DialogCount(), 2);
    // Three directories are Old, Sub1 and Sub2; the five files are all the files written above.
    QCOMPARE(Notice, QStringLiteral("3 directories with 5 files deleted!"));
    QVERIFY(!QFileInfo::exists(Folder));
    // The tree went up to the folder's parent.
    QCOMPARE(After, Base());
}

void TestShellDirDlg::deleteCancelledKeepsEverything()
{
    const QString Folder = Base() + QStringLiteral("/Projects/Alpha");
    TShellDirDialog Dlg(nullptr, NoMounts);
    QString Dir = Folder;
    TDialogRecord Asked;
    QString After;
    RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
        // -1 cancels the question without picking either choice.
        SetNextDialogAnswer(-1);
        D.itmDelete->trigger();
        Asked = LastDialog();
        After = D.Path();
    });
    QCOMPARE(Asked.Kind, dkSelect);
    QCOMPARE(Asked.Title, QStringLiteral("Delete directory"));
    QCOMPARE(Asked.Msg, QStringLiteral("Delete \"%1\"").arg(Folder));
    QCOMPARE(Asked.Choices, QStringList({"Definitely", "To recycle bin"}));
    // No choice is preselected, so a stray Enter cannot start a delete.
    QVERIFY(Asked.PreSelection < 0);
    // Only the question appeared; a cancel produces no notice, and the tree and folder stay as
    // they were.
    QCOMPARE(DialogCount(), 1);
    QVERIFY(QFileInfo(Folder + QStringLiteral("/Docs")).isDir());
    QCOMPARE(After, Folder);
}

void TestShellDirDlg::deleteToTrashAndBack_data()
{
    QTest::addColumn<bool>("dataFolderExists");
    QTest::newRow("data folder there") << true;
    QTest::newRow("data folder missing") << false;
}

void TestShellDirDlg::deleteToTrashAndBack()
{
    QFETCH(bool, dataFolderExists);
    const QString Data = Base() + QStringLiteral("/data");
    if (dataFolderExists) {
        QVERIFY(QDir().mkpath(Data));
    }
    // The trash lives under XDG_DATA_HOME, so it is pointed into the temporary tree; the missing
    // row checks that the trash folders are made even when this folder does not exist yet.
    TEnvGuard DataHome("XDG_DATA_HOME", QFile::encodeName(Data));
    const QString Folder = Base() + QStringLiteral("/Projects/Beta");
    QVERIFY(WriteTestFile(Folder + QStringLiteral("/notes.txt"), "keep me"));

    TShellDirDialog Dlg(nullptr, NoMounts);
    QString Dir = Folder;
    QString Notice;
    RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
        // Answer 1 picks the recycle-bin choice.
        SetNextDialogAnswer(1);    // "To recycle bin"
        SetNextDialogAnswer(mrOk); // the notice
        D.itmDelete->trigger();
        Notice = LastDialog().Msg;
    });
    QCOMPARE(Notice, QStringLiteral("%1 moved to Recycle Bin!").arg(Folder));
    QVERIFY(!QFileInfo::exists(Folder));
    // Where the desktop's trash keeps it: the folder under files/, and how to put it back under info/.
    const QString InTrash = Data + QStringLiteral("/Trash/files/Beta");
    QVERIFY(QFileInfo(InTrash).isDir());
    QFile Info(Data + QStringLiteral("/Trash/info/Beta.trashinfo"));
    QVERIFY(Info.open(QIODevice::ReadOnly));
    const QString InfoText = QString::fromUtf8(Info.readAll());
    QVERIFY2(InfoText.contains(QStringLiteral("[Trash Info]")), qPrintable(InfoText));
    // The trash info file must hold the original path percent-encoded with slashes kept, as the
    // freedesktop trash format requires.
    QVERIFY2(InfoText.contains(QStringLiteral("Path=") + QString::fromUtf8(QUrl::toPercentEncoding(Folder, "/"))),
             qPrintable(InfoText));
    // Nothing landed below the current directory.
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("files/Beta"))));

    // And back out of the trash, as a file manager restores it.
    QVERIFY(QDir().rename(InTrash, Folder));
    QFile Notes(Folder + QStringLiteral("/notes.txt"));
    QVERIFY(Notes.open(QIODevice::ReadOnly));
    QCOMPARE(Notes.readAll(), QByteArray("keep me"));
}

void TestShellDirDlg::newNestedFolder()
{
    TShellDirDialog Dlg(nullptr, NoMounts);
    QString Dir = Base() + QStringLiteral("/Projects");
    QString Asked;
    QString Caption;
    QString After;
    QString Shown;
    bool InputRan = false;
    RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
        // The new-folder command opens a text-input dialog of its own, which this nested driver
        // answers while the outer one is still running.
        TModalDriver Input(QStringLiteral("InputTextDialog"), [&](QDialog* W) {
            auto* In = static_cast<TInputTextDialog*>(W);
            InputRan = true;
            Asked = In->Descriptor->text();
            Caption = In->windowTitle();
            // A name with slashes asks for several levels at once.
            In->TextFeld->setEditText(QStringLiteral("New/Inner/Deepest"));
            In->OKBtn->click();
        });
        D.spbNew->click();
        After = D.Path();
        Shown = D.cbxSelectedDir->currentText();
    });
    QVERIFY(InputRan);
    QCOMPARE(Asked, QStringLiteral("New subdirectory:"));
    // The input dialog's title is the folder the new one is made in.
    QCOMPARE(Caption, Base() + QStringLiteral("/Projects"));
    const QString Made = Base() + QStringLiteral("/Projects/New/Inner/Deepest");
    QVERIFY(QFileInfo(Made).isDir());
    // Tree and combo box both move to the deepest new folder.
    QCOMPARE(After, Made);
    QCOMPARE(Shown, Made);
}

void TestShellDirDlg::newFolderThatCannotBeMade()
{
    // A plain file where a folder is needed makes the new path impossible to create.
    QVERIFY(WriteTestFile(Base() + QStringLiteral("/Projects/plain.txt"), "x"));
    TShellDirDialog Dlg(nullptr, NoMounts);
    QString Dir = Base() + QStringLiteral("/Projects");
    TDialogRecord Error;
    RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
        TModalDriver Input(QStringLiteral("InputTextDialog"), [&](QDialog* W) {
            auto* In = static_cast<TInputTextDialog*>(W);
            In->TextFeld->setEditText(QStringLiteral("plain.txt/inner"));
            In->OKBtn->click();
        });
        // Queued before the click so that the error message closes by itself.
        SetNextDialogAnswer(mrOk);
        D.spbNew->click();
        Error = LastDialog();
    });
    QCOMPARE(Error.DlgType, mtError);
    QCOMPARE(Error.Msg, QStringLiteral("Could not create directory:\n%1/Projects/plain.txt/inner!").arg(Base()));
}

void TestShellDirDlg::networkPathWithoutNetwork_data()
{
    QTest::addColumn<QString>("dir");
    QTest::newRow("double slash") << "//server/share";
    QTest::newRow("smb URL") << "smb://server/share/folder";
}

void TestShellDirDlg::networkPathWithoutNetwork()
{
    QFETCH(QString, dir);
    TShellDirDialog Dlg(nullptr, NoMounts);
    // With no mount source entries, the network button is hidden from construction on.
    QVERIFY(Dlg.spbNetwork->isHidden());
    SetNextDialogAnswer(mrOk);
    QString Dir = dir;
    // Called directly, not through RunDialog, because a network path with no network ends Execute
    // with an error before the dialog is shown; it returns false and leaves Dir as it was.
    QVERIFY(!Dlg.Execute(QStringLiteral("Choose"), true, true, false, QString(), Dir));
    QCOMPARE(DialogCount(), 1);
    QCOMPARE(LastDialog().DlgType, mtError);
    QCOMPARE(LastDialog().Msg, QStringLiteral("Browsing the network is not supported on this system!"));
    QCOMPARE(Dir, dir);
    QVERIFY(!Dlg.isVisible());
}

void TestShellDirDlg::networkRootShowsMounts()
{
    const QString Share = Base() + QStringLiteral("/mnt/nas");
    QVERIFY(QDir().mkpath(Share + QStringLiteral("/Reports/2024")));
    // One cifs mount: Share is where it is mounted and //nas/data is its source.
    const TMountSource Mounts = [Share] {
        return std::vector<TNetworkMount>{{Share, QStringLiteral("cifs"), QStringLiteral("//nas/data")}};
    };
    // Held in a unique_ptr so the dialog can be destroyed mid-test to check what it cleans up.
    auto Owned = std::make_unique<TShellDirDialog>(nullptr, Mounts);
    TShellDirDialog& Dlg = *Owned;
    QVERIFY(!Dlg.spbNetwork->isHidden());
    // The server name differs in case from the mount source and must still resolve to
    // Share/Reports.
    QString Dir = QStringLiteral("//NAS/data/Reports");
    QString Root;
    QString Shown;
    QString RootName;
    bool RootEnabled = true;
    QString LinkShown;
    QString Chosen;
    const bool Result = RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
        Root = D.Root();
        Shown = D.cbxSelectedDir->currentText();
        // The root node is the list of places, no folder of its own.
        const QModelIndex RootNode = D.ShellTreeView->rootIndex().isValid()
                                         ? D.ShellTreeView->model()->index(0, 0, D.ShellTreeView->rootIndex())
                                         : D.ShellTreeView->model()->index(0, 0);
        RootName = RootNode.data().toString();
        D.ShellTreeView->setCurrentIndex(RootNode);
        // The Network node itself cannot be confirmed, so OK must be disabled while it is
        // selected.
        RootEnabled = D.btbOK->isEnabled();
        // Its entry for the share stands for the mounted folder.
        D.ShellTreeView->expand(RootNode);
        // QTRY_COMPARE waits, since the node's children appear only once the model has read them.
        QTRY_COMPARE(D.ShellTreeView->model()->rowCount(RootNode), 1);
        D.ShellTreeView->setCurrentIndex(D.ShellTreeView->model()->index(0, 0, RootNode));
        LinkShown = D.cbxSelectedDir->currentText();
        D.btbOK->click();
    });
    QCOMPARE(Root, rfNetwork);
    QCOMPARE(Shown, Share + QStringLiteral("/Reports"));
    QCOMPARE(RootName, QStringLiteral("Network"));
    QVERIFY(!RootEnabled);
    // The share's entry under Network shows the mounted folder, not the network name.
    QCOMPARE(LinkShown, Share);
    QVERIFY(Result);
    QCOMPARE(Dir, Share + QLatin1Char('/'));
    // The places of the Network root go with the dialog; what they lead to stays.
    const QDir Runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    // While the dialog lives there is exactly one ksmon-network-* folder in the runtime directory,
    // so this assumes no other such folder is there beforehand.
    QCOMPARE(Runtime.entryList({QStringLiteral("ksmon-network-*")}, QDir::Dirs).size(), 1);
    // Destroying the dialog must remove that folder but leave the mounted content untouched.
    Owned.reset();
    QVERIFY(QFileInfo(Share + QStringLiteral("/Reports/2024")).isDir());
    QCOMPARE(Runtime.entryList({QStringLiteral("ksmon-network-*")}, QDir::Dirs).size(), 0);
}

void TestShellDirDlg::linkShowsItsTarget()
{
    const QString Target = Base() + QStringLiteral("/Projects/Alpha");
    const QString Link = Base() + QStringLiteral("/Shortcut");
    // On Unix QFile::link makes a symbolic link, so Shortcut points at Alpha.
    QVERIFY(QFile::link(Target, Link));
    TShellDirDialog Dlg(nullptr, NoMounts);
    QString Dir = Base();
    QString Shown;
    const bool Result = RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
        QVERIFY(D.SetPath(Link));
        Shown = D.cbxSelectedDir->currentText();
        D.btbOK->click();
    });
    // Both the combo box and the returned Dir show the link's target, not the link.
    QCOMPARE(Shown, Target);
    QVERIFY(Result);
    QCOMPARE(Dir, Target + QLatin1Char('/'));
}

void TestShellDirDlg::homeButton()
{
    const QString Home = Base() + QStringLiteral("/Projects/Beta");
    TShellDirDialog Dlg(nullptr, NoMounts);
    QString Dir = Base() + QStringLiteral("/Projects/Alpha");
    bool HiddenWithout = false;
    // With no default folder given, the home button is hidden.
    RunDialog(Dlg, Dir, [&](TShellDirDialog& D) { HiddenWithout = D.spbHome->isHidden(); });
    QVERIFY(HiddenWithout);

    bool Visible = false;
    QString Hint;
    QString After;
    RunDialog(
        Dlg, Dir,
        [&](TShellDirDialog& D) {
            Visible = !D.spbHome->isHidden();
            Hint = D.spbHome->toolTip();
            D.spbHome->click();
            After = D.Path();
        },
        Home);
    QVERIFY(Visible);
    // The tooltip names the default folder that a click on the button opens.
    QCOMPARE(Hint, QStringLiteral("Default: ") + Home);
    QCOMPARE(After, Home);
}

void TestShellDirDlg::homeButtonWithMissingFolder()
{
    const QString Gone = Base() + QStringLiteral("/Gone");
    QVERIFY(QDir().mkpath(Gone));
    TShellDirDialog Dlg(nullptr, NoMounts);
    QString Dir = Base();
    // The folder is in the history from an earlier choice, and disappears afterwards.
    RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
        D.cbxSelectedDir->setEditText(Base() + QStringLiteral("/Projects"));
        D.btbOK->click();
    });
    RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
        D.cbxSelectedDir->setEditText(Gone);
        D.btbOK->click();
    });
    // Removed only now, so the history still names a folder that has gone away.
    QVERIFY(QDir(Gone).removeRecursively());
    TDialogRecord Error;
    QStringList Left;
    RunDialog(
        Dlg, Dir,
        [&](TShellDirDialog& D) {
            // Queued so that the "not found" error closes by itself when Home is clicked.
            SetNextDialogAnswer(mrOk);
            D.spbHome->click();
            Error = LastDialog();
            for (int I = 0; I < D.cbxSelectedDir->count(); ++I) {
                Left << D.cbxSelectedDir->itemText(I);
            }
        },
        Gone);
    QCOMPARE(Error.DlgType, mtError);
    QCOMPARE(Error.Msg, QStringLiteral("Directory not found:\n%1!").arg(Gone));
    // The missing folder is dropped from the history, leaving only Projects.
    QCOMPARE(Left, QStringList{Base() + QStringLiteral("/Projects")});
}

void TestShellDirDlg::upGoesToTheParent()
{
    TShellDirDialog Dlg(nullptr, NoMounts);
    QString Dir = Base() + QStringLiteral("/Projects/Alpha/Docs");
    QStringList Steps;
    QStringList Roots;
    RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
        // Up from Docs gives Alpha, the first recorded step.
        D.spbUp->click();
        Steps << D.Path();
        // On the desktop root: its first level goes nowhere, the root itself leads to the computer.
        D.SetRoot(rfDesktop);
        Roots << D.Root();
        QVERIFY(QDir().mkpath(GetSpecialFolder(sfDesktopDir) + QStringLiteral("/Inbox")));
        // QTRY_VERIFY repeats SetPath until the new Inbox folder has shown up in the tree's model.
        QTRY_VERIFY(D.SetPath(GetSpecialFolder(sfDesktopDir) + QStringLiteral("/Inbox")));
        // Inbox sits at the first level under the desktop root, so Up leaves the path where it is.
        D.spbUp->click();
        Steps << D.Path();
        D.SetPath(GetSpecialFolder(sfDesktopDir));
        // Up from the desktop root itself switches the root to My Computer and the path to "/".
        D.spbUp->click();
        Roots << D.Root();
        Steps << D.Path();
    });
    QCOMPARE(Steps, QStringList({Base() + QStringLiteral("/Projects/Alpha"),
                                 GetSpecialFolder(sfDesktopDir) + QStringLiteral("/Inbox"), QStringLiteral("/")}));
    QCOMPARE(Roots, QStringList({rfDesktop, rfMyComputer}));
}

void TestShellDirDlg::refreshKeepsPlaceAndSeesChanges()
{
    TShellDirDialog Dlg(nullptr, NoMounts);
    const QString Projects = Base() + QStringLiteral("/Projects");
    QString Dir = Projects;
    QString After;
    bool SeesNew = false;
    RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
        // Gamma is made after the tree was read, so only a refresh can show it.
        QVERIFY(QDir().mkpath(Projects + QStringLiteral("/Gamma")));
        // F5 in the tree refreshes it; the current path must survive the refresh.
        SendKey(D.ShellTreeView, Qt::Key_F5, QString());
        After = D.Path();
        // Read afresh, the folders above fill in again, and the view keeps the selection in sight.
        QTreeView* Tree = D.ShellTreeView;
        // Waits until the selected row lies inside the visible area again after the reload.
        QTRY_VERIFY(Tree->viewport()->rect().contains(Tree->visualRect(Tree->currentIndex())));
        QTRY_VERIFY(D.SetPath(Projects + QStringLiteral("/Gamma")));
        SeesNew = D.Path() == Projects + QStringLiteral("/Gamma");
    });
    QCOMPARE(After, Projects);
    QVERIFY(SeesNew);
}

void TestShellDirDlg::fileListShowsFilesOnly_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::newRow("hidden entries shown")
        << true << QStringList({".hidden", "a.txt", "b.txt", "pipe"}) << QStringList({".cache", "Alpha", "Beta"});
    QTest::newRow("hidden entries left out")
        << false << QStringList({"a.txt", "b.txt"}) << QStringList({"Alpha", "Beta"});
}

void TestShellDirDlg::fileListShowsFilesOnly()
{
    QFETCH(bool, hidden);
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    const QString Folder = Base() + QStringLiteral("/Projects");
    // b.txt is written before a.txt so the expected order shows sorting by name, not by creation.
    QVERIFY(WriteTestFile(Folder + QStringLiteral("/b.txt"), "x"));
    QVERIFY(WriteTestFile(Folder + QStringLiteral("/a.txt"), "x"));
    QVERIFY(WriteTestFile(Folder + QStringLiteral("/.hidden"), "x"));
    QVERIFY(QDir().mkpath(Folder + QStringLiteral("/.cache")));
    // Neither a file nor a folder: a named pipe, listed with the hidden and system entries.
    QCOMPARE(::mkfifo(QFile::encodeName(Folder + QStringLiteral("/pipe")).constData(), 0600), 0);
    TShellDirDialog Dlg(nullptr, NoMounts);
    QString Dir = Folder;
    QStringList Names;
    QStringList SubFolders;
    bool ListShown = false;
    int NarrowWidth = 0;
    int WideWidth = 0;
    // Lists the first-column text of each child row of Parent, in model order.
    const auto Rows = [](const QAbstractItemView* View, const QModelIndex& Parent) {
        QStringList List;
        for (int Row = 0; Row < View->model()->rowCount(Parent); ++Row) {
            List << View->model()->index(Row, 0, Parent).data().toString();
        }
        return List;
    };
    RunDialog(
        Dlg, Dir,
        [&](TShellDirDialog& D) {
            NarrowWidth = D.width();
            // Turning on the file list shows the right panel and makes the dialog wider.
            D.cbxFiles->click();
            ListShown = D.PanelRight->isVisible();
            WideWidth = D.width();
            // Files only in the list, folders only in the tree, both sorted by name.
            QTRY_COMPARE(Rows(D.ShellListView, D.ShellListView->rootIndex()), files);
            Names = Rows(D.ShellListView, D.ShellListView->rootIndex());
            QTRY_COMPARE(Rows(D.ShellTreeView, D.ShellTreeView->currentIndex()), folders);
            SubFolders = Rows(D.ShellTreeView, D.ShellTreeView->currentIndex());
        },
        QString(), true, hidden);
    QVERIFY(ListShown);
    QVERIFY(WideWidth > NarrowWidth);
    QCOMPARE(Names, files);
    QCOMPARE(SubFolders, folders);
}

void TestShellDirDlg::historyEntryOpensItsFolder()
{
    TShellDirDialog Dlg(nullptr, NoMounts);
    const QString Beta = Base() + QStringLiteral("/Projects/Beta");
    QString Dir = Beta;
    // Accepting Beta puts it into the history as entry 0.
    QVERIFY(RunDialog(Dlg, Dir, [](TShellDirDialog& D) { D.btbOK->click(); }));
    Dir = Base();
    QString After;
    RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
        // The user picks the entry from the drop-down list.
        D.cbxSelectedDir->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // signal is emitted by hand as a pick from the list would.
        emit D.cbxSelectedDir->activated(0);
        After = D.Path();
    });
    QCOMPARE(After, Beta);
}

void TestShellDirDlg::loadFromIniAndSave()
{
    const QString IniName = Base() + QStringLiteral("/settings.ini");
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(IniName);
        // Writes 21 history keys, History0 to History20.
        for (int I = 0; I <= 20; ++I) {
            Ini->WriteString(QStringLiteral("DirDialog"), QStringLiteral("History%1").arg(I),
                             QStringLiteral("/folder%1").arg(I));
        }
        // History3 is blanked so the test can check that empty values are skipped.
        Ini->WriteString(QStringLiteral("DirDialog"), QStringLiteral("History3"), QString());
        Ini->WriteInteger(QStringLiteral("DirDialog"), QStringLiteral("Top"), 40);
        Ini->WriteInteger(QStringLiteral("DirDialog"), QStringLiteral("Left"), 30);
        Ini->WriteBool(QStringLiteral("DirDialog"), QStringLiteral("Fileview"), true);
        Ini->UpdateFile();
    }
    {
        TShellDirDialog Dlg(nullptr, NoMounts);
        Dlg.LoadFromIni(IniName, QStringLiteral("DirDialog"));
        // Keys 0 to 14 are read, the empty one skipped.
        QCOMPARE(Dlg.cbxSelectedDir->count(), 14);
        QCOMPARE(Dlg.cbxSelectedDir->itemText(3), QStringLiteral("/folder4"));
        QVERIFY(Dlg.cbxFiles->isChecked());
        // Left 30 and Top 40 give the position (30, 40).
        QCOMPARE(Dlg.pos(), QPoint(30, 40));
        QString Dir = Base();
        // Accepting Base adds it as a fifteenth entry; the scope ends the dialog before the file
        // is read back.
        RunDialog(Dlg, Dir, [&](TShellDirDialog& D) {
            D.cbxSelectedDir->setEditText(Base());
            D.btbOK->click();
        });
    }
    const auto Ini = TUnicodeIniFile::CreateForRead(IniName);
    const QString S = QStringLiteral("DirDialog");
    QCOMPARE(Ini->ReadString(S, QStringLiteral("History0"), QString()), QStringLiteral("/folder0"));
    // The new choice is saved last, as History14, after the 14 loaded entries.
    QCOMPARE(Ini->ReadString(S, QStringLiteral("History14"), QString()), Base());
    // The former, longer history is gone.
    QVERIFY(!Ini->ValueExists(S, QStringLiteral("History15")));
    QVERIFY(Ini->ValueExists(S, QStringLiteral("Top")));
    QVERIFY(Ini->ValueExists(S, QStringLiteral("Height")));
    QVERIFY(Ini->ValueExists(S, QStringLiteral("DirWidth")));
    QVERIFY(Ini->ValueExists(S, QStringLiteral("FileWidth")));
    // The Boolean is stored as the text "1".
    QCOMPARE(Ini->ReadString(S, QStringLiteral("Fileview"), QString()), QStringLiteral("1"));
}

void TestShellDirDlg::resetPosition()
{
    TShellDirDialog Dlg(nullptr, NoMounts);
    Dlg.ResetPosition();
    // ResetPosition puts the dialog at (50, 50).
    QCOMPARE(Dlg.pos(), QPoint(50, 50));
}

void TestShellDirDlg::oneDialogForTheRun()
{
    QWidget Main;
    TShellDirDialog* First = CreateShellDirDialog(&Main);
    QVERIFY(First != nullptr);
    // A second call returns the same dialog instead of making another one.
    QCOMPARE(CreateShellDirDialog(&Main), First);
    QCOMPARE(ShellDirDialog(), First);
    // Parented to Main, so Qt deletes the dialog when Main goes out of scope.
    QCOMPARE(First->parentWidget(), &Main);
}

// QTEST_MAIN supplies main and the application object; the moc include is needed because a
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestShellDirDlg)
#include "TestShellDirDlg.moc"
