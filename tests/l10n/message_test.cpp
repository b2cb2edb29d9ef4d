#include "l10n/catalog.h"
#include "l10n/message.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// English-like rules: 1 is one, everything else other.
PluralForm englishLike(int n)
{
    return n == 1 ? PluralForm::one : PluralForm::other;
}

// Slavic-like rules by the last digits, enough to reach every form.
PluralForm slavicLike(int n)
{
    const int d = n % 10, dd = n % 100;
    if (d == 1 && dd != 11)
        return PluralForm::one;
    if (d >= 2 && d <= 4 && (dd < 12 || dd > 14))
        return PluralForm::few;
    return PluralForm::many;
}

QString run(const QString &source, const std::vector<MessageArg> &args,
            Message::PluralChooser choose = englishLike)
{
    QString error;
    const auto m = Message::parse(source, &error);
    EXPECT_TRUE(m) << source.toStdString() << ": " << error.toStdString();
    return m ? m->format(args, choose) : QString();
}

int catalogIndex(const char *name)
{
    for (int c = 0; c < catalog::count(); ++c) {
        if (catalog::localeName(c) == QLatin1String(name))
            return c;
    }
    return -1;
}

} // namespace

TEST(Message, FormsTextFromPiecesArgumentsAndChoices)
{
    using A = MessageArg;
    struct Case
    {
        const char *source;
        std::vector<MessageArg> args;
        const char *expected;
    };
    const Case cases[] = {
        {"Imported {0}", {A::string("3 todos")}, "Imported 3 todos"},
        {"{1}件中{0}件完了", {A::number(3), A::number(4)}, "4件中3件完了"},
        {"{0} – {1}", {A::object(QVariant("Mon")), A::object(QVariant(7))}, "Mon – 7"},
        // apostrophes of both kinds, '#' and the other punctuation stay as written
        {"You’re up to date, that's it # {0}…", {A::number(2)}, "You’re up to date, that's it # 2…"},
        {"Couldn't reach {0}; check it", {A::string("x")}, "Couldn't reach x; check it"},
        {"a\nb", {}, "a\nb"},
        // ints in plain ASCII digits, a leading minus, no grouping
        {"{0}", {A::number(12500)}, "12500"},
        {"{0}", {A::number(-3)}, "-3"},
        {"{0}", {A::number(1234567)}, "1234567"},
        // a literal one-form stays literal; other fills in the count
        {"{0, plural, one{1 day} other{{0} days}}", {A::number(1)}, "1 day"},
        {"{0, plural, one{1 day} other{{0} days}}", {A::number(0)}, "0 days"},
        {"{0, plural, one{1 day} other{{0} days}}", {A::number(-1)}, "-1 days"},
        {"{0, plural, other{{0} without macros}}", {A::number(1)}, "1 without macros"},
        // the plural chosen by a later argument, with text around it
        {"x {1, plural, one{{0} over 1 day} other{{0} over {1} days}} y", {A::string("2,100"), A::number(3)},
         "x 2,100 over 3 days y"},
        // select: a case, the other case, and the argument inside the other case
        {"Next {0, select, day{day} twelveWeeks{12 weeks} other{{0}}} ({1})",
         {A::string("twelveWeeks"), A::string("Ctrl+]")}, "Next 12 weeks (Ctrl+])"},
        {"Next {0, select, day{day} twelveWeeks{12 weeks} other{{0}}} ({1})",
         {A::string("quarter"), A::string("Ctrl+]")}, "Next quarter (Ctrl+])"},
        {"{0, select, note{now a note} other{now a to do}}", {A::string("to do")}, "now a to do"},
        {"{0, select, note{now a note} other{now a to do}}", {A::string("")}, "now a to do"},
        // nesting: a plural inside a select case
        {"{0, select, a{A {1, plural, one{one} other{{1} many}}} other{-}}", {A::string("a"), A::number(5)}, "A 5 many"},
        // white space inside the syntax is free, inside forms it is text
        {"{ 0 ,plural,\n one{ one }   other{ other } }", {A::number(1)}, " one "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(QString::fromUtf8(c.source), c.args), QString::fromUtf8(c.expected)) << c.source;
}

TEST(Message, PluralChoosesByCategoryAndFallsBackToOther)
{
    using A = MessageArg;
    const QString full = "{0, plural, one{o{0}} few{f{0}} many{m{0}} other{x{0}}}";
    const QString partial = "{0, plural, one{o{0}} other{x{0}}}";
    // count -> full form, then the form of a message that lacks few and many
    const std::tuple<int, const char *, const char *> cases[] = {
        {1, "o1", "o1"}, {21, "o21", "o21"}, {2, "f2", "x2"}, {24, "f24", "x24"},
        {5, "m5", "x5"}, {11, "m11", "x11"}, {12, "m12", "x12"}, {0, "m0", "x0"},
    };
    for (const auto &[n, viaFull, viaPartial] : cases) {
        EXPECT_EQ(run(full, {A::number(n)}, slavicLike), viaFull) << n;
        EXPECT_EQ(run(partial, {A::number(n)}, slavicLike), viaPartial) << n;
    }
    // A count of 1 takes a one-form even where the rules would say otherwise.
    EXPECT_EQ(run(full, {A::number(1)}, [](int) { return PluralForm::many; }), "o1");
    // Without a one-form the rules decide for 1 as well.
    EXPECT_EQ(run("{0, plural, few{f} other{x}}", {A::number(1)}, [](int) { return PluralForm::few; }), "f");
    // A plural whose argument is not a count shows its other form.
    EXPECT_EQ(run(partial, {A::string("1")}), "x1");
}

TEST(Message, RejectsMalformedMessages)
{
    const char *bad[] = {
        "{",
        "}",
        "{0",
        "a {x} b",
        "{0, plural, one{a}}",          // no other form
        "{0, select, a{x}}",            // no other case
        "{0, plural, zero{z} other{x}}", // never chosen, so a mistake
        "{0, plural, two{z} other{x}}",
        "{0, plural, other{x} other{y}}",
        "{0, number}",
        "{0, plural, one{a} other{b}",
        "{0, plural, one{a other{b}}",
        "{0, select, }",
    };
    for (const char *s : bad) {
        QString error;
        EXPECT_FALSE(Message::parse(QString::fromUtf8(s), &error)) << s;
        EXPECT_FALSE(error.isEmpty()) << s;
    }
}

TEST(Message, NestingIsBounded)
{
    const auto nested = [](int depth) {
        return QStringLiteral("{0, select, other{").repeated(depth) + QStringLiteral("x")
               + QStringLiteral("}}").repeated(depth);
    };
    const auto fine = Message::parse(nested(64));
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->format({MessageArg::string(QStringLiteral("a"))}, englishLike), QStringLiteral("x"));
    QString error;
    EXPECT_FALSE(Message::parse(nested(65), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("nested deeper than 64 levels"))) << error.toStdString();
    // Deep enough to overflow the stack of an unbounded parser.
    EXPECT_FALSE(Message::parse(nested(200000)));
}

