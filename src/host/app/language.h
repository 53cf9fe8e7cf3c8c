#pragma once
// The language of payroll-host's own texts and of Qt's standard ones (message box buttons,
// calendar month and day names, context menus of edits). The system is Chinese: without a
// choice it runs in zh_CN; `--lang NAME` or a LANG other than C/POSIX chooses another.

#include <QString>

namespace payrollhost {

namespace Language {

// The locale name to use: `option` when given, else LANG when it names a language, else
// "zh_CN".
QString choose(const QString &option, const QString &langVariable);

// Makes `name` the default locale and installs Qt's own translations for it from the Qt
// translations folder (Debian: qt6-translations-l10n). True when a translation was loaded or
// none is needed (English); false leaves Qt's English texts with the locale set. A second
// call replaces what the first installed.
bool install(const QString &name, QString *problem = nullptr);

} // namespace Language

} // namespace payrollhost
