/*
 * Pins down three text helpers: trimming of Unicode spaces and a leading byte-order mark, rounding
 * half away from zero into a 64-bit integer, and the shortest decimal form of a double. The
 * rounding helper gives an empty result for values it cannot hold.
 */
#include "core/text.h"

#include <gtest/gtest.h>

using namespace ovrin;

TEST(Text, TrimDropsUnicodeSpaceAndBom)
{
    EXPECT_EQ(trim(QString::fromUtf8("\xEF\xBB\xBF \u3000 a b\u00A0\n")), QStringLiteral("a b"));
    EXPECT_EQ(trim(QStringLiteral("   ")), QString());
}

TEST(Text, RoundHalfAwayFromZero)
{
    struct Case { double in; qint64 out; } cases[] = {{2.5, 3}, {-2.5, -3}, {2.4999, 2}, {0.5, 1}, {-0.5, -1}, {1e15 + 0.5, 1000000000000001}};
    for (auto c : cases)
        EXPECT_EQ(roundHalfAway(c.in).value(), c.out) << c.in;
    EXPECT_FALSE(roundHalfAway(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(roundHalfAway(std::nan("")));
    // 1e19 is past the qint64 range, so like infinity and NaN it yields no value.
    EXPECT_FALSE(roundHalfAway(1e19));
}

TEST(Text, ShortestNumberRoundTrips)
{
    struct Case { double in; const char *out; } cases[] = {
        {2, "2"}, {0.1, "0.1"}, {57.5, "57.5"}, {-3, "-3"}, {1e21, "1e+21"}, {0.1 + 0.2, "0.30000000000000004"}, {1e-7, "1e-7"}};
    for (auto c : cases)
        EXPECT_EQ(shortestNumber(c.in), QString::fromLatin1(c.out));
}
