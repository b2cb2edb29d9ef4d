/*
 * Turns the user's body data into daily energy and protein targets and reads and writes it as
 * JSON. The energy target is resting energy from weight, height, age and a sex offset, times the
 * activity factor and one plus the aim's change, rounded to 50. The protein target is weight times
 * the aim's grams per kg, rounded to 5. fromJson fills missing fields with defaults and reads
 * numbers through truncatedInt, which throws on a wrong type or an out-of-range value.
 */
#include "body.h"

#include "core/json.h"
#include "core/text.h"
#include "l10n/l10n.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace ovrin {

namespace {
// Indexed by activity level 0 to 3; kLevels must equal this array's length, since activityFactor
// and fromJson clamp into it.
constexpr double kFactors[] = {1.2, 1.375, 1.55, 1.725};
constexpr int kLevels = 4;

// A result that cannot be rounded (never for values read through fromJson) counts as 0.
qint64 roundedTo(double v, int step)
{
    // Rounds to the nearest multiple of step, e.g. 2224.06 with step 50 gives 44.48, rounded to
    // 44, so 2200.
    return roundHalfAway(v / step).value_or(0) * step;
}

// A change names only the fields it sets.
template<typename T>
void change(T &field, const std::optional<T> &to)
{
    if (to)
        field = *to;
}
} // namespace

double kcalChange(Aim aim)
{
    switch (aim) {
    case Aim::lose: return -0.15;
    case Aim::keep: return 0.0;
    case Aim::gain: return 0.10;
    }
    // Reached only for a value outside the three named aims.
    return 0.0;
}

double proteinPerKg(Aim aim)
{
    switch (aim) {
    case Aim::lose: return 2.0;
    case Aim::keep: return 1.6;
    case Aim::gain: return 1.8;
    }
    return 1.6;
}

QString aimName(Aim aim)
{
    switch (aim) {
    case Aim::lose: return QStringLiteral("lose");
    case Aim::keep: return QStringLiteral("keep");
    case Aim::gain: return QStringLiteral("gain");
    }
    return QStringLiteral("keep");
}

std::optional<Aim> aimNamed(const QString &name)
{
    for (Aim a : {Aim::lose, Aim::keep, Aim::gain})
        if (aimName(a) == name)
            return a;
    return std::nullopt;
}

int truncatedInt(const Json &value)
{
    if (value.is_number_integer()) {
        // Unsigned values are checked on their own, so a large unsigned number is rejected instead
        // of wrapping when read as a signed one.
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
                throw std::invalid_argument("number out of range");
            return static_cast<int>(u);
        }
        const auto i = value.get<std::int64_t>();
        if (i > std::numeric_limits<int>::max() || i < std::numeric_limits<int>::min())
            throw std::invalid_argument("number out of range");
        return static_cast<int>(i);
    }
    if (value.is_number_float()) {
        // Truncates toward zero, e.g. 70.9 gives 70 and -2.5 gives -2; NaN and infinities are
        // rejected.
        const double t = std::trunc(value.get<double>());
        if (!std::isfinite(t) || t > std::numeric_limits<int>::max() || t < std::numeric_limits<int>::min())
            throw std::invalid_argument("number out of range");
        return static_cast<int>(t);
    }
    throw std::invalid_argument("not a number");
}

Body::Body(bool female, int age, int height, int weight, int activity, Aim aim)
    : isFemale(female), years(age), cm(height), kg(weight), level(activity), goal(aim)
{
}

Body Body::fromJson(const Json &map)
{
    if (!map.is_object())
        throw std::invalid_argument("body is not an object");
    Body b;
    const auto number = [&](const char *key, int fallback) {
        const auto it = map.find(key);
        // A null value counts as missing and takes the fallback.
        return it == map.end() || it->is_null() ? fallback : truncatedInt(*it);
    };
    const auto female = map.find("female");
    // Only a boolean true sets female; any other type gives false instead of throwing.
    b.isFemale = female != map.end() && female->is_boolean() && female->get<bool>();
    b.years = number("age", 30);
    b.cm = number("height", 170);
    b.kg = number("weight", 70);
    b.level = std::clamp(number("activity", 1), 0, kLevels - 1);
    const auto aim = map.find("aim");
    if (aim != map.end() && aim->is_string())
        b.goal = aimNamed(jsonString(*aim)).value_or(Aim::keep);
    return b;
}

Json Body::toJson() const
{
    Json j = Json::object();
    j["female"] = isFemale;
    j["age"] = years;
    j["height"] = cm;
    j["weight"] = kg;
    j["activity"] = level;
    j["aim"] = toStd(aimName(goal));
    return j;
}

Body Body::copyWith(const BodyChange &c) const
{
    Body b = *this;
    change(b.level, c.activity);
    change(b.years, c.age);
    change(b.goal, c.aim);
    change(b.isFemale, c.female);
    change(b.cm, c.height);
    change(b.kg, c.weight);
    return b;
}

double Body::activityFactor(int index)
{
    return kFactors[std::clamp(index, 0, kLevels - 1)];
}

int Body::kcal() const
{
    // Example with the defaults (male, 70 kg, 170 cm, 30 years): 700 + 1062.5 - 150 + 5 = 1617.5,
    // times 1.375 gives 2224.06, which rounds to 2200.
    double s = 10.0 * kg + 6.25 * cm - 5.0 * years;
    s += isFemale ? -161.0 : 5.0;
    const double e = s * activityFactor(level) * (1.0 + kcalChange(goal));
    return static_cast<int>(roundedTo(e, 50));
}

int Body::protein() const
{
    // Example: 70 kg at keep gives 112 g, which rounds to 110.
    return static_cast<int>(roundedTo(kg * proteinPerKg(goal), 5));
}

QList<Activity> Body::activities()
{
    const AppLocalizations &t = l10n();
    // Listed in kFactors order, so a level's index picks both its texts and its factor.
    return {
        {t.bodySitting(), t.bodySittingDetail(), kFactors[0]},
        {t.bodyLight(), t.bodyLightDetail(), kFactors[1]},
        {t.bodyActive(), t.bodyActiveDetail(), kFactors[2]},
        {t.bodyVeryActive(), t.bodyVeryActiveDetail(), kFactors[3]},
    };
}

} // namespace ovrin
