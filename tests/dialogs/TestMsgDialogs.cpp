/*
 * Exercises the message, confirmation and file dialog functions together with their placement,
 * history and list helpers. init calls ResetDialogTest before each case. SetNextDialogAnswer
 * queues answers, which the dialog functions take in order, marking the TDialogRecord as Answered;
 * DialogCount and LastDialog then show what each short form passed on. With no answer queued a
 * real QMessageBox or file dialog appears, and TModalDriver drives it to check placement
 * (FitToWorkArea, detail::ChooseScreen), size, Escape and timed closing. The remaining cases check
 * ConvertFileFilter, the control-corner helpers, ReadHistory, WriteHistory, AddToHistory and
 * FreeListObjects.
 */
#include "dialogs/MsgDialogs.h"
#include "storage/FileUtils.h"
#include "support/ModalDriver.h"

#include <QAbstractButton>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace ksmon;

namespace
{
// Which short form a row of the default-button table calls.
enum TForm
{
    fmInfoPos,
    fmInfoCentred,
    fmErrorPosTitle,
    fmErrorPos,
    fmErrorTitle,
    fmErrorCentred,
    fmConfirmPosTitle,
    fmConfirmPosDefault,
    fmConfirmPosTitleDefault,
    fmConfirmCentred,
    fmMessageOkCancel,
    fmMessageYesNo,
    fmMessageAbortRetryIgnore
};

// This gives null when the dialog is not a QMessageBox, for example a file dialog.
QAbstractButton* BoxButton(QDialog* Dlg, QMessageBox::StandardButton B)
{
    auto* Box = qobject_cast<QMessageBox*>(Dlg);
    return Box ? Box->button(B) : nullptr;
}
} // namespace

class TestMsgDialogs final : public QObject
{
    Q_OBJECT

  private slots:
    // Each case starts with no records and no queued answers, so DialogCount begins at 0.
    void init() { ResetDialogTest(); }

    void fitToWorkArea_data();
    void fitToWorkArea();
    void fitToWorkAreaUsesScreenWorkArea();
    void shortFormsPassKindButtonsAndDefault_data();
    void shortFormsPassKindButtonsAndDefault();
    void confirmIsTrueOnlyForYes_data();
    void confirmIsTrueOnlyForYes();
    void queuedAnswersAreTakenInOrder();
    void realConfirmDialogIsDrivenByClick();
    void realDialogPlacement_data();
    void realDialogPlacement();
    void chooseScreen_data();
    void chooseScreen();
    void centredDialogGoesToTheMainWindowOrTheCursor_data();
    void centredDialogGoesToTheMainWindowOrTheCursor();
    void longTitleWidensDialog();
    void closingWithoutButtonGivesCancel();
    void timedDialogClosesItselfWithOk();
    void timedDialogReturnsClickedButton();
    void fileDialogsTakeTheHook();
    void realOpenDialogCanBeCancelled();
    void convertFileFilter_data();
    void convertFileFilter();
    void controlCorners();
    void historyRoundTripThroughIniFile();
    void readHistoryMissingAndEmptySection();
    void writeHistoryWithoutEraseKeepsOldKeys();
    void addToHistory_data();
    void addToHistory();
    void freeListObjects();
};

void TestMsgDialogs::fitToWorkArea_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("window"); // asked top-left and size
    QTest::addColumn<QPoint>("expected");

    // Area A starts at the origin and is 800x760. A window that overflows is pulled back with a
    // 20-pixel margin at the right and 30 pixels at the bottom.
    const QRect A(0, 0, 800, 760);
    const QRect B(100, 50, 600, 400); // right 700, bottom 450
    QTest::newRow("inside") << A << QRect(10, 10, 200, 100) << QPoint(10, 10);
    // 600+200 = 800 and 660+100 = 760 touch the edges exactly and stay put; the margins apply only
    // once a window overflows.
    QTest::newRow("fits exactly") << A << QRect(600, 660, 200, 100) << QPoint(600, 660);
    // 601+200 = 801 is past 800, so X becomes 800-20-200 = 580.
    QTest::newRow("one over right") << A << QRect(601, 10, 200, 100) << QPoint(580, 10);
    // 661+100 = 761 is past 760, so Y becomes 760-30-100 = 630.
    QTest::newRow("one over bottom") << A << QRect(10, 661, 200, 100) << QPoint(10, 630);
    QTest::newRow("corner near bottom right") << A << QRect(790, 750, 200, 100) << QPoint(580, 630);
    // A negative X alone moves to the left edge plus 20, and Y is kept.
    QTest::newRow("only x negative") << A << QRect(-1, 300, 200, 100) << QPoint(20, 300);
    QTest::newRow("only y negative") << A << QRect(300, -1, 200, 100) << QPoint(300, 20);
    // A window 900 wide cannot fit and ends at the left edge plus 20; the taller row does the same
    // at the top.
    QTest::newRow("wider than area") << A << QRect(50, 10, 900, 100) << QPoint(20, 10);
    QTest::newRow("taller than area") << A << QRect(10, 50, 100, 900) << QPoint(10, 20);
    QTest::newRow("offset area inside") << B << QRect(150, 60, 100, 100) << QPoint(150, 60);
    // Area B's left edge is at 100, so X = 90 moves to 100+20 = 120.
    QTest::newRow("offset area left of it") << B << QRect(90, 60, 100, 100) << QPoint(120, 60);
    // 650+100 = 750 is past B's right edge at 700, so X = 700-20-100 = 580.
    QTest::newRow("offset area over right") << B << QRect(650, 60, 100, 100) << QPoint(580, 60);
    // 400+100 = 500 is past B's bottom at 450, so Y = 450-30-100 = 320.
    QTest::newRow("offset area over bottom") << B << QRect(150, 400, 100, 100) << QPoint(150, 320);
    // Above B's top at 50, Y becomes 50+20 = 70: the top margin is 20, not the 30 used at the
    // bottom.
    QTest::newRow("offset area above it") << B << QRect(150, 10, 100, 100) << QPoint(150, 70);
}

