#pragma once

// What an exercise card does with taps and typed numbers, apart from any
// widget: the tap rule, the order and contents of the edit fields, and the
// timing of the pops, hops and stamp that ticking sets off.

#include "journal/grammar/training.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

namespace ovrin {

// Set i shows a weight before its bubble: it has one and it is the first set
// or its weight differs from the set before.
bool showKg(const Exercise &exercise, int i);
bool hasExtent(const Exercise &exercise);
// Field keys in the order Enter walks them.
QStringList fieldOrder(const Exercise &exercise);
// The texts the edit fields start from, by field key.
std::map<QString, QString> fieldTexts(const Exercise &exercise);
// The same for one field, none when the exercise has no field of that key:
// a long exercise's fields are made as they come into view, not all at once.
std::optional<QString> fieldTextOf(const Exercise &exercise, const QString &key);
// The key after (or before) `key` in fieldOrder(), none at the end or when the
// exercise has no field of that key; without making the whole order.
std::optional<QString> neighbourField(const Exercise &exercise, const QString &key, bool next);
// The keys of the extent fields, in their order.
const QStringList &extentFields();

// The current text of a field, none when the card has no such field.
using FieldText = std::function<std::optional<QString>(const QString &key)>;
// The sets as the fields say: a weight typed into the first field of a run of
// equal weights applies to the whole run, an empty or 0 weight takes the one
// before, and an empty or 0 reps field (or the dropped set) leaves its set out.
QList<TSet> collectSets(const Exercise &exercise, const FieldText &field, std::optional<int> drop = std::nullopt);
std::optional<ExerciseExtent> collectExtent(const Exercise &exercise, const FieldText &field);
bool sameExtent(const ExerciseExtent &a, const ExerciseExtent &b);

// Texts of the card.
QString bubbleOf(const Exercise &exercise);
QString subtitleOf(const Exercise &exercise);        // wide cards
QString compactSubtitleOf(const Exercise &exercise); // compact cards

// The latest run of newly ticked sets and the latest completion.
struct TickWave
{
    int wave = 0;
    int waveStart = 0;
    int waveEnd = 0;
    int finishTick = 0;
    bool stamped = false;

    // Returns true when the run finishes the exercise.
    bool celebrate(int from, int to, int total);
    int popDelayMs(int i) const;
    int hopDelayMs(int n) const;
    int stampDelayMs(int total) const { return hopDelayMs(total) + 120; }
    bool pops(int i) const { return waveStart <= i && i < waveEnd; }
};

// What one tap on bubble i asks of the card.
struct TapOutcome
{
    std::optional<int> tick;      // the new done count to report
    std::optional<int> edit;      // open edit mode with this set's reps focused
    bool finished = false;        // this tap ticked the last open set
};

// A second tap on the same bubble within doubleTapMs undoes the first and
// opens edit mode instead.
class TapRule
{
public:
    static constexpr qint64 doubleTapMs = 350;
    TapOutcome tap(const Exercise &exercise, int i, qint64 nowMs, TickWave &wave);

private:
    qint64 lastTapMs = 0;
    std::optional<int> lastTapIndex;
    int doneBeforeTap = 0;
};

} // namespace ovrin
