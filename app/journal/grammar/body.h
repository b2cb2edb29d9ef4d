#pragma once

#include "core/json_fwd.h"

#include <QList>
#include <QString>
#include <optional>

namespace ovrin {

// The user's aim, with what it changes in the daily targets.
enum class Aim { lose, keep, gain };

double kcalChange(Aim aim);    // fraction added to the energy target
double proteinPerKg(Aim aim);  // grams of protein per kg of body weight
QString aimName(Aim aim);      // "lose", "keep", "gain"
std::optional<Aim> aimNamed(const QString &name);

// One activity level: texts from the current catalog, and the factor on resting energy.
struct Activity
{
    QString label;
    QString detail;
    double factor;
};

// What a Body changes in copyWith; unset members keep the old value.
struct BodyChange
{
    std::optional<int> activity;
    std::optional<int> age;
    std::optional<Aim> aim;
    std::optional<bool> female;
    std::optional<int> height;
    std::optional<int> weight;
};

// The user's body data, from which the daily kcal and protein targets follow.
// A plain value: every change makes a new one.
class Body
{
public:
    Body() = default;
    Body(bool female, int age, int height, int weight, int activity, Aim aim);

    // Missing or null numbers take the defaults; numbers are truncated and the
    // activity clamped. Throws std::invalid_argument for a value of the wrong type.
    static Body fromJson(const Json &map);
    Json toJson() const;
    Body copyWith(const BodyChange &change) const;

    bool female() const { return isFemale; }
    int age() const { return years; }
    int height() const { return cm; }
    int weight() const { return kg; }
    int activity() const { return level; }
    Aim aim() const { return goal; }

    int kcal() const;    // daily energy target, a multiple of 50
    int protein() const; // daily protein target in grams, a multiple of 5

    static QList<Activity> activities();
    static double activityFactor(int index);

    bool operator==(const Body &) const = default;

private:
    bool isFemale = false;
    int years = 30;
    int cm = 170;
    int kg = 70;
    int level = 1;
    Aim goal = Aim::keep;
};

// A JSON number truncated to a whole number. Throws std::invalid_argument for
// anything else, or a number beyond the range of int.
int truncatedInt(const Json &value);

} // namespace ovrin