void TestMsgDialogs::fitToWorkArea()
{
    QFETCH(QRect, area);
    QFETCH(QRect, window);
    QFETCH(QPoint, expected);
    int X = window.x();
    int Y = window.y();
    FitToWorkArea(X, Y, window.width(), window.height(), area);
    QCOMPARE(QPoint(X, Y), expected);
}

void TestMsgDialogs::fitToWorkAreaUsesScreenWorkArea()
{
    const QRect R = QGuiApplication::primaryScreen()->availableGeometry();
    // R.right()+1 is the first pixel past the area, so starting 10 pixels inside makes the 100x50
    // window overflow on both axes.
    int X = R.right() + 1 - 10;
    int Y = R.bottom() + 1 - 10;
    // Without an area argument, the work area of the screen is used.
    FitToWorkArea(X, Y, 100, 50);
    // The window ends 20 pixels short of the right edge and 30 short of the bottom, the same
    // margins as in the table.
    QCOMPARE(X + 100, R.x() + R.width() - 20);
    QCOMPARE(Y + 50, R.y() + R.height() - 30);
    // A point far outside every screen is pulled onto the nearest one.
    X = -5000;
    Y = 100;
    FitToWorkArea(X, Y, 100, 50);
    QCOMPARE(X, R.x() + 20);
}

void TestMsgDialogs::shortFormsPassKindButtonsAndDefault_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QPoint>("pos");

    // DlgButtons packs a set of buttons into the integer that the record stores.
    const int Ok = DlgButtons({mbOK});
    const int YesNo = DlgButtons({mbYes, mbNo});
    const QPoint P(30, 40);
    const QString T = QStringLiteral("Title");
    QTest::newRow("info at pos") << int(fmInfoPos) << int(mtInformation) << Ok << int(mbOK) << T << P;
    // Forms without a point record CenterPos, and forms without a title record an empty one.
    QTest::newRow("info centred") << int(fmInfoCentred) << int(mtInformation) << Ok << int(mbOK) << QString()
                                  << CenterPos;
    QTest::newRow("error pos title") << int(fmErrorPosTitle) << int(mtError) << Ok << int(mbOK) << T << P;
    QTest::newRow("error pos") << int(fmErrorPos) << int(mtError) << Ok << int(mbOK) << QString() << P;
    QTest::newRow("error title") << int(fmErrorTitle) << int(mtError) << Ok << int(mbOK) << T << CenterPos;
    QTest::newRow("error centred") << int(fmErrorCentred) << int(mtError) << Ok << int(mbOK) << QString() << CenterPos;
    QTest::newRow("confirm pos title") << int(fmConfirmPosTitle) << int(mtConfirmation) << YesNo << int(mbYes) << T
                                       << P;
    // A default-button argument replaces Yes, which the confirmation forms otherwise use.
    QTest::newRow("confirm default no") << int(fmConfirmPosDefault) << int(mtConfirmation) << YesNo << int(mbNo)
                                        << QString() << P;
    QTest::newRow("confirm title default no")
        << int(fmConfirmPosTitleDefault) << int(mtConfirmation) << YesNo << int(mbNo) << T << P;
    QTest::newRow("confirm centred") << int(fmConfirmCentred) << int(mtConfirmation) << YesNo << int(mbYes) << T
                                     << CenterPos;
    QTest::newRow("message ok cancel") << int(fmMessageOkCancel) << int(mtWarning) << int(DlgButtons({mbOK, mbCancel}))
                                       << int(mbOK) << T << P;
    QTest::newRow("message yes no") << int(fmMessageYesNo) << int(mtWarning) << YesNo << int(mbYes) << T << P;
    // Abort, Retry and Ignore default to Retry.
    QTest::newRow("message abort retry ignore")
        << int(fmMessageAbortRetryIgnore) << int(mtWarning) << int(DlgButtons({mbAbort, mbRetry, mbIgnore}))
        << int(mbRetry) << T << P;
}

