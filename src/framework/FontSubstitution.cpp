#include "framework/FontSubstitution.h"

#include <QFont>
#include <QString>
#include <QStringList>

void SubstituteDesignedFonts()
{
    // Where the designed font is missing, use a sans font with Cyrillic
    // letters, preferring those of about its width so that the texts fit
    // the designed layout.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    // Windows names its dialog and message-box font by the aliases "MS
    // Shell Dlg" and "MS Shell Dlg 2", which Qt does not find among the
    // installed families where they are only a registry entry (Wine): the
    // error box came out in a serif face. Tahoma is what Windows and Wine
    // map them to.
    for (const QString& alias : {QStringLiteral("MS Shell Dlg"), QStringLiteral("MS Shell Dlg 2")})
        QFont::insertSubstitutions(alias, {QStringLiteral("Tahoma"), QStringLiteral("Microsoft Sans Serif"),
                                           QStringLiteral("DejaVu Sans")});
}
