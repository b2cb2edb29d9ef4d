// Progress, time and set texts of exercises that need no catalog text; the
// numbers shown take the catalog's decimal separator.

#include "training.h"

#include "l10n/l10n.h"

#include <QStringList>
#include <limits>

namespace ovrin {

// An exercise with no sets but at least one of minutes, distance, speed or incline is timed; with
// neither, it is not.
bool Exercise::timed() const
{
    return sets.isEmpty() && (minutes || km || kmh || slope);
}

// A timed exercise counts as one set, so its progress reads 0 of 1 or 1 of 1.
int Exercise::total() const
{
    return timed() ? 1 : int(sets.size());
}

// Without a bar every set counts as done. A timed exercise with a bar is not done; with sets, the
// count before the bar is capped at the number of sets, so doneCount 5 over 3 sets gives 3.
int Exercise::done() const
{
    if (timed())
        return doneCount ? 0 : 1;
    const int n = int(sets.size());
    return doneCount ? std::min(*doneCount, n) : n;
}

// Only exercises with minutes add to the sum; when none has any, the result stays empty rather
// than 0.
std::optional<qint64> Session::totalMinutes() const
{
    if (minutes)
        return minutes;
    std::optional<qint64> sum;
    for (const Exercise &ex : exercises) {
        if (!ex.minutes)
            continue;
        // Minutes typed as huge numbers saturate rather than wrap.
        qint64 next = 0;
        if (__builtin_add_overflow(sum.value_or(0), *ex.minutes, &next))
            next = std::numeric_limits<qint64>::max();
        sum = next;
    }
    return sum;
}

QString TSet::toString() const
{
    return kg ? QString::number(reps) + u'@' + fmtNum(*kg) : QString::number(reps);
}

QString fmtKm(double km)
{
    if (!(km < 1))
        return localDecimal(fmtNum(km)) + u" km"_qs;
    const double metres = QString::number(km * 1000, 'f', 1).toDouble();
    return localDecimal(fmtNum(metres)) + u" m"_qs;
}

QString fmtKmh(double kmh)
{
    return localDecimal(fmtNum(kmh)) + u" km/h"_qs;
}

// Without sets, the weights met on the lines are listed with arrows. Two or more sets of equal
// reps read as 10 × 3, and anything else as the counts in order, such as 10 8 6.
QString setsSummary(const Exercise &exercise)
{
    const auto &sets = exercise.sets;
    if (sets.isEmpty()) {
        QStringList parts;
        for (double w : exercise.weights)
            parts << localDecimal(fmtNum(w)) + u" kg"_qs;
        return parts.join(u" → "_qs);
    }
    const bool same = std::all_of(sets.cbegin(), sets.cend(),
                                  [&](const TSet &s) { return s.reps == sets.first().reps; });
    if (sets.size() >= 2 && same)
        return QString::number(sets.first().reps) + u" × "_qs + QString::number(sets.size());
    QStringList parts;
    for (const TSet &s : sets)
        parts << QString::number(s.reps);
    return parts.join(u' ');
}

} // namespace ovrin
