#pragma once

#include "kit/controls/layer_switch.h"
#include "kit/controls/seg.h"
#include "planner/content_page.h"
#include "planner/year/year_model.h"

#include <QPointer>
#include <QWidget>
#include <vector>

namespace ovrin {

class MonthCard;
class Pager;
class StatPill;
class TextLabel;
class YearBar;

// The twelve month cards of a year, four, three or two to a row by width.
class YearGrid : public QWidget
{
public:
    static constexpr double gap = 14;
    static int columnsFor(double width);
    static double cardWidthFor(double width);

    explicit YearGrid(std::vector<MonthCard *> cards, QWidget *parent = nullptr);
    MonthCard *card(int month) const { return cards[month - 1]; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    std::vector<MonthCard *> cards;
};

// The page of the year shown by Nav: the year's bar and figures for the
// chosen layer, and a card per month whose days open on a click. The
// statistics come from the cache, so a rebuild that changes only the layer
// or the width walks no journal. Rebuilds run once the event that asked for
// them is done, so a click never deletes the widget it is delivered to.
class YearView : public ContentPage
{
public:
    YearView(ShellContext &context, YearStatsCache &cache, QWidget *parent = nullptr);

    int year() const { return shownYear; }
    MonthCard *card(int month) const;
    YearBar *bar() const { return yearBar; }
    TextLabel *dayOfLabel() const { return dayOf; }
    Pager *pager() const { return yearPager; }
    LayerSwitch *layerSwitch() const { return layers; }
    const std::vector<StatPill *> &pills() const { return pillList; }

private:
    void build() override;
    void buildPage();

    ShellContext &context;
    YearStatsCache &cache;
    int shownYear = 0;
    YearGrid *grid = nullptr;
    YearBar *yearBar = nullptr;
    TextLabel *dayOf = nullptr;
    Pager *yearPager = nullptr;
    QPointer<LayerSwitch> layers;
    std::vector<StatPill *> pillList;
};

} // namespace ovrin
