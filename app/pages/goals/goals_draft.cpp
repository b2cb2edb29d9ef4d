/*
 * Holds the editable goals: a Body, which computes its own kcal and protein, plus typed numbers
 * used in exact mode. Each setter stores its value and calls notify(). save() copies the chosen
 * targets into Settings and puts them back if saving throws.
 */
#include "pages/goals/goals_draft.h"

#include "journal/settings/settings.h"

#include <algorithm>
#include <cmath>

namespace ovrin {

namespace {

Body startingBody(const Settings &settings)
{
    if (settings.body)
        return *settings.body;
    // Without a stored body, a default one is made, female only when the default avatar is "f".
    return Body(settings.defaultAvatar == QStringLiteral("f"), 30, 170, 70, 1, Aim::keep);
}

} // namespace

GoalsDraft::GoalsDraft(const Settings &settings, QObject *parent)
    : Notifier(parent), bodyData(startingBody(settings)), typedKcal(settings.kcalGoal),
      typedProtein(settings.proteinGoal)
{
}

int GoalsDraft::kcalGoal() const
{
    return exactMode ? typedKcal : bodyData.kcal();
}

int GoalsDraft::proteinGoal() const
{
    return exactMode ? typedProtein : bodyData.protein();
}

void GoalsDraft::setBody(const Body &body)
{
    bodyData = body;
    notify();
}

void GoalsDraft::setExact(bool on)
{
    // Only the switch from off to on overwrites the typed numbers; turning it off leaves them in
    // place.
    if (on && !exactMode) {
        typedKcal = bodyData.kcal();
        typedProtein = bodyData.protein();
    }
    exactMode = on;
    notify();
}

void GoalsDraft::setNumbers(std::optional<int> kcal, std::optional<int> protein)
{
    // Example: setNumbers(9000, nullopt) stores 6000 kcal and reclamps the current protein.
    typedKcal = std::clamp(kcal.value_or(typedKcal), minKcal, maxKcal);
    typedProtein = std::clamp(protein.value_or(typedProtein), minProtein, maxProtein);
    notify();
}

void GoalsDraft::save(Settings &settings) const
{
    // A save that fails leaves the settings as the file still has them.
    const int oldKcal = settings.kcalGoal, oldProtein = settings.proteinGoal;
    const std::optional<Body> oldBody = settings.body;
    const QString oldAvatar = settings.defaultAvatar;
    settings.kcalGoal = kcalGoal();
    settings.proteinGoal = proteinGoal();
    settings.body = bodyData;
    settings.defaultAvatar = bodyData.female() ? QStringLiteral("f") : QStringLiteral("m");
    try {
        settings.save();
    } catch (...) {
        settings.kcalGoal = oldKcal;
        settings.proteinGoal = oldProtein;
        settings.body = oldBody;
        settings.defaultAvatar = oldAvatar;
        throw;
    }
}

int carbGrams(int kcal)
{
    // At 4 kcal per gram, 2000 kcal gives 0.45 * 2000 / 4 = 225 g; fat at 9 kcal per gram gives
    // 66.7, rounded to 67 g.
    return int(std::round(0.45 * kcal / 4));
}

int fatGrams(int kcal)
{
    return int(std::round(0.30 * kcal / 9));
}

} // namespace ovrin