void TestMsgDialogs::shortFormsPassKindButtonsAndDefault()
{
    QFETCH(int, form);
    QFETCH(int, kind);
    QFETCH(int, buttons);
    QFETCH(int, defaultButton);
    QFETCH(QString, title);
    QFETCH(QPoint, pos);

    // The message contains non-ASCII letters, which must reach the record unchanged.
    const QString Msg = QStringLiteral("Grüße aus Köln");
    const QString T = QStringLiteral("Title");
    const QPoint P(30, 40);
    // The one queued OK answers whichever form runs, so no box appears.
    SetNextDialogAnswer(mrOk);
    switch (static_cast<TForm>(form)) {
    case fmInfoPos:
        // Only this form's return value is compared; for the others only the record is checked.
        QCOMPARE(InfoDialog(P, T, Msg, dmActiveForm), int(mrOk));
        break;
    case fmInfoCentred:
        InfoDialog(Msg, dmActiveForm);
        break;
    case fmErrorPosTitle:
        ErrorDialog(P, T, Msg, dmActiveForm);
        break;
    case fmErrorPos:
        ErrorDialog(P, Msg, dmActiveForm);
        break;
    case fmErrorTitle:
        ErrorDialog(T, Msg, dmActiveForm);
        break;
    case fmErrorCentred:
        ErrorDialog(Msg, dmActiveForm);
        break;
    case fmConfirmPosTitle:
        ConfirmDialog(P, T, Msg, dmActiveForm);
        break;
    case fmConfirmPosDefault:
        ConfirmDialog(P, Msg, mbNo, dmActiveForm);
        break;
    case fmConfirmPosTitleDefault:
        ConfirmDialog(P, T, Msg, mbNo, dmActiveForm);
        break;
    case fmConfirmCentred:
        ConfirmDialog(T, Msg, dmActiveForm);
        break;
    case fmMessageOkCancel:
        MessageDialog(T, Msg, mtWarning, DlgButtons({mbOK, mbCancel}), P, 0, dmActiveForm);
        break;
    case fmMessageYesNo:
        MessageDialog(T, Msg, mtWarning, DlgButtons({mbYes, mbNo}), P, 0, dmActiveForm);
        break;
    case fmMessageAbortRetryIgnore:
        MessageDialog(T, Msg, mtWarning, DlgButtons({mbAbort, mbRetry, mbIgnore}), P, 0, dmActiveForm);
        break;
    }
    QCOMPARE(DialogCount(), 1);
    const TDialogRecord& R = LastDialog();
    QVERIFY(R.Answered);
    QCOMPARE(R.Kind, dkMessage);
    QCOMPARE(int(R.DlgType), kind);
    QCOMPARE(int(R.Buttons), buttons);
    QCOMPARE(int(R.DefaultButton), defaultButton);
    QCOMPARE(R.Title, title);
    QCOMPARE(R.Msg, Msg);
    QCOMPARE(R.Pos, pos);
    // No short form sets a delay.
    QCOMPARE(R.Delay, 0);
}

void TestMsgDialogs::confirmIsTrueOnlyForYes_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("expected");
    QTest::newRow("yes") << int(mrYes) << true;
    QTest::newRow("no") << int(mrNo) << false;
    QTest::newRow("cancel") << int(mrCancel) << false;
    QTest::newRow("ok") << int(mrOk) << false;
}

void TestMsgDialogs::confirmIsTrueOnlyForYes()
{
    QFETCH(int, answer);
    QFETCH(bool, expected);
    SetNextDialogAnswer(answer);
    QCOMPARE(ConfirmDialog(QStringLiteral("T"), QStringLiteral("Sure?"), dmActiveForm), expected);
    // The record keeps the raw answer even though ConfirmDialog reduces it to a bool.
    QCOMPARE(LastDialog().Result, answer);
}

void TestMsgDialogs::queuedAnswersAreTakenInOrder()
{
    // Answers are used first in, first out: No for the first call, Yes for the second.
    SetNextDialogAnswer(mrNo);
    SetNextDialogAnswer(mrYes);
    QVERIFY(!ConfirmDialog(QString(), QStringLiteral("first"), dmActiveForm));
    QVERIFY(ConfirmDialog(QString(), QStringLiteral("second"), dmActiveForm));
    QCOMPARE(DialogCount(), 2);
    QCOMPARE(LastDialog().Msg, QStringLiteral("second"));
    ResetDialogTest();
    QCOMPARE(DialogCount(), 0);
    // After a reset, LastDialog gives an empty record instead of the old one.
    QCOMPARE(LastDialog().Msg, QString());
}

