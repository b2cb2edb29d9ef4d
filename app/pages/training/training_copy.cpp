/*
 * Lists earlier training days that can be copied from, and merges one of them into another day.
 * trainingSessions asks the store for up to 40 distinct dates before `before`, newest first. It
 * skips dates that do not parse and days without exercises, and parses each day through one static
 * reader. copyTraining merges the source day's plan into the target day's training and marks the
 * target's week changed.
 */
#include "pages/training/training_copy.h"

#include "core/recent_reads.h"
#include "journal/grammar/training.h"
#include "journal/rows/model.h"
#include "journal/store/store.h"
#include "kit/text/i18n.h"
#include "l10n/l10n.h"

namespace ovrin {

namespace {

constexpr int sessionsLookedAt = 40;

} // namespace

Session readCopiedSession(const QString &text)
{
    static RecentReads<Session, sessionsLookedAt> read;
    return read.read(text, parseTraining);
}

QList<QDate> trainingSessions(Store &store, const QDate &before)
{
    // A failed query yields no rows, so no days are offered.
    const QVariantList rows =
        store
            .query(u"SELECT DISTINCT date FROM training WHERE deleted = 0 AND date < ? ORDER BY date DESC LIMIT ?"_qs,
                   {isoDate(before), sessionsLookedAt})
            .value_or(QVariantList());
    QList<QDate> out;
    for (const QVariant &row : rows) {
        // A synced row whose date does not read names no day to offer.
        const std::optional<QDate> parsed = parseIsoDate(row.toMap().value(u"date"_qs).toString());
        if (!parsed)
            continue;
        const QDate date = *parsed;
        if (readCopiedSession(store.day(date).training).exercises.isEmpty())
            continue;
        out << date;
        // The walk stops at 12 kept days even if rows remain: if 3 of the first 15 rows are empty
        // days, the 15th row gives the 12th.
        if (out.size() == 12)
            break;
    }
    return out;
}

QString copyTraining(Store &store, const QDate &from, const QDate &to)
{
    const QString plan = planOf(store.day(from).training);
    Day &day = store.day(to);
    day.training = mergeTraining(day.training, plan);
    store.changed(WeekId::of(to));
    return l10n().trainingCopied(weekdayDayMonthShort(from));
}

} // namespace ovrin
