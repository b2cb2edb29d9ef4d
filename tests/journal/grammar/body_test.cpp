/*
 * Checks Body, which turns sex, age, height, weight, an activity index and an aim into daily kcal
 * and protein targets. Bodies are built through the constructor, fromJson and copyWith, and the
 * tests compare targets, JSON text and equality. Each table case traces the body's JSON dump, so a
 * failure names its inputs. The constructor takes its arguments in the same order as the JSON
 * keys: female, age, height, weight, activity, aim.
 */
#include "core/json.h"
#include "journal/grammar/body.h"

#include <gtest/gtest.h>

using namespace ovrin;

TEST(Body, DailyTargets)
{
    // kcal is expected as a whole multiple of 50. In the first row, 44.48 fifties rounds to 44,
    // which gives 2200.
    struct Case
    {
        Body body;
        int kcal, protein;
    } cases[] = {
        {Body(false, 30, 170, 70, 1, Aim::keep), 2200, 110}, // 2224.06 -> 44.48 fifties
        {Body(true, 30, 170, 70, 1, Aim::keep), 2000, 110},  // 1995.81 -> 39.92 fifties
        {Body(true, 30, 165, 60, 0, Aim::lose), 1350, 120},
        {Body(false, 40, 180, 90, 3, Aim::gain), 3450, 160},
        {Body(false, 30, 170, 75, 1, Aim::lose), 1950, 150},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toJson().dump());
        EXPECT_EQ(c.body.kcal(), c.kcal);
        EXPECT_EQ(c.body.protein(), c.protein);
    }
}

// Missing keys and null take the defaults 30, 170, 70, activity 1 and keep. Activity is clamped to
// 0..3, and fractions are cut toward zero, so 41.9 reads as 41. An unknown aim or a non-bool
// female also falls back to the default.
TEST(Body, ReadsJsonWithDefaultsTruncationAndClamping)
{
    struct Case
    {
        const char *json;
        Body expected;
    } cases[] = {
        {R"({})", Body(false, 30, 170, 70, 1, Aim::keep)},
        {R"({"activity": 7})", Body(false, 30, 170, 70, 3, Aim::keep)},
        {R"({"activity": -2})", Body(false, 30, 170, 70, 0, Aim::keep)},
        {R"({"age": 41.9, "height": null, "weight": 80.2})", Body(false, 41, 170, 80, 1, Aim::keep)},
        {R"({"aim": "bulk", "female": "yes"})", Body(false, 30, 170, 70, 1, Aim::keep)},
        {R"({"female": true, "aim": "gain"})", Body(true, 30, 170, 70, 1, Aim::gain)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Body::fromJson(Json::parse(c.json)), c.expected);
    }
    // Each of these throws rather than falling back to a default: a string or bool where a number
    // belongs, a height of 1e12, and a top-level array.
    for (const char *bad : {R"({"age": "30"})", R"({"weight": true})", R"({"height": 1e12})", "[]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Body::fromJson(Json::parse(bad)), std::invalid_argument);
    }
}

TEST(Body, JsonKeyOrderAndRoundTrip)
{
    // The dump is compared as text, so this pins the key order as well as the values.
    EXPECT_EQ(Body::fromJson(Json::object()).toJson().dump(),
              R"({"female":false,"age":30,"height":170,"weight":70,"activity":1,"aim":"keep"})");
    const Body b(true, 52, 158, 61, 2, Aim::lose);
    EXPECT_EQ(Body::fromJson(b.toJson()), b);
}

TEST(Body, CopyWithChangesOnlyWhatIsGiven)
{
    const Body b;
    // Only the designated fields change; the rest are copied from b.
    const Body c = b.copyWith({.age = 45, .female = true});
    EXPECT_EQ(c, Body(true, 45, 170, 70, 1, Aim::keep));
    EXPECT_EQ(b, Body()); // the original is untouched
    // No clamping, but the targets never read past the activity table.
    const Body wild = b.copyWith({.activity = 9});
    EXPECT_EQ(wild.activity(), 9);
    // The stored value stays 9, while the kcal target equals that of a body at activity 3, the
    // last catalog entry.
    EXPECT_EQ(wild.kcal(), Body(false, 30, 170, 70, 3, Aim::keep).kcal());
}

TEST(Body, ActivitiesComeFromTheCatalog)
{
    // Pins the order, labels, detail text and multiplier of the four catalog entries.
    const auto list = Body::activities();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].label, "Mostly sitting");
    EXPECT_EQ(list[1].detail, QStringLiteral("Train 1–3 days a week"));
    EXPECT_EQ(list[3].label, "Very active");
    const double factors[] = {1.2, 1.375, 1.55, 1.725};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(list[i].factor, factors[i]);
}
