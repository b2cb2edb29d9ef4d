/*
 * Builds the bottom sheet for choosing a day: a grab bar, a title row with the shown month and two
 * arrows, the month grid, and a Today button. The picker keeps its own shown month, which the
 * arrows move through step() without touching Nav, and showMonth() pushes it into the title and
 * the grid. Picking a day, from a grid cell or from Today, goes through pick(), which sets Nav's
 * date and closes the sheet when one was given. showDayPicker() makes the picker inside a phone
 * sheet and turns the sheet's result into a future with no value.
 */
#include "planner/day_picker.h"

#include "core/clock.h"
#include "kit/controls/big_button.h"
#include "kit/controls/pager.h"
#include "kit/controls/press.h"
#include "kit/palette.h"
#include "kit/pictures/svg_icon.h"
#include "kit/sheets/phone_sheet.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "planner/month/month_grid.h"
#include "planner/month/month_model.h"
#include "planner/year/year_stats.h"
#include "shell/nav.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ovrin {

namespace {

// Radius of the two top corners that paintEvent rounds; the bottom corners stay square.
constexpr double topRadius = 28;

// Wraps stepButton so each arrow also carries an accessible name, as the button is built from an
// icon path and no text.
Press *arrow(const QString &path, const QString &label, std::function<void()> onTap)
{
    Press *b = stepButton(path, std::move(onTap));
    b->setAccessibleName(label);
    return b;
}

// The grab bar at the top of the sheet: a 40 by 5 rounded violet bar centred in a strip fixed at 5
// pixels high.
class Handle : public QWidget
{
public:
    Handle() { setFixedHeight(5); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bar;
        // Centres the bar horizontally: on a 300-wide handle it runs from x 130 to x 170.
        bar.addRoundedRect(QRectF((width() - 40) / 2.0, 0, 40, 5), 3, 3);
        p.fillPath(bar, palette::dashViolet);
    }
};

} // namespace

// shown starts on the first day of Nav's month, so the picker opens on the month of the current
// date.
DayPicker::DayPicker(Store &store, Nav &n, Layer l, int goal, PhoneSheet *s, DayParseCache *cache, QWidget *parent)
    : QWidget(parent), nav(n), layer(l), kcalGoal(goal), sheet(s), shown(monthFirst(n.date()))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(0);
    column->addWidget(new Handle);
    column->addSpacing(14);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(0);
    titleLabel = new TextLabel(QString(), t(26, 800).withSpacing(-0.5));
    // shrinkToFit with no wrapping lets a long month and year shrink on one line.
    titleLabel->setOptions({.align = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false, .shrinkToFit = true});
    previous = arrow(icons::chevronLeft, l10n().datePickerPreviousMonth(), [this] { step(-1); });
    next = arrow(icons::chevronRight, l10n().datePickerNextMonth(), [this] { step(1); });
    // The stretch factor of 1 gives the title all the free width, pushing both arrows to the right
    // edge.
    titleRow->addWidget(titleLabel, 1);
    titleRow->addWidget(previous);
    titleRow->addSpacing(8);
    titleRow->addWidget(next);
    column->addLayout(titleRow);
    column->addSpacing(14);

    monthGrid = new MonthGrid(store, n.clock(), [this](const QDate &d) { pick(d); }, cache);
    column->addWidget(monthGrid);
    column->addSpacing(16);

    auto *todayText = new TextLabel(l10n().uiPagerToday(), t(16, 800));
    todayText->setOptions({.align = Qt::AlignCenter, .wrap = false});
    // Today picks the clock's date rather than anything in the shown month, so it still works
    // after paging away.
    today = bigButton(todayText, [this] { pick(nav.clock().today()); }, palette::yellow);
    today->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(today);
    // Fills the title and grid once for the starting month; later months come only through step().
    showMonth();
}

void DayPicker::showMonth()
{
    titleLabel->setText(monthYear(shown));
    // Nav's date goes along with the shown month, together with the layer and kcal goal that the
    // grid's chips are drawn for.
    monthGrid->setMonth(shown, nav.date(), layer, kcalGoal);
}

void DayPicker::step(int by)
{
    shown = monthFirst(shown, by);
    showMonth();
}

void DayPicker::pick(const QDate &date)
{
    nav.setDate(date);
    // sheet may be null, in which case picking only sets Nav's date.
    if (sheet)
        sheet->close();
}

void DayPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // Rounded at the top only; the bottom runs off the window's edge.
    QPainterPath face;
    // Starts at r.bottom() + 1 because a QRect's bottom is one pixel short of its height, so the
    // fill reaches the last pixel row.
    face.moveTo(r.left(), r.bottom() + 1);
    face.lineTo(r.left(), r.top() + topRadius);
    // An arc from 180 degrees sweeping -90 draws the top-left quarter circle from the left edge
    // round to the top edge.
    face.arcTo(QRectF(r.left(), r.top(), 2 * topRadius, 2 * topRadius), 180, -90);
    face.lineTo(r.right() - topRadius, r.top());
    // The top-right quarter circle, from 90 degrees down to 0, ending on the right edge.
    face.arcTo(QRectF(r.right() - 2 * topRadius, r.top(), 2 * topRadius, 2 * topRadius), 90, -90);
    face.lineTo(r.right(), r.bottom() + 1);
    face.closeSubpath();
    p.fillPath(face, palette::paper);
    // The ink line runs along the top edge only, drawn inside the sheet.
    QPainterPath edge;
    // The stroke path is inset by 1 and its arcs shrink by 2, so the 2-pixel pen, centred on the
    // path, lies wholly inside the sheet and stays concentric with the fill.
    edge.moveTo(r.left() + 1, r.bottom() + 1);
    edge.lineTo(r.left() + 1, r.top() + topRadius);
    edge.arcTo(QRectF(r.left() + 1, r.top() + 1, 2 * topRadius - 2, 2 * topRadius - 2), 180, -90);
    edge.lineTo(r.right() - topRadius, r.top() + 1);
    edge.arcTo(QRectF(r.right() - 2 * topRadius + 1, r.top() + 1, 2 * topRadius - 2, 2 * topRadius - 2), 90, -90);
    edge.lineTo(r.right() - 1, r.bottom() + 1);
    p.strokePath(edge, QPen(palette::ink, 2));
}

// kcalGoal passes through kcalGoalOf before reaching the picker; the trailing then() drops the
// sheet's QVariant result, so callers learn only that the sheet has closed.
QFuture<void> showDayPicker(QWidget *context, int kcalGoal, Layer layer, Nav &nav, Store &store, DayParseCache *cache)
{
    return showPhoneSheet(context,
                          [&](PhoneSheet &sheet) -> QWidget * {
                              return new DayPicker(store, nav, layer, kcalGoalOf(kcalGoal), &sheet, cache);
                          })
        .then([](const QVariant &) {});
}

} // namespace ovrin
