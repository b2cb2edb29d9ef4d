/*
 * Tests the Markdown grammar's list reader and writer (parseItems, formatItems) and its week
 * reader and writer (parseWeek, formatWeek). Items are flattened to Row values, so comparisons see
 * only text, done, note and depth, never ids. The week tests share one sample week: they check the
 * exact text written for it and what reads back from that text. They also feed hand-written text
 * with stray and repeated headings.
 */
#include "journal/grammar/markdown.h"

#include "core/text.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Holds only an Item's visible fields; the defaulted == lets EXPECT_EQ compare whole lists.
struct Row
{
    QString text;
    bool done = false;
    bool note = false;
    int depth = 0;
    bool operator==(const Row &) const = default;
};

// Failure output, e.g. {b note @2} for a note at depth 2.
std::ostream &operator<<(std::ostream &os, const Row &r)
{
    return os << '{' << r.text.toStdString() << (r.done ? " done" : "") << (r.note ? " note" : "") << " @"
              << r.depth << '}';
}

// Leaves out ids, so items parsed at different times compare by content alone.
QList<Row> rowsOf(const QList<Item> &items)
{
    QList<Row> out;
    for (const Item &i : items)
        out.append({i.text, i.done, i.note, i.depth});
    return out;
}

QList<Item> itemsOf(const QList<Row> &rows)
{
    QList<Item> out;
    for (const Row &r : rows)
        out.append(Item(r.text, {.done = r.done, .note = r.note, .depth = r.depth}));
    return out;
}

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(ListText, FormatIndentsAboveTheShallowestRowAndKeepsRowsOnOneLine)
{
    // Depths 1,2,1 come out as levels 0,1,0: the shallowest row is the margin and each level
    // deeper adds two spaces. Notes get a bare marker, tasks a box, and a newline inside text
    // becomes a space.
    EXPECT_EQ(formatItems({}), QString());
    EXPECT_EQ(formatItems(itemsOf({{"a", false, true, 1}, {"b", false, true, 2}, {"c", false, true, 1}})),
              s("- a\n  - b\n- c\n"));
    EXPECT_EQ(formatItems(itemsOf({{"open"}, {"shut", true, false, 1}, {"two\nlines", false, true, 0}})),
              s("- [ ] open\n  - [x] shut\n- two lines\n"));
}

TEST(ListText, ParseReadsMarkersBoxesAndIndentation)
{
    const struct
    {
        const char *text;
        QList<Row> rows;
    } cases[] = {
        {"- a\n    - b\n  - c\n- d", {{"a", false, true, 0}, {"b", false, true, 1}, {"c", false, true, 1}, {"d", false, true, 0}}},
        {"- a\n\t- b\n  - c", {{"a", false, true, 0}, {"b", false, true, 1}, {"c", false, true, 1}}},
        {"* [X] call", {{"call", true}}},
        {"+ [x]", {{"", true}}},
        {"[ ]", {{""}}},
        {"- [ ]    spaced", {{"spaced"}}},
        {"[x]word", {{"[x]word", false, true}}},
        {"plain line\n\n   \n- * nested marker", {{"plain line"}, {"* nested marker", false, true}}},
        {"-no space", {{"-no space"}}},
    };
    // Depth follows nesting, not width: four spaces then two both give depth 1, and so does a tab.
    // A marker alone makes a note, a box makes a task, and [X] marks it done in either case. A box
    // glued to a word is note text. A line with no marker, or a hyphen without a space, is a task.
    // Blank lines vanish and only the first marker is taken.
    for (const auto &c : cases)
        EXPECT_EQ(rowsOf(parseItems(s(c.text))), c.rows) << c.text;

    // Each parsed item gets its own id, and uid is left unset.
    const auto items = parseItems(s("- a\n- b"));
    EXPECT_NE(items[0].id, items[1].id);
    EXPECT_FALSE(items[0].uid);
}

TEST(ListText, RoundTripKeepsRowsAndAnEmptyNoteBecomesAHyphen)
{
    const QList<Row> rows = {{"Work", false, true, 2}, {"report", false, false, 3}, {"mail", true, false, 3},
                             {"call", false, false, 2}};
    QList<Row> shifted = rows;
    for (Row &r : shifted)
        r.depth -= 2;
    // The writer indents from the shallowest row, so depths 2 and 3 read back as 0 and 1.
    EXPECT_EQ(rowsOf(parseItems(formatItems(itemsOf(rows)))), shifted);
    // An empty note is written as "- " and reads back as a task whose text is the hyphen.
    EXPECT_EQ(rowsOf(parseItems(formatItems(itemsOf({{"", false, true, 0}})))), (QList<Row>{{"-"}}));
}

