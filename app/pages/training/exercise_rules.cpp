/*
 * Card rules with no widgets. Field keys are strings: "k<i>" is the weight of set i, present only
 * where showKg holds; "r<i>" is the reps of set i; and km, kmh, slope and min are present only
 * when hasExtent holds. fieldOrder, fieldTexts, fieldTextOf and neighbourField all rest on these
 * two tests, so they agree on which keys exist. collectSets and collectExtent read the texts back
 * through a FieldText callback. TapRule turns each tap into a done count or an edit request and
 * updates the TickWave that times the animations.
 */
#include "pages/training/exercise_rules.h"

#include "core/text.h"
#include "l10n/l10n.h"

#include <algorithm>
#include <cmath>

namespace ovrin {

namespace {

// Missing text, text that will not parse and infinite or NaN values all give none. The text is
// trimmed first.
std::optional<double> numberIn(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double v = trim(*text).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> positive(const std::optional<QString> &text)
{
    const auto v = numberIn(text);
    // Zero and negative values count as none.
    return v && *v > 0 ? v : std::nullopt;
}

QString numberText(const std::optional<double> &v)
{
    return v ? fmtNum(*v) : QString();
}

} // namespace

bool showKg(const Exercise &e, int i)
{
    // Example: weights 60, 60, 70 show a weight on sets 0 and 2 only. A set with no weight never
    // shows one, and an index out of range gives false.
    if (i < 0 || i >= e.sets.size() || !e.sets[i].kg)
        return false;
    return i == 0 || e.sets[i].kg != e.sets[i - 1].kg;
}

bool hasExtent(const Exercise &e)
{
    return e.timed() || e.minutes || e.km || e.kmh || e.slope;
}

QStringList fieldOrder(const Exercise &e)
{
    // Within each set the weight comes before the reps, and the extent keys come last. Example:
    // two sets of 60×8 give k0, r0, r1.
    QStringList keys;
    for (int i = 0; i < e.sets.size(); ++i) {
        if (showKg(e, i))
            keys << u"k"_qs + QString::number(i);
        keys << u"r"_qs + QString::number(i);
    }
    if (hasExtent(e))
        keys << u"km"_qs << u"kmh"_qs << u"slope"_qs << u"min"_qs;
    return keys;
}

std::map<QString, QString> fieldTexts(const Exercise &e)
{
    std::map<QString, QString> texts;
    for (int i = 0; i < e.sets.size(); ++i) {
        if (showKg(e, i))
            texts[u"k"_qs + QString::number(i)] = fmtNum(*e.sets[i].kg);
        texts[u"r"_qs + QString::number(i)] = QString::number(e.sets[i].reps);
    }
    if (hasExtent(e)) {
        texts[u"min"_qs] = e.minutes ? QString::number(*e.minutes) : QString();
        texts[u"km"_qs] = numberText(e.km);
        texts[u"kmh"_qs] = numberText(e.kmh);
        texts[u"slope"_qs] = numberText(e.slope);
    }
    return texts;
}

const QStringList &extentFields()
{
    static const QStringList keys = {u"km"_qs, u"kmh"_qs, u"slope"_qs, u"min"_qs};
    return keys;
}

namespace {

// A set's field ('k' weight, 'r' reps) and the set; none for other keys.
std::optional<std::pair<QChar, int>> setField(const QString &key)
{
    // A digit is required right after the letter, so signed forms such as "r+1" are rejected even
    // though toInt would accept them. "km" and "kmh" fail toInt and fall through to the extent
    // keys.
    if (key.size() < 2 || (key[0] != u'k' && key[0] != u'r'))
        return std::nullopt;
    bool ok = false;
    const int i = key.mid(1).toInt(&ok);
    if (!ok || i < 0 || !key[1].isDigit())
        return std::nullopt;
    return std::pair{key[0], i};
}

QString keyOf(QChar kind, int i)
{
    return QString(kind) + QString::number(i);
}

} // namespace

std::optional<QString> fieldTextOf(const Exercise &e, const QString &key)
{
    if (const auto field = setField(key)) {
        const auto [kind, i] = *field;
        if (kind == u'k')
            return showKg(e, i) ? std::optional<QString>(fmtNum(*e.sets[i].kg)) : std::nullopt;
        return i < e.sets.size() ? std::optional<QString>(QString::number(e.sets[i].reps)) : std::nullopt;
    }
    if (!hasExtent(e) || !extentFields().contains(key))
        return std::nullopt;
    if (key == u"min"_qs)
        return e.minutes ? QString::number(*e.minutes) : QString();
    return numberText(key == u"km"_qs ? e.km : key == u"kmh"_qs ? e.kmh : e.slope);
}

// Walks the same order as fieldOrder without building it. Example: sets 60×8 and 70×8 with an
// extent: next from r0 is k1, next from r1 is km, and back from km is r1.
std::optional<QString> neighbourField(const Exercise &e, const QString &key, bool next)
{
    // An unknown key gives none in both directions.
    if (!fieldTextOf(e, key))
        return std::nullopt;
    const int n = int(e.sets.size());
    const auto firstOf = [&](int i) { return keyOf(showKg(e, i) ? u'k' : u'r', i); };
    if (const auto field = setField(key)) {
        const auto [kind, i] = *field;
        if (next) {
            if (kind == u'k')
                return keyOf(u'r', i);
            if (i + 1 < n)
                return firstOf(i + 1);
            return hasExtent(e) ? std::optional<QString>(extentFields().first()) : std::nullopt;
        }
        if (kind == u'r' && showKg(e, i))
            return keyOf(u'k', i);
        return i > 0 ? std::optional<QString>(keyOf(u'r', i - 1)) : std::nullopt;
    }
    // Moves within the extent keys. Going back from the first one leads to the last set's reps, or
    // to none when there are no sets; going forward past min gives none.
    const qsizetype j = extentFields().indexOf(key) + (next ? 1 : -1);
    if (j >= 0 && j < extentFields().size())
        return extentFields()[j];
    return !next && n > 0 ? std::optional<QString>(keyOf(u'r', n - 1)) : std::nullopt;
}

// A typed weight starts a run, and each following set whose stored weight equals the run's stored
// weight takes the typed one. The run ends at the first set that differs. Example: weights 60, 60,
// 70 with k0 typed as 65 give 65, 65, and then k2's own weight.
QList<TSet> collectSets(const Exercise &e, const FieldText &field, std::optional<int> drop)
{
    QList<TSet> out;
    std::optional<double> carry, runWeight, runFrom;
    bool run = false;
    for (int i = 0; i < e.sets.size(); ++i) {
        const TSet &set = e.sets[i];
        const auto kgText = showKg(e, i) ? field(u"k"_qs + QString::number(i)) : std::nullopt;
        if (kgText) {
            const auto typed = numberIn(kgText);
            // An empty or 0 weight takes the previous set's resulting weight, or none on set 0.
            runWeight = typed && *typed != 0 ? typed : (i == 0 ? std::nullopt : carry);
            runFrom = set.kg;
            run = true;
        } else if (run && set.kg != runFrom) {
            run = false;
        }
        const std::optional<double> weight = run ? runWeight : set.kg;
        // carry is set before the drop check, so a dropped set still passes its weight on to the
        // next set.
        carry = weight;
        if (drop && *drop == i)
            continue;
        std::optional<qint64> reps = set.reps;
        if (const auto text = field(u"r"_qs + QString::number(i))) {
            bool ok = false;
            const qint64 n = trim(*text).toLongLong(&ok);
            // Text that will not parse, including empty text, gives none, and the set is left out.
            // A set with no reps field keeps its stored reps.
            reps = ok ? std::optional<qint64>(n) : std::nullopt;
        }
        if (reps && *reps > 0)
            out << TSet{*reps, weight};
    }
    return out;
}

std::optional<ExerciseExtent> collectExtent(const Exercise &e, const FieldText &field)
{
    const auto minText = field(u"min"_qs);
    // None when the exercise has no extent or the card has no min field. Minutes are rounded to
    // the nearest whole, and each value that is not positive becomes none.
    if (!hasExtent(e) || !minText)
        return std::nullopt;
    ExerciseExtent x;
    if (const auto m = positive(minText))
        x.minutes = qint64(std::llround(*m));
    x.km = positive(field(u"km"_qs));
    x.kmh = positive(field(u"kmh"_qs));
    x.slope = positive(field(u"slope"_qs));
    return x;
}

bool sameExtent(const ExerciseExtent &a, const ExerciseExtent &b)
{
    return a.minutes == b.minutes && a.km == b.km && a.kmh == b.kmh && a.slope == b.slope;
}

QString bubbleOf(const Exercise &e)
{
    // Shows the first of minutes, km, km/h and slope that is set, or empty when none is.
    if (e.minutes)
        return l10n().trainingMinutes(QString::number(*e.minutes));
    if (e.km)
        return fmtKm(*e.km);
    if (e.kmh)
        return fmtKmh(*e.kmh);
    return e.slope ? fmtSlope(*e.slope) : QString();
}

QString subtitleOf(const Exercise &e)
{
    const QString sep = u" · "_qs;
    // For timed exercises, the part of the extent summary already shown in the bubble is left out,
    // so it does not appear twice.
    if (e.timed()) {
        const QString bubble = bubbleOf(e);
        QStringList parts;
        for (const QString &p : extentSummary(e).split(sep, Qt::SkipEmptyParts))
            if (p != bubble)
                parts << p;
        return parts.join(sep);
    }
    QStringList parts;
    for (const QString &p : {weightSummary(e), extentSummary(e)})
        if (!p.isEmpty())
            parts << p;
    if (!parts.isEmpty())
        return parts.join(sep);
    // Sets whose only weight was written after them ("3x8 60kg") have nothing
    // to sum up, but they are there: the line is left out rather than deny them.
    return e.sets.isEmpty() ? l10n().trainingNoSetsYet() : QString();
}

QString compactSubtitleOf(const Exercise &e)
{
    // Compact cards drop the weight summary for set-based exercises; timed exercises read the same
    // as on wide cards.
    if (e.timed())
        return subtitleOf(e);
    if (!e.sets.isEmpty())
        return extentSummary(e);
    return l10n().trainingNoSetsYet();
}

bool TickWave::celebrate(int from, int to, int total)
{
    // Every call bumps wave and records the newly ticked sets as [from, to). Only reaching total
    // bumps finishTick and sets stamped.
    ++wave;
    waveStart = from;
    waveEnd = to;
    if (to < total)
        return false;
    ++finishTick;
    stamped = true;
    return true;
}

int TickWave::popDelayMs(int i) const
{
    // 50 ms per set after the wave's start; the clamp keeps earlier sets at 0. Example: waveStart
    // 2 and i 4 give 100 ms.
    return std::clamp(i - waveStart, 0, 99) * 50;
}

int TickWave::hopDelayMs(int n) const
{
    // Example: n 3 with a wave over sets 2 to 5 gives 210 + 100 + 260 = 570 ms.
    return n * 70 + std::clamp(waveEnd - waveStart - 1, 0, 99) * 50 + 260;
}

TapOutcome TapRule::tap(const Exercise &e, int i, qint64 nowMs, TickWave &wave)
{
    TapOutcome out;
    const int done = e.done();
    // Second tap on the same bubble within 350 ms: it reports the count from before the first tap,
    // which undoes that tap, and asks for edit mode. Zeroing lastTapMs makes a third tap count as
    // a new first tap.
    if (lastTapIndex == i && nowMs - lastTapMs < doubleTapMs) {
        lastTapMs = 0;
        if (done != doneBeforeTap)
            out.tick = doneBeforeTap;
        out.edit = i;
        return out;
    }
    lastTapMs = nowMs;
    lastTapIndex = i;
    doneBeforeTap = done;
    // A bubble at or past the done count ticks everything up to and including it. A done bubble
    // sets the count to its index, unticking it and the ones after. Example: with done 2, tapping
    // 4 gives 5 and tapping 0 gives 0.
    const int next = i >= done ? i + 1 : i;
    if (next > done)
        out.finished = wave.celebrate(done, next, e.total());
    // A tap that leaves any set open clears stamped, so the next finish stamps again.
    if (next < e.total())
        wave.stamped = false;
    out.tick = next;
    return out;
}

} // namespace ovrin