void TestMsgDialogs::realConfirmDialogIsDrivenByClick()
{
    bool DefaultWasYes = false;
    bool OnTop = false;
    QString Caption;
    QString Text;
    // No answer is queued, so a real QMessageBox appears and the callback answers it with No.
    TModalDriver Driver([&](QDialog* Dlg) {
        auto* Box = qobject_cast<QMessageBox*>(Dlg);
        QVERIFY(Box);
        // The box must default to Yes and carry the stay-on-top flag.
        DefaultWasYes = Box->defaultButton() == Box->button(QMessageBox::Yes);
        OnTop = Box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        Caption = Box->windowTitle();
        Text = Box->text();
        Box->button(QMessageBox::No)->click();
    });
    const bool Result =
        ConfirmDialog(QPoint(100, 100), QStringLiteral("Remove"), QStringLiteral("Remove <b>x</b>?"), dmActiveForm);
    QVERIFY(Driver.Ran());
    QVERIFY(!Result);
    QVERIFY(DefaultWasYes);
    QVERIFY(OnTop);
    QCOMPARE(Caption, QStringLiteral("Remove"));
    // The message is passed on as given, markup included.
    QCOMPARE(Text, QStringLiteral("Remove <b>x</b>?"));
    // Answered is false for a box ended by its own button, while Result still holds that button's
    // answer.
    QVERIFY(!LastDialog().Answered);
    QCOMPARE(LastDialog().Result, int(mrNo));
}

void TestMsgDialogs::realDialogPlacement_data()
{
    const QRect R = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QString>("check");
    QTest::newRow("centred") << CenterPos << QStringLiteral("centred");
    // Both coordinates negative means centred; only X negative puts X at the left edge plus 20 and
    // keeps Y.
    QTest::newRow("both negative") << QPoint(-5, -7) << QStringLiteral("centred");
    QTest::newRow("only x negative") << QPoint(-1, 300) << QStringLiteral("x20");
    // A point 10 pixels inside the bottom-right corner makes the box overflow, so it is pulled
    // back to the 20 and 30 pixel margins.
    QTest::newRow("near bottom right") << QPoint(R.x() + R.width() - 10, R.y() + R.height() - 10)
                                       << QStringLiteral("inside");
    QTest::newRow("plain") << QPoint(40, 50) << QStringLiteral("at");
}

void TestMsgDialogs::realDialogPlacement()
{
    QFETCH(QPoint, pos);
    QFETCH(QString, check);
    const QRect R = QGuiApplication::primaryScreen()->availableGeometry();
    // No window is active: a centred box goes to the screen under the cursor.
    QCursor::setPos(R.center());
    QRect Shown;
    TModalDriver Driver([&](QDialog* Dlg) {
        Shown = Dlg->frameGeometry();
        BoxButton(Dlg, QMessageBox::Ok)->click();
    });
    QCOMPARE(InfoDialog(pos, QStringLiteral("Where"), QStringLiteral("Here"), dmActiveForm), int(mrOk));
    QVERIFY(Driver.Ran());
    // The record's Placed must match the top-left of the frame actually shown.
    QCOMPARE(LastDialog().Placed, Shown.topLeft());
    if (check == QLatin1String("centred")) {
        QVERIFY(qAbs(Shown.center().x() - R.center().x()) <= 1);
        QVERIFY(qAbs(Shown.center().y() - R.center().y()) <= 1);
    } else if (check == QLatin1String("x20")) {
        QCOMPARE(Shown.topLeft(), QPoint(R.x() + 20, 300));
    } else if (check == QLatin1String("inside")) {
        QCOMPARE(Shown.x() + Shown.width(), R.x() + R.width() - 20);
        QCOMPARE(Shown.y() + Shown.height(), R.y() + R.height() - 30);
    } else {
        QCOMPARE(Shown.topLeft(), pos);
    }
}

// The screen tests run under a configuration with a left screen (primary) and a right one; with one screen they
// have nothing to tell apart.
namespace
{
QScreen* ScreenNamed(const QString& Name)
{
    // This returns the first screen with the given name, or null when none matches.
    for (QScreen* S : QGuiApplication::screens()) {
        if (S->name() == Name) {
            return S;
        }
    }
    return nullptr;
}

// A shown top-level window in the middle of the named screen; none for an empty name.
std::unique_ptr<QWidget> WindowOn(const QString& Name)
{
    QScreen* S = ScreenNamed(Name);
    if (!S) {
        // An empty or unknown name yields no window, which the rows use to mean that window is
        // absent.
        return nullptr;
    }
    auto W = std::make_unique<QWidget>();
    // A 200x100 window is centred on the named screen by moving half its size back from the
    // screen's centre.
    W->setGeometry(QRect(S->geometry().center() - QPoint(100, 50), QSize(200, 100)));
    W->show();
    return W;
}

QPoint CursorOn(const QString& Name)
{
    QScreen* S = ScreenNamed(Name);
    // The offset keeps the point inside the screen but off its exact centre; an unknown name such
    // as "outside" gives a point far from every screen.
    return S ? S->geometry().center() + QPoint(37, 11) : QPoint(-10000, -10000);
}
} // namespace

