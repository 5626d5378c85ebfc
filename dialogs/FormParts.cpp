/*
 * Helper pieces for the designed dialogs: a button with a standard picture, a width measure for
 * button captions, a proxy style that draws an editable combo box as a plain edit field, and a
 * one-shot placer that moves a dialog once it is shown. Whether a combo box looks plain is kept in
 * a dynamic property on the box. HasDropDownStyle reads that property, and TPlainFieldStyle checks
 * it on each draw, measurement and hit test, so one style object can serve both looks. PlaceDialog
 * attaches a TPlacer child that watches for the dialog's show event, places it, and then removes
 * itself.
 */
#include "dialogs/FormParts.h"

#include "dialogs/MsgDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>
#include <QWidget>

namespace ksmon
{

namespace
{
// A box without this property counts as drop-down; only an explicit false makes it plain.
const char* const DropDownProperty = "ksmonDropDown";
} // namespace

QPushButton* PictureButton(QWidget* Parent, QStyle::StandardPixmap Picture, const char* Caption)
{
    auto* Button =
        new QPushButton(Parent->style()->standardIcon(Picture, nullptr, Parent), QString::fromUtf8(Caption), Parent);
    // Not auto-default, so giving it focus does not take Enter away from the dialog's default
    // button.
    Button->setAutoDefault(false);
    return Button;
}

int CaptionWidth(const QPushButton* Button)
{
    const QStyle* Style = Button->style();
    // The picture adds its icon width plus 4 pixels of gap; a button without an icon adds nothing.
    const int Picture = Button->icon().isNull() ? 0 : Button->iconSize().width() + 4;
    const int Margins =
        2 * (Style->pixelMetric(QStyle::PM_ButtonMargin) + Style->pixelMetric(QStyle::PM_DefaultFrameWidth));
    // The '&' mnemonic marker is not drawn, so it is not measured: "&Cancel" is measured as
    // "Cancel". The margin and frame widths count once on each side.
    return Button->fontMetrics().horizontalAdvance(QString(Button->text()).remove(QLatin1Char('&'))) + Picture +
           Margins;
}

namespace
{
// Draws an editable combo box without its arrow, as the plain edit field it then is, and lets no click open its list.
class TPlainFieldStyle final : public QProxyStyle
{
  public:
    void drawComplexControl(ComplexControl Control,
                            const QStyleOptionComplex* Option,
                            QPainter* Painter,
                            const QWidget* Widget) const override
    {
        if (Control == CC_ComboBox && IsPlain(Widget)) {
            // Only the common QStyleOption part (rect, state, palette and so on) is copied from
            // the complex option into the frame option.
            QStyleOptionFrame Frame;
            Frame.QStyleOption::operator=(*Option);
            Frame.lineWidth = pixelMetric(PM_DefaultFrameWidth, Option, Widget);
            Frame.midLineWidth = 0;
            Frame.state |= State_Sunken;
            drawPrimitive(PE_PanelLineEdit, &Frame, Painter, Widget);
            return;
        }
        QProxyStyle::drawComplexControl(Control, Option, Painter, Widget);
    }

    QRect subControlRect(ComplexControl Control,
                         const QStyleOptionComplex* Option,
                         SubControl Sub,
                         const QWidget* Widget) const override
    {
        if (Control == CC_ComboBox && IsPlain(Widget)) {
            // An empty arrow rectangle leaves no arrow to draw or click.
            if (Sub == SC_ComboBoxArrow) {
                return {};
            }
            if (Sub == SC_ComboBoxEditField) {
                const int Frame = pixelMetric(PM_DefaultFrameWidth, Option, Widget);
                // The edit field fills the whole box, inset by the frame width plus 2 pixels on
                // the left and right. With a frame of 1 the field shrinks by 3 on each side and by
                // 1 at the top and bottom.
                return Option->rect.adjusted(Frame + 2, Frame, -Frame - 2, -Frame);
            }
        }
        return QProxyStyle::subControlRect(Control, Option, Sub, Widget);
    }

