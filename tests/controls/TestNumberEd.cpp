/*
 * Tests the number edit field, its range-limited form and the up/down button bound to it. The
 * field is checked for how it writes values in each number mode, how it reads typed, pasted and
 * composed text back, and how its range is enforced when focus leaves it. The button is checked
 * for where it sits, how it steps, repeats, reacts to keys, binds and paints. Most GUI tests build
 * a TFormFixture, whose global error-sound and range-error hooks count events instead of showing
 * them. Each *_data slot feeds rows to the slot of the same name, which reads them by column name.
 */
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
    // The unique_ptr deletes Form, and Qt's parent ownership then deletes the three child widgets,
    // so the raw pointers need no cleanup of their own.
    std::unique_ptr<QWidget> Form = std::make_unique<QWidget>();
    TRangeEdit* reInterval = new TRangeEdit(Form.get());
    TNumUpDown* udInterval = new TNumUpDown(Form.get());
    QLineEdit* edOther = new QLineEdit(Form.get());
    // Counts calls of the error sound hook; tests compare it with the exact number of refused
    // inputs they expect.
    int Beeps = 0;
    QStringList RangeMessages;

    TFormFixture()
    {
        // Both lambdas capture this, so the destructor resets the hooks to empty functions, which
        // keeps a later test from calling into a destroyed fixture.
        SetErrorSoundHook([this]() { ++Beeps; });
        SetRangeErrorHandler([this](QWidget*, const EUserRangeError& E) { RangeMessages.append(E.Message()); });
        Form->resize(300, 100);
        reInterval->setObjectName(QStringLiteral("reInterval"));
        // The field spans x 120..160, which gives the up/down positions checked in
        // upDownSitsBesideField: 104 on the left, 161 on the right.
        reInterval->setGeometry(120, 20, 41, 21);
        reInterval->SetAlignment(Qt::AlignRight);
        reInterval->SetGroupDigits(3);
        // With the range check off, out-of-range input is clamped on leaving rather than reported;
        // rangeCheckKeepsFocus turns it on to get the report path.
        reInterval->SetRangeCheck(false);
        reInterval->SetMinValue(5);
        reInterval->SetMaxValue(60000);
        reInterval->SetValue(30);
        udInterval->setObjectName(QStringLiteral("udInterval"));
        // The alignment is set before SetAssociate, so the binding places the button straight away
        // to the left of the field.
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
    // Focus and key events only reach the widgets once the window is active, so callers QVERIFY
    // this result before typing.
    bool Show()
    {
        Form->show();
        Form->activateWindow();
        return QTest::qWaitForWindowActive(Form.get());
    }
    // Enters the field by keyboard (the whole text gets selected), as a user tabbing into it.
    void Enter(QWidget* W)
    {
        // Calling setFocus on a widget that already has focus sends no new focus-in, so focus goes
        // elsewhere first to get a fresh tab entry that selects the text.
        if (W->hasFocus()) {
            Leave();
        }
        W->setFocus(Qt::TabFocusReason);
    }
    // The field's focus-out is where clamping and the range check happen, so tests call this to
    // end an edit.
    void Leave() { edOther->setFocus(Qt::TabFocusReason); }
    // A 16-bit hexadecimal field with the prefix, showing $00FF.
    TNumberEdit* AddHexField()
    {
        // With no geometry set the field is only used for its text; 255 at 16 bits is written with
        // four hex digits as $00FF.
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

// Checks the defaults: a new field shows 0 in 32 bits with the prefix on, the range is 0..100 with
// checking on, and the button is 16x21, steps by 1 and sits on the right.
void TestNumberEd::newEdit()
{
    TNumberEdit Edit;
    QCOMPARE(Edit.text(), QStringLiteral("0"));
    QCOMPARE(Edit.Value(), qint64(0));
    QCOMPARE(Edit.Bits(), 32);
    QVERIFY(Edit.Prefix());
    QVERIFY(!Edit.CheckError());
    TRangeEdit Range;
    QCOMPARE(Range.MinValue(), qint64(0));
    QCOMPARE(Range.MaxValue(), qint64(100));
    QVERIFY(Range.RangeCheck());
    TNumUpDown UpDown;
    QCOMPARE(UpDown.size(), QSize(16, 21));
    QCOMPARE(UpDown.Increment(), 1);
    QCOMPARE(UpDown.AlignButton(), udRight);
}

// Worked rows: 4660 is 0x1234, so the bytes form writes each byte with its own prefix, joined by
// "_"; 258 in decimal bytes gives bytes 1 and 2, each padded to width 3. Octal at 32 bits needs 11
// digits and at 8 bits needs 3. Zero-padded decimal uses 5 digits for 16 bits and 3 for 8. An
// explicit digit count of 3 overrides the width the bit count would give.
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

// The value is set before any format property, so each setter must rewrite the text on its own,
// and the cursor must end up after the last character.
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
    TNumberEdit Edit;
    Edit.SetValue(value);
    Edit.SetNumMode(static_cast<TNumMode>(mode));
    Edit.SetBits(bits);
    Edit.SetDigits(digits);
    Edit.SetPrefix(prefix);
    Edit.SetGroupDigits(group);
    Edit.SetBytes(bytes);
    QCOMPARE(Edit.text(), text);
    QCOMPARE(Edit.cursorPosition(), text.size());
    // Every written text reads back to its value (the bytes form too).
    QCOMPARE(Edit.Value(), value);
    QVERIFY(!Edit.CheckError());
}

// Reading never changes the text. Plus, minus or empty text alone read as 0 without error. A part
// that cannot be read counts as 0 but flags the error, so "$1_$G" gives 1 shifted up one byte
// (256) plus 0.
void TestNumberEd::reading_data()
{
    QTest::addColumn<bool>("prefix");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("error");
    QTest::newRow("plus alone") << true << " + " << qint64(0) << false;
    QTest::newRow("minus alone") << true << "-" << qint64(0) << false;
    QTest::newRow("empty") << true << "" << qint64(0) << false;
    // 3000000000 does not fit the default 32 bits as this field reads it, so the value falls back
    // to 0 with the error set.
    QTest::newRow("above 32 bits") << true << "3000000000" << qint64(0) << true;
    QTest::newRow("grouped decimal") << true << " 60 000 " << qint64(60000) << false;
    QTest::newRow("hex prefix") << true << "$1f" << qint64(31) << false;
    QTest::newRow("octal prefix") << true << "%17" << qint64(15) << false;
    QTest::newRow("binary prefix") << true << "!101" << qint64(5) << false;
    QTest::newRow("lone dollar") << true << "$" << qint64(0) << true;
    QTest::newRow("bad part counts as 0") << true << "$1_$G" << qint64(256) << true;
    // With the prefix off, "$" is not a base marker, so the text fails as a decimal number.
    QTest::newRow("prefix off reads decimal") << false << "$1F" << qint64(0) << true;
}

// This test runs without the fixture, so it installs its own counting hook and resets it at the
// end.
void TestNumberEd::reading()
{
    QFETCH(bool, prefix);
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QFETCH(bool, error);
    int Beeps = 0;
    SetErrorSoundHook([&Beeps]() { ++Beeps; });
    TNumberEdit Edit;
    Edit.SetPrefix(prefix);
    Edit.setText(text);
    QCOMPARE(Edit.Value(), value);
    QCOMPARE(Edit.CheckError(), error);
    // The error sound plays exactly when the text is unreadable: one or more beeps for every error
    // row and none otherwise.
    QCOMPARE(Beeps > 0, error);
    QCOMPARE(Edit.text(), text);
    SetErrorSoundHook({});
}

// Entering selects the whole text, so End moves the cursor to the end first; the 5 is appended to
// make 305, and the letter A is refused with one beep.
void TestNumberEd::typingDecimalRefusesLetters()
{
    TFormFixture F;
    QVERIFY(F.Show());
    F.Enter(F.reInterval);
    QTest::keyClick(F.reInterval, Qt::Key_End);
    QTest::keyClicks(F.reInterval, QStringLiteral("5A"));
    QCOMPARE(F.reInterval->text(), QStringLiteral("305"));
    QCOMPARE(F.Beeps, 1);
}

void TestNumberEd::hexPrefixSwitchesInputBase()
{
    TFormFixture F;
    QVERIFY(F.Show());
    // Equal bounds turn the range off (see equalBoundsMeanNoRange), so nothing limits the typed
    // value.
    F.reInterval->SetMaxValue(0);
    F.reInterval->SetMinValue(0);
    F.reInterval->clear();
    F.Enter(F.reInterval);
    QTest::keyClick(F.reInterval, Qt::Key_Dollar, Qt::NoModifier);
    // The lone "$" cannot be read: its key release plays the error sound.
    QCOMPARE(F.Beeps, 1);
    // A leading "$" switches only the input base; when focus leaves, the text is read as 0x1F and
    // rewritten in the field's own decimal form as 31.
    QCOMPARE(F.reInterval->InputNumMode(), nmHex);
    QTest::keyClicks(F.reInterval, QStringLiteral("1F"));
    QCOMPARE(F.reInterval->text(), QStringLiteral("$1F"));
    QCOMPARE(F.Beeps, 1);
    F.Leave();
    QCOMPARE(F.reInterval->text(), QStringLiteral("31"));
    QCOMPARE(F.reInterval->Value(), qint64(31));
}

void TestNumberEd::hexFieldWithSelection()
{
    TFormFixture F;
    QVERIFY(F.Show());
    TNumberEdit* Hex = F.AddHexField();

    // Entered with auto-select: the whole text is selected, so A would start a decimal text and is refused.
    F.Enter(Hex);
    QCOMPARE(Hex->selectedText(), QStringLiteral("$00FF"));
    QTest::keyClick(Hex, Qt::Key_A);
    QCOMPARE(F.Beeps, 1);
    QCOMPARE(Hex->text(), QStringLiteral("$00FF"));
    QTest::keyClicks(Hex, QStringLiteral("$A"));
    QCOMPARE(Hex->text(), QStringLiteral("$A"));
    // The release of "$" alone met a text that cannot be read yet.
    QCOMPARE(F.Beeps, 2);
    // With the text beginning with "$" and not wholly selected, letters are hex digits.
    QTest::keyClick(Hex, Qt::Key_B);
    QCOMPARE(Hex->text(), QStringLiteral("$Ab"));
    QCOMPARE(F.Beeps, 2);
    F.Leave();
    // Leaving reads $Ab as 171 and rewrites it in the 16-bit hex form, padded to four digits.
    QCOMPARE(Hex->text(), QStringLiteral("$00AB"));

    // Without the prefix, a hex field takes letters whatever is selected.
    Hex->SetPrefix(false);
    F.Enter(Hex);
    QVERIFY(Hex->hasSelectedText());
    QTest::keyClicks(Hex, QStringLiteral("c"));
    QCOMPARE(Hex->text(), QStringLiteral("c"));
    QCOMPARE(F.Beeps, 2);
    F.Leave();
    // Without the prefix, "c" is read as 12 and rewritten as four hex digits with no "$".
    QCOMPARE(Hex->text(), QStringLiteral("000C"));
}

// An X server attaches control characters to Delete (0x7f) and Backspace (0x08). These rows check
// that such keys still edit the text normally and are never refused with a beep as bad characters.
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
    // With the cursor after "$" in "$00FF", Delete removes the first 0; Backspace at position 5
    // removes the final F.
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
    TFormFixture F;
    QVERIFY(F.Show());
    TNumberEdit* Field = hex ? F.AddHexField() : F.reInterval;
    F.Enter(Field);
    // Setting the cursor drops the select-all that Enter made, so the key edits one character
    // instead of the whole text.
    Field->setCursorPosition(cursor);
    // sendKeyEvent is used so the key event carries the row's text exactly as a real keyboard
    // would deliver it.
    QTest::sendKeyEvent(QTest::Click, Field, static_cast<Qt::Key>(key), keyText, Qt::NoModifier);
    QCOMPARE(Field->text(), expected);
    QCOMPARE(F.Beeps, 0);
}

