#pragma once

// The catalogs' compiled-in tables, for the engine and for checks that walk
// every key. Screens read texts through l10n.h instead.

#include "l10n/app_localizations.h"
#include "l10n/message.h"

#include <QString>

namespace ovrin {

// Lets the engine make catalog objects and read which catalog one is.
struct CatalogAccess
{
    static AppLocalizations make(int catalog) { return AppLocalizations(catalog); }
    static int indexOf(const AppLocalizations &c) { return c.index; }
};

namespace catalog {

int count();
int keyCount();
QString keyName(int key);
// -1 when no key has that name.
int keyIndex(const QString &name);
QString localeName(int catalog);
// The message as written in the catalog's file.
QString source(int catalog, int key);
// Parsed on the first use of the catalog, then kept.
const Message &message(int catalog, int key);
PluralForm pluralForm(int catalog, int count);

} // namespace catalog
} // namespace ovrin
