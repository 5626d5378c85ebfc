#include "controls/HListBox.h"
#include "storage/FileUtils.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace ksmon;

namespace
{

QStringList Captions(const QMenu& Menu)
{
    QStringList result;
    for (const QAction* item : Menu.actions())
        result.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    return result;
}

QStringList Range(const QString& Stem, int Count)
{
    QStringList result;
    for (int i = 0; i < Count; ++i)
        result.append(Stem + QString::number(i));
    return result;
}

// A settings file in a temporary folder.
struct TIniFixture
{
    QTemporaryDir Dir;
    QString Name = Dir.filePath(QStringLiteral("KsMon.ini"));

    void Write(const QString& Section, const QStringList& KeysAndValues)
    {
        const auto ini = TUnicodeIniFile::CreateForWrite(Name);
        for (int i = 0; i + 1 < KeysAndValues.size(); i += 2)
            ini->WriteString(Section, KeysAndValues.at(i), KeysAndValues.at(i + 1));
        ini->UpdateFile();
    }
    QStringList Keys(const QString& Section) const
    {
        return TUnicodeIniFile::CreateForRead(Name)->ReadSection(Section);
    }
    QString Read(const QString& Section, const QString& Key) const
    {
        return TUnicodeIniFile::CreateForRead(Name)->ReadString(Section, Key, QStringLiteral("<none>"));
    }
};

// A window with the history combo and a second control to move the focus to.
struct TComboFixture
{
    std::unique_ptr<QWidget> Form = std::make_unique<QWidget>();
    THistoryCombo* leTask = new THistoryCombo(Form.get());
    QLineEdit* edOther = new QLineEdit(Form.get());

    TComboFixture()
    {
        leTask->setObjectName(QStringLiteral("leTask"));
        leTask->setGeometry(10, 20, 281, 21);
        edOther->setObjectName(QStringLiteral("edOther"));
        edOther->setGeometry(10, 60, 100, 21);
    }
    bool Show()
    {
        Form->show();
        Form->activateWindow();
        if (!QTest::qWaitForWindowActive(Form.get()))
            return false;
        // Each test enters the box itself.
        edOther->setFocus(Qt::OtherFocusReason);
        return edOther->hasFocus();
    }
    void Enter() { leTask->setFocus(Qt::TabFocusReason); }
    void Leave() { edOther->setFocus(Qt::TabFocusReason); }
    QStringList Items() const
    {
        QStringList result;
        for (int i = 0; i < leTask->count(); ++i)
            result.append(leTask->itemText(i));
        return result;
    }
};

} // namespace

class TestHListBox : public QObject
{
    Q_OBJECT

  private slots:
    void addMovesToTopIgnoringCase();
    void maxLen();
    void remStringAndAssign();
    void externalList();
    void menuNumbering();
    void menuClickReportsEntry();
    void mirroredMenu();
    void radioItemStaysChecked();
    void iniBlankRule();
    void iniEraseSection();
    void comboFocusOutAddsToHistory();
    void comboModified();
    void comboFindItem();
    void comboLoadAndSaveOnDestroy();
};

void TestHListBox::addMovesToTopIgnoringCase()
{
    THistoryList list;
    list.AssignList({QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("C")});
    list.AddString(QStringLiteral("B"));
    QCOMPARE(list.ToStringList(), QStringList({"B", "A", "C"}));
    list.AddString(QString());
    QCOMPARE(list.ToStringList(), QStringList({"B", "A", "C"}));
    list.AddStringObject(QStringLiteral("c"), 42);
    QCOMPARE(list.ToStringList(), QStringList({"c", "B", "A"}));
    QCOMPARE(list.Objects(0).toInt(), 42);
    QVERIFY(!list.Objects(1).isValid());
}

void TestHListBox::maxLen()
{
    THistoryList list;
    QCOMPARE(list.MaxLen(), 15);
    for (const QString& s : Range(QStringLiteral("e"), 16))
        list.AddString(s);
    QCOMPARE(list.Count(), 15);
    QCOMPARE(list.Strings(0), QStringLiteral("e15"));
    QCOMPARE(list.Strings(14), QStringLiteral("e1"));

    list.SetMaxLen(0);
    list.SetMaxLen(101);
    QCOMPARE(list.MaxLen(), 15);
    QCOMPARE(list.Count(), 15);
    list.AssignList(Range(QStringLiteral("x"), 5));
    list.SetMaxLen(3);
    QCOMPARE(list.ToStringList(), QStringList({"x0", "x1", "x2"}));
    list.SetMaxLen(100);
    list.AssignList(Range(QStringLiteral("y"), 120));
    QCOMPARE(list.Count(), 100);
}