void TestMsgDialogs::chooseScreen_data()
{
    QTest::addColumn<int>("monitor");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("cursor"); // a screen, or "outside" every screen
    QTest::addColumn<QString>("expected");
    const QString L = QStringLiteral("left");
    const QString R = QStringLiteral("right");
    const QString None;
    // With dmActiveForm the rows show this order: active window, then main window, then the screen
    // under the cursor, then the primary screen.
    QTest::newRow("active window") << int(dmActiveForm) << R << L << L << R;
    QTest::newRow("no active: main window") << int(dmActiveForm) << None << R << L << R;
    QTest::newRow("no window: cursor") << int(dmActiveForm) << None << None << R << R;
    // dmMainForm ignores the active window, takes the main window, and falls back to the cursor
    // when there is no main window.
    QTest::newRow("main form, not the active one") << int(dmMainForm) << L << R << L << R;
    QTest::newRow("main form hidden: cursor") << int(dmMainForm) << R << None << R << R;
    QTest::newRow("main form hidden: cursor left") << int(dmMainForm) << R << None << L << L;
    QTest::newRow("cursor outside: primary") << int(dmActiveForm) << None << None << QStringLiteral("outside") << L;
    // dmPrimary and dmDesktop give the primary (left) screen here, even though the active window,
    // the main window and the cursor all point right.
    QTest::newRow("primary") << int(dmPrimary) << R << R << R << L;
    QTest::newRow("desktop") << int(dmDesktop) << R << R << R << L;
}

void TestMsgDialogs::chooseScreen()
{
    QFETCH(int, monitor);
    QFETCH(QString, active);
    QFETCH(QString, main);
    QFETCH(QString, cursor);
    QFETCH(QString, expected);
    if (QGuiApplication::screens().size() < 2) {
        QSKIP("needs two screens (run by the two-screen registration of this test)");
    }
    // The expected names hold only when the primary screen is the one named "left".
    QCOMPARE(QGuiApplication::primaryScreen()->name(), QStringLiteral("left"));
    const auto Active = WindowOn(active);
    const auto Main = WindowOn(main);
    // The cursor point is passed as an argument, so the real cursor is not moved here.
    const QScreen* S =
        detail::ChooseScreen(static_cast<TDefaultMonitor>(monitor), Active.get(), Main.get(), CursorOn(cursor));
    QVERIFY(S);
    QCOMPARE(S->name(), expected);
}

void TestMsgDialogs::centredDialogGoesToTheMainWindowOrTheCursor_data()
{
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("cursor");
    QTest::addColumn<QString>("expected");
    QTest::newRow("main window right, cursor left")
        << QStringLiteral("right") << QStringLiteral("left") << QStringLiteral("right");
    QTest::newRow("in the background, cursor right") << QString() << QStringLiteral("right") << QStringLiteral("right");
}

void TestMsgDialogs::centredDialogGoesToTheMainWindowOrTheCursor()
{
    QFETCH(QString, main);
    QFETCH(QString, cursor);
    QFETCH(QString, expected);
    if (QGuiApplication::screens().size() < 2) {
        QSKIP("needs two screens (run by the two-screen registration of this test)");
    }
    // The main window is a plain widget, not shown as active: the box is asked for with no window active.
    const auto Main = WindowOn(main);
    QCursor::setPos(CursorOn(cursor));
    QRect Shown;
    TModalDriver Driver([&](QDialog* Dlg) {
        Shown = Dlg->frameGeometry();
        BoxButton(Dlg, QMessageBox::Ok)->click();
    });
    // The message-only form uses CenterPos, so the box is centred on whichever screen is chosen.
    QCOMPARE(ErrorDialog(QStringLiteral("Somewhere"), dmActiveForm), int(mrOk));
    QVERIFY(Driver.Ran());
    // In the first row the main window on the right wins over the cursor on the left.
    const QRect Area = ScreenNamed(expected)->availableGeometry();
    QVERIFY2(qAbs(Shown.center().x() - Area.center().x()) <= 1 && qAbs(Shown.center().y() - Area.center().y()) <= 1,
             qPrintable(QStringLiteral("shown at %1,%2").arg(Shown.x()).arg(Shown.y())));
}

