#pragma once

// The two-day comparison's figures: exercises merged by name, the day totals
// and the chips that say what changed.

#include "journal/grammar/training.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace ovrin {

// The day's exercises, one per name (exact, case included), in the order of
// each name's first line; sets and weights appended, minutes and km summed,
// the steepest incline, the last speed.
std::vector<Exercise> byName(const Session &session);
const Exercise *findByName(const std::vector<Exercise> &merged, const QString &name);
// The later day's names, then the earlier day's names it lacks.
QStringList rowNames(const std::vector<Exercise> &earlier, const std::vector<Exercise> &later);

int setsTotal(const std::vector<Exercise> &merged);
qint64 repsTotal(const std::vector<Exercise> &merged);
double volumeTotal(const std::vector<Exercise> &merged);
std::optional<double> topKg(const Exercise &exercise);

// "+2", "−2.5" (with a real minus sign), "±0".
QString signedText(double x);

struct CompareChip
{
    QString text;
    std::optional<bool> up; // none: neither better nor worse
    bool operator==(const CompareChip &) const = default;
};
std::vector<CompareChip> changes(const Exercise *earlier, const Exercise *later);

// How a later set compares with the earlier day's set at its position.
enum class SetTrend { same, more, fewer };
SetTrend setTrend(const Exercise *earlier, int i, qint64 reps);

} // namespace ovrin
