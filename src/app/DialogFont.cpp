/*
 * Returns Tahoma at 8 points; on the first call, when Tahoma is neither installed nor substituted,
 * the application font's resolved family becomes its substitute.
 */
#include "app/DialogFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

QFont GetDialogFont()
{
    static const bool s_substituted = []
    {
        const QString tahoma = QStringLiteral("Tahoma");
        if (QFontDatabase::hasFamily(tahoma) || !QFont::substitutes(tahoma).isEmpty())
            return false;
        QFont::insertSubstitution(tahoma, QFontInfo(QApplication::font()).family());
        return true;
    }();
    (void)s_substituted;
    return QFont(QStringLiteral("Tahoma"), 8);
}
