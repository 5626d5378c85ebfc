#pragma once

#include <QLayout>
#include <QRect>
#include <QSize>

#include <memory>
#include <vector>

namespace ksmon
{

// The layout of a form designed at fixed places. Every widget has its designed rectangle (pixels at 96 dpi,
// within the parent's designed size) and the edges of the parent it keeps its distance to: a widget anchored
// left and right widens with its parent, one anchored right only moves with the right edge, and likewise for top
// and bottom. A widget may grow to its content (a translation can need more room than the design had).
//
// minimumSize() is the smallest parent size at which every widget's content stays inside the parent, no widget
// is smaller than its own minimum and no two widgets that stand apart at the designed size come closer than
// Spacing; a top-level form cannot be made smaller than that. A child panel with a layout of its own reports its
// minimum to the layout above it.
//
// GUI thread only; the parent widget owns the layout, the layout owns nothing but its items.
class TAnchorLayout final : public QLayout
{
    Q_OBJECT

  public:
    enum TAnchor
    {
        akLeft = 1,
        akTop = 2,
        akRight = 4,
        akBottom = 8
    };
    using TAnchors = int;

    // How a widget's designed rectangle follows its content; it never becomes smaller than designed.
    enum TFit
    {
        ftNone,
        // Width and height grow to the size hint (a label's translated text).
        ftText,
        // The width grows to the size hint, but keeps Spacing to the parent's designed right edge.
        ftWidth
    };

    // Room kept between widgets that stand apart, and to the right edge by ftWidth.
    static constexpr int Spacing = 10;

    TAnchorLayout(QWidget* Parent, const QSize& DesignedSize);
    ~TAnchorLayout() override;

    // Places Widget, a child of the parent, at Designed; returns it, so that making and placing read as one.
    template <class T> T* Add(T* Widget, const QRect& Designed, TAnchors Anchors = akLeft | akTop, TFit Fit = ftNone)
    {
        AddWidgetAt(Widget, Designed, Anchors, Fit);
        return Widget;
    }
    // The designed rectangle of a widget of this layout (after fitting); empty for any other widget.
    QRect Designed(const QWidget* Widget) const;
    // Gives a widget of this layout another designed rectangle (a form that arranges itself for its content).
    void SetDesigned(QWidget* Widget, const QRect& Designed);
    QSize DesignedSize() const { return FDesignedSize; }
    void SetDesignedSize(const QSize& Size);
    // Fits every widget that has a fit rule to its content, as it is now (after its texts were translated).
    void FitContents();

    void addItem(QLayoutItem* Item) override;
    int count() const override;
    QLayoutItem* itemAt(int Index) const override;
    QLayoutItem* takeAt(int Index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& Rect) override;
    Qt::Orientations expandingDirections() const override;

  private:
    struct TEntry
    {
        std::unique_ptr<QLayoutItem> Item;
        QRect Original;
        QRect Designed;
        TAnchors Anchors;
        TFit Fit;
    };

    void AddWidgetAt(QWidget* Widget, const QRect& Designed, TAnchors Anchors, TFit Fit);
    // Places every widget for the parent's present size.
    void Apply();
    // How far the parent can shrink from its designed size along one axis.
    int Shrink(Qt::Orientation Axis) const;

    QSize FDesignedSize;
    std::vector<TEntry> FEntries;
};

} // namespace ksmon
