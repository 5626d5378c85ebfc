#include "controls/AnchorLayout.h"

#include <QWidget>

#include <algorithm>
#include <climits>

namespace ksmon
{

namespace
{

// One axis of a widget's place, for the minimum size: its designed start and end, the room its content needs,
// and how fast each edge moves towards the start when the parent shrinks by one pixel.
struct TSpan
{
    int Lo = 0;
    int Hi = 0;      // exclusive
    int Content = 0; // length its content needs (stretching widgets: the least they can take)
    bool Stretches = false;
    int LoRate = 0;
    int HiRate = 0;
    int CrossLo = 0;
    int CrossHi = 0;
};

int Length(const QSize& Size, Qt::Orientation Axis)
{
    return Axis == Qt::Horizontal ? Size.width() : Size.height();
}

} // namespace

TAnchorLayout::TAnchorLayout(QWidget* Parent, const QSize& DesignedSize)
    : QLayout(Parent)
    , FDesignedSize(DesignedSize)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

TAnchorLayout::~TAnchorLayout() = default;

void TAnchorLayout::AddWidgetAt(QWidget* Widget, const QRect& Designed, TAnchors Anchors, TFit Fit)
{
    addChildWidget(Widget);
    Widget->setGeometry(Designed);
    FEntries.push_back(TEntry{std::make_unique<QWidgetItem>(Widget), Designed, Designed, Anchors, Fit});
    if (Fit != ftNone) {
        FitContents();
    }
    invalidate();
}

QRect TAnchorLayout::Designed(const QWidget* Widget) const
{
    for (const TEntry& Entry : FEntries) {
        if (Entry.Item->widget() == Widget) {
            return Entry.Designed;
        }
    }
    return {};
}

void TAnchorLayout::SetDesigned(QWidget* Widget, const QRect& Designed)
{
    for (TEntry& Entry : FEntries) {
        if (Entry.Item->widget() == Widget) {
            Entry.Original = Designed;
            Entry.Designed = Designed;
        }
    }
    invalidate();
    Apply();
}

void TAnchorLayout::SetDesignedSize(const QSize& Size)
{
    FDesignedSize = Size;
    invalidate();
}

void TAnchorLayout::FitContents()
{
    for (TEntry& Entry : FEntries) {
        QWidget* Widget = Entry.Item->widget();
        if (Entry.Fit == ftNone || Widget == nullptr) {
            continue;
        }
        const QSize Hint = Widget->sizeHint();
        QRect R = Entry.Original;
        if (Entry.Fit == ftText) {
            R.setWidth(std::max(R.width(), Hint.width()));
            R.setHeight(std::max(R.height(), Hint.height()));
        } else {
            const int Room = FDesignedSize.width() - Spacing - R.left();
            R.setWidth(std::clamp(Hint.width(), R.width(), std::max(R.width(), Room)));
        }
        Entry.Designed = R;
    }
    invalidate();
    Apply();
}

void TAnchorLayout::addItem(QLayoutItem* Item)
{
    // Items added the usual way keep the place they have, anchored to the top left.
    const QRect Place = Item->widget() != nullptr ? Item->widget()->geometry() : Item->geometry();
    FEntries.push_back(TEntry{std::unique_ptr<QLayoutItem>(Item), Place, Place, akLeft | akTop, ftNone});
}

int TAnchorLayout::count() const
{
    return static_cast<int>(FEntries.size());
}

QLayoutItem* TAnchorLayout::itemAt(int Index) const
{
    return Index >= 0 && Index < count() ? FEntries[static_cast<size_t>(Index)].Item.get() : nullptr;
}

QLayoutItem* TAnchorLayout::takeAt(int Index)
{
    if (Index < 0 || Index >= count()) {
        return nullptr;
    }
    const auto It = FEntries.begin() + Index;
    QLayoutItem* Item = It->Item.release();
    FEntries.erase(It);
    invalidate();
    return Item;
}

QSize TAnchorLayout::sizeHint() const
{
    return FDesignedSize;
}

QSize TAnchorLayout::minimumSize() const
{
    return {FDesignedSize.width() - Shrink(Qt::Horizontal), FDesignedSize.height() - Shrink(Qt::Vertical)};
}

Qt::Orientations TAnchorLayout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

int TAnchorLayout::Shrink(Qt::Orientation Axis) const
{
    const bool X = Axis == Qt::Horizontal;
    const int LoAnchor = X ? akLeft : akTop;
    const int HiAnchor = X ? akRight : akBottom;
    std::vector<TSpan> Spans;
    for (const TEntry& Entry : FEntries) {
        if (Entry.Item->isEmpty()) {
            continue;
        }
        const QRect& R = Entry.Designed;
        TSpan S;
        S.Lo = X ? R.left() : R.top();
        S.Hi = S.Lo + (X ? R.width() : R.height());
        S.CrossLo = X ? R.top() : R.left();
        S.CrossHi = S.CrossLo + (X ? R.height() : R.width());
        const bool LoAnchored = (Entry.Anchors & LoAnchor) != 0;
        const bool HiAnchored = (Entry.Anchors & HiAnchor) != 0;
        S.Stretches = LoAnchored && HiAnchored;
        S.LoRate = HiAnchored && !LoAnchored ? 1 : 0;
        S.HiRate = HiAnchored ? 1 : 0;
        const int Designed = S.Hi - S.Lo;
        if (S.Stretches) {
            S.Content = std::clamp(Length(Entry.Item->minimumSize(), Axis), 0, Designed);
        } else {
            // A check box designed wider than its text needs only the text's room.
            const int Hint = Length(Entry.Item->sizeHint(), Axis);
            S.Content = Hint > 0 ? std::min(Designed, Hint) : Designed;
        }
        Spans.push_back(S);
    }

    int Allowed = Length(FDesignedSize, Axis);
    for (const TSpan& S : Spans) {
        if (S.Stretches) {
            Allowed = std::min(Allowed, S.Hi - S.Lo - S.Content);
        }
        if (S.LoRate > 0) {
            // It moves towards the start, and must not pass it.
            Allowed = std::min(Allowed, S.Lo);
        } else if (S.HiRate == 0) {
            // It stays where it is, and must stay inside.
            Allowed = std::min(Allowed, Length(FDesignedSize, Axis) - S.Lo - S.Content);
        }
    }
    for (const TSpan& A : Spans) {
        const int ContentHi = A.Stretches ? A.Hi : A.Lo + A.Content;
        for (const TSpan& B : Spans) {
            const bool SameBand = A.CrossLo < B.CrossHi && B.CrossLo < A.CrossHi;
            if (&A == &B || !SameBand || ContentHi > B.Lo || B.LoRate <= A.HiRate) {
                continue;
            }
            // B comes closer to A by one pixel for each pixel the parent loses.
            Allowed = std::min(Allowed, std::max(0, B.Lo - ContentHi - Spacing));
        }
    }
    return std::max(0, Allowed);
}

void TAnchorLayout::setGeometry(const QRect& Rect)
{
    QLayout::setGeometry(Rect);
    Apply();
}

void TAnchorLayout::Apply()
{
    // Designed places count from the parent's own corner, also where its contents start further in (the title
    // of a group box): the design already leaves that room.
    const QWidget* Parent = parentWidget();
    if (Parent == nullptr) {
        return;
    }
    const int DW = Parent->width() - FDesignedSize.width();
    const int DH = Parent->height() - FDesignedSize.height();
    for (const TEntry& Entry : FEntries) {
        QRect R = Entry.Designed;
        if ((Entry.Anchors & akRight) != 0) {
            if ((Entry.Anchors & akLeft) != 0) {
                R.setWidth(std::max(0, R.width() + DW));
            } else {
                R.translate(DW, 0);
            }
        }
        if ((Entry.Anchors & akBottom) != 0) {
            if ((Entry.Anchors & akTop) != 0) {
                R.setHeight(std::max(0, R.height() + DH));
            } else {
                R.translate(0, DH);
            }
        }
        // Straight to the widget: a layout item would bound it by its size policy, and the design decides here.
        if (QWidget* Widget = Entry.Item->widget()) {
            Widget->setGeometry(R);
        } else {
            Entry.Item->setGeometry(R);
        }
    }
}

} // namespace ksmon
