// Renders the editing dialogs (directory chooser, filter dialog, list editor, text input, character table) to PNG
// files, each in the state a user meets it in:
//   ksmon_dialog_shots <output folder> <language code>
// writes <output folder>/<dialog>-<language>.png, then ends. Run it in a temporary home (tools/screenshots.sh): it
// makes a small folder tree there for the directory chooser.
#include "core/LangUtils.h"
#include "dialogs/CharTableDlg.h"
#include "dialogs/FilterDlg.h"
#include "dialogs/InpText.h"
#include "dialogs/SelectFromListDlg.h"
#include "dialogs/ShellDirDlg.h"
#include "filter/TextFilter.h"
#include "platform/ShellFolders.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <cstdio>
#include <functional>
#include <utility>

using namespace ksmon;

namespace
{

// Set once in main before any shot; Save builds every file name from these two values.
QString OutputFolder;
QString Language;
// The exit status: it stays 0 unless a picture cannot be written or an awaited dialog never
// showed, and then it becomes 1.
int Status = 0;

// Grabs the widget's current rendering and writes it to OutputFolder/Name-Language.png. For
// example, folder "out", name "filter" and language "de" give out/filter-de.png. The path goes to
// stdout, or to stderr on failure, which also sets Status.
bool Save(QWidget* Widget, const QString& Name)
{
    const QString File = QStringLiteral("%1/%2-%3.png").arg(OutputFolder, Name, Language);
    const bool Saved = Widget->grab().save(File, "PNG");
    std::fprintf(Saved ? stdout : stderr, "%s %s\n", Saved ? "wrote" : "cannot write", qPrintable(File));
    if (!Saved) {
        Status = 1;
    }
    return Saved;
}

// Waits for the dialog of that object name to show, lets Prepare set it up, saves it as Shot and closes it.
class TShooter final : public QObject
{
  public:
    // Polling starts at once because the shooter is made before the blocking call that opens the
    // dialog. Its 20 ms timer then fires inside that dialog's own event loop. Prepare may be
    // empty.
    TShooter(QString Name, QString Shot, std::function<void(QDialog*)> Prepare = nullptr)
        : FName(std::move(Name))
        , FShot(std::move(Shot))
        , FPrepare(std::move(Prepare))
    {
        connect(&FTimer, &QTimer::timeout, this, &TShooter::Poll);
        FTimer.start(20);
    }
    // Runs when the block around the dialog call ends. A dialog that was never found counts as a
    // failed shot.
    ~TShooter() override
    {
        if (!FDone) {
            std::fprintf(stderr, "%s was not shown\n", qPrintable(FName));
            Status = 1;
        }
    }

  private:
    // Stopping the timer on the first match makes each shooter handle its dialog only once.
    void Poll()
    {
        for (QWidget* Top : QApplication::topLevelWidgets()) {
            auto* Dlg = qobject_cast<QDialog*>(Top);
            if (Dlg == nullptr || !Dlg->isVisible() || Dlg->objectName() != FName) {
                continue;
            }
            FTimer.stop();
            FDone = true;
            if (FPrepare) {
                FPrepare(Dlg);
            }
            // Models that read folders fill themselves in the background.
            for (int I = 0; I < 20; ++I) {
                // Twenty rounds of at most 25 ms each give the dialog up to about half a second of
                // events before the grab.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 25);
            }
            // A Prepare that ended the dialog made a choice, no picture.
            if (Dlg->isVisible()) {
                Save(Dlg, FShot);
                // Rejecting ends the dialog, so the blocking call in the caller returns and the
                // shooter's block can close.
                Dlg->reject();
            }
            return;
        }
    }