    SubControl hitTestComplexControl(ComplexControl Control,
                                     const QStyleOptionComplex* Option,
                                     const QPoint& Pos,
                                     const QWidget* Widget) const override
    {
        if (Control == CC_ComboBox && IsPlain(Widget)) {
            // Every point inside the box reports the edit field and never the arrow.
            return Option->rect.contains(Pos) ? SC_ComboBoxEditField : SC_None;
        }
        return QProxyStyle::hitTestComplexControl(Control, Option, Pos, Widget);
    }

  private:
    static bool IsPlain(const QWidget* Widget)
    {
        // qobject_cast gives null for a widget that is not a combo box, and HasDropDownStyle(null)
        // is true. So only combo boxes whose property is false are treated as plain.
        return Widget != nullptr && !HasDropDownStyle(qobject_cast<const QComboBox*>(Widget));
    }
};
} // namespace

void SetDropDownStyle(QComboBox* Box, bool DropDown)
{
    // The first call always goes on, even for DropDown true, because a missing property reads as
    // drop-down; that way the style is installed in every case.
    if (HasDropDownStyle(Box) == DropDown && Box->property(DropDownProperty).isValid()) {
        return;
    }
    Box->setProperty(DropDownProperty, DropDown);
    const QString StyleName = QStringLiteral("ksmonPlainField");
    // One style object per box, found by its name among the box's direct children and owned by the
    // box, so repeated calls reuse it.
    auto* Plain = Box->findChild<QStyle*>(StyleName, Qt::FindDirectChildrenOnly);
    if (Plain == nullptr) {
        Plain = new TPlainFieldStyle;
        Plain->setObjectName(StyleName);
        Plain->setParent(Box);
    }
    // Set anew, so that the box measures and places its edit field for the other look.
    Box->setStyle(QApplication::style());
    Box->setStyle(Plain);
}

bool HasDropDownStyle(const QComboBox* Box)
{
    const QVariant Value = Box != nullptr ? Box->property(DropDownProperty) : QVariant();
    return !Value.isValid() || Value.toBool();
}

namespace
{
// The object name by which PlaceDialog finds an earlier placer that has not yet run.
QString PlacerName()
{
    return QStringLiteral("ksmonPlacer");
}

// Places its dialog when it is shown, once the window's frame is known, and goes.
class TPlacer final : public QObject
{
  public:
    // A child of the dialog, so it is deleted together with the dialog even if the dialog is never
    // shown.
    TPlacer(QWidget* Dialog, const QPoint& Pos)
        : QObject(Dialog)
        , FDialog(Dialog)
        , FPos(Pos)
    {
        setObjectName(PlacerName());
        Dialog->installEventFilter(this);
    }

    void Place() const
    {
        // The frame size is used, so that the whole window including its frame ends up centred or
        // inside the work area.
        const QSize Outer = FDialog->frameGeometry().size();
        if (FPos.x() < 0 || FPos.y() < 0) {
            FDialog->move(detail::CenteredPos(dmActiveForm, Outer));
            return;
        }
        int X = FPos.x();
        int Y = FPos.y();
        FitToWorkArea(X, Y, Outer.width(), Outer.height());
        FDialog->move(X, Y);
    }

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // Only the non-spontaneous Show that show() sends is handled. The filter then removes
        // itself and the placer is deleted later, so the placement runs once. Returning false lets
        // the dialog still receive the event.
        if (Watched == FDialog && Event->type() == QEvent::Show && !Event->spontaneous()) {
            Place();
            FDialog->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

  private:
    QWidget* FDialog;
    QPoint FPos;
};
} // namespace

void PlaceDialog(QWidget* Dialog, const QPoint& Pos)
{
    // A placement asked for before and not yet done is replaced.
    for (QObject* Earlier : Dialog->findChildren<QObject*>(PlacerName(), Qt::FindDirectChildrenOnly)) {
        Dialog->removeEventFilter(Earlier);
        delete Earlier;
    }
    auto* Placer = new TPlacer(Dialog, Pos);
    // A visible dialog gets no further show event, so it is placed at once and the placer is freed
    // here.
    if (Dialog->isVisible()) {
        Placer->Place();
        delete Placer;
    }
}

} // namespace ksmon
