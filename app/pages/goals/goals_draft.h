#pragma once

#include "core/notifier.h"
#include "journal/grammar/body.h"

#include <optional>

namespace ovrin {

class Settings;

// An editable copy of the daily targets while the goal steps are shown.
// Nothing reaches the settings until save(); each screen that shows the steps
// owns its own draft.
class GoalsDraft : public Notifier
{
public:
    static constexpr int minKcal = 800;
    static constexpr int maxKcal = 6000;
    static constexpr int minProtein = 20;
    static constexpr int maxProtein = 400;

    explicit GoalsDraft(const Settings &settings, QObject *parent = nullptr);

    const Body &body() const { return bodyData; }
    bool exact() const { return exactMode; }
    int kcal() const { return typedKcal; }
    int protein() const { return typedProtein; }

    // The targets save() would store.
    int kcalGoal() const;
    int proteinGoal() const;

    void setBody(const Body &body);
    // Turning exact mode on starts the typed numbers at the computed targets.
    void setExact(bool on);
    // Both numbers are clamped, also the one not given.
    void setNumbers(std::optional<int> kcal, std::optional<int> protein);
    // Writes the targets, the body and the default avatar by sex, then saves;
    // throws what Settings::save throws, with the settings' fields put back.
    void save(Settings &settings) const;

private:
    Body bodyData;
    bool exactMode = false;
    int typedKcal;
    int typedProtein;
};

// Grams of carbs and fat that go with a daily kcal target (45 % and 30 %).
int carbGrams(int kcal);
int fatGrams(int kcal);

} // namespace ovrin
