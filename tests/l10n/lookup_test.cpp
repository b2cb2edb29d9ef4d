/*
 * Checks how a locale becomes a catalog: lookupAppLocalizations matches on language, with the Hant
 * script as the only way to reach zh_Hant, and throws LocalizationError naming any unsupported
 * locale. It also checks the fixed order of supportedLocales, the delegate that wraps the same
 * lookup, and the process-wide current catalog read by l10n() and replaced by setL10n. The two
 * CurrentCatalog tests share that global state, so each ends with English current.
 */
#include "l10n/l10n.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ovrin;

TEST(Lookup, ChoosesByLanguageAndTraditionalScriptOnly)
{
    // A Locale is built from language, script and region; the region never changes the result, so
    // pt_BR and pt_PT both give pt, and a null expectation marks a locale that must throw.
    const std::pair<Locale, const char *> cases[] = {
        {{"zh", "Hant"}, "zh_Hant"},
        {{"zh", "Hant", "TW"}, "zh_Hant"},
        {{"zh", "Hans"}, "zh"},
        {{"zh", "", "TW"}, "zh"},
        {{"zh"}, "zh"},
        {{"pt", "", "BR"}, "pt"},
        {{"pt", "", "PT"}, "pt"},
        {{"en", "", "GB"}, "en"},
        {{"sr", "Latn"}, nullptr},
        {{"de", "Hant"}, "de"}, // the script only matters for Chinese
        {{"uk"}, "uk"},
    };
    for (const auto &[locale, expected] : cases) {
        if (!expected) {
            EXPECT_THROW(lookupAppLocalizations(locale), LocalizationError) << locale.toString().toStdString();
            continue;
        }
        EXPECT_EQ(lookupAppLocalizations(locale).localeName(), expected) << locale.toString().toStdString();
    }
    // Every supported locale must round-trip: looking it up yields the catalog whose name equals
    // its own toString.
    for (const Locale &l : supportedLocales())
        EXPECT_EQ(lookupAppLocalizations(l).localeName(), l.toString());
}

TEST(Lookup, UnsupportedLocaleNamesItInTheError)
{
    // toString joins the parts that are set with underscores and leaves out an empty script, so
    // yue with region HK becomes "yue_HK".
    const std::pair<Locale, const char *> cases[] = {
        {{"xx"}, "\"xx\""},
        {{"fa", "Arab", "IR"}, "\"fa_Arab_IR\""},
        {{"yue", "", "HK"}, "\"yue_HK\""},
    };
    for (const auto &[locale, quoted] : cases) {
        try {
            lookupAppLocalizations(locale);
            ADD_FAILURE() << "no error for " << quoted;
        } catch (const LocalizationError &e) {
            const QString prefix = QStringLiteral("AppLocalizations.delegate failed to load unsupported locale ") +
                                   QString::fromUtf8(quoted);
            EXPECT_TRUE(e.message().startsWith(prefix)) << e.what();
            // The message has to run more than 20 characters past the prefix, so a bare
            // "unsupported locale" text fails.
            EXPECT_GT(e.message().size(), prefix.size() + 20) << "says what to do about it";
        }
    }
}

TEST(Lookup, EveryLookupIsANewObjectWithTheSameTexts)
{
    const AppLocalizations a = lookupAppLocalizations({"ru"});
    const AppLocalizations b = lookupAppLocalizations({"ru"});
    EXPECT_NE(&a, &b);
    EXPECT_EQ(a.localeName(), b.localeName());
    // By the Russian rules 1, 2 and 5 fall into the one, few and many forms, so each form is
    // compared.
    for (int n : {1, 2, 5})
        EXPECT_EQ(a.goalsYears(n), b.goalsYears(n));
}

TEST(Lookup, SupportedLocalesInOrder)
{
    QStringList names;
    for (const Locale &l : supportedLocales())
        names << l.toString();
    // Same order as the fifteen catalogs the generator test writes.
    EXPECT_EQ(names.join(' '), "de en es fr it ja ko nl pl pt ru sv uk zh zh_Hant");
}

