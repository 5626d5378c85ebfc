/*
 * Checks that TranslateComponent walks a widget tree and replaces each caption the program
 * supplied with its German text from the named domain. initTestCase switches the language to
 * German once, so every test sees German catalogs. translatesTheWholeTree builds one window from
 * N_-marked English strings across most common control kinds and checks each translated property.
 * It also checks that fonts, the user's text, editable combo entries and strings with no
 * translation stay as they were. otherDomainLeavesTextsAlone shows that only the given domain is
 * used, and standardButtonsFromQt that Qt's own button captions follow the same language.
 */
#include "controls/TranslateWidgets.h"
#include "core/LangUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ksmon;

class TestTranslateWidgets final : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void translatesTheWholeTree();
    void otherDomainLeavesTextsAlone();
    void standardButtonsFromQt();
};

void TestTranslateWidgets::initTestCase()
{
    // Every test in this class expects German texts, so the language is set once for the whole
    // test case, with catalogs taken from the directory in KSMON_LOCALE_DIR.
    UseLanguage(QStringLiteral("de"), QStringLiteral(KSMON_LOCALE_DIR));
}

void TestTranslateWidgets::translatesTheWholeTree()
{
    QWidget Root;
    Root.setWindowTitle(QStringLiteral(N_("Select directory")));
    auto* Layout = new QVBoxLayout(&Root);
    auto* Label = new QLabel(QStringLiteral(N_("Directory:")), &Root);
    auto* Open = new QPushButton(QStringLiteral(N_("&Open")), &Root);
    Open->setToolTip(QStringLiteral(N_("Select font")));
    auto* Group = new QGroupBox(QStringLiteral(N_("Edit items")), &Root);
    auto* Check = new QCheckBox(QStringLiteral(N_("Show files")), Group);
    auto* Edit = new QLineEdit(QStringLiteral(N_("Directory:")), &Root);
    Edit->setPlaceholderText(QStringLiteral(N_("New subdirectory:")));
    auto* Fixed = new QComboBox(&Root);
    // The third entry is expected to come through unchanged, so a string without a translation
    // must not disturb the items around it.
    Fixed->addItems({QStringLiteral(N_("Add")), QStringLiteral(N_("Remove")), QStringLiteral("not a text")});
    auto* History = new QComboBox(&Root);
    // An editable combo box holds what the user typed, so its items are expected to stay in
    // English after the pass.
    History->setEditable(true);
    History->addItem(QStringLiteral(N_("Add")));
    auto* List = new QListWidget(&Root);
    List->addItem(QStringLiteral(N_("Change")));
    auto* Tabs = new QTabWidget(&Root);
    Tabs->addTab(new QWidget, QStringLiteral(N_("Network")));
    auto* Spin = new QSpinBox(&Root);
    Spin->setSpecialValueText(QStringLiteral(N_("Default")));
    // A menu that is not a child of the window, reached through the button's action.
    QMenu Menu(QStringLiteral(N_("Edit items")));
    QAction* Update = Menu.addAction(QStringLiteral(N_("Update")));
    auto* Tool = new QToolButton(&Root);
    // The menu is reached only through the tool button, so its translated title shows that the
    // walk follows a button's menu and not just child widgets.
    Tool->setMenu(&Menu);
    auto* Delete = new QAction(QStringLiteral(N_("Delete folder")), &Root);
    Root.addAction(Delete);
    Tool->addAction(Delete); // shared: translated once, not twice
    for (QWidget* W :
         std::initializer_list<QWidget*>{Label, Open, Group, Edit, Fixed, History, List, Tabs, Spin, Tool}) {
        Layout->addWidget(W);
    }
    // The font is set before translating so the pass can be shown to change texts only and leave
    // other properties alone.
    QFont Font(QStringLiteral("DejaVu Sans Mono"), 13);
    Label->setFont(Font);

    // DialogsDomain selects which catalog is searched; otherDomainLeavesTextsAlone shows that
    // strings belonging to other domains stay untranslated.
    TranslateComponent(&Root, DialogsDomain);

    QCOMPARE(Root.windowTitle(), QStringLiteral("Verzeichnis auswählen"));
    QCOMPARE(Label->text(), QStringLiteral("Verzeichnis:"));
    QCOMPARE(Label->font(), Font);
    // The & mnemonic marker survives translation, here on a different letter than in the English
    // caption.
    QCOMPARE(Open->text(), QStringLiteral("Ö&ffnen"));
    QCOMPARE(Open->toolTip(), QStringLiteral("Schriftart auswählen"));
    QCOMPARE(Group->title(), QStringLiteral("Einträge bearbeiten"));
    QCOMPARE(Check->text(), QStringLiteral("Dateien anzeigen"));
    // The user's input stays; only the hint is the program's.
    QCOMPARE(Edit->text(), QStringLiteral("Directory:"));
    QCOMPARE(Edit->placeholderText(), QStringLiteral("Neues Unterverzeichnis:"));
    QCOMPARE(Fixed->itemText(0), QStringLiteral("Hinzufügen"));
    QCOMPARE(Fixed->itemText(1), QStringLiteral("Entfernen"));
    QCOMPARE(Fixed->itemText(2), QStringLiteral("not a text"));
    QCOMPARE(History->itemText(0), QStringLiteral("Add"));
    QCOMPARE(List->item(0)->text(), QStringLiteral("Ändern"));
    QCOMPARE(Tabs->tabText(0), QStringLiteral("Netzwerk"));
    QCOMPARE(Spin->specialValueText(), QStringLiteral("Standard"));
    QCOMPARE(Menu.title(), QStringLiteral("Einträge bearbeiten"));
    QCOMPARE(Update->text(), QStringLiteral("Aktualisieren"));
    QCOMPARE(Delete->text(), QStringLiteral("Ordner löschen"));

    // A second pass changes nothing.
    TranslateComponent(&Root, DialogsDomain);
    // Running the pass again over the German tree must leave the label as it is.
    QCOMPARE(Label->text(), QStringLiteral("Verzeichnis:"));
    // A null root is expected to be accepted and do nothing.
    TranslateComponent(nullptr, DialogsDomain);
}

void TestTranslateWidgets::otherDomainLeavesTextsAlone()
{
    QWidget Root;
    auto* DialogText = new QLabel(QStringLiteral(N_("Show files")), &Root);
    auto* MainText = new QCheckBox(QStringLiteral(N_("Start on logon")), &Root);
    // With the default domain, "Show files", which the previous test translated through
    // DialogsDomain, stays English, while the check box text is translated.
    TranslateComponent(&Root, DefaultDomain);
    QCOMPARE(DialogText->text(), QStringLiteral("Show files"));
    QCOMPARE(MainText->text(), QStringLiteral("Bei Anmeldung starten"));
}

void TestTranslateWidgets::standardButtonsFromQt()
{
    // Standard buttons take their captions from Qt's own translations, which are expected to
    // follow the language set in initTestCase, including the & on Ja.
    QDialogButtonBox Box(QDialogButtonBox::Yes | QDialogButtonBox::Cancel);
    QCOMPARE(Box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Ja"));
    QCOMPARE(Box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
}

QTEST_MAIN(TestTranslateWidgets)
#include "TestTranslateWidgets.moc"
