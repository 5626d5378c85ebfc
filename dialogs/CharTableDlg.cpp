/*
 * Shows a 16 x 16 table view in which each cell stands for the code row * 16 + column. The model
 * gives each cell that character as text and a "U+" code as tooltip. The delegate lets the style
 * draw the cell's background, selection and focus with the text removed, then draws the character
 * itself in the grid's chosen font. The dialog hosts the grid and two buttons. ShowCharTableDialog
 * creates it, sets the character font, runs it modally and reads the current cell's character when
 * it is accepted.
 */
#include "dialogs/CharTableDlg.h"

#include "controls/TranslateWidgets.h"
#include "core/LangUtils.h"
#include "dialogs/FormParts.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <memory>

namespace ksmon
{

namespace
{

constexpr int Side = 16;
constexpr int CellSize = 20;
constexpr int CharPointSize = 8;
// Text starts this far right of and below a cell's corner.
constexpr int TextOffset = 3;

int CodeOf(const QModelIndex& Index)
{
    // Row 4, column 1 gives 65 ("A"); an invalid index, such as no current cell, gives 0, so
    // SelectedChar then returns U+0000.
    return Index.isValid() ? Index.row() * Side + Index.column() : 0;
}

// Cells and headings of the grid: the character of each code, the hexadecimal digits of rows and columns.
class TCharModel final : public QAbstractTableModel
{
  public:
    using QAbstractTableModel::QAbstractTableModel;

    // Only the invisible root has rows and columns, which keeps the model a flat table.
    int rowCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : Side; }
    int columnCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : Side; }
    QVariant data(const QModelIndex& Index, int Role) const override
    {
        if (Role == Qt::DisplayRole || Role == Qt::AccessibleTextRole) {
            return QString(QChar(CodeOf(Index)));
        }
        if (Role == Qt::ToolTipRole) {
            // Code 171 gives "U+00AB": four hex digits, zero-padded, upper case.
            return QStringLiteral("U+%1").arg(CodeOf(Index), 4, 16, QLatin1Char('0')).toUpper();
        }
        return {};
    }
    QVariant headerData(int Section, Qt::Orientation, int Role) const override
    {
        if (Role == Qt::DisplayRole) {
            // Section 10 gives "0A", the upper hex digit of a row or the lower one of a column.
            return QStringLiteral("%1").arg(Section, 2, 16, QLatin1Char('0')).toUpper();
        }
        return {};
    }
};

