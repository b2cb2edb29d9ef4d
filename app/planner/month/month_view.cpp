/*
 * Builds the month page and, where it can, updates it in place when only the date moves. build()
 * first tries stepInPlace(), which keeps the wide page's widgets and refreshes the title, ticks,
 * day text, stat pills, both grids and the peek. A change of compact form, language, today, layer
 * or kcal goal, or a missing widget, falls back to buildPage(), which records those inputs for the
 * next comparison and builds a new column. The layer controls and the grids are created once and
 * kept across builds, while header parts, pills and the grid area are made anew each time. Month
 * steps from the pager and the swipe go through goMonth into the navigation's date.
 */
#include "planner/month/month_view.h"

#include "core/clock.h"
#include "journal/settings/settings.h"
#include "kit/controls/page_header.h"
#include "kit/controls/pager.h"
#include "kit/controls/pills.h"
#include "kit/controls/press.h"
#include "kit/controls/seg.h"
#include "kit/fold.h"
#include "kit/palette.h"
#include "kit/pictures/date_sticker.h"
#include "kit/text/i18n.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "planner/month/day_peek.h"
#include "planner/month/month_area.h"
#include "planner/month/month_grid.h"
#include "planner/month/month_header.h"
#include "planner/month/month_stats.h"
#include "planner/month/month_wide.h"
#include "planner/swipe_step.h"
#include "planner/year/year_stats.h"
#include "planner/year/year_wrap.h"

#include <QEvent>
#include <QHBoxLayout>
#include <exception>

namespace ovrin {

namespace {

const QColor stickerHighlight = palette::violet;

// The ticks scaled into the free width, then the day text.
class TicksRow : public QWidget
{
public:
    TicksRow(WideTicks *ticks, TextLabel *text) : ticks(ticks), text(text)
    {
        ticks->setParent(this);
        text->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QSize a = ticks->sizeHint(), b = text->sizeHint();
        // Ticks and text side by side with a 10 px gap, as tall as the taller of the two.
        return QSize(a.width() + 10 + b.width(), std::max(a.height(), b.height()));
    }
    // The minimum leaves room only for the text and gap, so the ticks are what give way when width
    // runs short.
    QSize minimumSizeHint() const override { return QSize(text->sizeHint().width() + 10, sizeHint().height()); }

protected:
    bool event(QEvent *e) override
    {
        // A new month's text or tick count: placed again, and the row's own size follows.
        if (e->type() == QEvent::LayoutRequest) {
            place();
            updateGeometry();
        }
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        const QSize b = text->sizeHint();
        // Ticks take their preferred width up to what remains after the text and gap, down to
        // zero; a row 300 wide with text 80 wide gives at most 210 px of ticks, and the text
        // follows them.
        const int tw = std::min(ticks->sizeHint().width(), std::max(0, width() - 10 - b.width()));
        const int h = height();
        ticks->setGeometry(0, (h - ticks->sizeHint().height()) / 2, tw, ticks->sizeHint().height());
        text->setGeometry(tw + 10, (h - b.height()) / 2, b.width(), b.height());
    }