void TestMsgDialogs::longTitleWidensDialog()
{
    const QString Title = QStringLiteral("A rather long title for such a short message, with Ümlaut");
    int Width = 0;
    int Need = 0;
    int ShortWidth = 0;
    TModalDriver Driver([&](QDialog* Dlg) {
        Width = Dlg->width();
        // The box must be at least the title's advance plus 50 pixels wide, so the caption fits.
        Need = Dlg->fontMetrics().horizontalAdvance(Title) + 50;
        BoxButton(Dlg, QMessageBox::Ok)->click();
    });
    InfoDialog(CenterPos, Title, QStringLiteral("Hi"), dmActiveForm);
    QVERIFY(Driver.Ran());
    QVERIFY2(Width >= Need, qPrintable(QStringLiteral("%1 < %2").arg(Width).arg(Need)));

    TModalDriver Driver2([&](QDialog* Dlg) {
        ShortWidth = Dlg->width();
        BoxButton(Dlg, QMessageBox::Ok)->click();
    });
    InfoDialog(CenterPos, QStringLiteral("T"), QStringLiteral("Hi"), dmActiveForm);
    QVERIFY(Driver2.Ran());
    // The short title gives a narrower box, which shows that the width came from the title.
    QVERIFY(ShortWidth < Width);
}

void TestMsgDialogs::closingWithoutButtonGivesCancel()
{
    // Closing the window without pressing a button gives mrCancel, even for a box whose only
    // button is OK.
    TModalDriver Driver([](QDialog* Dlg) { Dlg->close(); });
    QCOMPARE(InfoDialog(QStringLiteral("Closed"), dmActiveForm), int(mrCancel));
    QVERIFY(Driver.Ran());

    // Escape answers with the box's escape button, as a click on it would: No for a question.
    TModalDriver Escape([](QDialog* Dlg) { QTest::keyClick(Dlg, Qt::Key_Escape); });
    QCOMPARE(MessageDialog(QString(), QStringLiteral("Esc"), mtConfirmation, DlgButtons({mbYes, mbNo}), CenterPos, 0,
                           dmActiveForm),
             int(mrNo));
    QVERIFY(Escape.Ran());
}

void TestMsgDialogs::timedDialogClosesItselfWithOk()
{
    QElapsedTimer Clock;
    Clock.start();
    // A delay of 1 and no driver: nobody answers, so the box must close by itself after about a
    // second and return mrOk, although its buttons are Yes and No.
    const int Result = MessageDialog(QStringLiteral("Timed"), QStringLiteral("Goes away"), mtWarning,
                                     DlgButtons({mbYes, mbNo}), CenterPos, 1, dmActiveForm);
    QCOMPARE(Result, int(mrOk));
    // The 900 ms lower bound leaves room for timer granularity.
    QVERIFY(Clock.elapsed() >= 900);
    QCOMPARE(LastDialog().Delay, 1);
    // The box is gone once the call returns.
    for (QWidget* W : QApplication::topLevelWidgets()) {
        QVERIFY(!(qobject_cast<QMessageBox*>(W) && W->isVisible()));
    }
}

void TestMsgDialogs::timedDialogReturnsClickedButton()
{
    bool Modal = true;
    TModalDriver Driver([&](QDialog* Dlg) {
        // A timed box is shown without modality; a click still ends it early with the clicked
        // answer.
        Modal = Dlg->isModal();
        BoxButton(Dlg, QMessageBox::Yes)->click();
    });
    const int Result = MessageDialog(QStringLiteral("Timed"), QStringLiteral("Answer me"), mtConfirmation,
                                     DlgButtons({mbYes, mbNo}), CenterPos, 60, dmActiveForm);
    QVERIFY(Driver.Ran());
    QCOMPARE(Result, int(mrYes));
    QVERIFY(!Modal);
}

void TestMsgDialogs::fileDialogsTakeTheHook()
{
    const QStringList Files{QStringLiteral("/tmp/ä.buj"), QStringLiteral("/tmp/b.buj")};
    // The queued answer carries the file list that the open dialog returns.
    SetNextDialogAnswer(mrOk, Files);
    QCOMPARE(ExecuteOpenDialog(nullptr, QStringLiteral("Open"), QStringLiteral("/tmp"),
                               QStringLiteral("Tasks|*.buj|all|*.*"), true),
             Files);
    QCOMPARE(LastDialog().Kind, dkOpenFile);
    QCOMPARE(LastDialog().Title, QStringLiteral("Open"));
    // For file dialogs the record's Msg holds the initial directory.
    QCOMPARE(LastDialog().Msg, QStringLiteral("/tmp"));
    SetNextDialogAnswer(mrCancel, Files);
    // Cancel gives an empty list even though files are queued with it.
    QVERIFY(ExecuteOpenDialog(nullptr, QString(), QString(), QString(), false).isEmpty());
    SetNextDialogAnswer(mrOk, {QStringLiteral("/tmp/out.txt")});
    // The save dialog returns the single queued file name.
    QCOMPARE(ExecuteSaveDialog(nullptr, QStringLiteral("Save"), QString(), QString(), QStringLiteral("txt")),
             QStringLiteral("/tmp/out.txt"));
    QCOMPARE(LastDialog().Kind, dkSaveFile);
    // All three calls are recorded, including the cancelled one.
    QCOMPARE(DialogCount(), 3);
}