// Draws each cell's character as the font draws it, control characters too, near the cell's corner.
class TCharDelegate final : public QStyledItemDelegate
{
  public:
    explicit TCharDelegate(TCharGrid* Grid)
        : QStyledItemDelegate(Grid)
        , FGrid(Grid)
    {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        // The text is cleared from a copy of the option, so the style paints only background,
        // selection and focus, and the character can be drawn below with its own font and offset.
        QStyleOptionViewItem Opt = Option;
        initStyleOption(&Opt, Index);
        Opt.text.clear();
        const QWidget* Widget = Option.widget;
        // Falls back to the application style when the option carries no widget.
        QStyle* Style = Widget != nullptr ? Widget->style() : QApplication::style();
        Style->drawControl(QStyle::CE_ItemViewItem, &Opt, Painter, Widget);

        // Starts from the grid's font (10 point, set by the dialog) and forces 8 point plain, so
        // the grid font's size and styles never reach the characters; only the family changes, and
        // only when one is set.
        QFont Font = FGrid->font();
        if (!FGrid->CharFontFamily().isEmpty()) {
            Font.setFamily(FGrid->CharFontFamily());
        }
        Font.setPointSize(CharPointSize);
        Font.setBold(false);
        Font.setItalic(false);
        Font.setUnderline(false);
        Font.setStrikeOut(false);
        // Save and restore keep this cell's font and pen from leaking into later painting with the
        // same painter.
        Painter->save();
        Painter->setFont(Font);
        const bool Selected = (Option.state & QStyle::State_Selected) != 0;
        Painter->setPen(Option.palette.color(Selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect R = Option.rect.adjusted(TextOffset, TextOffset, 0, 0);
        // TextDontClip lets a glyph wider than the adjusted rectangle run past it instead of being
        // cut.
        Painter->drawText(R, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString(QChar(CodeOf(Index))));
        Painter->restore();
    }

  private:
    TCharGrid* FGrid;
};

} // namespace

TCharGrid::TCharGrid(QWidget* Parent)
    : QTableView(Parent)
{
    // The model and delegate are parented to the grid and are freed with it.
    setModel(new TCharModel(this));
    setItemDelegate(new TCharDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With Tab navigation off, Tab leaves the grid for the buttons instead of moving between
    // cells.
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    for (QHeaderView* Header : {horizontalHeader(), verticalHeader()}) {
        // Fixed sections of CellSize give each cell 20 x 20 pixels, so the 16 columns take 320
        // pixels beside the 20-pixel row heading.
        Header->setSectionResizeMode(QHeaderView::Fixed);
        Header->setMinimumSectionSize(CellSize);
        Header->setDefaultSectionSize(CellSize);
        Header->setSectionsClickable(false);
        Header->setHighlightSections(false);
    }
    horizontalHeader()->setFixedHeight(CellSize);
    verticalHeader()->setFixedWidth(CellSize);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Starts on code 0 so there is always a current cell for SelectedChar.
    SetCurrentCode(0);
}

void TCharGrid::SetCharFont(const QString& Family)
{
    FCharFamily = Family;
    // The delegate reads the family at paint time, so a repaint is all that is needed to show the
    // new font.
    viewport()->update();
}

int TCharGrid::CurrentCode() const
{
    return CodeOf(currentIndex());
}

void TCharGrid::SetCurrentCode(int Code)
{
    if (Code >= 0 && Code < Side * Side) {
        // Code 171 becomes row 10, column 11; codes outside 0 to 255 leave the current cell
        // unchanged.
        setCurrentIndex(model()->index(Code / Side, Code % Side));
    }
}

void TCharGrid::keyboardSearch(const QString& Search)
{
    // One typed character picks its own cell (case matters: "a" is 61, not 41).
    if (Search.size() == 1 && Search.at(0).unicode() < Side * Side) {
        SetCurrentCode(Search.at(0).unicode());
    }
}

TCharTableDialog::TCharTableDialog(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("CharTableDialog"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont Font = font();
    Font.setPointSize(8);
    setFont(Font);
    auto* Form = new TAnchorLayout(this, {397, 245});
    CharGrid = Place(Form, new TCharGrid(this), "CharGrid", {10, 10, 378, 191});
    QFont GridFont = CharGrid->font();
    GridFont.setPointSize(10);
    CharGrid->setFont(GridFont);
    // As the default button, OK also takes the Enter key.
    OKBtn = Place(Form, PictureButton(this, QStyle::SP_DialogOkButton, N_("Select")), "OKBtn", {175, 210, 101, 26});
    OKBtn->setDefault(true);
    CancelBtn =
        Place(Form, PictureButton(this, QStyle::SP_DialogCancelButton, N_("Cancel")), "CancelBtn", {290, 210, 101, 26});
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Only a double-click on a cell accepts, returning that cell's character; one outside the
    // cells does nothing.
    connect(CharGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& Index) {
        if (Index.isValid()) {
            accept();
        }
    });
    setWindowTitle(QStringLiteral(N_("Character table")));
    resize(Form->DesignedSize());
    // Runs after all widgets exist, because translation walks them and the heading fonts need
    // CharGrid.
    FormCreate();
}

void TCharTableDialog::FormCreate()
{
    TranslateComponent(this, DialogsDomain);
    // Headings get 8 point from the grid's 10-point font; DefFontName records their family.
    QFont HeadingFont = CharGrid->font();
    HeadingFont.setPointSize(8);
    CharGrid->horizontalHeader()->setFont(HeadingFont);
    CharGrid->verticalHeader()->setFont(HeadingFont);
    DefFontName = HeadingFont.family();
}

QChar TCharTableDialog::SelectedChar() const
{
    return QChar(CharGrid->CurrentCode());
}

QChar ShowCharTableDialog(const QPoint& Pos, const QString& FontName)
{
    // The unique_ptr frees the dialog on every return path.
    auto Dlg = std::make_unique<TCharTableDialog>();
    PlaceDialog(Dlg.get(), Pos);
    Dlg->GridFontName = FontName;
    Dlg->CharGrid->SetCharFont(FontName);
    Dlg->CharGrid->setFocus(Qt::OtherFocusReason);
    // A rejected dialog gives a null QChar, the same as code 0.
    return Dlg->exec() == QDialog::Accepted ? Dlg->SelectedChar() : QChar();
}

} // namespace ksmon
