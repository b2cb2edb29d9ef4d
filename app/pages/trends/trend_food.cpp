/*
 * Builds the food card of the trends page: a calorie chart whose bars rise above or hang below a
 * dashed goal line, a row of protein rings, and a wrap of summary tiles. FoodWeeks::setWeeks reads
 * the goals from the settings and shows either the empty text or the other parts. It then rebuilds
 * the tiles and hands the same weeks to KcalChart and RingRow. KcalChart keeps one animated top
 * and one animated bottom edge per week, both starting on goalY. setWeeks moves one of the two
 * edges away from the goal, and paintEvent draws whatever values the animations hold at that
 * moment. Both charts call relist after new data so their tooltip and tap spots match what is
 * drawn.
 */
#include "pages/trends/trend_food.h"

#include "journal/settings/settings.h"
#include "kit/palette.h"
#include "kit/text/i18n.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "kit/wrap.h"
#include "l10n/l10n.h"
#include "shell/nav.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace ovrin {

namespace {

const QColor goalColor = palette::darkGreen;
const QColor proteinColor = palette::deepViolet;
const QColor ringStrong = palette::violet;
const QColor ringLight = palette::brightViolet;
const QColor ringTrack = palette::paleViolet;
const QColor ringEmpty = palette::line;
constexpr int barMs = 300;
constexpr double labelRow = 18;
constexpr double maxRing = 52;

// Outlines a bar whose two corners away from the goal line are rounded. With roundTop the top
// corners are rounded, for a bar above the goal; otherwise the bottom corners are, for a bar below
// it. Qt arc angles count counter-clockwise, so each negative 90 sweep turns one corner clockwise.
QPainterPath capBar(const QRectF &r, double radius, bool roundTop)
{
    // The radius may not exceed half the width or the full height, so the two arcs never overlap.
    // For example, a 10 x 4 rect asked for radius 8 gets min(8, 5, 4) = 4.
    radius = std::min({radius, r.width() / 2, r.height()});
    QPainterPath path;
    if (roundTop) {
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + radius);
        path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
        path.lineTo(r.right() - radius, r.top());
        path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
        path.lineTo(r.right(), r.bottom());
    } else {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right(), r.top());
        path.lineTo(r.right(), r.bottom() - radius);
        path.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius), 0, -90);
        path.lineTo(r.left() + radius, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), 270, -90);
    }
    path.closeSubpath();
    return path;
}

} // namespace

// When a week has neither kcal nor protein days, it gets one no-food phrase. Otherwise the kcal
// and protein parts are joined by " · ", and each part falls back to its own no-data phrase when
// its day count is zero. The protein average is only computed when proteinDays > 0, so it never
// divides by zero.
QString foodTip(const TrendWeek &w)
{
    QString detail;
    if (w.kcalDays == 0 && w.proteinDays == 0) {
        detail = l10n().trendsNoFoodWeek();
    } else {
        const QString kcal =
            w.kcalDays > 0 ? l10n().trendsKcalOver(number(w.kcalADay()), w.kcalDays) : l10n().trendsNoCalories();
        const QString protein = w.proteinDays > 0
                                    ? l10n().trendsProteinOver(grams(w.proteinSum / w.proteinDays), w.proteinDays)
                                    : l10n().trendsNoProtein();
        detail = kcal + QStringLiteral(" · ") + protein;
    }
    return l10n().trendsTooltip(rangeLabel(w.monday), detail);
}

void paintRing(QPainter &p, const QRectF &area, const RingLook &look)
{
    const double s = std::min(area.width(), area.height());
    const QPointF c = area.center();
    const double w = std::max(3.0, 0.12 * s);
    const double r = s / 2 - w / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    if (look.empty) {
        QPen pen(ringEmpty, 1.5);
        // Dash lengths are counted in pen widths, so 3 / 1.5 at a 1.5 px pen gives 3 px dashes
        // with 3 px gaps.
        pen.setDashPattern({3 / 1.5, 3 / 1.5});
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawEllipse(c, r, r);
    } else if (look.reached) {
        p.setPen(QPen(palette::ink, 2));
        p.setBrush(ringStrong);
        // A radius of s/2 - 1 keeps the 2 px outline inside the square.
        p.drawEllipse(c, s / 2 - 1, s / 2 - 1);
    } else {
        p.setPen(QPen(ringTrack, w));
        p.drawEllipse(c, r, r);
        if (look.fill > 0) {
            // From 0.8 of the goal the arc takes the strong colour. Below that it takes the light
            // one at 60% opacity.
            QColor arc = look.fill >= 0.8 ? ringStrong : ringLight;
            if (look.fill < 0.8)
                arc.setAlphaF(0.6);
            QPen pen(arc, w, Qt::SolidLine, Qt::RoundCap);
            p.setPen(pen);
            // Qt's angles run counter-clockwise from three o'clock in 1/16 degrees.
            p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90 * 16, int(-look.fill * 360 * 16));
        }
    }
    if (!look.empty) {
        // The number is 0.3 s tall and sits in a box 2 s wide around the centre, so a wide average
        // is not cut at the ring's square.
        const TextStyle style = t(0.3 * s, 800, look.reached ? palette::white : palette::ink);
        paintText(p, QRectF(c.x() - s, c.y() - s / 2, 2 * s, s), grams(std::round(look.average)), style,
                  {.align = Qt::AlignCenter, .maxLines = 1, .wrap = false});
    }
    p.restore();
}

