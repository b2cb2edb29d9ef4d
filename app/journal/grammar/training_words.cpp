// The training texts taken from the current catalog.

#include "training.h"

#include "l10n/l10n.h"

#include <QStringList>

namespace ovrin {

// Only the eight kind keys below have a short word; Rest, Training and any other key give none.
std::optional<QString> kindWord(const QString &kind)
{
    const AppLocalizations &t = l10n();
    if (kind == u"Leg day")
        return t.trainingKindWordLegs();
    if (kind == u"Push day")
        return t.trainingKindWordPush();
    if (kind == u"Pull day")
        return t.trainingKindWordPull();
    if (kind == u"Upper body")
        return t.trainingKindWordUpper();
    if (kind == u"Full body")
        return t.trainingKindWordFull();
    if (kind == u"Core")
        return t.trainingKindWordCore();
    if (kind == u"Cardio")
        return t.trainingKindWordCardio();
    if (kind == u"Mobility")
        return t.trainingKindWordMobility();
    return std::nullopt;
}

// A title that is no known key, such as an exercise's name or the empty string, comes back
// unchanged.
QString kindName(const QString &title)
{
    const AppLocalizations &t = l10n();
    if (title == u"Leg day")
        return t.trainingKindLegDay();
    if (title == u"Push day")
        return t.trainingKindPushDay();
    if (title == u"Pull day")
        return t.trainingKindPullDay();
    if (title == u"Upper body")
        return t.trainingKindUpperBody();
    if (title == u"Full body")
        return t.trainingKindFullBody();
    if (title == u"Core")
        return t.trainingKindCore();
    if (title == u"Cardio")
        return t.trainingKindCardio();
    if (title == u"Mobility")
        return t.trainingKindMobility();
    if (title == u"Rest")
        return t.trainingKindRest();
    if (title == u"Training")
        return t.trainingKindTraining();
    return title;
}

// The number takes the catalog's decimal separator and is placed inside the catalog's incline
// text.
QString fmtSlope(double percent)
{
    return l10n().trainingIncline(localDecimal(fmtNum(percent)));
}

// Minutes, distance, speed and incline come in that order, each only when present, joined by a
// middle dot; an exercise with none of them gives an empty string.
QString extentSummary(const Exercise &exercise)
{
    QStringList parts;
    if (exercise.minutes)
        parts << l10n().trainingMinutes(QString::number(*exercise.minutes));
    if (exercise.km)
        parts << fmtKm(*exercise.km);
    if (exercise.kmh)
        parts << fmtKmh(*exercise.kmh);
    if (exercise.slope)
        parts << fmtSlope(*exercise.slope);
    return parts.join(u" · "_qs);
}

QString Exercise::weightSummary() const
{
    return ovrin::weightSummary(*this);
}

QString weightSummary(const Exercise &exercise)
{
    if (exercise.weights.isEmpty() && exercise.timed())
        return {};
    QList<double> seen;
    for (const TSet &s : exercise.sets)
        if (s.kg && !seen.contains(*s.kg))
            seen << *s.kg;
    if (seen.isEmpty())
        return exercise.weights.isEmpty() ? l10n().trainingBodyweight() : QString();
    if (seen.size() == 1)
        return localDecimal(fmtNum(seen.first())) + u" kg"_qs;
    return localDecimal(fmtNum(seen.first())) + u" → "_qs + localDecimal(fmtNum(seen.last())) + u" kg"_qs;
}

} // namespace ovrin
