#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace ksmon
{

class THistoryCombo;

// The setting of a file-name filter as the filter dialog edits it.
struct TFilterSetting
{
    int Mode = 0; // the filter's mode by its ordinal: 0 every text passes, 1 only matching, 2 only non-matching
    bool Regular = false;
    QString Filter;
};

// Applies an accepted setting to a copy of the caller's filter, taking the filter string too when WithFilter is
// true. Raises (any std::exception) when the string does not compile; the caller's filter is never touched here.
using TFilterApply = std::function<void(const TFilterSetting& Setting, bool WithFilter)>;

// Edits one file-name filter: its mode (all, matching, not matching), its filter string (masks joined by "|" or
// one regular expression) and, where the caller allows it, whether the string is a regular expression. The masks
// can be edited one by one in the list editor. Created, run and freed by ShowFilterDialog; GUI thread only.
class TFilterDialog final : public QDialog
{
    Q_OBJECT

  public:
    explicit TFilterDialog(QWidget* Parent = nullptr);

    // Loads the history of filter strings of the combo box (nothing when the file is missing or Section empty).
    void LoadFromIni(const QString& IniName, const QString& IniSection);
    // True when closed with an accepted OK; Apply has then taken the new setting. An OK whose filter string does not
    // compile keeps the dialog open with an error message.
    bool Execute(const QString& Titel,
                 const QString& Desc,
                 bool ShowRegular,
                 bool ShowListBtn,
                 const TFilterSetting& Setting,
                 TFilterApply Apply);

    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QGroupBox* gbFilter = nullptr;
    QRadioButton* NoMaskBtn = nullptr;
    QRadioButton* IncMaskBtn = nullptr;
    QRadioButton* ExcMaskBtn = nullptr;
    QLabel* lbMask = nullptr;
    THistoryCombo* cbxFilter = nullptr;
    QCheckBox* RegExpCB = nullptr;
    QPushButton* btnEditMask = nullptr;

  public slots:
    void done(int Result) override;

  protected:
    void showEvent(QShowEvent* Event) override;

  private:
    void FormCreate();
    void FormShow();
    // False keeps the dialog open.
    bool FormCloseQuery();
    void NoMaskBtnClick();
    void RegExpCBClick();
    void btnEditMaskClick();

    TFilterApply FApply;
    // The combo box shows "*" for "All"; FCoveredText is what it showed before.
    bool FShowsMatchAll = false;
    QString FCoveredText;
};

namespace detail
{
bool RunFilterDialog(const QString& Titel,
                     const QString& Desc,
                     bool ShowRegular,
                     bool ShowListBtn,
                     const TFilterSetting& Setting,
                     const TFilterApply& Apply);
} // namespace detail

// Edits Filter in the filter dialog; Filter changes only when the dialog is closed with an accepted OK.
//
// The dialog works on any filter type that offers Mode()/SetMode() (an enumeration with the ordinals above),
// Regular()/SetRegular(), Filter()/SetFilter() (raising on a string that does not compile) and copies as a value:
// TTextFilter does. The filter library stays out of this folder's dependencies that way.
template <class TFilter>
bool ShowFilterDialog(const QString& Titel, const QString& Desc, bool ShowRegular, bool ShowListBtn, TFilter& Filter)
{
    using TMode = decltype(Filter.Mode());
    std::optional<TFilter> Edited;
    const TFilterSetting Setting{static_cast<int>(Filter.Mode()), Filter.Regular(), Filter.Filter()};
    const TFilterApply Apply = [&Filter, &Edited](const TFilterSetting& New, bool WithFilter) {
        TFilter Copy = Filter;
        Copy.SetRegular(New.Regular);
        Copy.SetMode(static_cast<TMode>(New.Mode));
        if (WithFilter) {
            Copy.SetFilter(New.Filter);
        }
        Edited = std::move(Copy);
    };
    if (!detail::RunFilterDialog(Titel, Desc, ShowRegular, ShowListBtn, Setting, Apply) || !Edited) {
        return false;
    }
    Filter = std::move(*Edited);
    return true;
}

// The INI file and section of the filter history (both empty: the history lives as long as one dialog).
void SetFilterHistoryIni(const QString& IniName, const QString& IniSection);

} // namespace ksmon