TEST(Message, ShapeNamesArgumentsPluralsAndSelectors)
{
    const auto m = Message::parse("{2, plural, one{{0}} other{{1, select, a{} other{}}}}");
    ASSERT_TRUE(m);
    const auto s = m->shape();
    EXPECT_EQ(s.argumentCount, 3);
    EXPECT_EQ(s.pluralArguments, std::set<int>{2});
    ASSERT_EQ(s.selectCases.count(1), 1u);
    EXPECT_EQ(s.selectCases.at(1), (std::set<QString>{"a", "other"}));
    EXPECT_TRUE(Message::parse("plain")->isPlain());
    EXPECT_FALSE(m->isPlain());
}

TEST(PluralRules, CategoriesOfEachLanguage)
{
    using F = PluralForm;
    struct Case
    {
        const char *locale;
        std::vector<int> counts;
        F form;
    };
    const Case cases[] = {
        {"ru", {1, 21, 101}, F::one},
        {"ru", {2, 3, 4, 22}, F::few},
        {"ru", {0, 5, 11, 12, 25}, F::many},
        {"uk", {1, 21}, F::one},
        {"uk", {2, 23}, F::few},
        {"uk", {0, 5, 11}, F::many},
        {"pl", {1}, F::one},
        {"pl", {2, 3, 4, 22}, F::few},
        {"pl", {0, 5, 12, 21}, F::many},
        {"en", {1}, F::one},
        {"en", {0, 2, 21}, F::other},
        {"de", {0, 2}, F::other},
        {"fr", {0, 1}, F::one},
        {"fr", {2}, F::other},
        {"pt", {0, 1}, F::one},
        {"ja", {0, 1, 2, 5, 21}, F::other},
        {"ko", {1, 2}, F::other},
        {"zh", {1, 2}, F::other},
        {"zh_Hant", {1, 2}, F::other},
    };
    for (const auto &c : cases) {
        const int index = catalogIndex(c.locale);
        ASSERT_GE(index, 0) << c.locale;
        for (int n : c.counts)
            EXPECT_EQ(catalog::pluralForm(index, n), c.form) << c.locale << " " << n;
    }
}
