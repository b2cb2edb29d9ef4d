/*
 * Tests GoalsDraft, which reads goals and body data from Settings and derives calorie and protein
 * targets. In computed mode the targets come from the body: its sex follows the avatar unless body
 * data is stored, and its aim shifts the numbers. In exact mode typed numbers are used, and
 * setNumbers clamps both together to 800–6000 kcal and 20–400 g protein, as the cases show. save
 * writes the targets, the body and the avatar back to the settings file, which a fresh
 * Settings::at rereads. Each test builds its own Fixture, so its settings live in a separate
 * temporary directory.
 */
#include "pages/goals/goals_draft.h"

#include "journal/settings/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath(QStringLiteral("settings.json")));
};

} // namespace

TEST(GoalsDraft, ComputesTargetsFromTheBodyAndTheAim)
{
    Fixture f;
    f.settings->defaultAvatar = QStringLiteral("m");
    GoalsDraft male(*f.settings);
    // A new draft starts in computed mode; with avatar "m" and no stored body it yields 2200 kcal
    // and 110 g.
    EXPECT_FALSE(male.exact());
    EXPECT_EQ(male.kcalGoal(), 2200);
    EXPECT_EQ(male.proteinGoal(), 110);

    const struct
    {
        Aim aim;
        int kcal, protein;
    } aims[] = {{Aim::lose, 1900, 140}, {Aim::keep, 2200, 110}, {Aim::gain, 2450, 125}};
    for (const auto &a : aims) {
        // copyWith changes only the aim, so every case keeps the same male body.
        male.setBody(male.body().copyWith({.aim = a.aim}));
        EXPECT_EQ(male.kcalGoal(), a.kcal) << aimName(a.aim).toStdString();
        EXPECT_EQ(male.proteinGoal(), a.protein) << aimName(a.aim).toStdString();
    }

    f.settings->defaultAvatar = QStringLiteral("f");
    GoalsDraft female(*f.settings);
    EXPECT_EQ(female.kcalGoal(), 2000);
    EXPECT_EQ(female.proteinGoal(), 110);

    // Stored body data wins over the avatar.
    f.settings->body = Body(false, 40, 180, 90, 2, Aim::gain);
    EXPECT_EQ(GoalsDraft(*f.settings).body(), *f.settings->body);

    EXPECT_EQ(carbGrams(2200), 248); // 247.5 rounds up
    // The macro helpers take a kcal figure directly, without a draft: 2200 gives 73 g fat, 2000
    // gives 225 g carbs and 67 g fat.
    EXPECT_EQ(fatGrams(2200), 73);
    EXPECT_EQ(carbGrams(2000), 225);
    EXPECT_EQ(fatGrams(2000), 67);
}

TEST(GoalsDraft, TypedNumbersAreClampedTogether)
{
    Fixture f;
    f.settings->kcalGoal = 500;
    f.settings->proteinGoal = 100;
    GoalsDraft draft(*f.settings);
    EXPECT_EQ(draft.kcal(), 500); // taken as stored

    int notified = 0;
    QObject::connect(&draft, &Notifier::changed, [&] { ++notified; });
    // Only protein is given, yet the stored 500 kcal is also pulled up to 800, and the whole call
    // notifies once.
    draft.setNumbers(std::nullopt, 150);
    EXPECT_EQ(draft.kcal(), 800); // the number not given is clamped too
    EXPECT_EQ(draft.protein(), 150);
    EXPECT_EQ(notified, 1);

    const struct
    {
        std::optional<int> kcal, protein;
        int wantKcal, wantProtein;
    } cases[] = {
        {799, {}, 800, 150}, {6001, {}, 6000, 150}, {{}, 19, 6000, 20}, {{}, 401, 6000, 400}, {2100, 130, 2100, 130},
    };
    for (const auto &c : cases) {
        draft.setNumbers(c.kcal, c.protein);
        EXPECT_EQ(draft.kcal(), c.wantKcal);
        EXPECT_EQ(draft.protein(), c.wantProtein);
    }
    // Typing numbers never switches the draft into exact mode.
    EXPECT_FALSE(draft.exact());
}

TEST(GoalsDraft, ExactModeStartsAtTheComputedTargetsOnlyWhenSwitchedOn)
{
    Fixture f;
    GoalsDraft draft(*f.settings);
    // Switching exact mode on copies the computed 2200 and 110 into the typed numbers.
    draft.setExact(true);
    EXPECT_EQ(draft.kcal(), 2200);
    EXPECT_EQ(draft.protein(), 110);
    draft.setNumbers(3000, 200);
    draft.setExact(true); // already exact: the typed numbers stay
    EXPECT_EQ(draft.kcalGoal(), 3000);
    draft.setExact(false);
    EXPECT_EQ(draft.kcal(), 3000); // kept, but not read
    EXPECT_EQ(draft.kcalGoal(), 2200);
    // Turning it on again after computed mode resets the typed numbers, so 3000 gives way to 2200.
    draft.setExact(true);
    EXPECT_EQ(draft.kcal(), 2200);
}

TEST(GoalsDraft, SaveWritesTargetsBodyAndAvatar)
{
    Fixture f;
    GoalsDraft draft(*f.settings);
    draft.setExact(true);
    draft.setNumbers(1234, 99);
    // Numbers are typed in exact mode and then left behind by switching back to computed.
    draft.setExact(false);
    draft.setBody(draft.body().copyWith({.aim = Aim::lose, .female = true}));
    draft.save(*f.settings);

    // The check reads the file again, not the in-memory settings.
    auto reread = Settings::at(f.settings->path);
    EXPECT_EQ(reread->kcalGoal, draft.body().kcal()); // computed mode ignores the typed numbers
    EXPECT_EQ(reread->proteinGoal, draft.body().protein());
    ASSERT_TRUE(reread->body);
    EXPECT_EQ(*reread->body, draft.body());
    EXPECT_EQ(reread->defaultAvatar, QStringLiteral("f"));

    // In exact mode the typed 1234 and 99 are what gets written.
    draft.setExact(true);
    draft.setNumbers(1234, 99);
    draft.save(*f.settings);
    EXPECT_EQ(Settings::at(f.settings->path)->kcalGoal, 1234);
    EXPECT_EQ(Settings::at(f.settings->path)->proteinGoal, 99);
}
