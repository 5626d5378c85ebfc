#include "controls/NumberEd.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace ksmon;

namespace
{

// A window with the interval field of the main window, its up/down button and a second field to move the focus
// to; the error sound and the range message are counted instead of reaching the user.
struct TFormFixture
{
    std::unique_ptr<QWidget> Form = std::make_unique<QWidget>();
    TRangeEdit* reInterval = new TRangeEdit(Form.get());
    TNumUpDown* udInterval = new TNumUpDown(Form.get());
    QLineEdit* edOther = new QLineEdit(Form.get());
    int Beeps = 0;
    QStringList RangeMessages;

    TFormFixture()
    {
        SetErrorSoundHook([this]() { ++Beeps; });
        SetRangeErrorHandler([this](QWidget*, const EUserRangeError& e) { RangeMessages.append(e.Message()); });
        Form->resize(300, 100);
        reInterval->setObjectName(QStringLiteral("reInterval"));
        reInterval->setGeometry(120, 20, 41, 21);
        reInterval->SetAlignment(Qt::AlignRight);
        reInterval->SetGroupDigits(3);
        reInterval->SetRangeCheck(false);
        reInterval->SetMinValue(5);
        reInterval->SetMaxValue(60000);
        reInterval->SetValue(30);
        udInterval->setObjectName(QStringLiteral("udInterval"));
        udInterval->SetAlignButton(udLeft);
        udInterval->SetAssociate(reInterval);
        edOther->setObjectName(QStringLiteral("edOther"));
        edOther->setGeometry(200, 20, 60, 21);
    }
    ~TFormFixture()
    {
        SetErrorSoundHook({});
        SetRangeErrorHandler({});
    }
    bool Show()
    {
        Form->show();
        Form->activateWindow();
        return QTest::qWaitForWindowActive(Form.get());
    }
    // Enters the field by keyboard (the whole text gets selected), as a user tabbing into it.
    void Enter(QWidget* W)
    {
        if (W->hasFocus())
            Leave();
        W->setFocus(Qt::TabFocusReason);
    }
    void Leave() { edOther->setFocus(Qt::TabFocusReason); }
    // A 16-bit hexadecimal field with the prefix, showing $00FF.
    TNumberEdit* AddHexField()
    {
        auto* Hex = new TNumberEdit(Form.get());
        Hex->SetNumMode(nmHex);
        Hex->SetBits(16);
        Hex->SetValue(255);
        Hex->show();
        return Hex;
    }
};

} // namespace

class TestNumberEd : public QObject
{
    Q_OBJECT

  private slots:
    void newEdit();
    void writing_data();
    void writing();
    void reading_data();
    void reading();
    void typingDecimalRefusesLetters();
    void hexPrefixSwitchesInputBase();
    void hexFieldWithSelection();
    void editingKeysOfARealKeyboard_data();
    void editingKeysOfARealKeyboard();
    void pastedAndComposedText_data();
    void pastedAndComposedText();
    void rangeClampsOnLeaving();
    void rangeCheckKeepsFocus();
    void rangeMessages_data();
    void rangeMessages();
    void equalBoundsMeanNoRange();
    void upDownSitsBesideField();
    void upDownClickSteps();
    void upDownDragToOtherHalfDoesNotStep();
    void upDownAutoRepeat();
    void upDownKeys();
    void upDownAssociation();
    void upDownPainting();
    void saveImages();
};

void TestNumberEd::newEdit()
{
    TNumberEdit edit;
    QCOMPARE(edit.text(), QStringLiteral("0"));
    QCOMPARE(edit.Value(), qint64(0));
    QCOMPARE(edit.Bits(), 32);
    QVERIFY(edit.Prefix());
    QVERIFY(!edit.CheckError());
    TRangeEdit range;
    QCOMPARE(range.MinValue(), qint64(0));
    QCOMPARE(range.MaxValue(), qint64(100));
    QVERIFY(range.RangeCheck());
    TNumUpDown upDown;
    QCOMPARE(upDown.size(), QSize(16, 21));
    QCOMPARE(upDown.Increment(), 1);
    QCOMPARE(upDown.AlignButton(), udRight);
}

