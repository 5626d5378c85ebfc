/*
 * Checks the monitor program's main window against its designed layout, its menus, its folders and
 * its start behaviour, using Qt Test slots that are driven by data rows. Each test builds a fresh
 * TMainForm from ResolveStartContext with the start arguments it needs. It does so inside a
 * TTestEnv that init creates and cleanup destroys, and the recorded message dialogs are reset
 * around every test. The layout tests show the form, wait until it is exposed, resize it and
 * compare child geometries found by object name. In those tests the tag of each data row is also
 * the object name of the control to look up. The start tests queue a dialog answer, call
 * CheckForce and read what the dialog recorder saw.
 */
#include "app/KsUtils.h"
#include "app/MonitorMain.h"
#include "controls/HListBox.h"
#include "controls/NumberEd.h"
#include "dialogs/MsgDialogs.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>

using namespace ksmon;
using ksmon::test::TTestEnv;

class TestMainForm : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void controls_data();
    void controls();
    void layoutHoldsAtEverySize_data();
    void layoutHoldsAtEverySize();
    void initialState();
    void anchors_data();
    void anchors();
    void defaultSize();
    void smallestSize();
    void changeListColumns();
    void settingsMenu();
    void menuOpensUnderButton();
    void folders();
    void startOptions();
    void missingBackupProgramEnds();
    void backupProgramPresentShowsWindow_data();
    void backupProgramPresentShowsWindow();

  private:
    std::unique_ptr<TTestEnv> FEnv;
};

void TestMainForm::init()
{
    // A new environment for each test function, so folders and program files made by one test,
    // such as the program in backupProgramPresentShowsWindow, never reach the next test.
    FEnv = std::make_unique<TTestEnv>();
    // Dialog answers queued and dialogs recorded by an earlier test would otherwise be read as
    // this test's.
    ResetDialogTest();
}

void TestMainForm::cleanup()
{
    // Cleared again here, so a test that failed partway leaves no queued answer behind for the
    // next one.
    ResetDialogTest();
    FEnv.reset();
}

void TestMainForm::controls_data()
{
    // A control of each kind and panel, with its parent, designed place and the text a user reads (caption or hint).
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    // The row's name is the control's object name; controls() looks the control up by it through
    // currentDataTag.
    const auto Row = [](const char* Name, const char* Parent, QRect Place, const char* Text) {
        QTest::newRow(Name) << QString::fromLatin1(Parent) << Place << QString::fromUtf8(Text);
    };
    Row("laMonDirs", "MainForm", {10, 10, 130, 13}, "Directories to be monitored");
    Row("lbDirs", "MainForm", {10, 25, 371, 161}, "");
    Row("btnRemove", "MainForm", {390, 55, 176, 26}, "Remove directory");
    Row("cbCreate", "gbNotifications", {15, 98, 151, 17}, "File creation-time");
    Row("cbSubTree", "gbNotifications", {15, 118, 151, 17}, "Include subfolders");
    Row("edFilterMask", "paFilter", {10, 20, 341, 21}, "Filter for filenames");
    Row("bbShowLog", "paBackup", {355, 17, 26, 26}, "Show backup log file");
    Row("Label2", "paBackup", {405, 3, 116, 13}, "Minimum backup interval");
    Row("cbIntUnit", "paBackup", {475, 20, 76, 21}, "");
    Row("cbSysTray", "paBackup", {370, 70, 196, 17}, "Keep running in background");
    Row("siChange", "paIndicator", {8, 16, 26, 26}, "");
    Row("bbQuit", "paBottom", {520, 6, 46, 46}, "Quit program and save settings");
}

