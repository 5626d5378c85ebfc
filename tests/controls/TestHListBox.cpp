/*
 * Tests for THistoryList and THistoryCombo, checking the rules the tests pin down: newest entries
 * go first, a repeat that differs only in case is moved to the top, lists are capped at a maximum
 * length, entries can be appended to an external string list, and entries are mirrored into
 * numbered menus. They also check ini loading and saving and the combo's focus-driven history
 * updates. The helpers list a menu's captions, build numbered strings, keep a settings file in a
 * temporary folder, and open a window where focus can move between the combo and a second line
 * edit.
 */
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

// Separators come back as "-", so one comparison can check where the separator sits, how numbering
// looks and how "&" is escaped.
QStringList Captions(const QMenu& Menu)
{
    QStringList Result;
    for (const QAction* Item : Menu.actions()) {
        Result.append(Item->isSeparator() ? QStringLiteral("-") : Item->text());
    }
    return Result;
}

// For example, Range("e", 3) gives e0, e1, e2; tests use this to fill a list past its limit.
QStringList Range(const QString& Stem, int Count)
{
    QStringList Result;
    for (int I = 0; I < Count; ++I) {
        Result.append(Stem + QString::number(I));
    }
    return Result;
}

// A settings file in a temporary folder.
struct TIniFixture
{
    QTemporaryDir Dir;
    // The file sits inside the temporary folder, so each fixture starts with no file and the
    // folder is removed with the fixture.
    QString Name = Dir.filePath(QStringLiteral("KsMon.ini"));

