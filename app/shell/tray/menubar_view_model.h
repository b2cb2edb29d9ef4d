#pragma once

// What the pop-over shows of today, worked out from the journal without a
// screen: the header, the ring's counts, the rows and the two cards.

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace ovrin {

class Settings;
class Store;

struct TodayRow
{
    int id = 0;        // the Item's id, valid while its week stays cached
    QString text;
    bool note = false;
    bool checked = false; // done, and not a note
    int depth = 0;
};

// A part of a card's body line; the parts after the first are smaller.
struct TodaySpan
{
    enum class Look { main, unit, soft };
    QString text;
    Look look = Look::main;
};

struct TodayCard
{
    QString title;
    std::optional<QString> subtitle;
    std::optional<double> progress; // none: a white card without a bar
    QColor fill;
    QColor bar;
    QList<TodaySpan> body;
};

struct TodaySummary
{
    QDate date;
    QString header; // "Week 12 · Monday · 3-day streak"
    int done = 0;
    int total = 0;
    QList<TodayRow> rows; // non-blank rows in outline order
    TodayCard training;
    TodayCard food;
};

// A kcal goal below 1 counts as this one.
inline constexpr int fallbackKcalGoal = 2200;

TodaySummary summarizeToday(Store &store, const Settings &settings, const QDate &today, int streak);

// Flips the row's done flag in the Store's cached week and tells the Store.
// False when the row is gone (the week was reloaded since).
bool toggleTodayRow(Store &store, const QDate &today, int itemId);

} // namespace ovrin
