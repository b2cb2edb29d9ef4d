/*
 * Holds every finished translation to rules checked against the English catalog. No message may
 * equal its English text unless its key is listed as shared, and the ellipsis, middle dot and
 * range dash of an English message must survive translation. French must use no-break spaces
 * around its punctuation, and German and French must space the gram sign. The exemption lists are
 * checked first, so a misspelled key or locale cannot exempt nothing unnoticed. Failures are
 * reported per locale and key while the loops go on, so one run lists every offending message.
 */
#include "l10n/catalog.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <map>
#include <set>

using namespace ovrin;

namespace {

// Catalogs whose translation is finished. A locale joins this list once every
// key of its catalog is translated.
const std::set<QString> translatedLocales = {"de", "fr", "es", "it", "pt", "nl", "sv",
                                             "pl", "ru", "uk", "ja", "ko", "zh", "zh_Hant"};

// Keys whose text is rightly the English one in every language: the product
// name, units, letters and numbers only.
const std::set<QString> sameInEveryLanguage = {
    "uiRange", "updaterVersion", "updaterOk", "menubarProtein", "menubarProteinGoal", "menubarSessionMinutes",
    "onboardingSaidJoin", "onboardingEatWrittenDetail", "foodKcal", "foodKcalUnit", "foodProteinLetter",
    "foodMacroGrams", "foodGramsUnit", "trainingMinutes", "trainingMinutesUnit", "trainingVs", "weekMinutes",
    "weekKcal", "yearDayKcal", "chatMacroGrams", "chatKcal", "trendsTooltip", "trendsProteinGrams",
};

// Words one language shares with English.
const std::map<QString, std::set<QString>> sameInOneLanguage = {
    {"de",
     {"appNavTrends", "monthTrends", "trendsTitle", "uiLayerTraining", "menubarTraining", "weekTrainingEyebrow",
      "monthLayerTraining", "trainingKindTraining", "chatKindTraining", "trainingKindCardio", "updaterTitle",
      "settingsOffline", "settingsChatbots", "settingsJournal", "goalsFat", "foodFatLetter", "foodMealSnack",
      "foodProtein", "chatMacroProtein", "settingsServerAt"}},
    {"fr",
     {"photoFileType", "settingsChatbots", "settingsJournal", "settingsColorViolet", "foodNutrition", "chatKindNote",
      "trainingKindCardio", "trainingKindWordCardio"}},
    {"es",
     {"settingsChatbots", "settingsGeneral", "avatarError", "aiErrorStatus", "aiErrorDetail", "goalsCarbs",
      "foodCarbsLetter", "trainingKindCore", "trainingKindWordCore", "trainingKindCardio", "trainingKindWordCardio"}},
    {"it",
     {"sharePercent", "settingsAccount", "serverPassword", "settingsServerAt", "goalsCarbs", "foodCarbsLetter", "trainingKindCore", "trainingKindWordCore",
      "trainingKindCardio", "trainingKindWordCardio"}},
    {"pt",
     {"sharePercent", "settingsChatbots", "goalsCarbs", "foodCarbsLetter", "foodItem", "trainingKindCore",
      "trainingKindWordCore", "trainingKindCardio", "trainingKindWordCardio"}},
    {"nl",
     {"sharePercent", "appNavWeek", "appNavTrends", "monthTrends", "trendsTitle", "uiLayerTraining", "menubarTraining",
      "weekTrainingEyebrow", "monthLayerTraining", "trainingKindTraining", "chatKindTraining", "menubarWeekDay",
      "menubarSets", "weekSetsDone", "trainingSetsDone", "trainingCompareSets", "updaterTitle", "updaterLater",
      "settingsOffline", "settingsAccount", "settingsChatbots", "settingsChatbotCount", "settingsColorViolet",
      "settingsModel", "foodMealLunch", "trainingKindCore", "trainingKindWordCore", "trainingKindCardio",
      "trainingKindWordCardio", "trainingKindWordPush", "trainingKindWordPull", "demoDinner2", "trendsWeekNum",
      "settingsServerAt"}},
    {"sv",
     {"settingsOffline", "settingsLanguageSystem", "goalsGProtein", "goalsFat", "foodFatLetter", "foodProtein",
      "chatMacroProtein", "foodMealLunch", "trainingCompareReps", "trainingKindCore", "trainingKindWordCore",
      "trainingKindWordPush", "trainingKindWordPull", "weekDayTileGym", "weekDayDoneGym", "monthGymChip",
      "demoDinner2", "settingsServerAt"}},
    {"pl",
     {"sharePercent", "settingsOffline", "settingsModel", "trainingKindCore", "trainingKindWordCore",
      "trainingKindCardio", "trainingKindWordCardio", "trainingKindWordPush", "trainingKindWordPull"}},
    {"ja", {"sharePercent", "foodCarbsLetter", "foodFatLetter", "trendsWeekNum"}},
    {"ko", {"sharePercent", "trendsWeekNum"}},
    {"zh", {"sharePercent", "trendsWeekNum"}},
    {"zh_Hant", {"sharePercent", "trendsWeekNum"}},
    {"uk", {"sharePercent"}},
    {"ru", {"sharePercent"}},
};

// Linear search by locale name; -1 means no catalog of that name, which callers assert against.
int catalogIndex(const QString &locale)
{
    for (int c = 0; c < catalog::count(); ++c) {
        if (catalog::localeName(c) == locale)
            return c;
    }
    return -1;
}

} // namespace

