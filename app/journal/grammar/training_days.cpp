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

// Something of the session was done, not only planned.
bool done(const Session &s)
{
    return s.minutes || std::any_of(s.exercises.cbegin(), s.exercises.cend(),
                                    [](const Exercise &e) { return e.total() == 0 || e.done() >= 1; });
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
    const Session s = parseTraining(training);
    return s.rest || done(s);
}

} // namespace ovrin