    void Write(const QString& Section, const QStringList& KeysAndValues)
    {
        const auto Ini = TUnicodeIniFile::CreateForWrite(Name);
        for (int I = 0; I + 1 < KeysAndValues.size(); I += 2) {
            Ini->WriteString(Section, KeysAndValues.at(I), KeysAndValues.at(I + 1));
        }
        Ini->UpdateFile();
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
    // The combo and the line edit are children of Form, so deleting Form at the end of a fixture
    // destroys the combo; comboLoadAndSaveOnDestroy depends on this to make the combo save.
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
    // Returns false instead of failing, so callers wrap it in QVERIFY; parking focus on edOther
    // makes the first Enter a real focus-in on the combo.
    bool Show()
    {
        Form->show();
        Form->activateWindow();
        if (!QTest::qWaitForWindowActive(Form.get())) {
            return false;
        }
        // Each test enters the box itself.
        edOther->setFocus(Qt::OtherFocusReason);
        return edOther->hasFocus();
    }
    // Tab focus gives the combo an ordinary focus change, unlike the popup reason sent later in
    // comboFocusOutAddsToHistory.
    void Enter() { leTask->setFocus(Qt::TabFocusReason); }
    void Leave() { edOther->setFocus(Qt::TabFocusReason); }
    QStringList Items() const
    {
        QStringList Result;
        for (int I = 0; I < leTask->count(); ++I) {
            Result.append(leTask->itemText(I));
        }
        return Result;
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

// Adding "B" matches "b" ignoring case, removes it and puts "B" in front; an empty string changes
// nothing; "c" then moves to the top and the list keeps its other entries in order.
void TestHListBox::addMovesToTopIgnoringCase()
{
    THistoryList List;
    List.AssignList({QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("C")});
    List.AddString(QStringLiteral("B"));
    QCOMPARE(List.ToStringList(), QStringList({"B", "A", "C"}));
    List.AddString(QString());
    QCOMPARE(List.ToStringList(), QStringList({"B", "A", "C"}));
    List.AddStringObject(QStringLiteral("c"), 42);
    QCOMPARE(List.ToStringList(), QStringList({"c", "B", "A"}));
    QCOMPARE(List.Objects(0).toInt(), 42);
    // Only the entry added with an object carries data; the others hold an invalid QVariant.
    QVERIFY(!List.Objects(1).isValid());
}

// With the default limit of 15, adding e0 to e15 one at a time puts each in front, so e15 ends up
// first, e1 last, and e0 is dropped.
void TestHListBox::maxLen()
{
    THistoryList List;
    QCOMPARE(List.MaxLen(), 15);
    for (const QString& S : Range(QStringLiteral("e"), 16)) {
        List.AddString(S);
    }
    QCOMPARE(List.Count(), 15);
    QCOMPARE(List.Strings(0), QStringLiteral("e15"));
    QCOMPARE(List.Strings(14), QStringLiteral("e1"));

    // Both 0 and 101 are ignored here, while 3, 20 and 100 are accepted elsewhere in these tests.
    List.SetMaxLen(0);
    List.SetMaxLen(101);
    QCOMPARE(List.MaxLen(), 15);
    QCOMPARE(List.Count(), 15);
    List.AssignList(Range(QStringLiteral("x"), 5));
    // Lowering the limit trims from the end: of x0 to x4 only x0, x1, x2 remain.
    List.SetMaxLen(3);
    QCOMPARE(List.ToStringList(), QStringList({"x0", "x1", "x2"}));
    List.SetMaxLen(100);
    List.AssignList(Range(QStringLiteral("y"), 120));
    QCOMPARE(List.Count(), 100);
}

// RemString matches ignoring case, so "TWO" removes "Two"; a text that is not in the list is a
// no-op.
void TestHListBox::remStringAndAssign()
{
    THistoryList List;
    List.AssignList({QStringLiteral("one"), QStringLiteral("Two"), QStringLiteral("three")});
    List.RemString(QStringLiteral("TWO"));
    QCOMPARE(List.ToStringList(), QStringList({"one", "three"}));
    List.RemString(QStringLiteral("missing"));
    QCOMPARE(List.Count(), 2);
    List.ClearAll();
    QCOMPARE(List.Count(), 0);
}

// Binding to an external list keeps that list's own items as a head and appends the history's
// entries after them: "fixed" then "a", and a later "b" goes between them.
void TestHListBox::externalList()
{
    QStringList External{QStringLiteral("fixed")};
    {
        THistoryList List;
        List.AddString(QStringLiteral("a"));
        List.SetStrList(&External);
        QCOMPARE(External, QStringList({"fixed", "a"}));
        List.AddString(QStringLiteral("b"));
        QCOMPARE(External, QStringList({"fixed", "b", "a"}));
        List.RemString(QStringLiteral("a"));
        QCOMPARE(External, QStringList({"fixed", "b"}));
    }
    // The external list keeps what was appended when the history goes away.
    QCOMPARE(External, QStringList({"fixed", "b"}));
    // A new history bound to the same list clears only its own entries, of which it has none, so
    // "b" from the earlier history stays.
    THistoryList List;
    List.SetStrList(&External);
    List.ClearAll();
    QCOMPARE(External, QStringList({"fixed", "b"}));
}

// The history adds a separator after the menu's existing actions and numbers its entries from 1.
void TestHListBox::menuNumbering()
{
    QMenu Menu;
    Menu.addAction(QStringLiteral("Open"));
    Menu.addAction(QStringLiteral("Save"));
    {
        THistoryList List;
        List.SetMaxLen(20);
        List.AssignList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        List.SetMenu(&Menu);
        QCOMPARE(Captions(Menu), QStringList({"Open", "Save", "-", "1 a", "2 b", "3 c"}));

        // Numbers are hexadecimal: entry index 9 shows "A", index 14 "F", index 15 "10" and index
        // 16 "11"; the 3 skips Open, Save and the separator.
        List.AssignList(Range(QStringLiteral("e"), 17));
        List.AddString(QStringLiteral("e0"));
        const QStringList Shown = Captions(Menu);
        QCOMPARE(Shown.size(), 3 + 17);
        QCOMPARE(Shown.at(3 + 9), QStringLiteral("A e9"));
        QCOMPARE(Shown.at(3 + 14), QStringLiteral("F e14"));
        QCOMPARE(Shown.at(3 + 15), QStringLiteral("10 e15"));
        QCOMPARE(Shown.at(3 + 16), QStringLiteral("11 e16"));
        // An "&" in an entry is shown, not taken as an accelerator.
        List.AddString(QStringLiteral("R&D"));
        QCOMPARE(Captions(Menu).at(3), QStringLiteral("1 R&&D"));
    }
    // The history removes its items (and the separator) when it goes away.
    QCOMPARE(Captions(Menu), QStringList({"Open", "Save"}));

    // When the menu has no actions of its own, no separator is added; SelectMenuItem matches "X"
    // to "x" ignoring case and checks that action.
    QMenu Empty;
    THistoryList List;
    List.AddString(QStringLiteral("x"));
    List.SetMenu(&Empty);
    QCOMPARE(Captions(Empty), QStringList({"1 x"}));
    QVERIFY(List.SelectMenuItem(QStringLiteral("X")));
    QVERIFY(Empty.actions().at(0)->isChecked());
}

// Adding e0 to e11 gives e11 first, so action 10 is "B e1" and index 10 is reported.
void TestHListBox::menuClickReportsEntry()
{
    QMenu Menu;
    THistoryList List;
    QList<QPair<QObject*, QString>> Texts;
    QList<int> Indexes;
    List.SetOnAutoItemClickIndex([&Indexes](QObject*, int Index) { Indexes.append(Index); });
    List.SetMenu(&Menu);
    for (const QString& S : Range(QStringLiteral("e"), 12)) {
        List.AddString(S);
    }
    Menu.actions().at(10)->trigger(); // "B e1"
    QCOMPARE(Indexes, QList<int>({10}));
    // Once a text callback is set, it is called instead of the index callback, so Indexes stays at
    // one entry; the sender is the menu.
    List.SetOnAutoItemClick([&Texts](QObject* Sender, const QString& Text) { Texts.append({Sender, Text}); });
    Menu.actions().at(0)->trigger();
    QCOMPARE(Texts.size(), 1);
    QCOMPARE(Texts.at(0).first, &Menu);
    QCOMPARE(Texts.at(0).second, QStringLiteral("e11"));
    QCOMPARE(Indexes.size(), 1);
    // One accelerator mark in the number is skipped.
    auto* Marked = new QAction(QStringLiteral("&3 whatever"), &Menu);
    List.MenuItemClick(Marked);
    QCOMPARE(Texts.last().second, QStringLiteral("e9"));
}

// In this test the mirror menu starts with a separator even though it held no actions, and a click
// on its "2 a" reports "a".
void TestHListBox::mirroredMenu()
{
    QMenu Menu;
    QMenu Menu2;
    Menu.addAction(QStringLiteral("Fixed"));
    THistoryList List;
    List.SetMenu2(&Menu2);
    List.SetMenu(&Menu);
    List.AddString(QStringLiteral("a"));
    List.AddString(QStringLiteral("b"));
    QCOMPARE(Captions(Menu2), QStringList({"-", "1 b", "2 a"}));
    QStringList Clicked;
    List.SetOnAutoItemClick([&Clicked](QObject*, const QString& Text) { Clicked.append(Text); });
    Menu2.actions().at(2)->trigger();
    QCOMPARE(Clicked, QStringList({"a"}));
    List.RemString(QStringLiteral("a"));
    QCOMPARE(Captions(Menu2), QStringList({"-", "1 b"}));
}

// SelectMenuItem returns false for a text not in the list; in radio mode the check follows its
// entry when the menu is rebuilt, so after adding "c" it moves from position 1 to position 2.
void TestHListBox::radioItemStaysChecked()
{
    QMenu Menu;
    THistoryList List;
    List.SetRadioMenu(true);
    List.SetMenu(&Menu);
    List.AddString(QStringLiteral("a"));
    List.AddString(QStringLiteral("b"));
    QVERIFY(List.SelectMenuItem(QStringLiteral("A")));
    QVERIFY(!List.SelectMenuItem(QStringLiteral("zz")));
    QVERIFY(Menu.actions().at(1)->isChecked());
    List.AddString(QStringLiteral("c"));
    QCOMPARE(Captions(Menu), QStringList({"1 c", "2 b", "3 a"}));
    QVERIFY(Menu.actions().at(2)->isChecked());
    QVERIFY(!Menu.actions().at(0)->isChecked());
    // Clicking another item moves the check; it too survives a rebuild.
    Menu.actions().at(0)->trigger();
    QVERIFY(Menu.actions().at(0)->isChecked());
    QVERIFY(!Menu.actions().at(2)->isChecked());
    List.AddString(QStringLiteral("b"));
    QCOMPARE(Captions(Menu), QStringList({"1 b", "2 c", "3 a"}));
    QVERIFY(Menu.actions().at(1)->isChecked());
    // A checked entry that is removed leaves no check behind.
    List.RemString(QStringLiteral("c"));
    for (const QAction* Item : Menu.actions()) {
        QVERIFY(!Item->isChecked());
    }
}

void TestHListBox::iniBlankRule()
{
    TIniFixture Ini;
    // The written section has History0 "x", History2 "?" and an empty History3; loading gives "x"
    // and a single space, so "?" loads as " " and the empty value is skipped.
    Ini.Write(QStringLiteral("Filters"), {"History0", "x", "History2", "?", "History3", ""});
    THistoryList List;
    List.LoadFromIni(Ini.Name, QStringLiteral("Filters"));
    QCOMPARE(List.ToStringList(), QStringList({"x", " "}));

    // Saving numbers keys from History0 with no gaps and writes the single-space entry back as
    // "?".
    List.SaveToIni(Ini.Name, QStringLiteral("Saved"), false);
    QCOMPARE(Ini.Keys(QStringLiteral("Saved")), QStringList({"History0", "History1"}));
    QCOMPARE(Ini.Read(QStringLiteral("Saved"), QStringLiteral("History0")), QStringLiteral("x"));
    QCOMPARE(Ini.Read(QStringLiteral("Saved"), QStringLiteral("History1")), QStringLiteral("?"));

    // Loading reads at most MaxLen keys and replaces what the list held.
    Ini.Write(QStringLiteral("Long"), {"History0", "a", "History1", "b", "History2", "c"});
    List.SetMaxLen(2);
    List.LoadFromIni(Ini.Name, QStringLiteral("Long"));
    QCOMPARE(List.ToStringList(), QStringList({"a", "b"}));
    // A missing file loads an empty list.
    List.LoadFromIni(Ini.Dir.filePath(QStringLiteral("missing.ini")), QStringLiteral("Long"));
    QCOMPARE(List.Count(), 0);
}

// Fifteen entries saved as History0 to History14, then t3 removed and saved again as History0 to
// History13, where History13 holds t14.
void TestHListBox::iniEraseSection()
{
    const QString Section = QStringLiteral("BackupTasks");
    for (const bool Erase : {false, true}) {
        TIniFixture Ini;
        THistoryList List;
        List.AssignList(Range(QStringLiteral("/tasks/t"), 15));
        List.SaveToIni(Ini.Name, Section, false);
        List.RemString(QStringLiteral("/tasks/t3"));
        List.SaveToIni(Ini.Name, Section, Erase);
        THistoryList Back;
        Back.LoadFromIni(Ini.Name, Section);
        if (Erase) {
            QCOMPARE(Ini.Keys(Section).size(), 14);
            QCOMPARE(Back.ToStringList(), List.ToStringList());
        } else {
            // The old last key stays behind, so the former last entry comes back twice.
            QCOMPARE(Ini.Keys(Section).size(), 15);
            QCOMPARE(Back.Count(), 15);
            QCOMPARE(Back.Strings(13), QStringLiteral("/tasks/t14"));
            QCOMPARE(Back.Strings(14), QStringLiteral("/tasks/t14"));
        }
    }
}

// Leaving the combo puts its text in front of the history and leaves the edit text as it is.
void TestHListBox::comboFocusOutAddsToHistory()
{
    TComboFixture F;
    QVERIFY(F.Show());
    F.Enter();
    QTest::keyClicks(F.leTask, QStringLiteral("/home/u/first.buj"));
    F.Leave();
    QCOMPARE(F.Items(), QStringList({"/home/u/first.buj"}));
    QCOMPARE(F.leTask->currentText(), QStringLiteral("/home/u/first.buj"));

    F.Enter();
    F.leTask->lineEdit()->selectAll();
    QTest::keyClicks(F.leTask, QStringLiteral("/home/u/second.buj"));
    F.Leave();
    QCOMPARE(F.Items(), QStringList({"/home/u/second.buj", "/home/u/first.buj"}));
    QCOMPARE(F.leTask->currentText(), QStringLiteral("/home/u/second.buj"));

    // Leaving with an empty text adds nothing; leaving without AutoUpdate adds nothing either.
    F.Enter();
    F.leTask->clearEditText();
    F.Leave();
    QCOMPARE(F.leTask->count(), 2);
    F.leTask->SetAutoUpdate(false);
    F.Enter();
    QTest::keyClicks(F.leTask, QStringLiteral("third"));
    F.Leave();
    QCOMPARE(F.leTask->count(), 2);
    // The drop-down opening is no exit.
    F.leTask->SetAutoUpdate(true);
    QSignalSpy Exits(F.leTask, &THistoryCombo::exited);
    F.Enter();
    // A focus-out with the popup reason, as when the drop-down opens, emits no exited signal and
    // adds nothing.
    QFocusEvent Popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(F.leTask, &Popup);
    QCOMPARE(Exits.count(), 0);
    QCOMPARE(F.leTask->count(), 2);
}

// Modified compares the text on leaving with the text on entering, ignoring case, so "TASK.BUJ"
// against "Task.buj" is no change.
void TestHListBox::comboModified()
{
    TComboFixture F;
    QVERIFY(F.Show());
    F.leTask->setEditText(QStringLiteral("Task.buj"));
    F.Enter();
    F.Leave();
    QVERIFY(!F.leTask->Modified());
    F.Enter();
    F.leTask->setEditText(QStringLiteral("TASK.BUJ"));
    F.Leave();
    QVERIFY(!F.leTask->Modified());
    F.Enter();
    F.leTask->setEditText(QStringLiteral("other.buj"));
    F.Leave();
    QVERIFY(F.leTask->Modified());
    // While modified, entering again keeps the text of the first entry as the reference.
    F.Enter();
    F.leTask->setEditText(QStringLiteral("task.buj"));
    F.Leave();
    QVERIFY(!F.leTask->Modified());
}

void TestHListBox::comboFindItem()
{
    TComboFixture F;
    F.leTask->AssignList({QStringLiteral("Xab"), QStringLiteral("ABc"), QStringLiteral("abd")});
    QCOMPARE(F.Items(), QStringList({"Xab", "ABc", "abd"}));
    // FindItem returns the first item that starts with the text, ignoring case: "Xab" does not
    // start with "ab", "ABc" does, giving 1.
    QCOMPARE(F.leTask->FindItem(QStringLiteral("ab")), 1);
    QCOMPARE(F.leTask->FindItem(QStringLiteral("zz")), -1);
    F.leTask->setEditText(QStringLiteral("kept"));
    // The new item goes to index 0 with its data, and the edit text stays "kept".
    F.leTask->AddItemObject(QStringLiteral("new"), 7);
    QCOMPARE(F.leTask->currentText(), QStringLiteral("kept"));
    QCOMPARE(F.leTask->itemData(0).toInt(), 7);
    F.leTask->DeleteItem(QStringLiteral("ABC"));
    QCOMPARE(F.Items(), QStringList({"new", "Xab", "abd"}));
    F.leTask->SetMaxItems(2);
    QCOMPARE(F.leTask->MaxItems(), 2);
}

// The history is saved when the combo is destroyed: after adding /c.buj the saved order is /c.buj,
// /a.buj, /b.buj, so History2 holds /b.buj.
void TestHListBox::comboLoadAndSaveOnDestroy()
{
    TIniFixture Ini;
    Ini.Write(QStringLiteral("BackupTasks"), {"History0", "/a.buj", "History1", "/b.buj"});
    {
        TComboFixture F;
        F.leTask->LoadFromIni(Ini.Name, QStringLiteral("BackupTasks"));
        QCOMPARE(F.Items(), QStringList({"/a.buj", "/b.buj"}));
        F.leTask->AddItem(QStringLiteral("/c.buj"));
    }
    QCOMPARE(Ini.Read(QStringLiteral("BackupTasks"), QStringLiteral("History0")), QStringLiteral("/c.buj"));
    QCOMPARE(Ini.Read(QStringLiteral("BackupTasks"), QStringLiteral("History2")), QStringLiteral("/b.buj"));

    // A missing file loads nothing but is remembered, so the history is saved there at the end.
    const QString Fresh = Ini.Dir.filePath(QStringLiteral("fresh.ini"));
    {
        TComboFixture F;
        // A missing file loads nothing, but its name is kept, so /d.buj is written there when the
        // fixture ends.
        F.leTask->LoadFromIni(Fresh, QStringLiteral("BackupTasks"));
        QCOMPARE(F.leTask->count(), 0);
        F.leTask->AddItem(QStringLiteral("/d.buj"));
    }
    THistoryList Back;
    Back.LoadFromIni(Fresh, QStringLiteral("BackupTasks"));
    QCOMPARE(Back.ToStringList(), QStringList({"/d.buj"}));

    // Loaded() reads the section named beforehand.
    TComboFixture F;
    F.leTask->SetIniFileName(Ini.Name);
    F.leTask->SetIniSection(QStringLiteral("BackupTasks"));
    // Loaded() reads from the file name and section set just before, so it returns the order saved
    // by the first block.
    F.leTask->Loaded();
    QCOMPARE(F.Items(), QStringList({"/c.buj", "/a.buj", "/b.buj"}));
}

QTEST_MAIN(TestHListBox)
#include "TestHListBox.moc"