void TestNumberEd::writing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("prefix");
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("bytes");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("hex 16 bits") << int(nmHex) << 16 << 0 << true << 0 << false << qint64(255) << "$00FF";
    QTest::newRow("hex without prefix") << int(nmHex) << 16 << 0 << false << 0 << false << qint64(255) << "00FF";
    QTest::newRow("hex grouped") << int(nmHex) << 16 << 0 << true << 2 << false << qint64(255) << "$00 FF";
    QTest::newRow("hex bytes") << int(nmHex) << 16 << 0 << true << 0 << true << qint64(4660) << "$12_$34";
    QTest::newRow("bin 8 bits bytes") << int(nmBin) << 8 << 0 << true << 0 << true << qint64(5) << "!00000101";
    QTest::newRow("octal 32 bits") << int(nmOctal) << 32 << 0 << true << 0 << false << qint64(15) << "%00000000017";
    QTest::newRow("octal 8 bits") << int(nmOctal) << 8 << 0 << true << 0 << false << qint64(8) << "%010";
    QTest::newRow("zero dec 16 bits") << int(nmZeroDec) << 16 << 0 << true << 0 << false << qint64(42) << "00042";
    QTest::newRow("zero dec 8 bits") << int(nmZeroDec) << 8 << 0 << true << 0 << false << qint64(7) << "007";
    QTest::newRow("hex 8 bits") << int(nmHex) << 8 << 0 << true << 0 << false << qint64(10) << "$0A";
    QTest::newRow("explicit digits") << int(nmHex) << 32 << 3 << true << 0 << false << qint64(10) << "$00A";
    QTest::newRow("decimal grouped") << int(nmDecimal) << 32 << 0 << true << 3 << false << qint64(60000) << "60 000";
    QTest::newRow("decimal negative") << int(nmDecimal) << 32 << 0 << true << 3 << false << qint64(-1234) << "-1 234";
    QTest::newRow("decimal bytes") << int(nmDecimal) << 16 << 0 << true << 0 << true << qint64(258) << "  1_  2";
}

void TestNumberEd::writing()
{
    QFETCH(int, mode);
    QFETCH(int, bits);
    QFETCH(int, digits);
    QFETCH(bool, prefix);
    QFETCH(int, group);
    QFETCH(bool, bytes);
    QFETCH(qint64, value);
    QFETCH(QString, text);
    TNumberEdit edit;
    edit.SetValue(value);
    edit.SetNumMode(static_cast<TNumMode>(mode));
    edit.SetBits(bits);
    edit.SetDigits(digits);
    edit.SetPrefix(prefix);
    edit.SetGroupDigits(group);
    edit.SetBytes(bytes);
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.cursorPosition(), text.size());
    // Every written text reads back to its value (the bytes form too).
    QCOMPARE(edit.Value(), value);
    QVERIFY(!edit.CheckError());
}

void TestNumberEd::reading_data()
{
    QTest::addColumn<bool>("prefix");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("error");
    QTest::newRow("plus alone") << true << " + " << qint64(0) << false;
    QTest::newRow("minus alone") << true << "-" << qint64(0) << false;
    QTest::newRow("empty") << true << "" << qint64(0) << false;
    QTest::newRow("above 32 bits") << true << "3000000000" << qint64(0) << true;
    QTest::newRow("grouped decimal") << true << " 60 000 " << qint64(60000) << false;
    QTest::newRow("hex prefix") << true << "$1f" << qint64(31) << false;
    QTest::newRow("octal prefix") << true << "%17" << qint64(15) << false;
    QTest::newRow("binary prefix") << true << "!101" << qint64(5) << false;
    QTest::newRow("lone dollar") << true << "$" << qint64(0) << true;
    QTest::newRow("bad part counts as 0") << true << "$1_$G" << qint64(256) << true;
    QTest::newRow("prefix off reads decimal") << false << "$1F" << qint64(0) << true;
}

