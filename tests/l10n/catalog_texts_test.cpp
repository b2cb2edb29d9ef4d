/*
 * Checks the exact text that named message methods return for chosen locales and arguments,
 * covering plural choice, select fallbacks, argument order, punctuation and typography. Catalogs
 * come from cat, which hands a language and optional script to lookupAppLocalizations and returns
 * its result; one test reads the process-wide l10n() instead. Each test covers one area of the
 * interface and mostly pairs English with languages whose plural rules or word order differ. The
 * last test also walks every supported locale.
 */
#include "l10n/l10n.h"

#include <gtest/gtest.h>

#include <map>

using namespace ovrin;

namespace {

// The script is empty unless given, so cat("zh") and cat("zh", "Hant") build different locales for
// lookupAppLocalizations.
AppLocalizations cat(const char *language, const char *script = "")
{
    return lookupAppLocalizations({language, script});
}

} // namespace

TEST(CatalogTexts, OnboardingGoalsAndBody)
{
    const auto en = cat("en");
    // In English the count selects year or years but is itself left out of the text.
    EXPECT_EQ(en.goalsYears(1), "year");
    EXPECT_EQ(en.goalsYears(30), "years");
    EXPECT_EQ(en.bodyThisDevice("computer"), "this computer");
    EXPECT_EQ(en.bodyThisDevice("iphone"), "this iPhone");
    EXPECT_EQ(en.bodyThisDevice("phone"), "this phone");
    EXPECT_EQ(en.bodyThisDevice("mac"), "this Mac");
    // A device name with no wording of its own, tablet, falls back to the computer text.
    EXPECT_EQ(en.bodyThisDevice("tablet"), "this computer");
    EXPECT_EQ(en.onboardingOwnAiStays(en.bodyThisDevice("computer")), "The key stays on this computer");
    EXPECT_EQ(en.goalsFuelStep(2), "Your fuel · 2 of 2");
    // Large and negative values pass through unchanged, with no grouping separator and the minus
    // kept.
    EXPECT_EQ(en.goalsCarbs(12500), "C 12500 g");
    EXPECT_EQ(en.goalsFat(-3), "F -3 g");
    EXPECT_EQ(en.onboardingSaidJoin(), ", ");
    EXPECT_EQ(en.bodyLightDetail(), "Train 1–3 days a week");
    EXPECT_EQ(en.onboardingEatWrittenDetail(), "≈ 650 kcal · 32 g");

    const auto ru = cat("ru");
    // Russian counts choose by final digits: 21 shares the form of 1, 23 is few and 25 is many.
    EXPECT_EQ(ru.goalsYears(21), "год");
    EXPECT_EQ(ru.goalsYears(23), "года");
    EXPECT_EQ(ru.goalsYears(25), "лет");
    EXPECT_EQ(cat("pl").goalsYears(22), "lata");
    EXPECT_EQ(cat("ja").goalsYears(1), "歳");
    EXPECT_EQ(cat("de").bodyThisDevice("computer"), "diesem Computer");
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
    EXPECT_EQ(en.foodTextHint().count('\n'), 4);

    const auto ru = cat("ru");
    // The totals cover each Russian form, including 11 and 12, which end in 1 and 2 but take the
    // many form.
    const std::pair<int, const char *> sets[] = {
        {1, "1 / 1 подход"}, {21, "1 / 21 подход"}, {3, "1 / 3 подхода"},
        {5, "1 / 5 подходов"}, {11, "1 / 11 подходов"}, {12, "1 / 12 подходов"},
    };
    for (const auto &[total, text] : sets)
        EXPECT_EQ(ru.trainingSetsDone(1, total), text) << total;
    EXPECT_EQ(ru.trainingCompareRepsChange(5, "-5"), "-5 повторов");
    EXPECT_EQ(cat("pl").foodWithoutMacros(5), "5 bez makro");
    EXPECT_EQ(cat("ja").foodCopiedMeal("朝食", "5月3日"), "5月3日の朝食をコピーしました。");
    EXPECT_EQ(cat("ja").trainingProgressChange("+2", "懸垂", "月"), "懸垂の1セット目: 前回の月より+2");
}

