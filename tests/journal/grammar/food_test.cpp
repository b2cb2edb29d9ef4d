/*
 * Checks the food grammar. parseItem reads one item line from the right, peeling kcal and macro
 * words off its end and taking the amount from its front. itemText and macroText write items back
 * in canonical form. parseFood splits a day into meals at heading lines, records each meal's line
 * range and sums the day's totals, and foodText gives the canonical day text. Further tests cover
 * meal words in many languages, meal titles that follow the set localization, the word classes the
 * editor uses, and text that must never break the parser.
 */
#include "journal/grammar/food.h"

#include "journal/food_testing.h"
#include "l10n/l10n.h"

#include <gtest/gtest.h>

#include <QSet>
#include <cmath>
#include <limits>

using namespace ovrin;

namespace {

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A named empty optional, so that table rows read as "no macros" rather than an unexplained {}.
const std::optional<Macros> noMacros;

// fiber defaults to empty, which compares unequal to 0.0.
Macros m(double p, double c, double f, std::optional<double> fiber = std::nullopt)
{
    return {p, c, f, fiber};
}

// Holds the typed line, the qty, name, kcal and macros expected from it, and the text itemText
// must write.
struct ItemCase
{
    const char *typed;
    const char *qty;
    const char *name;
    std::optional<int> kcal;
    std::optional<Macros> macros;
    const char *written;
};

} // namespace

TEST(FoodGrammar, ItemsReadRightToLeftAndWriteBackCanonically)
{
    // In these cases, macros count only when all three of P, C and F are present. Macro words
    // placed before the kcal stay in the name, because reading stops at the first word from the
    // right that does not fit. Runs of spaces in a name collapse to one. An amount with nothing
    // after it becomes the name. "1 1/2 cups" folds to 1.5 and writes as "1.5cups".
    const ItemCase cases[] = {
        {"200g chicken breast 330kcal P62 C0 F7", "200g", "chicken breast", 330, m(62, 0, 7),
         "200g chicken breast 330kcal P62 C0 F7"},
        {"2 eggs 150kcal", "2", "eggs", 150, noMacros, "2 eggs 150kcal"},
        {"toast 120 kcal P4 C22 F2 fiber3", "", "toast", 120, m(4, 22, 2, 3), "toast 120kcal P4 C22 F2 fiber3"},
        {"1 1/2 cups rice (P6 C68 F1)", "1.5cups", "rice", {}, m(6, 68, 1), "1.5cups rice P6 C68 F1"},
        {"protein shake (P24/C3/F2)", "", "protein shake", {}, m(24, 3, 2), "protein shake P24 C3 F2"},
        {"oats P5.5 c27 f3", "", "oats", {}, m(5.5, 27, 3), "oats P5.5 C27 F3"},
        {"yogurt P9.96 C4 F0.5", "", "yogurt", {}, m(9.96, 4, 0.5), "yogurt P10 C4 F0.5"},
        {"salad   with feta P5 C3 F9", "", "salad with feta", {}, m(5, 3, 9), "salad with feta P5 C3 F9"},
        {"eggs P12 C1 F10 150kcal", "", "eggs P12 C1 F10", 150, noMacros, "eggs P12 C1 F10 150kcal"},
        {"½ avocado", "½", "avocado", {}, noMacros, "½ avocado"},
        {"1½ cups oats", "1½cups", "oats", {}, noMacros, "1½cups oats"},
        {"3/4 cup milk", "3/4cup", "milk", {}, noMacros, "3/4cup milk"},
        {"200 G Rice", "200G", "Rice", {}, noMacros, "200G Rice"},
        {"2 large eggs", "2", "large eggs", {}, noMacros, "2 large eggs"},
        {"2 cups", "2", "cups", {}, noMacros, "2 cups"},
        {"200g", "", "200g", {}, noMacros, "200g"},
        {"rice (abc)", "", "rice (abc)", {}, noMacros, "rice (abc)"},
        {"vitamin C500", "", "vitamin C500", {}, noMacros, "vitamin C500"},
        {"(P10 C5 F3)", "", "", {}, m(10, 5, 3), "P10 C5 F3"},
        {"12\" pizza", "12\"", "pizza", {}, noMacros, "12\" pizza"},
        // Full-width group, repeated field (the later wins), grams suffix, macros without fat.
        {"豆腐 （P10 C2 F5）", "", "豆腐", {}, m(10, 2, 5), "豆腐 P10 C2 F5"},
        {"shake P10 P20 C1g F1g", "", "shake", {}, m(20, 1, 1), "shake P20 C1 F1"},
        {"bar P10 C20", "", "bar P10 C20", {}, noMacros, "bar P10 C20"},
        {"bar (P10 C20)", "", "bar (P10 C20)", {}, noMacros, "bar (P10 C20)"},
        // Amount units of other languages, a multiplier and a zero-led kcal.
        {"200克 米饭 260kcal", "200克", "米饭", 260, noMacros, "200克 米饭 260kcal"},
        {"2個 卵", "2個", "卵", {}, noMacros, "2個 卵"},
        {"1 공기 밥", "1공기", "밥", {}, noMacros, "1공기 밥"},
        {"3 x eggs 0216KCAL", "3x", "eggs", 216, noMacros, "3x eggs 216kcal"},
        {"2 1/3 cups flour", "2.33cups", "flour", {}, noMacros, "2.33cups flour"},
        // A mixed number folded whole keeps its point before a name that starts
        // with a fraction, or it would read back as another mixed number.
        {"2 2/2 1/2 cup rice", "3.0", "1/2 cup rice", {}, noMacros, "3.0 1/2 cup rice"},
        {"2 2/2 rice", "3", "rice", {}, noMacros, "3 rice"},
        {"2 2/4 1/2 cup rice", "2.5", "1/2 cup rice", {}, noMacros, "2.5 1/2 cup rice"},
        {"  muesli\t ", "", "muesli", {}, noMacros, "muesli"},
    };
    // Each case checks the parse, the canonical writing, and that toString gives the same text as
    // itemText.
    for (const auto &c : cases) {
        const FoodItem item = parseItem(q(c.typed));
        EXPECT_EQ(item, (FoodItem{q(c.qty), q(c.name), c.kcal, c.macros})) << c.typed;
        EXPECT_EQ(itemText(item), q(c.written)) << c.typed;
        EXPECT_EQ(item.toString(), itemText(item));
    }
}

