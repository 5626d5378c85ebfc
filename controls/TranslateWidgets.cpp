/*
 * Replaces the visible texts of a widget tree with their translations from a gettext domain,
 * looked up through TrS. TranslateComponent visits the root, then every descendant widget, then
 * every action object below the root. TranslateWidget handles the texts every widget has, the
 * texts of the one widget kind it matches and its attached actions, and TranslateAction covers
 * action texts and recurses into submenus. One set of visited actions, shared by the whole call,
 * means each action is translated at most once.
 */
#include "controls/TranslateWidgets.h"

#include "core/LangUtils.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWidget>

#include <set>

namespace ksmon
{

namespace
{
// Get and Set are callables that read and write one text. An empty text is skipped without a
// lookup, and Set runs only when TrS returned something different, so a text with no catalogue
// entry is left exactly as it was.
template <typename Getter, typename Setter> void TranslateText(const char* Domain, Getter Get, Setter Set)
{
    const QString Text = Get();
    if (Text.isEmpty()) {
        return;
    }
    const QString Translated = TrS(Text, Domain);
    if (Translated != Text) {
        Set(Translated);
    }
}

void TranslateAction(QAction* Action, const char* Domain, std::set<QAction*>& Done)
{
    // insert reports false for an action already in Done. Returning then keeps an action reached
    // from several widgets from being translated a second time, and ends the recursion if submenus
    // lead back to an action already seen.
    if (!Done.insert(Action).second) {
        return;
    }
    TranslateText(
        Domain, [Action] { return Action->text(); }, [Action](const QString& T) { Action->setText(T); });
    TranslateText(
        Domain, [Action] { return Action->toolTip(); }, [Action](const QString& T) { Action->setToolTip(T); });
    TranslateText(
        Domain, [Action] { return Action->statusTip(); }, [Action](const QString& T) { Action->setStatusTip(T); });
    // A submenu's actions belong to the menu, which may not be a child widget of the window.
    if (QMenu* Sub = Action->menu()) {
        TranslateText(
            Domain, [Sub] { return Sub->title(); }, [Sub](const QString& T) { Sub->setTitle(T); });
        for (QAction* A : Sub->actions()) {
            TranslateAction(A, Domain, Done);
        }
    }
}

void TranslateWidget(QWidget* W, const char* Domain, std::set<QAction*>& Done)
{
    // These four texts exist on every widget and are handled before the kind-specific texts below.
    TranslateText(
        Domain, [W] { return W->windowTitle(); }, [W](const QString& T) { W->setWindowTitle(T); });
    TranslateText(
        Domain, [W] { return W->toolTip(); }, [W](const QString& T) { W->setToolTip(T); });
    TranslateText(
        Domain, [W] { return W->statusTip(); }, [W](const QString& T) { W->setStatusTip(T); });
    TranslateText(
        Domain, [W] { return W->whatsThis(); }, [W](const QString& T) { W->setWhatsThis(T); });

    // The else-if chain tries the casts in order and handles only the first kind that matches;
    // QAbstractButton covers push, tool, check and radio buttons alike.
    if (auto* Button = qobject_cast<QAbstractButton*>(W)) {
        TranslateText(
            Domain, [Button] { return Button->text(); }, [Button](const QString& T) { Button->setText(T); });
    } else if (auto* Label = qobject_cast<QLabel*>(W)) {
        TranslateText(
            Domain, [Label] { return Label->text(); }, [Label](const QString& T) { Label->setText(T); });
    } else if (auto* Group = qobject_cast<QGroupBox*>(W)) {
        TranslateText(
            Domain, [Group] { return Group->title(); }, [Group](const QString& T) { Group->setTitle(T); });
    } else if (auto* Edit = qobject_cast<QLineEdit*>(W)) {
        TranslateText(
            Domain, [Edit] { return Edit->placeholderText(); },
            [Edit](const QString& T) { Edit->setPlaceholderText(T); });
    } else if (auto* Text = qobject_cast<QTextEdit*>(W)) {
        TranslateText(
            Domain, [Text] { return Text->placeholderText(); },
            [Text](const QString& T) { Text->setPlaceholderText(T); });
    } else if (auto* Plain = qobject_cast<QPlainTextEdit*>(W)) {
        TranslateText(
            Domain, [Plain] { return Plain->placeholderText(); },
            [Plain](const QString& T) { Plain->setPlaceholderText(T); });
    } else if (auto* Combo = qobject_cast<QComboBox*>(W)) {
        // An editable combo box holds the user's entries (paths, history), not the program's texts.
        if (!Combo->isEditable()) {
            // Items are addressed by index, and only their display text is read and written.
            for (int I = 0; I < Combo->count(); ++I) {
                TranslateText(
                    Domain, [Combo, I] { return Combo->itemText(I); },
                    [Combo, I](const QString& T) { Combo->setItemText(I, T); });
            }
        }
    } else if (auto* List = qobject_cast<QListWidget*>(W)) {
        for (int I = 0; I < List->count(); ++I) {
            QListWidgetItem* Item = List->item(I);
            TranslateText(
                Domain, [Item] { return Item->text(); }, [Item](const QString& T) { Item->setText(T); });
            TranslateText(
                Domain, [Item] { return Item->toolTip(); }, [Item](const QString& T) { Item->setToolTip(T); });
        }
    } else if (auto* Tree = qobject_cast<QTreeWidget*>(W)) {
        QTreeWidgetItem* Header = Tree->headerItem();
        // Only the header row is translated, never the tree's body items; a missing header item
        // ends the loop before any column is read.
        for (int C = 0; Header != nullptr && C < Header->columnCount(); ++C) {
            TranslateText(
                Domain, [Header, C] { return Header->text(C); },
                [Header, C](const QString& T) { Header->setText(C, T); });
        }
    } else if (auto* Tabs = qobject_cast<QTabWidget*>(W)) {
        // Each tab has its own text and tool tip, both addressed by tab index.
        for (int I = 0; I < Tabs->count(); ++I) {
            TranslateText(
                Domain, [Tabs, I] { return Tabs->tabText(I); },
                [Tabs, I](const QString& T) { Tabs->setTabText(I, T); });
            TranslateText(
                Domain, [Tabs, I] { return Tabs->tabToolTip(I); },
                [Tabs, I](const QString& T) { Tabs->setTabToolTip(I, T); });
        }
    } else if (auto* Menu = qobject_cast<QMenu*>(W)) {
        // A menu reached as a widget only gets its title here; its entries go through the action
        // loop at the end of this function.
        TranslateText(
            Domain, [Menu] { return Menu->title(); }, [Menu](const QString& T) { Menu->setTitle(T); });
    }

    // This stays outside the chain above because the special value text is common to every
    // QAbstractSpinBox, while prefix and suffix exist only on the integer and double subclasses,
    // so each of those needs its own cast.
    if (auto* Spin = qobject_cast<QAbstractSpinBox*>(W)) {
        TranslateText(
            Domain, [Spin] { return Spin->specialValueText(); },
            [Spin](const QString& T) { Spin->setSpecialValueText(T); });
        if (auto* Int = qobject_cast<QSpinBox*>(W)) {
            TranslateText(
                Domain, [Int] { return Int->prefix(); }, [Int](const QString& T) { Int->setPrefix(T); });
            TranslateText(
                Domain, [Int] { return Int->suffix(); }, [Int](const QString& T) { Int->setSuffix(T); });
        } else if (auto* Dbl = qobject_cast<QDoubleSpinBox*>(W)) {
            TranslateText(
                Domain, [Dbl] { return Dbl->prefix(); }, [Dbl](const QString& T) { Dbl->setPrefix(T); });
            TranslateText(
                Domain, [Dbl] { return Dbl->suffix(); }, [Dbl](const QString& T) { Dbl->setSuffix(T); });
        }
    }

    // Actions attached to the widget itself, such as the entries of a tool bar or context menu, go
    // through TranslateAction with the shared Done set.
    for (QAction* Action : W->actions()) {
        TranslateAction(Action, Domain, Done);
    }
}
} // namespace

void TranslateComponent(QWidget* Root, const char* Domain)
{
    if (Root == nullptr) {
        return;
    }
    // An action shared by a menu and a tool button is translated once, not twice.
    std::set<QAction*> Done;
    // The root is handled on its own because findChildren returns only descendants, never the
    // object it is called on.
    TranslateWidget(Root, Domain, Done);
    // findChildren searches recursively by default, so widgets nested at any depth are each
    // visited once.
    for (QWidget* Child : Root->findChildren<QWidget*>()) {
        TranslateWidget(Child, Domain, Done);
    }
    // Actions owned by the window but not added to any widget (shortcuts, tray menus built later).
    for (QAction* Action : Root->findChildren<QAction*>()) {
        TranslateAction(Action, Domain, Done);
    }
}

} // namespace ksmon
