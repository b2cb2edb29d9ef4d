#pragma once

// The week strip's rules: what a day cell shows, the progress note under the
// grid, and the two-tap pick of compact compare mode.

#include "journal/grammar/training.h"
#include "journal/rows/model.h"

#include <QDate>
#include <QString>
#include <optional>
#include <utility>

namespace ovrin {

class Store;

enum class CellKind { none, gym, light, planned, rest };

struct DayCell
{
    CellKind kind = CellKind::none;
    QString letter; // one upper-case character, "–" for rest, or ""
    bool operator==(const DayCell &) const = default;
};

// `session` is what the day's training reads as (Store::session()), none while it
// is still being read: the cell then shows that something comes.
DayCell dayCell(const Day &day, const Session *session);

// Today's first set against the last time in the three weeks before that the
// same exercise (same name, case included) had a set.
std::optional<QString> progressNote(Store &store, const QDate &date, const Session &session);

// Compact compare mode: the first tap picks a day, a tap on it again drops
// it, a tap on another day gives the pair to compare.
class ComparePick
{
public:
    bool comparing() const { return on; }
    const std::optional<QDate> &first() const { return picked; }
    void toggle();
    std::optional<std::pair<QDate, QDate>> tap(const QDate &date);
    void end() { on = false; }

private:
    bool on = false;
    std::optional<QDate> picked;
};

} // namespace ovrin
