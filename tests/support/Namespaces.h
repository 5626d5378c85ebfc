#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

// Cases that mount file systems or change kernel limits run in a user and mount namespace of their own, where the
// test may do so and no one else sees it.
namespace ksmon::test
{

// Whether this run is the one RerunInOwnNamespace started.
inline bool InOwnNamespace()
{
    return !qEnvironmentVariableIsEmpty("KSMON_OWN_USER_NAMESPACE");
}

// Runs one test function (with its data row: "function:row") of this test program (class TestClass) again in a
// user and mount namespace of its own, and passes or fails with it. Skips where the system offers no such
// namespace.
inline void RerunInOwnNamespace(const QString& TestClass, const QString& Function)
{
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("KSMON_OWN_USER_NAMESPACE"), QStringLiteral("1"));
    QProcess Child;
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.start(QStringLiteral("unshare"),
                {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                 QCoreApplication::applicationFilePath(), Function});
    QVERIFY(Child.waitForFinished(60000));
    const QString Output = QString::fromLocal8Bit(Child.readAll());
    if (Child.exitCode() != 0 && !Output.contains(QStringLiteral("Start testing"))) {
        QSKIP(qPrintable(QStringLiteral("no user namespace here: ") + Output.left(200)));
    }
    QVERIFY2(Child.exitCode() == 0, qPrintable(Output));
    const QString Name = Function.section(QLatin1Char(':'), 0, 0);
    const QString Row = Function.section(QLatin1Char(':'), 1);
    const QString Passed = QStringLiteral("PASS   : ") + TestClass + QStringLiteral("::") + Name +
                           (Row.isEmpty() ? QString() : QLatin1Char('(') + Row + QLatin1Char(')'));
    QVERIFY2(Output.contains(Passed), qPrintable(Output));
}

} // namespace ksmon::test