    QString FName;
    QString FShot;
    std::function<void(QDialog*)> FPrepare;
    QTimer FTimer;
    bool FDone = false;
};

// Missing parent folders are made first. A file that cannot be opened is left out without a
// message.
void MakeFile(const QString& Name)
{
    QDir().mkpath(QFileInfo(Name).absolutePath());
    QFile F(Name);
    if (F.open(QIODevice::WriteOnly)) {
        F.write("KsMon\n");
    }
}

void ShootDirectoryChooser()
{
    // A fixed tree of folders and files goes under the special folders, so every run shows the
    // same contents.
    const QString Docs = GetSpecialFolder(sfPersonal);
    const QString Home = GetSpecialFolder(sfProfile);
    for (const char* Folder : {"Projects/Alpha/Drafts", "Projects/Beta", "Projects/Gamma", "Letters", "Photos"}) {
        QDir().mkpath(Docs + QLatin1Char('/') + QLatin1String(Folder));
    }
    for (const char* File : {"Projects/plan.odt", "Projects/budget.ods", "Projects/notes.txt", "Projects/logo.png"}) {
        MakeFile(Docs + QLatin1Char('/') + QLatin1String(File));
    }
    QDir().mkpath(GetSpecialFolder(sfDesktopDir));
    const QString Share = Home + QStringLiteral("/mnt/nas");
    QDir().mkpath(Share + QStringLiteral("/Backup"));
    // One cifs mount whose local folder exists, so the network view has an entry to show.
    const TMountSource Mounts = [Share] {
        return std::vector<TNetworkMount>{{Share, QStringLiteral("cifs"), QStringLiteral("//nas/data")}};
    };
    // Every shot reuses this one dialog object, so state left by one Execute, such as the chosen
    // entry, carries into the next.
    TShellDirDialog Dlg(nullptr, Mounts);
    const QString Title = TrD(DialogsDomain, "Select directory to be watched");
    QString Dir = Docs + QStringLiteral("/Projects");
    {
        // Each shooter lives in its own block, so its check runs when Execute returns and no two
        // shooters poll for the same dialog at once.
        TShooter Shot(QStringLiteral("ShellDirDialog"), QStringLiteral("shelldir"));
        Dlg.Execute(Title, true, true, false, Docs, Dir);
    }
    {
        // A choice made, so that the history has an entry.
        TShooter Choice(QStringLiteral("ShellDirDialog"), QStringLiteral("shelldir-chosen"),
                        [&Dlg](QDialog*) { Dlg.btbOK->click(); });
        // Prepare clicks OK here, which ends the dialog, so Poll saves no picture for this shot
        // but still counts it as shown.
        Dlg.Execute(Title, true, true, false, Docs, Dir);
    }
    {
        TShooter Shot(QStringLiteral("ShellDirDialog"), QStringLiteral("shelldir-files"),
                      [&Dlg](QDialog*) { Dlg.cbxFiles->click(); });
        Dlg.Execute(Title, true, true, false, Docs, Dir);
    }
    {
        TShooter Shot(QStringLiteral("ShellDirDialog"), QStringLiteral("shelldir-network"),
                      [&Dlg](QDialog*) { Dlg.spbNetwork->click(); });
        Dlg.Execute(Title, true, true, false, QString(), Dir);
    }
    {
        TShooter Shot(QStringLiteral("ShellDirDialog"), QStringLiteral("shelldir-menu"), [&Dlg](QDialog*) {
            // The menu pops up at point (60, 40) of the tree and is saved as a picture of its own.
            // The dialog is then rejected, so Poll's own save is skipped.
            Dlg.PopupMenu->popup(Dlg.ShellTreeView->mapToGlobal(QPoint(60, 40)));
            QCoreApplication::processEvents();
            Save(Dlg.PopupMenu, QStringLiteral("shelldir-menu"));
            Dlg.PopupMenu->hide();
            Dlg.reject();
        });
        Dlg.Execute(Title, true, true, false, QString(), Dir);
    }
}

void ShootFilterDialog()
{
    TTextFilter Filter;
    // Three patterns joined by '|', with the one that contains a space in quotes.
    Filter.SetFilter(QStringLiteral("*.doc|*.xls|\"my notes.txt\""));
    Filter.SetMode(fmInclude);
    const QString Title = TrD(DialogsDomain, "Filter for filenames");
    const QString Desc = TrD(DialogsDomain, "Backup files");
    {
        TShooter Shot(QStringLiteral("FilterDialog"), QStringLiteral("filter"));
        ShowFilterDialog(Title, Desc, false, true, Filter);
    }
    {
        // Only the third argument differs from the first shot.
        TShooter Shot(QStringLiteral("FilterDialog"), QStringLiteral("filter-regular"));
        ShowFilterDialog(Title, Desc, true, true, Filter);
    }
}

void ShootListEditor()
{
    // Uses '|' as the delimiter and '"' as the quote character, matching the filter text above.
    TDelimitedList Patterns{{QStringLiteral("*.doc"), QStringLiteral("*.xls"), QStringLiteral("my notes.txt")},
                            QLatin1Char('|'),
                            QLatin1Char('"')};
    QString Text;
    {
        TShooter Shot(QStringLiteral("SelectFromListDialog"), QStringLiteral("listeditor"));
        ShowListDialog(CenterPos, TrD(DialogsDomain, "Filter for filenames"), TrD(DialogsDomain, "Text patterns:"),
                       QString(), SelectOptions({soEdit}), 0, tcLower, QStringLiteral("*.doc|*.xls"), Patterns, Text);
    }
    {
        // Text is reset so this dialog starts from "*.xls" and not from whatever the first dialog
        // left there.
        TShooter Shot(QStringLiteral("SelectFromListDialog"), QStringLiteral("listeditor-all"));
        Text = QStringLiteral("*.xls");
        ShowListDialog(CenterPos, TrD(DialogsDomain, "Select item from list"), TrD(DialogsDomain, "Text patterns:"),
                       TrD(DialogsDomain, "Default: ") + QStringLiteral("*.doc"),
                       SelectOptions({soPrompt, soEdit, soOrder, soMulti}), 0, tcNone, QStringLiteral("*.doc"),
                       Patterns, Text);
    }
}

void ShootTextInput()
{
    QStringList History = {QStringLiteral("Report 2024"), QStringLiteral("Minutes"), QStringLiteral("Invoice")};
    QString Text = QStringLiteral("Report 2025");
    {
        TShooter Shot(QStringLiteral("InputTextDialog"), QStringLiteral("inputtext"));
        ShowInputTextDialog(CenterPos, QString(), TrD(DialogsDomain, "New subdirectory:"), true, QString(), &History,
                            false, 10, Text);
    }
    {
        // Prepare selects code 0xC4 in the grid before the grab.
        TShooter Shot(QStringLiteral("CharTableDialog"), QStringLiteral("chartable"),
                      [](QDialog* W) { static_cast<TCharTableDialog*>(W)->CharGrid->SetCurrentCode(0xC4); });
        ShowCharTableDialog(CenterPos, QStringLiteral("DejaVu Sans"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Fewer than two arguments: the usage goes to stderr and the exit status is 2, before any
    // application object exists.
    if (argc < 3) {
        std::fputs("usage: ksmon_dialog_shots <output folder> <language code>\n", stderr);
        return 2;
    }
    QApplication App(argc, argv);
    OutputFolder = QString::fromLocal8Bit(argv[1]);
    Language = QString::fromLocal8Bit(argv[2]);
    // A folder that cannot be made shows up later as failed saves.
    QDir().mkpath(OutputFolder);
    // The language is chosen before any dialog is built, so the TrD texts and the dialogs appear
    // translated, read from the locale folder beside the program.
    UseLanguage(Language, QCoreApplication::applicationDirPath() + QStringLiteral("/locale"));
    // Each call blocks until all of its dialogs have closed, so the shots run one after another.
    ShootDirectoryChooser();
    ShootFilterDialog();
    ShootListEditor();
    ShootTextInput();
    return Status;
}