namespace {

// Day 0 has items, training and food, day 2 padded food, day 4 training and day 6 one empty note.
// The notes text is padded to show the trimming.
Week sampleWeek()
{
    Week w(WeekId(2025, 1));
    w.text = s("  first line\n  second line\n\n");
    w.days[0].items = itemsOf({{"Work", false, true, 0}, {"report", false, false, 1}, {"mail", true, false, 1}});
    w.days[0].training = s("Squat 5x5\nRun 5k");
    w.days[0].food = s("Breakfast\n- oats 300kcal");
    w.days[2].food = s("  toast  ");
    w.days[4].training = s("Rest");
    w.days[6].items = itemsOf({{"", false, true, 0}});
    return w;
}

} // namespace

TEST(MarkdownWeek, FormatWritesTheLayout)
{
    Week noteOnly(WeekId(2025, 2));
    noteOnly.text = s("  hello\n");
    // Text is trimmed, and a week holding nothing but its id writes only the heading.
    EXPECT_EQ(formatWeek(noteOnly), s("# Week 2/52\n\n## Notes\nhello\n"));
    EXPECT_EQ(formatWeek(Week(WeekId(2024, 53))), s("# Week 53/53\n"));

    // Empty days are left out, and each day heading is its date plus weekday. The notes are
    // trimmed as a whole, so the second line keeps its indent. A day without items has ### Food
    // right under its heading.
    EXPECT_EQ(formatWeek(sampleWeek()), s("# Week 1/52\n"
                                          "\n## Notes\nfirst line\n  second line\n"
                                          "\n## 2025-01-06 Mon\n"
                                          "- Work\n  - [ ] report\n  - [x] mail\n"
                                          "\n### Training\nSquat 5x5\nRun 5k\n"
                                          "\n### Food\nBreakfast\n- oats 300kcal\n"
                                          "\n## 2025-01-08 Wed\n### Food\ntoast\n"
                                          "\n## 2025-01-10 Fri\n### Training\nRest\n"
                                          "\n## 2025-01-12 Sun\n- \n"));
}

TEST(MarkdownWeek, ParseGivesBackWhatFormatWrote)
{
    const Week w = sampleWeek();
    // Notes and day texts come back trimmed; day 6's empty note returns as a note whose text is
    // "-".
    const Week back = parseWeek(w.id, formatWeek(w));
    EXPECT_EQ(back.id, w.id);
    EXPECT_EQ(back.text, s("first line\n  second line"));
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.days[i].training, trim(w.days[i].training));
        EXPECT_EQ(back.days[i].food, trim(w.days[i].food));
        if (i != 6) {
            EXPECT_EQ(rowsOf(back.days[i].items), rowsOf(w.days[i].items));
        }
    }
    EXPECT_EQ(rowsOf(back.days[6].items), (QList<Row>{{"-", false, true, 0}}));
}

TEST(MarkdownWeek, ParseSectionsAndStrayLines)
{
    // Lines before the first ## heading are dropped, and section names match case-blind. A second
    // Notes section is appended to the first, with its ### lines kept as text. In a day, plain
    // lines and #### headings become note rows, and a repeated Training heading replaces what the
    // earlier one collected. A heading outside the week or without a date drops its lines. A
    // heading that starts with a date still opens that day. Nothing after a level-one heading is
    // kept.
    const Week w = parseWeek(WeekId(2025, 1), s("stray before any heading\n"
                                                "# Week 1/52\n"
                                                "### Training\n"
                                                "## NOTES\n"
                                                "one\n"
                                                "### Training\n"
                                                "## 2025-01-06 Mon\n"
                                                "plain becomes a note\n"
                                                "    - [ ] deep\n"
                                                "#### kept as a row\n"
                                                "### TRAINING\nfirst\n"
                                                "### Training\nsecond\n"
                                                "#### still training\n"
                                                "### Food\n\n  eggs  \n\n"
                                                "## 2025-01-20 Mon\n"
                                                "- dropped: outside the week\n"
                                                "## not a date\n"
                                                "- dropped too\n"
                                                "## Notes\n"
                                                "two\n"
                                                "## 2025-01-06T08:00 again\n"
                                                "- [x] later\n"
                                                "# Top\n"
                                                "- dropped after a level-one heading\n"));
    EXPECT_EQ(w.text.toStdString(), "one\n### Training\ntwo");
    const Day &mon = w.days[0];
    EXPECT_EQ(rowsOf(mon.items), (QList<Row>{{"plain becomes a note", false, true, 0},
                                             {"deep", false, false, 1},
                                             {"#### kept as a row", false, true, 0},
                                             {"later", true, false, 0}}));
    EXPECT_EQ(mon.training, s("second\n#### still training"));
    EXPECT_EQ(mon.food, s("eggs"));
    for (int i = 1; i < 7; ++i)
        EXPECT_TRUE(w.days[i].items.isEmpty() && w.days[i].training.isEmpty() && w.days[i].food.isEmpty()) << i;
}