void TestMainForm::controls()
{
    QFETCH(QString, parent);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    TMainForm Form(ResolveStartContext({}));
    // Checked before any control, because the places in the rows are the designed ones and hold
    // only at the designed window size of 576 x 391.
    QCOMPARE(Form.size(), QSize(576, 391));
    auto* Control = Form.findChild<QWidget*>(QLatin1String(QTest::currentDataTag()));
    QVERIFY(Control != nullptr);
    QCOMPARE(Control->parentWidget()->objectName(), parent);
    if (auto* Caption = qobject_cast<QLabel*>(Control)) {
        // Labels size themselves to their texts: never smaller than designed, never clipped.
        QCOMPARE(Control->pos(), place.topLeft());
        QVERIFY(Control->width() >= place.width());
        QVERIFY(Control->width() >= Caption->sizeHint().width());
    } else if (Control == Form.cbIntUnit) {
        // The unit list may take the room up to the right margin for its longest unit.
        QCOMPARE(Control->pos(), place.topLeft());
        QCOMPARE(Control->height(), place.height());
        // Worked numbers: the right margin lies at 576 - 10 = 566, so from x 475 the list has up
        // to 91 pixels. It must be at least its size hint or those 91 pixels, whichever is
        // smaller, and it must still end left of 566.
        QVERIFY(Control->width() >= std::min(Control->sizeHint().width(), 576 - 10 - place.left()));
        QVERIFY(Control->geometry().right() < 576 - 10);
    } else {
        QCOMPARE(Control->geometry(), place);
    }
    // The hint is the default readable text, so a control without a caption, such as lbDirs or
    // siChange, must also have no hint to match its empty row text.
    QString Shown = Control->toolTip();
    if (auto* Caption = qobject_cast<QLabel*>(Control)) {
        Shown = Caption->text();
    } else if (auto* Button = qobject_cast<QAbstractButton*>(Control); Button && !Button->text().isEmpty()) {
        Shown = Button->text();
    } else if (auto* Group = qobject_cast<QGroupBox*>(Control)) {
        Shown = Group->title();
    }
    QCOMPARE(Shown, text);
}

namespace
{

// The part of a control that shows something: a caption needs only its text's room, whatever its designed width.
QRect Shown(const QWidget* Control)
{
    // Labels and check boxes are cut to their size hint on each axis. A check box placed 151 wide
    // whose text needs 110 counts as 110 wide, so its empty tail may reach a neighbour without
    // counting as an overlap.
    if (qobject_cast<const QLabel*>(Control) || qobject_cast<const QCheckBox*>(Control)) {
        return QRect(Control->pos(), Control->size().boundedTo(Control->sizeHint()));
    }
    // Every other control counts with its full geometry.
    return Control->geometry();
}

// Every pair of sibling controls of the form, with how much they overlap.
QMap<QString, int> Overlaps(const QWidget& Form)
{
    QMap<QString, int> Result;
    // The form and every descendant (findChildren searches recursively) act as parents whose
    // direct children are compared with each other.
    QList<const QWidget*> Parents{&Form};
    for (auto* Child : Form.findChildren<QWidget*>()) {
        Parents.append(Child);
    }
    for (const QWidget* Parent : Parents) {
        const auto Children = Parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (const QWidget* A : Children) {
            for (const QWidget* B : Children) {
                // Each unordered pair is taken once, in name order. Unnamed widgets are skipped
                // because they have no key, and windows such as popup menus are skipped because
                // they are not placed inside their parent.
                if (A->objectName().isEmpty() || B->objectName().isEmpty() || A->objectName() >= B->objectName() ||
                    A->isWindow() || B->isWindow()) {
                    continue;
                }
                const QRect Both = Shown(A).intersected(Shown(B));
                // The key is "A/B". Pairs that do not touch are stored as 0, so through
                // QMap::value a missing pair and a pair with no overlap read the same.
                Result[A->objectName() + QLatin1Char('/') + B->objectName()] =
                    Both.isEmpty() ? 0 : Both.width() * Both.height();
            }
        }
    }
    return Result;
}

} // namespace

