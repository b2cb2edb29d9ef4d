#pragma once

#include "assistant/change.h"
#include "journal/rows/model.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace ovrin {

class Store;

// A day as it was before a reply first changed it.
struct DayBefore
{
    QString food;
    QList<Item> items;
    QString training;
};

// Days in the order the reply first changed them, at most one entry per day.
using DaysBefore = QList<QPair<QDate, DayBefore>>;

// What the tools changed during one reply, so that it can be undone: each day
// as it was before its first change, and one Change per writing call. A tool
// calls touch() for a day before it changes that day, and changed() after.
class ToolEdits
{
public:
    explicit ToolEdits(Store &store);

    // Forgets the last reply's snapshots and changes.
    void begin();

    // The day, copied first when the reply has not changed it yet.
    Day &touch(const QDate &date);
    // Saves the day's week like any edit.
    void changed(const QDate &date);
    void setFood(const QDate &date, const QList<QVariantMap> &rows);
    void setTraining(const QDate &date, const QStringList &lines);
    void record(Change change);

    const QList<Change> &changes() const { return changeList; }
    // A copy of the snapshots: each changed day as it was before the reply.
    DaysBefore before() const { return snapshots; }
    // Puts such days back and saves them like any edit; the copies stay untouched,
    // so the same record can be restored again. Rows keep their ids and uids.
    static void restore(Store &store, const DaysBefore &before);

private:
    Store &store;
    DaysBefore snapshots;
    QList<Change> changeList;
};

} // namespace ovrin
