/*
 * Derives the comparison's figures from parsed sessions. byName folds a session's exercises into
 * one entry per name, and the other functions work on those merged lists: the row names of both
 * days, the sums of sets, reps and lifted volume, the top weight, and the chips that say what
 * changed between an earlier and a later entry. signedText formats every signed figure the chips
 * show, and setTrend compares a later set with the earlier day's set at the same position.
 */
#include "pages/training/compare_rules.h"

#include "l10n/l10n.h"

#include <algorithm>
#include <cmath>

namespace ovrin {

std::vector<Exercise> byName(const Session &session)
{
    std::vector<Exercise> out;
    for (const Exercise &e : session.exercises) {
        // A linear search of the entries so far keeps them in the order of each name's first
        // appearance.
        auto it = std::find_if(out.begin(), out.end(), [&](const Exercise &m) { return m.name == e.name; });
        if (it == out.end()) {
            // The entry is built from the first occurrence's name and lines only; its figures,
            // that occurrence's own included, are folded in below.
            out.emplace_back(e.name, e.firstLine, e.lastLine);
            // Re-pointed because emplace_back can move the vector's elements.
            it = out.end() - 1;
        }
        Exercise &m = *it;
        m.sets << e.sets;
        m.weights << e.weights;
        if (e.minutes)
            m.minutes = m.minutes.value_or(0) + *e.minutes;
        if (e.km)
            m.km = m.km.value_or(0) + *e.km;
        if (e.slope)
            m.slope = std::max(m.slope.value_or(0), *e.slope);
        // Speeds of separate bouts do not add up; the latest one stands.
        if (e.kmh)
            m.kmh = e.kmh;
    }
    return out;
}

const Exercise *findByName(const std::vector<Exercise> &merged, const QString &name)
{
    for (const Exercise &e : merged)
        if (e.name == name)
            return &e;
    return nullptr;
}

QStringList rowNames(const std::vector<Exercise> &earlier, const std::vector<Exercise> &later)
{
    QStringList names;
    // The later day's order comes first; names only the earlier day has follow in its order.
    for (const Exercise &e : later)
        names << e.name;
    for (const Exercise &e : earlier)
        if (!findByName(later, e.name))
            names << e.name;
    return names;
}

int setsTotal(const std::vector<Exercise> &merged)
{
    int n = 0;
    for (const Exercise &e : merged)
        n += e.total();
    return n;
}

qint64 repsTotal(const std::vector<Exercise> &merged)
{
    qint64 n = 0;
    for (const Exercise &e : merged)
        for (const TSet &s : e.sets)
            n += s.reps;
    return n;
}

double volumeTotal(const std::vector<Exercise> &merged)
{
    double v = 0;
    for (const Exercise &e : merged)
        for (const TSet &s : e.sets)
            v += double(s.reps) * s.kg.value_or(0);
    return v;
}

std::optional<double> topKg(const Exercise &e)
{
    std::optional<double> top;
    for (const TSet &s : e.sets)
        if (s.kg)
            top = std::max(top.value_or(*s.kg), *s.kg);
    return top;
}

QString signedText(double x)
{
    if (x > 0)
        return u"+"_qs + localDecimal(fmtNum(x));
    if (x < 0)
        return QStringLiteral("\u2212") + localDecimal(fmtNum(-x));
    // Zero, and also −0.0, which is neither above nor below zero, gives ±0.
    return QStringLiteral("\u00B10");
}

namespace {

double rounded(double x, int decimals)
{
    const double f = std::pow(10.0, decimals);
    // E.g. rounded(0.456, 2): 45.6 rounds to 46, giving 0.46.
    return std::round(x * f) / f;
}

} // namespace

std::vector<CompareChip> changes(const Exercise *a, const Exercise *b)
{
    // A missing side yields one neutral chip alone: new when there is no earlier entry, even if
    // both are missing, dropped when there is no later one.
    if (!a)
        return {{l10n().trainingCompareNew(), std::nullopt}};
    if (!b)
        return {{l10n().trainingCompareDropped(), std::nullopt}};
    std::vector<CompareChip> out;
    const auto ka = topKg(*a), kb = topKg(*b);
    // The weight chip needs a top weight on both days; up means the later day is heavier.
    if (ka && kb && *ka != *kb)
        out.push_back({signedText(*kb - *ka) + u" kg"_qs, *kb > *ka});
    if (!a->sets.isEmpty() && !b->sets.isEmpty()) {
        // Each entry is wrapped in a one-element vector to reuse repsTotal; the text gets both the
        // size and the signed change.
        const qint64 d = repsTotal({*b}) - repsTotal({*a});
        if (d != 0)
            out.push_back({l10n().trainingCompareRepsChange(int(std::llabs(d)), signedText(double(d))), d > 0});
    }
    if (a->minutes && b->minutes && *a->minutes != *b->minutes)
        out.push_back({l10n().trainingMinutes(signedText(double(*b->minutes - *a->minutes))), *b->minutes > *a->minutes});
    if (a->km && b->km && *a->km != *b->km)
        out.push_back({signedText(rounded(*b->km - *a->km, 2)) + u" km"_qs, *b->km > *a->km});
    if (a->kmh && b->kmh && *a->kmh != *b->kmh)
        out.push_back({signedText(rounded(*b->kmh - *a->kmh, 1)) + u" km/h"_qs, *b->kmh > *a->kmh});
    if (a->slope && b->slope && *a->slope != *b->slope)
        out.push_back({l10n().trainingIncline(signedText(rounded(*b->slope - *a->slope, 1))), *b->slope > *a->slope});
    const bool same = a->sets == b->sets;
    // With no chip and unequal set lists, e.g. reps moved between sets but the same total, the
    // result is empty.
    if (out.empty() && same)
        out.push_back({l10n().trainingCompareSame(), std::nullopt});
    return out;
}

SetTrend setTrend(const Exercise *earlier, int i, qint64 reps)
{
    // No earlier entry, a position past its sets, or equal reps all count as the same.
    if (!earlier || i >= earlier->sets.size() || earlier->sets[i].reps == reps)
        return SetTrend::same;
    return reps > earlier->sets[i].reps ? SetTrend::more : SetTrend::fewer;
}

} // namespace ovrin
