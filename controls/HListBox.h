#pragma once

#include <QComboBox>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>

class QAction;
class QActionGroup;

namespace ksmon
{

// Called with the menu and the text (or the index) of the history entry whose menu item was clicked.
using TListMenuEvent = std::function<void(QObject* Sender, const QString& MenuText)>;
using TListMenuEventIndex = std::function<void(QObject* Sender, int Index)>;

// A most-recent-first list of strings (each with an optional attached value) with a maximum length. Adding a
// string puts it at the top and removes an earlier entry equal to it regardless of case. The list can show
// itself as numbered items at the end of a menu (mirrored into a second menu, optionally as radio items),
// append itself to an external string list, and store itself in an INI section under the keys "History0",
// "History1", ... (a single blank is stored as "?"). GUI thread only; the menus and the external list belong
// to the caller, and the history items it put into them are removed when the list is destroyed.
class THistoryList final : public QObject
{
    Q_OBJECT

  public:
    explicit THistoryList(QObject* Parent = nullptr);
    ~THistoryList() override;

    int Count() const { return static_cast<int>(FItems.size()); }
    QString Strings(int Index) const { return FItems.at(Index).Text; }
    QVariant Objects(int Index) const { return FItems.at(Index).Object; }
    // Index of the entry equal to S without regard to case, -1 if there is none.
    int IndexOf(const QString& S) const;
    QStringList ToStringList() const;

    void AddString(const QString& S);
    void AddStringObject(const QString& S, const QVariant& AObject);
    void RemString(const QString& S);
    void ClearAll();
    // Checks the menu item of the entry equal to S; false if there is none.
    bool SelectMenuItem(const QString& S);
    // Raise EIniFileError when the file cannot be written (SaveToIni) or opened.
    void SaveToIni(const QString& IniName, const QString& IniSection, bool Erase);
    void LoadFromIni(const QString& IniName, const QString& IniSection);
    void AssignList(const QStringList& AList);

    int MaxLen() const { return FMaxLen; }
    // Ignored unless 1 <= Value <= 100.
    void SetMaxLen(int Value);
    QMenu* Menu() const { return FMenu; }
    void SetMenu(QMenu* Value);
    QMenu* Menu2() const { return FMenu2; }
    void SetMenu2(QMenu* Value) { FMenu2 = Value; }
    QStringList* StrList() const { return FList; }
    // The caller keeps the list alive while it is attached (or attaches nullptr first).
    void SetStrList(QStringList* Value);
    bool RadioMenu() const { return FRadioMenu; }
    void SetRadioMenu(bool Value) { FRadioMenu = Value; }
    void SetOnAutoItemClick(TListMenuEvent Handler) { FOnAutoItemClick = std::move(Handler); }
    void SetOnAutoItemClickIndex(TListMenuEventIndex Handler) { FOnAutoItemClickIndex = std::move(Handler); }

    // The click handler of every history menu item.
    virtual void MenuItemClick(QAction* Sender);

  private:
    struct TItem
    {
        QString Text;
        QVariant Object;
    };

    void RemoveMenuItems();
    void ClearMenu2();
    static QActionGroup* RadioGroup(QMenu* AMenu);
    void BuildMenu();
    void RemoveListItems();
    void AppendToList();
    void ConnectItem(QAction* Item);

    QList<TItem> FItems;
    QPointer<QMenu> FMenu;
    QPointer<QMenu> FMenu2;
    QStringList* FList = nullptr;
    int SeparatorCount = 0;
    int ListSizeBefore = 0;
    int MenuSizeBefore = 0;
    TListMenuEvent FOnAutoItemClick;
    TListMenuEventIndex FOnAutoItemClickIndex;
    bool FRadioMenu = false;
    QString FCheckedItem;
    int FMaxLen = 15;
};

// An editable combo box whose drop-down list is a THistoryList: the text the user leaves the box with is added
// to the history (with AutoUpdate), and the history is loaded from and saved to an INI section. A combo that
// knows its file and section saves its history there when it is destroyed. GUI thread only; its parent owns it.
class THistoryCombo final : public QComboBox
{
    Q_OBJECT

  public:
    explicit THistoryCombo(QWidget* Parent = nullptr);
    ~THistoryCombo() override;

    // To be called once the owner has set IniFileName and IniSection: loads the history from there.
    void Loaded();
    void LoadFromIni(const QString& IniName, const QString& IniSection);
    void AssignList(const QStringList& AList);
    void UpdateList();
    void AddItem(const QString& S);
    void AddItemObject(const QString& S, const QVariant& AObject);
    void DeleteItem(const QString& S);
    // Index of the first history entry that begins with AText regardless of case, -1 if there is none.
    int FindItem(const QString& AText) const;

    THistoryList* HistoryList() const { return FHistoryList; }
    bool AutoUpdate() const { return FAutoUpdate; }
    void SetAutoUpdate(bool Value) { FAutoUpdate = Value; }
    int MaxItems() const;
    void SetMaxItems(int Value);
    QString IniFileName() const { return FIniFileName; }
    void SetIniFileName(const QString& Value) { FIniFileName = Value; }
    QString IniSection() const { return FIniSection; }
    void SetIniSection(const QString& Value) { FIniSection = Value; }
    bool EraseSection() const { return FEraseSection; }
    void SetEraseSection(bool Value) { FEraseSection = Value; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }

  signals:
    // The focus left the box to another control of the window (before the history is updated).
    void exited();

  protected:
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

  private:
    QString FSaveText;
    bool FModified = false;
    bool FAutoUpdate = true;
    QString FIniFileName;
    QString FIniSection;
    THistoryList* FHistoryList;
    bool FEraseSection = false;
};

} // namespace ksmon
