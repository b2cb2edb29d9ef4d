/*
 * Lays out the year page. YearGrid places the twelve month cards in two to four columns by width.
 * YearView::buildPage assembles the header, layer switch, figure pills, grid and legend from the
 * cached YearStats for the year and layer that Nav holds. Navigation runs through callbacks into
 * Nav: the pager steps a year, the switch changes layer, a card opens its month and a day opens
 * the layer's day page. build wraps buildPage, so a journal read error is only logged.
 */
#include "planner/year/year_view.h"

#include "core/clock.h"
#include "journal/settings/settings.h"
#include "kit/controls/page_header.h"
#include "kit/controls/pager.h"
#include "kit/controls/pills.h"
#include "kit/controls/seg.h"
#include "kit/kit_accessibility.h"
#include "kit/palette.h"
#include "kit/pictures/date_sticker.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "planner/year/year_bar.h"
#include "planner/year/year_card.h"
#include "planner/year/year_wrap.h"

#include <QEvent>
#include <QHBoxLayout>
#include <cmath>
#include <exception>

namespace ovrin {

namespace {

constexpr double sectionGap = 24;
const QColor stickerHighlight = palette::violet;

} // namespace

int YearGrid::columnsFor(double width)
{
    // A width of 820 or more gives 4 columns, 580 to 819 gives 3, and anything narrower gives 2.
    return width >= 820 ? 4 : width >= 580 ? 3 : 2;
}

double YearGrid::cardWidthFor(double width)
{
    const int columns = columnsFor(width);
    // The gaps between columns are taken out before the width is shared: width 900 gives (900 − 3
    // × 14) / 4 = 214.5.
    return (width - (columns - 1) * gap) / columns;
}

YearGrid::YearGrid(std::vector<MonthCard *> c, QWidget *parent) : QWidget(parent), cards(std::move(c))
{
    for (MonthCard *card : cards)
        card->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Height-for-width lets the layout give the grid as many rows as its width needs.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize YearGrid::sizeHint() const
{
    return QSize(820, heightForWidth(820));
}

int YearGrid::heightForWidth(int width) const
{
    // This is ceiling division: 12 cards make 4 rows at 3 columns and 3 rows at 4 columns.
    const int rows = (int(cards.size()) + columnsFor(width) - 1) / columnsFor(width);
    const QMarginsF b = MonthCard::bleed();
    // The bleed above and below is added, giving room for card edges drawn beyond the rows.
    return int(std::ceil(b.top() + rows * MonthCard::cardHeight() + (rows - 1) * gap + b.bottom()));
}

void YearGrid::resizeEvent(QResizeEvent *)
{
    const int columns = columnsFor(width());
    const double w = cardWidthFor(width());
    const QMarginsF b = MonthCard::bleed();
    for (size_t i = 0; i < cards.size(); ++i) {
        const int column = int(i) % columns, row = int(i) / columns;
        const QRectF card(column * (w + gap), b.top() + row * (MonthCard::cardHeight() + gap), w,
                          MonthCard::cardHeight());
        // Each card's widget grows by the bleed around its laid-out rectangle. Neighbouring
        // widgets overlap, while the card bodies keep the gap between them.
        cards[i]->setGeometry(card.marginsAdded(b).toAlignedRect());
    }
}

YearView::YearView(ShellContext &c, YearStatsCache &statsCache, QWidget *parent)
    : ContentPage(parent), context(c), cache(statsCache)
{
    build();
}

MonthCard *YearView::card(int month) const
{
    return grid ? grid->card(month) : nullptr;
}

void YearView::build()
{
    try {
        buildPage();
    } catch (const std::exception &e) {
        // A journal that cannot be read leaves the page as it was; the
        // database's own error is all there is to tell.
        qWarning("year: %s", e.what());
    }
}

void YearView::buildPage()
{
    Nav &nav = context.nav;
    // The year, layer and goal are read afresh on every build; the cache keeps repeated builds for
    // the same year and goal from walking the journal.
    const QDate today = nav.clock().today();
    shownYear = nav.date().year();
    const Layer layer = nav.layer();
    const int goal = kcalGoalOf(context.settings.kcalGoal);
    const YearStats &stats = cache.stats(context.store, shownYear, goal);

    auto *column = new Column;

    // Header: today's sticker, the year, how far it has gone, and the pager.
    auto *sticker = new DateSticker(today, -3, stickerHighlight);
    sticker->setClock(&nav.clock());
    auto *title = new TextLabel(QString::number(shownYear), h1Style());
    announceAsHeading(title);
    const int days = daysInYear(shownYear);
    const int elapsed = elapsedDays(shownYear, today);
    auto *progress = new QWidget;
    auto *progressRow = new QHBoxLayout(progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(10);
    // This is the fraction of the year gone: 73 of 365 days gives 0.2.
    yearBar = new YearBar(double(elapsed) / days);
    dayOf = new TextLabel(l10n().yearDayOf(elapsed, days), t(14, 700, palette::muted));
    dayOf->setOptions({.wrap = false});
    progressRow->addWidget(yearBar, 1);
    progressRow->addWidget(dayOf);
    progressRow->addStretch(0);
    // The callbacks hold nav by reference and step one year back, go to today, or step one year
    // on.
    yearPager = new Pager(
        QStringLiteral("year"), [&nav] { nav.setDate(yearStep(nav.date(), -1)); }, [&nav] { nav.today(); },
        [&nav] { nav.setDate(yearStep(nav.date(), 1)); });
    column->add(new PageHeader(sticker, title, {progress}, {yearPager}));
    column->gap(sectionGap);

    // The layer switch and the year's figures for the layer.
    // The switch outlives rebuilds so that its thumb slides to the new layer.
    if (!layers)
        layers = new LayerSwitch(layer, [&nav](Layer l) { nav.go(Screen::year, std::nullopt, l); });
    // setLayer also runs on a switch kept from an earlier build, so it matches Nav.
    layers->setLayer(layer);
    // pillList is refilled with this build's pills, so pills() returns the current set.
    pillList.clear();
    std::vector<QWidget *> pillWidgets;
    for (const YearPill &pill : yearPills(stats, layer)) {
        auto *w = new StatPill(pill.value, pill.caption, pill.fill, pill.color, false, pill.captionColor);
        pillList.push_back(w);
        pillWidgets.push_back(w);
    }
    column->add(new WrapRow({layers, new WrapRow(pillWidgets, 8, 8)}, 8, 8, true));
    // The grid keeps room above its first row for the turned card's corners.
    column->gap(sectionGap - MonthCard::bleed().top());

    std::vector<MonthCard *> cards;
    for (int month = 1; month <= 12; ++month) {
        const QDate first(shownYear, month, 1);
        // Each card's click holds its own 1st of the month. A day click holds the layer at build
        // time and opens that layer's page.
        cards.push_back(new MonthCard(
            stats, month, layer, today, [&nav, first] { nav.go(Screen::month, first); },
            [&nav, layer](const QDate &d) { nav.go(dayScreen(layer), d); }));
    }
    grid = new YearGrid(cards);
    column->add(grid);
    column->gap(sectionGap);
    column->add(makeYearLegend(layer));
    setContent(column);
}

} // namespace ovrin