// ---- KcalChart

KcalChart::KcalChart(Nav &n, QWidget *parent) : WeekChart(parent), nav(n)
{
    // Each of the trend::weeks columns gets a top and a bottom animation, both starting on goalY,
    // so bars first grow out of the goal line. Every tick repaints the chart.
    for (int i = 0; i < trend::weeks; ++i) {
        tops.push_back(std::make_unique<Animated<double>>(goalY, barMs, QEasingCurve(QEasingCurve::OutCubic)));
        bottoms.push_back(std::make_unique<Animated<double>>(goalY, barMs, QEasingCurve(QEasingCurve::OutCubic)));
        tops.back()->setOnTick([this] { update(); });
        bottoms.back()->setOnTick([this] { update(); });
    }
}

// first is true whenever no weeks were held before this call. In that case, or with reduced
// motion, the bars jump straight to place instead of animating. Only the first trend::weeks
// entries get bars.
void KcalChart::setWeeks(const QList<TrendWeek> &w, int kcalGoal, bool c)
{
    const bool first = weeks.isEmpty();
    weeks = w;
    goal = kcalGoal;
    compact = c;
    // The protein goal is passed as 0 here; this chart only uses figures.half, to scale each rise.
    figures = foodFigures(weeks, goal, 0);
    for (int i = 0; i < trend::weeks && i < weeks.size(); ++i) {
        // A week without kcal days collapses to a zero-height bar on the goal line.
        double top = goalY, bottom = goalY;
        if (weeks[i].kcalDays > 0) {
            const int average = weeks[i].kcalADay();
            // A bar is at least 6 px high, so a week right on the goal still shows a sliver. An
            // average above the goal lifts the top edge: with h = 20, top becomes 56 and bottom
            // stays at 76. An average equal to or below the goal lowers the bottom edge instead.
            const double h = std::max(6.0, std::abs(kcalRise(average, goal, figures.half)));
            if (average > goal)
                top = goalY - h;
            else
                bottom = goalY + h;
        }
        if (first || reducedMotion()) {
            tops[i]->jump(top);
            bottoms[i]->jump(bottom);
        } else {
            tops[i]->set(top);
            bottoms[i]->set(bottom);
        }
    }
    relist();
}

QSize KcalChart::sizeHint() const
{
    return QSize(600, heightForWidth(600));
}

int KcalChart::heightForWidth(int) const
{
    // The height does not depend on the width. It is the chart, a 6 px gap, the label row, a 4 px
    // gap and the week numbers. Outside compact mode that is 152 + 6 + 18 + 4 + 16 = 196.
    return int(chartHeight + 6 + labelRow + 4 + trend::weekNumsHeight(compact));
}

std::vector<QRectF> KcalChart::weekColumns() const
{
    return trend::columns(0, width(), trend::columnGap(compact));
}

QRectF KcalChart::barAt(int i, double top, double bottom) const
{
    // The bar keeps the middle 64% of its column. A 40 px column gets 7.2 px of inset on each side
    // and a 25.6 px bar.
    const QRectF col = weekColumns()[i];
    const double inset = 0.18 * col.width();
    return QRectF(col.left() + inset, top, col.width() - 2 * inset, bottom - top);
}

QRectF KcalChart::bar(int i) const
{
    // This reads the animation targets, not the current values, so it gives the bar's final
    // geometry even while a motion is running.
    if (weeks[i].kcalDays <= 0)
        return {};
    return barAt(i, tops[i]->target(), bottoms[i]->target());
}

