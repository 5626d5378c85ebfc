#include "TestEnv.h"
#include "app/KsUtils.h"
#include "app/MonitorMain.h"
#include "controls/HListBox.h"
#include "controls/NumberEd.h"
#include "dialogs/MsgDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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
    FEnv = std::make_unique<TTestEnv>();
    ResetDialogTest();
}

void TestMainForm::cleanup()
{
    ResetDialogTest();
    FEnv.reset();
}

void TestMainForm::controls_data()
{
    // Every control with its parent, designed place and the text a user reads (caption or hint).
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    const auto Row = [](const char* Name, const char* Parent, QRect Place, const char* Text) {
        QTest::newRow(Name) << QString::fromLatin1(Parent) << Place << QString::fromUtf8(Text);
    };
    Row("laMonDirs", "MainForm", {10, 10, 130, 13}, "Directories to be monitored");
    Row("lbDirs", "MainForm", {10, 25, 371, 161}, "");
    Row("btnAdd", "MainForm", {390, 25, 176, 26}, "Add directory");
    Row("btnRemove", "MainForm", {390, 55, 176, 26}, "Remove directory");
    Row("gbNotifications", "MainForm", {390, 90, 176, 146}, "Monitor these changes");
    Row("cbFiles", "gbNotifications", {15, 20, 151, 17}, "Filenames");
    Row("cbAttr", "gbNotifications", {15, 45, 151, 17}, "File attributes");
    Row("cbSize", "gbNotifications", {15, 70, 151, 17}, "File sizes");
    Row("cbLastWrite", "gbNotifications", {15, 95, 151, 17}, "File last write-time");
    Row("cbCreate", "gbNotifications", {15, 120, 151, 17}, "File creation-time");
    Row("paFilter", "MainForm", {0, 190, 391, 46}, "");
    Row("Label1", "paFilter", {10, 3, 100, 13}, "Files to be monitored");
    Row("edFilterMask", "paFilter", {10, 20, 341, 21}, "Filter for filenames");
    Row("bbFileFilter", "paFilter", {355, 17, 26, 26}, "Edit filename filter");
    Row("paBackup", "MainForm", {0, 238, 576, 96}, "");
    Row("Label3", "paBackup", {10, 3, 123, 13}, "Backup task to be started");
    Row("leTask", "paBackup", {10, 20, 281, 21}, "");
    Row("btnSelTask", "paBackup", {295, 17, 26, 26}, "Select backup task");
    Row("bbEdit", "paBackup", {325, 17, 26, 26}, "Edit backup task");
    Row("bbShowLog", "paBackup", {355, 17, 26, 26}, "Show backup log file");
    Row("Label2", "paBackup", {405, 3, 116, 13}, "Minimum backup interval");
    Row("udInterval", "paBackup", {404, 20, 16, 21}, "");
    Row("reInterval", "paBackup", {420, 20, 41, 21}, "");
    Row("cbIntUnit", "paBackup", {475, 20, 76, 21}, "");
    Row("cbQuiet", "paBackup", {10, 50, 311, 17}, "No progress window during backup");
    Row("cbErrPrompt", "paBackup", {10, 70, 311, 17}, "Show user prompt on errors");
    Row("cbStartup", "paBackup", {370, 50, 196, 17}, "Start on logon");
    Row("cbSysTray", "paBackup", {370, 70, 196, 17}, "Keep running in background");
    Row("paBottom", "MainForm", {0, 334, 576, 57}, "");
    Row("lbFiles", "paBottom", {10, 2, 311, 51}, "");
    Row("paIndicator", "paBottom", {325, 0, 46, 57}, "");
    Row("laCount", "paIndicator", {3, 0, 36, 13}, "");
    Row("siChange", "paIndicator", {8, 16, 26, 26}, "");
    Row("bbStart", "paBottom", {370, 6, 46, 46}, "Start watching the selected directories");
    Row("bbStop", "paBottom", {420, 6, 46, 46}, "Stop monitoring");
    Row("bbMenu", "paBottom", {470, 6, 46, 46}, "Open menu");
    Row("bbQuit", "paBottom", {520, 6, 46, 46}, "Quit program and save settings");
}