void TestMsgDialogs::realOpenDialogCanBeCancelled()
{
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    QString Title;
    TModalDriver Driver([&](QDialog* Dlg) {
        Title = Dlg->windowTitle();
        // Rejecting the real dialog records mrCancel and makes the call return an empty list.
        Dlg->reject();
    });
    QVERIFY(
        ExecuteOpenDialog(nullptr, QStringLiteral("Pick"), Dir.path(), QStringLiteral("Tasks|*.buj"), true).isEmpty());
    QVERIFY(Driver.Ran());
    QCOMPARE(Title, QStringLiteral("Pick"));
    QCOMPARE(LastDialog().Result, int(mrCancel));
}

void TestMsgDialogs::convertFileFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two pairs") << QStringLiteral("Log files|*.log|all|*.*")
                               << QStringLiteral("Log files (*.log);;all (*.*)");
    QTest::newRow("several masks") << QStringLiteral("Text|*.txt;*.log") << QStringLiteral("Text (*.txt *.log)");
    QTest::newRow("empty") << QString() << QString();
    // A trailing name without masks is dropped.
    QTest::newRow("odd part dropped") << QStringLiteral("Text|*.txt|lonely") << QStringLiteral("Text (*.txt)");
}

void TestMsgDialogs::convertFileFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(ConvertFileFilter(filter), expected);
}

void TestMsgDialogs::controlCorners()
{
    QWidget Form;
    Form.setGeometry(100, 120, 300, 200);
    auto* Panel = new QWidget(&Form);
    Panel->setGeometry(10, 20, 200, 150);
    auto* Button = new QPushButton(Panel);
    Button->setGeometry(5, 7, 80, 25);
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    // The button's geometry is in Panel coordinates, so every corner is measured from Panel's
    // global origin.
    const QPoint Origin = Panel->mapToGlobal(QPoint(0, 0));
    // The offset is added to the corner: (5+30, 7+0).
    QCOMPARE(TopLeftPos(Button, QPoint(30, 0)), Origin + QPoint(5 + 30, 7));
    QCOMPARE(BottomLeftPos(Button), Origin + QPoint(5, 7 + 25));
    // The bottom-left corner is (x, y+height), here (5, 32), plus the offset (-100, 10).
    QCOMPARE(BottomLeftPos(Button, QPoint(-100, 10)), Origin + QPoint(5 - 100, 7 + 25 + 10));
    QCOMPARE(TopRightPos(Button), Origin + QPoint(5 + 80, 7));
    // A window has no parent to map through: its own position counts as screen position.
    QWidget Lone;
    Lone.setGeometry(50, 60, 70, 80);
    // Lone is never shown, and its pos stands in for its screen position.
    QCOMPARE(TopLeftPos(&Lone, QPoint(1, 2)), Lone.pos() + QPoint(1, 2));
    QCOMPARE(BottomLeftPos(&Lone), Lone.pos() + QPoint(0, 80));
    // CursorPos adds the offset to the current cursor position.
    QCOMPARE(CursorPos(QPoint(3, 4)), CursorPos() + QPoint(3, 4));
}

void TestMsgDialogs::historyRoundTripThroughIniFile()
{
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Name = Dir.filePath(QStringLiteral("Hist.ini"));
    QStringList List;
    for (int I = 0; I < 60; ++I) {
        // Entries with "=", quotes and umlauts check that values survive the ini format.
        List.append(QStringLiteral("Eintrag %1 ä=ö \"q\"").arg(I));
    }
    {
        auto Ini = TUnicodeIniFile::CreateForWrite(Name);
        // With an empty key name the keys are History0, History1 and so on, as the check of
        // History0 below shows.
        WriteHistory(*Ini, QStringLiteral("Texts"), QString(), true, List);
        // A limit of 3 writes only the first three entries under the "Item" keys.
        WriteHistory(*Ini, QStringLiteral("Other"), QStringLiteral("Item"), true, List, 3);
        Ini->UpdateFile();
    }
    auto Ini = TUnicodeIniFile::CreateForRead(Name);
    QCOMPARE(Ini->ReadString(QStringLiteral("Texts"), QStringLiteral("History0"), QString()), List.at(0));
    QStringList Back;
    ReadHistory(*Ini, QStringLiteral("Texts"), QString(), Back);
    // Reading without a count stops at DefaultHistCount, although 60 entries were written.
    QCOMPARE(Back.size(), DefaultHistCount);
    QCOMPARE(Back, List.mid(0, DefaultHistCount));
    // Asking for 10 from a section that holds 3 gives those 3.
    ReadHistory(*Ini, QStringLiteral("Other"), QStringLiteral("Item"), Back, 10);
    QCOMPARE(Back, List.mid(0, 3));
}