void TestHListBox::remStringAndAssign()
{
    THistoryList list;
    list.AssignList({QStringLiteral("one"), QStringLiteral("Two"), QStringLiteral("three")});
    list.RemString(QStringLiteral("TWO"));
    QCOMPARE(list.ToStringList(), QStringList({"one", "three"}));
    list.RemString(QStringLiteral("missing"));
    QCOMPARE(list.Count(), 2);
    list.ClearAll();
    QCOMPARE(list.Count(), 0);
}

void TestHListBox::externalList()
{
    QStringList external{QStringLiteral("fixed")};
    {
        THistoryList list;
        list.AddString(QStringLiteral("a"));
        list.SetStrList(&external);
        QCOMPARE(external, QStringList({"fixed", "a"}));
        list.AddString(QStringLiteral("b"));
        QCOMPARE(external, QStringList({"fixed", "b", "a"}));
        list.RemString(QStringLiteral("a"));
        QCOMPARE(external, QStringList({"fixed", "b"}));
    }
    // The external list keeps what was appended when the history goes away.
    QCOMPARE(external, QStringList({"fixed", "b"}));
    THistoryList list;
    list.SetStrList(&external);
    list.ClearAll();
    QCOMPARE(external, QStringList({"fixed", "b"}));
}

void TestHListBox::menuNumbering()
{
    QMenu menu;
    menu.addAction(QStringLiteral("Open"));
    menu.addAction(QStringLiteral("Save"));
    {
        THistoryList list;
        list.SetMaxLen(20);
        list.AssignList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        list.SetMenu(&menu);
        QCOMPARE(Captions(menu), QStringList({"Open", "Save", "-", "1 a", "2 b", "3 c"}));

        list.AssignList(Range(QStringLiteral("e"), 17));
        list.AddString(QStringLiteral("e0"));
        const QStringList captions = Captions(menu);
        QCOMPARE(captions.size(), 3 + 17);
        QCOMPARE(captions.at(3 + 9), QStringLiteral("A e9"));
        QCOMPARE(captions.at(3 + 14), QStringLiteral("F e14"));
        QCOMPARE(captions.at(3 + 15), QStringLiteral("10 e15"));
        QCOMPARE(captions.at(3 + 16), QStringLiteral("11 e16"));
        // An "&" in an entry is shown, not taken as an accelerator.
        list.AddString(QStringLiteral("R&D"));
        QCOMPARE(Captions(menu).at(3), QStringLiteral("1 R&&D"));
    }
    // The history removes its items (and the separator) when it goes away.
    QCOMPARE(Captions(menu), QStringList({"Open", "Save"}));

    QMenu empty;
    THistoryList list;
    list.AddString(QStringLiteral("x"));
    list.SetMenu(&empty);
    QCOMPARE(Captions(empty), QStringList({"1 x"}));
    QVERIFY(list.SelectMenuItem(QStringLiteral("X")));
    QVERIFY(empty.actions().at(0)->isChecked());
}

void TestHListBox::menuClickReportsEntry()
{
    QMenu menu;
    THistoryList list;
    QList<QPair<QObject*, QString>> texts;
    QList<int> indexes;
    list.SetOnAutoItemClickIndex([&indexes](QObject*, int Index) { indexes.append(Index); });
    list.SetMenu(&menu);
    for (const QString& s : Range(QStringLiteral("e"), 12))
        list.AddString(s);
    menu.actions().at(10)->trigger(); // "B e1"
    QCOMPARE(indexes, QList<int>({10}));
    list.SetOnAutoItemClick([&texts](QObject* Sender, const QString& Text) { texts.append({Sender, Text}); });
    menu.actions().at(0)->trigger();
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts.at(0).first, &menu);
    QCOMPARE(texts.at(0).second, QStringLiteral("e11"));
    QCOMPARE(indexes.size(), 1);
    // One accelerator mark in the number is skipped.
    auto* marked = new QAction(QStringLiteral("&3 whatever"), &menu);
    list.MenuItemClick(marked);
    QCOMPARE(texts.last().second, QStringLiteral("e9"));
}

void TestHListBox::mirroredMenu()
{
    QMenu menu;
    QMenu menu2;
    menu.addAction(QStringLiteral("Fixed"));
    THistoryList list;
    list.SetMenu2(&menu2);
    list.SetMenu(&menu);
    list.AddString(QStringLiteral("a"));
    list.AddString(QStringLiteral("b"));
    QCOMPARE(Captions(menu2), QStringList({"-", "1 b", "2 a"}));
    QStringList clicked;
    list.SetOnAutoItemClick([&clicked](QObject*, const QString& Text) { clicked.append(Text); });
    menu2.actions().at(2)->trigger();
    QCOMPARE(clicked, QStringList({"a"}));
    list.RemString(QStringLiteral("a"));
    QCOMPARE(Captions(menu2), QStringList({"-", "1 b"}));
}

