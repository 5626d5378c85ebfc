#include "controls/Indicators.h"

#include <QImage>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace ksmon;

namespace
{

// The lamp on a parent with a background colour that the lamp never uses, rendered as the user sees it.
struct TLampFixture
{
    std::unique_ptr<QWidget> Parent = std::make_unique<QWidget>();
    TSpotIndicator* Lamp = new TSpotIndicator(Parent.get());

    explicit TLampFixture(QSize Size = {26, 26})
    {
        QPalette Pal = Parent->palette();
        Pal.setColor(QPalette::Window, QColor(0, 128, 0));
        Parent->setPalette(Pal);
        Parent->setAutoFillBackground(true);
        Parent->resize(100, 60);
        Lamp->setObjectName(QStringLiteral("siChange"));
        Lamp->setGeometry(QRect(QPoint(10, 10), Size));
    }
    QImage Image() const { return Parent->grab().toImage(); }
    QColor At(int X, int Y) const { return Image().pixelColor(10 + X, 10 + Y); }
    QColor Centre() const { return At(Lamp->height() / 2, Lamp->height() / 2); }
};

// Edge pixels of the circles are blended by antialiasing; the colour is right when it is within a few steps.
bool Near(const QColor& Actual, const QColor& Expected)
{
    const int Tolerance = 8;
    return qAbs(Actual.red() - Expected.red()) <= Tolerance && qAbs(Actual.green() - Expected.green()) <= Tolerance &&
           qAbs(Actual.blue() - Expected.blue()) <= Tolerance;
}

} // namespace

class TestIndicators : public QObject
{
    Q_OBJECT

  private slots:
    void newLampIsOffAndWhite();
    void centreFollowsStateAndEnabled();
    void ringColours();
    void wideControlLeavesRightPartUndrawn();
    void clickSignals();
    void saveImages();
};

void TestIndicators::newLampIsOffAndWhite()
{
    TSpotIndicator Lamp;
    QCOMPARE(Lamp.size(), QSize(16, 16));
    QVERIFY(!Lamp.Indicate());
    QCOMPARE(Lamp.ColorOff(), QColor(Qt::white));
    QCOMPARE(Lamp.ColorOn(), QColor(Qt::red));

    TLampFixture F({16, 16});
    QCOMPARE(F.Centre(), QColor(Qt::white));
}

void TestIndicators::centreFollowsStateAndEnabled()
{
    TLampFixture F;
    F.Lamp->SetIndicate(true);
    QCOMPARE(F.Centre(), QColor(Qt::red));

    const QColor Face = F.Lamp->palette().color(QPalette::Active, QPalette::Button);
    QVERIFY(Face != QColor(Qt::red) && Face != QColor(Qt::white));
    F.Lamp->setEnabled(false);
    QCOMPARE(F.Centre(), Face);
    F.Lamp->SetIndicate(false);
    QCOMPARE(F.Centre(), Face);

    F.Lamp->setEnabled(true);
    QCOMPARE(F.Centre(), QColor(Qt::white));
    F.Lamp->SetColorOff(QColor(0, 0, 255));
    QCOMPARE(F.Centre(), QColor(0, 0, 255));
}

void TestIndicators::ringColours()
{
    TLampFixture F;
    F.Lamp->SetIndicate(true);
    // The ring between the outer edge and the centre disc is white; the top edge grey, the bottom edge silver.
    QVERIFY2(Near(F.At(13, 2), Qt::white), qPrintable(F.At(13, 2).name()));
    QVERIFY2(Near(F.At(13, 0), QColor(128, 128, 128)), qPrintable(F.At(13, 0).name()));
    QVERIFY2(Near(F.At(13, 25), QColor(192, 192, 192)), qPrintable(F.At(13, 25).name()));
    // The corners of the square lie outside the circle and show the parent.
    QCOMPARE(F.At(0, 0), QColor(0, 128, 0));
    QCOMPARE(F.At(25, 25), QColor(0, 128, 0));
}

void TestIndicators::wideControlLeavesRightPartUndrawn()
{
    TLampFixture F({40, 26});
    F.Lamp->SetIndicate(true);
    QCOMPARE(F.Centre(), QColor(Qt::red));
    for (int X = 27; X < 40; ++X) {
        for (int Y = 0; Y < 26; Y += 5) {
            QCOMPARE(F.At(X, Y), QColor(0, 128, 0));
        }
    }
}

void TestIndicators::clickSignals()
{
    TLampFixture F;
    F.Parent->show();
    QSignalSpy Clicks(F.Lamp, &TCustomIndicator::clicked);
    QSignalSpy Doubles(F.Lamp, &TCustomIndicator::doubleClicked);
    QTest::mouseClick(F.Lamp, Qt::LeftButton, {}, QPoint(13, 13));
    QCOMPARE(Clicks.count(), 1);
    QTest::mouseDClick(F.Lamp, Qt::LeftButton, {}, QPoint(13, 13));
    QCOMPARE(Doubles.count(), 1);
}

// With KSMON_SAVE_IMAGES=<folder> set, writes the lamp's states as PNG files there for a look by eye.
void TestIndicators::saveImages()
{
    const QString Folder = qEnvironmentVariable("KSMON_SAVE_IMAGES");
    if (Folder.isEmpty()) {
        QSKIP("KSMON_SAVE_IMAGES not set");
    }
    TLampFixture F({40, 26});
    F.Image().scaled(400, 240).save(Folder + QStringLiteral("/lamp-off.png"));
    F.Lamp->SetIndicate(true);
    F.Image().scaled(400, 240).save(Folder + QStringLiteral("/lamp-on.png"));
    F.Lamp->setEnabled(false);
    F.Image().scaled(400, 240).save(Folder + QStringLiteral("/lamp-disabled.png"));
}

QTEST_MAIN(TestIndicators)
#include "TestIndicators.moc"
