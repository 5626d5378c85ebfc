#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace ksmon
{

class TAnchorLayout;

// A small modal window with a title and a multi-line text beside an information picture, a Close button and,
// if asked for, a second button ("Open desktop") whose answer is Yes. It is centred, or anchored with its
// top-left or bottom-right corner at a screen point, and kept inside the work area. Its texts are the main
// window's (default text domain). GUI thread only; ShowInfo creates, runs and frees it.
class TShowInfoDialog final : public QDialog
{
    Q_OBJECT

  public:
    explicit TShowInfoDialog(QWidget* Parent = nullptr);

    // Shows the window modally; true exactly when the user pressed btOpen.
    bool
    Execute(const QString& Titel, const QString& InfoText, const QPoint& APos, bool ABottomRight, bool AShowDesktopBtn);

    // The designed client width, after translation.
    int DefaultWidth = 0;

    QWidget* pnTop = nullptr;
    QLabel* imInfo = nullptr;
    QLabel* laInfo = nullptr;
    QWidget* pnBottom = nullptr;
    QPushButton* btClose = nullptr;
    QPushButton* btOpen = nullptr;

  protected:
    void showEvent(QShowEvent* Event) override;

  private:
    void FormCreate();
    // Puts the window where Execute was asked to, for its present frame.
    void Place();

    TAnchorLayout* FLayout = nullptr;
    QPoint FPos;
    bool FBottomRight = false;
};

// Creates the information window, runs Execute and frees it. True when the user chose to open the program.
bool ShowInfo(
    const QString& Titel, const QString& InfoText, const QPoint& APos, bool ABottomRight, bool AShowDesktopBtn);
// True while ShowInfo's window is on screen.
bool InfoDialogShown();

} // namespace ksmon
