/*
 * Serves the generated message tables. loaded parses every message of a catalog once and picks ICU
 * plural rules for its language. The catalog functions and the AppLocalizations members then index
 * into that cached result, while names and sources are read straight from the raw tables. One
 * once_flag per catalog makes concurrent first calls parse only once.
 */
#include "l10n/catalog.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <QHash>

#include <memory>
#include <mutex>
#include <vector>

namespace ovrin {

namespace catalog_data {
// Written by the generator beside the accessors.
extern const int catalogCount;
extern const int keyCount;
extern const char *const localeNames[];
extern const char *const keyNames[];
extern const char *const *const messages[];
} // namespace catalog_data

namespace {

// Sizes the static per-catalog arrays in loaded; the assert there requires every catalog index to
// fit below it.
constexpr int maxCatalogs = 32;

struct Entry
{
    Message message;
    QString plain; // the text of a message without arguments
};

// Everything a catalog needs at run time, made once per language and shared
// by every catalog object of it.
struct Loaded
{
    std::vector<Entry> entries;
    std::unique_ptr<icu::PluralRules> rules;
};

Loaded &loaded(int catalog)
{
    static std::once_flag once[maxCatalogs];
    static Loaded data[maxCatalogs];
    Q_ASSERT(catalog >= 0 && catalog < catalog_data::catalogCount && catalog < maxCatalogs);
    // The lambda writes data[catalog] only inside call_once, so every later caller sees the
    // finished entries and rules without locking.
    std::call_once(once[catalog], [catalog] {
        Loaded &l = data[catalog];
        l.entries.reserve(size_t(catalog_data::keyCount));
        for (int k = 0; k < catalog_data::keyCount; ++k) {
            const QString src = QString::fromUtf8(catalog_data::messages[catalog][k]);
            Entry e;
            // The generator has parsed every message already; a failure here
            // would be a broken build, and the text as written is the best answer.
            auto m = Message::parse(src);
            // A text that does not parse has its braces turned into parentheses, so it parses
            // again as plain text; the dereference below relies on that second parse succeeding.
            if (!m)
                m = Message::parse(QString(src).replace(u'{', u'(').replace(u'}', u')'));
            e.message = std::move(*m);
            // plain stays empty for messages that take arguments, so text() on such a key gives an
            // empty string.
            if (e.message.isPlain())
                e.plain = e.message.plainText();
            l.entries.push_back(std::move(e));
        }
        // Both Chinese catalogs count with the rules of Chinese.
        QByteArray language = catalog_data::localeNames[catalog];
        // Keeps what comes before the first underscore, so zh_Hant becomes zh; a name with no
        // underscore is kept whole.
        language = language.left(language.indexOf('_') < 0 ? language.size() : language.indexOf('_'));
        UErrorCode status = U_ZERO_ERROR;
        l.rules.reset(icu::PluralRules::forLocale(icu::Locale(language.constData()), status));
        // With no rules, pluralForm answers other for every count.
        if (U_FAILURE(status))
            l.rules.reset();
    });
    return data[catalog];
}

} // namespace

namespace catalog {

int count()
{
    return catalog_data::catalogCount;
}

int keyCount()
{
    return catalog_data::keyCount;
}

QString keyName(int key)
{
    return QString::fromLatin1(catalog_data::keyNames[key]);
}

int keyIndex(const QString &name)
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int k = 0; k < catalog_data::keyCount; ++k)
            h.insert(QString::fromLatin1(catalog_data::keyNames[k]), k);
        return h;
    }();
    return index.value(name, -1);
}

QString localeName(int catalog)
{
    return QString::fromLatin1(catalog_data::localeNames[catalog]);
}

QString source(int catalog, int key)
{
    return QString::fromUtf8(catalog_data::messages[catalog][key]);
}

const Message &message(int catalog, int key)
{
    return loaded(catalog).entries[size_t(key)].message;
}

PluralForm pluralForm(int catalog, int count)
{
    const auto &rules = loaded(catalog).rules;
    if (!rules)
        return PluralForm::other;
    const icu::UnicodeString category = rules->select(int32_t(count));
    if (category == UNICODE_STRING_SIMPLE("one"))
        return PluralForm::one;
    // ICU's two and few both become few, so a language that has both categories gets the same form
    // for each.
    if (category == UNICODE_STRING_SIMPLE("two") || category == UNICODE_STRING_SIMPLE("few"))
        return PluralForm::few;
    if (category == UNICODE_STRING_SIMPLE("many"))
        return PluralForm::many;
    return PluralForm::other;
}

} // namespace catalog

QString AppLocalizations::localeName() const
{
    return catalog::localeName(index);
}

QString AppLocalizations::text(int key) const
{
    return loaded(index).entries[size_t(key)].plain;
}

QString AppLocalizations::format(int key, std::initializer_list<MessageArg> args) const
{
    const int catalog = index;
    // The callback captures the index by value, so it does not depend on this object outliving the
    // format call.
    return loaded(catalog).entries[size_t(key)].message.format(
        std::vector<MessageArg>(args), [catalog](int n) { return catalog::pluralForm(catalog, n); });
}

} // namespace ovrin
