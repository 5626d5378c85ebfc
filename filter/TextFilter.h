#pragma once

#include "core/Errors.h"

#include <QChar>
#include <QRegularExpression>
#include <QString>

#include <vector>

namespace ksmon
{

namespace detail
{
struct TCompiledMask;
}

// What a filter lets pass. The ordinal is stored in the settings file.
enum TFilterMode : int
{
    fmOff = 0,     // every text passes
    fmInclude = 1, // only matching texts pass
    fmExclude = 2  // only non-matching texts pass
};

// Raised when a filter string does not compile; the filter is then left in its match-all form.
class EFilterError final : public EKsError
{
  public:
    using EKsError::EKsError;
};

// Decides whether a text (a changed file's name) passes a user's filter: either a list of wildcard masks
// joined by a separator or one regular expression, with a mode (off, include, exclude).
//
// Masks: '*' any run, '?' one character, "[...]" a set of characters and ranges ("[!...]" its complement);
// the letters a to z match without regard to case, every other character only itself; a mask matches the
// whole text. The mask list is split and compiled once when it is set, so MatchesFilter allocates nothing
// for masks. Matching takes time proportional to mask length times text length at worst.
//
// Expressions: Perl-like syntax, matched anywhere in the text; case-sensitive unless ModifierI is set.
//
// A value type: copy it to try a setting without touching the original. Its owner uses it on one thread
// (the GUI thread).
class TTextFilter final
{
  public:
    TTextFilter();
    explicit TTextFilter(bool AIgnoreCase);
    TTextFilter(const TTextFilter& Other);
    TTextFilter(TTextFilter&& Other) noexcept;
    TTextFilter& operator=(const TTextFilter& Other);
    TTextFilter& operator=(TTextFilter&& Other) noexcept;
    ~TTextFilter();

    // Mask mode, fmOff, mask list "*". The expression, the separator and the modifier stay.
    void Reset();

    // False: the filter string is a mask list; true: it is a regular expression. Writing it converts nothing.
    bool Regular() const { return FRegExp; }
    void SetRegular(bool Value) { FRegExp = Value; }

    TFilterMode Mode() const { return FMode; }
    // An ordinal outside the enumeration (a damaged settings value) becomes fmOff.
    void SetMode(TFilterMode Value);

    // Separator between masks; changing it splits the current mask list anew.
    QChar Separator() const { return FSep; }
    void SetSeparator(QChar Value);

    // Case-insensitivity of the regular expression (masks ignore the case of a to z regardless).
    bool ModifierI() const { return FModifierI; }
    void SetModifierI(bool Value);

    // The expression in regular-expression mode, else the mask list.
    QString Filter() const;
    // Sets the expression (Regular) or the mask list. An empty value stores the match-all form. A value that
    // does not compile stores the match-all form and raises EFilterError.
    void SetFilter(const QString& Value);

    // "." in regular-expression mode, "*" in mask mode.
    QString MatchAll() const;

    bool MatchesFilter(const QString& AText) const;

  private:
    void SetMaskList(const QString& Value);
    void CompileExpression();
    bool MatchesMasks(const QString& AText) const;
    bool MatchesExpression(const QString& AText) const;

    bool FRegExp = false;
    TFilterMode FMode = fmOff;
    QString FMask;
    QChar FSep = QLatin1Char('|');
    bool FModifierI = false;
    QString FExpression;
    QRegularExpression FEngine;
    std::vector<detail::TCompiledMask> FMasks;
};

// The filter's setting for display: "All files" when off, else "only %s" / "all except %s" with the filter
// string, behind "RE: " in regular-expression mode.
QString FilterDescription(const TTextFilter& AFilter);

} // namespace ksmon