void TestNumberEd::reading()
{
    QFETCH(bool, prefix);
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QFETCH(bool, error);
    int beeps = 0;
    SetErrorSoundHook([&beeps]() { ++beeps; });
    TNumberEdit edit;
    edit.SetPrefix(prefix);
    edit.setText(text);
    QCOMPARE(edit.Value(), value);
    QCOMPARE(edit.CheckError(), error);
    QCOMPARE(beeps > 0, error);
    QCOMPARE(edit.text(), text);
    SetErrorSoundHook({});
}

void TestNumberEd::typingDecimalRefusesLetters()
{
    TFormFixture f;
    QVERIFY(f.Show());
    f.Enter(f.reInterval);
    QTest::keyClick(f.reInterval, Qt::Key_End);
    QTest::keyClicks(f.reInterval, QStringLiteral("5A"));
    QCOMPARE(f.reInterval->text(), QStringLiteral("305"));
    QCOMPARE(f.Beeps, 1);
}

void TestNumberEd::hexPrefixSwitchesInputBase()
{
    TFormFixture f;
    QVERIFY(f.Show());
    f.reInterval->SetMaxValue(0);
    f.reInterval->SetMinValue(0);
    f.reInterval->clear();
    f.Enter(f.reInterval);
    QTest::keyClick(f.reInterval, Qt::Key_Dollar, Qt::NoModifier);
    // The lone "$" cannot be read: its key release plays the error sound.
    QCOMPARE(f.Beeps, 1);
    QCOMPARE(f.reInterval->InputNumMode(), nmHex);
    QTest::keyClicks(f.reInterval, QStringLiteral("1F"));
    QCOMPARE(f.reInterval->text(), QStringLiteral("$1F"));
    QCOMPARE(f.Beeps, 1);
    f.Leave();
    QCOMPARE(f.reInterval->text(), QStringLiteral("31"));
    QCOMPARE(f.reInterval->Value(), qint64(31));
}

void TestNumberEd::hexFieldWithSelection()
{
    TFormFixture f;
    QVERIFY(f.Show());
    TNumberEdit* hex = f.AddHexField();

    // Entered with auto-select: the whole text is selected, so A would start a decimal text and is refused.
    f.Enter(hex);
    QCOMPARE(hex->selectedText(), QStringLiteral("$00FF"));
    QTest::keyClick(hex, Qt::Key_A);
    QCOMPARE(f.Beeps, 1);
    QCOMPARE(hex->text(), QStringLiteral("$00FF"));
    QTest::keyClicks(hex, QStringLiteral("$A"));
    QCOMPARE(hex->text(), QStringLiteral("$A"));
    // The release of "$" alone met a text that cannot be read yet.
    QCOMPARE(f.Beeps, 2);
    // With the text beginning with "$" and not wholly selected, letters are hex digits.
    QTest::keyClick(hex, Qt::Key_B);
    QCOMPARE(hex->text(), QStringLiteral("$Ab"));
    QCOMPARE(f.Beeps, 2);
    f.Leave();
    QCOMPARE(hex->text(), QStringLiteral("$00AB"));

    // Without the prefix, a hex field takes letters whatever is selected.
    hex->SetPrefix(false);
    f.Enter(hex);
    QVERIFY(hex->hasSelectedText());
    QTest::keyClicks(hex, QStringLiteral("c"));
    QCOMPARE(hex->text(), QStringLiteral("c"));
    QCOMPARE(f.Beeps, 2);
    f.Leave();
    QCOMPARE(hex->text(), QStringLiteral("000C"));
}

void TestNumberEd::editingKeysOfARealKeyboard_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("keyText"); // what an X server attaches to the key
    QTest::addColumn<QString>("expected");
    const int Del = Qt::Key_Delete;
    const int Back = Qt::Key_Backspace;
    const QString DelText(QChar(0x7f));
    const QString BackText(QChar(0x08));
    QTest::newRow("delete") << false << 0 << Del << DelText << "0";
    QTest::newRow("backspace") << false << 2 << Back << BackText << "3";
    QTest::newRow("delete, hex") << true << 1 << Del << DelText << "$0FF";
    QTest::newRow("backspace, hex") << true << 5 << Back << BackText << "$00F";
    QTest::newRow("delete without text") << false << 0 << Del << QString() << "0";
}