void TestMainForm::controls()
{
    QFETCH(QString, parent);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    TMainForm Form({});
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
        QVERIFY(Control->width() >= std::min(Control->sizeHint().width(), 576 - 10 - place.left()));
        QVERIFY(Control->geometry().right() < 576 - 10);
    } else {
        QCOMPARE(Control->geometry(), place);
    }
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

void TestMainForm::initialState()
{
    TMainForm Form({});
    QVERIFY(!Form.isVisible());
    QVERIFY(!Form.bbStop->isEnabled());
    QVERIFY(Form.bbStart->isEnabled());
    QVERIFY(!Form.Timer->isActive());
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
    // The window grown by 200 x 100 pixels.
    QTest::addColumn<QRect>("place");
    QTest::newRow("lbDirs") << QRect(10, 25, 571, 261);
    QTest::newRow("btnAdd") << QRect(590, 25, 176, 26);
    QTest::newRow("gbNotifications") << QRect(590, 90, 176, 146);
    QTest::newRow("cbCreate") << QRect(15, 120, 151, 17);
    QTest::newRow("paFilter") << QRect(0, 290, 591, 46);
    QTest::newRow("edFilterMask") << QRect(10, 20, 541, 21);
    QTest::newRow("bbFileFilter") << QRect(555, 17, 26, 26);
    QTest::newRow("paBackup") << QRect(0, 338, 776, 96);
    QTest::newRow("leTask") << QRect(10, 20, 481, 21);
    QTest::newRow("bbShowLog") << QRect(555, 17, 26, 26);
    QTest::newRow("reInterval") << QRect(620, 20, 41, 21);
    QTest::newRow("cbQuiet") << QRect(10, 50, 311, 17);
    QTest::newRow("cbSysTray") << QRect(570, 70, 196, 17);
    QTest::newRow("paBottom") << QRect(0, 434, 776, 57);
    QTest::newRow("lbFiles") << QRect(10, 2, 511, 51);
    QTest::newRow("paIndicator") << QRect(525, 0, 46, 57);
    QTest::newRow("siChange") << QRect(8, 16, 26, 26);
    QTest::newRow("bbStart") << QRect(570, 6, 46, 46);
    QTest::newRow("bbQuit") << QRect(720, 6, 46, 46);
}

void TestMainForm::anchors()
{
    QFETCH(QRect, place);
    TMainForm Form({});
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
    TMainForm Form({});
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    Form.move(40, 30);
    Form.resize(700, 520);
    QTRY_COMPARE(Form.size(), QSize(700, 520));
    const QPoint Place = Form.pos();
    Form.pmiDefaultSize->trigger();
    QTRY_COMPARE(Form.size(), QSize(576, 391));
    QCOMPARE(Form.pos(), Place);
    QCOMPARE(Form.lbDirs->geometry(), QRect(10, 25, 371, 161));
}

void TestMainForm::smallestSize()
{
    TMainForm Form({});
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    QCOMPARE(Form.minimumHeight(), 391);
    QVERIFY(Form.minimumWidth() < 576);
    Form.resize(200, 200);
    QTRY_COMPARE(Form.size(), Form.minimumSize());
    // Nothing overlaps: the options on the right stay clear of the texts on the left.
    QVERIFY(Form.cbStartup->x() >= Form.cbQuiet->x() + Form.cbQuiet->sizeHint().width());
    QVERIFY(Form.cbSysTray->x() >= Form.cbErrPrompt->x() + Form.cbErrPrompt->sizeHint().width());
    QVERIFY(Form.paBackup->y() >= Form.gbNotifications->geometry().bottom());
}