// A pasted or committed string is taken whole or refused whole: one bad character, such as a
// letter, a control character, a line break or a full-width digit, leaves the text unchanged and
// beeps once. "$1F" pasted over the whole selection is taken because it starts a hex text. A digit
// pasted before an existing "$" is refused.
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
    TFormFixture F;
    QVERIFY(F.Show());
    TNumberEdit* Field = hex ? F.AddHexField() : F.reInterval;
    // The field is entered before the start text is set, so the focus-in selection does not decide
    // the cursor; the row's cursor or selectAll does.
    F.Enter(Field);
    Field->setText(start);
    if (cursor >= 0) {
        Field->setCursorPosition(cursor);
    } else {
        Field->selectAll();
    }
    if (paste) {
        QGuiApplication::clipboard()->setText(insert);
        QTest::keyClick(Field, Qt::Key_V, Qt::ControlModifier);
    } else {
        // A commit-only input method event puts text in without key events, which tests the second
        // path by which text reaches the field.
        QInputMethodEvent Commit;
        Commit.setCommitString(insert);
        QApplication::sendEvent(Field, &Commit);
    }
    QCOMPARE(Field->text(), expected);
    QCOMPARE(F.Beeps, beeps);
}

void TestNumberEd::rangeClampsOnLeaving()
{
    TFormFixture F;
    QVERIFY(F.Show());
    F.reInterval->SetValue(60000);
    // At the upper bound, a step of 1 stays at 60000, and setting 1 is clamped up to the lower
    // bound 5.
    F.reInterval->IncrementValue(1);
    QCOMPARE(F.reInterval->text(), QStringLiteral("60 000"));
    F.reInterval->SetValue(1);
    QCOMPARE(F.reInterval->text(), QStringLiteral("5"));

    F.Enter(F.reInterval);
    QTest::keyClicks(F.reInterval, QStringLiteral("70000"));
    // The text is neither grouped nor clamped while it is typed; both happen only on leaving.
    QCOMPARE(F.reInterval->text(), QStringLiteral("70000"));
    F.Leave();
    QCOMPARE(F.reInterval->text(), QStringLiteral("60 000"));
    QCOMPARE(F.reInterval->Value(), qint64(60000));
    QVERIFY(!F.reInterval->RangeError());
    // With the range check off, clamping raises no error and sends no message, and focus moves on
    // freely.
    QVERIFY(F.RangeMessages.isEmpty());
    QVERIFY(F.edOther->hasFocus());
}

