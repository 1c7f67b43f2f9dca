// Qt's own texts in the user's language: the error box's button and Qt's
// catalogue, at start-up from the environment's locale and for other locales.
// On Linux the catalogues are the system's; the Windows program carries only
// the Russian one. There the runner gives the user's locale (scripts/wine-run),
// and TUVRA_START_LANGUAGE says which one it gave.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "framework/TApplication.h"
#include "framework/TForm.h"
#include "framework/Translations.h"

namespace {

#ifdef Q_OS_WIN
constexpr bool systemCatalogues = false;
#else
constexpr bool systemCatalogues = true;
#endif

// The text of the OK button of the error box that the display shows.
QString ErrorBoxButtonText()
{
    QString text;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            text = ok->text();
            ok->click();
        } else {
            box->reject();
        }
    });
    poll.start();
    Application->ShowException("Disk full");
    return text;
}

} // namespace

class TranslationTest : public QObject {
    Q_OBJECT

private slots:
    // Russian unless the runner says otherwise; on Linux main() sets it.
    void atStartTheEnvironmentsLanguage()
    {
        const QString language = qEnvironmentVariable("TUVRA_START_LANGUAGE", QStringLiteral("ru"));
        // A runner that did not give the locale would make the check pass
        // or fail for the wrong reason.
        const QStringList languages = QLocale::system().uiLanguages();
        QVERIFY2(!languages.isEmpty() && languages.first().startsWith(language),
                 qPrintable(QStringLiteral("the user's languages are %1, not %2").arg(languages.join(u','), language)));
        const bool russian = language == QLatin1String("ru");
        QCOMPARE(ErrorBoxButtonText(), russian ? QStringLiteral("ОК") : QStringLiteral("OK"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                 russian ? QStringLiteral("Отмена") : QStringLiteral("Cancel"));
    }

    void locales_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("cancel");
        // Qt's Russian catalogue leaves OK in Latin letters; the box writes it
        // in Cyrillic as Russian desktops do.
        QTest::newRow("Russian") << "ru_RU" << true << "ОК" << "Отмена";
        QTest::newRow("English") << "en_US" << systemCatalogues << "OK" << "Cancel";
        QTest::newRow("German: Qt's catalogue, OK as it has it")
            << "de_DE" << systemCatalogues << "OK" << (systemCatalogues ? "Abbrechen" : "Cancel");
        QTest::newRow("no translation: Qt's English") << "C" << false << "OK" << "Cancel";
    }
    void locales()
    {
        QFETCH(QString, locale);
        QFETCH(bool, found);
        QFETCH(QString, ok);
        QFETCH(QString, cancel);
        QCOMPARE(InstallTranslations(*qApp, QLocale(locale)), found);
        QCOMPARE(ErrorBoxButtonText(), ok);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
    }
};

int main(int argc, char** argv)
{
#ifndef Q_OS_WIN
    // The user's language as a desktop session gives it.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANGUAGE");
    setenv("LANG", "ru_RU.UTF-8", 1);
#endif
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Тувра v.1.0"));
    TranslationTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "translation_test.moc"
