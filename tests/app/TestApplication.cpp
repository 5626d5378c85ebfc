/*
 * Checks that an exception thrown from an event handler reaches the user as exactly one error
 * message box with the exception's text. Both the program's own EKsError and a std::exception are
 * covered. sendEvent must then report the event as unhandled, and queued calls must still be
 * delivered. The message module's test hooks answer the box and record it.
 */
#include "app/Application.h"
#include "core/Errors.h"
#include "dialogs/MsgDialogs.h"

#include <QEvent>
#include <QTest>

#include <stdexcept>

using namespace ksmon;

namespace
{
// Throws from its event handler what the test asks for.
class TThrower final : public QObject
{
  public:
    // Chooses which of the two exception types event() throws for a QEvent::User.
    bool Own = true;
    bool event(QEvent* Event) override
    {
        if (Event->type() != QEvent::User) {
            return QObject::event(Event);
        }
        if (Own) {
            throw EKsError(QStringLiteral("Unable to write to /tmp/x/KsMon.ini – ö"));
        }
        throw std::runtime_error("bad allocation in a library");
    }
};
} // namespace

// An exception that escapes an event handler is shown through the message module; the program goes on.
class TestApplication : public QObject
{
    Q_OBJECT

  private slots:
    void escapedExceptionIsShown_data();
    void escapedExceptionIsShown();
};

void TestApplication::escapedExceptionIsShown_data()
{
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("message");
    QTest::newRow("program's error") << true << QStringLiteral("Unable to write to /tmp/x/KsMon.ini – ö");
    QTest::newRow("standard exception") << false << QStringLiteral("bad allocation in a library");
}

void TestApplication::escapedExceptionIsShown()
{
    QFETCH(bool, own);
    // Clears earlier recorded dialogs so the count below covers only this event.
    ResetDialogTest();
    TThrower Thrower;
    Thrower.Own = own;
    SetNextDialogAnswer(mrOk);
    QEvent Event(QEvent::User);
    // The handler never returns normally, so the event counts as not handled.
    QVERIFY(!QCoreApplication::sendEvent(&Thrower, &Event));
    QCOMPARE(DialogCount(), 1);
    QCOMPARE(LastDialog().DlgType, mtError);
    QTEST(LastDialog().Msg, "message");
    // Events keep flowing afterwards.
    bool Ran = false;
    QMetaObject::invokeMethod(
        qApp, [&Ran] { Ran = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(Ran);
}

int main(int argc, char** argv)
{
    // TApplication is created before qExec so its handling of escaped exceptions is in place for
    // every test row.
    TApplication App(argc, argv);
    TestApplication Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "TestApplication.moc"
