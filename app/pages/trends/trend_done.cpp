#include "pages/trends/trend_done.h"

#include "journal/model.h"
#include "kit/palette.h"
#include "kit/text/i18n.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "kit/wrap.h"
#include "l10n/l10n.h"
#include "shell/nav.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <utility>
#include <cmath>

namespace ovrin {

namespace {

const QColor doneStrong = palette::violet;
const QColor doneLight = palette::brightViolet;
const QColor headingColor = palette::deepViolet;
constexpr int barMs = 300;
constexpr double labelRow = 20;
constexpr double barTop = 10, barBottom = 6; // corner radii of a done bar
// A bar cut short keeps its look wherever it is shown: the cut lies clear of the
// shown part by more than the bottom corners and the pen, and the bar stays tall
// enough that its top corners keep their radius.
constexpr double barCut = barBottom + 8;
constexpr double barTall = 2 * barTop + 2;

// A rectangle with its own corner radius at the top and at the bottom.
QPainterPath roundedBar(const QRectF &r, double top, double bottom)
{
    top = std::min({top, r.width() / 2, r.height() / 2});
    bottom = std::min({bottom, r.width() / 2, r.height() / 2});
    QPainterPath path;
    path.moveTo(r.left(), r.top() + top);
    path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    path.lineTo(r.right() - top, r.top());
    path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottom);
    if (bottom > 0)
        path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(r.left() + bottom, r.bottom());
    if (bottom > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.closeSubpath();
    return path;
}

// All that a column paints: its bar with the pen, its figures and its label.
QRect columnReach(const QRectF &column, double height)
{
    return QRectF(column.left() - 6, 0, column.width() + 12, height).toAlignedRect();
}

double doneHeight(const TrendWeek &w, int maxTotal)
{
    return w.tasksDone > 0 ? std::max(8.0, double(w.tasksDone) / maxTotal * DoneChart::scale) : 0;
}

} // namespace

DoneChart::DoneChart(Nav &n, QWidget *parent) : WeekChart(parent), nav(n)
{
    for (int i = 0; i < trend::weeks; ++i) {
        heights.push_back(std::make_unique<Animated<double>>(0.0, barMs, QEasingCurve(QEasingCurve::OutCubic)));
        heights.back()->setOnTick([this] { frame(); });
    }
}

void DoneChart::setWeeks(const QList<TrendWeek> &w, bool c)
{
    const bool first = weeks.isEmpty();
    // Each bar's start ticks a frame: no layer until every figure is in place.
    settingWeeks = true;
    weeks = w;
    compact = c;
    figures = doneFigures(weeks);
    for (int i = 0; i < trend::weeks && i < weeks.size(); ++i) {
        const double h = doneHeight(weeks[i], figures.maxTotal);
        if (first || reducedMotion())
            heights[i]->jump(h);
        else
            heights[i]->set(h);
    }
    // A label stays still unless a bar on its way from a taller week can reach it.
    labelMoves.assign(size_t(weeks.size()), false);
    for (int i = 0; i < trend::weeks && i < weeks.size(); ++i)
        labelMoves[size_t(i)] = weeks[i].tasksTotal > 0 && std::max(heights[i]->value(), heights[i]->target()) >
                                                                chartHeight - plannedBox(i).top();
    ++generation;
    settingWeeks = false;
    relist();
    // The layer for the bars' motion is drawn now, so that no frame of it paints live.
    frame();
}

QSize DoneChart::sizeHint() const
{
    return QSize(600, heightForWidth(600));
}

int DoneChart::heightForWidth(int) const
{
    return int(chartHeight + 6 + 18 + 4 + trend::weekNumsHeight(compact));
}

std::vector<QRectF> DoneChart::weekColumns() const
{
    return trend::columns(0, width(), trend::columnGap(compact));
}

double DoneChart::inset(const QRectF &column) const
{
    return column.width() * (compact ? 0.08 : 0.14);
}

QRectF DoneChart::plannedBox(int i) const
{
    const TrendWeek &w = weeks[i];
    if (w.tasksTotal <= 0)
        return {};
    const QRectF col = weekColumns()[i];
    const double h = std::max(10.0, double(w.tasksTotal) / figures.maxTotal * scale);
    return QRectF(col.left() + inset(col), chartHeight - h, col.width() - 2 * inset(col), h);
}

QRectF DoneChart::doneBar(int i) const
{
    const TrendWeek &w = weeks[i];
    if (w.tasksTotal <= 0 || w.tasksDone <= 0)
        return {};
    const QRectF col = weekColumns()[i];
    const double h = heights[i]->target();
    return QRectF(col.left() + inset(col), chartHeight - h, col.width() - 2 * inset(col), h);
}

std::vector<WeekChart::Spot> DoneChart::layoutSpots() const
{
    std::vector<Spot> spots;
    const auto cols = weekColumns();
    for (int i = 0; i < weeks.size() && i < int(cols.size()); ++i) {
        const TrendWeek &w = weeks[i];
        const QDate monday = w.monday;
        Nav *n = &nav;
        spots.push_back({QRectF(cols[i].left(), 0, cols[i].width(), height()),
                         l10n().trendsTooltip(rangeLabel(monday), l10n().trendsDoneOfTotal(w.tasksDone, w.tasksTotal)),
                         [n, monday] { n->go(Screen::week, monday); }});
    }
    return spots;
}

bool DoneChart::moving() const
{
    return std::any_of(heights.begin(), heights.end(), [](const auto &h) { return h->isRunning(); });
}

void DoneChart::frame()
{
    // Only the bars and their figures move: the rest is drawn once per motion, and
    // each frame repaints the columns whose bar moved since the last one.
    const bool kept = still.frame(*this, moving() && !weeks.isEmpty() && !settingWeeks, generation,
                                  [this](QPainter &p) { paintLayer(p, StillLayer::Part::still, QRegion(rect())); });
    framed.resize(heights.size(), -1);
    if (!kept) {
        for (size_t i = 0; i < heights.size(); ++i)
            framed[i] = heights[i]->value();
        update();
        return;
    }
    // Within a column only the bar's top moves, with its rounded corners and the figure
    // that rides on it: the band from where the top was to where it is, down by the
    // corners or the figure, whichever reaches lower.
    const double rides = std::max(10.0, 4 + t(compact ? 11 : 13, 800).lineHeight()) + 3;
    const auto cols = weekColumns();
    for (size_t i = 0; i < heights.size() && i < cols.size(); ++i) {
        const double h = heights[i]->value();
        const double was = std::exchange(framed[i], h);
        if (was == h)
            continue;
        const double top = chartHeight - std::max(was, h) - 3;
        const double bottom = std::min(chartHeight + 3, chartHeight - std::min(was, h) + rides);
        update(QRectF(cols[i].left() - 6, top, cols[i].width() + 12, bottom - top).toAlignedRect());
    }
}

void DoneChart::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    const StillLayer::Part part = still.copy(p, *this, moving() && !weeks.isEmpty(), generation);
    if (!weeks.isEmpty())
        paintLayer(p, part, e->region());
}