void TestMainForm::layoutHoldsAtEverySize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("designed") << QSize(576, 391);
    QTest::newRow("grown") << QSize(900, 600);
    // Below the minimum size, so the form is expected to stop at its minimum; the comparison
    // therefore uses size.expandedTo(minimumSize()).
    QTest::newRow("smallest") << QSize(100, 100);
    // Worked: the width of 1200 is kept, but the height of 100 is raised to the minimum height of
    // 391 (see smallestSize), giving 1200 x 391.
    QTest::newRow("wide and low") << QSize(1200, 100);
}

void TestMainForm::layoutHoldsAtEverySize()
{
    QFETCH(QSize, size);
    TMainForm Form(ResolveStartContext({}));
    // Shown and exposed first, so the layout has placed the controls before the designed overlaps
    // are measured.
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    const QMap<QString, int> Designed = Overlaps(Form);
    Form.resize(size);
    // QTRY because the window system carries out the resize asynchronously.
    QTRY_COMPARE(Form.size(), size.expandedTo(Form.minimumSize()));
    // Every control stays inside its parent, and no two controls come closer than the design has them.
    for (auto* Control : Form.findChildren<QWidget*>()) {
        if (Control->isWindow() || Control->objectName().isEmpty() || !Control->isVisible()) {
            continue;
        }
        const QRect Parent = Control->parentWidget()->rect();
        // Through Shown(), a label or check box may hang past its parent's edge as long as its
        // text does not.
        QVERIFY2(Parent.contains(Shown(Control)), qPrintable(Control->objectName()));
    }
    const QMap<QString, int> Now = Overlaps(Form);
    for (auto It = Now.cbegin(); It != Now.cend(); ++It) {
        // Designed.value gives 0 for a pair that did not overlap at the designed size, so any new
        // overlap fails. Known overlaps may shrink but never grow.
        QVERIFY2(It.value() <= Designed.value(It.key()), qPrintable(It.key()));
    }
}

void TestMainForm::initialState()
{
    TMainForm Form(ResolveStartContext({}));
    // Construction alone does not show the window; the start tests see it shown only after
    // CheckForce.
    QVERIFY(!Form.isVisible());
    QVERIFY(!Form.bbStop->isEnabled());
    QVERIFY(Form.bbStart->isEnabled());
    QVERIFY(!Form.Timer->isActive());
    // The countdown timer is set up to tick once a second but does not run yet.
    QCOMPARE(Form.Timer->interval(), 1000);
    QCOMPARE(Form.Timer->objectName(), QStringLiteral("Timer"));
    QCOMPARE(Form.cbIntUnit->count(), 2);
    QCOMPARE(Form.cbIntUnit->itemText(0), QStringLiteral("seconds"));
    QCOMPARE(Form.cbIntUnit->itemText(1), QStringLiteral("minute(s)"));
    QCOMPARE(Form.cbIntUnit->currentIndex(), 0);
    QCOMPARE(Form.reInterval->Value(), 30);
    QCOMPARE(Form.reInterval->MinValue(), 5);
    // The designed range 5 .. 60000 gives way to the seconds unit's range of the default interval.
    QCOMPARE(Form.reInterval->MaxValue(), 295);
    QCOMPARE(Form.udInterval->Increment(), 5);
    QVERIFY(!Form.reInterval->RangeCheck());
    QCOMPARE(Form.udInterval->Associate(), Form.reInterval);
    QCOMPARE(Form.udInterval->AlignButton(), udLeft);
    QVERIFY(Form.edFilterMask->isReadOnly());
    QVERIFY(!(Form.edFilterMask->focusPolicy() & Qt::TabFocus));
    QVERIFY(Form.leTask->isEditable());
    QCOMPARE(Form.leTask->MaxItems(), 15);
    QCOMPARE(Form.ilExitButton.size(), 2);
    QVERIFY(!Form.IconHandle.isNull());
    QVERIFY(!Form.KsLogo.isNull());
    // DWidth and DHeight match the designed 576 x 391 that pmiDefaultSize restores in defaultSize.
    QCOMPARE(Form.DHeight, 391);
    QCOMPARE(Form.DWidth, 576);
    QVERIFY(Form.findChild<QMenu*>(QStringLiteral("pmTaskbar")) != nullptr);
    QVERIFY(!Form.GoStandby);
    QVERIFY(!Form.Force);
    QCOMPARE(Form.windowTitle(), MainCaptionText());
    QCOMPARE(Form.ProgVersName, ProgVersNameText());
}

