#pragma once

#include "core/json.h"
#include "journal/grammar/food.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace ovrin {

class Clock;
class Timer;

// The meal card editor's rules for turning what its fields hold into items.
// Each row of the editor stands for one item and has a text field (amount and
// name) and a kcal field.
namespace meal {

// What a row's text field starts with: amount and name, no kcal or macros.
QString editText(const FoodItem &item);
// What a row's kcal field starts with: the kcal, or "" without one.
QString kcalText(const FoodItem &item);

// The kcal field read: none when empty, the rounded number when it reads as
// one ("150 kcal", "149.6"), and `unreadable` for anything else.
struct KcalInput
{
    bool unreadable = false;
    std::optional<int> kcal;
};
KcalInput readKcal(const QString &field);

// The items a row yields: none when its text is blank, else the row's own
// item, then one more for each further piece the day would read its text as
// (a whole meal typed on one line). A changed text is parsed again: kcal
// typed in it wins; otherwise an estimated kcal is estimated anew and one the
// user gave is kept. A changed kcal field then replaces the row's own kcal
// (macros follow it, or are estimated when there were none); an emptied one
// drops kcal and macros; an unreadable one is ignored. While an input method
// composes in either field the row keeps its item.
QList<FoodItem> readRow(const FoodItem &item, const QString &text, const QString &kcal, bool composing = false);

// The items the add field's text makes, each estimated on its own: one for
// each piece the day would read the text as; none when it is blank.
QList<FoodItem> newItems(const QString &text);

bool sameItems(const QList<FoodItem> &a, const QList<FoodItem> &b);

// What a commit reports to the page: nothing, a new list of items, or the
// deletion of the meal (an empty list when leaving the editor).
struct Report
{
    std::optional<QList<FoodItem>> items; // none: delete the meal
};
std::optional<Report> commitReport(const QList<FoodItem> &items, const QList<FoodItem> &mealItems, bool leaving);

// What an open editor holds that its meal does not: the add field's text
// and the rows whose fields differ from their item, each with the item's
// texts it was typed over. It is kept while typing so that a crash loses no
// more of it than of a typed row.
struct DraftRow
{
    int at = 0;
    QString was, wasKcal;
    QString text, kcal;
    bool operator==(const DraftRow &) const = default;
};
struct Draft
{
    QString add;
    QList<DraftRow> rows;
    bool empty() const { return add.isEmpty() && rows.isEmpty(); }
};
// None for an empty draft.
std::optional<Json> draftJson(const Draft &draft);
// Whatever of `json` does not read as a draft is left out.
Draft readDraft(const Json &json);
// The item a kept row goes back to: the one at its place while that still
// reads as the row was typed over, else the first that does; -1 when none
// does any more (the text comes back as a new item); none when an item
// already reads as typed, so there is nothing to bring back.
std::optional<int> draftTarget(const DraftRow &row, const QList<FoodItem> &items);

// The delete button's second state: armed by a first click, it goes back
// by itself after four seconds.
class DeleteArm
{
public:
    static constexpr qint64 armedMs = 4000;
    DeleteArm(Clock &clock, std::function<void()> onChange);
    ~DeleteArm();
    void arm();
    void disarm();
    bool armed() const { return on; }

private:
    std::unique_ptr<Timer> timer;
    std::function<void()> onChange;
    bool on = false;
};

} // namespace meal
} // namespace ovrin
