#include "training_days.h"

#include "core/text.h"
#include "journal/grammar/training.h"
#include "journal/rows/model.h"

#include <algorithm>

namespace ovrin {

bool hasTraining(const Day &day)
{
    if (trim(day.training).isEmpty())
        return false;
    const Session s = parseTraining(day.training);
    return !s.rest && (!s.exercises.isEmpty() || s.minutes.has_value());
}

bool isRest(const Day &day)
{
    if (trim(day.training).isEmpty())
        return false;
    return parseTraining(day.training).rest;
}

namespace {

bool done(const Exercise &e)
{
    return e.total() == 0 || e.done() >= 1;
}

// Something of the session was done, not only planned.
bool done(const Session &s)
{
    return s.minutes || std::any_of(s.exercises.cbegin(), s.exercises.cend(), [](const Exercise &e) { return done(e); });
}

} // namespace

bool trainedOn(const Day &day)
{
    if (trim(day.training).isEmpty())
        return false;
    return trainedOn(parseTraining(day.training));
}

bool trainedOn(const Session &s)
{
    return !s.rest && done(s);
}

bool activeTraining(const QString &training)
{
    if (trim(training).isEmpty())
        return false;
    // An exercise is whole once the next one starts, and a duration stays: the
    // head of a long day answers, as the streak asks of every day.
    const auto settled = [](const Session &s) {
        const qsizetype n = s.exercises.size();
        return s.minutes || (n >= 2 && done(s.exercises[n - 2]));
    };
    const Session s = parseTrainingUntil(training, settled);
    return s.rest || done(s);
}

} // namespace ovrin
