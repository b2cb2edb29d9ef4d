/*
 * Checks the translation catalogs against themselves and against the compiled tables.
 * readCatalogFiles loads every JSON file under OVRIN_CATALOG_DIR for the tests that read the
 * files. Those tests hold each locale to the supported list, the English key set and the English
 * message shapes from Message::parse, and require each compiled source in catalog to match its
 * file. The other tests walk catalog::count() catalogs and catalog::keyCount() keys by index:
 * collectForms gathers the plural forms a compiled message writes so they can be checked against
 * each language, a one-form is formatted with a count other than 1, and listed key pairs must
 * agree in every catalog.
 */
#include "l10n/catalog.h"
#include "l10n/l10n.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <map>
#include <set>

using namespace ovrin;

namespace {

using Json = nlohmann::ordered_json;

// Keys each parsed .json file by its name minus the five-character suffix, so de.json is stored as
// de. A file that will not open is recorded as a non-fatal failure naming it.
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

// The plural forms a message writes, over all its plurals.
void collectForms(const Message::Parts &parts, std::set<PluralForm> &forms)
{
    // Forms are indexed by PluralForm value, and a null slot is a form the message does not write.
    // Each written form, each select case and the other case are searched in turn, so forms nested
    // at any depth are collected.
    for (const auto &p : parts) {
        for (size_t f = 0; f < p.forms.size(); ++f) {
            if (p.forms[f]) {
                forms.insert(PluralForm(f));
                collectForms(*p.forms[f], forms);
            }
        }
        for (const auto &c : p.cases)
            collectForms(c.second, forms);
        collectForms(p.otherCase, forms);
    }
}

} // namespace

// The data files themselves: one per catalog, every key everywhere, every
// message well formed and of the same shape as the English one.
TEST(CatalogData, EveryCatalogHasEveryKeyInTheSameShape)
{
    // The file stems must equal the supported locale names exactly, so a missing or stray catalog
    // fails before any key is read.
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
    // Equal size plus no key outside English means every file has exactly the English key set.
    for (const auto &[name, json] : files) {
        ASSERT_TRUE(json.is_object()) << name.toStdString();
        EXPECT_EQ(json.size(), en.size()) << name.toStdString();
        for (auto it = json.begin(); it != json.end(); ++it)
            EXPECT_TRUE(en.contains(it.key())) << name.toStdString() << ": extra key " << it.key();
    }
    // Each English message's shape is the template for that key in every file, English included.
    // In failure output, where reads as locale.key, e.g. ru.menubarToday.
    for (auto it = en.begin(); it != en.end(); ++it) {
        const auto english = Message::parse(QString::fromStdString(it.value().get<std::string>()));
        ASSERT_TRUE(english) << "en." << it.key();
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
            // Unlike the argument count, plural arguments and select cases must match exactly, so
            // every translation branches on the same arguments as English.
            EXPECT_EQ(s.pluralArguments, shape.pluralArguments) << where;
            EXPECT_EQ(s.selectCases, shape.selectCases) << where;
        }
    }
}

// Each language writes only the forms its counts can take.
TEST(CatalogData, PluralFormsBelongToTheLanguage)
{
    using F = PluralForm;
    // allowed.at throws for a catalog missing from this map, so a new catalog fails here until its
    // forms are listed.
    const std::set<F> oneOther = {F::one, F::other};
    const std::set<F> slavic = {F::one, F::few, F::many, F::other};
    const std::set<F> otherOnly = {F::other};
    const std::map<QString, std::set<F>> allowed = {
        {"de", oneOther}, {"en", oneOther}, {"es", oneOther}, {"fr", oneOther}, {"it", oneOther},
        {"nl", oneOther}, {"pt", oneOther}, {"sv", oneOther}, {"pl", slavic},   {"ru", slavic},
        {"uk", slavic},   {"ja", otherOnly}, {"ko", otherOnly}, {"zh", otherOnly}, {"zh_Hant", otherOnly},
    };
    for (int c = 0; c < catalog::count(); ++c) {
        const auto &ok = allowed.at(catalog::localeName(c));
        for (int k = 0; k < catalog::keyCount(); ++k) {
            std::set<F> forms;
            // Every form written anywhere in the compiled message must be in the language's set; a
            // stray one is reported by its integer value.
            collectForms(catalog::message(c, k).parts(), forms);
            for (F f : forms)
                EXPECT_TRUE(ok.count(f)) << catalog::localeName(c).toStdString() << "."
                                         << catalog::keyName(k).toStdString() << " writes form " << int(f);
        }
    }
}

