#pragma once

#include "journal/grammar/food.h"
#include "shell/shell_slots.h"

#include <QDate>
#include <QPointer>
#include <functional>
#include <optional>

class QWidget;

namespace ovrin {

class KcalBar;
class QuickButton;
class TextLabel;

// Builds the food page's header: the day's kcal against the goal with its
// bar, the date, the pager and the quick button. It keeps the bar's last
// fill, so that the next build's bar slides from it; forget() starts afresh.
class FoodHeader
{
public:
    // `page` is the food page the header stands on; `openSheet` opens its sheet.
    FoodHeader(ShellContext &context, QWidget *page, std::function<void()> openSheet);

    // `reading`: the day is still being read, and `day` stands empty for it.
    QWidget *build(const FoodDay &day, int goal, bool pending, bool compactHeader, bool reading = false);
    void forget() { shownFraction.reset(); }

    TextLabel *kcalLine() const { return line; }
    QuickButton *quickKey() const { return quick; }
    KcalBar *kcalBar() const { return bar; }

private:
    ShellContext &context;
    QWidget *page;
    std::function<void()> openSheet;
    QPointer<TextLabel> line;
    QPointer<KcalBar> bar;
    QPointer<QuickButton> quick;
    std::optional<double> shownFraction;
};

// The compact header's date tile. A plain sticker stands in for the day
// tile of the planner until it is shared.
QWidget *foodDateTile(ShellContext &context, const QDate &date, int goal);

} // namespace ovrin