    WideTicks *ticks;
    TextLabel *text;
};

// The compact title beside its trends button, tops aligned.
class TitleRow : public QWidget
{
public:
    // button may be null when the strip beside the cut-out shows it; the title then takes the
    // whole width.
    TitleRow(QWidget *title, QWidget *button) : title(title), button(button)
    {
        title->setParent(this);
        if (button)
            button->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QSize a = title->sizeHint(), b = button ? button->sizeHint() : QSize();
        return QSize(a.width() + gap + b.width(), std::max(a.height(), b.height()));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const QSize b = button ? button->sizeHint() : QSize(0, 0);
        // The title gets the width left of the button and gap, never negative, at its own height;
        // the button sits at the right edge, tops aligned.
        title->setGeometry(0, 0, std::max(0, width() - b.width() - (button ? gap : 0)), title->sizeHint().height());
        if (button)
            button->setGeometry(width() - b.width(), 0, b.width(), b.height());
    }

private:
    // Keeps a title that fills its width clear of the button.
    static constexpr int gap = 8;
    QWidget *title;
    QWidget *button;
};

} // namespace

MonthView::MonthView(ShellContext &c, DayParseCache &parseCache, bool peek, QWidget *parent)
    : ContentPage(parent), context(c), cache(parseCache), withPeek(peek)
{
    build();
}

void MonthView::resizeEvent(QResizeEvent *e)
{
    ContentPage::resizeEvent(e);
    // The compact form follows the window's width.
    if (compact(this) != builtCompact)
        rebuild();
}

void MonthView::goMonth(int step)
{
    Nav &nav = context.nav;
    // goMonthTarget gives the 1st of the month step months away, or today when that is today's
    // month.
    nav.setDate(goMonthTarget(nav.date(), step, nav.clock().today()));
}

void MonthView::changeEvent(QEvent *e)
{
    // A new language needs every text made again, so the next build skips the in-place step.
    if (e->type() == QEvent::LanguageChange)
        retextNeeded = true;
    ContentPage::changeEvent(e);
}

bool MonthView::stepInPlace()
{
    Nav &nav = context.nav;
    const QDate today = nav.clock().today();
    const QDate date = nav.date();
    // In-place stepping is only for a page built wide with the same language, today, layer and
    // kcal goal, with every widget it updates still alive and three pills; anything else returns
    // false for a full build.
    if (retextNeeded || compact(this) || builtCompact || !gridArea || !bigGrid || !smallGrid || !titleWidget ||
        !tickRow || !dayLabel || pillList.size() != 3 || today != builtToday || nav.layer() != builtLayer ||
        kcalGoalOf(context.settings.kcalGoal) != builtGoal)
        return false;
    DayReader reader(context.store, &cache);
    sums = summarize(reader, date.year(), date.month());
    // Wide wording, since a page stepped in place was built wide.
    const QList<StatText> figures = monthStats(sums, false);
    titleWidget->setRuns(titleRuns(monthYear(QDate(date.year(), date.month(), 1)), date.year()));
    tickRow->set(sums.days, currentTick(date.year(), date.month(), today));
    dayLabel->setText(headerDayText(date.year(), date.month(), today));
    for (size_t i = 0; i < pillList.size(); ++i) {
        pillList[i]->setValue(figures[qsizetype(i)].value);
        pillList[i]->setCaption(figures[qsizetype(i)].caption);
    }
    smallGrid->setMonth(date, date, builtLayer, builtGoal);
    bigGrid->setMonth(date, date, builtLayer, builtGoal);
    if (withPeek) {
        // A new peek for the new date replaces the old one in the grid area.
        peekPanel = new DayPeek(context.store, nav, date, today, builtGoal, &cache);
        gridArea->setPeek(peekPanel);
    }
    return true;
}

void MonthView::build()
{
    try {
        // A step to another month changes the header's texts, the figures, the grid
        // and the peek; the rest of the page stays as it is, and is not painted again.
        if (stepInPlace())
            return;
        buildPage();
    } catch (const std::exception &e) {
        // A journal that cannot be read leaves the page as it was; the
        // database's own error is all there is to tell.
        qWarning("month: %s", e.what());
    }
}

QWidget *MonthView::header(const QDate &today, int days)
{
    const QDate &date = context.nav.date();
    auto *sticker = new DateSticker(today, 4, stickerHighlight);
    sticker->setClock(&context.nav.clock());
    titleWidget = new MonthTitle(titleRuns(monthYear(QDate(date.year(), date.month(), 1)), date.year()), h1Style());
    tickRow = new WideTicks(days, currentTick(date.year(), date.month(), today));
    dayLabel = new TextLabel(headerDayText(date.year(), date.month(), today), t(14, 700, palette::muted));
    dayLabel->setOptions({.wrap = false});
    // Previous, today and next; the middle button goes to the today captured at this build, not to
    // the date of a later press.
    monthPager = new Pager(
        QStringLiteral("month"), [this] { goMonth(-1); }, [this, today] { context.nav.setDate(today); },
        [this] { goMonth(1); });
    return new PageHeader(sticker, titleWidget, {new TicksRow(tickRow, dayLabel)}, {monthPager});
}

QWidget *MonthView::smallHeader()
{
    const QDate &date = context.nav.date();
    titleWidget = new MonthTitle(titleRuns(monthYear(QDate(date.year(), date.month(), 1)), date.year()), t(34, 800).withHeight(1.0).withSpacing(-1.0));
    // With a side strip the trends button moves into a StripAccessory on the title, and TitleRow
    // gets no button.
    const bool strip = sideStrip(this) != nullptr;
    Press *button = trendsButton(context.nav, strip);
    if (strip) {
        // The strip beside the cut-out shows the button; the row keeps the title alone.
        new StripAccessory(button, titleWidget);
        button = nullptr;
    }
    return besideStatus(this, new TitleRow(titleWidget, button));
}

void MonthView::buildPage()
{
    Nav &nav = context.nav;
    const QDate today = nav.clock().today();
    const QDate date = nav.date();
    const Layer layer = nav.layer();
    const int goal = kcalGoalOf(context.settings.kcalGoal);
    const bool small = compact(this);
    // The inputs the page is built from, which stepInPlace compares before reusing it.
    builtCompact = small;
    builtToday = today;
    builtLayer = layer;
    builtGoal = goal;
    retextNeeded = false;
    // What the last build made goes with its content.
    gridArea = nullptr;
    peekPanel = nullptr;
    tickRow = nullptr;
    dayLabel = nullptr;
    monthPager = nullptr;
    titleWidget = nullptr;
    swiper = nullptr;

    DayReader reader(context.store, &cache);
    sums = summarize(reader, date.year(), date.month());
    const QList<StatText> figures = monthStats(sums, small);

    auto *column = new Column;
    const double gap = small ? 16 : 24;
    column->add(small ? smallHeader() : header(today, sums.days));
    column->gap(gap);

    // Only the wide form fills pillList, so a compact page leaves it empty and stepInPlace refuses
    // it.
    pillList.clear();
    // A layer chosen in either control goes to navigation on the current screen with no date;
    // neither control changes its own layer until setLayer is called here.
    auto onLayer = [&nav](Layer l) { nav.go(nav.screen(), std::nullopt, l); };
    if (small) {
        // The compact switch is created once and kept, like the wide one, and gets the current
        // layer and figures on each build.
        if (!stats)
            stats = new LayerStats(layer, onLayer);
        stats->setLayer(layer);
        stats->setStats(figures);
        column->add(stats);
    } else {
        // The switch outlives rebuilds so that its thumb slides to the new layer.
        if (!layers)
            layers = new LayerSwitch(layer, onLayer);
        layers->setLayer(layer);
        // Pill fills and text colours by index, in the order monthStats returns its three figures.
        const QColor fills[] = {palette::white, palette::orange, palette::mint};
        const QColor colors[] = {palette::deepViolet, palette::ink, palette::ink};
        std::vector<QWidget *> pillWidgets;
        for (int i = 0; i < 3; ++i) {
            auto *pill = new StatPill(figures[i].value, figures[i].caption, fills[i], colors[i], false);
            pillList.push_back(pill);
            pillWidgets.push_back(pill);
        }
        column->add(new WrapRow({layers, new WrapRow(pillWidgets, 8, 8)}, 8, 8, true));
    }
    column->gap(gap);

    // The grids outlive rebuilds so that a new layer swaps their chips.
    const auto pick = [&nav](const QDate &d) { nav.setDate(d); };
    if (!smallGrid)
        smallGrid = new MonthGrid(context.store, nav.clock(), pick, &cache);
    smallGrid->setMonth(date, date, layer, goal);
    QWidget *smallPart = smallGrid;
    swiper = nullptr;
    if (small) {
        // In compact form the small grid sits in a SwipeStep whose steps go through goMonth, the
        // same path as the pager.
        swiper = new SwipeStep([this](int step) { goMonth(step); }, smallGrid, true);
        smallPart = swiper;
    } else {
        // The wide grid is made only when a page is built wide, so a page built compact from the
        // start has none until it first goes wide.
        if (!bigGrid)
            bigGrid = new MonthWideGrid(context.store, nav.clock(), pick, &cache);
        bigGrid->setMonth(date, date, layer, goal);
    }
    // Each build makes a new peek for the current date, or none when the page was made without
    // one.
    peekPanel = withPeek ? new DayPeek(context.store, nav, date, today, goal, &cache) : nullptr;
    // A wide page hands MonthArea both grids; a compact one passes no wide grid.
    gridArea = new MonthArea(smallPart, small ? nullptr : bigGrid.data(), peekPanel, small);
    column->add(gridArea);
    setContent(column);
}

} // namespace ovrin