void TestNumberEd::editingKeysOfARealKeyboard()
{
    QFETCH(bool, hex);
    QFETCH(int, cursor);
    QFETCH(int, key);
    QFETCH(QString, keyText);
    QFETCH(QString, expected);
    TFormFixture f;
    QVERIFY(f.Show());
    TNumberEdit* Field = hex ? f.AddHexField() : f.reInterval;
    f.Enter(Field);
    Field->setCursorPosition(cursor);
    QTest::sendKeyEvent(QTest::Click, Field, static_cast<Qt::Key>(key), keyText, Qt::NoModifier);
    QCOMPARE(Field->text(), expected);
    QCOMPARE(f.Beeps, 0);
}

void TestNumberEd::pastedAndComposedText_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("cursor"); // -1: the whole text selected
    QTest::addColumn<bool>("paste"); // else an input method commits the text
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("beeps");
    QTest::newRow("paste digits") << false << "30" << 2 << true << "12"
                                  << "3012" << 0;
    QTest::newRow("paste a letter") << false << "30" << 2 << true << "1a"
                                    << "30" << 1;
    QTest::newRow("paste a control character") << false << "30" << 2 << true << QStringLiteral("4\x01") << "30" << 1;
    QTest::newRow("paste a line break inside") << false << "30" << 1 << true << "4\n5"
                                               << "30" << 1;
    QTest::newRow("paste a hex number over all") << false << "30" << -1 << true << "$1F"
                                                 << "$1F" << 0;
    QTest::newRow("paste a digit before the prefix") << false << "$1F" << 0 << true << "5"
                                                     << "$1F" << 1;
    QTest::newRow("paste hex letters into hex") << true << "$00FF" << 5 << true << "ab"
                                                << "$00FFab" << 0;
    QTest::newRow("paste a decimal sign into hex") << true << "$00FF" << 5 << true << "-1"
                                                   << "$00FF" << 1;
    QTest::newRow("input method digit") << false << "30" << 2 << false << "7"
                                        << "307" << 0;
    QTest::newRow("input method letter") << false << "30" << 2 << false << "x"
                                         << "30" << 1;
    QTest::newRow("input method wide digit") << false << "30" << 2 << false << QStringLiteral("\uFF17") << "30" << 1;
    QTest::newRow("input method delete character")
        << false << "30" << 0 << false << QStringLiteral("\x7f") << "30" << 1;
}

void TestNumberEd::pastedAndComposedText()
{
    QFETCH(bool, hex);
    QFETCH(QString, start);
    QFETCH(int, cursor);
    QFETCH(bool, paste);
    QFETCH(QString, insert);
    QFETCH(QString, expected);
    QFETCH(int, beeps);
    TFormFixture f;
    QVERIFY(f.Show());
    TNumberEdit* Field = hex ? f.AddHexField() : f.reInterval;
    f.Enter(Field);
    Field->setText(start);
    if (cursor >= 0)
        Field->setCursorPosition(cursor);
    else
        Field->selectAll();
    if (paste) {
        QGuiApplication::clipboard()->setText(insert);
        QTest::keyClick(Field, Qt::Key_V, Qt::ControlModifier);
    } else {
        QInputMethodEvent Commit;
        Commit.setCommitString(insert);
        QApplication::sendEvent(Field, &Commit);
    }
    QCOMPARE(Field->text(), expected);
    QCOMPARE(f.Beeps, beeps);
}

void TestNumberEd::rangeClampsOnLeaving()
{
    TFormFixture f;
    QVERIFY(f.Show());
    f.reInterval->SetValue(60000);
    f.reInterval->IncrementValue(1);
    QCOMPARE(f.reInterval->text(), QStringLiteral("60 000"));
    f.reInterval->SetValue(1);
    QCOMPARE(f.reInterval->text(), QStringLiteral("5"));

    f.Enter(f.reInterval);
    QTest::keyClicks(f.reInterval, QStringLiteral("70000"));
    QCOMPARE(f.reInterval->text(), QStringLiteral("70000"));
    f.Leave();
    QCOMPARE(f.reInterval->text(), QStringLiteral("60 000"));
    QCOMPARE(f.reInterval->Value(), qint64(60000));
    QVERIFY(!f.reInterval->RangeError());
    QVERIFY(f.RangeMessages.isEmpty());
    QVERIFY(f.edOther->hasFocus());
}