// If any number in an item cannot be read, the whole line stays as the name, with no qty, kcal or
// macros.
TEST(FoodGrammar, NumbersBeyondRangeStayInTheName)
{
    const QString huge = QString(400, u'9');
    const char *names[] = {
        "rice 99999999999999999999kcal", // kcal beyond any integer
        "rice 3000000000kcal",           // beyond int
        "1 1/0 cups rice",               // zero denominator
        "99999999999999999999 1/2 cups rice",
    };
    for (const char *n : names) {
        const FoodItem item = parseItem(q(n));
        EXPECT_EQ(item, (FoodItem{QString(), q(n), std::nullopt, std::nullopt})) << n;
        EXPECT_EQ(itemText(item), q(n));
    }
    const QString macro = QStringLiteral("rice P") + huge + QStringLiteral(" C1 F1");
    EXPECT_EQ(parseItem(macro), (FoodItem{QString(), macro, std::nullopt, std::nullopt}));
    const QString group = QStringLiteral("rice (P1 C") + huge + QStringLiteral(" F1)");
    EXPECT_EQ(parseItem(group).name, group);
    EXPECT_FALSE(parseItem(group).macros);
    // A whole number amount is only text, however long.
    EXPECT_EQ(parseItem(huge + QStringLiteral("g rice")).qty, huge + u'g');
}