void TestMsgDialogs::readHistoryMissingAndEmptySection()
{
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Name = Dir.filePath(QStringLiteral("Hist.ini"));
    QFile F(Name);
    QVERIFY(F.open(QIODevice::WriteOnly));
    // The Gap section lacks History1 and has an empty History4; the Empty section has no keys.
    F.write("[Gap]\r\nHistory0=a\r\nHistory2=c\r\nHistory3=d\r\nHistory4=\r\n[Empty]\r\n");
    F.close();
    auto Ini = TUnicodeIniFile::CreateForRead(Name);
    QStringList List{QStringLiteral("kept")};
    ReadHistory(*Ini, QStringLiteral("Missing"), QString(), List);
    // A missing section leaves the list untouched.
    QCOMPARE(List, QStringList{QStringLiteral("kept")});
    ReadHistory(*Ini, QStringLiteral("Gap"), QString(), List);
    // Missing keys are skipped and the empty value is dropped, so a, c and d remain in order.
    QCOMPARE(List, (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));
    ReadHistory(*Ini, QStringLiteral("Empty"), QString(), List);
    // A section that exists but is empty clears the list.
    QVERIFY(List.isEmpty());
}

void TestMsgDialogs::writeHistoryWithoutEraseKeepsOldKeys()
{
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Name = Dir.filePath(QStringLiteral("Hist.ini"));
    auto Ini = TUnicodeIniFile::CreateForWrite(Name);
    WriteHistory(*Ini, QStringLiteral("H"), QString(), true,
                 {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    // Without erasing, only History0 is overwritten, and keys 1 and 2 from the first write remain.
    WriteHistory(*Ini, QStringLiteral("H"), QString(), false, {QStringLiteral("x")});
    QStringList List;
    ReadHistory(*Ini, QStringLiteral("H"), QString(), List);
    QCOMPARE(List, (QStringList{QStringLiteral("x"), QStringLiteral("2"), QStringLiteral("3")}));
    // Erasing first removes the old keys, so only "y" remains.
    WriteHistory(*Ini, QStringLiteral("H"), QString(), true, {QStringLiteral("y")});
    ReadHistory(*Ini, QStringLiteral("H"), QString(), List);
    QCOMPARE(List, QStringList{QStringLiteral("y")});
}

void TestMsgDialogs::addToHistory_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("maxCount");
    QTest::addColumn<QStringList>("expected");
    const QStringList Full{"a", "b", "c", "Dé", "e"};
    QTest::newRow("empty text") << Full << QString() << 5 << Full;
    // A new item goes to the top when there is room.
    QTest::newRow("new, room left") << QStringList{"a"} << QStringLiteral("n") << 5 << QStringList{"n", "a"};
    // With the list full at 5, the last entry drops to make room.
    QTest::newRow("new, list full") << Full << QStringLiteral("n") << 5 << QStringList{"n", "a", "b", "c", "Dé"};
    // A limit smaller than the list removes only one entry, not everything down to the limit.
    QTest::newRow("new, list over full") << Full << QStringLiteral("n") << 3 << QStringList{"n", "a", "b", "c", "Dé"};
    // Matching ignores case, é against É included: the stored "Dé" moves to the top, and the typed
    // spelling is not added.
    QTest::newRow("found at 3 of full list")
        << Full << QStringLiteral("dÉ") << 5 << QStringList{"Dé", "a", "b", "c", "e"};
    // An item that already matches the top entry leaves the list unchanged.
    QTest::newRow("found at top") << Full << QStringLiteral("A") << 5 << Full;
    // A limit of 0 still lets the item into an empty list.
    QTest::newRow("into empty list") << QStringList() << QStringLiteral("n") << 0 << QStringList{"n"};
}

void TestMsgDialogs::addToHistory()
{
    QFETCH(QStringList, list);
    QFETCH(QString, item);
    QFETCH(int, maxCount);
    QFETCH(QStringList, expected);
    AddToHistory(list, item, maxCount);
    QCOMPARE(list, expected);
}

void TestMsgDialogs::freeListObjects()
{
    TObjectStringList List;
    int Destroyed = 0;
    for (int I = 0; I < 3; ++I) {
        TStringObject Item;
        Item.Text = QString::number(I);
        // Item 1 has no object, so freeing must pass over a null one.
        if (I != 1) {
            Item.Object = std::make_unique<QObject>();
            connect(Item.Object.get(), &QObject::destroyed, this, [&Destroyed] { ++Destroyed; });
        }
        List.push_back(std::move(Item));
    }
    FreeListObjects(List);
    // Both objects are destroyed, while all three entries stay with their texts and null objects.
    QCOMPARE(Destroyed, 2);
    QCOMPARE(List.size(), size_t(3));
    for (const TStringObject& Item : List) {
        QVERIFY(!Item.Object);
    }
    QCOMPARE(List.at(2).Text, QStringLiteral("2"));
}

QTEST_MAIN(TestMsgDialogs)
#include "TestMsgDialogs.moc"
