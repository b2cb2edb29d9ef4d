#pragma once

// The message catalog: every user-visible text by key, in fifteen catalogs.
//
//   l10n().menubarToday()                 the current catalog's text
//   l10n().appStreakDays(5)               a message with arguments
//   lookupAppLocalizations({"de"})        a catalog for a locale
//   setL10n(catalog)                      the language choice switching languages
//   auto f = l10n().bind(&AppLocalizations::settingsDeviceCount);
//                                         a member kept as a function value

#include "l10n/app_localizations.h"
#include "l10n/locale.h"

#include <stdexcept>
#include <vector>

namespace ovrin {

// Raised for a locale that has no catalog. The language choice only passes
// supported locales, so meeting it marks a programming error.
class LocalizationError : public std::runtime_error
{
public:
    explicit LocalizationError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// A new catalog object for the locale: the traditional Chinese catalog for
// zh with the script Hant, else the catalog of the language code (the country
// never counts). Throws LocalizationError for a language without a catalog.
AppLocalizations lookupAppLocalizations(const Locale &locale);

// de, en, es, fr, it, ja, ko, nl, pl, pt, ru, sv, uk, zh, and zh with the script Hant.
const std::vector<Locale> &supportedLocales();

// The process-wide current catalog: English until a language is chosen.
// The reference stays valid for the life of the process.
const AppLocalizations &l10n();

// Makes `catalog`'s language the current one. Only the language choice calls
// this; it then rebuilds every screen.
void setL10n(const AppLocalizations &catalog);

// A number written with a point ("2.5", as fmtNum and QString::number write
// it) with the current catalog's decimal separator instead ("2,5" in German).
// For what the user reads; journal text keeps its point.
QString localDecimal(const QString &plain);

// What the UI toolkit consults when it resolves the app's locale.
class AppLocalizationsDelegate
{
public:
    // True for the fourteen languages; script and country are not looked at.
    bool isSupported(const Locale &locale) const;
    // The catalog of lookupAppLocalizations, at once.
    AppLocalizations load(const Locale &locale) const;
    bool shouldReload(const AppLocalizationsDelegate &old) const;
};

} // namespace ovrin