TEST(FoodGrammar, NumberWriter)
{
    const struct
    {
        double value;
        const char *text;
    } cases[] = {
        {12.5, "13"}, {10, "10"}, {10.4, "10"}, {99.5, "100"}, {3, "3"}, {0, "0"}, {-0.0, "0"},
        {2.25, "2.3"}, {2.75, "2.8"}, {0.25, "0.3"}, {0.5, "0.5"}, {9.96, "10"}, {9.95, "9.9"},
        {2.98, "3"}, {0.04, "0"}, {-0.04, "0"}, {-2.96, "-3"},
        {0.15, "0.1"}, {1.05, "1.1"}, {0.05, "0.1"}, {5.5, "5.5"}, {-0.25, "-0.3"}, {-3, "-3"},
        {-12.5, "-12.5"}, {1e20, "100000000000000000000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(macroText(m(c.value, 1, 2)), QStringLiteral("P%1 C1 F2").arg(q(c.text))) << c.value;
    EXPECT_EQ(macroText(m(1, 2, 3, 0.25)), QStringLiteral("P1 C2 F3 fiber0.3"));
}

// What the writer writes reads back as a value that it writes the same way, so a
// day's food text does not change on a second save without an edit.
TEST(FoodGrammar, WrittenMacrosAreAFixedPoint)
{
    // This covers 0 to 20 in steps of 0.01, for all four fields at once.
    for (int hundredths = 0; hundredths <= 2000; ++hundredths) {
        const double v = hundredths / 100.0;
        const QString once = itemText({QString(), QStringLiteral("oats"), std::nullopt, m(v, v, v, v)});
        const FoodItem again = parseItem(once);
        ASSERT_TRUE(again.macros) << once.toStdString();
        EXPECT_EQ(itemText(again), once) << v;
        // Below 9.95 one decimal is kept, so the value read back lies within 0.05. From 9.95 up it
        // may round to a whole number, which allows up to 0.5.
        EXPECT_NEAR(again.macros->protein, v, (v >= 9.95 ? 0.5 : 0.05) + 1e-9) << v;
    }
}

// Spaces go, and a mixed number folds to a decimal of at most two places, so 2 2/4 becomes 2.5 and
// 3 0/5 becomes 3. A zero denominator is not folded; only its space is removed.
TEST(FoodGrammar, OneWordAmount)
{
    const struct
    {
        const char *in, *out;
    } cases[] = {
        {"1 1/2 cups", "1.5cups"}, {"2 1/3", "2.33"}, {"2 2/4", "2.5"}, {"200 g", "200g"}, {"3 x", "3x"},
        {"3 0/5", "3"}, {"1 2/3 杯", "1.67杯"}, {"½", "½"}, {"1 1/0", "11/0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(oneWordAmount(q(c.in)), q(c.out)) << c.in;
}

// Words are trimmed and compared after case folding. Only a whole meal word matches. "Food", the
// label of the leading meal, is not a meal word.
TEST(FoodGrammar, MealWordsOfEveryLanguage)
{
    const struct
    {
        const char *word;
        std::optional<MealKey> key;
    } cases[] = {
        {"Breakfast", MealKey::breakfast}, {"  BRUNCH ", MealKey::breakfast}, {"早餐", MealKey::breakfast},
        {"早飯", MealKey::breakfast}, {"Frühstück", MealKey::breakfast}, {"FRÜHSTÜCK", MealKey::breakfast},
        {"Petit-Déjeuner", MealKey::breakfast}, {"Śniadanie", MealKey::breakfast},
        {"Café da manhã", MealKey::breakfast}, {"Frukost", MealKey::breakfast}, {"Завтрак", MealKey::breakfast},
        {"Сніданок", MealKey::breakfast}, {"朝ごはん", MealKey::breakfast}, {"아침 식사", MealKey::breakfast},
        {"Lunch", MealKey::lunch}, {"午饭", MealKey::lunch}, {"Mittagessen", MealKey::lunch},
        {"Almuerzo", MealKey::lunch}, {"Déjeuner", MealKey::lunch}, {"Pranzo", MealKey::lunch},
        {"Middageten", MealKey::lunch}, {"Obiad", MealKey::lunch}, {"Almoço", MealKey::lunch},
        {"Обед", MealKey::lunch}, {"Обід", MealKey::lunch}, {"ランチ", MealKey::lunch}, {"점심", MealKey::lunch},
        {"Dinner", MealKey::dinner}, {"Supper", MealKey::dinner}, {"晚飯", MealKey::dinner},
        {"Abendessen", MealKey::dinner}, {"Cena", MealKey::dinner}, {"Dîner", MealKey::dinner},
        {"Avondeten", MealKey::dinner}, {"Kolacja", MealKey::dinner}, {"Jantar", MealKey::dinner},
        {"Middag", MealKey::dinner}, {"Ужин", MealKey::dinner}, {"Вечеря", MealKey::dinner},
        {"夕食", MealKey::dinner}, {"저녁", MealKey::dinner}, {"Snack", MealKey::snack},
        {"snacks", MealKey::snack}, {"下午茶", MealKey::snack}, {"Zwischenmahlzeit", MealKey::snack},
        {"Merienda", MealKey::snack}, {"Goûter", MealKey::snack}, {"Spuntino", MealKey::snack},
        {"Tussendoortje", MealKey::snack}, {"Przekąska", MealKey::snack}, {"Lanche", MealKey::snack},
        {"Mellanmål", MealKey::snack}, {"Перекус", MealKey::snack}, {"おやつ", MealKey::snack},
        {"간식", MealKey::snack},
        // Not meal words: other, the label of the leading meal, partial and joined words.
        {"Food", {}}, {"other", {}}, {"Lunch at work", {}}, {"break", {}}, {"", {}}, {"早餐午餐", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mealKeyOf(q(c.word)), c.key) << c.word;
}

TEST(FoodGrammar, ReadsMealsAndLineRanges)
{
    const FoodDay day = parseFood(QStringLiteral("eggs, toast\n\nBreakfast\noats"));
    ASSERT_EQ(day.meals.size(), 2);
    const Meal &other = day.meals[0];
    EXPECT_EQ(other.key, MealKey::other);
    EXPECT_EQ(other.label, QStringLiteral("Food"));
    EXPECT_EQ(other.firstLine, 0);
    EXPECT_EQ(other.lastLine, 0);
    EXPECT_EQ(other.items, (QList<FoodItem>{{"", "eggs"}, {"", "toast"}}));
    const Meal &breakfast = day.meals[1];
    EXPECT_EQ(breakfast.key, MealKey::breakfast);
    EXPECT_EQ(breakfast.label, QStringLiteral("Breakfast"));
    EXPECT_EQ(breakfast.firstLine, 2);
    EXPECT_EQ(breakfast.lastLine, 3);
    EXPECT_EQ(breakfast.items, (QList<FoodItem>{{"", "oats"}}));
    EXPECT_EQ(foodText(QStringLiteral("eggs, toast\n\nBreakfast\noats")), QStringLiteral("eggs\ntoast\nBreakfast\noats"));

    // Blank lines inside a meal stay in its range; blank lines after it belong to none.
    const FoodDay gaps = parseFood(QStringLiteral("\r\nLunch:\r\n\r\nsoup\r\n\n  \nDinner：x\n\n"));
    ASSERT_EQ(gaps.meals.size(), 2);
    EXPECT_EQ(gaps.meals[0].firstLine, 1);
    EXPECT_EQ(gaps.meals[0].lastLine, 3);
    EXPECT_EQ(gaps.meals[0].items, (QList<FoodItem>{{"", "soup"}}));
    EXPECT_EQ(gaps.meals[1].firstLine, 6);
    EXPECT_EQ(gaps.meals[1].lastLine, 6);
}

// Text after a heading's colon is split into items. parseFood keeps each repeated heading as its
// own meal, where foodFromRows merges repeats. A colon that follows a non-heading, as in "12:30",
// leaves the line an item.
TEST(FoodGrammar, HeadingLines)
{
    const struct
    {
        const char *text;
        std::vector<std::pair<MealKey, const char *>> meals; // key and label
        std::vector<int> items;                              // items per meal
        const char *canonical;
    } cases[] = {
        {"Breakfast: 2 eggs 150kcal, toast", {{MealKey::breakfast, "Breakfast"}}, {2},
         "Breakfast\n2 eggs 150kcal\ntoast"},
        {"早餐：粥、包子", {{MealKey::breakfast, "早餐"}}, {2}, "早餐\n粥\n包子"},
        {"Snack", {{MealKey::snack, "Snack"}}, {0}, "Snack"},
        {"Snack :", {{MealKey::snack, "Snack"}}, {0}, "Snack"},
        {"Lunch at work: sandwich", {{MealKey::other, "Food"}}, {1}, "Lunch at work: sandwich"},
        {"12:30 soup, bread", {{MealKey::other, "Food"}}, {2}, "12:30 soup\nbread"},
        {"Lunch: a\nlunch\nb\nLUNCH", {{MealKey::lunch, "Lunch"}, {MealKey::lunch, "lunch"}, {MealKey::lunch, "LUNCH"}},
         {1, 1, 0}, "Lunch\na\nlunch\nb\nLUNCH"},
        {"Zwischenmahlzeit", {{MealKey::snack, "Zwischenmahlzeit"}}, {0}, "Zwischenmahlzeit"},
        {"Zwischenmahlzeit: apple", {{MealKey::other, "Food"}}, {1}, "Zwischenmahlzeit: apple"},
        {"Завтрак：каша，чай", {{MealKey::breakfast, "Завтрак"}}, {2}, "Завтрак\nкаша\nчай"},
        {"x\n夕ご飯: 焼き魚", {{MealKey::other, "Food"}, {MealKey::dinner, "夕ご飯"}}, {1, 1}, "x\n夕ご飯\n焼き魚"},
    };
    for (const auto &c : cases) {
        const FoodDay day = parseFood(q(c.text));
        ASSERT_EQ(day.meals.size(), qsizetype(c.meals.size())) << c.text;
        for (size_t i = 0; i < c.meals.size(); ++i) {
            EXPECT_EQ(day.meals[i].key, c.meals[i].first) << c.text;
            EXPECT_EQ(day.meals[i].label, q(c.meals[i].second)) << c.text;
            EXPECT_EQ(day.meals[i].items.size(), c.items[i]) << c.text;
        }
        EXPECT_EQ(foodText(q(c.text)), q(c.canonical)) << c.text;
    }

    // Every meal word longer than a heading's word is a heading alone, an item line with a colon.
    for (const char *w : {"petit-déjeuner", "petit déjeuner", "café da manhã", "café-da-manhã", "cafe da manha",
                          "pequeno-almoço", "zwischenmahlzeit", "tussendoortje"}) {
        // These long meal words make a heading only when they stand alone; with a colon and text
        // after them, the line is read as an item.
        EXPECT_TRUE(isMealLine(q(w))) << w;
        EXPECT_FALSE(isMealLine(q(w) + QStringLiteral(": x"))) << w;
    }
}

TEST(FoodGrammar, DayTotals)
{
    // A text of white space only is empty, with zero totals and a fiber of 0.0, while a lone
    // heading already makes a day not empty.
    const FoodDay empty = parseFood(QStringLiteral(" \n\t\n"));
    EXPECT_TRUE(empty.isEmpty);
    EXPECT_TRUE(empty.meals.isEmpty());
    EXPECT_EQ(empty.kcal, 0);
    EXPECT_EQ(empty.unknownKcal, 0);
    EXPECT_EQ(empty.noMacros, 0);
    EXPECT_EQ(empty.macros, m(0, 0, 0, 0.0));
    EXPECT_TRUE(parseFood(QString()).isEmpty);
    EXPECT_FALSE(parseFood(QStringLiteral("Snack")).isEmpty);

    const FoodDay day = parseFood(QStringLiteral("Breakfast: eggs 150kcal P12 C1 F10, toast\n"
                                                 "Lunch\nrice 200kcal P4 C40 F1 fiber2\nsoup"));
    // kcal adds the known values, 150 + 200 = 350, while toast and soup count as unknown kcal and
    // as items without macros. The macro sums, such as protein 12 + 4 = 16, take a missing fiber
    // as 0, so breakfast shows fiber 0.0.
    EXPECT_EQ(day.kcal, 350);
    EXPECT_EQ(day.unknownKcal, 2);
    EXPECT_EQ(day.noMacros, 2);
    EXPECT_EQ(day.macros, m(16, 41, 11, 2.0));
    EXPECT_EQ(mealMacros(day.meals[0]), m(12, 1, 10, 0.0));
    EXPECT_EQ(mealMacros(day.meals[1]), m(4, 40, 1, 2.0));
}

TEST(FoodGrammar, CommasSplitItemsBeforeAnythingElse)
{
    // Inside a day, a macro group written with commas falls apart into items.
    const FoodDay day = parseFood(QStringLiteral("shake (P24, C3, F2)"));
    ASSERT_EQ(day.meals.size(), 1);
    EXPECT_EQ(day.meals[0].items,
              (QList<FoodItem>{{"", "shake (P24"}, {"", "C3"}, {"", "F2)"}}));
    // Read alone, the same item keeps its macros.
    EXPECT_EQ(parseItem(QStringLiteral("shake (P24, C3, F2)")), (FoodItem{"", "shake", {}, m(24, 3, 2)}));
}

// Macros are scaled by the ratio of new to old kcal: 300/150 = 2 doubles 10, 20, 5 and 2. An empty
// kcal drops the macros as well.
TEST(FoodGrammar, WithKcal)
{
    const FoodItem item{QStringLiteral("1"), QStringLiteral("bowl"), 150, m(10, 20, 5, 2)};
    EXPECT_EQ(item.withKcal(300), (FoodItem{"1", "bowl", 300, m(20, 40, 10, 4)}));
    EXPECT_EQ(item.withKcal(std::nullopt), (FoodItem{"1", "bowl", {}, {}}));
    FoodItem zero = item;
    zero.kcal = 0;
    // With an old kcal of 0 there is no ratio to take, so the macros stay as they are. The same
    // holds when the old kcal was unset.
    EXPECT_EQ(zero.withKcal(300), (FoodItem{"1", "bowl", 300, m(10, 20, 5, 2)}));
    const FoodItem bare{QString(), QStringLiteral("tea")};
    EXPECT_EQ(bare.withKcal(5), (FoodItem{"", "tea", 5, {}}));
    const FoodItem noKcal{QString(), QStringLiteral("tea"), {}, m(1, 1, 1)};
    EXPECT_EQ(noKcal.withKcal(5), (FoodItem{"", "tea", 5, m(1, 1, 1)}));
}

TEST(FoodGrammar, MacrosValues)
{
    // Addition treats a missing fiber as 0 and always yields a fiber, while scale keeps a missing
    // fiber missing.
    EXPECT_EQ(m(1, 2, 3) + m(1, 1, 1), m(2, 3, 4, 0.0));
    EXPECT_EQ(m(1, 2, 3, 1) + m(1, 1, 1), m(2, 3, 4, 1.0));
    EXPECT_EQ(m(1, 2, 3).scale(2), m(2, 4, 6));
    EXPECT_EQ(m(1, 2, 3, 0.5).scale(2), m(2, 4, 6, 1.0));
    EXPECT_NE(m(1, 2, 3), m(1, 2, 3, 0.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Equality compares the doubles, so NaN is unequal even to itself.
    EXPECT_NE(m(nan, 2, 3), m(nan, 2, 3));
    // 0.0 and -0.0 compare equal, so they must hash alike.
    EXPECT_EQ(qHash(m(0.0, 1, 2)), qHash(m(-0.0, 1, 2)));
    EXPECT_EQ(qHash(m(1, 2, 3, 4)), qHash(m(1, 2, 3, 4)));
    // Two of the three values are equal, and an empty fiber differs from 0.0, which leaves two
    // entries.
    QSet<Macros> set{m(1, 2, 3), m(1, 2, 3), m(1, 2, 3, 0.0)};
    EXPECT_EQ(set.size(), 2);
}

TEST(FoodGrammar, MealKeysLabelsAndTimes)
{
    EXPECT_EQ(toString(MealKey::breakfast), QStringLiteral("MealKey.breakfast"));
    EXPECT_EQ(toString(MealKey::other), QStringLiteral("MealKey.other"));
    EXPECT_EQ(mealLabel(MealKey::dinner), QStringLiteral("Dinner"));
    EXPECT_EQ(mealLabel(MealKey::snack), QStringLiteral("Snack"));
    EXPECT_EQ(mealLabel(MealKey::other), QStringLiteral("Food"));
    const struct
    {
        int h, min;
        MealKey key;
    } times[] = {{0, 0, MealKey::breakfast},  {9, 59, MealKey::breakfast}, {10, 0, MealKey::lunch},
                 {14, 59, MealKey::lunch},    {15, 0, MealKey::dinner},    {20, 59, MealKey::dinner},
                 {21, 0, MealKey::snack},     {23, 59, MealKey::snack}};
    // The rows pin the boundaries: breakfast until 9:59, lunch from 10:00 to 14:59, dinner from
    // 15:00 to 20:59, and snack from 21:00.
    for (const auto &t : times)
        EXPECT_EQ(mealAt(QDateTime(QDate(2025, 3, 30), QTime(t.h, t.min))), t.key) << t.h << ':' << t.min;
}

TEST(FoodGrammar, EditorWordClasses)
{
    // A kcal word is digits joined directly to kcal in any case, with at most one trailing comma,
    // ASCII or full-width.
    for (const char *w : {"250kcal", "250KCAL,", "250kcal，", "0kcal"})
        EXPECT_TRUE(isKcalWord(q(w))) << w;
    for (const char *w : {"kcal", "250 kcal", "250kcal.", "x250kcal", "250kcal,,"})
        EXPECT_FALSE(isKcalWord(q(w))) << w;
    // A macro word is P, C, F or fiber followed by a number, with an optional g. It may carry an
    // opening or closing parenthesis, ASCII or full-width, and one trailing comma.
    for (const char *w : {"(P30", "C40,", "F10)", "fiber3", "（p5.5g）", "f2，"})
        EXPECT_TRUE(isMacroWord(q(w))) << w;
    for (const char *w : {"P", "protein30", "x30", "P30kcal", "[P30]"})
        EXPECT_FALSE(isMacroWord(q(w))) << w;
    for (const char *l : {"  Breakfast  ", "Lunch: soup", "早餐：粥", "snack:"})
        EXPECT_TRUE(isMealLine(q(l))) << l;
    for (const char *l : {"soup", "Lunch at work: sandwich", "", "Food"})
        EXPECT_FALSE(isMealLine(q(l))) << l;
}

TEST(FoodGrammar, MealLinesWriteTheHeadingAlone)
{
    const Meal lunch{MealKey::lunch, QStringLiteral("Mittagessen"), {}, 0, 0};
    // The heading is written alone on its line, with each item on a line below it. The other meal
    // writes no heading, so emptying it leaves no lines.
    EXPECT_EQ(mealLines(lunch, {{"1", "soup", 200}}), (QStringList{"Mittagessen", "1 soup 200kcal"}));
    EXPECT_EQ(mealLines(lunch, {}), QStringList{"Mittagessen"});
    const Meal other{MealKey::other, QStringLiteral("Food"), {}, 0, 0};
    EXPECT_EQ(mealLines(other, {{"", "tea"}}), QStringList{"tea"});
    EXPECT_TRUE(mealLines(other, {}).isEmpty());
}

TEST(FoodGrammar, OddTextNeverFails)
{
    // Lone surrogates, control characters, only separators, a bare colon.
    const QString odd[] = {
        QString(QChar(0xD800)) + QStringLiteral("Lunch: x, ") + QChar(0xDC00),
        QStringLiteral(",,,、，"),
        QStringLiteral(":"),
        QStringLiteral("：：\n( )\n()\n(P)\nP C F"),
        QString(QChar(0)) + QStringLiteral("\x01Breakfast"),
        QStringLiteral("kcal\n1kcal\n 1 \n½"),
    };
    // For every odd input, parsing must finish, canonical text must read back unchanged, and every
    // meal range must run forward.
    for (const QString &t : odd) {
        const FoodDay day = parseFood(t);
        const QString canonical = foodText(t);
        // The canonical text is stable.
        EXPECT_EQ(foodText(canonical), canonical);
        for (const Meal &meal : day.meals)
            EXPECT_LE(meal.firstLine, meal.lastLine);
    }
    // Text made only of separators yields no items and an empty canonical text.
    EXPECT_EQ(foodText(QStringLiteral(",,,、，")), QString());
    // An unpaired surrogate (which UTF-8 storage could not keep either) does
    // not stop the line from being read.
    const FoodDay broken = parseFood(QStringLiteral("Lunch: x, y") + QChar(0xDC00));
    ASSERT_EQ(broken.meals.size(), 1);
    EXPECT_EQ(broken.meals[0].key, MealKey::lunch);
    EXPECT_EQ(broken.meals[0].items,
              (QList<FoodItem>{{"", "x"}, {"", QStringLiteral("y") + QChar(QChar::ReplacementCharacter)}}));
}

TEST(FoodGrammar, MealNamesFollowTheLanguage)
{
    // The label is the text typed as the heading, and mealTitle looks at it alongside the key.
    const auto meal = [](MealKey key, const char *label) { return Meal{key, q(label), {}, 0, 0}; };
    const AppLocalizations english = lookupAppLocalizations({"en"});
    const AppLocalizations german = lookupAppLocalizations({"de"});
    setL10n(german);
    // A label that is the key's English word in any case takes the set language's name, while
    // other labels such as Brunch keep their own text.
    const struct
    {
        Meal meal;
        QString title;
    } cases[] = {
        {meal(MealKey::breakfast, "breakfast"), german.foodMealBreakfast()},
        {meal(MealKey::breakfast, "BREAKFAST"), german.foodMealBreakfast()},
        {meal(MealKey::breakfast, "Brunch"), QStringLiteral("Brunch")},
        {meal(MealKey::lunch, "Mittagessen"), QStringLiteral("Mittagessen")},
        {meal(MealKey::dinner, "Dinner"), german.foodMealDinner()},
        {meal(MealKey::snack, "snack"), german.foodMealSnack()},
        {meal(MealKey::other, "Food"), german.foodMealOther()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mealTitle(c.meal), c.title) << c.meal.label.toStdString();
    EXPECT_EQ(mealName(MealKey::lunch), german.foodMealLunch());
    // After English is set, the same calls give English names, so both mealName and mealTitle
    // follow the last language set.
    setL10n(english);
    EXPECT_EQ(mealName(MealKey::other), QStringLiteral("Food"));
    EXPECT_EQ(mealName(MealKey::breakfast), QStringLiteral("Breakfast"));
    EXPECT_EQ(mealTitle(meal(MealKey::breakfast, "breakfast")), QStringLiteral("Breakfast"));
}
