/*
 * Opens each of five editing dialogs in English and in German and fails if any visible caption is
 * wider than its control. Clipped estimates the width that a group box, push button, other button
 * or label needs, and compares it with the width the layout gave it. captionsFit collects
 * complaints from every child widget before failing, so one run lists all of them. The language is
 * set through a TEnvGuard on LANGUAGE and through UseLanguage, and UseLanguage is reset to the
 * default once the dialog is gone.
 */
#include "core/LangUtils.h"
#include "dialogs/CharTableDlg.h"
#include "dialogs/FilterDlg.h"
#include "dialogs/InpText.h"
#include "dialogs/SelectFromListDlg.h"
#include "dialogs/ShellDirDlg.h"
#include "support/EnvGuard.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace ksmon;
using ksmon::test::TEnvGuard;

namespace
{
// Passed to TShellDirDialog as the function that lists mounts, so the dialog is built with one
// fixed NFS entry.
std::vector<TNetworkMount> OneMount()
{
    return {{QStringLiteral("/"), QStringLiteral("nfs"), QStringLiteral("server:/")}};
}

// What of Widget's caption does not fit the room it has (empty when everything fits).
QString Clipped(const QWidget* Widget)
{
    // A hidden widget takes no room, so its width says nothing about clipping.
    if (!Widget->isVisible()) {
        return {};
    }
    int Needs = 0;
    QString Text;
    if (const auto* Box = qobject_cast<const QGroupBox*>(Widget)) {
        // For a group box, the minimum size hint is taken as what its title needs.
        Needs = Box->minimumSizeHint().width();
        Text = Box->title();
    } else if (const auto* Push = qobject_cast<const QPushButton*>(Widget)) {
        // The caption and the picture with the style's margins (the style's size hint adds a minimum width of its
        // own, which a caption does not need).
        Text = Push->text();
        const QStyle* Style = Push->style();
        // Mnemonic & signs are not drawn and are left out of the measurement; an icon adds its
        // width plus 4, and both sides add the button margin and frame width.
        Needs = Push->fontMetrics().horizontalAdvance(QString(Text).remove(QLatin1Char('&'))) +
                (Push->icon().isNull() ? 0 : Push->iconSize().width() + 4) +
                2 * (Style->pixelMetric(QStyle::PM_ButtonMargin) + Style->pixelMetric(QStyle::PM_DefaultFrameWidth));
    } else if (const auto* Button = qobject_cast<const QAbstractButton*>(Widget)) {
        Needs = Button->sizeHint().width();
        Text = Button->text();
        // A tool button without text has no caption that could be clipped.
        if (qobject_cast<const QToolButton*>(Widget) != nullptr && Text.isEmpty()) {
            return {};
        }
    } else if (const auto* Label = qobject_cast<const QLabel*>(Widget)) {
        // Word-wrapped labels break into lines instead of being clipped, and empty labels have
        // nothing to fit.
        if (Label->wordWrap() || Label->text().isEmpty()) {
            return {};
        }
        Needs = Label->sizeHint().width();
        Text = Label->text();
    } else {
        return {};
    }
    // For example, a caption needing 120 pixels in a control 100 pixels wide produces a message
    // naming the object, its text and both widths.
    if (Needs <= Widget->width()) {
        return {};
    }
    return QStringLiteral("%1 \"%2\" needs %3, has %4").arg(Widget->objectName(), Text).arg(Needs).arg(Widget->width());
}
} // namespace

// Every caption of the editing dialogs fits its control, in English and in German.
class TestDialogCaptions final : public QObject
{
    Q_OBJECT

  private slots:
    void captionsFit_data();
    void captionsFit();
};

void TestDialogCaptions::captionsFit_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("dialog");
    for (const char* Language : {"en", "de"}) {
        for (const char* Dialog : {"shelldir", "filter", "list", "input", "table"}) {
            QTest::addRow("%s %s", Dialog, Language) << QString::fromLatin1(Language) << QString::fromLatin1(Dialog);
        }
    }
}

void TestDialogCaptions::captionsFit()
{
    QFETCH(QString, language);
    QFETCH(QString, dialog);
    TEnvGuard Language("LANGUAGE", language.toLatin1());
    UseLanguage(language, QStringLiteral(KSMON_LOCALE_DIR));

    std::unique_ptr<QDialog> Dlg;
    if (dialog == QLatin1String("shelldir")) {
        auto* D = new TShellDirDialog(nullptr, OneMount);
        Dlg.reset(D);
        // Made visible so its caption is measured too, since Clipped skips hidden widgets.
        D->cbxFiles->setVisible(true);
    } else if (dialog == QLatin1String("filter")) {
        Dlg = std::make_unique<TFilterDialog>();
    } else if (dialog == QLatin1String("list")) {
        Dlg = std::make_unique<TSelectFromListDialog>();
    } else if (dialog == QLatin1String("input")) {
        Dlg = std::make_unique<TInputTextDialog>();
    } else {
        Dlg = std::make_unique<TCharTableDialog>();
    }
    Dlg->show();
    // Widths are only final once the window is shown and laid out, so the check waits until it is
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(Dlg.get()));
    QStringList Problems;
    for (const QWidget* W : Dlg->findChildren<QWidget*>()) {
        const QString Problem = Clipped(W);
        if (!Problem.isEmpty()) {
            Problems << Problem;
        }
    }
    // The dialog is destroyed and the language reset before the verdict, because a failing
    // QVERIFY2 returns from the test and would skip these steps.
    Dlg.reset();
    UseLanguage(QString(), QStringLiteral(KSMON_LOCALE_DIR));
    QVERIFY2(Problems.isEmpty(), qPrintable(Problems.join(QStringLiteral("; "))));
}

QTEST_MAIN(TestDialogCaptions)
#include "TestDialogCaptions.moc"
