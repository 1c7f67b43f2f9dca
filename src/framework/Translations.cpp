#include "framework/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

constexpr char translatorName[] = "tuvra-qt-translation";
constexpr char supplementName[] = "tuvra-qt-translation-supplement";

// Where the system's catalogue keeps an English word that a user of that
// language reads in his own script: Qt's Russian catalogue leaves the OK
// button Latin, while Russian desktops write it in Cyrillic.
class Supplement : public QTranslator {
public:
    explicit Supplement(QObject* parent) : QTranslator(parent) { setObjectName(QLatin1String(supplementName)); }

    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "QPlatformTheme") == 0 && qstrcmp(source, "OK") == 0)
            return QStringLiteral("ОК");
        return {};
    }

    bool isEmpty() const override { return false; }
};

// Qt's catalogue for the locale's languages: the system's first, then the
// one the program carries for a system that has none (Windows).
bool LoadCatalogue(QTranslator& translator, const QLocale& locale)
{
    for (const QString& directory :
         {QLibraryInfo::path(QLibraryInfo::TranslationsPath), QStringLiteral(":/translations")}) {
        if (translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), directory))
            return true;
    }
    return false;
}

void RemoveInstalled(QCoreApplication& application)
{
    for (const char* name : {translatorName, supplementName}) {
        if (auto* old = application.findChild<QTranslator*>(QLatin1String(name), Qt::FindDirectChildrenOnly)) {
            QCoreApplication::removeTranslator(old);
            delete old;
        }
    }
}

} // namespace

bool InstallTranslations(QCoreApplication& application, const QLocale& locale)
{
    RemoveInstalled(application);
    auto* translator = new QTranslator(&application);
    translator->setObjectName(QLatin1String(translatorName));
    if (!LoadCatalogue(*translator, locale)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    // Installed last, so asked first.
    if (translator->language().startsWith(QLatin1String("ru")))
        QCoreApplication::installTranslator(new Supplement(&application));
    return true;
}
