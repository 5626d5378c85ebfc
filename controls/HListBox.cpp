/*
 * THistoryList keeps a most-recent-first list and shows it in up to two menus and one external
 * string list; each change first removes what it put there, then changes FItems, then adds
 * everything back. Its menu items go after the actions the menu already had and a separator, and a
 * click finds its entry again from the hexadecimal number that begins the caption. THistoryCombo
 * copies the history into its own drop-down list in UpdateList, and its focus handlers decide
 * which typed text enters the history and when Modified is set.
 */
#include "controls/HListBox.h"

#include "controls/ControlsLog.h"
#include "storage/FileUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QFocusEvent>
#include <QMenu>

namespace ksmon
{

namespace
{

// SaveToIni writes an entry that is exactly one blank as "?", and LoadFromIni reads "?" back as
// the blank, so an entry that really is "?" loads as a blank.
const QString BlankEntry = QStringLiteral(" ");
const QString BlankMark = QStringLiteral("?");

// Decimal, unlike the menu numbers: index 12 gives "History12".
QString HistoryKey(int Index)
{
    return QStringLiteral("History") + QString::number(Index);
}

} // namespace

// --- THistoryList ---

THistoryList::THistoryList(QObject* Parent)
    : QObject(Parent)
{}

THistoryList::~THistoryList()
{
    // FMenu and FMenu2 are QPointers, so a menu that is already destroyed is skipped here.
    RemoveMenuItems();
}

int THistoryList::IndexOf(const QString& S) const
{
    for (int I = 0; I < Count(); ++I) {
        // "Foo" and "foo" count as the same entry.
        if (FItems.at(I).Text.compare(S, Qt::CaseInsensitive) == 0) {
            return I;
        }
    }
    return -1;
}

QStringList THistoryList::ToStringList() const
{
    QStringList Result;
    Result.reserve(Count());
    for (const TItem& Item : FItems) {
        Result.append(Item.Text);
    }
    return Result;
}

void THistoryList::AddString(const QString& S)
{
    AddStringObject(S, QVariant());
}

void THistoryList::AddStringObject(const QString& S, const QVariant& AObject)
{
    // Empty text never enters the history; a single blank does.
    if (S.isEmpty()) {
        return;
    }
    const int I = IndexOf(S);
    // This must run while FItems still matches the menu, because it finds the checked item's text
    // by its menu position.
    RemoveMenuItems();
    if (I >= 0) {
        FItems.removeAt(I);
    }
    FItems.insert(0, TItem{S, AObject});
    // With the default 15, a 16th new string drops the oldest entry. A string that is already
    // present was removed above, so the count stays the same.
    if (Count() > FMaxLen) {
        FItems.removeLast();
    }
    BuildMenu();
    RemoveListItems();
    AppendToList();
}

void THistoryList::RemString(const QString& S)
{
    const int I = IndexOf(S);
    RemoveMenuItems();
    if (I >= 0) {
        FItems.removeAt(I);
    }
    BuildMenu();
    RemoveListItems();
    AppendToList();
}

void THistoryList::ClearAll()
{
    RemoveMenuItems();
    RemoveListItems();
    FItems.clear();
}

bool THistoryList::SelectMenuItem(const QString& S)
{
    const int I = IndexOf(S);
    if (I < 0 || !FMenu) {
        return false;
    }
    const QList<QAction*> Items = FMenu->actions();
    // Example: with 3 earlier actions and the separator, entry 2 is action 6.
    const int Pos = MenuSizeBefore + SeparatorCount + I;
    if (Pos >= Items.size()) {
        return false;
    }
    Items.at(Pos)->setCheckable(true);
    Items.at(Pos)->setChecked(true);
    return true;
}

void THistoryList::SaveToIni(const QString& IniName, const QString& IniSection, bool Erase)
{
    const auto Ini = TUnicodeIniFile::CreateForWrite(IniName);
    if (Erase) {
        Ini->EraseSection(IniSection);
    }
    for (int I = 0; I < Count(); ++I) {
        const QString& Text = FItems.at(I).Text;
        // Keys follow the list order, so History0 is the newest entry.
        Ini->WriteString(IniSection, HistoryKey(I), Text == BlankEntry ? BlankMark : Text);
    }
    Ini->UpdateFile();
}

void THistoryList::LoadFromIni(const QString& IniName, const QString& IniSection)
{
    const auto Ini = TUnicodeIniFile::CreateForRead(IniName);
    FItems.clear();
    // A missing or empty key is skipped without ending the loop, and at most FMaxLen keys are
    // read.
    for (int I = 0; I < FMaxLen; ++I) {
        QString Value = Ini->ReadString(IniSection, HistoryKey(I), QString());
        if (Value == BlankMark) {
            Value = BlankEntry;
        }
        if (!Value.isEmpty()) {
            FItems.append(TItem{Value, QVariant()});
        }
    }
}

// Like LoadFromIni, this leaves the menus and the external list as they are until the next add or
// remove rebuilds them.
void THistoryList::AssignList(const QStringList& AList)
{
    FItems.clear();
    for (int I = 0; I < AList.size() && I < FMaxLen; ++I) {
        FItems.append(TItem{AList.at(I), QVariant()});
    }
}

void THistoryList::SetMaxLen(int Value)
{
    if (Value < 1 || Value > 100) {
        return;
    }
    FMaxLen = Value;
    // Shrinking drops the oldest entries from the end.
    while (Count() > FMaxLen) {
        FItems.removeLast();
    }
}

void THistoryList::SetMenu(QMenu* Value)
{
    if (FMenu) {
        RemoveMenuItems();
    }
    FMenu = Value;
    SeparatorCount = 0;
    // History items go after the actions the menu has now; SeparatorCount becomes 1 again when
    // BuildMenu adds the separator.
    MenuSizeBefore = Value ? static_cast<int>(Value->actions().size()) : 0;
    BuildMenu();
}

void THistoryList::SetStrList(QStringList* Value)
{
    if (FList) {
        RemoveListItems();
    }
    FList = Value;
    // Entries already in the list stay ahead of the history and are never removed.
    ListSizeBefore = Value ? static_cast<int>(Value->size()) : 0;
    AppendToList();
}

void THistoryList::RemoveMenuItems()
{
    FCheckedItem.clear();
    if (FMenu) {
        QList<QAction*> Items = FMenu->actions();
        // Actions are removed from the end down to MenuSizeBefore, so the separator goes too, but
        // the caller's own actions stay.
        while (Items.size() > MenuSizeBefore) {
            QAction* Last = Items.takeLast();
            if (Last->isChecked()) {
                // After takeLast, Items.size() is the position of Last. Example: in [A, B,
                // separator, h0, h1], taking h1 gives 4 - 2 - 1 = entry 1. The separator gives -1
                // and is skipped.
                const int Index = static_cast<int>(Items.size()) - MenuSizeBefore - SeparatorCount;
                if (Index >= 0 && Index < Count()) {
                    // The checked entry is remembered by its text, so BuildMenu can check it again
                    // after the order changes.
                    FCheckedItem = FItems.at(Index).Text;
                }
            }
            FMenu->removeAction(Last);
            delete Last;
        }
    }
    ClearMenu2();
}

void THistoryList::ClearMenu2()
{
    if (!FMenu2) {
        return;
    }
    // This removes every action of the second menu, not only the history items.
    QList<QAction*> Items = FMenu2->actions();
    while (!Items.isEmpty()) {
        QAction* Last = Items.takeLast();
        FMenu2->removeAction(Last);
        delete Last;
    }
}

QActionGroup* THistoryList::RadioGroup(QMenu* AMenu)
{
    const QString Name = QStringLiteral("HistoryGroup");
    // Looking only at direct children finds the group from an earlier build, so each menu keeps
    // one group.
    auto* Group = AMenu->findChild<QActionGroup*>(Name, Qt::FindDirectChildrenOnly);
    if (!Group) {
        Group = new QActionGroup(AMenu);
        Group->setObjectName(Name);
    }
    return Group;
}

void THistoryList::ConnectItem(QAction* Item)
{
    connect(Item, &QAction::triggered, this, [this, Item]() { MenuItemClick(Item); });
}

void THistoryList::BuildMenu()
{
    if (!FMenu) {
        return;
    }
    // The separator is added only when the menu already had actions of its own.
    if (MenuSizeBefore > 0) {
        FMenu->addSeparator();
        SeparatorCount = 1;
    }
    // Radio items of one menu exclude each other; the group belongs to the menu and ends with it.
    QActionGroup* Group = FRadioMenu ? RadioGroup(FMenu) : nullptr;
    for (int I = 0; I < Count(); ++I) {
        const QString& Text = FItems.at(I).Text;
        // The number in upper-case hexadecimal (1 to F, then 10 on); an "&" in the entry is shown as it is.
        QString Caption = QString::number(I + 1, 16).toUpper() + QLatin1Char(' ') + Text;
        Caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* Item = new QAction(Caption, FMenu);
        Item->setEnabled(true);
        if (FRadioMenu) {
            Item->setCheckable(true);
            Item->setActionGroup(Group);
            // This compares with case, unlike IndexOf.
            Item->setChecked(Text == FCheckedItem);
        }
        ConnectItem(Item);
        FMenu->addAction(Item);
    }
    if (FMenu2) {
        ClearMenu2();
        const QList<QAction*> Items = FMenu->actions();
        // Copying starts at MenuSizeBefore, so the separator is copied as well.
        for (int I = MenuSizeBefore; I < Items.size(); ++I) {
            const QAction* Source = Items.at(I);
            auto* Copy = new QAction(FMenu2);
            Copy->setSeparator(Source->isSeparator());
            Copy->setText(Source->text());
            Copy->setShortcut(Source->shortcut());
            Copy->setCheckable(Source->isCheckable());
            Copy->setChecked(Source->isChecked());
            Copy->setEnabled(Source->isEnabled());
            Copy->setVisible(Source->isVisible());
            Copy->setToolTip(Source->toolTip());
            Copy->setStatusTip(Source->statusTip());
            Copy->setWhatsThis(Source->whatsThis());
            if (Source->actionGroup()) {
                // The copies share a group of the second menu, so checking an item in one menu
                // does not check the other.
                Copy->setActionGroup(RadioGroup(FMenu2));
            }
            if (!Source->isSeparator()) {
                ConnectItem(Copy);
            }
            FMenu2->addAction(Copy);
        }
    }
}

void THistoryList::MenuItemClick(QAction* Sender)
{
    if (Sender->isCheckable()) {
        Sender->setChecked(true);
    }
    // The caption's first word is the hexadecimal number; "A foo" gives 10, which is entry index
    // 9.
    QString Number = Sender->text().section(QLatin1Char(' '), 0, 0);
    const qsizetype Amp = Number.indexOf(QLatin1Char('&'));
    if (Amp >= 0) {
        Number.remove(Amp, 1);
    }
    bool Ok = false;
    const int N = Number.toInt(&Ok, 16);
    // Numbers outside 1..Count are ignored, for example after the list has shrunk.
    if (!Ok || N <= 0 || N > Count()) {
        return;
    }
    // When both handlers are set, only the text handler is called.
    if (FOnAutoItemClick) {
        FOnAutoItemClick(FMenu, FItems.at(N - 1).Text);
    } else if (FOnAutoItemClickIndex) {
        FOnAutoItemClickIndex(FMenu, N - 1);
    }
}

void THistoryList::RemoveListItems()
{
    if (!FList) {
        return;
    }
    // Entries the list held before SetStrList stay; only the appended history is removed.
    while (FList->size() > ListSizeBefore) {
        FList->removeLast();
    }
}

void THistoryList::AppendToList()
{
    if (!FList) {
        return;
    }
    FList->append(ToStringList());
}

// --- THistoryCombo ---

THistoryCombo::THistoryCombo(QWidget* Parent)
    : QComboBox(Parent)
    , FHistoryList(new THistoryList(this))
{
    setEditable(true);
    // The history decides what the drop-down list holds; Enter must not add items of its own.
    setInsertPolicy(QComboBox::NoInsert);
}

THistoryCombo::~THistoryCombo()
{
    // Nothing is saved unless both the file and the section are known.
    if (FIniFileName.isEmpty() || FIniSection.isEmpty()) {
        return;
    }
    try {
        FHistoryList->SaveToIni(FIniFileName, FIniSection, FEraseSection);
    } catch (const EKsError& E) {
        // A destructor cannot report; the history of this session is lost, the rest of the file is unchanged.
        qCWarning(lcControls, "%s", qUtf8Printable(E.Message()));
    }
}

void THistoryCombo::Loaded()
{
    if (FIniFileName.isEmpty() || FIniSection.isEmpty()) {
        return;
    }
    // Unlike LoadFromIni, this does not check first that the file exists.
    FHistoryList->LoadFromIni(FIniFileName, FIniSection);
    UpdateList();
}

void THistoryCombo::LoadFromIni(const QString& IniName, const QString& IniSection)
{
    // The names are kept even when the file does not exist yet, so the destructor can still save
    // there.
    FIniFileName = IniName;
    FIniSection = IniSection;
    if (QFileInfo::exists(IniName) && !IniSection.isEmpty()) {
        FHistoryList->LoadFromIni(IniName, IniSection);
        UpdateList();
    }
}

void THistoryCombo::AssignList(const QStringList& AList)
{
    FHistoryList->AssignList(AList);
    UpdateList();
}

void THistoryCombo::UpdateList()
{
    const QString Text = currentText();
    // Signals are blocked so the rebuild emits no index or text changes. Setting the index to -1
    // and then restoring the text keeps the rebuild from selecting the first entry.
    const QSignalBlocker Blocker(this);
    clear();
    for (int I = 0; I < FHistoryList->Count(); ++I) {
        addItem(FHistoryList->Strings(I), FHistoryList->Objects(I));
    }
    setCurrentIndex(-1);
    setEditText(Text);
}

void THistoryCombo::AddItem(const QString& S)
{
    FHistoryList->AddString(S);
    UpdateList();
}

void THistoryCombo::AddItemObject(const QString& S, const QVariant& AObject)
{
    FHistoryList->AddStringObject(S, AObject);
    UpdateList();
}

void THistoryCombo::DeleteItem(const QString& S)
{
    FHistoryList->RemString(S);
    UpdateList();
}

int THistoryCombo::FindItem(const QString& AText) const
{
    for (int I = 0; I < FHistoryList->Count(); ++I) {
        // This is a prefix match: "c:" finds "C:\temp".
        if (FHistoryList->Strings(I).startsWith(AText, Qt::CaseInsensitive)) {
            return I;
        }
    }
    return -1;
}

int THistoryCombo::MaxItems() const
{
    return FHistoryList->MaxLen();
}

void THistoryCombo::SetMaxItems(int Value)
{
    FHistoryList->SetMaxLen(Value);
}

void THistoryCombo::focusInEvent(QFocusEvent* Event)
{
    // Coming back from the drop-down list or from another window is no entry into the box.
    const bool Entered = Event->reason() != Qt::PopupFocusReason && Event->reason() != Qt::ActiveWindowFocusReason;
    // While the box counts as modified, the reference text stays the one it had before the change.
    if (Entered && !FModified) {
        FSaveText = currentText();
    }
    QComboBox::focusInEvent(Event);
}

void THistoryCombo::focusOutEvent(QFocusEvent* Event)
{
    QComboBox::focusOutEvent(Event);
    // Opening the drop-down list or switching to another window is no exit from the box.
    if (Event->reason() == Qt::PopupFocusReason || Event->reason() == Qt::ActiveWindowFocusReason) {
        return;
    }
    // Emitted before Modified and the history are updated.
    emit exited();
    const QString Text = currentText();
    // The check ignores case, so changing "abc" to "ABC" does not count as a modification.
    FModified = Text.compare(FSaveText, Qt::CaseInsensitive) != 0;
    if (FAutoUpdate) {
        // AddString ignores empty text, so leaving the box empty adds nothing.
        FHistoryList->AddString(Text);
        UpdateList();
    }
}

} // namespace ksmon