void TestMainForm::anchors_data()
{
    // The window grown by 200 x 100 pixels: a control of each kind of anchoring.
    QTest::addColumn<QRect>("place");
    // Worked: lbDirs is designed at 371 x 161 and grows by exactly 200 x 100, so it is anchored on
    // all four sides.
    QTest::newRow("lbDirs") << QRect(10, 25, 571, 261);
    // btnAdd keeps its 176 x 26 size and sits 200 right of the designed button column at x 390
    // (see btnRemove in controls_data), so it is anchored right.
    QTest::newRow("btnAdd") << QRect(590, 25, 176, 26);
    // Inside gbNotifications and unchanged: it is anchored top-left within its group box.
    QTest::newRow("cbCreate") << QRect(15, 98, 151, 17);
    // paFilter follows the bottom edge and widens, but it stops short of the window's right side.
    QTest::newRow("paFilter") << QRect(0, 290, 591, 46);
    QTest::newRow("bbFileFilter") << QRect(555, 17, 26, 26);
    QTest::newRow("paBackup") << QRect(0, 338, 776, 96);
    QTest::newRow("leTask") << QRect(10, 20, 481, 21);
    QTest::newRow("cbQuiet") << QRect(10, 50, 311, 17);
    QTest::newRow("lbFiles") << QRect(10, 2, 511, 51);
    // bbQuit moves 200 to the right, from the designed x 520 to 720, and keeps its y inside its
    // panel.
    QTest::newRow("bbQuit") << QRect(720, 6, 46, 46);
}

void TestMainForm::anchors()
{
    QFETCH(QRect, place);
    TMainForm Form(ResolveStartContext({}));
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    Form.resize(776, 491);
    QTRY_COMPARE(Form.size(), QSize(776, 491));
    auto* Control = Form.findChild<QWidget*>(QLatin1String(QTest::currentDataTag()));
    QVERIFY(Control != nullptr);
    QCOMPARE(Control->geometry(), place);
}

void TestMainForm::defaultSize()
{
    TMainForm Form(ResolveStartContext({}));
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    Form.move(40, 30);
    Form.resize(700, 520);
    QTRY_COMPARE(Form.size(), QSize(700, 520));
    // The position is read after the resize has settled, so the check below shows that the reset
    // changes only the size.
    const QPoint Place = Form.pos();
    Form.pmiDefaultSize->trigger();
    QTRY_COMPARE(Form.size(), QSize(576, 391));
    QCOMPARE(Form.pos(), Place);
    // The controls return to their designed places too, not only the window's outer size.
    QCOMPARE(Form.lbDirs->geometry(), QRect(10, 25, 371, 161));
}

void TestMainForm::smallestSize()
{
    TMainForm Form(ResolveStartContext({}));
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    QCOMPARE(Form.minimumHeight(), 391);
    // The height cannot go below the designed height, but the width can.
    QVERIFY(Form.minimumWidth() < 576);
    Form.resize(200, 200);
    // A request of 200 x 200 is raised on both axes to the minimum size.
    QTRY_COMPARE(Form.size(), Form.minimumSize());
    // Nothing overlaps: the options on the right stay clear of the texts on the left.
    QVERIFY(Form.cbStartup->x() >= Form.cbQuiet->x() + Form.cbQuiet->sizeHint().width());
    QVERIFY(Form.cbSysTray->x() >= Form.cbErrPrompt->x() + Form.cbErrPrompt->sizeHint().width());
    QVERIFY(Form.paBackup->y() >= Form.gbNotifications->geometry().bottom());
}

