/*
 * Draws the protein bars of one week, Monday to Sunday, with the week's data read from the store
 * once, in the constructor. Each day gives three parallel entries: its protein in grams, whether
 * any protein was logged, and whether its food day is still being read. chartTop sets the vertical
 * scale for both the bars and the dashed goal line, and barRect is shared by painting and tooltip
 * hit-testing, so the tips line up with what is drawn.
 */
#include "pages/food/protein_week.h"

#include "journal/grammar/food.h"
#include "journal/rows/model.h"
#include "journal/store/store.h"
#include "kit/palette.h"
#include "kit/pictures/sticker.h"
#include "kit/text/i18n.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "pages/food/food_model.h"
#include "pages/food/nutrition_model.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace ovrin {

namespace {

constexpr double titleHeight = 24;
constexpr double subtitleHeight = 20;
constexpr double chartGap = 14;
constexpr double letterHeight = 22;
constexpr double barGap = 8;
const QColor selectedBar = palette::violet;
const QColor otherBar = palette::lilac;
const QColor emptyBar = palette::paleViolet;

} // namespace

ProteinWeek::ProteinWeek(Store &store, const QDate &date, int g, QWidget *parent)
    : QWidget(parent), monday(mondayOf(date)), selected(date), goal(g)
{
    // Day index i is treated as monday + i days, both for painting the selection and for naming
    // the weekday in tooltips.
    const Week &week = store.week(WeekId::of(monday));
    for (const Day &day : week.days) {
        const std::shared_ptr<const FoodDay> food = store.foodDay(day);
        // A day with no food data yet counts as 0 g and reading; a loaded day with 0 g protein is
        // neither logged nor reading.
        days.append(food ? food->macros.protein : 0);
        logged.append(food && food->macros.protein > 0);
        reading.append(!food);
    }
    // With a goal of 100, a best day of 140 g gives a top of 140; a best day of 90 g gives 120.
    chartTop = nutrition::proteinTop(days, goal);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(l10n().foodProteinWeek());
}

QSize ProteinWeek::sizeHint() const
{
    return QSize(260, int(titleHeight + subtitleHeight + chartGap + chartHeight + letterHeight));
}

double ProteinWeek::chartTopY() const
{
    return titleHeight + subtitleHeight + chartGap;
}

QRectF ProteinWeek::barRect(int i) const
{
    // Seven bars share the width with six gaps; at 260 px each bar is (260 − 48) / 7 ≈ 30.3 px.
    const double w = (width() - 6 * barGap) / 7;
    const double h = nutrition::barHeight(days[i], chartTop, chartHeight);
    // Bars grow upward from the chart's bottom edge; barHeight keeps even an empty day at a 4 px
    // stub.
    return QRectF(i * (w + barGap), chartTopY() + chartHeight - h, w, h);
}

QString ProteinWeek::tooltip(int i) const
{
    const QString weekday = weekdayShortName(i + 1);
    if (reading[i])
        return l10n().trendsTooltip(weekday, l10n().dayReading());
    return logged[i] ? l10n().foodProteinDay(weekday, grams(days[i])) : l10n().foodProteinDayNone(weekday);
}

void ProteinWeek::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppLocalizations &tr = l10n();
    paintText(p, QRectF(0, 0, width(), titleHeight), tr.foodProteinWeek(), t(18, 800), {.wrap = false, .ellipsis = true});
    paintText(p, QRectF(0, titleHeight, width(), subtitleHeight), tr.foodProteinWeekGoal(goal), captionStyle(),
              {.wrap = false, .ellipsis = true});
    for (int i = 0; i < 7; ++i) {
        const QRectF bar = barRect(i);
        const bool isSelected = monday.addDays(i) == selected;
        if (logged[i]) {
            p.setPen(QPen(palette::ink, 2));
            p.setBrush(isSelected ? selectedBar : otherBar);
            // Inset by 1 px on the top and sides so the 2 px outline stays inside the bar's rect;
            // the bottom edge is left flush.
            p.drawRoundedRect(bar.adjusted(1, 1, -1, 0), 5, 5);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(emptyBar);
            p.drawRoundedRect(bar, 3, 3);
        }
        paintText(p, QRectF(bar.left(), chartTopY() + chartHeight + 4, bar.width(), letterHeight - 4),
                  weekdayLetter(i + 1), captionStyle(), {.align = Qt::AlignHCenter | Qt::AlignTop, .wrap = false});
    }
    if (goal > 0) {
        // The top is at least 1.2 × goal, so the line falls inside the chart; goal 100 and top 120
        // put it 20 px below the chart's top.
        const double y = chartTopY() + chartHeight - goal / chartTop * chartHeight;
        QPen pen(selectedBar, 2);
        // Dashes of 5 px every 9 px, in pen widths.
        pen.setDashPattern({2.5, 2});
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(QPointF(0, y), QPointF(width(), y));
    }
}

bool ProteinWeek::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        for (int i = 0; i < 7; ++i) {
            const QRectF bar = barRect(i);
            // The whole column answers, not only the painted bar.
            if (help->pos().x() >= bar.left() && help->pos().x() < bar.right() + barGap) {
                QToolTip::showText(help->globalPos(), tooltip(i), this);
                return true;
            }
        }
        // Outside every column, any tooltip is hidden; the event is consumed either way.
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

QWidget *proteinWeekCard(Store &store, const QDate &date, int goal)
{
    auto *sticker = new Sticker(new ProteinWeek(store, date, goal));
    sticker->setPadding(QMarginsF(18, 16, 18, 14));
    return sticker;
}

} // namespace ovrin
