/*
 * Checks how a Change is read from and written to JSON and how text() summarizes it in one line.
 * fromJson returns an empty optional when the kind is unknown, the kind or verb is missing, the
 * verb is not a string or the card is not an object. Wrong types in optional fields are read as
 * absent instead. Writing with toJson and reading back with fromJson gives an equal Change.
 */
#include "core/json.h"
#include "support/printers.h"

#include "assistant/change.h"

#include <gtest/gtest.h>

using namespace ovrin;

TEST(Change, UnreadableCardsAreDropped)
{
    // Each card breaks one requirement: an unknown kind, a numeric verb, no verb, no kind, or an
    // array instead of an object.
    for (const char *card : {R"({"kind":"meal","verb":"added"})", R"({"kind":"food","verb":3})",
                             R"({"kind":"food"})", R"({"verb":"added"})", R"(["food"])"})
        EXPECT_FALSE(Change::fromJson(Json::parse(card))) << card;
}

TEST(Change, ReadsCardsLeniently)
{
    const auto c = Change::fromJson(Json::parse(
        R"({"kind":"food","verb":"added","title":"Lunch","date":"2026-03-05","lines":["soup 200kcal",12]})"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, ChangeKind::food);
    // A non-string entry in lines is turned into text rather than rejected.
    EXPECT_EQ(c->lines, QStringList({"soup 200kcal", "12"}));
    EXPECT_EQ(c->date, QDate(2026, 3, 5));
    // text() joins the verb, title, ISO date and lines with spaces.
    EXPECT_EQ(c->text(), "added Lunch 2026-03-05 soup 200kcal 12");

    // Empty or odd optional fields read as absent; the kind stands in for a missing title.
    const auto odd = Change::fromJson(Json::parse(
        R"({"kind":"todo","verb":"checked","title":5,"date":"soon","lines":"x","before":"","detail":null})"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->title, "");
    EXPECT_FALSE(odd->date);
    EXPECT_TRUE(odd->lines.isEmpty());
    EXPECT_FALSE(odd->before);
    EXPECT_FALSE(odd->detail);
    EXPECT_EQ(odd->text(), "checked todo");
    EXPECT_FALSE(Change::fromJson(Json::parse(R"({"kind":"note","verb":"x","date":""})"))->date);
}

TEST(Change, SummaryAndJsonRoundTrip)
{
    const Change c{ChangeKind::food, "changed", "Lunch", QDate(2026, 3, 5), {"200g soup 180kcal"},
                   QString("soup 200kcal"), QString("moved to Dinner")};
    // With before set, text() shows the old line, an arrow, then the new lines, and appends the
    // detail.
    EXPECT_EQ(c.text(), "changed Lunch 2026-03-05 soup 200kcal \u2192 200g soup 180kcal moved to Dinner");
    EXPECT_EQ(c.toJson().dump(),
              R"({"kind":"food","verb":"changed","title":"Lunch","date":"2026-03-05","lines":["200g soup 180kcal"],)"
              R"("before":"soup 200kcal","detail":"moved to Dinner"})");
    EXPECT_EQ(Change::fromJson(c.toJson()), c);

    const Change renamed{ChangeKind::training, "renamed", "", std::nullopt, {"Pull-ups"}, QString("pullups"),
                         QString("on 2 days")};
    // With no title or date, text() uses the kind's name and leaves the date out.
    EXPECT_EQ(renamed.text(), "renamed training pullups \u2192 Pull-ups on 2 days");
    EXPECT_EQ(Change::fromJson(renamed.toJson()), renamed);
}
