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

const QString BlankEntry = QStringLiteral(" ");
const QString BlankMark = QStringLiteral("?");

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
    RemoveMenuItems();
}

int THistoryList::IndexOf(const QString& S) const
{
    for (int i = 0; i < Count(); ++i) {
        if (FItems.at(i).Text.compare(S, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QStringList THistoryList::ToStringList() const
{
    QStringList result;
    result.reserve(Count());
    for (const TItem& item : FItems)
        result.append(item.Text);
    return result;
}

void THistoryList::AddString(const QString& S)
{
    AddStringObject(S, QVariant());
}

void THistoryList::AddStringObject(const QString& S, const QVariant& AObject)
{
    if (S.isEmpty())
        return;
    const int i = IndexOf(S);
    RemoveMenuItems();
    if (i >= 0)
        FItems.removeAt(i);
    FItems.insert(0, TItem{S, AObject});
    if (Count() > FMaxLen)
        FItems.removeLast();
    BuildMenu();
    RemoveListItems();
    AppendToList();
}

void THistoryList::RemString(const QString& S)
{
    const int i = IndexOf(S);
    RemoveMenuItems();
    if (i >= 0)
        FItems.removeAt(i);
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
    const int i = IndexOf(S);
    if (i < 0 || !FMenu)
        return false;
    const QList<QAction*> items = FMenu->actions();
    const int pos = MenuSizeBefore + SeparatorCount + i;
    if (pos >= items.size())
        return false;
    items.at(pos)->setCheckable(true);
    items.at(pos)->setChecked(true);
    return true;
}

void THistoryList::SaveToIni(const QString& IniName, const QString& IniSection, bool Erase)
{
    const auto ini = TUnicodeIniFile::CreateForWrite(IniName);
    if (Erase)
        ini->EraseSection(IniSection);
    for (int i = 0; i < Count(); ++i) {
        const QString& text = FItems.at(i).Text;
        ini->WriteString(IniSection, HistoryKey(i), text == BlankEntry ? BlankMark : text);
    }
    ini->UpdateFile();
}

void THistoryList::LoadFromIni(const QString& IniName, const QString& IniSection)
{
    const auto ini = TUnicodeIniFile::CreateForRead(IniName);
    FItems.clear();
    for (int i = 0; i < FMaxLen; ++i) {
        QString value = ini->ReadString(IniSection, HistoryKey(i), QString());
        if (value == BlankMark)
            value = BlankEntry;
        if (!value.isEmpty())
            FItems.append(TItem{value, QVariant()});
    }
}

void THistoryList::AssignList(const QStringList& AList)
{
    FItems.clear();
    for (int i = 0; i < AList.size() && i < FMaxLen; ++i)
        FItems.append(TItem{AList.at(i), QVariant()});
}

void THistoryList::SetMaxLen(int Value)
{
    if (Value < 1 || Value > 100)
        return;
    FMaxLen = Value;
    while (Count() > FMaxLen)
        FItems.removeLast();
}

void THistoryList::SetMenu(QMenu* Value)
{
    if (FMenu)
        RemoveMenuItems();
    FMenu = Value;
    SeparatorCount = 0;
    MenuSizeBefore = Value ? static_cast<int>(Value->actions().size()) : 0;
    BuildMenu();
}

void THistoryList::SetStrList(QStringList* Value)
{
    if (FList)
        RemoveListItems();
    FList = Value;
    ListSizeBefore = Value ? static_cast<int>(Value->size()) : 0;
    AppendToList();
}

void THistoryList::RemoveMenuItems()
{
    FCheckedItem.clear();
    if (FMenu) {
        QList<QAction*> items = FMenu->actions();
        while (items.size() > MenuSizeBefore) {
            QAction* last = items.takeLast();
            if (last->isChecked()) {
                const int index = static_cast<int>(items.size()) - MenuSizeBefore - SeparatorCount;
                if (index >= 0 && index < Count())
                    FCheckedItem = FItems.at(index).Text;
            }
            FMenu->removeAction(last);
            delete last;
        }
    }
    ClearMenu2();
}

void THistoryList::ClearMenu2()
{
    if (!FMenu2)
        return;
    QList<QAction*> items = FMenu2->actions();
    while (!items.isEmpty()) {
        QAction* last = items.takeLast();
        FMenu2->removeAction(last);
        delete last;
    }
}

QActionGroup* THistoryList::RadioGroup(QMenu* AMenu)
{
    const QString name = QStringLiteral("HistoryGroup");
    auto* group = AMenu->findChild<QActionGroup*>(name, Qt::FindDirectChildrenOnly);
    if (!group) {
        group = new QActionGroup(AMenu);
        group->setObjectName(name);
    }
    return group;
}

void THistoryList::ConnectItem(QAction* Item)
{
    connect(Item, &QAction::triggered, this, [this, Item]() { MenuItemClick(Item); });
}

void THistoryList::BuildMenu()
{
    if (!FMenu)
        return;
    if (MenuSizeBefore > 0) {
        FMenu->addSeparator();
        SeparatorCount = 1;
    }
    // Radio items of one menu exclude each other; the group belongs to the menu and ends with it.
    QActionGroup* group = FRadioMenu ? RadioGroup(FMenu) : nullptr;
    for (int i = 0; i < Count(); ++i) {
        const QString& text = FItems.at(i).Text;
        // The number in upper-case hexadecimal (1 to F, then 10 on); an "&" in the entry is shown as it is.
        QString caption = QString::number(i + 1, 16).toUpper() + QLatin1Char(' ') + text;
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* item = new QAction(caption, FMenu);
        item->setEnabled(true);
        if (FRadioMenu) {
            item->setCheckable(true);
            item->setActionGroup(group);
            item->setChecked(text == FCheckedItem);
        }
        ConnectItem(item);
        FMenu->addAction(item);
    }
    if (FMenu2) {
        ClearMenu2();
        const QList<QAction*> items = FMenu->actions();
        for (int i = MenuSizeBefore; i < items.size(); ++i) {
            const QAction* source = items.at(i);
            auto* copy = new QAction(FMenu2);
            copy->setSeparator(source->isSeparator());
            copy->setText(source->text());
            copy->setShortcut(source->shortcut());
            copy->setCheckable(source->isCheckable());
            copy->setChecked(source->isChecked());
            copy->setEnabled(source->isEnabled());
            copy->setVisible(source->isVisible());
            copy->setToolTip(source->toolTip());
            copy->setStatusTip(source->statusTip());
            copy->setWhatsThis(source->whatsThis());
            if (source->actionGroup())
                copy->setActionGroup(RadioGroup(FMenu2));
            if (!source->isSeparator())
                ConnectItem(copy);
            FMenu2->addAction(copy);
        }
    }
}

void THistoryList::MenuItemClick(QAction* Sender)
{
    if (Sender->isCheckable())
        Sender->setChecked(true);
    QString number = Sender->text().section(QLatin1Char(' '), 0, 0);
    const int amp = number.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        number.remove(amp, 1);
    bool ok = false;
    const int n = number.toInt(&ok, 16);
    if (!ok || n <= 0 || n > Count())
        return;
    if (FOnAutoItemClick)
        FOnAutoItemClick(FMenu, FItems.at(n - 1).Text);
    else if (FOnAutoItemClickIndex)
        FOnAutoItemClickIndex(FMenu, n - 1);
}

void THistoryList::RemoveListItems()
{
    if (!FList)
        return;
    while (FList->size() > ListSizeBefore)
        FList->removeLast();
}

void THistoryList::AppendToList()
{
    if (!FList)
        return;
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
    if (FIniFileName.isEmpty() || FIniSection.isEmpty())
        return;
    try {
        FHistoryList->SaveToIni(FIniFileName, FIniSection, FEraseSection);
    } catch (const EKsError& e) {
        // A destructor cannot report; the history of this session is lost, the rest of the file is unchanged.
        qCWarning(lcControls, "%s", qUtf8Printable(e.Message()));
    }
}

void THistoryCombo::Loaded()
{
    if (FIniFileName.isEmpty() || FIniSection.isEmpty())
        return;
    FHistoryList->LoadFromIni(FIniFileName, FIniSection);
    UpdateList();
}

void THistoryCombo::LoadFromIni(const QString& IniName, const QString& IniSection)
{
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
    const QString text = currentText();
    const QSignalBlocker blocker(this);
    clear();
    for (int i = 0; i < FHistoryList->Count(); ++i)
        addItem(FHistoryList->Strings(i), FHistoryList->Objects(i));
    setCurrentIndex(-1);
    setEditText(text);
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
    for (int i = 0; i < FHistoryList->Count(); ++i) {
        if (FHistoryList->Strings(i).startsWith(AText, Qt::CaseInsensitive))
            return i;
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
    const bool entered = Event->reason() != Qt::PopupFocusReason && Event->reason() != Qt::ActiveWindowFocusReason;
    if (entered && !FModified)
        FSaveText = currentText();
    QComboBox::focusInEvent(Event);
}

void THistoryCombo::focusOutEvent(QFocusEvent* Event)
{
    QComboBox::focusOutEvent(Event);
    // Opening the drop-down list or switching to another window is no exit from the box.
    if (Event->reason() == Qt::PopupFocusReason || Event->reason() == Qt::ActiveWindowFocusReason)
        return;
    emit exited();
    const QString text = currentText();
    FModified = text.compare(FSaveText, Qt::CaseInsensitive) != 0;
    if (FAutoUpdate) {
        FHistoryList->AddString(text);
        UpdateList();
    }
}

} // namespace ksmon
