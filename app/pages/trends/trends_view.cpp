/*
 * Builds the trends page: a header over four cards for tasks done, training, food and topics. The
 * constructor makes the column, a placeholder header and the four card bodies once; build reads
 * the weeks from the store, swaps in a fresh header and feeds each card. resizeEvent asks for a
 * rebuild whenever the compact layout is crossed. The wide header carries a pager that moves
 * twelve weeks at a time, the compact one a back link to the month.
 */
#include "pages/trends/trends_view.h"

#include "core/clock.h"
#include "journal/rows/model.h"
#include "journal/settings/settings.h"
#include "kit/controls/page_back.h"
#include "kit/controls/page_header.h"
#include "kit/controls/pager.h"
#include "kit/fold.h"
#include "kit/kit_accessibility.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "pages/trends/trend_done.h"
#include "pages/trends/trend_figures.h"
#include "pages/trends/trend_food.h"
#include "pages/trends/trend_topics.h"
#include "pages/trends/trend_training.h"
#include "pages/trends/trend_weeks.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <exception>

namespace ovrin {

namespace {

constexpr int pageDays = 84;
constexpr double cardGap = 22;
constexpr double headerGap = 24;

} // namespace

TrendsView::TrendsView(ShellContext &c, QWidget *parent) : ContentPage(parent), context(c)
{
    column = new TrendColumn;
    setContent(column);
    header = new QWidget;
    column->add(header);
    doneBars = new DoneBars(context.nav);
    trainingWeeks = new TrainingWeeks(context.nav);
    foodWeeks = new FoodWeeks(context.nav);
    topicsCard = new Topics;
    QWidget *bodies[4] = {doneBars, trainingWeeks, foodWeeks, topicsCard};
    for (int i = 0; i < 4; ++i) {
        cards[i] = new TrendCard({}, bodies[i]);
        // The first card sits headerGap below the header, the others cardGap apart.
        column->add(cards[i], i == 0 ? headerGap : cardGap);
    }
    compactLayout = compact(this);
    build();
}

void TrendsView::resizeEvent(QResizeEvent *e)
{
    ContentPage::resizeEvent(e);
    // Only a change between compact and wide rebuilds; other resizes leave the cards to lay
    // themselves out.
    if (compact(this) != compactLayout)
        rebuild();
}

QWidget *TrendsView::makeHeader(const QString &subtitleText)
{
    Nav &nav = context.nav;
    // Both are reset so the accessors return null for whichever header is not built.
    weekPager = nullptr;
    back = nullptr;
    if (!compactLayout) {
        auto *title = new TextLabel(l10n().trendsTitle(), h1Style());
        announceAsHeading(title);
        subtitleLabel = new TextLabel(subtitleText, t(14, 700, palette::muted));
        subtitleLabel->setOptions({.wrap = true});
        // The arrows move Nav's date by 84 days, twelve weeks, and the middle one returns to
        // today.
        weekPager = new Pager(
            QStringLiteral("twelveWeeks"), [&nav] { nav.setDate(addDays(nav.date(), -pageDays)); },
            [&nav] { nav.today(); }, [&nav] { nav.setDate(addDays(nav.date(), pageDays)); });
        return new PageHeader(nullptr, title, {subtitleLabel}, {weekPager});
    }
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    back = new PageBack(l10n().trendsBackToMonth(), [&nav] { nav.go(Screen::month, nav.date()); });
    layout->addWidget(back, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new TextLabel(l10n().trendsTitle(), t(34, 800).withHeight(1.0).withSpacing(-1));
    announceAsHeading(title);
    subtitleLabel = new TextLabel(subtitleText, t(13, 600, palette::muted));
    subtitleLabel->setOptions({.wrap = true});
    title->setOptions({.wrap = true});
    texts->addWidget(title);
    texts->addWidget(subtitleLabel);
    layout->addLayout(texts, 1);
    return besideStatus(this, row);
}

void TrendsView::build()
{
    try {
        // Read again here so a build follows the layout at the moment it runs.
        compactLayout = compact(this);
        const QDate today = context.nav.clock().today();
        const QList<TrendWeek> weeks = trendWeeks(context.store, context.nav.date());
        const auto topics = topTopics(weeks);

        QWidget *fresh = makeHeader(trendsSubtitle(weeks, today));
        // The new header takes the old one's place in the column and is kept for the next swap.
        column->replace(header, fresh);
        header = fresh;

        const QString titles[4] = {l10n().trendsDonePerWeek(), l10n().trendsTrainingPerWeek(),
                                   l10n().trendsFoodPerWeek(), l10n().trendsTopics()};
        for (int i = 0; i < 4; ++i) {
            cards[i]->setTitle(titles[i]);
            cards[i]->setCompact(compactLayout);
        }
        // All four cards get the same weeks read above.
        doneBars->setWeeks(weeks, compactLayout);
        trainingWeeks->setWeeks(weeks, today, compactLayout);
        foodWeeks->setWeeks(weeks, context.settings, compactLayout);
        topicsCard->setTopics(weeks, topics, compactLayout);
        updateGeometry();
    } catch (const std::exception &e) {
        // A journal that cannot be read leaves the page as it was; the
        // database's own error is all there is to tell.
        qWarning("trends: %s", e.what());
    }
}

} // namespace ovrin
