/*
 * Draws twelve weeks as columns of seven day cells, Monday on top, coloured by whether the day was
 * trained, rested or empty and whether it lies after today, with each week's trained-day count and
 * week number beneath. Every cell is a hover spot, and those up to today carry a tap that opens
 * the training screen on that date. TrainingWeeks rebuilds a row of summary tiles from
 * trainingFigures above a heading and the grid, then hands the grid the same weeks.
 */
#include "pages/trends/trend_training.h"

#include "kit/palette.h"
#include "kit/text/i18n.h"
#include "kit/text/styles.h"
#include "kit/pictures/kept_coats.h"
#include "kit/text/text_paint.h"
#include "kit/wrap.h"
#include "l10n/l10n.h"
#include "shell/nav.h"

#include <QPainter>
#include <cmath>

namespace ovrin {

namespace {

const QColor trainedFill = palette::orange;
const QColor restFill = palette::paleOrange;
const QColor emptyFill = palette::paleViolet;
const QColor headingColor = palette::brown;
const QColor zeroCount = palette::greyViolet;
constexpr double countRow = 18;

} // namespace

TrainingGrid::TrainingGrid(Nav &n, QWidget *parent) : WeekChart(parent), nav(n) {}

void TrainingGrid::setWeeks(const QList<TrendWeek> &w, const QDate &t, bool c)
{
    weeks = w;
    today = t;
    compact = c;
    relist();
}

QSize TrainingGrid::sizeHint() const
{
    return QSize(600, heightForWidth(600));
}

int TrainingGrid::heightForWidth(int) const
{
    // Non-compact, the grid is 7 × 18 + 6 × 4 = 150, so the height is 150 + 6 + 18 + 2 = 176 plus
    // the week numbers; the width plays no part.
    return int(std::ceil(gridHeight() + 6 + countRow + 2 + trend::weekNumsHeight(compact)));
}

std::vector<QRectF> TrainingGrid::weekColumns() const
{
    return trend::columns(labelWidth(), width() - labelWidth(), trend::columnGap(compact));
}

QRectF TrainingGrid::cell(int i, int j) const
{
    const QRectF col = weekColumns()[i];
    const double pad = compact ? 1 : 4;
    // Cells are inset by pad on both sides of the column and stacked by row height plus gap:
    // Wednesday, j = 2, starts at 2 × 22 = 44 when not compact.
    return QRectF(col.left() + pad, j * (rowHeight() + rowGap()), col.width() - 2 * pad, rowHeight());
}

std::vector<WeekChart::Spot> TrainingGrid::layoutSpots() const
{
    std::vector<Spot> spots;
    // j + 1 turns the 0-based row into the 1-based weekday the name helpers take.
    for (int j = 0; j < 7; ++j)
        spots.push_back({QRectF(0, j * (rowHeight() + rowGap()), labelWidth(), rowHeight()), weekdayName(j + 1), {}});
    Nav *n = &nav;
    for (int i = 0; i < weeks.size(); ++i) {
        for (int j = 0; j < 7; ++j) {
            const QDate date = weeks[i].monday.addDays(j);
            const bool future = date > today;
            const TrainDay state = weeks[i].trainDays[j];
            // Trained and rest are tested before the date, so a future day already marked rest
            // still reads as rest.
            const QString status = state == TrainDay::trained ? l10n().trendsDayTrained()
                                   : state == TrainDay::rest  ? l10n().trendsDayRest()
                                   : future                   ? l10n().trendsDayToCome()
                                                              : l10n().trendsDayNothing();
            std::function<void()> tap;
            // Days after today keep an empty tap.
            if (!future)
                tap = [n, date] { n->go(Screen::training, date); };
            spots.push_back({cell(i, j), l10n().trendsTooltip(weekdayDayMonthShort(date), status), tap});
        }
    }
    return spots;
}

void TrainingGrid::paintEvent(QPaintEvent *)
{
    if (weeks.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto cols = weekColumns();
    trend::paintNowShade(p, QRectF(cols.back().left(), -2, cols.back().width(), gridHeight() + 4));

    const TextStyle letter = t(compact ? 11 : 12, 800, palette::muted);
    for (int j = 0; j < 7; ++j)
        paintText(p, QRectF(0, j * (rowHeight() + rowGap()), labelWidth(), rowHeight()), weekdayLetter(j + 1), letter,
                  {.align = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});

    const double radius = compact ? 4 : 5;
    for (int i = 0; i < weeks.size(); ++i) {
        for (int j = 0; j < 7; ++j) {
            const QRectF r = cell(i, j);
            const bool future = weeks[i].monday.addDays(j) > today;
            QColor pen, brush;
            // Trained is an ink outline on orange. Rest is a pale orange face, outlined only in
            // the future. None is an outline with no face in the future, otherwise a pale violet
            // face with no outline. An invalid QColor leaves that coat out.
            switch (weeks[i].trainDays[j]) {
            case TrainDay::trained:
                pen = palette::ink;
                brush = trainedFill;
                break;
            case TrainDay::rest:
                pen = future ? emptyFill : QColor();
                brush = restFill;
                break;
            case TrainDay::none:
                pen = future ? emptyFill : QColor();
                brush = future ? QColor() : emptyFill;
                break;
            }
            // A day's box is its face, then its outline: each a coat of one colour.
            LookKey look;
            // The key holds everything the coats depend on, so cells that look alike give equal
            // keys.
            look << pen << brush << radius;
            paintCoats(p, r, look.bytes(), [&](const QRectF &at) {
                // Insetting by half the 1.5 px pen keeps the stroke, which is centred on the box
                // edge, inside at.
                const QRectF box = at.adjusted(0.75, 0.75, -0.75, -0.75);
                std::vector<Coat> coats;
                if (brush.isValid())
                    coats.push_back({brush, at, [box, brush, radius](QPainter &q) {
                                         q.setRenderHint(QPainter::Antialiasing);
                                         q.setPen(Qt::NoPen);
                                         q.setBrush(brush);
                                         q.drawRoundedRect(box, radius, radius);
                                     }});
                if (pen.isValid())
                    coats.push_back({pen, at.adjusted(-1, -1, 1, 1), [box, pen, radius](QPainter &q) {
                                         q.setRenderHint(QPainter::Antialiasing);
                                         q.setPen(QPen(pen, 1.5));
                                         q.setBrush(Qt::NoBrush);
                                         q.drawRoundedRect(box, radius, radius);
                                     }});
                return coats;
            });
        }
    }

    const double countTop = gridHeight() + 6;
    for (int i = 0; i < weeks.size(); ++i) {
        const int n = weeks[i].trainedDays;
        // No training shows a dot in grey violet; 4 or more days use the heading's brown, so 3 is
        // ink and 5 brown.
        const QColor c = n == 0 ? zeroCount : n >= 4 ? headingColor : palette::ink;
        trend::paintFitted(p, QRectF(cols[i].left(), countTop, cols[i].width(), countRow),
                           n == 0 ? QStringLiteral("·") : QString::number(n), t(compact ? 11 : 13, 800, c));
    }
    trend::paintWeekNums(p, cols, countTop + countRow + 2, weeks, compact);
}

TrainingWeeks::TrainingWeeks(Nav &nav, QWidget *parent) : TrendColumn(parent)
{
    tileWrap = new Wrap(10, 10);
    heading = new HeadingLine(headingColor);
    days = new TrainingGrid(nav);
    add(tileWrap);
    add(heading, 18);
    add(days, 12);
}

void TrainingWeeks::setWeeks(const QList<TrendWeek> &weeks, const QDate &today, bool compact)
{
    const TrainingFigures f = trainingFigures(weeks);
    // Old tiles are hidden before the wrap is cleared, and the new set is shown only once all of
    // it is added.
    for (QWidget *w : tileWrap->items())
        w->hide();
    tileWrap->clear();
    tileWrap->addWidget(new TrendTile(QString::number(f.trainedSum), l10n().trendsDaysTrained(f.trainedSum),
                                      restFill, compact));
    QColor weekly = palette::peach;
    weekly.setAlphaF(0.6);
    tileWrap->addWidget(
        new TrendTile(grams(f.trainedSum / double(trend::weeks)), l10n().trendsDaysAWeek(), weekly, compact));
    // Only when some weekday was trained at all; mostOften is shifted by one just as the grid's
    // rows are.
    if (f.mostOftenCount > 0)
        tileWrap->addWidget(new TrendTile(weekdayShortName(f.mostOften + 1),
                                          l10n().trendsMostOften(f.mostOftenCount, trend::weeks), trend::shade,
                                          compact));
    // Shown only with logged minutes; 150 minutes read as 2.5 hours.
    if (f.minutesSum > 0)
        tileWrap->addWidget(new TrendTile(grams(f.minutesSum / 60.0), l10n().trendsHoursTrained(),
                                          palette::paleViolet, compact));
    for (QWidget *w : tileWrap->items())
        w->show();
    heading->setTexts(l10n().trendsEachDay(), l10n().trendsTrainingLegend());
    days->setWeeks(weeks, today, compact);
    updateGeometry();
}

} // namespace ovrin