// A misspelled entry would match nothing and exempt nothing, so every listed locale and key must
// exist, and every locale with its own exemptions must also be in translatedLocales.
TEST(TranslatedCatalogs, ListsNameRealLocalesAndKeys)
{
    for (const QString &locale : translatedLocales)
        EXPECT_GE(catalogIndex(locale), 0) << locale.toStdString();
    for (const QString &key : sameInEveryLanguage)
        EXPECT_GE(catalog::keyIndex(key), 0) << key.toStdString();
    for (const auto &[locale, keys] : sameInOneLanguage) {
        EXPECT_TRUE(translatedLocales.count(locale)) << locale.toStdString();
        for (const QString &key : keys)
            EXPECT_GE(catalog::keyIndex(key), 0) << locale.toStdString() << ": " << key.toStdString();
    }
}

// A message left in English is a key the translator missed.
TEST(TranslatedCatalogs, NoMessageIsStillEnglish)
{
    // "en" is not in translatedLocales, so English is never compared with itself.
    const int en = catalogIndex("en");
    ASSERT_GE(en, 0);
    for (const QString &locale : translatedLocales) {
        const int c = catalogIndex(locale);
        ASSERT_GE(c, 0) << locale.toStdString();
        const auto own = sameInOneLanguage.find(locale);
        // The same key index k is read from both catalogs, so keyName and source share one key
        // numbering across locales.
        for (int k = 0; k < catalog::keyCount(); ++k) {
            const QString key = catalog::keyName(k);
            // A key is skipped when it is shared by all languages or listed for this locale alone;
            // "sharePercent" is skipped for ru but checked for de, which does not list it.
            if (sameInEveryLanguage.count(key) || (own != sameInOneLanguage.end() && own->second.count(key)))
                continue;
            // The comparison is on the raw message source, so a translation that differs from
            // English by a single character passes.
            EXPECT_NE(catalog::source(c, k), catalog::source(en, k))
                << locale.toStdString() << "." << key.toStdString() << " is still English";
        }
    }
}

