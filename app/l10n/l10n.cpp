/*
 * Resolves locales to catalog indexes and keeps the process-wide current catalog. catalogFor
 * accepts only the fourteen language codes, after mapping renamed codes, and chooses zh_Hant for
 * zh with the script Hant by matching names in the generated locale table. shared builds one
 * AppLocalizations per catalog in a static deque that is never changed afterwards. current is an
 * atomic pointer into that deque, starting at English, and setL10n only repoints it, so references
 * from l10n() stay valid.
 */
#include "l10n/l10n.h"

#include "l10n/catalog.h"

#include <atomic>
#include <deque>

namespace ovrin {

// For example, iw becomes he, which is not one of the fourteen languages, so catalogFor still
// gives -1 for it.
QString Locale::currentLanguageCode() const
{
    // Codes that were renamed; the new ones are what catalogs are keyed by.
    if (languageCode == u"in")
        return QStringLiteral("id");
    if (languageCode == u"iw")
        return QStringLiteral("he");
    if (languageCode == u"ji")
        return QStringLiteral("yi");
    if (languageCode == u"jw")
        return QStringLiteral("jv");
    if (languageCode == u"mo")
        return QStringLiteral("ro");
    return languageCode;
}

QString Locale::toString() const
{
    QString out = currentLanguageCode();
    // For example, zh with the script Hant and the country TW gives zh_Hant_TW.
    if (!scriptCode.isEmpty())
        out += u'_' + scriptCode;
    if (!countryCode.isEmpty())
        out += u'_' + countryCode;
    return out;
}

LocalizationError::LocalizationError(const QString &message) : std::runtime_error(message.toStdString()) {}

namespace {

// The fourteen languages, in the order a locale is matched against them.
const QStringList &languages()
{
    static const QStringList codes = QStringLiteral("de en es fr it ja ko nl pl pt ru sv uk zh").split(u' ');
    return codes;
}

// The catalog's index for a locale, or -1. Only Chinese looks at the script;
// the country never counts.
int catalogFor(const Locale &locale)
{
    const QString code = locale.currentLanguageCode();
    if (!languages().contains(code))
        return -1;
    // Hant under any other language is ignored, and zh with any other script, or none, uses the zh
    // catalog.
    const QString name = code == u"zh" && locale.scriptCode == u"Hant" ? QStringLiteral("zh_Hant") : code;
    for (int c = 0; c < catalog::count(); ++c) {
        if (catalog::localeName(c) == name)
            return c;
    }
    return -1;
}

// One object per language for the current catalog, so a reference from
// l10n() stays valid whatever language comes next.
const AppLocalizations &shared(int catalog)
{
    static const std::deque<AppLocalizations> all = [] {
        std::deque<AppLocalizations> d;
        for (int c = 0; c < catalog::count(); ++c)
            d.push_back(CatalogAccess::make(c));
        return d;
    }();
    return all[size_t(catalog)];
}

std::atomic<const AppLocalizations *> &current()
{
    // This is set up on the first call to l10n or setL10n, and C++ makes that local static
    // initialisation thread-safe.
    static std::atomic<const AppLocalizations *> c{&shared(catalogFor(Locale{QStringLiteral("en")}))};
    return c;
}

} // namespace

AppLocalizations lookupAppLocalizations(const Locale &locale)
{
    const int c = catalogFor(locale);
    if (c < 0) {
        throw LocalizationError(
            QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                           "This points to a fault in how the catalogs were generated; please report it "
                           "with a sample that shows it and the generation settings used.")
                .arg(locale.toString()));
    }
    return CatalogAccess::make(c);
}

const std::vector<Locale> &supportedLocales()
{
    static const std::vector<Locale> list = [] {
        std::vector<Locale> l;
        for (const QString &code : languages())
            l.push_back(Locale{code});
        l.push_back(Locale{QStringLiteral("zh"), QStringLiteral("Hant")});
        return l;
    }();
    return list;
}

const AppLocalizations &l10n()
{
    return *current().load();
}

void setL10n(const AppLocalizations &catalog)
{
    // It stores a pointer into the shared deque rather than to the argument, so the caller may
    // pass a temporary; catalog objects with the same index behave alike.
    current().store(&shared(CatalogAccess::indexOf(catalog)));
}

bool AppLocalizationsDelegate::isSupported(const Locale &locale) const
{
    // Only the language is checked, so zh with the script Hans is supported, and load then gives
    // the zh catalog.
    return languages().contains(locale.currentLanguageCode());
}

AppLocalizations AppLocalizationsDelegate::load(const Locale &locale) const
{
    return lookupAppLocalizations(locale);
}

bool AppLocalizationsDelegate::shouldReload(const AppLocalizationsDelegate &) const
{
    return false;
}

} // namespace ovrin
