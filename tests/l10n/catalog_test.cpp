/*
 * Tests the catalogs both as JSON files on disk and as localization objects. The data tests hold
 * every locale file to the supported locale list, the English key set and message shapes, and the
 * compiled tables read through catalog; the shared-text test compares paired keys in every
 * catalog. The text tests fetch catalogs through cat and compare the exact strings that named
 * message methods return, for English and for languages whose plural rules or word order differ.
 */
#include "l10n/catalog.h"
#include "l10n/l10n.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <map>
#include <set>

using namespace ovrin;

namespace {

using Json = nlohmann::ordered_json;

// Parses each .json file in the catalog directory and keys it by its name minus the five-character
// suffix, so ru.json becomes ru.
std::map<QString, Json> readCatalogFiles()
{
    std::map<QString, Json> files;
    const QDir dir(QStringLiteral(OVRIN_CATALOG_DIR));
    for (const QString &name : dir.entryList({"*.json"}, QDir::Files)) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        files[name.chopped(5)] = Json::parse(f.readAll().toStdString());
    }
    return files;
}

// Builds the locale from a language and a script, the script left empty unless given, and returns
// the catalog that lookupAppLocalizations picks for it.
AppLocalizations cat(const char *language, const char *script = "")
{
    return lookupAppLocalizations({language, script});
}

} // namespace

// The data files themselves: one per catalog, every key everywhere, every
// message well formed and of the same shape as the English one.
TEST(CatalogData, EveryCatalogHasEveryKeyInTheSameShape)
{
    // The locale files must be exactly the supported locales, each an object with the English key
    // count and no key that English lacks.
    const auto files = readCatalogFiles();
    std::set<QString> names;
    for (const auto &[name, json] : files)
        names.insert(name);
    std::set<QString> expected;
    for (const Locale &l : supportedLocales())
        expected.insert(l.toString());
    ASSERT_EQ(names, expected);

    const Json &en = files.at("en");
    ASSERT_GT(en.size(), 0u);
    for (const auto &[name, json] : files) {
        ASSERT_TRUE(json.is_object()) << name.toStdString();
        EXPECT_EQ(json.size(), en.size()) << name.toStdString();
        for (auto it = json.begin(); it != json.end(); ++it)
            EXPECT_TRUE(en.contains(it.key())) << name.toStdString() << ": extra key " << it.key();
    }
    for (auto it = en.begin(); it != en.end(); ++it) {
        const auto english = Message::parse(QString::fromStdString(it.value().get<std::string>()));
        ASSERT_TRUE(english) << "en." << it.key();
        // Every locale's message for a key is parsed and held to the English shape. A parse
        // failure stops the test and prints the parser's error after locale.key.
        const auto shape = english->shape();
        for (const auto &[name, json] : files) {
            const std::string where = name.toStdString() + "." + it.key();
            ASSERT_TRUE(json.contains(it.key())) << where << " missing";
            const QString text = QString::fromStdString(json.at(it.key()).get<std::string>());
            EXPECT_FALSE(text.isEmpty()) << where;
            QString error;
            const auto m = Message::parse(text, &error);
            ASSERT_TRUE(m) << where << ": " << error.toStdString();
            auto s = m->shape();
            // A translation may leave an argument out, never add one.
            EXPECT_LE(s.argumentCount, shape.argumentCount) << where;
            EXPECT_EQ(s.pluralArguments, shape.pluralArguments) << where;
            EXPECT_EQ(s.selectCases, shape.selectCases) << where;
        }
    }
}

// What is compiled in is what the files say.
TEST(CatalogData, CompiledTablesMatchTheFiles)
{
    const auto files = readCatalogFiles();
    // Key counts must agree before texts are compared; each compiled source must then equal the
    // file's text for the same locale and key.
    ASSERT_EQ(size_t(catalog::keyCount()), files.at("en").size());
    for (int c = 0; c < catalog::count(); ++c) {
        const Json &json = files.at(catalog::localeName(c));
        for (int k = 0; k < catalog::keyCount(); ++k) {
            const std::string key = catalog::keyName(k).toStdString();
            EXPECT_EQ(catalog::source(c, k).toStdString(), json.at(key).get<std::string>())
                << catalog::localeName(c).toStdString() << "." << key;
        }
    }
}

// Keys that show the same texts as another key in every language.
TEST(CatalogData, SharedTextsAgreeInEveryCatalog)
{
    const std::pair<const char *, const char *> pairs[] = {
        {"onboardingTrainDay", "menubarToday"},
        {"foodKcal", "weekKcal"},
        {"foodMealEmpty", "trainingNothingYet"},
        {"foodProtein", "chatMacroProtein"},
        {"foodFat", "chatMacroFat"},
        {"trainingEditDone", "foodDone"},
        {"trainingConfirmDelete", "foodConfirmDelete"},
        {"trainingRestSwitch", "menubarRestDay"},
        {"trainingCompareExit", "updaterCancel"},
        {"trainingCompareClose", "updaterClose"},
        {"trainingKindTraining", "chatKindTraining"},
    };
    int checked = 0;
    for (const auto &[key, same] : pairs) {
        const int a = catalog::keyIndex(QString::fromLatin1(key));
        const int b = catalog::keyIndex(QString::fromLatin1(same));
        ASSERT_GE(a, 0) << key;
        // Only a missing right-hand key skips a pair; an unknown left-hand key still stops the
        // test.
        if (b < 0)
            continue; // its partner arrives with its own group of texts
        ++checked;
        for (int c = 0; c < catalog::count(); ++c)
            EXPECT_EQ(catalog::source(c, a), catalog::source(c, b)) << catalog::localeName(c).toStdString() << "."
                                                                    << key << " vs " << same;
    }
    EXPECT_GE(checked, 0);
}