void DoneChart::paintLayer(QPainter &p, StillLayer::Part part, const QRegion &exposed) const
{
    const bool still = part != StillLayer::Part::moving;
    const bool moves = part != StillLayer::Part::still;
    p.setRenderHint(QPainter::Antialiasing);
    const auto cols = weekColumns();
    if (still) {
        trend::paintNowShade(p, QRectF(cols.back().left(), 0, cols.back().width(), chartHeight));
        if (figures.average > 0) {
            const double bottom = chartHeight - (figures.average / figures.maxTotal * scale - 1);
            trend::paintGoalLine(p, QRectF(0, bottom - 2, width(), 2), headingColor);
        }
    }

    const TextStyle inside = t(compact ? 11 : 13, 800, palette::white);
    const TextStyle over = t(compact ? 11 : 12, 800, palette::muted);
    for (int i = 0; i < weeks.size(); ++i) {
        const TrendWeek &w = weeks[i];
        const QRectF col = cols[i];
        if (w.tasksTotal <= 0)
            continue;
        const QRectF box = plannedBox(i);
        const bool tall = w.tasksDone > 0 && heights[i]->target() >= 24;
        const QString label = tall ? QStringLiteral("/%1").arg(w.tasksTotal)
                                   : QStringLiteral("%1/%2").arg(w.tasksDone).arg(w.tasksTotal);
        const auto paintLabel = [&] {
            paintText(p, QRectF(col.left() - 4, box.top() - 2 - labelRow, col.width() + 8, labelRow), label, over,
                      {.align = Qt::AlignHCenter | Qt::AlignBottom, .maxLines = 1, .wrap = false});
        };
        const bool labelMoving = size_t(i) < labelMoves.size() && labelMoves[size_t(i)];
        if (still)
            trend::paintDashedBox(p, box);
        if (!moves) {
            if (!labelMoving)
                paintLabel();
            continue;
        }
        // A frame of the motion repaints thin bands: a column outside them is left
        // alone, and a bar is drawn only down to a little below them, as rasterising
        // all of its outline costs the same however little of it the clip lets through.
        const QRect reach = exposed.intersected(columnReach(col, height())).boundingRect();
        if (reach.isEmpty())
            continue;
        const double h = heights[i]->value();
        if (w.tasksDone > 0 && h > 0) {
            const QRectF bar(box.left(), chartHeight - h, box.width(), h);
            QRectF drawn = bar.adjusted(1, 1, -1, -1);
            double bottom = barBottom; // a bar cut short needs no bottom corners: none of it shows
            if (const double cut = reach.bottom() + 1 + barCut; cut < drawn.bottom() && cut - drawn.top() >= barTall) {
                drawn.setBottom(cut);
                bottom = 0;
            }
            drawnLength += drawn.height();
            p.setPen(QPen(palette::ink, 2));
            p.setBrush(goodWeek(w.tasksDone, w.tasksTotal) ? doneStrong : doneLight);
            p.drawPath(roundedBar(drawn, barTop, bottom));
            if (tall)
                paintText(p, QRectF(bar.left(), bar.top() + 4, bar.width(), inside.lineHeight()),
                          QString::number(w.tasksDone), inside,
                          {.align = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1, .wrap = false});
        }
        if (still || labelMoving)
            paintLabel();
    }
    if (!still)
        return;

    const double pctTop = chartHeight + 6;
    for (int i = 0; i < weeks.size(); ++i) {
        const TrendWeek &w = weeks[i];
        if (w.tasksTotal <= 0)
            continue;
        const QColor c = goodWeek(w.tasksDone, w.tasksTotal) ? headingColor : palette::muted;
        trend::paintFitted(p, QRectF(cols[i].left(), pctTop, cols[i].width(), 18),
                           percent(percentOf(w.tasksDone, w.tasksTotal)),
                           t(compact ? 11 : 13, 800, c));
    }
    trend::paintWeekNums(p, cols, pctTop + 18 + 4, weeks, compact);
}

