/*
 * Builds the food page's header widgets afresh on each build() call, in one of two layouts. The
 * compact one puts the day tile, a column of texts, the kcal figure and bar, and the quick button
 * in one row; the wide one has a back key to the week above a PageHeader with a date sticker,
 * title, bar row and pager. Each build stores the new line, bar and quick button in QPointers,
 * which turn null once those widgets are deleted, and records the bar's fraction so that the next
 * build's bar begins from it.
 */
#include "pages/food/food_header.h"

#include "core/clock.h"
#include "journal/rows/model.h"
#include "kit/controls/page_header.h"
#include "kit/controls/pager.h"
#include "kit/controls/press.h"
#include "kit/fold.h"
#include "kit/kit_accessibility.h"
#include "kit/palette.h"
#include "kit/pictures/date_sticker.h"
#include "kit/pictures/svg_icon.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/i18n.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "pages/food/food_model.h"
#include "pages/food/kcal_bar.h"
#include "planner/day_tile.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ovrin {

namespace {

// One colour for the day tile, the date sticker and the tile's layer.
const QColor foodColor = palette::mint;

// "2,140 kcal": the figure, then the unit in a lighter grey; "…" for a day still being read.
QWidget *kcalFigure(std::optional<qint64> kcal, const TextStyle &style)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // No kcal value shows the ellipsis instead of a number.
    auto *figure = new TextLabel(kcal ? number(*kcal) : QStringLiteral("…"), style);
    figure->setOptions({.wrap = false, .shrinkToFit = true});
    auto *unit = new TextLabel(l10n().foodKcalUnit(), style.withSize(style.size * 0.5).withColor(palette::faded));
    unit->setOptions({.wrap = false, .shrinkToFit = true});
    // Both labels sit on the bottom edge so the smaller unit lines up under the large figure; the
    // stretch pushes the pair to the left.
    h->addWidget(figure, 0, Qt::AlignBottom);
    h->addWidget(unit, 0, Qt::AlignBottom);
    h->addStretch(1);
    return w;
}

// Lays out the given widgets in a vertical column with no margins; the layout takes them into the
// new widget.
QWidget *stack(const std::vector<QWidget *> &widgets, int spacing)
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    for (QWidget *child : widgets)
        v->addWidget(child);
    return w;
}

} // namespace

QWidget *foodDateTile(ShellContext &context, const QDate &date, int goal)
{
    (void)date; // the tile follows Nav's date itself
    // The date argument goes unused: the tile receives the nav and follows its date.
    return new DayTile(context.store, context.nav, goal, Layer::food, foodColor, 4);
}

FoodHeader::FoodHeader(ShellContext &c, QWidget *p, std::function<void()> open)
    : context(c), page(p), openSheet(std::move(open))
{
}

QWidget *FoodHeader::build(const FoodDay &day, int goal, bool isPending, bool compactHeader, bool reading)
{
    Nav &nav = context.nav;
    const QDate date = nav.date();
    food::Header figures = food::header(day.kcal, goal, day.unknownKcal, compactHeader);
    // While reading, the bar is empty and the line shows the reading text; kcal becomes none so
    // the figure shows the ellipsis.
    if (reading)
        figures = {.fraction = 0, .over = false, .line = l10n().dayReading()};
    const std::optional<qint64> kcal = reading ? std::nullopt : std::optional(day.kcal);
    auto *eyebrow = new TextLabel(food::eyebrow(date, nav.clock().today()), eyebrowStyle());
    announceAsHeading(eyebrow);
    // The bar is created at the previous build's fraction and then set to the new one; on the
    // first build, or after forget(), it starts at the new fraction itself.
    bar = new KcalBar(shownFraction.value_or(figures.fraction), figures.over);
    bar->set(figures.fraction, figures.over);
    shownFraction = figures.fraction;
    line = new TextLabel(figures.line, t(14, 700, palette::muted));

    if (compactHeader) {
        auto *figure = kcalFigure(kcal, t(40, 800).withHeight(1.0).withSpacing(-1));
        // The column gives way to the tile and the button: its texts wrap.
        for (QWidget *text : {static_cast<QWidget *>(eyebrow), static_cast<QWidget *>(line.data())}) {
            // An Ignored horizontal policy lets the texts shrink below their natural width, and
            // height-for-width lets the layout give them the taller height their wrapped lines
            // need.
            QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            policy.setHeightForWidth(true);
            text->setSizePolicy(policy);
        }
        auto *column = stack({eyebrow, figure, bar, line}, 6);
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(14);
        h->addWidget(foodDateTile(context, date, goal), 0, Qt::AlignTop);
        h->addWidget(column, 1);
        quick = new QuickButton(openSheet, isPending);
        // When sideStrip() reports true for the page, the button is wrapped in a StripAccessory
        // instead of sitting at the row's top.
        if (sideStrip(page))
            h->addWidget(new StripAccessory(quick));
        else
            h->addWidget(quick, 0, Qt::AlignTop);
        return besideStatus(page, row);
    }

    // The back key to the week, above the header.
    auto *backContent = new QWidget;
    auto *bh = new QHBoxLayout(backContent);
    bh->setContentsMargins(0, 0, 0, 0);
    bh->setSpacing(4);
    bh->addWidget(new StrokeIcon(icons::chevronLeft, 18, 2.4, palette::ink));
    auto *range = new TextLabel(rangeLabel(mondayOf(date)), t(14, 800));
    range->setOptions({.wrap = false});
    bh->addWidget(range);
    // The callback reads the nav at press time.
    auto *back = new Press(backContent, [&nav] { nav.go(Screen::week); });
    back->setTooltip(l10n().foodBackToWeek());
    back->setPadding(QMarginsF(10, 6, 14, 6));
    back->setRadius(theme::smallButtonRadius);
    back->setDepth(2);

    auto *sticker = new DateSticker(date, 4, foodColor);
    sticker->setClock(&nav.clock());
    auto *title = stack({eyebrow, kcalFigure(kcal, h1Style())}, 4);
    auto *barRow = new QWidget;
    auto *br = new QHBoxLayout(barRow);
    br->setContentsMargins(0, 0, 0, 0);
    br->setSpacing(12);
    br->addWidget(bar, 0, Qt::AlignVCenter);
    br->addWidget(line, 1, Qt::AlignVCenter);
    std::vector<QWidget *> rows{barRow};
    // The wide header gives the count of items without an estimate a row of its own; the compact
    // one appends it to the line in food::header().
    if (day.unknownKcal > 0)
        rows.push_back(new TextLabel(l10n().foodWithoutEstimate(day.unknownKcal), t(14, 700, palette::muted)));
    // The pager's three actions are previous day, today and next day, each acting on the nav's
    // current date when pressed.
    auto *pager = new Pager(
        QStringLiteral("day"), [&nav] { nav.setDate(addDays(nav.date(), -1)); }, [&nav] { nav.today(); },
        [&nav] { nav.setDate(addDays(nav.date(), 1)); });
    // A new quick button is made on each build in both layouts, so quickKey() always returns the
    // latest one.
    quick = new QuickButton(openSheet, isPending);
    auto *head = new PageHeader(sticker, title, rows, {quick, pager});

    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(back, 0, Qt::AlignLeft);
    v->addWidget(head);
    return w;
}

} // namespace ovrin
