/*
 * Builds and writes a freedesktop autostart entry. DesktopExecLine quotes the program path as one
 * Exec argument, appends the options unquoted, and then applies the string-value escapes to the
 * whole line. CreateShortcut assembles the key lines in memory, escaping Comment and Path the same
 * way, and writes them through a QSaveFile, so an existing entry is replaced only by a complete
 * file.
 */
#include "app/Autostart.h"

#include "app/KsUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace ksmon
{

namespace
{

// Escapes a value of type string: backslashes and line breaks.
QString EscapeString(const QString& Value)
{
    QString Out;
    for (const QChar C : Value) {
        if (C == QLatin1Char('\\')) {
            Out += QLatin1String("\\\\");
        } else if (C == QLatin1Char('\n')) {
            Out += QLatin1String("\\n");
        } else if (C == QLatin1Char('\t')) {
            Out += QLatin1String("\\t");
        } else if (C == QLatin1Char('\r')) {
            Out += QLatin1String("\\r");
        } else {
            Out += C;
        }
    }
    return Out;
}

// An argument of Exec: in double quotes where a reserved character makes it necessary, with '"', '`', '$' and
// '\' escaped inside the quotes; '%' is doubled, as a literal percent sign must be.
QString QuoteExecArgument(const QString& Arg)
{
    // An empty argument, or one with any of these characters, is quoted: "/opt/my app/KsMon" has a
    // blank and becomes "\"/opt/my app/KsMon\"".
    static const QString Reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool Quote = Arg.isEmpty();
    for (const QChar C : Arg) {
        Quote = Quote || Reserved.contains(C);
    }
    QString Out;
    for (const QChar C : Arg) {
        if (Quote &&
            (C == QLatin1Char('"') || C == QLatin1Char('`') || C == QLatin1Char('$') || C == QLatin1Char('\\'))) {
            Out += QLatin1Char('\\');
        }
        // The '%' is doubled whether or not the argument is quoted, so "50%" gives "50%%".
        Out += C == QLatin1Char('%') ? QStringLiteral("%%") : QString(C);
    }
    return Quote ? QLatin1Char('"') + Out + QLatin1Char('"') : Out;
}

} // namespace

// The two escape layers stack: a backslash in a quoted program path becomes two backslashes by the
// quoting rule, then four by EscapeString. "/opt/KsMon" with "/hide /force" passes through both
// layers unchanged.
QString DesktopExecLine(const QString& Program, const QString& Arguments)
{
    QString Line = QuoteExecArgument(Program);
    if (!Arguments.isEmpty()) {
        Line += QLatin1Char(' ') + Arguments;
    }
    // The quoting rule comes first; the string escapes apply to its result.
    return EscapeString(Line);
}

bool CreateShortcut(const QString& LinkFile,
                    const QString& Target,
                    const QString& Arguments,
                    const QString& WorkDir,
                    const QString& Description,
                    bool RunAsAdmin)
{
    // Each refusal returns before any file is written; mkpath also creates the missing parent
    // folders of the autostart folder.
    if (RunAsAdmin || Target.isEmpty() || !QDir().mkpath(QFileInfo(LinkFile).absolutePath())) {
        return false;
    }
    QString Text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Version=1.0\n"
                                  "Name=KsMon\n");
    if (!Description.isEmpty()) {
        Text += QStringLiteral("Comment=") + EscapeString(Description) + QLatin1Char('\n');
    }
    Text += QStringLiteral("Exec=") + DesktopExecLine(Target, Arguments) + QLatin1Char('\n');
    Text += QStringLiteral("Icon=") + QLatin1String(DesktopAppId) + QLatin1Char('\n');
    if (!WorkDir.isEmpty()) {
        Text += QStringLiteral("Path=") + EscapeString(WorkDir) + QLatin1Char('\n');
    }
    Text += QStringLiteral("Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n");
    QSaveFile File(LinkFile);
    if (!File.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray Bytes = Text.toUtf8();
    // On a short write commit is not called, so QSaveFile drops its temporary file and any earlier
    // entry stays as it was.
    return File.write(Bytes) == Bytes.size() && File.commit();
}

} // namespace ksmon
