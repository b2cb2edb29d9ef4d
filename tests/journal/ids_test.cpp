/*
 * Tests the journal's sort keys, hybrid logical clock stamps and ulids against fixed expected
 * strings. keyBetween makes one key strictly between two others, keysBetween spreads several keys
 * over a gap, and resort repairs a list of optional keys. Hlc stamps are driven by an injected
 * millisecond clock, so the tests can move time at will.
 */
#include "journal/ids.h"

#include "core/regex.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {
// A null pointer stands for a row with no key yet, or for no upper bound.
std::optional<QString> k(const char *s)
{
    return s ? std::optional<QString>(QString::fromLatin1(s)) : std::nullopt;
}
} // namespace

TEST(SortKeys, KeyBetween)
{
    struct Case { const char *a; const char *b; const char *out; } cases[] = {
        {"", nullptr, "V"}, {"V", nullptr, "l"}, {"", "V", "G"}, {"V", "W", "VV"}, {"a", "a1", "a0V"}, {"z", nullptr, "zV"}};
    // Traced from the cases: an open gap gives V, after V gives l, and before V gives G. V and W
    // are neighbours, so the key grows to VV, and nothing fits after z without adding a digit,
    // giving zV. The three keys keysBetween spreads over an open gap are these same G, V and l.
    for (auto c : cases)
        EXPECT_EQ(keyBetween(QString::fromLatin1(c.a), k(c.b)), QString::fromLatin1(c.out)) << c.a;
    EXPECT_EQ(keysBetween(QString(), std::nullopt, 3), (QList<QString>{"G", "V", "l"}));
    EXPECT_EQ(keysBetween(QString(), std::nullopt, 5), (QList<QString>{"8", "G", "V", "d", "l"}));
}

TEST(SortKeys, KeyBetweenRejectsBadArguments)
{
    try {
        keyBetween(QStringLiteral("b"), QStringLiteral("a"));
        FAIL();
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "b is not before a");
    }
    // 'a0' is refused as a lower bound even when nothing bounds it above.
    EXPECT_THROW(keyBetween(QStringLiteral("a0"), std::nullopt), std::invalid_argument);
}

TEST(SortKeys, ResortKeepsLongestRun)
{
    struct Case { std::vector<const char *> in; QList<QString> out; } cases[] = {
        {{nullptr, nullptr, nullptr}, {"G", "V", "l"}},
        {{"a", "c", "b", "d"}, {"a", "aV", "b", "d"}},
        {{"l", "V"}, {"G", "V"}},
        {{"V", "V"}, {"G", "V"}},
        // Keys with characters outside the 62 digits (pulled from elsewhere) are replaced.
        {{"~", nullptr, nullptr}, {"G", "V", "l"}},
        {{nullptr, nullptr, nullptr, "-"}, {"8", "G", "V", "l"}},
        {{"V", "V-", nullptr}, {"V", "d", "l"}},
    };
    for (auto &c : cases) {
        QList<std::optional<QString>> keys;
        for (auto *s : c.in)
            keys << k(s);
        EXPECT_EQ(resort(keys), c.out);
    }
    const auto out = resort({k("a0"), k("b")});
    EXPECT_NE(out[0], QStringLiteral("a0"));
    EXPECT_LT(out[0], out[1]);
}

TEST(Hlc, StampsCountWithinAMillisecondAndFollowReceivedStamps)
{
    qint64 now = 1700000000000;
    Hlc clock(QStringLiteral("abcdefghjk"), [&] { return now; });
    const QString a = clock.next(), b = clock.next();
    EXPECT_TRUE(Hlc::wellFormed(a)) << a.toStdString();
    EXPECT_EQ(Hlc::parse(a).counter, 0);
    EXPECT_EQ(Hlc::parse(b).counter, 1);
    now -= 1000; // wall clock goes backwards
    EXPECT_EQ(Hlc::parse(clock.next()).millis, 1700000000000);

    // A received stamp ahead of the local clock moves the clock up to it, and the next local stamp
    // counts on from the received counter, 5 to 6.
    clock.receive(Hlc::format(now + 3600000, 5, QStringLiteral("zzzzzzzzzz")));
    const auto p = Hlc::parse(clock.next());
    EXPECT_EQ(p.millis, now + 3600000);
    EXPECT_EQ(p.counter, 6);
}

TEST(Hlc, CounterNeverOutgrowsFourDigits)
{
    Hlc clock(QStringLiteral("abcdefghjk"), [] { return qint64(1000); });
    QString last = clock.next();
    for (int i = 0; i < 10050; ++i) {
        const QString s = clock.next();
        ASSERT_GT(s, last);
        ASSERT_TRUE(Hlc::wellFormed(s)) << s.toStdString();
        last = s;
    }
}

TEST(Hlc, Parse)
{
    EXPECT_EQ(Hlc::parse(QStringLiteral("123")).millis, 123);
    EXPECT_EQ(Hlc::parse(QStringLiteral("123")).counter, 0);
    EXPECT_EQ(Hlc::parse(QStringLiteral("abc")).millis, 0);
}

TEST(Ulid, Form)
{
    static const Regex re(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{26}$"));
    const QString a = ulid();
    EXPECT_TRUE(re.test(a)) << a.toStdString();
    EXPECT_NE(a, ulid());
}