DoneBars::DoneBars(Nav &n, QWidget *parent) : TrendColumn(parent), nav(n)
{
    empty = new TextLabel(l10n().trendsNothingPlanned(), t(15, 600, palette::muted));
    empty->setOptions({.wrap = true});
    tileWrap = new Wrap(10, 10);
    heading = new HeadingLine(headingColor);
    bars = new DoneChart(nav);
    add(empty);
    add(tileWrap);
    add(heading, 18);
    add(bars, 26);
}

void DoneBars::setWeeks(const QList<TrendWeek> &weeks, bool compact)
{
    const DoneFigures f = doneFigures(weeks);
    const bool nothing = f.totalSum == 0;
    empty->setText(l10n().trendsNothingPlanned());
    empty->setVisible(nothing);
    tileWrap->setVisible(!nothing);
    heading->setVisible(!nothing);
    bars->setVisible(!nothing);

    for (QWidget *w : tileWrap->items())
        w->hide();
    tileWrap->clear();
    if (!nothing) {
        const TrendWeek &best = weeks[f.best];
        const QDate bestMonday = best.monday;
        Nav *navPtr = &nav;
        tileWrap->addWidget(new TrendTile(QString::number(f.doneSum), l10n().trendsDone(),
                                          palette::lavender, compact));
        tileWrap->addWidget(new TrendTile(percent(percentOf(f.doneSum, f.totalSum)),
                                          l10n().trendsOfPlanned(f.totalSum), palette::paleViolet, compact));
        tileWrap->addWidget(new TrendTile(l10n().trendsWeekNum(WeekId::of(bestMonday).week),
                                          l10n().trendsBestWeek(best.tasksDone), trend::shade, compact,
                                          [navPtr, bestMonday] { navPtr->go(Screen::week, bestMonday); }));
        for (QWidget *w : tileWrap->items())
            w->show();
    }
    heading->setTexts(l10n().trendsDoneOfPlanned(), l10n().trendsDoneAverage(grams(f.average)));
    bars->setWeeks(weeks, compact);
    updateGeometry();
}

} // namespace ovrin