std::vector<QPointF> KcalChart::dots(int i) const
{
    std::vector<QPointF> out;
    const QRectF col = weekColumns()[i];
    const QList<int> &daily = weeks[i].dailyKcal;
    // With two or more days the dots alternate 12% of the column width left and right of centre,
    // so neighbours do not pile up. A single dot stays centred. Each dot's height comes from its
    // own day's kcal against the goal.
    for (int k = 0; k < daily.size(); ++k) {
        double x = col.center().x();
        if (daily.size() >= 2)
            x += (k % 2 == 0 ? -1 : 1) * 0.12 * col.width();
        out.emplace_back(x, goalY - kcalRise(daily[k], goal, figures.half));
    }
    return out;
}

QString KcalChart::offsetLabel(int i) const
{
    if (weeks[i].kcalDays <= 0)
        return {};
    // The label shows the average's distance from the goal. An average of 2400 against a goal of
    // 2200 passes +200.
    return kcalOffsetText(weeks[i].kcalADay() - goal, compact);
}

std::vector<WeekChart::Spot> KcalChart::layoutSpots() const
{
    std::vector<Spot> spots;
    const auto cols = weekColumns();
    Nav *n = &nav;
    for (int i = 0; i < weeks.size(); ++i) {
        std::function<void()> tap;
        // A week can only be tapped when it has a last food day. The lambda copies the Nav pointer
        // and the date, so it does not depend on this chart's week list after a rebuild.
        if (const auto day = weeks[i].lastFoodDay) {
            const QDate d = *day;
            tap = [n, d] { n->go(Screen::food, d); };
        }
        // Each spot covers the whole column over the chart height, not just the bar.
        spots.push_back({QRectF(cols[i].left(), 0, cols[i].width(), chartHeight), foodTip(weeks[i]), tap});
    }
    return spots;
}