void TestNumberEd::rangeCheckKeepsFocus()
{
    TFormFixture f;
    QVERIFY(f.Show());
    f.reInterval->SetRangeCheck(true);
    QSignalSpy raised(f.reInterval, &TRangeEdit::rangeErrorRaised);
    f.Enter(f.reInterval);
    QTest::keyClicks(f.reInterval, QStringLiteral("70000"));
    f.Leave();
    QTRY_COMPARE(f.RangeMessages.size(), 1);
    QCOMPARE(f.RangeMessages.at(0), QStringLiteral("Range check error (5 .. 60000)"));
    QCOMPARE(raised.count(), 1);
    QVERIFY(f.reInterval->hasFocus());
    QVERIFY(f.reInterval->RangeError());
    QCOMPARE(f.Beeps, 1);
    // The text is kept for correcting, not clamped.
    QCOMPARE(f.reInterval->text(), QStringLiteral("70000"));

    // Switching to another window is no exit: no second message.
    f.reInterval->setFocus(Qt::OtherFocusReason);
    QFocusEvent deactivate(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(f.reInterval, &deactivate);
    QCoreApplication::processEvents();
    QCOMPARE(f.RangeMessages.size(), 1);

    // A corrected value leaves the field normally.
    f.reInterval->selectAll();
    QTest::keyClicks(f.reInterval, QStringLiteral("120"));
    f.Leave();
    QVERIFY(f.edOther->hasFocus());
    QVERIFY(!f.reInterval->RangeError());
    QCOMPARE(f.reInterval->text(), QStringLiteral("120"));
    QCOMPARE(f.RangeMessages.size(), 1);
}

void TestNumberEd::rangeMessages_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<QString>("message");
    QTest::newRow("decimal") << int(nmDecimal) << qint64(5) << qint64(60000) << "Range check error (5 .. 60000)";
    QTest::newRow("zero dec") << int(nmZeroDec) << qint64(-3) << qint64(7) << "Range check error (-3 .. 7)";
    QTest::newRow("hex") << int(nmHex) << qint64(0) << qint64(255) << "Range check error ($0 .. $FF)";
    QTest::newRow("hex negative") << int(nmHex) << qint64(-1) << qint64(1) << "Range check error ($FFFFFFFF .. $1)";
    QTest::newRow("octal") << int(nmOctal) << qint64(8) << qint64(63) << "Range check error (%10 .. %77)";
    QTest::newRow("binary") << int(nmBin) << qint64(1) << qint64(5) << "Range check error (!1 .. !101)";
}

void TestNumberEd::rangeMessages()
{
    QFETCH(int, mode);
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(QString, message);
    QCOMPARE(EUserRangeError(min, max, static_cast<TNumMode>(mode)).Message(), message);
}

void TestNumberEd::equalBoundsMeanNoRange()
{
    TRangeEdit edit;
    edit.SetMinValue(0);
    edit.SetMaxValue(0);
    edit.SetValue(-123456);
    QCOMPARE(edit.Value(), qint64(-123456));
    edit.SetValue(1000000);
    QCOMPARE(edit.Value(), qint64(1000000));
    // A new range clamps the present value at once.
    edit.SetMaxValue(100);
    QCOMPARE(edit.Value(), qint64(100));
}

void TestNumberEd::upDownSitsBesideField()
{
    TFormFixture f;
    QVERIFY(f.Show());
    QCOMPARE(f.udInterval->Associate(), f.reInterval);
    QCOMPARE(f.udInterval->geometry(), QRect(104, 20, 16, 21));
    f.udInterval->SetAlignButton(udRight);
    QCOMPARE(f.udInterval->geometry(), QRect(161, 20, 16, 21));
    // The button follows its field when the window moves or resizes it.
    f.reInterval->setGeometry(50, 30, 60, 25);
    QCOMPARE(f.udInterval->geometry(), QRect(110, 30, 16, 25));
    QCOMPARE(f.udInterval->UpRect(), QRect(0, 0, 16, 13));
    QCOMPARE(f.udInterval->DownRect(), QRect(0, 12, 16, 13));
}

