#pragma once
// Qt's own texts (the standard buttons, the edit's context menu) in the
// user's language, from the system's Qt translations (Debian's
// qt6-translations-l10n); where the system has none, as on Windows, from the
// Russian one compiled into the program. The program's own texts are
// Russian already.

#include <QLocale>

class QCoreApplication;

// Installs the translation for the locale's languages, replacing one
// installed before; with no translation for them Qt's English texts stay.
// True when a translation was found.
bool InstallTranslations(QCoreApplication& application, const QLocale& locale);
