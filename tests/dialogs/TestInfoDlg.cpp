/*
 * Exercises the information dialog opened by ShowInfo: where it appears on the primary screen's
 * work area, how its size follows the text, and which answer each button or key gives. Each case
 * first creates a TModalDriver whose callback receives the dialog while it runs, records its
 * geometry or presses a button or key, and ends it. The case then calls ShowInfo, checks Ran() to
 * be sure the callback really saw a dialog, and compares what it recorded.
 */
#include "dialogs/InfoDlg.h"
#include "support/ModalDriver.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace ksmon;

class TestInfoDlg final : public QObject
{
    Q_OBJECT

  private slots:
    void placement_data();
    void placement();
    void sizeFollowsTheText();
    void answers_data();
    void answers();
};

void TestInfoDlg::placement_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("bottomRight");
    QTest::addColumn<QString>("expected"); // "centre", "bottom-right", "top-left", "inside"
    // The rows are built from the live work area, so the anchor points lie inside it whatever the
    // screen size; the last row puts the anchor only 10 pixels from the bottom-right corner, where
    // the dialog cannot fit without being moved.
    const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
    // A negative position asks for centring, and the second row shows that the bottom-right flag
    // then has no effect.
    QTest::newRow("centred") << QPoint(-1, -1) << false << "centre";
    QTest::newRow("centred, bottom-right ignored") << QPoint(-1, -1) << true << "centre";
    QTest::newRow("anchored by its bottom-right corner")
        << QPoint(Work.right() - 50, Work.bottom() - 50) << true << "bottom-right";
    QTest::newRow("anchored by its top-left corner")
        << QPoint(Work.left() + 40, Work.top() + 30) << false << "top-left";
    QTest::newRow("pulled inside the work area") << QPoint(Work.right() - 10, Work.bottom() - 10) << false << "inside";
}

void TestInfoDlg::placement()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, bottomRight);
    QFETCH(QString, expected);
    const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
    QRect Frame;
    // The frame geometry includes the window decoration, and every placement check below is made
    // on it rather than on the client area.
    TModalDriver Driver([&Frame](QDialog* Dialog) {
        Frame = Dialog->frameGeometry();
        Dialog->reject();
    });
    ShowInfo(QStringLiteral("Title"), QStringLiteral("A short text"), pos, bottomRight, true);
    QVERIFY(Driver.Ran());
    if (expected == QLatin1String("centre")) {
        // One pixel of slack allows for rounding when an odd size is halved.
        QVERIFY(qAbs(Frame.center().x() - Work.center().x()) <= 1);
        QVERIFY(qAbs(Frame.center().y() - Work.center().y()) <= 1);
    } else if (expected == QLatin1String("bottom-right")) {
        // Bottom-right anchoring puts pos on the pixel just past the frame's corner: a frame at
        // (100,200) sized 300x150 gives (400,350), while Frame.bottomRight() would give (399,349).
        QCOMPARE(Frame.topLeft() + QPoint(Frame.width(), Frame.height()), pos);
    } else if (expected == QLatin1String("top-left")) {
        QCOMPARE(Frame.topLeft(), pos);
    } else {
        // Only containment is checked here, not the exact amount of the shift.
        QVERIFY(Work.contains(Frame));
    }
}

void TestInfoDlg::sizeFollowsTheText()
{
    // A short text keeps the designed width; a long line widens it so that 20 pixels remain right of the text;
    // the height follows the lines.
    QSize Short;
    QSize Long;
    int LabelRight = 0;
    int LabelBottom = 0;
    TModalDriver First([&Short](QDialog* Dialog) {
        Short = Dialog->size();
        Dialog->reject();
    });
    ShowInfo(QStringLiteral("T"), QStringLiteral("x"), QPoint(-1, -1), false, false);
    QVERIFY(First.Ran());
    // The one-character text keeps the designed width of 384 pixels.
    QCOMPARE(Short.width(), 384);
    // A line of 120 W's is far wider than 384 pixels, and the two further lines make the text
    // taller.
    const QString Text = QString(120, QLatin1Char('W')) + QStringLiteral("\nsecond\nthird");
    TModalDriver Second([&](QDialog* Dialog) {
        Long = Dialog->size();
        auto* Info = static_cast<TShowInfoDialog*>(Dialog);
        // The label's rectangle is mapped into dialog coordinates; one is added to right() and
        // bottom() because QRect counts those edges inclusively.
        const QRect Label(Info->laInfo->mapTo(Info, QPoint(0, 0)), Info->laInfo->size());
        LabelRight = Label.right() + 1;
        LabelBottom = Label.bottom() + 1;
        Dialog->reject();
    });
    ShowInfo(QStringLiteral("T"), Text, QPoint(-1, -1), false, false);
    QVERIFY(Second.Ran());
    // The widened dialog leaves exactly 20 pixels between the label's right edge and its own.
    QCOMPARE(Long.width(), LabelRight + 20);
    // The height is the label's bottom plus a fixed 15 and 51 pixels, so it grows only with the
    // label.
    QCOMPARE(Long.height(), LabelBottom + 15 + 51);
    // This lower bound shows that the three lines of text, and not only the fixed parts, set the
    // height.
    QVERIFY(Long.height() > 51 + 25 + 3 * 10);
}

void TestInfoDlg::answers_data()
{
    QTest::addColumn<bool>("openButton");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("result");
    // Only the open button gives true; Close, Escape and Enter all give false, even when the open
    // button is present.
    QTest::newRow("open desktop") << true << "open" << true;
    QTest::newRow("close") << true << "close" << false;
    QTest::newRow("escape") << true << "escape" << false;
    QTest::newRow("enter") << true << "enter" << false;
    QTest::newRow("no open button, enter") << false << "enter" << false;
}

void TestInfoDlg::answers()
{
    QFETCH(bool, openButton);
    QFETCH(QString, action);
    QFETCH(bool, result);
    bool OpenShown = false;
    TModalDriver Driver([&](QDialog* Dialog) {
        auto* Info = static_cast<TShowInfoDialog*>(Dialog);
        OpenShown = Info->btOpen->isVisible();
        if (action == QLatin1String("open")) {
            Info->btOpen->click();
        } else if (action == QLatin1String("close")) {
            Info->btClose->click();
        } else {
            QTest::keyClick(Dialog, action == QLatin1String("escape") ? Qt::Key_Escape : Qt::Key_Return);
        }
    });
    // The last argument decides whether the open button is shown, which the callback records in
    // OpenShown.
    QCOMPARE(ShowInfo(QStringLiteral("T"), QStringLiteral("text"), QPoint(-1, -1), false, openButton), result);
    QVERIFY(Driver.Ran());
    QCOMPARE(OpenShown, openButton);
    // Whatever ended the dialog, none may still count as shown once ShowInfo has returned.
    QVERIFY(!InfoDialogShown());
}

QTEST_MAIN(TestInfoDlg)
#include "TestInfoDlg.moc"
