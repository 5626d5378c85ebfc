#include "dialogs/FormParts.h"

#include "dialogs/MsgDialogs.h"

#include <QComboBox>
#include <QEvent>
#include <QPushButton>
#include <QWidget>

namespace ksmon
{

namespace
{
const char* const DropDownProperty = "ksmonDropDown";
} // namespace

QPushButton* PictureButton(QWidget* Parent, QStyle::StandardPixmap Picture, const char* Caption)
{
    auto* Button =
        new QPushButton(Parent->style()->standardIcon(Picture, nullptr, Parent), QString::fromUtf8(Caption), Parent);
    Button->setAutoDefault(false);
    return Button;
}

void SetDropDownStyle(QComboBox* Box, bool DropDown)
{
    Box->setProperty(DropDownProperty, DropDown);
    // Without its arrow the box draws as the edit field it then is.
    Box->setStyleSheet(DropDown ? QString()
                                : QStringLiteral("QComboBox::drop-down { width: 0px; border: 0px; }"
                                                 "QComboBox::down-arrow { image: none; width: 0px; }"));
}

bool HasDropDownStyle(const QComboBox* Box)
{
    const QVariant Value = Box->property(DropDownProperty);
    return !Value.isValid() || Value.toBool();
}

namespace
{
QString PlacerName()
{
    return QStringLiteral("ksmonPlacer");
}

// Places its dialog when it is shown, once the window's frame is known, and goes.
class TPlacer final : public QObject
{
  public:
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
    if (Dialog->isVisible()) {
        Placer->Place();
        delete Placer;
    }
}

} // namespace ksmon