void TestMainForm::changeListColumns()
{
    TMainForm Form(ResolveStartContext({}));
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    // Indexes of this model are passed to lbFiles->visualRect below, so the view must be showing
    // this model.
    TChangeListModel* Changes = Form.Monitor()->ChangeList();
    for (int i = 1; i <= 8; ++i) {
        Changes->Append(QStringLiteral("01: file%1.txt (M)").arg(i));
    }
    // Flush hands the pending lines to the view; until then the model has no rows for the view to
    // place.
    Changes->Flush();
    const auto Left = [&Form, Changes](int Row) { return Form.lbFiles->visualRect(Changes->index(Row)).left(); };
    // Half of the inner width: the view's width without its frame on either side, halved.
    const int Half = (Form.lbFiles->width() - 2 * Form.lbFiles->frameWidth()) / 2;
    // Top to bottom, then the second column.
    QCOMPARE(Left(1), Left(0));
    // QTRY waits for the view's delayed layout; the eighth line is expected to wrap into a later
    // column at least half the width to the right.
    QTRY_COMPARE(Left(7) - Left(0) >= Half, true);
    const int Second = Left(7);
    // Each column is exactly half the width wide. Worked: with Half = 200, a line may start at 0,
    // 200 or 400, never in between.
    QCOMPARE((Second - Left(0)) % Half, 0);
}

void TestMainForm::settingsMenu()
{
    TMainForm Form(ResolveStartContext({}));
    QStringList Items;
    for (QAction* Item : Form.pmSettings->actions()) {
        // Each action is written as name=text@shortcut and a separator as "-", so one comparison
        // covers order, names, texts and keys.
        Items << (Item->isSeparator()
                      ? QStringLiteral("-")
                      : Item->objectName() + QLatin1Char('=') + Item->text() +
                            (Item->shortcut().isEmpty() ? QString() : QLatin1Char('@') + Item->shortcut().toString()));
    }
    QCOMPARE(Items, QStringList({"pmiRunKestrova=Run Kestrova@F9", "-", "pmiDefaultSize=Reset window to default size",
                                 "-", "pmiHelp=Help@F1", "pmiInfo=Version info", "-", "pmiCancel=Cancel"}));
    // The shortcuts work while the window has the focus, not only in the open menu.
    QVERIFY(Form.actions().contains(Form.pmiRunKestrova));
    QVERIFY(Form.actions().contains(Form.pmiHelp));
    // The tray menu: the backup program first, bold with the logo.
    QStringList Tray;
    for (QAction* Item : Form.pmTaskbar->actions()) {
        Tray << (Item->isSeparator() ? QStringLiteral("-") : Item->objectName() + QLatin1Char('=') + Item->text());
    }
    QCOMPARE(Tray, QStringList({"pmiKestrova=Kestrova", "-", "pmiProg=Edit monitoring", "pmiQuit=Quit monitoring", "-",
                                "pmiCancel1=Cancel"}));
    QVERIFY(Form.pmiKestrova->font().bold());
    QVERIFY(!Form.pmiKestrova->icon().isNull());
}

void TestMainForm::menuOpensUnderButton()
{
    TMainForm Form(ResolveStartContext({}));
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    QTest::mouseClick(Form.bbMenu, Qt::LeftButton);
    QTRY_VERIFY(Form.pmSettings->isVisible());
    // The global point at the button's lower-left corner.
    const QPoint Under = Form.bbMenu->mapToGlobal(QPoint(0, Form.bbMenu->height()));
    // Near the button's lower-left corner (the menu stays on the screen, so it may be moved up).
    QCOMPARE(Form.pmSettings->pos().x(), Under.x());
    // Hidden again so the open popup does not outlive the form.
    Form.pmSettings->hide();
}