void TestNumberEd::upDownClickSteps()
{
    TFormFixture f;
    QVERIFY(f.Show());
    f.udInterval->SetIncrement(5);
    QSignalSpy ups(f.udInterval, &TNumUpDown::UpClick);
    QSignalSpy downs(f.udInterval, &TNumUpDown::DownClick);

    QTest::mousePress(f.udInterval, Qt::LeftButton, {}, QPoint(8, 3));
    QCOMPARE(f.udInterval->UpState(), bsDown);
    QCOMPARE(f.reInterval->text(), QStringLiteral("30"));
    QTest::mouseRelease(f.udInterval, Qt::LeftButton, {}, QPoint(8, 3));
    QCOMPARE(f.reInterval->text(), QStringLiteral("35"));
    QCOMPARE(f.udInterval->UpState(), bsUp);
    QCOMPARE(ups.count(), 1);

    QTest::mouseClick(f.udInterval, Qt::LeftButton, {}, QPoint(8, 18));
    QTest::mouseClick(f.udInterval, Qt::LeftButton, {}, QPoint(8, 18));
    QCOMPARE(f.reInterval->text(), QStringLiteral("25"));
    QCOMPARE(downs.count(), 2);
    QCOMPARE(downs.at(0).at(0).value<TNumUpDown*>(), f.udInterval);

    // Stepping stops at the range.
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(f.udInterval, Qt::LeftButton, {}, QPoint(8, 18));
    QCOMPARE(f.reInterval->text(), QStringLiteral("5"));

    // A disabled button does nothing.
    f.udInterval->setEnabled(false);
    QTest::mouseClick(f.udInterval, Qt::LeftButton, {}, QPoint(8, 3));
    QCOMPARE(f.reInterval->text(), QStringLiteral("5"));
}

void TestNumberEd::upDownDragToOtherHalfDoesNotStep()
{
    TFormFixture f;
    QVERIFY(f.Show());
    QTest::mousePress(f.udInterval, Qt::LeftButton, {}, QPoint(8, 3));
    QTest::mouseMove(f.udInterval, QPoint(8, 18));
    QTest::mouseRelease(f.udInterval, Qt::LeftButton, {}, QPoint(8, 18));
    QCOMPARE(f.reInterval->text(), QStringLiteral("30"));
    QCOMPARE(f.udInterval->UpState(), bsUp);
    QCOMPARE(f.udInterval->DownState(), bsUp);
}

void TestNumberEd::upDownAutoRepeat()
{
    TFormFixture f;
    QVERIFY(f.Show());
    f.udInterval->SetRepeatIntervals(5, 5);
    QSignalSpy ups(f.udInterval, &TNumUpDown::UpClick);
    QTest::mousePress(f.udInterval, Qt::LeftButton, {}, QPoint(8, 3));
    QTRY_VERIFY_WITH_TIMEOUT(ups.count() >= 3, 5000);
    QTest::mouseRelease(f.udInterval, Qt::LeftButton, {}, QPoint(8, 3));
    const int steps = static_cast<int>(ups.count());
    // The release after a repeated hold adds no step of its own, and the repeat ends with it.
    QCOMPARE(f.reInterval->Value(), qint64(30 + steps));
    QSignalSpy later(f.udInterval, &TNumUpDown::UpClick);
    QVERIFY(!later.wait(50));
}

