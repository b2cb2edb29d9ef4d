/*
 * Checks estimate, which guesses kcal from an amount text and a food name. It also checks
 * estimateMacros, which turns a name and a kcal figure into macros, and amount, which splits a
 * leading number from its unit. Table cases go through expectEstimates, which adds the qty and
 * name to any failure message. An empty optional means the guess must give no value at all, which
 * is not the same as 0.
 */
#include "journal/grammar/food_estimate.h"

#include "journal/food_testing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ovrin;

namespace {

// Converts UTF-8 literals, so the non-ASCII words in the tables reach QString intact.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// An empty kcal means estimate must return nullopt for this qty and name.
struct Case
{
    const char *qty;
    const char *name;
    std::optional<int> kcal;
};

void expectEstimates(std::initializer_list<Case> cases)
{
    for (const auto &c : cases)
        EXPECT_EQ(estimate(q(c.qty), q(c.name)), c.kcal) << c.qty << " | " << c.name;
}

} // namespace

// With no amount a food counts as one portion, so chicken breast gives 250. 200g gives 330, and
// 0.2kg gives the same, so weights are compared in grams and the name's case does not matter. Two
// pizzas double the one-pizza 2200 to 4400.
TEST(FoodEstimate, AmountsAndUnits)
{
    expectEstimates({
        {"", "chicken breast", 250},
        {"200g", "chicken breast", 330},
        {"0.2kg", "Chicken Breast", 330},
        {"", "pizza", 2200},
        {"2slices", "pizza", 570},
        {"12inch", "pizza", 2200},
        {"14\"", "pizza", 2995},
        {"2", "pizza", 4400},
        {"250ml", "milk", 160},
        {"1cup", "milk", 160},
        {"2bowls", "rice", 520},
        {"1.5cups", "oats", 225},
        {"0.5l", "beer", 215},
        {"3x", "eggs", 215},
        {"½", "avocado", 120},
        {"1½", "banana", 160},
        {"1.5", "banana", 160},
        {"3/4", "apple", 70},
        {"1 1/2", "banana", 160},
        {"2片", "吐司", 160},
        {"300克", "米饭", 390},
        {"1碗", "米饭", 260},
        {"500毫升", "啤酒", 215},
        {"1升", "可乐", 420},
        {"2pcs", "dumplings", 90},
        {"cup", "milk", 160},      // no number: one portion
        {"100g", "milk", 65},      // a weight for a drink goes by its millilitres
        {"100ml", "apple", 50},    // a volume for a solid goes by its grams
        {"", "pancake", {}},
        {"", "", {}},
    });
}

// Joined names combine their parts. Some names are known as zero-kcal foods and give 0, not none.
// Any word that matches nothing, as in "teapot cake", leaves the whole guess empty.
TEST(FoodEstimate, NamesJoiningSeveralFoods)
{
    expectEstimates({
        {"", "chicken breast with rice", 810},
        {"", "salad with sesame dressing", 170},
        {"", "芝麻酱", 90},
        {"", "café latte", 190},
        {"", "Kaffee mit Milch", 165},
        {"", "rice & beans", 260},
        {"", "鸡肉配米饭", 560},
        {"", "pain au chocolat", 80},
        {"", "pan fried tofu", 120},
        {"", "pomme de terre", {}},
        {"", "water", 0},
        {"", "tea", 0},
        {"", "creatine", 0},
        {"", "teapot cake", {}},
    });
}

// Foods match as whole words after case folding, including non-ASCII letters. So "Paris" does not
// hit "ris", "sokol" does not hit "sok", and "Köl" does not hit "öl".
TEST(FoodEstimate, WordsOfEveryLanguage)
{
    expectEstimates({
        {"", "Äpfel", 95},        {"", "ÄPFEL", 95},       {"", "jabłko", 95},       {"", "яблоко", 95},
        {"", "りんご", 95},       {"", "사과", 95},        {"", "Eier", 70},          {"", "Rührei", {}},
        {"", "œufs", 70},          {"", "huevos", 70},      {"", "яйца", 70},          {"", "계란", 70},
        {"", "Pechuga", 250},      {"", "кофе", 5},         {"", "ПИЦЦА", 2200},       {"", "피자", 2200},
        {"", "Brot", 80},          {"", "pan", 80},         {"", "frying pan", 80},    {"", "chleb", 80},
        {"", "Lachs", 300},        {"", "łosoś", 300},      {"", "рис", 260},          {"", "riz", 260},
        {"", "ris", 260},          {"", "Paris", {}},       {"", "밥", 260},           {"", "ご飯", 260},
        {"", "öl", 150},           {"", "Öl", 150},         {"", "Köl", {}},           {"", "eau", 0},
        {"", "thé vert", 0},       {"", "물", 0},           {"", "물회", {}},          {"", "чай", 0},
        {"", "vatten", 0},         {"", "sok", 110},        {"", "sokol", {}},         {"", "mela", 95},
        {"", "melange", {}},
        {"", "l'eau", {}}, // the apostrophe joins words
        // Case folding beyond ASCII: the long s and the Kelvin sign.
        {"", "ſalad", 80},         {"", "\u212Aaffee", 5},  {"", "CHICKEN BREAST", 250},
    });
}