void TestMainForm::folders()
{
    TMainForm Form(ResolveStartContext({}));
    QCOMPARE(Form.AppPath, FEnv->AppPath());
    QCOMPARE(Form.IniName, FEnv->AppPath() + QStringLiteral("KsMon.ini"));
    QCOMPARE(Form.Context().SettingsDir, FEnv->AppPath());
    QCOMPARE(Form.Context().KsIniName, FEnv->AppPath() + QStringLiteral("Kestrova.ini"));
    QCOMPARE(Form.Context().KsLogName, FEnv->AppPath() + QStringLiteral("Kestrova.log"));
    // UserPath ends with a slash, so JobDir is a subfolder of it.
    QVERIFY(Form.UserPath.endsWith(QLatin1Char('/')));
    QCOMPARE(Form.JobDir, Form.UserPath + QStringLiteral("Kestrova/"));
    // Empty, because this environment holds no backup program file;
    // backupProgramPresentShowsWindow makes one.
    QCOMPARE(Form.KsPath, QString());
}

void TestMainForm::startOptions()
{
    // These are near misses of the options: neither "/hidden" nor "/forced" turns on tray mode or
    // forcing. Only the exact "/hide" and "/force" do.
    TMainForm Plain(ResolveStartContext({QStringLiteral("/hidden"), QStringLiteral("/forced")}));
    QVERIFY(!Plain.cbSysTray->isChecked());
    QVERIFY(!Plain.Force);
    TMainForm Both(ResolveStartContext({QStringLiteral("/hide"), QStringLiteral("/force")}));
    QVERIFY(Both.cbSysTray->isChecked());
    QVERIFY(Both.Force);
    // Forcing does not put the form into standby.
    QVERIFY(!Both.GoStandby);
}

void TestMainForm::missingBackupProgramEnds()
{
    // Neither "force" nor "hide" changes anything: the error is shown and the program ends.
    TMainForm Form(ResolveStartContext({QStringLiteral("/hide"), QStringLiteral("/force")}));
    QVERIFY(Form.KsPath.isEmpty());
    // The queued answer closes the error message once CheckForce shows it.
    SetNextDialogAnswer(mrOk);
    // true here means the program is to end, with the window never shown.
    QVERIFY(Form.CheckForce());
    QCOMPARE(DialogCount(), 1);
    QCOMPARE(LastDialog().DlgType, mtError);
    // The error message has no title; only its text names the missing program.
    QCOMPARE(LastDialog().Title, QString());
    QCOMPARE(LastDialog().Msg, QStringLiteral("\"Kestrova\" not found on this system!"));
    QVERIFY(IsCenterPos(LastDialog().Pos));
    QVERIFY(!Form.isVisible());
}

void TestMainForm::backupProgramPresentShowsWindow_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("plain") << QStringList();
    // Monitoring cannot start with an empty list: the window shows.
    QTest::newRow("force") << QStringList{"/force"};
    QTest::newRow("force, hide") << QStringList{"/force", "/hide"};
}

void TestMainForm::backupProgramPresentShowsWindow()
{
    QFETCH(QStringList, args);
    // The program file is made in the environment's cwd folder, where ResolveStartContext is
    // expected to find it as KsPath.
    QVERIFY(TTestEnv::MakeProgram(FEnv->Path(QStringLiteral("cwd/Kestrova"))));
    TMainForm Form(ResolveStartContext(args));
    QCOMPARE(Form.KsPath, FEnv->Path(QStringLiteral("cwd/Kestrova")));
    SetNextDialogAnswer(mrOk); // for a refused monitoring start
    // false here means the program goes on with its window shown.
    QVERIFY(!Form.CheckForce());
    QVERIFY(Form.isVisible());
    // Whatever dialog came up, it is not the missing-program error.
    QVERIFY(!LastDialog().Msg.contains(QStringLiteral("not found")));
}

QTEST_MAIN(TestMainForm)
#include "TestMainForm.moc"
