/*
 * Tests Regex, whose patterns keep ECMAScript meanings over QString text: \d is ASCII digits only,
 * $ is the end of the whole text, . stops at line terminators, \s covers Unicode white space, and
 * [^] and lookbehind work. Further tests cover case folding with and without the unicode flag,
 * literal replacement, empty matches, and text with lone surrogates.
 */
#include "core/regex.h"

#include <gtest/gtest.h>

using namespace ovrin;

TEST(Regex, EcmaScriptMeanings)
{
    struct Case { const char *pattern; const char *text; bool matches; } cases[] = {
        {"^\\d+$", "123", true},
        {"^\\d+$", "\u0663", false},          // Arabic-Indic digit is not \d
        {"^a$", "a\n", false},                // $ is the end of the text only
        {"^a.b$", "a\nb", false},             // . stops at line terminators
        {"^a.b$", "a\u2028b", false},
        {"^a.b$", "a\u00e9b", true},
        {"^\\s$", "\u3000", true},             // ECMAScript white space
        {"^a\\s$", "a\uFEFF", true},
        {"^[\\s,]+$", " ,\u00A0", true},
        {"^\\u00e9$", "\u00e9", true},
        {"^[^]$", "\n", true},
        {"(?<=kcal)x", "kcalx", true},
        {"^\\bfoo", "foo", true},
    };
    for (auto c : cases) {
        Regex re(QString::fromUtf8(c.pattern));
        // Validity is asserted first, so a pattern that fails to compile reports its error rather
        // than a wrong match.
        ASSERT_TRUE(re.isValid()) << c.pattern << " " << re.errorString().toStdString();
        EXPECT_EQ(re.test(QString::fromUtf8(c.text)), c.matches) << c.pattern << " on " << c.text;
    }
}

TEST(Regex, IgnoreCaseCoversNonAscii)
{
    // ignoreCase alone folds the non-ASCII ü against Ü.
    Regex re(QStringLiteral("^frühstück$"), Regex::ignoreCase);
    EXPECT_TRUE(re.test(QStringLiteral("FRÜHSTÜCK")));
    Regex ru(QStringLiteral("^завтрак$"), Regex::ignoreCase | Regex::unicode);
    EXPECT_TRUE(ru.test(QStringLiteral("Завтрак")));
}

TEST(Regex, ReplaceIsLiteralAndCoversEmptyMatches)
{
    Regex re(QStringLiteral("\\s+"));
    // "$1" in the replacement is inserted as written, not read as a group reference.
    EXPECT_EQ(re.replaceAll(QStringLiteral("a  b\tc"), QStringLiteral("$1")), QStringLiteral("a$1b$1c"));
    Regex start(QStringLiteral("^"));
    // The empty match at the start is replaced once, which adds a prefix.
    EXPECT_EQ(start.replaceAll(QStringLiteral("ab"), QStringLiteral("> ")), QStringLiteral("> ab"));
}

TEST(Regex, LoneSurrogatesAndAsciiFoldsDoNotBlindTheEngine)
{
    // The lone surrogate sits at index 5, so counted in UTF-16 code units "120" starts at 7.
    const QString lone = QStringLiteral("eggs ") + QChar(0xD800) + QStringLiteral(" 120kcal");
    Regex kcal(QStringLiteral("(\\d+)kcal"));
    const auto m = kcal.match(lone);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1), QStringLiteral("120"));
    EXPECT_EQ(m.capturedStart(), 7);
    // Text outside matches keeps its original code units.
    EXPECT_EQ(kcal.replaceAll(lone, QStringLiteral("X")), QStringLiteral("eggs ") + QChar(0xD800) + QStringLiteral(" X"));

    Regex caseless(QStringLiteral("^kcal$"), Regex::ignoreCase);
    EXPECT_TRUE(caseless.test(QStringLiteral("KCAL")));
    // Without the unicode flag the Kelvin sign is not folded to k; with it, the same text matches.
    EXPECT_FALSE(caseless.test(QString(QChar(0x212A)) + QStringLiteral("cal"))); // Kelvin sign
    Regex folded(QStringLiteral("^kcal$"), Regex::ignoreCase | Regex::unicode);
    EXPECT_TRUE(folded.test(QString(QChar(0x212A)) + QStringLiteral("cal")));
}
