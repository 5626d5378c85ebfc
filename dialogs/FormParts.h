#pragma once

#include "controls/AnchorLayout.h"

#include <QPoint>
#include <QString>
#include <QStyle>

class QComboBox;
class QPushButton;
class QWidget;

namespace ksmon
{

// Pieces the designed dialogs of this folder are made of. GUI thread only.

// Names a control as its field and places it on its form's layout; returns it.
template <class T>
T* Place(TAnchorLayout* Layout,
         T* Control,
         const char* Name,
         const QRect& Designed,
         TAnchorLayout::TAnchors Anchors = TAnchorLayout::akLeft | TAnchorLayout::akTop,
         TAnchorLayout::TFit Fit = TAnchorLayout::ftNone)
{
    Control->setObjectName(QString::fromLatin1(Name));
    return Layout->Add(Control, Designed, Anchors, Fit);
}

// A push button with one of the style's pictures and a caption (translated later with its form).
QPushButton* PictureButton(QWidget* Parent, QStyle::StandardPixmap Picture, const char* Caption);

// The width a push button needs for its caption and picture within the style's margins.
int CaptionWidth(const QPushButton* Button);

// An editable combo box either as a plain edit field (no drop-down arrow; the list cannot be opened) or with its
// drop-down list.
void SetDropDownStyle(QComboBox* Box, bool DropDown);
bool HasDropDownStyle(const QComboBox* Box);

// Places a dialog when it is shown (at once when it is visible), with its frame: centred on the active window's screen
// when either coordinate of Pos is negative, else with its top-left corner at Pos pulled into the work area.
void PlaceDialog(QWidget* Dialog, const QPoint& Pos);

} // namespace ksmon
