/*
 * Checks how a language is chosen from a setting and the system's locales, and that switching it
 * reports only real changes. Also checks how numbers, dates, week ranges, grams, distances and
 * weights are formatted in the chosen language. The active language is state shared across tests:
 * useLanguage sets it and every formatter here reads it. The fixture therefore injects the system
 * locale list through setSystemLocalesSource and returns to English after each test.
 */
#include "journal/grammar/training.h"
#include "kit/text/i18n.h"
#include "l10n/l10n.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Searches languages() by exact code and throws instead of returning nothing, so an unknown code
// fails the test with its name.
const Language &byCode(const QString &code)
{
    for (const Language &l : languages())
        if (l.code == code)
            return l;
    throw std::runtime_error("no language " + code.toStdString());
}

// Restores the system's locales and English after each test.
class LanguageTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        setSystemLocalesSource({});
        useLanguage(englishLanguage());
    }
    // The lambda holds its own copy of the list, so the source stays valid after this call
    // returns.
    void system(QStringList tags) { setSystemLocalesSource([tags] { return tags; }); }
};

} // namespace

TEST_F(LanguageTest, ResolvesSettingThenSystemLocales)
{
    // With "auto", the system list is tried in order and its first supported language wins, so
    // {"fa", "de-AT"} skips fa and takes de from de-AT. Chinese goes by script, or by region when
    // no script is given: TW, HK and MO give Hant, while bare zh and CN give Hans. If nothing is
    // supported, English is used, and a setting naming a language beats the system.
    struct Case
    {
        QString setting;
        QStringList system;
        QString want;
    } cases[] = {
        {"auto", {"fa", "de-AT"}, "de"},
        {"auto", {"zh-TW"}, "zh-Hant"},
        {"auto", {"zh-Hans-TW"}, "zh-Hans"},
        {"auto", {"zh_Hant"}, "zh-Hant"},
        {"auto", {"zh"}, "zh-Hans"},
        {"auto", {"zh-HK", "en"}, "zh-Hant"},
        {"auto", {"zh-MO"}, "zh-Hant"},
        {"auto", {"fa", "zh-CN", "de"}, "zh-Hans"},
        {"auto", {"pt-PT"}, "pt-BR"},
        {"auto", {"en_GB.UTF-8"}, "en"},
        {"auto", {"fa"}, "en"},
        {"auto", {}, "en"},
        {"ja", {"fr"}, "ja"},
        {"pt-BR", {"de"}, "pt-BR"},
        {"JA", {"fr"}, "fr"}, // the code must match exactly
        {"zh-Hant", {"en"}, "zh-Hant"},
    };
    for (const Case &c : cases) {
        system(c.system);
        EXPECT_EQ(resolveLanguage(c.setting).code, c.want) << c.setting.toStdString() << " "
                                                            << c.system.join(',').toStdString();
    }
}

TEST_F(LanguageTest, UseLanguageReportsOnlyChanges)
{
    system({"fr"});
    // useLanguage returns true only when the active language changes: ja the first time, not the
    // second, then "auto" resolving to the system's fr.
    EXPECT_TRUE(useLanguage(resolveLanguage("ja")));
    EXPECT_EQ(language().code, "ja");
    EXPECT_EQ(defaultFormattingLocale(), "ja");
    EXPECT_FALSE(useLanguage(resolveLanguage("ja")));
    EXPECT_TRUE(useLanguage(resolveLanguage("auto")));
    EXPECT_EQ(language().code, "fr");
}

TEST_F(LanguageTest, DateLocales)
{
    // Chinese scripts map to region locales and pt-BR takes its underscore form; other codes pass
    // through unchanged.
    const std::pair<QString, QString> cases[] = {
        {"zh-Hant", "zh_TW"}, {"zh-Hans", "zh_CN"}, {"pt-BR", "pt_BR"}, {"de", "de"}, {"uk", "uk"}, {"en", "en"}};
    for (const auto &[code, want] : cases) {
        useLanguage(byCode(code));
        EXPECT_EQ(dateLocale(), want) << code.toStdString();
    }
}

TEST_F(LanguageTest, FormatsInTheCurrentLanguage)
{
    const QDate mar3(2025, 3, 3);
    useLanguage(byCode("en"));
    EXPECT_EQ(number(12500), "12,500");
    EXPECT_EQ(number(-7), "-7");
    EXPECT_EQ(dayMonthShort(mar3), "Mar 3");
    EXPECT_EQ(weekdayDayMonthShort(mar3), "Mon, Mar 3");
    EXPECT_EQ(dayMonthYearShort(mar3), "Mar 3, 2025");
    EXPECT_EQ(monthYear(mar3), "March 2025");
    // Locale data may put a narrow no-break space before PM, so it is turned into a plain space
    // before comparing.
    EXPECT_EQ(clockTime(QDateTime(mar3, QTime(15, 5))).replace(QChar(0x202F), ' '), "3:05 PM");
    // Weekdays are numbered from 1 for Monday to 7 for Sunday.
    EXPECT_EQ(weekdayName(1), "Monday");
    EXPECT_EQ(weekdayShortName(7), "Sun");
    EXPECT_EQ(weekdayLetter(7), "S");
    EXPECT_EQ(monthShortName(1), "Jan");

    useLanguage(byCode("de"));
    EXPECT_EQ(number(12500), "12.500");
    EXPECT_EQ(number(2200), "2.200");
    EXPECT_EQ(monthShortName(5), "Mai");
    EXPECT_EQ(dayMonthShort(mar3), "3. März");
    EXPECT_EQ(clockTime(QDateTime(mar3, QTime(15, 5))), "15:05");
    EXPECT_EQ(weekdayName(7), "Sonntag");

    useLanguage(byCode("ja"));
    EXPECT_EQ(dayMonthShort(mar3), "3月3日");
    EXPECT_EQ(dayOfMonth(mar3), "3日");
}