// The painting order is the newest column's shade, then the goal line, then bars and dots, so
// marks lie over the background.
void KcalChart::paintEvent(QPaintEvent *)
{
    if (weeks.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto cols = weekColumns();
    trend::paintNowShade(p, QRectF(cols.back().left(), 0, cols.back().width(), chartHeight));
    trend::paintGoalLine(p, QRectF(0, goalY - 1, width(), 2), goalColor);

    QColor dot = palette::ink;
    dot.setAlphaF(0.45);
    const double dotSize = compact ? 5 : 6;
    for (int i = 0; i < weeks.size(); ++i) {
        const TrendWeek &w = weeks[i];
        if (w.kcalDays > 0) {
            // Bars are drawn from the current animated values, so they move on each tick.
            const QRectF r = barAt(i, tops[i]->value(), bottoms[i]->value());
            const bool over = w.kcalADay() > goal;
            p.setPen(QPen(palette::ink, 2));
            p.setBrush(kcalBarFill(w.kcalADay(), goal));
            // The rect loses 1 px at the sides and at its rounded end, so the 2 px outline stays
            // within the animated extent. The edge on the goal line stays where it is.
            p.drawPath(capBar(r.adjusted(1, over ? 1 : 0, -1, over ? 0 : -1), 8, over));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        for (const QPointF &c : dots(i))
            p.drawEllipse(c, dotSize / 2, dotSize / 2);
    }

    const double labelTop = chartHeight + 6;
    // Offset labels only appear for weeks with kcal days. A week without them leaves its label
    // cell blank.
    for (int i = 0; i < weeks.size(); ++i) {
        if (weeks[i].kcalDays <= 0)
            continue;
        trend::paintFitted(p, QRectF(cols[i].left(), labelTop, cols[i].width(), labelRow), offsetLabel(i),
                           t(compact ? 11 : 13, 800, kcalLabelColor(weeks[i].kcalADay(), goal)));
    }
    trend::paintWeekNums(p, cols, labelTop + labelRow + 4, weeks, compact);
}

// ---- RingRow

RingRow::RingRow(QWidget *parent) : WeekChart(parent) {}

// Rings do not animate. New data only rebuilds the spots and repaints.
void RingRow::setWeeks(const QList<TrendWeek> &w, int goal, bool c)
{
    weeks = w;
    proteinGoal = goal;
    compact = c;
    relist();
}

RingLook RingRow::look(int i) const
{
    return ringLook(weeks[i], proteinGoal);
}

// Each ring square has a side of min(maxRing, column width), is centred in its column and sits at
// the top. At width 600, not compact, each column is (600 - 110) / 12 ≈ 40.83 px, so the rings are
// 40.83 px.
std::vector<QRectF> RingRow::ringRects(double width) const
{
    std::vector<QRectF> out;
    for (const QRectF &col : trend::columns(0, width, trend::columnGap(compact))) {
        const double s = std::min(maxRing, col.width());
        out.emplace_back(col.center().x() - s / 2, 0, s, s);
    }
    return out;
}

QSize RingRow::sizeHint() const
{
    return QSize(600, heightForWidth(600));
}

int RingRow::heightForWidth(int w) const
{
    // All columns are the same width, so the first ring's side, rounded up, is the row height: 41
    // at width 600.
    return int(std::ceil(ringRects(w).front().height()));
}

std::vector<WeekChart::Spot> RingRow::layoutSpots() const
{
    std::vector<Spot> spots;
    const auto rects = ringRects(width());
    for (int i = 0; i < weeks.size(); ++i)
        spots.push_back({rects[i], foodTip(weeks[i]), {}});
    return spots;
}

void RingRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto rects = ringRects(width());
    for (int i = 0; i < weeks.size(); ++i)
        paintRing(p, rects[i], look(i));
}

// ---- FoodWeeks

FoodWeeks::FoodWeeks(Nav &nav, QWidget *parent) : TrendColumn(parent)
{
    // The order of the add calls sets the vertical order of the card's parts. The second argument
    // is the gap above each part.
    empty = new TextLabel({}, t(15, 600, palette::muted));
    empty->setOptions({.wrap = true});
    tileWrap = new Wrap(10, 10);
    heading = new HeadingLine(goalColor);
    kcal = new KcalChart(nav);
    proteinText = new TextLabel({}, labelStyle(proteinColor));
    proteinText->setOptions({.wrap = true});
    ringRow = new RingRow;
    add(empty);
    add(tileWrap);
    add(heading, 18);
    add(kcal, 12);
    add(proteinText, 16);
    add(ringRow, 10);
}

void FoodWeeks::setWeeks(const QList<TrendWeek> &weeks, const Settings &settings, bool compact)
{
    const int goal = trendKcalGoal(settings.kcalGoal);
    const int proteinGoal = settings.proteinGoal;
    const FoodFigures f = foodFigures(weeks, goal, proteinGoal);
    // Nothing is shown when no week holds any kcal or protein day. Hidden parts take no room in
    // the column.
    const bool nothing = f.kcalDaysAll == 0 && f.proteinDaysAll == 0;
    empty->setText(l10n().trendsNoFood());
    empty->setVisible(nothing);
    for (QWidget *w : {static_cast<QWidget *>(tileWrap), static_cast<QWidget *>(heading), static_cast<QWidget *>(kcal),
                       static_cast<QWidget *>(proteinText), static_cast<QWidget *>(ringRow)})
        w->setVisible(!nothing);

    // The old tiles are hidden before the wrap is cleared. The new tiles are shown only once all
    // of them have been added.
    for (QWidget *w : tileWrap->items())
        w->hide();
    tileWrap->clear();
    const QString dash = QStringLiteral("—");
    // The kcal tile shows a dash when there are no kcal days. The near-goal tile needs kcal weeks,
    // and the protein-weeks tile needs both a protein goal and protein days, so the wrap holds
    // between two and four tiles.
    tileWrap->addWidget(new TrendTile(f.kcalDaysAll > 0 ? number(std::llround(f.averageKcal)) : dash,
                                      l10n().trendsKcalADay(), palette::paleMint, compact));
    if (f.kcalWeeks > 0)
        tileWrap->addWidget(new TrendTile(l10n().trendsNearOf(f.nearWeeks, f.kcalWeeks), l10n().trendsWeeksNearGoal(),
                                          palette::paleGreen, compact));
    tileWrap->addWidget(new TrendTile(proteinADayText(f),
                                      l10n().trendsProteinADay(), palette::paleViolet, compact));
    if (proteinGoal > 0 && f.proteinDaysAll > 0)
        tileWrap->addWidget(new TrendTile(QString::number(f.proteinWeeks), l10n().trendsWeeksAtProtein(f.proteinWeeks),
                                          palette::lavender, compact));
    for (QWidget *w : tileWrap->items())
        w->show();

    heading->setTexts(l10n().trendsCaloriesVsGoal(number(goal)), l10n().trendsCaloriesLegend());
    // The protein heading only names the goal when the goal is at least 1.
    proteinText->setText(proteinGoal >= 1 ? l10n().trendsProteinRing(proteinGoal) : l10n().trendsProteinHeading());
    kcal->setWeeks(weeks, goal, compact);
    ringRow->setWeeks(weeks, proteinGoal, compact);
    updateGeometry();
}

} // namespace ovrin
