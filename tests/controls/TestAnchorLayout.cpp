#include "controls/AnchorLayout.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using ksmon::TAnchorLayout;

namespace
{

constexpr int L = TAnchorLayout::akLeft;
constexpr int T = TAnchorLayout::akTop;
constexpr int R = TAnchorLayout::akRight;
constexpr int B = TAnchorLayout::akBottom;

} // namespace

class TestAnchorLayout final : public QObject
{
    Q_OBJECT

  private slots:
    void anchorsFollowTheParent_data();
    void anchorsFollowTheParent();
    void minimumKeepsWidgetsApart_data();
    void minimumKeepsWidgetsApart();
    void contentsWiden();
    void placesCountFromTheParentsCorner();
};

void TestAnchorLayout::anchorsFollowTheParent_data()
{
    QTest::addColumn<int>("anchors");
    QTest::addColumn<QRect>("placed");
    // Designed at (20, 30, 40, 10) in a 200 x 100 parent that grows by 50 x 30.
    QTest::newRow("top left") << (L | T) << QRect(20, 30, 40, 10);
    QTest::newRow("right") << (T | R) << QRect(70, 30, 40, 10);
    QTest::newRow("left and right") << (L | T | R) << QRect(20, 30, 90, 10);
    QTest::newRow("bottom") << (L | B) << QRect(20, 60, 40, 10);
    QTest::newRow("all four") << (L | T | R | B) << QRect(20, 30, 90, 40);
    QTest::newRow("right and bottom") << (R | B) << QRect(70, 60, 40, 10);
}

void TestAnchorLayout::anchorsFollowTheParent()
{
    QFETCH(int, anchors);
    QFETCH(QRect, placed);
    QWidget Form;
    auto* Layout = new TAnchorLayout(&Form, {200, 100});
    auto* Box = Layout->Add(new QWidget(&Form), {20, 30, 40, 10}, anchors);
    Form.resize(200, 100);
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    QCOMPARE(Box->geometry(), QRect(20, 30, 40, 10));
    Form.resize(250, 130);
    QTRY_COMPARE(Box->geometry(), placed);
    Form.resize(200, 100);
    QTRY_COMPARE(Box->geometry(), QRect(20, 30, 40, 10));
}

void TestAnchorLayout::minimumKeepsWidgetsApart_data()
{
    QTest::addColumn<int>("buttonAnchors");
    QTest::addColumn<int>("buttonTop");
    QTest::addColumn<bool>("shrinks");
    QTest::newRow("moving button beside a short text") << (T | R) << 10 << true;
    QTest::newRow("button in another row") << (T | R) << 60 << true;
    QTest::newRow("button that stays") << (L | T) << 10 << false;
    QTest::newRow("button that stays, another row") << (L | T) << 60 << false;
}

void TestAnchorLayout::minimumKeepsWidgetsApart()
{
    QFETCH(int, buttonAnchors);
    QFETCH(int, buttonTop);
    QFETCH(bool, shrinks);
    QWidget Form;
    auto* Layout = new TAnchorLayout(&Form, {400, 100});
    // A label designed much wider than its text: only the text needs room.
    auto* Text = Layout->Add(new QLabel(QStringLiteral("Short"), &Form), {10, 10, 250, 20});
    auto* Button = Layout->Add(new QPushButton(QStringLiteral("Go"), &Form), {300, buttonTop, 80, 20}, buttonAnchors);
    const int TextEnd = 10 + std::min(250, Text->sizeHint().width());
    const QSize Min = Layout->minimumSize();
    if (!shrinks) {
        // It stays where it is: the parent keeps it inside.
        QCOMPARE(Min.width(), 380);
    } else if (buttonTop == 10) {
        QCOMPARE(Min.width(), 400 - (300 - TextEnd - TAnchorLayout::Spacing));
    } else {
        // Nothing beside it: it may move as far as the parent's left edge.
        QCOMPARE(Min.width(), 400 - 300);
    }
    // Nothing moves up or down: the lowest widget sets the height.
    QCOMPARE(Min.height(), buttonTop + 20);
    Form.resize(Min);
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    QTRY_COMPARE(Form.size(), Min);
    if (buttonTop == 10) {
        QVERIFY(Button->x() >= TextEnd + TAnchorLayout::Spacing);
    }
    QVERIFY(Button->x() >= 0);
}

void TestAnchorLayout::contentsWiden()
{
    QWidget Form;
    auto* Layout = new TAnchorLayout(&Form, {300, 60});
    auto* Caption = Layout->Add(new QLabel(&Form), {10, 5, 40, 13}, L | T, TAnchorLayout::ftText);
    auto* Units = Layout->Add(new QComboBox(&Form), {200, 30, 40, 21}, L | T, TAnchorLayout::ftWidth);
    Units->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Caption->setText(QStringLiteral("A caption that a translation made much longer"));
    Units->addItems({QStringLiteral("a unit with a very, very long name"), QStringLiteral("s")});
    Layout->FitContents();
    QVERIFY(Caption->width() >= Caption->sizeHint().width());
    QCOMPARE(Layout->Designed(Caption).topLeft(), QPoint(10, 5));
    // The list grows, but keeps its distance to the right edge.
    QCOMPARE(Units->geometry().right() + 1, 300 - TAnchorLayout::Spacing);
    // A short text never makes it smaller than designed.
    Caption->setText(QStringLiteral("x"));
    Layout->FitContents();
    QCOMPARE(Caption->width(), 40);
}

void TestAnchorLayout::placesCountFromTheParentsCorner()
{
    // A group box draws its title inside its rectangle; the designed places already leave room for it.
    QWidget Form;
    auto* Layout = new TAnchorLayout(&Form, {200, 150});
    auto* Group = Layout->Add(new QGroupBox(QStringLiteral("Title"), &Form), {10, 10, 180, 130});
    auto* Inner = new TAnchorLayout(Group, {180, 130});
    auto* Box = Inner->Add(new QWidget(Group), {15, 20, 100, 17});
    Form.resize(200, 150);
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    QCOMPARE(Box->geometry(), QRect(15, 20, 100, 17));
}

QTEST_MAIN(TestAnchorLayout)
#include "TestAnchorLayout.moc"
