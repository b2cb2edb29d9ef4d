/*
 * Works out what the week strip shows from parsed sessions. dayCell turns a day and its reading
 * into a cell kind and letter. progressNote looks back up to 21 days through the Store for the
 * same exercise's first set. ComparePick holds compact compare mode's on flag and the one day
 * picked so far. The two helpers in the anonymous namespace serve these: one cuts a kind name to
 * its first grapheme, the other finds the first exercise with sets, optionally matched by name.
 */
#include "pages/training/training_week.h"

#include "core/text.h"
#include "journal/grammar/training_days.h"
#include "journal/store/store.h"
#include "kit/text/i18n.h"
#include "l10n/l10n.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>

namespace ovrin {

namespace {

// Cuts at the first grapheme boundary so that a letter made of several code units, such as a
// surrogate pair or a letter with a combining mark, is not split; if no boundary past 0 is found,
// one code unit is kept.
QString firstGrapheme(const QString &s)
{
    if (s.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    const qsizetype end = finder.toNextBoundary();
    return s.left(end > 0 ? end : 1);
}

// The pointer is into s.exercises and is valid only while that session lives; with a name given,
// the match is exact QString equality.
const Exercise *firstWithSets(const Session &s, const QString *name = nullptr)
{
    for (const Exercise &e : s.exercises)
        if (!e.sets.isEmpty() && (!name || e.name == *name))
            return &e;
    return nullptr;
}

} // namespace

DayCell dayCell(const Day &day, const Session *read)
{
    // As isRest, hasTraining and trainedOn read the day, from one reading.
    if (trim(day.training).isEmpty())
        return {};
    if (!read)
        return {CellKind::none, u"…"_qs};
    const Session &session = *read;
    if (session.rest)
        return {CellKind::rest, u"–"_qs};
    // A reading with neither exercises nor minutes draws the same empty cell as a day with no
    // text.
    if (session.exercises.isEmpty() && !session.minutes)
        return {};
    const QString title = session.title;
    const QString name = title.isEmpty() ? QString() : kindName(title);
    const QString letter = firstGrapheme(name).toUpper();
    // The letter stays empty when the title is empty; an untrained session is planned, Core and
    // Cardio count as light, and any other title as gym.
    if (!trainedOn(session))
        return {CellKind::planned, letter};
    if (title == u"Core"_qs || title == u"Cardio"_qs)
        return {CellKind::light, letter};
    return {CellKind::gym, letter};
}

std::optional<QString> progressNote(Store &store, const QDate &date, const Session &session)
{
    // The first exercise with a set, even behind a timed one.
    const Exercise *first = firstWithSets(session);
    if (!first)
        return std::nullopt;
    const Exercise &ex = *first;
    // Walks back from yesterday to 21 days before, and the first day with a set of the same
    // exercise decides the note: today's first set of 10 reps against 12 then gives diff −2,
    // written "-2" by QString::number, and 15 against 12 gives "+3".
    for (int n = 1; n <= 21; ++n) {
        const QDate d = date.addDays(-n);
        const std::shared_ptr<const Session> then = store.session(store.day(d));
        // A day still being read might hold the match: the note waits for it.
        if (!then)
            return std::nullopt;
        const Exercise *match = firstWithSets(*then, &ex.name);
        if (!match)
            continue;
        const qint64 diff = ex.sets.front().reps - match->sets.front().reps;
        const QString day = weekdayShortName(d.dayOfWeek());
        if (diff == 0)
            return l10n().trainingProgressSame(ex.name, day);
        const QString change = diff > 0 ? u"+"_qs + QString::number(diff) : QString::number(diff);
        return l10n().trainingProgressChange(change, ex.name, day);
    }
    return std::nullopt;
}

// Switching either way drops any half-made pick.
void ComparePick::toggle()
{
    on = !on;
    picked.reset();
}

// The pair comes back in tap order and the pick is cleared, so the next tap starts a new pair; tap
// does not look at the on flag.
std::optional<std::pair<QDate, QDate>> ComparePick::tap(const QDate &date)
{
    if (picked && *picked != date) {
        const QDate first = *picked;
        picked.reset();
        return std::pair{first, date};
    }
    if (picked)
        picked.reset();
    else
        picked = date;
    return std::nullopt;
}

} // namespace ovrin