// The ellipsis of a pending state, the middle dot between pieces and the
// dash of a range carry meaning; a translation keeps them. Japanese writes a
// range of numbers with a wave dash.
TEST(TranslatedCatalogs, TranslationsKeepTheEnglishMarks)
{
    const int en = catalogIndex("en");
    // The three marks are the ellipsis, the middle dot and the en dash of a range.
    const QString marks = QStringLiteral("…·–");
    // Only Japanese may replace the en dash, and only with the wave dash.
    const std::map<QString, QChar> ownRangeDash = {{"ja", QChar(0x301C)}};
    for (const QString &locale : translatedLocales) {
        const int c = catalogIndex(locale);
        const auto own = ownRangeDash.find(locale);
        for (int k = 0; k < catalog::keyCount(); ++k) {
            const QString english = catalog::source(en, k);
            const QString text = catalog::source(c, k);
            for (const QChar mark : marks) {
                // The en dash is excused only when the wave dash actually appears; a Japanese
                // message with neither still fails.
                if (mark == QChar(0x2013) && own != ownRangeDash.end() && text.contains(own->second))
                    continue;
                // Only marks the English text has are required; a mark the translation adds is not
                // checked.
                if (english.contains(mark)) {
                    EXPECT_TRUE(text.contains(mark)) << locale.toStdString() << "."
                                                     << catalog::keyName(k).toStdString() << " lost "
                                                     << QString(mark).toStdString();
                }
            }
        }
    }
}

// French puts a no-break space before ":", ";", "?", "!", "%" and "»" and after
// "«". Only typed journal syntax ("Marche 30min 12%") and times ("1:1") go
// without it.
TEST(TranslatedCatalogs, FrenchSpacesItsPunctuation)
{
    const int fr = catalogIndex("fr");
    ASSERT_GE(fr, 0);
    // These two keys show text the user types, so a percent sign right after a digit is left as
    // typed there.
    const std::set<QString> typedExamples = {"trainingTextHelp", "trainingTextHint"};
    // Matches one of the six marks with no no-break or narrow no-break space before it, or an
    // opening guillemet with neither after it; a mark at the very start of the text matches too,
    // since nothing precedes it.
    static const QRegularExpression unspaced(
        QStringLiteral("(?<![\\x{00a0}\\x{202f}])[:;?!%»]|«(?![\\x{00a0}\\x{202f}])"));
    // Both exception patterns are anchored at the start of the three-character window built below.
    static const QRegularExpression time(QStringLiteral("^\\d:\\d"));
    static const QRegularExpression typedPercent(QStringLiteral("^\\d%"));
    for (int k = 0; k < catalog::keyCount(); ++k) {
        const QString key = catalog::keyName(k);
        const QString text = catalog::source(fr, k);
        // Each unspaced mark is reported with ADD_FAILURE, which lets the scan go on through the
        // rest of the text and the keys.
        for (auto it = unspaced.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            // The window is the character before the mark, the mark and the one after: in "à 1:1
            // près" the colon at index 3 gives "1:1", which the time pattern excuses. A mark at
            // index 0 gives a window starting at the mark itself, so neither exception applies.
            const QString around = text.mid(qMax(0, m.capturedStart() - 1), 3);
            if (time.match(around).hasMatch() || (typedExamples.count(key) && typedPercent.match(around).hasMatch()))
                continue;
            ADD_FAILURE() << "fr." << key.toStdString() << ": no no-break space at \"" << around.toStdString() << "\"";
        }
    }
}

// German and French set the gram sign apart from its number ("32 g").
TEST(TranslatedCatalogs, GermanAndFrenchSpaceTheGramSign)
{
    // Matches a g or G right after a digit or the closing brace of a placeholder when no letter
    // follows: "32g" and "{0}g" match, "32 g" and "{0} g" do not, and "3Gramm" does not because a
    // letter follows.
    static const QRegularExpression joined(QStringLiteral("[0-9}][gG](?![\\p{L}])"));
    for (const QString &locale : {QStringLiteral("de"), QStringLiteral("fr")}) {
        const int c = catalogIndex(locale);
        ASSERT_GE(c, 0);
        for (int k = 0; k < catalog::keyCount(); ++k) {
            const QString text = catalog::source(c, k);
            // Checked for each key on its own, so every joined gram sign is named with its locale
            // and key.
            EXPECT_FALSE(joined.match(text).hasMatch())
                << locale.toStdString() << "." << catalog::keyName(k).toStdString() << ": " << text.toStdString();
        }
    }
}