TEST(CatalogTexts, BeforeAnyLanguageChoiceTheCatalogIsEnglish)
{
    // Reads the process-wide catalog without choosing a language, so it relies on nothing earlier
    // in the run having set one.
    EXPECT_EQ(l10n().menubarToday(), "Today");
}

TEST(CatalogTexts, ShellTrayAndUpdater)
{
    const auto en = cat("en");
    EXPECT_EQ(en.uiPagerNext("week", "Ctrl+]"), "Next week (Ctrl+])");
    // The unit argument picks a select case: twelveWeeks reads as 12 weeks.
    EXPECT_EQ(en.uiPagerNext("twelveWeeks", "Ctrl+]"), "Next 12 weeks (Ctrl+])");
    EXPECT_EQ(en.uiPagerNext("quarter", "Ctrl+]"), "Next quarter (Ctrl+])");
    EXPECT_EQ(en.uiPagerPrevious("day", "Ctrl+["), "Previous day (Ctrl+[)");
    // German has no case for quarter, so its fallback shows the raw unit name after Weiter.
    EXPECT_EQ(cat("de").uiPagerNext("quarter", "Ctrl+]"), "Weiter: quarter (Ctrl+])");
    EXPECT_EQ(cat("de").uiPagerNext("week", "Ctrl+]"), "Nächste Woche (Ctrl+])");
    EXPECT_EQ(cat("de").uiPagerPrevious("year", "Ctrl+["), "Vorheriges Jahr (Ctrl+[)");
    // Chinese wraps the shortcut in full-width parentheses with no space before them.
    EXPECT_EQ(cat("zh").uiPagerNext("month", "Ctrl+]"), "下个月（Ctrl+]）");

    EXPECT_EQ(en.appStreakDays(1), "1 day");
    // English uses the plural for 0 as well as for 2.
    EXPECT_EQ(en.appStreakDays(0), "0 days");
    EXPECT_EQ(en.appStreakDays(2), "2 days");
    // Inside the streak compound, the day word stays singular for 3 as it does for 1.
    EXPECT_EQ(en.menubarWeekDayStreak(7, "Tuesday", 1), "Week 7 · Tuesday · 1-day streak");
    EXPECT_EQ(en.menubarWeekDayStreak(7, "Tuesday", 3), "Week 7 · Tuesday · 3-day streak");
    EXPECT_EQ(en.syncServerAnswered(503), "The server answered 503");
    EXPECT_EQ(en.updaterUpToDate(), "You’re up to date");
    EXPECT_EQ(en.updaterChecking(), "Checking for updates…");
    EXPECT_EQ(en.syncPageFailed(), "That didn't work");
    EXPECT_EQ(en.menubarCheck("Buy milk"), "Check Buy milk");
    EXPECT_EQ(cat("ja").menubarRingDone(3, 5), "5件中3件完了");

    // The Russian one-form carries the count, so 21 shows in it.
    const auto ru = cat("ru");
    const std::pair<int, const char *> days[] = {
        {1, "1 день"}, {21, "21 день"}, {2, "2 дня"}, {3, "3 дня"}, {4, "4 дня"}, {22, "22 дня"},
        {0, "0 дней"}, {5, "5 дней"}, {11, "11 дней"}, {12, "12 дней"}, {25, "25 дней"},
    };
    for (const auto &[n, text] : days)
        EXPECT_EQ(ru.appStreakDays(n), text) << n;
    EXPECT_EQ(ru.menubarWeekDayStreak(7, "вт", 21), "Неделя 7 · вт · серия 21 день");
    // Japanese has one form, so for every count the text equals the 0 text with that digit
    // replaced.
    for (int n : {0, 1, 2, 5, 21, 100})
        EXPECT_EQ(cat("ja").appStreakDays(n), cat("ja").appStreakDays(0).replace("0", QString::number(n)));
}

