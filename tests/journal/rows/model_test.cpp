/*
 * Tests the journal row model: week numbering and parsing, date strings, and the Day list whose
 * item depths form a tree. Helpers build a Day from a list of depths and name each item by its
 * index. That lets a depth list or a concatenated text string show how normalize, indent, outdent
 * and move reshaped the list.
 */
#include "journal/rows/model.h"

#include <gtest/gtest.h>

using namespace ovrin;

TEST(WeekId, WeeksBeginOnTheFirstMondayOfTheYear)
{
    // 6 January 2025 is the first Monday of 2025, so Friday 3 January still belongs to the last
    // week of 2024. 2024 began on a Monday, so its week 1 starts on 1 January.
    EXPECT_EQ(WeekId::of(QDate(2025, 1, 3)), WeekId(2024, 53));
    EXPECT_EQ(WeekId::of(QDate(2025, 1, 6)), WeekId(2025, 1));
    EXPECT_EQ(WeekId::of(QDate(2024, 1, 1)), WeekId(2024, 1));
    EXPECT_EQ(WeekId::of(QDate(2023, 1, 1)), WeekId(2022, 52));
    // add steps across the year boundary in both directions, using the year's own week count.
    EXPECT_EQ(WeekId(2024, 53).add(1), WeekId(2025, 1));
    EXPECT_EQ(WeekId(2025, 1).add(-1), WeekId(2024, 53));
    for (int y : {2018, 2024, 2029, 2012, 2040})
        EXPECT_EQ(WeekId::weeksIn(y), 53) << y;
    for (int y : {2019, 2020, 2021, 2022, 2023, 2025, 2026})
        EXPECT_EQ(WeekId::weeksIn(y), 52) << y;
    EXPECT_EQ(WeekId(2025, 3).toString(), QStringLiteral("2025-W03"));
}

TEST(WeekId, TryParse)
{
    EXPECT_EQ(WeekId::tryParse(QStringLiteral("2024-W5")), WeekId(2024, 5));
    // Week 0 is accepted: it is the seven days before week 1's Monday, so with 2024's week 1
    // starting on 1 January, week 0 starts on 25 December 2023.
    EXPECT_EQ(WeekId::tryParse(QStringLiteral("2024-W00")), WeekId(2024, 0));
    EXPECT_EQ(WeekId(2024, 0).monday(), QDate(2023, 12, 25));
    // The parser is strict: it needs a four-digit year, an uppercase W, one or two week digits and
    // no surrounding spaces.
    for (const char *bad : {"2024-W123", "24-W05", "2024-w05", " 2024-W05", "2024-W05 "})
        EXPECT_FALSE(WeekId::tryParse(QString::fromLatin1(bad))) << bad;
}

TEST(Dates, IsoDateAndWeekDays)
{
    // Years under 1000 are not padded to four digits.
    EXPECT_EQ(isoDate(QDate(987, 2, 9)), QStringLiteral("987-02-09"));
    EXPECT_EQ(isoDate(QDate(2024, 3, 5)), QStringLiteral("2024-03-05"));
    const Week w(WeekId(2025, 12)); // holds the March daylight-saving change in Europe
    for (int i = 0; i < 7; ++i) {
        // Each day is the Monday plus i whole days, so a local-time clock shift must neither skip
        // nor repeat a date.
        EXPECT_EQ(w.days[i].date, QDate(2025, 3, 24).addDays(i));
        EXPECT_EQ(WeekId::of(w.days[i].date), w.id);
    }
}

namespace {
Day dayWith(std::initializer_list<int> depths)
{
    Day d;
    int n = 0;
    for (int depth : depths)
        d.items.append(Item(QString::number(n++), {.depth = depth}));
    return d;
}
QList<int> depthsOf(const Day &d)
{
    QList<int> out;
    for (const auto &i : d.items)
        out << i.depth;
    return out;
}
QString textsOf(const Day &d)
{
    QString out;
    for (const auto &i : d.items)
        out += i.text;
    return out;
}
} // namespace

TEST(Day, NormalizeIndentOutdent)
{
    // Worked: the first item is forced to 0, each later one to at most one deeper than its
    // predecessor, and negatives to 0, giving 2→0, 5→1, 1→1, 3→2, −1→0.
    Day d = dayWith({2, 5, 1, 3, -1});
    d.normalize();
    EXPECT_EQ(depthsOf(d), (QList<int>{0, 1, 1, 2, 0}));

    Day t = dayWith({0, 0, 1, 0});
    EXPECT_FALSE(t.indent(0));
    EXPECT_FALSE(t.indent(2)); // already deeper than its predecessor
    // Item 1 goes from 0 to 1 and its child from 1 to 2.
    EXPECT_TRUE(t.indent(1));  // takes its child along
    EXPECT_EQ(depthsOf(t), (QList<int>{0, 1, 2, 0}));
    EXPECT_TRUE(t.outdent(1));
    EXPECT_EQ(depthsOf(t), (QList<int>{0, 0, 1, 0}));
    EXPECT_FALSE(t.outdent(0));
}

TEST(Day, MoveSwapsWholeSubtreesAmongSiblings)
{
    // 0:a(1,2) 3:b(4)
    Day d = dayWith({0, 1, 1, 0, 1});
    EXPECT_FALSE(d.move(1, -1)); // first child
    EXPECT_FALSE(d.move(2, 1));  // last child
    // Subtree a (0,1,2) swaps with its sibling b (3,4), so the order reads 34012. b now sits at
    // index 0, and a starts at index 2.
    EXPECT_TRUE(d.move(0, 1));
    EXPECT_EQ(textsOf(d), QStringLiteral("34012"));
    EXPECT_TRUE(d.move(2, -1));
    EXPECT_EQ(textsOf(d), QStringLiteral("01234"));
}

TEST(Day, Counts)
{
    Day d;
    // Blank texts, including non-breaking space, BOM, tab and em space, and notes are expected to
    // be left out, leaving a and b to count, with a done.
    d.items = {Item(QStringLiteral("a"), {.done = true}), Item(QStringLiteral("   ")), Item(QStringLiteral("b")),
               Item(QStringLiteral("n"), {.done = true, .note = true}),
               Item(QString::fromUtf16(u"\u00a0\ufeff\t\u2003"), {.done = true})};
    EXPECT_EQ(d.counts(), (Counts{1, 2}));
}

TEST(Item, IdsGrowInCreationOrder)
{
    Item a, b;
    // Each default Item takes the next id, while an explicit id is kept as given.
    EXPECT_LT(a.id, b.id);
    EXPECT_EQ(Item(QString(), {.id = 7}).id, 7);
}
