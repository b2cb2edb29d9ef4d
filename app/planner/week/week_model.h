#pragma once

// What the week page shows, worked out from the journal without a screen: the
// week's counts against last week, the day strip's labels and the day card's
// texts, and the two side cards of the selected day. The page builds these on
// every rebuild and only paints them.

#include "journal/grammar/food.h"
#include "journal/grammar/training.h"
#include "journal/rows/model.h"
#include "kit/text/text_value.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace ovrin {

class Store;

// A share of to-dos done as a whole percentage, halves away from zero: 199 of 200 is 100.
int percentDone(const Counts &counts);
// The cheer for a percentage: one per quarter, "Perfect day." only at 100.
QString cheerFor(int percent);

// The shown week against the one before it.
struct WeekTally
{
    WeekId id;
    std::array<Counts, 7> days;
    std::array<Counts, 7> lastWeek;
    int done = 0;
    // Last week's done over as many days as this week has had so far: up to
    // today's weekday when the shown week is today's, else all seven.
    int doneLastWeekSoFar = 0;
    int vsLastWeek() const { return done - doneLastWeekSoFar; }
};
WeekTally tallyWeek(Store &store, const QDate &shown, const QDate &today);

// "week 9 of 52", with " · 2025" when the week's year is not today's.
QString weekNumberLine(const WeekId &id, const QDate &today);
// The compact header's "+2 vs last week" / "-3 vs last week" and its colour.
QString signedVsLastWeek(int difference);
QColor vsLastWeekColor(int difference);

// A day of the strip: trained when its training text is not blank and not a
// lone rest word.
bool gymDay(const Day &day);
QString dayButtonLabel(const Day &day, const Counts &counts, bool isToday);
// The left edge of last week's marker on a progress strip `width` wide.
double lastWeekMarkerX(double width, int lastWeekPercent);

// The day card's title and subtitle; the banner only when every to-do is done.
QString dayCardTitle(const QDate &date, const QDate &today);
QString dayCardSubtitle(const Counts &counts);
bool allDone(const Counts &counts);

// Where a side card's fill stands: `level` of the card's width (may exceed 1
// before clamping), and the goal flag's place when there is one.
struct Gauge
{
    double level = 0;
    std::optional<double> goal;
};
inline constexpr double gaugeGoal = 0.84;

struct TrainingCardModel
{
    enum class Kind { empty, rest, session, reading }; // reading: the day is still being read
    struct Row
    {
        QString name;
        int done = 0;
        int total = 0;
        bool pills = false; // timed or with sets
    };
    Kind kind = Kind::empty;
    QString title;
    QList<Row> rows; // the first three exercises
    QString footer;  // empty: no footer
    Gauge gauge;
    bool allDone = false;
};
// `session` is what the training reads as, none while it is still being read.
TrainingCardModel trainingCard(const Day &day, const Session *session);

struct FoodCardModel
{
    struct Row
    {
        QString title;
        qint64 kcal = 0;
    };
    bool empty = true;
    bool reading = false; // the day's food is still being read
    QString kcal;   // "1,840 kcal"
    QList<Row> rows; // the first three meals by meal order
    QString pill;   // "360 left" / "12 over"
    Gauge gauge;
    QColor fill;
};
// `goal` is the setting as it stands; a goal below 1 fills the card with no flag.
// `food` is what the day's food reads as, none while it is still being read.
FoodCardModel foodCard(const Day &day, const FoodDay *food, int goal);

// The week note's binding to Week.text. Edits go to the journal unless an
// input method is composing. Text that changes under the field (a pull) is
// merged with what the field holds, against what the field last gave the
// journal, so nothing typed is lost and the next keystroke never writes the
// older text back.
class WeekNote
{
public:
    // Text for the field in place of its own, with the changes that make it of the
    // field's, so that the caret and the undo steps keep their places in it.
    struct Shown
    {
        QString text;
        std::vector<TextSplice> changes;
    };

    WeekNote(Store &store, const WeekId &id);
    const WeekId &week() const { return id; }
    QString text() const;
    // The text the field should show instead, when the journal's changed meanwhile.
    // `caret`: where the field's caret stands, where what came stays after it.
    std::optional<Shown> edited(const QString &text, bool composing, int caret = -1);
    // The text the field should show now, when it should change; none while composing.
    std::optional<Shown> refreshed(const QString &shown, bool composing, int caret = -1);

private:
    std::optional<Shown> follow(const QString &shown, int caret);

    Store &store;
    WeekId id;
    QString given; // the journal's text when the field and it last agreed
};

} // namespace ovrin
