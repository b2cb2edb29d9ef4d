/*
 * Connects the language table to the localisation layer: it installs the entry's catalog and
 * passes range and percent texts to it.
 */
#include "kit/text/i18n.h"

#include "l10n/l10n.h"

namespace ovrin {

void applyCatalog(const Language &entry)
{
    setL10n(lookupAppLocalizations(Locale{entry.locale.language, entry.locale.script, entry.locale.region}));
}

QString rangeText(const QString &first, const QString &second)
{
    return l10n().uiRange(first, second);
}

QString percent(int share)
{
    return l10n().sharePercent(share);
}

} // namespace ovrin
