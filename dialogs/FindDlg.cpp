/*
 * Builds the find dialog's widgets on anchor layouts, connects them, and converts the check boxes
 * and radio buttons to and from a TFindOptions bit set. The constructor builds everything once.
 * After that, the owner sets the text and options with SetFindText and SetOptions, and reads them
 * back with FindText and Options when Find fires. Execute shows the dialog without blocking. It
 * positions the window only on its first run, guarded by FPlaced, so any later position the user
 * gives the window is kept.
 */
#include "dialogs/FindDlg.h"

#include "controls/AnchorLayout.h"
#include "controls/TranslateWidgets.h"
#include "core/LangUtils.h"
#include "dialogs/MsgDialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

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
} // namespace

TFindDialog::TFindDialog(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral(N_("Find")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Modeless, so the owner's window stays usable; Execute uses show rather than exec.
    setModal(false);
    FLayout = new TAnchorLayout(this, {378, 132});
    const auto Text = TAnchorLayout::ftText;
    laFindText = FLayout->Add(Named(new QLabel(QStringLiteral(N_("Fi&nd what:")), this), "laFindText"), {8, 12, 80, 15},
                              TAnchor::akLeft | TAnchor::akTop, Text);
    edFindText = FLayout->Add(Named(new QLineEdit(this), "edFindText"), {92, 8, 178, 23},
                              TAnchor::akLeft | TAnchor::akTop | TAnchor::akRight);
    // The buddy lets the label's mnemonic move focus to the edit field.
    laFindText->setBuddy(edFindText);
    btnFindNext = FLayout->Add(Named(new QPushButton(QStringLiteral(N_("&Find next")), this), "btnFindNext"),
                               {280, 7, 90, 25}, TAnchor::akTop | TAnchor::akRight);
    btnCancel = FLayout->Add(Named(new QPushButton(QStringLiteral(N_("Cancel")), this), "btnCancel"), {280, 38, 90, 25},
                             TAnchor::akTop | TAnchor::akRight);
    cbWholeWord = FLayout->Add(Named(new QCheckBox(QStringLiteral(N_("Match &whole word only")), this), "cbWholeWord"),
                               {8, 40, 262, 19}, TAnchor::akLeft | TAnchor::akTop, TAnchorLayout::ftWidth);
    cbMatchCase = FLayout->Add(Named(new QCheckBox(QStringLiteral(N_("Match &case")), this), "cbMatchCase"),
                               {8, 62, 262, 19}, TAnchor::akLeft | TAnchor::akTop, TAnchorLayout::ftWidth);
    gbDirection = FLayout->Add(Named(new QGroupBox(QStringLiteral(N_("Direction")), this), "gbDirection"),
                               {8, 86, 262, 42}, TAnchor::akLeft | TAnchor::akTop);
    auto* Direction = new TAnchorLayout(gbDirection, {262, 42});
    rbUp = Direction->Add(Named(new QRadioButton(QStringLiteral(N_("&Up")), gbDirection), "rbUp"), {10, 18, 115, 19},
                          TAnchor::akLeft | TAnchor::akTop, Text);
    rbDown = Direction->Add(Named(new QRadioButton(QStringLiteral(N_("&Down")), gbDirection), "rbDown"),
                            {135, 18, 115, 19}, TAnchor::akLeft | TAnchor::akTop, Text);
    // Down is the initial direction, so Options has the frDown bit set until the user or
    // SetOptions chooses Up.
    rbDown->setChecked(true);
    btnFindNext->setDefault(true);
    // The field starts empty, so Find next starts disabled. SetFindText goes through setText,
    // which emits textChanged, so the connection below keeps the button's state in step with the
    // text.
    btnFindNext->setEnabled(false);
    // Cancel never becomes the default button when it has focus, so Enter always presses Find
    // next.
    btnCancel->setAutoDefault(false);

    // Translation comes before FitContents, so the layout is fitted to the translated captions;
    // the window is never made smaller than its minimum size hint.
    TranslateComponent(this, DialogsDomain);
    FLayout->FitContents();
    Direction->FitContents();
    resize(FLayout->DesignedSize().expandedTo(minimumSizeHint()));

    connect(edFindText, &QLineEdit::textChanged, this,
            [this](const QString& Typed) { btnFindNext->setEnabled(!Typed.isEmpty()); });
    connect(btnFindNext, &QPushButton::clicked, this, &TFindDialog::Find);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFindDialog::FindText() const
{
    return edFindText->text();
}

void TFindDialog::SetFindText(const QString& Text)
{
    edFindText->setText(Text);
}

TFindOptions TFindDialog::Options() const
{
    // Bit n stands for the option with ordinal n, as HasFindOption reads it. For example, Down and
    // Match case checked give 1<<0 | 1<<1 = 3; Up checked leaves bit 0 clear.
    TFindOptions Set = 0;
    if (rbDown->isChecked()) {
        Set |= 1u << frDown;
    }
    if (cbMatchCase->isChecked()) {
        Set |= 1u << frMatchCase;
    }
    if (cbWholeWord->isChecked()) {
        Set |= 1u << frWholeWord;
    }
    return Set;
}

void TFindDialog::SetOptions(TFindOptions Options)
{
    SetDown(HasFindOption(Options, frDown));
    cbMatchCase->setChecked(HasFindOption(Options, frMatchCase));
    cbWholeWord->setChecked(HasFindOption(Options, frWholeWord));
}

// The two radio buttons share the group box and are auto-exclusive, so checking one unchecks the
// other.
void TFindDialog::SetDown(bool Down)
{
    (Down ? rbDown : rbUp)->setChecked(true);
}

void TFindDialog::Execute()
{
    if (!FPlaced) {
        // Beside the owner's right edge rather than over the middle of its text.
        FPlaced = true;
        // Without a parent widget, the window is left where the system puts it.
        if (const QWidget* Owner = parentWidget()) {
            const QRect R = Owner->frameGeometry();
            // For example, an owner frame whose right edge is at 1000 and a dialog 378 wide give X
            // = 1000 - 378 - 40 = 582. FitToWorkArea may then change X and Y before the move.
            int X = R.right() - width() - 40;
            int Y = R.top() + 90;
            FitToWorkArea(X, Y, width(), height());
            move(X, Y);
        }
    }
    // Raising and activating also bring back a dialog that is hidden or behind other windows.
    // Selecting the old text lets a new search overwrite it.
    show();
    raise();
    activateWindow();
    edFindText->setFocus(Qt::OtherFocusReason);
    edFindText->selectAll();
}

} // namespace ksmon