TEST_F(LanguageTest, DatesIgnoreTheTimeZone)
{
    // A date late in the evening in the far west is still that date.
    const QByteArray tz = qgetenv("TZ");
    // Honolulu is ten hours behind UTC, so any conversion through UTC would show 23:59 on December
    // 31 as the next day.
    qputenv("TZ", "Pacific/Honolulu");
    useLanguage(englishLanguage());
    EXPECT_EQ(dayMonthShort(QDate(2025, 12, 31)), "Dec 31");
    EXPECT_EQ(clockTime(QDateTime(QDate(2025, 12, 31), QTime(23, 59))).replace(QChar(0x202F), ' '), "11:59 PM");
    // isNull tells an unset TZ from an empty one, so the environment is left as it was found.
    if (tz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", tz);
}

// Each language writes a week in its own form; one across New Year shows no years.
TEST_F(LanguageTest, RangeLabels)
{
    // Mondays whose week stays in December, crosses from April into May, and crosses from 2026
    // into 2027.
    const QDate inMonth(2026, 12, 14), acrossMonths(2025, 4, 28), acrossYears(2026, 12, 28);
    const struct
    {
        const char *code;
        QDate monday;
        const char *want;
    } cases[] = {
        {"en", QDate(2025, 3, 3), "Mar 3 – 9"},
        {"en", inMonth, "Dec 14 – 20"},
        {"en", acrossMonths, "Apr 28 – May 4"},
        {"en", acrossYears, "Dec 28 – Jan 3"},
        {"de", inMonth, "14.–20. Dez."},
        {"de", acrossMonths, "28. Apr. – 4. Mai"},
        {"de", acrossYears, "28. Dez. – 3. Jan."},
        {"ja", inMonth, "12月14日～20日"},
        {"ja", acrossMonths, "4月28日～5月4日"},
        {"ja", acrossYears, "12月28日～1月3日"},
    };
    for (const auto &c : cases) {
        useLanguage(byCode(c.code));
        // ICU spaces the dash with thin spaces; which space is not the point here.
        QString got = rangeLabel(c.monday);
        if (QLatin1String(c.code) != "en")
            got.replace(QChar(0x2009), u' ');
        EXPECT_EQ(got, QString::fromUtf8(c.want)) << c.code << " " << c.monday.toString(Qt::ISODate).toStdString();
    }
}

// 9.96 is below ten and so keeps one decimal, giving "10.0". Meanwhile 12.5 and 0.25 round half
// up, to 13 and 0.3.
TEST(Grams, OneDecimalBelowTenElseWhole)
{
    const std::pair<double, const char *> cases[] = {
        {2.5, "2.5"}, {3.0, "3"}, {9.96, "10.0"}, {10.4, "10"}, {12.6, "13"}, {12.5, "13"}, {0, "0"}, {0.25, "0.3"}};
    for (const auto &[x, want] : cases)
        EXPECT_EQ(grams(x), want) << x;
}

// Decimals shown to the user take the UI language's separator; whole figures
// are grouped as number() groups them.
TEST_F(LanguageTest, DecimalsInTheCurrentLanguage)
{
    const struct
    {
        const char *code;
        const char *tenth, *grams, *thousands, *km, *metres, *weight;
    } cases[] = {
        {"en", "0.1", "2.5", "1,250", "2.5 km", "12.5 m", "62.5 kg"},
        {"de", "0,1", "2,5", "1.250", "2,5 km", "12,5 m", "62,5 kg"},
        {"fr", "0,1", "2,5", "1\u202F250", "2,5 km", "12,5 m", "62,5 kg"},
        {"ja", "0.1", "2.5", "1,250", "2.5 km", "12.5 m", "62.5 kg"},
    };
    for (const auto &c : cases) {
        useLanguage(byCode(c.code));
        // 1/12 is about 0.083, which one decimal shows as 0.1.
        EXPECT_EQ(grams(1 / 12.0), c.tenth) << c.code; // trained 1 day in 12 weeks
        EXPECT_EQ(grams(2.46), c.grams) << c.code;
        // 1250 is not below ten, so it is shown whole and grouped; French groups with a narrow
        // no-break space.
        EXPECT_EQ(grams(1250), QString::fromUtf8(c.thousands)) << c.code;
        EXPECT_EQ(fmtKm(2.5), c.km) << c.code;
        // 0.0125 km is shown in metres, 12.5 m, keeping the language's decimal separator.
        EXPECT_EQ(fmtKm(0.0125), c.metres) << c.code;
        // value(0) gives the parsed line's first exercise, here 62.5 kg.
        EXPECT_EQ(weightSummary(parseTraining("Squat 62.5kg 5x5").exercises.value(0)), c.weight) << c.code;
        EXPECT_EQ(localDecimal("12"), "12") << c.code;
    }
}
