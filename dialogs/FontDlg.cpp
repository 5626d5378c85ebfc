/*
 * Builds a font chooser from three list widgets (families, styles, sizes), two effect check boxes
 * and a sample label, and runs it modally. The family list holds only fixed-pitch, non-private
 * families, filled once in the constructor. Picking a family refills the style list through
 * FamilyChanged, which keeps the previous weight and slant by way of SelectStyle. Each selection
 * change ends in UpdateSample, which shows SelectedFont in the sample label. Execute loads a QFont
 * into the controls, runs exec, and on OK writes SelectedFont back into that font.
 */
#include "dialogs/FontDlg.h"

#include "controls/AnchorLayout.h"
#include "controls/TranslateWidgets.h"
#include "core/LangUtils.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace ksmon
{

namespace
{
// The anchors of the designed places.
using TAnchor = TAnchorLayout;

// Sets the object name from a Latin-1 literal and returns the same pointer, so a widget can be
// named inside the Add call that places it.
template <class T> T* Named(T* Widget, const char* Name)
{
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

// Selects the item with Text, else the first one.
void SelectText(QListWidget* List, const QString& Text)
{
    // MatchFixedString compares whole strings without regard to case, so "courier new" finds
    // "Courier New". On an empty list item(0) is null and nothing is selected.
    const QList<QListWidgetItem*> Found = List->findItems(Text, Qt::MatchFixedString);
    QListWidgetItem* Item = Found.isEmpty() ? List->item(0) : Found.first();
    if (Item != nullptr) {
        List->setCurrentItem(Item);
        List->scrollToItem(Item);
    }
}

QString CurrentText(const QListWidget* List)
{
    const QListWidgetItem* Item = List->currentItem();
    // Returns an empty string when nothing is selected. For sizes this turns into 0 through toInt,
    // which the clamp in SelectedFont raises to MinSize.
    return Item != nullptr ? Item->text() : QString();
}

} // namespace

TFontDialog::TFontDialog(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("FontDialog"));
    setWindowTitle(QStringLiteral(N_("Font")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    FLayout = new TAnchorLayout(this, {420, 300});
    const auto Text = TAnchorLayout::ftText;
    laFamily = FLayout->Add(Named(new QLabel(QStringLiteral(N_("&Font:")), this), "laFamily"), {10, 8, 200, 15},
                            TAnchor::akLeft | TAnchor::akTop, Text);
    lbFamilies = FLayout->Add(Named(new QListWidget(this), "lbFamilies"), {10, 25, 200, 150},
                              TAnchor::akLeft | TAnchor::akTop | TAnchor::akRight | TAnchor::akBottom);
    laStyle = FLayout->Add(Named(new QLabel(QStringLiteral(N_("Font st&yle:")), this), "laStyle"), {220, 8, 110, 15},
                           TAnchor::akTop | TAnchor::akRight, Text);
    lbStyles = FLayout->Add(Named(new QListWidget(this), "lbStyles"), {220, 25, 110, 150},
                            TAnchor::akTop | TAnchor::akRight | TAnchor::akBottom);
    laSize = FLayout->Add(Named(new QLabel(QStringLiteral(N_("&Size:")), this), "laSize"), {340, 8, 70, 15},
                          TAnchor::akTop | TAnchor::akRight, Text);
    lbSizes = FLayout->Add(Named(new QListWidget(this), "lbSizes"), {340, 25, 70, 150},
                           TAnchor::akTop | TAnchor::akRight | TAnchor::akBottom);
    laFamily->setBuddy(lbFamilies);
    laStyle->setBuddy(lbStyles);
    laSize->setBuddy(lbSizes);
    gbEffects = FLayout->Add(Named(new QGroupBox(QStringLiteral(N_("Effects")), this), "gbEffects"), {10, 183, 200, 66},
                             TAnchor::akLeft | TAnchor::akBottom);
    auto* Effects = new TAnchorLayout(gbEffects, {200, 66});
    cbStrikeOut = Effects->Add(Named(new QCheckBox(QStringLiteral(N_("Stri&keout")), gbEffects), "cbStrikeOut"),
                               {10, 20, 180, 19}, TAnchor::akLeft | TAnchor::akTop, TAnchorLayout::ftWidth);
    cbUnderline = Effects->Add(Named(new QCheckBox(QStringLiteral(N_("&Underline")), gbEffects), "cbUnderline"),
                               {10, 42, 180, 19}, TAnchor::akLeft | TAnchor::akTop, TAnchorLayout::ftWidth);
    gbSample = FLayout->Add(Named(new QGroupBox(QStringLiteral(N_("Sample")), this), "gbSample"), {220, 183, 190, 66},
                            TAnchor::akLeft | TAnchor::akRight | TAnchor::akBottom);
    auto* Sample = new TAnchorLayout(gbSample, {190, 66});
    laSample = Sample->Add(Named(new QLabel(QStringLiteral("AaBbYyZz 0123"), gbSample), "laSample"), {8, 18, 174, 44},
                           TAnchor::akLeft | TAnchor::akTop | TAnchor::akRight | TAnchor::akBottom);
    laSample->setAlignment(Qt::AlignCenter);
    btnOk = FLayout->Add(Named(new QPushButton(QStringLiteral(N_("OK")), this), "btnOk"), {235, 264, 85, 26},
                         TAnchor::akRight | TAnchor::akBottom);
    btnCancel = FLayout->Add(Named(new QPushButton(QStringLiteral(N_("Cancel")), this), "btnCancel"),
                             {325, 264, 85, 26}, TAnchor::akRight | TAnchor::akBottom);
    btnOk->setDefault(true);

    // The family list can end up empty on a system without fixed-pitch families; SelectText then
    // selects nothing.
    for (const QString& Family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(Family) && !QFontDatabase::isPrivateFamily(Family)) {
            lbFamilies->addItem(Family);
        }
    }
    // The fixed sizes all lie within MinSize..MaxSize; Execute inserts any other in-range size it
    // is given.
    for (int Size : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24}) {
        lbSizes->addItem(QString::number(Size));
    }

    // Translation comes before FitContents, so the layout is fitted to the translated captions.
    TranslateComponent(this, DialogsDomain);
    FLayout->FitContents();
    resize(FLayout->DesignedSize().expandedTo(minimumSizeHint()));

    connect(lbFamilies, &QListWidget::currentItemChanged, this, &TFontDialog::FamilyChanged);
    connect(lbStyles, &QListWidget::currentItemChanged, this, &TFontDialog::UpdateSample);
    connect(lbSizes, &QListWidget::currentItemChanged, this, &TFontDialog::UpdateSample);
    connect(cbStrikeOut, &QCheckBox::toggled, this, &TFontDialog::UpdateSample);
    connect(cbUnderline, &QCheckBox::toggled, this, &TFontDialog::UpdateSample);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFontDialog::Execute(QFont& Font)
{
    // The family asked for may be missing here; then the one the system gave in its place is preselected.
    QString Family = Font.family();
    if (lbFamilies->findItems(Family, Qt::MatchFixedString).isEmpty()) {
        Family = QFontInfo(Font).family();
    }
    // Selecting the family fires FamilyChanged, which refills the style list. So SelectStyle must
    // run after it, to choose among the new family's styles by Font's bold and italic.
    SelectText(lbFamilies, Family);
    SelectStyle(Font);
    // pointSize is -1 for a font sized in pixels; the point size the system resolved is used
    // instead. The clamp then turns, for example, 30 into 24 and 4 into 6.
    const int Points = Font.pointSize() > 0 ? Font.pointSize() : QFontInfo(Font).pointSize();
    const int Size = std::clamp(Points, MinSize, MaxSize);
    if (lbSizes->findItems(QString::number(Size), Qt::MatchFixedString).isEmpty()) {
        // A size between the listed ones is offered where it belongs.
        int Row = 0;
        while (Row < lbSizes->count() && lbSizes->item(Row)->text().toInt() < Size) {
            ++Row;
        }
        lbSizes->insertItem(Row, QString::number(Size));
    }
    SelectText(lbSizes, QString::number(Size));
    cbStrikeOut->setChecked(Font.strikeOut());
    cbUnderline->setChecked(Font.underline());
    // Called directly, because no signal fires when the current items and check states are already
    // the ones being set.
    UpdateSample();
    // On Cancel or Escape, Font is left as it was.
    if (exec() != QDialog::Accepted) {
        return false;
    }
    Font = SelectedFont();
    return true;
}

QFont TFontDialog::SelectedFont() const
{
    // A missing or non-numeric size gives 0, which the clamp raises to MinSize.
    const int Size = std::clamp(CurrentText(lbSizes).toInt(), MinSize, MaxSize);
    QFont F = QFontDatabase::font(CurrentText(lbFamilies), CurrentText(lbStyles), Size);
    // Set again on the result, so the returned font carries exactly the chosen point size.
    F.setPointSize(Size);
    F.setStrikeOut(cbStrikeOut->isChecked());
    F.setUnderline(cbUnderline->isChecked());
    return F;
}

void TFontDialog::FamilyChanged()
{
    // Taken before the style list is cleared, since clearing loses the current style. On the first
    // fill nothing is selected yet, and a default QFont (neither bold nor italic) is used instead.
    const QFont Before = lbStyles->currentItem() != nullptr ? SelectedFont() : QFont();
    // Lightest first, upright before slanted: the regular style heads the list.
    const QString Family = CurrentText(lbFamilies);
    QStringList Styles = QFontDatabase::styles(Family);
    // Orders by weight first, then upright before italic. For example, Regular, Italic and Bold
    // come out in that order. stable_sort keeps the database order among styles that compare
    // equal. Each comparison builds both fonts at 10 points.
    std::stable_sort(Styles.begin(), Styles.end(), [&Family](const QString& A, const QString& B) {
        const QFont FA = QFontDatabase::font(Family, A, 10);
        const QFont FB = QFontDatabase::font(Family, B, 10);
        return std::make_pair(FA.weight(), FA.italic()) < std::make_pair(FB.weight(), FB.italic());
    });
    lbStyles->clear();
    lbStyles->addItems(Styles);
    // Keeps the previous bold and italic choice across a change of family.
    SelectStyle(Before);
    UpdateSample();
}

void TFontDialog::SelectStyle(const QFont& Font)
{
    // The style of the same weight and slant; the style names of a family are its own.
    const QString Family = CurrentText(lbFamilies);
    // Only bold and italic are compared, so several styles can match; the first matching row in
    // list order wins.
    for (int Row = 0; Row < lbStyles->count(); ++Row) {
        const QFont F = QFontDatabase::font(Family, lbStyles->item(Row)->text(), 10);
        if (F.bold() == Font.bold() && F.italic() == Font.italic()) {
            lbStyles->setCurrentRow(Row);
            return;
        }
    }
    // No style matches, so the first one is taken; on an empty style list nothing is selected.
    lbStyles->setCurrentRow(0);
}

void TFontDialog::UpdateSample()
{
    // Without a family or a size, SelectedFont would build from empty text, so the sample keeps
    // its current font.
    if (lbFamilies->currentItem() != nullptr && lbSizes->currentItem() != nullptr) {
        laSample->setFont(SelectedFont());
    }
}

} // namespace ksmon
