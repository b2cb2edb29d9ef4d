/*
 * Checks the pure functions that turn a Change into what its card shows: the kcal badge, macro
 * sums, struck and checked rows, the verb and subtitle text, the title, and how food quantities
 * and exercise lines are parsed. Each test builds a Change with the local change() helper and
 * passes a fixed today, so relative day names resolve against that day rather than the clock.
 * changeCardModel puts the smaller helpers together (verb, day, detail, title, quantity and
 * exercise-row text), and most of those are also checked on their own.
 */
#include "assistant/change_card_model.h"

#include "kit/text/i18n.h"

#include <gtest/gtest.h>

namespace ovrin {
namespace {

// Fixed reference day for every relative-day check, so results never depend on when the test runs.
const QDate today{2026, 3, 5};

// Builds a bare Change of the given kind and verb; lines and title default to empty, and date,
// before and detail stay unset.
Change change(ChangeKind kind, const char *verb, QStringList lines = {}, const char *title = "")
{
    Change c;
    c.kind = kind;
    c.verb = QString::fromUtf8(verb);
    c.title = QString::fromUtf8(title);
    c.lines = std::move(lines);
    return c;
}

TEST(ChangeCardModel, RemovedFoodIsStruckWithAGreyNegativeBadgeAndNoMacros)
{
    // Removed items are summed and shown with a minus: 300 + 150 gives −450 kcal.
    Change c = change(ChangeKind::food, "removed",
                      {"soup 300kcal P10 C20 F5", "bread 150kcal P5 C30 F2"}, "lunch");
    const ChangeCardModel card = changeCardModel(c, false, today);
    EXPECT_TRUE(card.gone);
    EXPECT_EQ(card.badge, QString::fromUtf8("\u2212450 kcal"));
    ASSERT_EQ(card.rows.size(), 2);
    EXPECT_TRUE(card.rows[0].struck && card.rows[1].struck);
    EXPECT_EQ(card.rows[0].text, "soup");
    EXPECT_EQ(card.rows[0].kcal, 300);
    // A removed card drops its macro line even though every item lists P, C and F.
    EXPECT_TRUE(card.macros.isEmpty());
    // A lowercase meal title comes back with a capital first letter.
    EXPECT_EQ(card.title, "Lunch");
}

TEST(ChangeCardModel, FoodBadgeAndMacroLine)
{
    // Added food adds up its kcal (an item without counts 0) and its macros.
    Change added = change(ChangeKind::food, "added", {"2 eggs 140kcal P12 C1 F10", "toast 90kcal P3.5 C15 F1", "tea"});
    ChangeCardModel card = changeCardModel(added, false, today);
    // kcal: 140 + 90 + 0 for the bare "tea" = 230. Protein 12 + 3.5 = 15.5 shows as 16g, carbs 1 +
    // 15 = 16g and fat 10 + 1 = 11g.
    EXPECT_EQ(card.badge, "+230 kcal");
    EXPECT_FALSE(card.gone);
    ASSERT_EQ(card.macros.size(), 3); // no fiber in the sum
    EXPECT_EQ(card.macros[0].label, "Protein");
    EXPECT_EQ(card.macros[0].amount, "16g");
    EXPECT_EQ(card.macros[1].amount, "16g");
    EXPECT_EQ(card.macros[2].amount, "11g");
    // A bare leading count becomes a ×-quantity on the row.
    EXPECT_EQ(card.rows[0].qty, QString::fromUtf8("×2"));
    // Without a title, a food card falls back to the kind's label.
    EXPECT_EQ(card.title, "Food");

    // Undone: struck, no macros, badge stays.
    card = changeCardModel(added, true, today);
    EXPECT_TRUE(card.gone && card.rows[0].struck && card.macros.isEmpty());

    // One item never shows macros; items without kcal show no badge.
    EXPECT_TRUE(changeCardModel(change(ChangeKind::food, "added", {"egg 70kcal P6 C1 F5"}), false, today).macros.isEmpty());
    EXPECT_FALSE(changeCardModel(change(ChangeKind::food, "added", {"apple", "pear"}), false, today).badge);

    // A changed row: no badge, the old row struck above the new one.
    Change changed = change(ChangeKind::food, "changed", {"soup 250kcal"}, "Lunch");
    // before holds the old text, which the card shows as its own struck row, parsed for kcal like
    // any other line.
    changed.before = QStringLiteral("soup 300kcal");
    card = changeCardModel(changed, false, today);
    EXPECT_FALSE(card.badge);
    ASSERT_EQ(card.rows.size(), 2);
    EXPECT_TRUE(card.rows[0].struck);
    EXPECT_EQ(card.rows[0].kcal, 300);
    EXPECT_FALSE(card.rows[1].struck);
}

TEST(ChangeCardModel, SmallMacroSumsKeepOneDecimal)
{
    const auto card = changeCardModel(
        change(ChangeKind::food, "added", {"a 10kcal P1 C2 F0.5 fiber1", "b 10kcal P2.2 C2 F1 fiber2"}), false, today);
    ASSERT_EQ(card.macros.size(), 4);
    // Protein 1 + 2.2 = 3.2 and carbs 2 + 2 = 4 keep one decimal, unlike the 15.5 above that
    // rounded to 16g. Fiber joins as a fourth entry only because these items list it.
    EXPECT_EQ(card.macros[0].amount, "3.2g");
    EXPECT_EQ(card.macros[1].amount, "4.0g");
    EXPECT_EQ(card.macros[3].label, "Fiber");
}

TEST(ChangeCardModel, Verbs)
{
    struct Case
    {
        ChangeKind kind;
        const char *verb;
        QStringList lines;
        const char *text;
    };
    // Added training reads Planned only when its single line has nothing before the bar. A line
    // with a count before the bar, a second logged line, or no lines at all makes it Logged. A
    // verb with no mapping, such as sorted, comes back as given.
    const Case cases[] = {
        {ChangeKind::training, "added", {"Pull-ups | 10 8"}, "Planned"},
        {ChangeKind::training, "added", {"Pull-ups | 10 8", "Squat 5x5 100kg"}, "Logged"},
        {ChangeKind::training, "added", {"Pull-ups 10 | 8"}, "Logged"},
        {ChangeKind::training, "added", {}, "Logged"},
        {ChangeKind::food, "added", {"egg"}, "Logged"},
        {ChangeKind::todo, "added", {"call mum"}, "Added"},
        {ChangeKind::note, "added", {"idea"}, "Added"},
        {ChangeKind::todo, "checked", {}, "Checked off"},
        {ChangeKind::todo, "unchecked", {}, "Unchecked"},
        {ChangeKind::todo, "moved", {}, "Moved"},
        {ChangeKind::training, "renamed", {}, "Renamed"},
        {ChangeKind::food, "changed", {}, "Changed"},
        {ChangeKind::food, "removed", {}, "Removed"},
        {ChangeKind::todo, "sorted", {}, "sorted"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(changeVerbText(change(c.kind, c.verb, c.lines)), QString::fromUtf8(c.text)) << c.verb;
}

TEST(ChangeCardModel, Subtitle)
{
    Change c = change(ChangeKind::food, "added", {"egg"});
    // With no date the subtitle is just the verb. A date adds its day name, and a detail adds its
    // rewritten text, each after a middle dot.
    EXPECT_EQ(changeCardModel(c, false, today).subtitle, "Logged");
    c.date = today;
    EXPECT_EQ(changeCardModel(c, false, today).subtitle, QString::fromUtf8("Logged · Today"));
    c.date = today.addDays(-1);
    c.detail = QStringLiteral("moved to lunch");
    EXPECT_EQ(changeCardModel(c, false, today).subtitle, QString::fromUtf8("Logged · Yesterday · moved to Lunch"));
    c.date = today.addDays(1);
    EXPECT_EQ(changeDayText(*c.date, today), "Tomorrow");
    // Days past tomorrow use the short weekday-day-month form.
    EXPECT_EQ(changeDayText(today.addDays(7), today), weekdayDayMonthShort(today.addDays(7)));
}

TEST(ChangeCardModel, Details)
{
    const QDate twoBack = today.addDays(-2);
    // After "moved to", a meal name gets a capital, but "food" and a non-Latin name do not. After
    // "from", a valid ISO day becomes a day name. Anything else passes through as typed, including
    // an impossible date, a huge count or markup.
    const std::pair<QString, QString> cases[] = {
        {"moved to food", "moved to food"},
        {"moved to dinner", "moved to Dinner"},
        {QString::fromUtf8("moved to 午餐"), QString::fromUtf8("moved to 午餐")},
        {"from 2026-03-04", "from yesterday"},
        {"from 2026-03-05", "from today"},
        {"from " + twoBack.toString(Qt::ISODate), "from " + weekdayDayMonthShort(twoBack)},
        {"from 2026-02-31", "from 2026-02-31"},
        {"now a done", "now a done"},
        {"now a note", "now a note"},
        {"now a to do", "now a to do"},
        {"on 1 day", "on 1 day"},
        {"on 3 days", "on 3 days"},
        {"on 99999999999 days", "on 99999999999 days"},
        {"<b>bold</b>", "<b>bold</b>"},
    };
    for (const auto &[detail, text] : cases)
        EXPECT_EQ(changeDetailText(detail, today), text) << detail.toStdString();
}

TEST(ChangeCardModel, Titles)
{
    // Food titles are capitalized, to-do titles keep their case, and an empty title falls back to
    // the kind's label.
    EXPECT_EQ(changeTitle(change(ChangeKind::food, "added", {}, "lunch")), "Lunch");
    EXPECT_EQ(changeTitle(change(ChangeKind::food, "added", {}, "午餐")), QString::fromUtf8("午餐"));
    EXPECT_EQ(changeTitle(change(ChangeKind::food, "added", {}, "Brunch")), "Brunch");
    EXPECT_EQ(changeTitle(change(ChangeKind::todo, "added", {}, "work")), "work");
    EXPECT_EQ(changeTitle(change(ChangeKind::todo, "added")), "To-do");
    EXPECT_EQ(changeTitle(change(ChangeKind::note, "added")), "Note");
    EXPECT_EQ(changeTitle(change(ChangeKind::training, "added")), "Training");
}

TEST(ChangeCardModel, Rows)
{
    // A quantity that is only a number, including a fraction glyph, gets a × prefix. One with a
    // unit, or an empty one, stays as it is.
    EXPECT_EQ(quantityText("2"), QString::fromUtf8("×2"));
    EXPECT_EQ(quantityText(QString::fromUtf8("1½")), QString::fromUtf8("×1½"));
    EXPECT_EQ(quantityText("200g"), "200g");
    EXPECT_EQ(quantityText(""), "");

    struct Case
    {
        const char *line, *name, *done, *planned;
    };
    // An exercise line splits at the bar. The name comes first, the counts between the name and
    // the bar are what was done, and the part after the bar is what was planned. Surrounding
    // spaces are trimmed.
    const Case cases[] = {
        {"Pull-ups 10 8 | 8 8", "Pull-ups", "10 8", "8 8"},
        {"Pull-ups | 10 8", "Pull-ups", "", "10 8"},
        {"  Bench press 3x5 60kg  ", "Bench press", "3x5 60kg", ""},
        {"Plank", "Plank", "", ""},
    };
    for (const Case &c : cases) {
        const CardRow row = exerciseRow(c.line);
        EXPECT_EQ(row.text, c.name) << c.line;
        EXPECT_EQ(row.done, c.done) << c.line;
        EXPECT_EQ(row.planned, c.planned) << c.line;
    }

    // A checked to-do row carries the checked mark and the to-do look.
    const auto todos = changeCardModel(change(ChangeKind::todo, "checked", {"call mum"}), false, today);
    ASSERT_EQ(todos.rows.size(), 1);
    EXPECT_TRUE(todos.rows[0].checked);
    EXPECT_EQ(todos.rows[0].look, CardRow::Look::todo);
    // A changed note is shown like changed food: the old text struck above the new.
    Change note = change(ChangeKind::note, "changed", {"new"});
    note.before = QStringLiteral("old");
    const auto notes = changeCardModel(note, false, today);
    ASSERT_EQ(notes.rows.size(), 2);
    EXPECT_TRUE(notes.rows[0].struck);
    EXPECT_FALSE(notes.rows[1].struck);
}

} // namespace
} // namespace ovrin