// Where the category one holds counts besides 1 (0 in French and Portuguese,
// 21 in Russian and Ukrainian), a one-form that writes a literal 1 would show
// it for those counts too.
TEST(CatalogData, OneFormsShowTheCountWhereOneIsNotJustOne)
{
    // Matches a 1 with no digit on either side, so the count 21 or a 10 does not match but a
    // literal 1 does.
    static const QRegularExpression literalOne("(?<![0-9])1(?![0-9])");
    for (int c = 0; c < catalog::count(); ++c) {
        int count = -1;
        // Picks a count other than 1 that the catalog's rule puts in one; 21 is tried after 0 and
        // wins when both qualify. A catalog where neither does is skipped.
        for (int n : {0, 21}) {
            if (catalog::pluralForm(c, n) == PluralForm::one)
                count = n;
        }
        if (count < 0)
            continue;
        for (int k = 0; k < catalog::keyCount(); ++k) {
            const Message &m = catalog::message(c, k);
            const auto shape = m.shape();
            if (shape.pluralArguments.empty())
                continue;
            // Plural arguments get the count and all others the string x: argumentCount 2 with
            // pluralArguments {1} gives x and then 21.
            std::vector<MessageArg> args;
            for (int a = 0; a < shape.argumentCount; ++a)
                args.push_back(shape.pluralArguments.count(a) ? MessageArg::number(count) : MessageArg::string("x"));
            // Formatting goes through the catalog's own plural rule, so the text checked is the
            // form actually chosen for that count.
            const QString text = m.format(args, [c](int n) { return catalog::pluralForm(c, n); });
            EXPECT_FALSE(literalOne.match(text).hasMatch())
                << catalog::localeName(c).toStdString() << "." << catalog::keyName(k).toStdString() << " with "
                << count << ": " << text.toStdString();
        }
    }
}

// What is compiled in is what the files say.
TEST(CatalogData, CompiledTablesMatchTheFiles)
{
    const auto files = readCatalogFiles();
    // A key count equal to the English file's size, together with each compiled source equal to
    // its file text, ties the tables to the files. files.at throws if a compiled catalog has no
    // file.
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
    // The left key must repeat the right key's text in every catalog, so changing one text means
    // changing its partner in each file.
    const std::pair<const char *, const char *> pairs[] = {
        {"trayOpen", "menubarToday"},
        {"uiPagerToday", "menubarToday"},
        {"avatarCropCancel", "updaterCancel"},
        {"settingsTitle", "appNavSettings"},
        {"settingsShortcutToday", "menubarToday"},
        {"settingsShortcutSettings", "appNavSettings"},
        {"settingsWhatsNew", "updaterWhatsNew"},
        {"settingsWaitingForBrowser", "onboardingWaitingForBrowser"},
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
        {"weekRestDay", "menubarRestDay"},
        {"weekSetsDone", "menubarSets"},
        {"weekMoreExercises", "monthMore"},
        {"weekFoodEyebrow", "menubarFood"},
        {"monthDays", "appStreakDays"},
        {"monthLayerTraining", "menubarTraining"},
        {"monthLayerFood", "menubarFood"},
        {"monthWeekdayToday", "weekDayToday"},
        {"monthRestDay", "menubarRestDay"},
        {"monthNothingYet", "trainingNothingYet"},
        {"monthTrends", "appNavTrends"},
        {"yearDayOf", "monthDayOf"},
        {"yearDoneCaption", "monthTodosDone"},
        {"yearMonthDone", "weekDoneCount"},
        {"yearMonthTrained", "appStreakDays"},
        {"yearDayKcal", "weekKcal"},
        {"yearLegendTrained", "yearDayTrained"},
        {"yearLegendRest", "yearDayRest"},
        {"outlineCarryCancel", "updaterCancel"},
        {"outlineDelete", "settingsDelete"},
        {"dayTileLabel", "weekChooseDay"},
        {"aiErrorStatus", "avatarError"},
        {"chatToday", "menubarToday"},
        {"chatKcal", "weekKcal"},
        {"trendsTitle", "appNavTrends"},
        {"trendsDone", "monthTodosDone"},
        {"trendsDoneOfTotal", "monthDoneOf"},
        {"trendsDayTrained", "yearDayTrained"},
        {"trendsDayRest", "yearDayRest"},
        {"trendsProteinGrams", "chatMacroGrams"},
    };
    for (const auto &[key, same] : pairs) {
        const int a = catalog::keyIndex(QString::fromLatin1(key));
        const int b = catalog::keyIndex(QString::fromLatin1(same));
        // keyIndex is negative for an unknown name, so a renamed key stops the test instead of
        // comparing wrong entries.
        ASSERT_GE(a, 0) << key;
        ASSERT_GE(b, 0) << same;
        for (int c = 0; c < catalog::count(); ++c)
            EXPECT_EQ(catalog::source(c, a), catalog::source(c, b)) << catalog::localeName(c).toStdString() << "."
                                                                    << key << " vs " << same;
    }
    // Texts that are the same in every language.
    for (int c = 0; c < catalog::count(); ++c) {
        // CatalogAccess::make builds each catalog by index; these two texts must come out
        // identical whatever the language.
        const auto l = CatalogAccess::make(c);
        EXPECT_EQ(l.uiRange("a", "b"), "a – b") << l.localeName().toStdString();
        EXPECT_EQ(l.updaterVersion("1.0.3"), "Ovrin 1.0.3") << l.localeName().toStdString();
    }
}