void TestNumberEd::upDownKeys()
{
    TFormFixture f;
    QVERIFY(f.Show());
    QCOMPARE(f.udInterval->focusPolicy(), Qt::NoFocus);
    f.udInterval->SetTabStop(true);
    f.udInterval->setFocus(Qt::TabFocusReason);
    QVERIFY(f.udInterval->hasFocus());
    QTest::keyClick(f.udInterval, Qt::Key_Plus);
    QTest::keyClick(f.udInterval, Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(f.reInterval->text(), QStringLiteral("32"));
    QTest::keyClick(f.udInterval, Qt::Key_Minus);
    QCOMPARE(f.reInterval->text(), QStringLiteral("31"));
}

void TestNumberEd::upDownAssociation()
{
    TFormFixture f;
    auto* second = new TNumUpDown(f.Form.get());
    second->setObjectName(QStringLiteral("udSecond"));
    try {
        second->SetAssociate(f.reInterval);
        QFAIL("no error for a second up/down");
    } catch (const EKsError& e) {
        QCOMPARE(e.Message(), QStringLiteral("reInterval is already associated with udInterval"));
    }
    QCOMPARE(second->Associate(), nullptr);
    // Plain edits and fields of another parent are silently not bound.
    second->SetAssociate(f.edOther);
    QCOMPARE(second->Associate(), nullptr);
    QWidget otherParent;
    second->SetAssociate(new TRangeEdit(&otherParent));
    QCOMPARE(second->Associate(), nullptr);
    // Re-binding the first up/down to the same field is no conflict; a field that goes away unbinds.
    f.udInterval->SetAssociate(f.reInterval);
    QCOMPARE(f.udInterval->Associate(), f.reInterval);
    delete f.reInterval;
    QCOMPARE(f.udInterval->Associate(), nullptr);
    f.udInterval->StepUp();
}

void TestNumberEd::upDownPainting()
{
    TFormFixture f;
    const QPalette pal = f.udInterval->palette();
    QImage image = f.udInterval->grab().toImage();
    // Each half has a one-pixel frame in the shadow colour; the button face inside.
    QCOMPARE(image.pixel(0, 0), pal.color(QPalette::Dark).rgb());
    QCOMPARE(image.pixel(0, 20), pal.color(QPalette::Dark).rgb());
    QCOMPARE(image.pixel(15, 10), pal.color(QPalette::Dark).rgb());
    QCOMPARE(image.pixel(2, 2), pal.color(QPalette::Button).rgb());
    QCOMPARE(image.pixel(2, 18), pal.color(QPalette::Button).rgb());

    QVERIFY(f.Show());
    QTest::mousePress(f.udInterval, Qt::LeftButton, {}, QPoint(8, 18));
    image = f.udInterval->grab().toImage();
    QCOMPARE(image.pixel(2, 18), pal.color(QPalette::Mid).rgb());
    QCOMPARE(image.pixel(2, 2), pal.color(QPalette::Button).rgb());
    QTest::mouseRelease(f.udInterval, Qt::LeftButton, {}, QPoint(8, 18));
    image = f.udInterval->grab().toImage();
    QCOMPARE(image.pixel(2, 18), pal.color(QPalette::Button).rgb());

    f.udInterval->setEnabled(false);
    image = f.udInterval->grab().toImage();
    QCOMPARE(image.pixel(0, 0), pal.color(QPalette::Mid).rgb());
}

// With KSMON_SAVE_IMAGES=<folder> set, writes the field with its up/down as a PNG file there for a look by eye.
void TestNumberEd::saveImages()
{
    const QString folder = qEnvironmentVariable("KSMON_SAVE_IMAGES");
    if (folder.isEmpty())
        QSKIP("KSMON_SAVE_IMAGES not set");
    TFormFixture f;
    f.reInterval->SetValue(1500);
    QVERIFY(f.Show());
    f.Form->grab(QRect(95, 10, 90, 40)).toImage().scaled(450, 200).save(folder + QStringLiteral("/range-edit.png"));
    QTest::mousePress(f.udInterval, Qt::LeftButton, {}, QPoint(8, 3));
    f.Form->grab(QRect(95, 10, 90, 40))
        .toImage()
        .scaled(450, 200)
        .save(folder + QStringLiteral("/range-edit-pressed.png"));
    QTest::mouseRelease(f.udInterval, Qt::LeftButton, {}, QPoint(8, 3));
}

QTEST_MAIN(TestNumberEd)
#include "TestNumberEd.moc"