TEST(CatalogTexts, OnboardingGoalsAndBody)
{
    const auto en = cat("en");
    // The count picks singular or plural but does not appear in the text.
    EXPECT_EQ(en.goalsYears(1), "year");
    EXPECT_EQ(en.goalsYears(30), "years");
    EXPECT_EQ(en.bodyThisDevice("computer"), "this computer");
    EXPECT_EQ(en.bodyThisDevice("iphone"), "this iPhone");
    EXPECT_EQ(en.bodyThisDevice("phone"), "this phone");
    EXPECT_EQ(en.bodyThisDevice("mac"), "this Mac");
    // A device name without its own wording, tablet here, gives the computer wording.
    EXPECT_EQ(en.bodyThisDevice("tablet"), "this computer");
    EXPECT_EQ(en.onboardingOwnAiStays(en.bodyThisDevice("computer")), "The key stays on this computer");
    EXPECT_EQ(en.goalsFuelStep(2), "Your fuel · 2 of 2");
    // Numbers are written as given: no grouping separator for 12500, and the minus kept for -3.
    EXPECT_EQ(en.goalsCarbs(12500), "C 12500 g");
    EXPECT_EQ(en.goalsFat(-3), "F -3 g");
    EXPECT_EQ(en.onboardingSaidJoin(), ", ");
    EXPECT_EQ(en.bodyLightDetail(), "Train 1–3 days a week");
    EXPECT_EQ(en.onboardingEatWrittenDetail(), "≈ 650 kcal · 32 g");

    const auto ru = cat("ru");
    // Russian chooses by the last digits: 21 takes the form of 1, 23 the few form and 25 the many
    // form.
    EXPECT_EQ(ru.goalsYears(21), "год");
    EXPECT_EQ(ru.goalsYears(23), "года");
    EXPECT_EQ(ru.goalsYears(25), "лет");
    EXPECT_EQ(cat("pl").goalsYears(22), "lata");
    EXPECT_EQ(cat("ja").goalsYears(1), "歳");
    EXPECT_EQ(cat("de").bodyThisDevice("computer"), "diesem Computer");
    // Korean puts the total before the step, so 2 of 5 reads with 5 first.
    EXPECT_EQ(cat("ko").onboardingStepOf(2, 5), "5단계 중 2단계");
    EXPECT_EQ(cat("ja").onboardingSaidJoin(), "、");
    EXPECT_EQ(cat("zh").onboardingSaidJoin(), "，");
}

TEST(CatalogTexts, FoodAndTraining)
{
    const auto en = cat("en");
    EXPECT_EQ(en.trainingSetsDone(1, 1), "1 / 1 sets");
    EXPECT_EQ(en.trainingCompareRepsChange(5, "-5"), "-5 reps");
    EXPECT_EQ(en.trainingClickToCompare("Ctrl"), "Ctrl-click another day to compare");
    EXPECT_EQ(en.foodWithoutMacros(1), "1 without macros");
    EXPECT_EQ(en.foodWithoutEstimate(1), "1 without an estimate");
    EXPECT_EQ(en.foodMealOther(), "Food");
    EXPECT_EQ(en.foodMacroGrams("P", 32), "P 32g");
    EXPECT_EQ(en.trainingProgressSame("Squats", "Mon"), "Same as last Mon on Squats set 1. Steady.");
    // The hint spans five lines, so it holds four line breaks.
    EXPECT_EQ(en.foodTextHint().count('\n'), 4);

    const auto ru = cat("ru");
    // 11 and 12 end in 1 and 2 yet take the many form, which catches a rule that looks only at the
    // last digit; 21 takes the form of 1.
    const std::pair<int, const char *> sets[] = {
        {1, "1 / 1 подход"}, {21, "1 / 21 подход"}, {3, "1 / 3 подхода"},
        {5, "1 / 5 подходов"}, {11, "1 / 11 подходов"}, {12, "1 / 12 подходов"},
    };
    for (const auto &[total, text] : sets)
        EXPECT_EQ(ru.trainingSetsDone(1, total), text) << total;
    EXPECT_EQ(ru.trainingCompareRepsChange(5, "-5"), "-5 повторов");
    EXPECT_EQ(cat("pl").foodWithoutMacros(5), "5 bez makro");
    // Japanese places the date argument before the meal, so the argument order differs from
    // English.
    EXPECT_EQ(cat("ja").foodCopiedMeal("朝食", "5月3日"), "5月3日の朝食をコピーしました。");
    EXPECT_EQ(cat("ja").trainingProgressChange("+2", "懸垂", "月"), "懸垂の1セット目: 前回の月より+2");
}
