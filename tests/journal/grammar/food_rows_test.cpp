/*
 * Checks foodRows, which turns a day's food text into one QVariantMap per item with the keys meal,
 * qty, name, kcal, protein, carbs, fat and fiber. It also checks foodFromRows, which writes rows
 * back as canonical text. The tests run text to rows, text through rows and back twice to show the
 * result is stable, and hand-built rows with odd stored types to show which values the writer
 * coerces and which it drops.
 */
#include "journal/grammar/food_rows.h"

#include "journal/food_testing.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ovrin;

namespace {

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Every key is present, and an empty QVariant stands for an unset value; foodRows stores unset
// fields as null QVariants, so the two compare equal.
QVariantMap row(const QString &meal, const QString &name, QVariant kcal = {}, QVariant p = {}, QVariant c = {},
                QVariant f = {}, QVariant fiber = {}, const QString &qty = {})
{
    return {{"meal", meal}, {"qty", qty}, {"name", name}, {"kcal", kcal},
            {"protein", p}, {"carbs", c}, {"fat", f}, {"fiber", fiber}};
}

} // namespace

TEST(FoodRows, TextToRows)
{
    // Headings with no items, such as Lunch here, give no row. Items before any heading get an
    // empty meal.
    const QList<QVariantMap> rows =
        foodRows(QStringLiteral("tea\nBreakfast: 2 eggs 150kcal, toast P4 C22 F2 fiber3\nLunch\nDinner:\nsoup P1 C2 F3"));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], row("", "tea"));
    EXPECT_EQ(rows[1], row("Breakfast", "eggs", 150, {}, {}, {}, {}, "2"));
    EXPECT_EQ(rows[2], row("Breakfast", "toast", {}, 4.0, 22.0, 2.0, 3.0));
    EXPECT_EQ(rows[3], row("Dinner", "soup", {}, 1.0, 2.0, 3.0));
    // kcal is stored as a LongLong; the macros are stored as doubles, as the 4.0 above shows.
    EXPECT_EQ(rows[1]["kcal"].typeId(), QMetaType::LongLong);
    EXPECT_TRUE(rows[0]["kcal"].isNull());
    EXPECT_TRUE(rows[3]["fiber"].isNull());
    EXPECT_TRUE(foodRows(QString()).isEmpty());
    // A text with only headings yields no rows at all.
    EXPECT_TRUE(foodRows(QStringLiteral("Lunch\n\nSnack:")).isEmpty());
}

TEST(FoodRows, RoundTripGivesTheCanonicalText)
{
    const struct
    {
        const char *typed, *readBack;
    } cases[] = {
        {"Breakfast: 2 eggs 150kcal, toast", "Breakfast\n2 eggs 150kcal\ntoast"},
        {"Lunch\nsoup\nLunch\nbread", "Lunch\nsoup\nbread"},
        {"Lunch\nsoup\nlunch\nbread", "Lunch\nsoup\nlunch\nbread"},
        {"Snack\nDinner: 1 1/2 cups rice (P6 C68 F1)", "Dinner\n1.5cups rice P6 C68 F1"},
        {"2 2/2 1/2 cup rice", "3.0 1/2 cup rice"},
        {"早餐：粥、包子\n晚饭：面 450kcal", "早餐\n粥\n包子\n晚饭\n面 450kcal"},
        {"", ""},
        // Items named like a meal word stay items of their meal.
        {"Lunch: sandwich, snacks", "Lunch\nsandwich\nsnacks,"},
        {"tea, 早\nLunch: a, Dinner: soup", "tea\n早,\nLunch\na\n, Dinner: soup"},
        // A name ending in a macro-like word keeps it.
        {"C2 (P5 C0 F2)", "C2 (P5 C0 F2)"},
        {"f3 100kcal (P5 C0 F2)", "f3 100kcal P5 C0 F2"},
        // White space inside a name stays as it was read.
        {"salad  with feta, 2 a\rb", "salad  with feta\n2 a\rb"},
    };
    for (const auto &c : cases) {
        // The second check feeds the canonical text back in and must get it unchanged.
        EXPECT_EQ(foodFromRows(foodRows(q(c.typed))), q(c.readBack)) << c.typed;
        EXPECT_EQ(foodFromRows(foodRows(q(c.readBack))), q(c.readBack)) << c.typed;
    }
    // Items typed before any heading come first, without a heading.
    EXPECT_EQ(foodFromRows(foodRows(QStringLiteral("tea, cookie\n\nLunch\nsoup"))),
              QStringLiteral("tea\ncookie\nLunch\nsoup"));
    EXPECT_EQ(foodFromRows({}), QString());
}

TEST(FoodRows, RowsOfEveryOrderAndShape)
{
    // Rows with no meal go first, whatever their stored place.
    EXPECT_EQ(foodFromRows({row("Lunch", "soup"), row("", "tea"), row("Lunch", "bread"), row("Dinner", "x"),
                            row("Lunch", "pie")}),
              QStringLiteral("tea\nLunch\nsoup\nbread\nDinner\nx\nLunch\npie"));
    // Separators inside a stored name or qty cannot split the item again.
    EXPECT_EQ(foodFromRows({row("", q("rice, beans、 corn"), {}, {}, {}, {}, {}, q(" 1 , 5 cups"))}),
              q("15cups rice beans corn"));
    // A line break inside a name becomes one space, and the double space is kept.
    EXPECT_EQ(foodFromRows({row("", q("a\r\nb  c"))}), q("a b  c"));
    // Macros need all three of protein, carbs and fat.
    EXPECT_EQ(foodFromRows({row("", "bar", 200, 10.0, 20.0)}), QStringLiteral("bar 200kcal"));
    // Fiber is written with the macro number writer, so 2.25 becomes 2.3.
    EXPECT_EQ(foodFromRows({row("", "bar", {}, 10.0, 20.0, 5.0, 2.25)}), QStringLiteral("bar P10 C20 F5 fiber2.3"));
}

TEST(FoodRows, OddStoredValuesStillRead)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        QVariantMap stored;
        const char *line;
    } cases[] = {
        {row("", "a", 150.4), "a 150kcal"},
        {row("", "a", 150.5), "a 151kcal"},
        {row("", "a", QStringLiteral(" 150 ")), "a 150kcal"},
        {row("", "a", QStringLiteral("lots")), "a"},
        {row("", "a", qlonglong(1) << 40), "a"},
        {row("", "a", inf), "a"},
        {row("", "a", true), "a"},
        {row("", "a", {}, QStringLiteral("10"), 20, QStringLiteral("x")), "a"},
        {row("", "a", {}, QStringLiteral("10.5"), 20, 1), "a P11 C20 F1"},
        {row("", "a", {}, inf, 20, 1), "a"},
        {row("", "a", {}, 1, 2, 3, QStringLiteral("many")), "a P1 C2 F3"},
        {QVariantMap{{"name", 42}}, "42"},
        {{{"name", "bare"}}, "bare"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(foodFromRows({c.stored}), q(c.line)) << c.line;
    // A number in the meal column is read as its text.
    EXPECT_EQ(foodFromRows({QVariantMap{{"meal", 7}, {"name", "x"}}}), QStringLiteral("7\nx"));
}
