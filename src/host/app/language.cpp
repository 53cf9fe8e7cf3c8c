/*
 * Picks the locale name for the run and loads Qt's own translations for it. choose only works on
 * strings; install changes process-wide state, namely the default QLocale and the translators
 * remembered in g_installed. The translators belong to the QCoreApplication instance, so that must
 * exist before install is called.
 */
#include "language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace payrollhost {

QString Language::choose(const QString &option, const QString &langVariable)
{
    if (!option.trimmed().isEmpty())
        return option.trimmed();
    // LANG=zh_CN.UTF-8@variant: the part before the code set names the language.
    QString lang = langVariable.trimmed();
    lang = lang.left(lang.indexOf(QLatin1Char('.')) >= 0 ? lang.indexOf(QLatin1Char('.'))
                                                          : lang.size());
    // Still needed when there is no code set: "ca_ES@valencia" has no dot and is cut to "ca_ES"
    // here.
    lang = lang.left(lang.indexOf(QLatin1Char('@')) >= 0 ? lang.indexOf(QLatin1Char('@'))
                                                          : lang.size());
    if (lang.isEmpty() || lang == QLatin1String("C") || lang == QLatin1String("POSIX"))
        return QStringLiteral("zh_CN");
    return lang;
}

namespace {
// QPointer turns null when the application deletes a translator first, so a later install cannot
// delete it twice.
QList<QPointer<QTranslator>> g_installed;
}

bool Language::install(const QString &name, QString *problem)
{
    // A second call replaces the translations of the first.
    for (const QPointer<QTranslator> &t : std::as_const(g_installed)) {
        if (t) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    g_installed.clear();
    const QLocale locale(name);
    QLocale::setDefault(locale);
    // QLocale falls back to C for a name it cannot interpret, so such a name also ends here with
    // true and no translator.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool loaded = false;
    // qtbase holds the widgets' texts; the older all-in-one catalogue is the fallback.
    for (const QString &catalogue : { QStringLiteral("qtbase"), QStringLiteral("qt") }) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(locale, catalogue, QStringLiteral("_"), folder)
            && QCoreApplication::installTranslator(translator)) {
            g_installed << translator;
            loaded = true;
            // The first catalogue that loads wins; the two are not combined.
            break;
        } else {
            delete translator;
        }
    }
    if (!loaded && problem)
        *problem = QStringLiteral("no Qt translation for %1 in %2 (Debian: qt6-translations-l10n)")
                       .arg(locale.name(), folder);
    return loaded;
}

} // namespace payrollhost
