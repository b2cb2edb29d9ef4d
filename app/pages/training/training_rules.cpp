/*
 * Rules the training page applies to a day's text and sessions, without touching widgets. They
 * toggle the rest line, shorten long headings, tally done sets, decide what a time pill writes and
 * colour editor words. locateExercise reparses the text and finds a card's exercise again in it.
 * It prefers a match at the same lines, then accepts a single equal exercise found elsewhere.
 */
#include "pages/training/training_rules.h"

#include "core/regex.h"
#include "core/text.h"
#include "kit/text/highlight.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace ovrin {

QString setRest(const QString &text, bool rest)
{
    QStringList kept;
    // Rest lines always go. With rest on, kind lines go too and one "Rest" line leads, so turning
    // rest on twice still leaves a single rest line.
    for (const QString &line : text.split(u'\n')) {
        if (isRestLine(line))
            continue;
        if (rest && kindOf(line))
            continue;
        kept << line;
    }
    if (rest)
        kept.prepend(u"Rest"_qs);
    return trim(kept.join(u'\n'));
}

QString dayHeading(const QString &title)
{
    // Length is counted in UTF-16 units. A 200-unit title is cut at the grapheme boundary at or
    // before unit 159, so the ellipsis still fits within 160.
    if (title.size() <= headingMostChars)
        return title;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, title);
    graphemes.setPosition(headingMostChars - 1);
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    return trim(title.left(std::max<qsizetype>(graphemes.position(), 0))) + u'…';
}

bool dayFinished(const Session &session)
{
    bool any = false;
    for (const Exercise &e : session.exercises) {
        // Any unfinished exercise fails the day. Exercises with no sets pass, but a day made only
        // of them is not finished.
        if (e.done() < e.total())
            return false;
        any = any || e.total() > 0;
    }
    return any;
}

SetCount setCount(const Session &session)
{
    SetCount c;
    for (const Exercise &e : session.exercises) {
        c.done += e.done();
        c.total += e.total();
    }
    return c;
}

std::optional<std::optional<qint64>> timePillResult(const QString &typed, std::optional<qint64> shown)
{
    bool ok = false;
    const qint64 n = trim(typed).toLongLong(&ok);
    // Unreadable or zero input means no time. With 30 shown, typing 30 returns none, so nothing is
    // written; typing 0 returns an inner none, which removes the line.
    const std::optional<qint64> m = ok && n != 0 ? std::optional<qint64>(n) : std::nullopt;
    if (m == shown)
        return std::nullopt;
    return m;
}

NoteGrammar trainingGrammar()
{
    NoteGrammar g;
    g.line = [](const QString &line) {
        return isRestLine(line) || kindOf(line) ? std::optional(noteHeading()) : std::nullopt;
    };
    g.word = [](const QString &word) -> std::optional<TextStyle> {
        static const Regex number(u"^\\d+(\\.\\d+)?kg$|^\\d+\\.\\d+$|^\\d+@\\d"_qs, Regex::ignoreCase);
        static const Regex detail(u"^\\d+(\\.\\d+)?(m|min|mins|分钟|分|km|公里|米|%|％)$"_qs, Regex::ignoreCase);
        // Weights, decimals and at-sign pairs count as numbers. Distances, minutes and
        // percentages, plus either bar sign, count as details.
        if (number.test(word))
            return noteNumber();
        if (detail.test(word) || word == u"|"_qs || word == u"｜"_qs)
            return noteDetail();
        return std::nullopt;
    };
    return g;
}

namespace {

bool sameExercise(const Exercise &a, const Exercise &b)
{
    // firstLine and lastLine are left out, so an exercise that moved still compares equal.
    return a.name == b.name && a.sets == b.sets && a.weights == b.weights && a.minutes == b.minutes &&
           a.km == b.km && a.kmh == b.kmh && a.slope == b.slope && a.doneCount == b.doneCount && a.clean == b.clean;
}

} // namespace

std::optional<Exercise> locateExercise(const QString &text, const Exercise &exercise)
{
    const Session now = parseTraining(text);
    for (const Exercise &e : now.exercises)
        if (e.firstLine == exercise.firstLine && e.lastLine == exercise.lastLine && sameExercise(e, exercise))
            return e;
    // Moved: the one match is safe to take; several equal ones leave no way
    // to tell which was meant.
    std::optional<Exercise> found;
    for (const Exercise &e : now.exercises) {
        if (!sameExercise(e, exercise))
            continue;
        // A second equal match returns none at once, rather than picking one of the two.
        if (found)
            return std::nullopt;
        found = e;
    }
    return found;
}

} // namespace ovrin