void TestMainForm::changeListColumns()
{
    TMainForm Form({});
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    TChangeListModel* Changes = Form.Monitor()->ChangeList();
    for (int i = 1; i <= 8; ++i) {
        Changes->Append(QStringLiteral("01: file%1.txt (M)").arg(i));
    }
    Changes->Flush();
    const auto Left = [&Form, Changes](int Row) { return Form.lbFiles->visualRect(Changes->index(Row)).left(); };
    const int Half = (Form.lbFiles->width() - 2 * Form.lbFiles->frameWidth()) / 2;
    // Top to bottom, then the second column.
    QCOMPARE(Left(1), Left(0));
    QTRY_COMPARE(Left(7) - Left(0) >= Half, true);
    const int Second = Left(7);
    QCOMPARE((Second - Left(0)) % Half, 0);
}

void TestMainForm::settingsMenu()
{
    TMainForm Form({});
    QStringList Items;
    for (QAction* Item : Form.pmSettings->actions()) {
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
    QVERIFY(Form.pmTaskbar->actions().isEmpty());
}

void TestMainForm::menuOpensUnderButton()
{
    TMainForm Form({});
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    QTest::mouseClick(Form.bbMenu, Qt::LeftButton);
    QTRY_VERIFY(Form.pmSettings->isVisible());
    const QPoint Under = Form.bbMenu->mapToGlobal(QPoint(0, Form.bbMenu->height()));
    // Near the button's lower-left corner (the menu stays on the screen, so it may be moved up).
    QCOMPARE(Form.pmSettings->pos().x(), Under.x());
    Form.pmSettings->hide();
}

void TestMainForm::folders()
{
    TMainForm Form({});
    QCOMPARE(Form.AppPath, FEnv->AppPath());
    QCOMPARE(Form.IniName, FEnv->AppPath() + QStringLiteral("KsMon.ini"));
    QCOMPARE(SettingsDir, FEnv->AppPath());
    QCOMPARE(KsIniName, FEnv->AppPath() + QStringLiteral("Kestrova.ini"));
    QCOMPARE(KsLogName, FEnv->AppPath() + QStringLiteral("Kestrova.log"));
    QVERIFY(Form.UserPath.endsWith(QLatin1Char('/')));
    QCOMPARE(Form.JobDir, Form.UserPath + QStringLiteral("Kestrova/"));
    QCOMPARE(Form.KsPath, QString());
}

void TestMainForm::startOptions()
{
    TMainForm Plain({QStringLiteral("/hidden"), QStringLiteral("/forced")});
    QVERIFY(!Plain.cbSysTray->isChecked());
    QVERIFY(!Plain.Force);
    TMainForm Both({QStringLiteral("/hide"), QStringLiteral("/force")});
    QVERIFY(Both.cbSysTray->isChecked());
    QVERIFY(Both.Force);
    QVERIFY(!Both.GoStandby);
}

void TestMainForm::missingBackupProgramEnds()
{
    // Neither "force" nor "hide" changes anything: the error is shown and the program ends.
    TMainForm Form({QStringLiteral("/hide"), QStringLiteral("/force")});
    QVERIFY(Form.KsPath.isEmpty());
    SetNextDialogAnswer(mrOk);
    QVERIFY(Form.CheckForce());
    QCOMPARE(DialogCount(), 1);
    QCOMPARE(LastDialog().DlgType, mtError);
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
    TTestEnv::MakeProgram(FEnv->Path(QStringLiteral("cwd/Kestrova")));
    TMainForm Form(args);
    QCOMPARE(Form.KsPath, FEnv->Path(QStringLiteral("cwd/Kestrova")));
    SetNextDialogAnswer(mrOk); // for a refused monitoring start
    QVERIFY(!Form.CheckForce());
    QVERIFY(Form.isVisible());
    QVERIFY(!LastDialog().Msg.contains(QStringLiteral("not found")));
}

QTEST_MAIN(TestMainForm)
#include "TestMainForm.moc"
