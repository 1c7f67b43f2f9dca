/*
 * Makes two start-up calls: accessibility first, then translations for the system's locale.
 */
#include "framework/Desktop.h"

#include <QApplication>
#include <QLocale>

#include "framework/Accessibility.h"
#include "framework/Translations.h"

void AdaptToDesktop(QApplication& application)
{
    InstallAccessibility();
    InstallTranslations(application, QLocale::system());
}