TEST(CatalogTexts, SettingsPage)
{
    const auto en = cat("en");
    EXPECT_EQ(en.settingsImportedNotes(1), "1 note");
    EXPECT_EQ(en.settingsImportedNotes(3), "3 notes");
    EXPECT_EQ(en.settingsImportedFood(3), "3 food");
    EXPECT_EQ(en.settingsImportedTraining(3), "3 training");
    EXPECT_EQ(en.settingsImported(en.settingsImportedTodos(3) + ", " + en.settingsImportedFood(1)),
              "Imported 3 todos, 1 food");
    // Only the endings are pinned here: the counts 1 and 4 both read as and N more.
    EXPECT_TRUE(en.settingsImportFailedMore("a; b", 1).endsWith("; and 1 more"));
    EXPECT_TRUE(en.settingsImportFailedMore("a; b", 4).endsWith("; and 4 more"));
    EXPECT_EQ(en.settingsDeleteConfirm("This computer"),
              "Delete the account and its journal on the server? This computer keeps its copy.");
    EXPECT_EQ(en.settingsLanguageSystem("English"), "System (English)");
    EXPECT_EQ(en.settingsOvrinFace(), "Ovrin’s face");
    EXPECT_EQ(en.settingsAvatarQuotaDone(), "That's today's; more tomorrow.");

    const auto ru = cat("ru");
    EXPECT_EQ(ru.settingsDeviceCount(3), "3 устройства");
    EXPECT_EQ(ru.settingsDeviceCount(5), "5 устройств");
    EXPECT_EQ(ru.settingsDeviceCount(21), "21 устройство");
    // The Russian notes count is worded as days, with 2 in the few form.
    EXPECT_EQ(ru.settingsImportedNotes(2), "заметки за 2 дня");
    EXPECT_EQ(cat("pl").settingsImportFailedMore("x", 1), "Nic nie zaimportowano. x; i jeszcze 1");
    EXPECT_EQ(cat("pl").settingsAvatarQuotaLeft(5), "Jeszcze 5 dziś.");
}

TEST(CatalogTexts, PlannerPages)
{
    const auto en = cat("en");
    EXPECT_EQ(en.weekVsLastWeek("+0"), "+0 vs last week");
    EXPECT_EQ(en.monthMore(1), "+1 more");
    EXPECT_EQ(en.outlineCarryTitle(1, "Mon, 3 May"), "1 left unchecked on Mon, 3 May");
    EXPECT_EQ(en.outlineCarryTitle(2, "Mon, 3 May"), "2 left unchecked on Mon, 3 May");
    // The prefix argument is placed before both Enter and the arrow keys.
    EXPECT_EQ(en.weekKeysHint("Ctrl+"), "Enter new · Tab indent · Ctrl+Enter check · Ctrl+⇧↑↓ move · “- ” makes a bullet");
    // The text of another method, weekCheer75, is passed in as an argument and appended after the
    // separator.
    EXPECT_EQ(en.weekDayProgress(3, 4, en.weekCheer75()), "3 of 4 done · Almost there!");
    EXPECT_EQ(en.monthExercisesMinutes(1, 40), "1 exercise · 40 min");
    EXPECT_EQ(en.monthKcalOfGoal("2,100", 95), "2,100 kcal · 95% of goal");
    EXPECT_EQ(cat("ru").monthExercises(21), "21 упражнение");
    EXPECT_EQ(cat("ru").monthMore(1), "ещё +1");
    EXPECT_EQ(cat("pl").monthMore(3), "+3 więcej");
    EXPECT_EQ(cat("pl").weekDoneCount(4), "zrobione: 4");
    EXPECT_EQ(cat("ja").weekNumOf(7, 52), "52週中 第7週");
    EXPECT_EQ(cat("ko").monthDayOf(3, 31), "31일 중 3일째");
    // The script Hant selects traditional Chinese, whose text puts the date first.
    EXPECT_EQ(cat("zh", "Hant").outlineCarryTitle(2, "週一"), "週一還有 2 項沒打勾");
}

