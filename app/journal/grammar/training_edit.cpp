// Writing exercises back as lines, and the edits of a day's training text.

#include "training.h"

#include "core/regex.h"
#include "core/text.h"

#include <QStringList>
#include <charconv>
#include <cmath>

namespace ovrin {

namespace {

bool isBlank(const QString &line)
{
    return trim(line).isEmpty();
}

} // namespace

QString fmtNum(double value)
{
    if (!std::isfinite(value))
        return shortestNumber(value);
    if (value == 0)
        return u"0"_qs; // and never "-0"
    // The shortest digits that read back, in plain decimals however large or
    // small: the reader knows no exponent.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return QString::fromLatin1(buf, r.ptr - buf);
}

namespace {

// The tokens after the name: sets with their weights and the bar, then the
// extents. `hasBar` tells whether a bar was written. Weighted sets before
// index `atBefore` are written "reps@kg", which leaves the weight carried to
// the next set alone. Kept words stand before the set they stood before, no
// run crossing them; those after the last set end the line.
QStringList setTokens(const QString &name, const QList<TSet> &sets, std::optional<int> done,
                      const ExerciseExtent &extent, qsizetype atBefore, const QList<KeptWord> &kept, bool &hasBar)
{
    static const Regex plainInt(u"^\\d+$"_qs);
    static const Regex plainTimes(u"^\\d+x\\d+$"_qs);

    QStringList tokens{name};
    int written = 1; // tokens without the bars
    const qsizetype n = sets.size();
    std::optional<qsizetype> bar;
    if (done && *done < n)
        bar = std::max(*done, 0);
    const bool anyExtent = extent.minutes || extent.km || extent.kmh || extent.slope;
    hasBar = bar.has_value() || (sets.isEmpty() && done && *done < 1 && anyExtent);
    if (sets.isEmpty() && done && *done < 1 && anyExtent)
        tokens << u"|"_qs;

    const auto append = [&](const QString &t) {
        tokens << t;
        ++written;
    };
    // The last two tokens without bars, newest last.
    QString last, beforeLast;
    const auto push = [&](const QString &t) {
        append(t);
        beforeLast = last;
        last = t;
    };
    last = name;

    qsizetype k = 0; // the next kept word
    std::optional<double> carried;
    qsizetype i = 0;
    while (i < n) {
        for (; k < kept.size() && kept[k].setsBefore <= i; ++k)
            push(kept[k].word);
        if (bar && i == *bar)
            tokens << u"|"_qs;
        const TSet &set = sets[i];
        if (set.kg && i < atBefore) {
            push(QString::number(set.reps) + u'@' + fmtNum(*set.kg));
            ++i;
            continue;
        }
        if (set.kg && set.kg != carried)
            push(fmtNum(*set.kg) + u"kg"_qs);
        const std::optional<double> w = set.kg ? set.kg : carried;

        // A run stops at the bar and at the largest count the reader takes in one token.
        qsizetype end = (bar && i < *bar) ? *bar : n;
        if (k < kept.size())
            end = std::min(end, kept[k].setsBefore);
        qsizetype run = 1;
        while (i + run < end && run < kMaxSetsPerToken && sets[i + run].reps == set.reps
               && (sets[i + run].kg ? sets[i + run].kg : w) == w)
            ++run;

        // A plain integer right after the name or after an "NxM" would read back as a weight
        // if an "NxM" followed it, so such a run is written set by set.
        const bool guard = written >= 2 && plainInt.test(last) && (written == 2 || plainTimes.test(beforeLast));
        if (run < 3 || guard) {
            push(QString::number(set.reps));
            ++i;
        } else {
            push(QString::number(set.reps) + u'x' + QString::number(run));
            i += run;
        }
        carried = w;
    }

    // A large plain first count followed by two or more plain, much smaller
    // ones reads back as a weight ("Crunches 30 10 10" is 30 kg), losing a set.
    // Written as "30x1" it stays a set.
    std::vector<qsizetype> counts;
    for (qsizetype k = 1; k < tokens.size(); ++k)
        if (tokens[k] != u"|")
            counts.push_back(k);
    if (counts.size() >= 3 && plainInt.test(tokens[counts[0]]) && plainInt.test(tokens[counts[1]])
        && plainInt.test(tokens[counts[2]])) {
        const double first = tokens[counts[0]].toDouble();
        double largest = 0;
        for (size_t r = 1; r < counts.size() && plainInt.test(tokens[counts[r]]); ++r)
            largest = std::max(largest, tokens[counts[r]].toDouble());
        if (first >= 20 && first >= 2.5 * largest)
            tokens[counts[0]] += u"x1"_qs;
    }

    if (extent.minutes)
        tokens << QString::number(*extent.minutes) + u"min"_qs;
    if (extent.km)
        tokens << fmtNum(*extent.km) + u"km"_qs;
    if (extent.kmh)
        tokens << fmtNum(*extent.kmh) + u"km/h"_qs;
    if (extent.slope)
        tokens << fmtNum(*extent.slope) + u'%';
    for (; k < kept.size(); ++k)
        tokens << kept[k].word;
    tokens.removeFirst();
    return tokens;
}

// The text reads as exactly this one exercise; without `sameName`, under any name.
bool readsAs(const QString &text, const Exercise &want, bool sameName = true)
{
    const Session s = parseTraining(text);
    if (s.exercises.size() != 1)
        return false;
    const Exercise &got = s.exercises[0];
    return (got.name == want.name || !sameName) && got.sets == want.sets && got.done() == want.done()
        && got.total() == want.total() && got.minutes == want.minutes && got.km == want.km
        && got.kmh == want.kmh && got.slope == want.slope;
}

// The exercise a line written for these sets should read back as.
Exercise wanted(const QString &name, const QList<TSet> &sets, std::optional<int> done, const ExerciseExtent &extent,
                bool carry, bool hasBar)
{
    Exercise want(name);
    std::optional<double> carried;
    for (TSet set : sets) {
        if (carry)
            set.kg = set.kg ? set.kg : carried;
        carried = set.kg;
        want.sets << set;
    }
    want.minutes = extent.minutes;
    want.km = extent.km;
    want.kmh = extent.kmh;
    want.slope = extent.slope;
    if (hasBar)
        want.doneCount = done && *done > 0 ? *done : 0;
    return want;
}

// Sets before index `atBefore` that carry a weight are written "reps@kg": without
// `carry`, a set without weight after a weighted one needs them so.
qsizetype atFormBefore(const QList<TSet> &sets, bool carry)
{
    qsizetype atBefore = 0;
    if (!carry) {
        bool weighted = false;
        for (qsizetype i = 0; i < sets.size(); ++i) {
            if (sets[i].kg)
                weighted = true;
            else if (weighted)
                atBefore = i;
        }
    }
    return atBefore;
}

QString serialized(const QString &name, const QList<TSet> &sets, std::optional<int> done,
                   const ExerciseExtent &extent, bool carry, bool nameAsRead);

// The line with the kept words at their places among the sets; where that
// reads differently (a kept weight taken by the set after it, say), with them
// at the end of the line, where they change nothing the line says.
QString serializedKeeping(const QString &name, const QList<TSet> &sets, std::optional<int> done,
                          const ExerciseExtent &extent, bool carry, QList<KeptWord> kept)
{
    for (KeptWord &w : kept)
        if (w.last || w.setsBefore > sets.size())
            w.setsBefore = sets.size();
    std::stable_sort(kept.begin(), kept.end(),
                     [](const KeptWord &a, const KeptWord &b) { return a.setsBefore < b.setsBefore; });
    const qsizetype atBefore = atFormBefore(sets, carry);
    bool hasBar = false;
    QString line = (QStringList{name} + setTokens(name, sets, done, extent, atBefore, kept, hasBar)).join(u' ');
    const Exercise want = wanted(name, sets, done, extent, carry, hasBar);
    if (readsAs(line, want))
        return line;
    QStringList words;
    for (KeptWord &w : kept) {
        words << w.word;
        w.setsBefore = sets.size();
    }
    line = (QStringList{name} + setTokens(name, sets, done, extent, atBefore, kept, hasBar)).join(u' ');
    if (readsAs(line, want))
        return line;
    // A kept number right after the last set could still turn that set into a
    // weight ("5 5x0"); a kept word first stops that.
    const auto isWord = [](const KeptWord &w) { return !(w.word[0] >= u'0' && w.word[0] <= u'9'); };
    if (std::stable_partition(kept.begin(), kept.end(), isWord) != kept.begin()) {
        words.clear();
        for (const KeptWord &w : std::as_const(kept))
            words << w.word;
        line = (QStringList{name} + setTokens(name, sets, done, extent, atBefore, kept, hasBar)).join(u' ');
        if (readsAs(line, want))
            return line;
    }
    // Words after a timed exercise's extents join its name: better a longer
    // name than a lost word, as long as the sets and the bar read the same.
    const QString plain = serialized(name, sets, done, extent, carry, false);
    const QString ended = plain + u' ' + words.join(u' ');
    if (readsAs(ended, want, false))
        return ended;
    // Numbers that fit nowhere ("5x0" right after the sets): the words at least.
    QStringList letters;
    for (const KeptWord &w : std::as_const(kept))
        if (isWord(w))
            letters << w.word;
    const QString lettered = plain + u' ' + letters.join(u' ');
    return !letters.isEmpty() && readsAs(lettered, want, false) ? lettered : plain;
}

// With `carry`, a set without weight takes the weight of the set before it,
// as it reads back from the usual line. Without it the sets are exactly those
// to read back, as they were read from a line: a set without weight after a
// weighted one needs the weights before it in the "@" form.
QString serialized(const QString &name, const QList<TSet> &sets, std::optional<int> done,
                   const ExerciseExtent &extent, bool carry, bool nameAsRead)
{
    bool hasBar = false;
    const QStringList tokens = setTokens(name, sets, done, extent, atFormBefore(sets, carry), {}, hasBar);
    const QString line = (QStringList{name} + tokens).join(u' ');
    const Exercise want = wanted(name, sets, done, extent, carry, hasBar);
    if (readsAs(line, want))
        return line;

    // A name ending in an incline or speed word ("Bench incline", "Curl 时速")
    // takes the number after it as its extent: the sets go on the next line,
    // which the reader adds to the same exercise.
    if (!tokens.isEmpty()) {
        const QString split = name + u'\n' + tokens.join(u' ');
        if (readsAs(split, want))
            return split;
    }
    // Extents alone on that line could read as the session's duration; before
    // the name they still belong to the exercise.
    if (sets.isEmpty() && !hasBar && !tokens.isEmpty()) {
        const QString ahead = tokens.join(u' ') + u' ' + name;
        if (readsAs(ahead, want))
            return ahead;
    }
    // A nameless exercise of minutes alone would read as the session's
    // duration; the minutes written twice still read as its one extent.
    if (name.isEmpty() && tokens.size() == 1) {
        const QString twice = tokens[0] + u' ' + tokens[0];
        if (readsAs(twice, want))
            return twice;
    }
    // A name that alone reads as a rest, kind or duration line stays an
    // exercise behind a bar; with no sets and no extents the bar changes nothing.
    if (tokens.isEmpty()) {
        const QString barred = (name + u" |"_qs).trimmed();
        if (readsAs(barred, want))
            return barred;
    }
    // Words the reader itself joins or parts ("a3 min" reads as "a3min"):
    // write the name as it reads, so that the line is a fixed point.
    if (!nameAsRead) {
        const Session alone = parseTraining(name);
        if (alone.exercises.size() == 1 && alone.exercises[0].name != name)
            return serialized(alone.exercises[0].name, sets, done, extent, carry, true);
    }
    return line;
}

} // namespace

QString serialize(const QString &name, const QList<TSet> &sets, std::optional<int> done, const ExerciseExtent &extent,
                  const QList<KeptWord> &kept)
{
    if (!kept.isEmpty())
        return serializedKeeping(name, sets, done, extent, true, kept);
    return serialized(name, sets, done, extent, true, false);
}

QString setSessionMinutes(const QString &text, std::optional<qint64> minutes)
{
    QStringList out;
    for (const QString &line : text.split(u'\n'))
        if (!isTimeLine(line))
            out << line;
    while (!out.isEmpty() && isBlank(out.last()))
        out.removeLast();
    if (minutes && *minutes > 0)
        out << QString::number(*minutes) + u'm';
    return out.join(u'\n');
}

QString replaceExercise(const QString &text, const Exercise &exercise, const std::optional<QList<TSet>> &sets,
                        std::optional<int> done, const std::optional<ExerciseExtent> &extent)
{
    QStringList lines = text.split(u'\n');
    // An exercise read from another text: leave this one alone rather than cut the wrong lines.
    if (exercise.firstLine < 0 || exercise.lastLine < exercise.firstLine || exercise.lastLine >= lines.size())
        return text;
    lines.remove(exercise.firstLine, exercise.lastLine - exercise.firstLine + 1);
    if (sets) {
        const ExerciseExtent e = extent ? *extent : exercise.extent();
        // The sets come as read, or edited from them: a set without weight has none.
        // Words the writer does not model stay on the line.
        const QList<KeptWord> kept = keptWords(text, exercise);
        const std::optional<int> d = done ? done : exercise.doneCount;
        lines.insert(exercise.firstLine, kept.isEmpty() ? serialized(exercise.name, *sets, d, e, false, false)
                                                        : serializedKeeping(exercise.name, *sets, d, e, false, kept));
    }
    return lines.join(u'\n');
}

QString planOf(const QString &text)
{
    const Session session = parseTraining(text);
    const QStringList lines = text.split(u'\n');
    QStringList out;
    for (const QString &line : lines) {
        if (kindOf(line)) {
            out << trim(line);
            break;
        }
    }
    for (const Exercise &ex : session.exercises) {
        if (!ex.clean || (!ex.timed() && ex.sets.isEmpty())) {
            for (int i = ex.firstLine; i <= ex.lastLine; ++i)
                out << trim(lines[i]);
        } else {
            out << serialized(ex.name, ex.sets, 0, ex.extent(), false, false);
        }
    }
    return out.join(u'\n');
}

QString mergeTraining(const QString &current, const QString &plan)
{
    const QString cur = trim(current);
    if (cur.isEmpty())
        return trim(plan);
    const QStringList curLines = cur.split(u'\n');
    QStringList planLines;
    for (const QString &line : trim(plan).split(u'\n'))
        if (!isBlank(line) && !isRestLine(line))
            planLines << line;

    bool planTimed = false;
    std::optional<QString> kindLine;
    for (const QString &line : planLines) {
        planTimed = planTimed || isTimeLine(line);
        if (!kindLine && kindOf(line))
            kindLine = line;
    }
    if (!kindLine)
        for (const QString &line : curLines)
            if (kindOf(line)) {
                kindLine = line;
                break;
            }

    QStringList out;
    if (kindLine)
        out << *kindLine;
    for (const QString &line : curLines)
        if (!kindOf(line) && !isRestLine(line) && !(planTimed && isTimeLine(line)))
            out << line;
    for (const QString &line : planLines)
        if (!kindOf(line))
            out << line;
    return out.join(u'\n');
}

} // namespace ovrin