void TestHListBox::radioItemStaysChecked()
{
    QMenu menu;
    THistoryList list;
    list.SetRadioMenu(true);
    list.SetMenu(&menu);
    list.AddString(QStringLiteral("a"));
    list.AddString(QStringLiteral("b"));
    QVERIFY(list.SelectMenuItem(QStringLiteral("A")));
    QVERIFY(!list.SelectMenuItem(QStringLiteral("zz")));
    QVERIFY(menu.actions().at(1)->isChecked());
    list.AddString(QStringLiteral("c"));
    QCOMPARE(Captions(menu), QStringList({"1 c", "2 b", "3 a"}));
    QVERIFY(menu.actions().at(2)->isChecked());
    QVERIFY(!menu.actions().at(0)->isChecked());
    // Clicking another item moves the check; it too survives a rebuild.
    menu.actions().at(0)->trigger();
    QVERIFY(menu.actions().at(0)->isChecked());
    QVERIFY(!menu.actions().at(2)->isChecked());
    list.AddString(QStringLiteral("b"));
    QCOMPARE(Captions(menu), QStringList({"1 b", "2 c", "3 a"}));
    QVERIFY(menu.actions().at(1)->isChecked());
    // A checked entry that is removed leaves no check behind.
    list.RemString(QStringLiteral("c"));
    for (const QAction* item : menu.actions())
        QVERIFY(!item->isChecked());
}

void TestHListBox::iniBlankRule()
{
    TIniFixture ini;
    ini.Write(QStringLiteral("Filters"), {"History0", "x", "History2", "?", "History3", ""});
    THistoryList list;
    list.LoadFromIni(ini.Name, QStringLiteral("Filters"));
    QCOMPARE(list.ToStringList(), QStringList({"x", " "}));

    list.SaveToIni(ini.Name, QStringLiteral("Saved"), false);
    QCOMPARE(ini.Keys(QStringLiteral("Saved")), QStringList({"History0", "History1"}));
    QCOMPARE(ini.Read(QStringLiteral("Saved"), QStringLiteral("History0")), QStringLiteral("x"));
    QCOMPARE(ini.Read(QStringLiteral("Saved"), QStringLiteral("History1")), QStringLiteral("?"));

    // Loading reads at most MaxLen keys and replaces what the list held.
    ini.Write(QStringLiteral("Long"), {"History0", "a", "History1", "b", "History2", "c"});
    list.SetMaxLen(2);
    list.LoadFromIni(ini.Name, QStringLiteral("Long"));
    QCOMPARE(list.ToStringList(), QStringList({"a", "b"}));
    // A missing file loads an empty list.
    list.LoadFromIni(ini.Dir.filePath(QStringLiteral("missing.ini")), QStringLiteral("Long"));
    QCOMPARE(list.Count(), 0);
}

void TestHListBox::iniEraseSection()
{
    const QString section = QStringLiteral("BackupTasks");
    for (const bool erase : {false, true}) {
        TIniFixture ini;
        THistoryList list;
        list.AssignList(Range(QStringLiteral("/tasks/t"), 15));
        list.SaveToIni(ini.Name, section, false);
        list.RemString(QStringLiteral("/tasks/t3"));
        list.SaveToIni(ini.Name, section, erase);
        THistoryList back;
        back.LoadFromIni(ini.Name, section);
        if (erase) {
            QCOMPARE(ini.Keys(section).size(), 14);
            QCOMPARE(back.ToStringList(), list.ToStringList());
        } else {
            // The old last key stays behind, so the former last entry comes back twice.
            QCOMPARE(ini.Keys(section).size(), 15);
            QCOMPARE(back.Count(), 15);
            QCOMPARE(back.Strings(13), QStringLiteral("/tasks/t14"));
            QCOMPARE(back.Strings(14), QStringLiteral("/tasks/t14"));
        }
    }
}