TEST(Lookup, DelegateLooksAtTheLanguageOnly)
{
    const AppLocalizationsDelegate delegate;
    // Only the language is checked, so regions and scripts are accepted and an empty language is
    // not.
    EXPECT_TRUE(delegate.isSupported({"pt", "", "BR"}));
    EXPECT_TRUE(delegate.isSupported({"zh", "Hant", "HK"}));
    EXPECT_FALSE(delegate.isSupported({"xx"}));
    EXPECT_FALSE(delegate.isSupported({""}));
    EXPECT_EQ(delegate.load({"zh", "Hant"}).localeName(), "zh_Hant");
    EXPECT_THROW(delegate.load({"xx"}), LocalizationError);
    EXPECT_FALSE(delegate.shouldReload(AppLocalizationsDelegate()));
}

TEST(CurrentCatalog, EnglishUntilReplacedAndReferencesStayValid)
{
    // Holds a reference to the catalog current at the start, expected to be English before any
    // setL10n in this process.
    const AppLocalizations &before = l10n();
    EXPECT_EQ(before.localeName(), "en");
    EXPECT_EQ(l10n().goalsNext(), "Next");

    setL10n(lookupAppLocalizations({"de"}));
    EXPECT_EQ(l10n().localeName(), "de");
    // A catalog is never changed in place: the earlier reference still reads English.
    EXPECT_EQ(before.localeName(), "en");

    // Puts English back so later tests start from the default.
    setL10n(lookupAppLocalizations({"en"}));
    EXPECT_EQ(l10n().localeName(), "en");
}

TEST(CurrentCatalog, MembersServeAsStoredFunctionValues)
{
    // Russian is current while the functions below are bound.
    setL10n(lookupAppLocalizations({"ru"}));
    // The import summary pairs each kind with its count message, taken now and called later.
    const std::vector<std::pair<int, std::function<QString(int)>>> summary = {
        {3, l10n().bind(&AppLocalizations::settingsImportedTodos)},
        {5, l10n().bind(&AppLocalizations::settingsImportedFood)},
        {1, l10n().bind(&AppLocalizations::settingsImportedTraining)},
        {2, l10n().bind(&AppLocalizations::settingsImportedNotes)},
        {5, l10n().bind(&AppLocalizations::settingsDeviceCount)},
        {22, l10n().bind(&AppLocalizations::settingsChatbotCount)},
    };
    const std::function<QString(const QString &)> pill = l10n().bind(&AppLocalizations::weekVsLastWeek);
    // A member pointer works too, applied to whichever catalog is current when called.
    QString (AppLocalizations::*member)(int) const = &AppLocalizations::settingsDeviceCount;
    // From here on l10n() is English, while the functions bound above still hold Russian.
    setL10n(lookupAppLocalizations({"en"}));

    // A bound function keeps the catalog it was taken from.
    QStringList texts;
    for (const auto &[n, message] : summary)
        texts << message(n);
    // Russian picks the form by the last digits: 3, 2 and 22 take few, 5 takes many and 1 takes
    // one, giving "задачи", "записей", "тренировка", "дня" and "чат-бота".
    EXPECT_EQ(texts.join(", "), "3 задачи, 5 записей еды, 1 тренировка, заметки за 2 дня, 5 устройств, 22 чат-бота");
    EXPECT_EQ(pill("+0"), lookupAppLocalizations({"ru"}).weekVsLastWeek("+0"));
    // The member pointer is resolved on the catalog current at the call, now English.
    EXPECT_EQ((l10n().*member)(5), "5 devices");
    EXPECT_EQ(lookupAppLocalizations({"en"}).bind(&AppLocalizations::weekVsLastWeek)("+0"), "+0 vs last week");
}
