#pragma once

// The training page's rules over a day's text, apart from any widget.

#include "journal/grammar/training.h"
#include "kit/text/highlight.h"
#include "kit/text/text_style.h"

#include <QString>
#include <optional>

namespace ovrin {

// Rest on: every rest and kind line gives way to one "Rest" line before the
// exercises. Rest off: only the rest lines go.
QString setRest(const QString &text, bool rest);

// The day's title as its heading shows it. A heading holds at most two lines,
// so a longer title (a first line of thousands of characters) is cut whole
// graphemes short, ending in "…": laying out all of it would cost as much as
// the text is long, and the lines under it would move out of reach.
inline constexpr qsizetype headingMostChars = 160;
QString dayHeading(const QString &title);

// Every exercise is done and at least one had something to do.
bool dayFinished(const Session &session);

struct SetCount
{
    int done = 0;
    int total = 0;
};
SetCount setCount(const Session &session);

// What a confirmed time pill writes: none when nothing changes; otherwise the
// minutes to write (none removes the duration line).
std::optional<std::optional<qint64>> timePillResult(const QString &typed, std::optional<qint64> shown);

// The editor's colouring: exercise and rest lines as headings, else numbers and details.
NoteGrammar trainingGrammar();

// The exercise as it stands in `text` now. The card's copy may come from an
// older text: its lines are used only while they still hold the same
// exercise, else the same exercise is looked up elsewhere in the text; none
// when it is gone, so that a late write never lands on other lines.
std::optional<Exercise> locateExercise(const QString &text, const Exercise &exercise);

} // namespace ovrin
