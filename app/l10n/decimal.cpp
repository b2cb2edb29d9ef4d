/*
 * Rewrites the point of a plain number with the decimal separator of the current catalog's locale.
 * ICU is asked once per locale name and the answer is cached under a mutex. If ICU fails or
 * returns an empty symbol, the separator stays a point, which leaves the text unchanged.
 */
#include "l10n/l10n.h"

#include <QMutex>
#include <QMutexLocker>
#include <map>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

namespace ovrin {

namespace {

QString decimalSymbol(const QString &localeName)
{
    static QMutex mutex;
    static std::map<QString, QString> symbols;
    QMutexLocker lock(&mutex);
    if (auto it = symbols.find(localeName); it != symbols.end())
        return it->second;
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols made(icu::Locale(localeName.toLatin1().constData()), status);
    QString symbol = QStringLiteral(".");
    if (U_SUCCESS(status)) {
        const icu::UnicodeString s = made.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
        if (s.length() > 0)
            symbol = QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
    }
    symbols.emplace(localeName, symbol);
    return symbol;
}

} // namespace

QString localDecimal(const QString &plain)
{
    // Only the first point is replaced; for example, "2.5" under de becomes "2,5".
    const qsizetype point = plain.indexOf(u'.');
    if (point < 0)
        return plain;
    const QString symbol = decimalSymbol(l10n().localeName());
    // Returning early for a point avoids copying the string when nothing would change.
    if (symbol == u".")
        return plain;
    QString out = plain;
    out.replace(point, 1, symbol);
    return out;
}

} // namespace ovrin