// An amount whose unit the food cannot take gives none rather than a count of portions.
TEST(FoodEstimate, AmountsThatDoNotFitGiveNone)
{
    expectEstimates({
        {"200g", "egg", {}},          // no density: not 200 eggs
        {"2kg", "sandwich", {}},
        {"330ml", "coffee", {}},
        {"12inch", "sandwich", {}},    // inches only size pizza
        {"12\"", "bread", {}},
        {"1/0", "banana", {}},        // division by zero
        {"0/0", "banana", {}},
        {"1 1/0", "rice", {}},
        {"2slices", "banana", 210},   // a slice the food has no value for counts portions
    });
    // A 400-digit amount and 99999999 portions both give none rather than a huge figure.
    const QString huge = QString(400, u'9');
    EXPECT_EQ(estimate(huge + u'g', QStringLiteral("rice")), std::nullopt);
    EXPECT_EQ(estimate(huge, QStringLiteral("rice")), std::nullopt);
    EXPECT_EQ(estimate(QStringLiteral("99999999"), QStringLiteral("rice")), std::nullopt);
    // A tiny amount still counts and rounds down to 0, which differs from none.
    EXPECT_EQ(estimate(QStringLiteral("0.001"), QStringLiteral("rice")), 0);
}

// Given kcal, a known food gives macros that follow that figure: pizza at 570, its two-slice
// value, gets its own split. Zero-kcal foods give zero macros whatever kcal is passed. An unknown
// name or an empty kcal gives none.
TEST(FoodEstimate, Macros)
{
    const struct
    {
        const char *name;
        std::optional<int> kcal;
        std::optional<Macros> macros;
    } cases[] = {
        {"chicken breast", 330, Macros{66, 0, 7, std::nullopt}},
        {"salad with sesame dressing", 170, Macros{5, 14, 10, 8.0}},
        {"water", 0, Macros{0, 0, 0, std::nullopt}},
        {"tea and creatine", 50, Macros{0, 0, 0, std::nullopt}},
        {"pizza", 570, Macros{24, 64, 24, 7.0}},
        {"beer", 215, Macros{2, 19, 0, std::nullopt}},
        {"pancake", 300, std::nullopt},
        {"rice", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(estimateMacros(q(c.name), c.kcal), c.macros) << c.name;
}

// The leading number may be a decimal, a whole number and a fraction separated by a space, a
// vulgar fraction, or a slash fraction. The unit is the trimmed rest of the text and keeps its
// case.
TEST(FoodEstimate, AmountReadsTheLeadingNumber)
{
    const struct
    {
        const char *text;
        double number;
        const char *unit;
    } cases[] = {
        {"1.5cups", 1.5, "cups"}, {" 200 g ", 200, "g"}, {"1 1/2 Cups", 1.5, "Cups"}, {"½", 0.5, ""},
        {"2⅓", 2 + 1.0 / 3, ""},  {"⅔杯", 2.0 / 3, "杯"}, {"3/4cup", 0.75, "cup"},   {"3x", 3, "x"},
        {"12\"", 12, "\""},
    };
    for (const auto &c : cases) {
        const auto a = amount(q(c.text));
        ASSERT_TRUE(a) << c.text;
        EXPECT_DOUBLE_EQ(a->number, c.number) << c.text;
        EXPECT_EQ(a->unit, q(c.unit)) << c.text;
    }
    // Each of these is rejected: no number, a number that does not lead, and a decimal with no
    // digit before the point.
    for (const char *text : {"", "cup", "x3", ".5", "a 1"})
        EXPECT_FALSE(amount(q(text))) << text;
    // A zero denominator parses as infinity instead of failing; the estimate tests above show that
    // it then gives none.
    EXPECT_TRUE(std::isinf(amount(QStringLiteral("1/0"))->number));
}