void TestHListBox::comboFocusOutAddsToHistory()
{
    TComboFixture f;
    QVERIFY(f.Show());
    f.Enter();
    QTest::keyClicks(f.leTask, QStringLiteral("/home/u/first.buj"));
    f.Leave();
    QCOMPARE(f.Items(), QStringList({"/home/u/first.buj"}));
    QCOMPARE(f.leTask->currentText(), QStringLiteral("/home/u/first.buj"));

    f.Enter();
    f.leTask->lineEdit()->selectAll();
    QTest::keyClicks(f.leTask, QStringLiteral("/home/u/second.buj"));
    f.Leave();
    QCOMPARE(f.Items(), QStringList({"/home/u/second.buj", "/home/u/first.buj"}));
    QCOMPARE(f.leTask->currentText(), QStringLiteral("/home/u/second.buj"));

    // Leaving with an empty text adds nothing; leaving without AutoUpdate adds nothing either.
    f.Enter();
    f.leTask->clearEditText();
    f.Leave();
    QCOMPARE(f.leTask->count(), 2);
    f.leTask->SetAutoUpdate(false);
    f.Enter();
    QTest::keyClicks(f.leTask, QStringLiteral("third"));
    f.Leave();
    QCOMPARE(f.leTask->count(), 2);
    // The drop-down opening is no exit.
    f.leTask->SetAutoUpdate(true);
    QSignalSpy exits(f.leTask, &THistoryCombo::exited);
    f.Enter();
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(f.leTask, &popup);
    QCOMPARE(exits.count(), 0);
    QCOMPARE(f.leTask->count(), 2);
}

void TestHListBox::comboModified()
{
    TComboFixture f;
    QVERIFY(f.Show());
    f.leTask->setEditText(QStringLiteral("Task.buj"));
    f.Enter();
    f.Leave();
    QVERIFY(!f.leTask->Modified());
    f.Enter();
    f.leTask->setEditText(QStringLiteral("TASK.BUJ"));
    f.Leave();
    QVERIFY(!f.leTask->Modified());
    f.Enter();
    f.leTask->setEditText(QStringLiteral("other.buj"));
    f.Leave();
    QVERIFY(f.leTask->Modified());
    // While modified, entering again keeps the text of the first entry as the reference.
    f.Enter();
    f.leTask->setEditText(QStringLiteral("task.buj"));
    f.Leave();
    QVERIFY(!f.leTask->Modified());
}

void TestHListBox::comboFindItem()
{
    TComboFixture f;
    f.leTask->AssignList({QStringLiteral("Xab"), QStringLiteral("ABc"), QStringLiteral("abd")});
    QCOMPARE(f.Items(), QStringList({"Xab", "ABc", "abd"}));
    QCOMPARE(f.leTask->FindItem(QStringLiteral("ab")), 1);
    QCOMPARE(f.leTask->FindItem(QStringLiteral("zz")), -1);
    f.leTask->setEditText(QStringLiteral("kept"));
    f.leTask->AddItemObject(QStringLiteral("new"), 7);
    QCOMPARE(f.leTask->currentText(), QStringLiteral("kept"));
    QCOMPARE(f.leTask->itemData(0).toInt(), 7);
    f.leTask->DeleteItem(QStringLiteral("ABC"));
    QCOMPARE(f.Items(), QStringList({"new", "Xab", "abd"}));
    f.leTask->SetMaxItems(2);
    QCOMPARE(f.leTask->MaxItems(), 2);
}

void TestHListBox::comboLoadAndSaveOnDestroy()
{
    TIniFixture ini;
    ini.Write(QStringLiteral("BackupTasks"), {"History0", "/a.buj", "History1", "/b.buj"});
    {
        TComboFixture f;
        f.leTask->LoadFromIni(ini.Name, QStringLiteral("BackupTasks"));
        QCOMPARE(f.Items(), QStringList({"/a.buj", "/b.buj"}));
        f.leTask->AddItem(QStringLiteral("/c.buj"));
    }
    QCOMPARE(ini.Read(QStringLiteral("BackupTasks"), QStringLiteral("History0")), QStringLiteral("/c.buj"));
    QCOMPARE(ini.Read(QStringLiteral("BackupTasks"), QStringLiteral("History2")), QStringLiteral("/b.buj"));

    // A missing file loads nothing but is remembered, so the history is saved there at the end.
    const QString fresh = ini.Dir.filePath(QStringLiteral("fresh.ini"));
    {
        TComboFixture f;
        f.leTask->LoadFromIni(fresh, QStringLiteral("BackupTasks"));
        QCOMPARE(f.leTask->count(), 0);
        f.leTask->AddItem(QStringLiteral("/d.buj"));
    }
    THistoryList back;
    back.LoadFromIni(fresh, QStringLiteral("BackupTasks"));
    QCOMPARE(back.ToStringList(), QStringList({"/d.buj"}));

    // Loaded() reads the section named beforehand.
    TComboFixture f;
    f.leTask->SetIniFileName(ini.Name);
    f.leTask->SetIniSection(QStringLiteral("BackupTasks"));
    f.leTask->Loaded();
    QCOMPARE(f.Items(), QStringList({"/c.buj", "/a.buj", "/b.buj"}));
}

QTEST_MAIN(TestHListBox)
#include "TestHListBox.moc"
