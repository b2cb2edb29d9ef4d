#pragma once

#include "core/clock.h"
#include "journal/rows/model.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <optional>

namespace ovrin {

class Store;

// Streaks of active days (trained on, or a rest day).
struct Streak
{
    int best = 0;
    int current = 0; // includes today, or ends yesterday while today is not logged yet
    bool operator==(const Streak &) const = default;
};
Streak streak(Store &store, const Clock &clock = Clock::system());

// Yesterday's open to-dos (with their ancestors) offered to an empty day.
struct CarryOver
{
    QDate from;          // the source day
    QList<Item> copies;  // new rows for the receiving day, all open
    QList<Item> carried; // the source rows that are carried, in outline order; matched by Item::id
};
// None when the day before `date` has no open to-do with text.
std::optional<CarryOver> carryOverFrom(Store &store, const QDate &date);
// Moves instead of copies: removes the carried rows from the source day, keeping
// done rows and notes that still have children, and reports the change.
void takeCarried(Store &store, const CarryOver &carry);

// The trimmed texts of a day's non-blank top-level rows, in outline order.
QStringList topics(const Day &day);

} // namespace ovrin
