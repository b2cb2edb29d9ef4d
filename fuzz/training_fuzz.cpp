// The training reader, its writer and the text edits on any text: nothing
// crashes, and what the writer writes reads back as the same exercises.

#include "input.h"

#include "journal/grammar/training.h"
#include "support/training_round_trip.h"

#include <QStringList>

using namespace ovrin;

namespace {

// Compares sessions exercise by exercise, in order. Unless exactNames is set, the first session's
// names and sets are taken as test::nameAsRead and test::setsAsRead give them, while the second's
// are compared as they stand.
bool same(const Session &a, const Session &b, bool exactNames = false)
{
    // A different count fails at once, which also keeps the indexing below within both lists.
    if (a.exercises.size() != b.exercises.size())
        return false;
    for (qsizetype i = 0; i < a.exercises.size(); ++i) {
        const Exercise &x = a.exercises[i];
        const Exercise &y = b.exercises[i];
        if ((exactNames ? x.name : test::nameAsRead(x.name)) != y.name || test::setsAsRead(x.sets) != y.sets
            || x.done() != y.done() || x.total() != y.total() || x.minutes != y.minutes || x.km != y.km
            || x.kmh != y.kmh || x.slope != y.slope)
            return false;
    }
    return true;
}

void fuzzOne(const QString &text)
{
    // The lambda fixes exactNames: a function passed as a pointer loses its default argument, and
    // roundTrip calls the comparison with two arguments.
    const Session first =
        fuzz::roundTrip(text, parseTraining, test::written,
                        [](const Session &a, const Session &b) { return same(a, b); },
                        "the writer's lines read back as the same exercises", "the writer's lines are a fixed point")
            .first;

    // Writing each exercise's own sets back must keep the exercise count and give the same sets at
    // index k. For example, with three exercises, replacing the second must still read as three,
    // with the second's sets unchanged.
    for (qsizetype k = 0; k < first.exercises.size(); ++k) {
        const Exercise &ex = first.exercises[k];
        const QString rewritten = replaceExercise(text, ex, ex.sets);
        const Session again = parseTraining(rewritten);
        fuzz::check(again.exercises.size() == first.exercises.size() && again.exercises[k].sets == ex.sets,
                    "a rewritten exercise reads back with the same sets", text, rewritten);
        // These results go unchecked; the calls only have to return.
        replaceExercise(text, ex, ex.sets, 0, ExerciseExtent{});
        replaceExercise(text, ex, std::nullopt);
    }
    // The edits and line tests below are likewise checked for returning, not for their results.
    const QString plan = planOf(text);
    mergeTraining(text, plan);
    setSessionMinutes(text, 45);
    setSessionMinutes(text, std::nullopt);
    for (const QString &line : text.split(u'\n')) {
        kindOf(line);
        isRestLine(line);
        isTimeLine(line);
    }
    first.totalMinutes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::run(data, size, fuzzOne);
}
