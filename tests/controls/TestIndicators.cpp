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
        QPalette pal = Parent->palette();
        pal.setColor(QPalette::Window, QColor(0, 128, 0));
        Parent->setPalette(pal);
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
    const int tolerance = 8;
    return qAbs(Actual.red() - Expected.red()) <= tolerance && qAbs(Actual.green() - Expected.green()) <= tolerance &&
           qAbs(Actual.blue() - Expected.blue()) <= tolerance;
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
    TSpotIndicator lamp;
    QCOMPARE(lamp.size(), QSize(16, 16));
    QVERIFY(!lamp.Indicate());
    QCOMPARE(lamp.ColorOff(), QColor(Qt::white));
    QCOMPARE(lamp.ColorOn(), QColor(Qt::red));

    TLampFixture f({16, 16});
    QCOMPARE(f.Centre(), QColor(Qt::white));
}

void TestIndicators::centreFollowsStateAndEnabled()
{
    TLampFixture f;
    f.Lamp->SetIndicate(true);
    QCOMPARE(f.Centre(), QColor(Qt::red));

    const QColor face = f.Lamp->palette().color(QPalette::Active, QPalette::Button);
    QVERIFY(face != QColor(Qt::red) && face != QColor(Qt::white));
    f.Lamp->setEnabled(false);
    QCOMPARE(f.Centre(), face);
    f.Lamp->SetIndicate(false);
    QCOMPARE(f.Centre(), face);

    f.Lamp->setEnabled(true);
    QCOMPARE(f.Centre(), QColor(Qt::white));
    f.Lamp->SetColorOff(QColor(0, 0, 255));
    QCOMPARE(f.Centre(), QColor(0, 0, 255));
}

void TestIndicators::ringColours()
{
    TLampFixture f;
    f.Lamp->SetIndicate(true);
    // The ring between the outer edge and the centre disc is white; the top edge grey, the bottom edge silver.
    QVERIFY2(Near(f.At(13, 2), Qt::white), qPrintable(f.At(13, 2).name()));
    QVERIFY2(Near(f.At(13, 0), QColor(128, 128, 128)), qPrintable(f.At(13, 0).name()));
    QVERIFY2(Near(f.At(13, 25), QColor(192, 192, 192)), qPrintable(f.At(13, 25).name()));
    // The corners of the square lie outside the circle and show the parent.
    QCOMPARE(f.At(0, 0), QColor(0, 128, 0));
    QCOMPARE(f.At(25, 25), QColor(0, 128, 0));
}

void TestIndicators::wideControlLeavesRightPartUndrawn()
{
    TLampFixture f({40, 26});
    f.Lamp->SetIndicate(true);
    QCOMPARE(f.Centre(), QColor(Qt::red));
    for (int x = 27; x < 40; ++x) {
        for (int y = 0; y < 26; y += 5)
            QCOMPARE(f.At(x, y), QColor(0, 128, 0));
    }
}

void TestIndicators::clickSignals()
{
    TLampFixture f;
    f.Parent->show();
    QSignalSpy clicks(f.Lamp, &TCustomIndicator::clicked);
    QSignalSpy doubles(f.Lamp, &TCustomIndicator::doubleClicked);
    QTest::mouseClick(f.Lamp, Qt::LeftButton, {}, QPoint(13, 13));
    QCOMPARE(clicks.count(), 1);
    QTest::mouseDClick(f.Lamp, Qt::LeftButton, {}, QPoint(13, 13));
    QCOMPARE(doubles.count(), 1);
}

// With KSMON_SAVE_IMAGES=<folder> set, writes the lamp's states as PNG files there for a look by eye.
void TestIndicators::saveImages()
{
    const QString folder = qEnvironmentVariable("KSMON_SAVE_IMAGES");
    if (folder.isEmpty())
        QSKIP("KSMON_SAVE_IMAGES not set");
    TLampFixture f({40, 26});
    f.Image().scaled(400, 240).save(folder + QStringLiteral("/lamp-off.png"));
    f.Lamp->SetIndicate(true);
    f.Image().scaled(400, 240).save(folder + QStringLiteral("/lamp-on.png"));
    f.Lamp->setEnabled(false);
    f.Image().scaled(400, 240).save(folder + QStringLiteral("/lamp-disabled.png"));
}

QTEST_MAIN(TestIndicators)
#include "TestIndicators.moc"
