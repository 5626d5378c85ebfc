#include "core/LangUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QMutex>
#include <QTranslator>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <memory>
#include <vector>

namespace ksmon
{

namespace
{
// Registered at start-up, read by every lookup on any thread.
QMutex DomainLock;
std::vector<QByteArray> ResourceDomains;
QString ChosenCode;
std::unique_ptr<QTranslator> QtTranslator;

std::vector<QByteArray> ResourceDomainsCopy()
{
    QMutexLocker Locker(&DomainLock);
    return ResourceDomains;
}

// gettext hands back the very pointer it was given when it has no translation.
const char* Lookup(const char* Domain, const char* Text)
{
    const char* Result = dgettext(Domain, Text);
    if (Result != Text) {
        return Result;
    }
    for (const QByteArray& Other : ResourceDomainsCopy()) {
        if (std::strcmp(Other.constData(), Domain) != 0) {
            Result = dgettext(Other.constData(), Text);
            if (Result != Text) {
                return Result;
            }
        }
    }
    return Text;
}

void LoadQtTranslation(const QString& Code)
{
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    if (QtTranslator) {
        QCoreApplication::removeTranslator(QtTranslator.get());
        QtTranslator.reset();
    }
    if (Code.isEmpty()) {
        return;
    }
    auto Translator = std::make_unique<QTranslator>();
    if (Translator->load(QStringLiteral("qtbase_") + Code, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(Translator.get());
        QtTranslator = std::move(Translator);
    }
}
} // namespace

QString TrD(const char* Domain, const char* Text)
{
    if (Text == nullptr || *Text == '\0') {
        return QString();
    }
    return QString::fromUtf8(Lookup(Domain, Text));
}

QString Tr(const char* Text)
{
    return TrD(DefaultDomain, Text);
}

QString TrS(const QString& Text, const char* Domain)
{
    if (Text.isEmpty()) {
        return Text;
    }
    const QByteArray Utf8 = Text.toUtf8();
    const char* Result = Lookup(Domain, Utf8.constData());
    return Result == Utf8.constData() ? Text : QString::fromUtf8(Result);
}

void RegisterResourceDomain(const QString& Domain)
{
    if (Domain.isEmpty() || Domain == QLatin1String(RuntimeDomain)) {
        return;
    }
    const QByteArray Name = Domain.toUtf8();
    QMutexLocker Locker(&DomainLock);
    for (const QByteArray& Known : ResourceDomains) {
        if (Known == Name) {
            return;
        }
    }
    ResourceDomains.push_back(Name);
}

void UseLanguage(const QString& Code, const QString& LocaleDir)
{
    if (!Code.isEmpty()) {
        // gettext ignores LANGUAGE while the messages locale is "C" or "POSIX"; C.UTF-8 keeps everything else
        // as it is and lets LANGUAGE choose the catalogues.
        const char* Current = std::setlocale(LC_MESSAGES, nullptr);
        if (Current == nullptr || std::strcmp(Current, "C") == 0 || std::strcmp(Current, "POSIX") == 0) {
            std::setlocale(LC_MESSAGES, "C.UTF-8");
        }
        setenv("LANGUAGE", Code.toUtf8().constData(), 1);
    }
    const QByteArray Dir = QFile::encodeName(LocaleDir);
    std::vector<QByteArray> Domains{DefaultDomain, DialogsDomain};
    for (const QByteArray& D : ResourceDomainsCopy()) {
        Domains.push_back(D);
    }
    for (const QByteArray& D : Domains) {
        if (!Dir.isEmpty()) {
            bindtextdomain(D.constData(), Dir.constData());
        }
        // The texts are handed to QString as UTF-8 whatever the locale's character set is.
        bind_textdomain_codeset(D.constData(), "UTF-8");
    }
    // Also tells gettext that its catalogues changed, so nothing looked up before sticks.
    textdomain(DefaultDomain);
    LoadQtTranslation(Code);
    QMutexLocker Locker(&DomainLock);
    ChosenCode = Code;
}

QString LanguageCode()
{
    QMutexLocker Locker(&DomainLock);
    return ChosenCode;
}

} // namespace ksmon