void TestNumberEd::rangeCheckKeepsFocus()
{
    TFormFixture F;
    QVERIFY(F.Show());
    F.reInterval->SetRangeCheck(true);
    QSignalSpy Raised(F.reInterval, &TRangeEdit::rangeErrorRaised);
    F.Enter(F.reInterval);
    QTest::keyClicks(F.reInterval, QStringLiteral("70000"));
    F.Leave();
    // QTRY_COMPARE keeps processing events until the count is 1, so a message delivered after
    // Leave returns is still counted.
    QTRY_COMPARE(F.RangeMessages.size(), 1);
    QCOMPARE(F.RangeMessages.at(0), QStringLiteral("Range check error (5 .. 60000)"));
    QCOMPARE(Raised.count(), 1);
    QVERIFY(F.reInterval->hasFocus());
    QVERIFY(F.reInterval->RangeError());
    QCOMPARE(F.Beeps, 1);
    // The text is kept for correcting, not clamped.
    QCOMPARE(F.reInterval->text(), QStringLiteral("70000"));

    // Switching to another window is no exit: no second message.
    F.reInterval->setFocus(Qt::OtherFocusReason);
    // The focus-out is sent directly with the window-deactivation reason. That reason alone must
    // stop a second check and message while the bad text is still there.
    QFocusEvent Deactivate(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(F.reInterval, &Deactivate);
    QCoreApplication::processEvents();
    QCOMPARE(F.RangeMessages.size(), 1);

    // A corrected value leaves the field normally.
    F.reInterval->selectAll();
    QTest::keyClicks(F.reInterval, QStringLiteral("120"));
    F.Leave();
    QVERIFY(F.edOther->hasFocus());
    QVERIFY(!F.reInterval->RangeError());
    QCOMPARE(F.reInterval->text(), QStringLiteral("120"));
    QCOMPARE(F.RangeMessages.size(), 1);
}

// Bounds are written in the mode's own base and prefix, with no padding: -1 in hex shows as the
// 32-bit two's complement $FFFFFFFF, 63 in octal as %77 and 5 in binary as !101.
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

// With min equal to max, any value is kept, even negative ones or ones far above.
void TestNumberEd::equalBoundsMeanNoRange()
{
    TRangeEdit Edit;
    Edit.SetMinValue(0);
    Edit.SetMaxValue(0);
    Edit.SetValue(-123456);
    QCOMPARE(Edit.Value(), qint64(-123456));
    Edit.SetValue(1000000);
    QCOMPARE(Edit.Value(), qint64(1000000));
    // A new range clamps the present value at once.
    Edit.SetMaxValue(100);
    QCOMPARE(Edit.Value(), qint64(100));
}

// The button takes the field's top and height and sits against its side: on the left at
// 120-16=104, on the right at 120+41=161.
void TestNumberEd::upDownSitsBesideField()
{
    TFormFixture F;
    QVERIFY(F.Show());
    QCOMPARE(F.udInterval->Associate(), F.reInterval);
    QCOMPARE(F.udInterval->geometry(), QRect(104, 20, 16, 21));
    F.udInterval->SetAlignButton(udRight);
    QCOMPARE(F.udInterval->geometry(), QRect(161, 20, 16, 21));
    // The button follows its field when the window moves or resizes it.
    F.reInterval->setGeometry(50, 30, 60, 25);
    // After the field moves to 50,30 with size 60x25, the right-aligned button follows to x 110
    // with height 25.
    QCOMPARE(F.udInterval->geometry(), QRect(110, 30, 16, 25));
    // Each half is 13 rows high, so the two halves share row 12 of the 25.
    QCOMPARE(F.udInterval->UpRect(), QRect(0, 0, 16, 13));
    QCOMPARE(F.udInterval->DownRect(), QRect(0, 12, 16, 13));
}

// At increment 5: a press on the up half only shows it pushed, and the step comes on release (30
// to 35). Two downs give 25, and ten more stop at the lower bound 5.
void TestNumberEd::upDownClickSteps()
{
    TFormFixture F;
    QVERIFY(F.Show());
    F.udInterval->SetIncrement(5);
    QSignalSpy Ups(F.udInterval, &TNumUpDown::UpClick);
    QSignalSpy Downs(F.udInterval, &TNumUpDown::DownClick);

    QTest::mousePress(F.udInterval, Qt::LeftButton, {}, QPoint(8, 3));
    QCOMPARE(F.udInterval->UpState(), bsDown);
    QCOMPARE(F.reInterval->text(), QStringLiteral("30"));
    QTest::mouseRelease(F.udInterval, Qt::LeftButton, {}, QPoint(8, 3));
    QCOMPARE(F.reInterval->text(), QStringLiteral("35"));
    QCOMPARE(F.udInterval->UpState(), bsUp);
    QCOMPARE(Ups.count(), 1);

    QTest::mouseClick(F.udInterval, Qt::LeftButton, {}, QPoint(8, 18));
    QTest::mouseClick(F.udInterval, Qt::LeftButton, {}, QPoint(8, 18));
    QCOMPARE(F.reInterval->text(), QStringLiteral("25"));
    QCOMPARE(Downs.count(), 2);
    // The first argument of DownClick is the button that sent it.
    QCOMPARE(Downs.at(0).at(0).value<TNumUpDown*>(), F.udInterval);

    // Stepping stops at the range.
    for (int I = 0; I < 10; ++I) {
        QTest::mouseClick(F.udInterval, Qt::LeftButton, {}, QPoint(8, 18));
    }
    QCOMPARE(F.reInterval->text(), QStringLiteral("5"));

    // A disabled button does nothing.
    F.udInterval->setEnabled(false);
    QTest::mouseClick(F.udInterval, Qt::LeftButton, {}, QPoint(8, 3));
    QCOMPARE(F.reInterval->text(), QStringLiteral("5"));
}

// A press on the up half that is released on the down half steps neither way, and both halves go
// back to up.
void TestNumberEd::upDownDragToOtherHalfDoesNotStep()
{
    TFormFixture F;
    QVERIFY(F.Show());
    QTest::mousePress(F.udInterval, Qt::LeftButton, {}, QPoint(8, 3));
    QTest::mouseMove(F.udInterval, QPoint(8, 18));
    QTest::mouseRelease(F.udInterval, Qt::LeftButton, {}, QPoint(8, 18));
    QCOMPARE(F.reInterval->text(), QStringLiteral("30"));
    QCOMPARE(F.udInterval->UpState(), bsUp);
    QCOMPARE(F.udInterval->DownState(), bsUp);
}

// Repeat delays of 5 ms let at least three steps come in while the button is held, with a 5 s
// limit.
void TestNumberEd::upDownAutoRepeat()
{
    TFormFixture F;
    QVERIFY(F.Show());
    F.udInterval->SetRepeatIntervals(5, 5);
    QSignalSpy Ups(F.udInterval, &TNumUpDown::UpClick);
    QTest::mousePress(F.udInterval, Qt::LeftButton, {}, QPoint(8, 3));
    QTRY_VERIFY_WITH_TIMEOUT(Ups.count() >= 3, 5000);
    QTest::mouseRelease(F.udInterval, Qt::LeftButton, {}, QPoint(8, 3));
    const int Steps = static_cast<int>(Ups.count());
    // The release after a repeated hold adds no step of its own, and the repeat ends with it.
    QCOMPARE(F.reInterval->Value(), qint64(30 + Steps));
    QSignalSpy Later(F.udInterval, &TNumUpDown::UpClick);
    // No UpClick may arrive in the 50 ms after release, which shows the repeat has stopped.
    QVERIFY(!Later.wait(50));
}

void TestNumberEd::upDownKeys()
{
    TFormFixture F;
    QVERIFY(F.Show());
    // The button takes no focus by default; SetTabStop(true) is needed before it can receive keys.
    QCOMPARE(F.udInterval->focusPolicy(), Qt::NoFocus);
    F.udInterval->SetTabStop(true);
    F.udInterval->setFocus(Qt::TabFocusReason);
    QVERIFY(F.udInterval->hasFocus());
    QTest::keyClick(F.udInterval, Qt::Key_Plus);
    QTest::keyClick(F.udInterval, Qt::Key_Plus, Qt::KeypadModifier);
    // Both the main-keyboard plus and the keypad plus step up, 30 to 32; minus steps back to 31.
    QCOMPARE(F.reInterval->text(), QStringLiteral("32"));
    QTest::keyClick(F.udInterval, Qt::Key_Minus);
    QCOMPARE(F.reInterval->text(), QStringLiteral("31"));
}

// A field can be bound to only one button. The error names both widgets by object name, which is
// why the fixture sets object names.
void TestNumberEd::upDownAssociation()
{
    TFormFixture F;
    auto* Second = new TNumUpDown(F.Form.get());
    Second->setObjectName(QStringLiteral("udSecond"));
    try {
        Second->SetAssociate(F.reInterval);
        QFAIL("no error for a second up/down");
    } catch (const EKsError& E) {
        QCOMPARE(E.Message(), QStringLiteral("reInterval is already associated with udInterval"));
    }
    QCOMPARE(Second->Associate(), nullptr);
    // Plain edits and fields of another parent are silently not bound.
    Second->SetAssociate(F.edOther);
    QCOMPARE(Second->Associate(), nullptr);
    QWidget OtherParent;
    // A field whose parent differs from the button's is not bound.
    Second->SetAssociate(new TRangeEdit(&OtherParent));
    QCOMPARE(Second->Associate(), nullptr);
    // Re-binding the first up/down to the same field is no conflict; a field that goes away unbinds.
    F.udInterval->SetAssociate(F.reInterval);
    QCOMPARE(F.udInterval->Associate(), F.reInterval);
    // Deleting the bound field clears the association, so the StepUp that follows has no field to
    // reach and must not touch the deleted one.
    delete F.reInterval;
    QCOMPARE(F.udInterval->Associate(), nullptr);
    F.udInterval->StepUp();
}

void TestNumberEd::upDownPainting()
{
    TFormFixture F;
    const QPalette Pal = F.udInterval->palette();
    // grab() renders the button without showing the window, so the idle colours are checked before
    // Show.
    QImage Image = F.udInterval->grab().toImage();
    // Each half has a one-pixel frame in the shadow colour; the button face inside.
    QCOMPARE(Image.pixel(0, 0), Pal.color(QPalette::Dark).rgb());
    QCOMPARE(Image.pixel(0, 20), Pal.color(QPalette::Dark).rgb());
    // The frame pixels checked are at the top-left, the bottom-left and the right edge of the
    // 16x21 button.
    QCOMPARE(Image.pixel(15, 10), Pal.color(QPalette::Dark).rgb());
    QCOMPARE(Image.pixel(2, 2), Pal.color(QPalette::Button).rgb());
    QCOMPARE(Image.pixel(2, 18), Pal.color(QPalette::Button).rgb());

    QVERIFY(F.Show());
    QTest::mousePress(F.udInterval, Qt::LeftButton, {}, QPoint(8, 18));
    Image = F.udInterval->grab().toImage();
    // Pressing the down half paints only that half's face in Mid; the up half keeps the Button
    // colour.
    QCOMPARE(Image.pixel(2, 18), Pal.color(QPalette::Mid).rgb());
    QCOMPARE(Image.pixel(2, 2), Pal.color(QPalette::Button).rgb());
    QTest::mouseRelease(F.udInterval, Qt::LeftButton, {}, QPoint(8, 18));
    Image = F.udInterval->grab().toImage();
    QCOMPARE(Image.pixel(2, 18), Pal.color(QPalette::Button).rgb());

    F.udInterval->setEnabled(false);
    Image = F.udInterval->grab().toImage();
    // When disabled, the frame is drawn in Mid instead of Dark.
    QCOMPARE(Image.pixel(0, 0), Pal.color(QPalette::Mid).rgb());
}

// With KSMON_SAVE_IMAGES=<folder> set, writes the field with its up/down as a PNG file there for a look by eye.
void TestNumberEd::saveImages()
{
    const QString Folder = qEnvironmentVariable("KSMON_SAVE_IMAGES");
    if (Folder.isEmpty()) {
        QSKIP("KSMON_SAVE_IMAGES not set");
    }
    TFormFixture F;
    F.reInterval->SetValue(1500);
    QVERIFY(F.Show());
    // The grabbed area 95,10 of size 90x40 covers the button at 104 and the field up to x 161, and
    // is then scaled five times.
    F.Form->grab(QRect(95, 10, 90, 40)).toImage().scaled(450, 200).save(Folder + QStringLiteral("/range-edit.png"));
    QTest::mousePress(F.udInterval, Qt::LeftButton, {}, QPoint(8, 3));
    F.Form->grab(QRect(95, 10, 90, 40))
        .toImage()
        .scaled(450, 200)
        .save(Folder + QStringLiteral("/range-edit-pressed.png"));
    // The release ends the press, so the button is no longer held down when the fixture is
    // destroyed.
    QTest::mouseRelease(F.udInterval, Qt::LeftButton, {}, QPoint(8, 3));
}

// QTEST_MAIN creates the application and runs each private slot in turn; the moc include supplies
// the Q_OBJECT code for a class declared in this file.
QTEST_MAIN(TestNumberEd)
#include "TestNumberEd.moc"