TEST(CatalogTexts, Assistant)
{
    const auto en = cat("en");
    EXPECT_EQ(en.aiErrorDetail(500, "overloaded"), "Error 500: overloaded");
    EXPECT_EQ(en.aiErrorStatus(500), "Error 500");
    EXPECT_EQ(en.chatDetailNow("to do"), "now a to do");
    EXPECT_EQ(en.chatDetailNow("note"), "now a note");
    EXPECT_EQ(en.chatDetailFrom("other", "Mon, 3 May"), "from Mon, 3 May");
    // With today the date argument is not shown; with other it is.
    EXPECT_EQ(en.chatDetailFrom("today", "Mon, 3 May"), "from today");
    EXPECT_EQ(en.chatDetailOnDays(1), "on 1 day");
    EXPECT_EQ(en.chatDetailOnDays(2), "on 2 days");
    EXPECT_EQ(en.chatKcal(QString::fromUtf8("−120")), "−120 kcal");
    EXPECT_EQ(en.chatTookSeconds("4.2"), "4.2s");
    // "Couldn't" keeps its straight apostrophe, "I’ll" its typographic one.
    EXPECT_EQ(en.aiUnreachableHost("example.org"), "Couldn't reach example.org; check the connection");
    EXPECT_EQ(en.chatEmptyJournal(), "I’ll put it in your journal. Ask me about it too.");
    EXPECT_EQ(cat("de").chatDetailFrom("other", "3. Mai"), "vom 3. Mai");
    EXPECT_EQ(cat("de").chatDetailNow("done"), "jetzt erledigt");
    EXPECT_EQ(cat("pl").chatDetailOnDays(5), "w 5 dniach");
    EXPECT_EQ(cat("ru").chatDetailOnDays(21), "в 21 день");
}

TEST(CatalogTexts, SampleJournal)
{
    EXPECT_EQ(cat("fr").demoDinner1(), "Saumon, riz et légumes verts");
    EXPECT_EQ(cat("de").demoWork5(), "1:1 mit Lena");
    EXPECT_EQ(cat("en").demoNote(), "These are sample days, to show what a week in Ovrin looks like. Delete them in "
                                     "Settings, under Journal, whenever you like.");
}

TEST(CatalogTexts, TrendsPage)
{
    const auto en = cat("en");
    EXPECT_EQ(en.trendsKcalOver("2,100", 1), "2,100 kcal a day over 1 day");
    EXPECT_EQ(en.trendsKcalOver("2,100", 3), "2,100 kcal a day over 3 days");
    EXPECT_EQ(en.trendsDaysTrained(1), "day trained");
    EXPECT_EQ(en.trendsDaysTrained(0), "days trained");
    EXPECT_EQ(en.trendsTopicDays(1, 7), "1 day in W7");
    EXPECT_EQ(en.trendsTooltip("W7", "3 of 4 done"), "W7: 3 of 4 done");
    // French puts a no-break space before the colon, and traditional Chinese uses a full-width
    // colon with no space.
    EXPECT_EQ(cat("fr").trendsTooltip("a", "b"), QString::fromUtf8("a\u00a0: b"));
    EXPECT_EQ(cat("zh", "Hant").trendsTooltip("a", "b"), "a：b");
    EXPECT_EQ(cat("ru").trendsKcalOver("2 100", 21), "2 100 ккал в день за 21 день");
    EXPECT_EQ(cat("ru").trendsProteinOver("95", 5), "95 г белка в день за 5 дней");
    // Japanese moves the day count ahead of the daily figure.
    EXPECT_EQ(cat("ja").trendsKcalOver("2,100", 3), "3日の平均 1日2,100 kcal");
    EXPECT_EQ(cat("ko").trendsMostOften(5, 12), "가장 자주 · 12주 중 5주");

    // Each catalog writes a week the same way in the labels and in the topic bubbles.
    const std::map<QString, QString> week = {
        {"en", "W7"}, {"nl", "W7"}, {"ja", "W7"}, {"ko", "W7"}, {"zh", "W7"}, {"zh_Hant", "W7"}, {"de", "KW7"},
        {"es", "S7"}, {"fr", "S7"}, {"it", "S7"}, {"pt", "S7"}, {"pl", "T7"}, {"uk", "Т7"}, {"ru", "Н7"},
        {"sv", "V7"},
    };
    // week.at throws for a supported locale missing from the map, so a new locale fails until its
    // label is listed.
    for (const Locale &l : supportedLocales()) {
        const auto c = lookupAppLocalizations(l);
        EXPECT_EQ(c.trendsWeekNum(7), week.at(c.localeName()));
        // The topic text for week 7 must contain the same label that trendsWeekNum gives.
        EXPECT_TRUE(c.trendsTopicDays(3, 7).contains(c.trendsWeekNum(7))) << c.localeName().toStdString();
    }
}
