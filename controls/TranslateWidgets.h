#pragma once

class QWidget;

namespace ksmon
{

// Translates the texts of a window and all of its children in a text domain, as each window does once when it
// is created: window titles, texts and captions of labels, buttons, check boxes, group boxes, tabs, menus and
// actions, tool tips, status tips, "What's this" texts, placeholder texts, prefix/suffix/special texts of spin
// boxes, header texts of tree widgets, and the items of non-editable combo boxes and of list widgets. The
// contents of edit fields are the user's and stay as they are; fonts are never touched. Texts without a
// translation stay unchanged. Library ksmon_i18n_widgets; GUI thread only.
void TranslateComponent(QWidget* Root, const char* Domain);

} // namespace ksmon
