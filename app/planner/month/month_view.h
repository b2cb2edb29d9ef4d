#pragma once

#include "kit/controls/layer_switch.h"
#include "kit/controls/seg.h"
#include "planner/content_page.h"
#include "planner/month/month_grid.h"
#include "planner/month/month_model.h"
#include "planner/month/month_stats.h"
#include "planner/month/month_wide.h"

#include <QPointer>
#include <QWidget>
#include <vector>

namespace ovrin {

class DayPeek;
class LayerStats;
class LayerSwitch;
class MonthArea;
class MonthGrid;
class MonthTitle;
class MonthWideGrid;
class Pager;
class StatPill;
class SwipeStep;
class TextLabel;
class WideTicks;

// The page of the month that holds Nav's date: a header with the month's
// ticks and the pager, the layer and the month's figures, the days as a grid
// for the layer and the selected day's peek. In a compact window it takes a
// smaller header, a combined layer and figures box, and steps by a fling.
// Parsed days come from the cache, so rebuilding the same month parses only
// the days whose text changed. Rebuilds run once the event that asked for
// them is done, so a click never deletes the widget it is delivered to.
class MonthView : public ContentPage
{
public:
    MonthView(ShellContext &context, DayParseCache &cache, bool peek = true, QWidget *parent = nullptr);

    bool isCompact() const { return builtCompact; }
    const MonthSummary &summary() const { return sums; }
    MonthGrid *grid() const { return smallGrid; }
    MonthWideGrid *wideGrid() const { return bigGrid; }
    MonthArea *area() const { return gridArea; }
    DayPeek *peek() const { return peekPanel; }
    WideTicks *ticks() const { return tickRow; }
    TextLabel *dayText() const { return dayLabel; }
    Pager *pager() const { return monthPager; }
    MonthTitle *title() const { return titleWidget; }
    LayerSwitch *layerSwitch() const { return layers; }
    LayerStats *layerStats() const { return stats; }
    SwipeStep *swipe() const { return swiper; }
    const std::vector<StatPill *> &pills() const { return pillList; }

    // The pager's and the swipe's step.
    void goMonth(int step);

protected:
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void build() override;
    void buildPage();
    // Another month in the wide page's own widgets; false when the page is built anew.
    bool stepInPlace();
    QWidget *header(const QDate &today, int days);
    QWidget *smallHeader();

    ShellContext &context;
    DayParseCache &cache;
    bool withPeek;
    bool builtCompact = false;
    MonthSummary sums;
    QPointer<MonthGrid> smallGrid;
    QPointer<MonthWideGrid> bigGrid;
    QPointer<LayerSwitch> layers;
    QPointer<LayerStats> stats;
    MonthArea *gridArea = nullptr;
    DayPeek *peekPanel = nullptr;
    WideTicks *tickRow = nullptr;
    TextLabel *dayLabel = nullptr;
    Pager *monthPager = nullptr;
    MonthTitle *titleWidget = nullptr;
    SwipeStep *swiper = nullptr;
    std::vector<StatPill *> pillList;
    // What the last build was made for: a step keeps its widgets only while these stay.
    QDate builtToday;
    Layer builtLayer = Layer::todos;
    int builtGoal = 0;
    bool retextNeeded = false;
};

} // namespace ovrin
