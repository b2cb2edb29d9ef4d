/*
 * Draws one month of the year page and turns pointer and key input on it into the card's two
 * actions. The constructor fixes the month's days, their dots and the summary once; geometry then
 * chains cardRect to headerRect to gridOrigin, and every hit test first maps the widget point back
 * through tiltTransform so it matches what paintEvent drew. A press records which part it hit and
 * the release acts only on that part. Keys move a day cursor and pass to a sibling MonthCard past
 * either end of the month.
 */
#include "planner/year/year_card.h"

#include "kit/controls/clickable.h"
#include "kit/kit_accessibility.h"
#include "kit/palette.h"
#include "kit/pictures/ink_box.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "planner/year/year_dot.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace ovrin {

namespace {

constexpr double radius = 22, padSide = 16, padTop = 14, padBottom = 16, headerGap = 8, gridGap = 10;
constexpr double currentTilt = -1; // degrees
const QColor currentFill = palette::paleYellow;
const QColor hoverInk = palette::deepViolet;

TextStyle nameStyle(bool hovered)
{
    return t(18, 800, hovered ? hoverInk : palette::ink);
}

TextStyle sideStyle(const QColor &c)
{
    return t(13, 600, c);
}

// Where the baseline of a line of the style sits below the line's top.
double baselineOf(const TextStyle &style)
{
    const QFontMetricsF m(style.font());
    // Centres the ascent-plus-descent box in the line: with lineHeight 24, ascent 14 and descent 4
    // the baseline sits (24 - 18) / 2 + 14 = 17 below the top.
    return (style.lineHeight() - m.ascent() - m.descent()) / 2 + m.ascent();
}

} // namespace

MonthCard::MonthCard(const YearStats &stats, int month, Layer layer, const QDate &today,
                     std::function<void()> onMonth, OpenDay onDay, QWidget *parent)
    : QWidget(parent),
      monthNumber(month),
      lead(leadOf(stats.year, month)),
      current(today.year() == stats.year && today.month() == month),
      todayDate(today),
      days(stats.months[month - 1]),
      summary(monthSummary(stats.monthTotals[month - 1], layer)),
      openMonth(std::move(onMonth)),
      openDay(std::move(onDay))
{
    // One dot per day in the same order, so an index into days also indexes dotList.
    for (const YearDay &d : days)
        dotList.append(dotOf(d, layer, today, stats.kcalGoal));
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A table of the month's days, each named by what hovering it says, as a
    // screen reader walks a calendar; a press opens the day as a click does.
    announceParts(this, {.role = QAccessible::Table,
                         .partRole = QAccessible::Cell,
                         .count = [this] { return int(days.size()); },
                         .name = [this](int i) { return aboutDay(days[i]); },
                         .rect =
                             [this](int i) {
                                 // The rotated square's bounding box, so on the turned card the
                                 // reported cell covers the drawn one.
                                 const QRectF cell(gridOrigin() + cellOf(i, lead), QSizeF(yearGrid::cell, yearGrid::cell));
                                 return tiltTransform().mapRect(cell).toRect();
                             },
                         .press =
                             [this](int i) {
                                 if (openDay)
                                     openDay(days[i].date);
                             },
                         .focused = [this] { return hasFocus() && !onName ? cursorDay() : -1; }});
    // Reads as the short month name alone, or followed by a comma and the summary when there is
    // one.
    setAccessibleName(summary.isEmpty() ? monthShortName(month) : monthShortName(month) + QStringLiteral(", ") + summary);
}

QMarginsF MonthCard::bleed()
{
    return {4, 5, 4, 9};
}

double MonthCard::border() const
{
    return current ? 2.5 : 2;
}

double MonthCard::cardHeight()
{
    // The taller outline of the current month sets the height for every card.
    return 2.5 * 2 + padTop + nameStyle(false).lineHeight() + gridGap + yearGrid::height + padBottom;
}

QSize MonthCard::sizeHint() const
{
    const QMarginsF b = bleed();
    // Uses the current card's 2.5 border for every card, so all months get the same width and
    // height.
    return QSize(int(std::ceil(yearGrid::width + 2 * (padSide + 2.5) + b.left() + b.right())),
                 int(std::ceil(cardHeight() + b.top() + b.bottom())));
}

QSize MonthCard::minimumSizeHint() const
{
    // Equal to the hint, so a layout never squeezes the grid below its drawn size.
    return sizeHint();
}

QRectF MonthCard::cardRect() const
{
    const QMarginsF b = bleed();
    return QRectF(b.left(), b.top(), width() - b.left() - b.right(), cardHeight());
}

QRectF MonthCard::headerRect() const
{
    const QRectF card = cardRect();
    // Insets by the border as well as the padding, so the current month's content sits half a
    // pixel further in than the others'.
    return QRectF(card.left() + border() + padSide, card.top() + border() + padTop,
                  card.width() - 2 * (border() + padSide), nameStyle(false).lineHeight());
}

QPointF MonthCard::gridOrigin() const
{
    const QRectF header = headerRect();
    return {header.left(), header.bottom() + gridGap};
}

QTransform MonthCard::tiltTransform() const
{
    if (!current)
        return {};
    // Translate, rotate, translate back: the card turns about its own centre and not the widget's
    // corner.
    const QPointF c = cardRect().center();
    QTransform turn;
    turn.translate(c.x(), c.y());
    turn.rotate(currentTilt);
    turn.translate(-c.x(), -c.y());
    return turn;
}

QPointF MonthCard::toCard(const QPointF &p) const
{
    // The inverse carries a pointer position into unturned card coordinates, where headerRect and
    // the grid are plain rectangles.
    return tiltTransform().inverted().map(p);
}

QString MonthCard::headerText() const
{
    return hovered ? aboutDay(days[*hovered]) : summary;
}

std::optional<int> MonthCard::dayUnder(const QPointF &cardPoint) const
{
    return dayAt(cardPoint - gridOrigin(), lead, int(days.size()));
}

void MonthCard::hoverAt(const QPointF &widgetPoint)
{
    const QPointF q = toCard(widgetPoint);
    const std::optional<int> day = dayUnder(q);
    const bool header = headerRect().contains(q);
    // Cursor changes and repaints happen only when the hovered day or the header state changes,
    // not on every move within one cell.
    if (day == hovered && header == headerHover)
        return;
    hovered = day;
    headerHover = header;
    setCursor(day || header ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void MonthCard::mouseMoveEvent(QMouseEvent *e)
{
    hoverAt(e->position());
}

void MonthCard::leaveEvent(QEvent *)
{
    if (!hovered && !headerHover)
        return;
    hovered.reset();
    headerHover = false;
    unsetCursor();
    update();
}

void MonthCard::mousePressEvent(QMouseEvent *e)
{
    // Cleared first, so a press with another button forgets an earlier one.
    pressed = Pressed::nothing;
    if (e->button() != Qt::LeftButton)
        return;
    const QPointF q = toCard(e->position());
    if (headerRect().contains(q))
        pressed = Pressed::header;
    else if (QRectF(gridOrigin(), QSizeF(yearGrid::width, yearGrid::height)).contains(q))
        pressed = Pressed::grid;
}

void MonthCard::mouseReleaseEvent(QMouseEvent *e)
{
    const Pressed was = std::exchange(pressed, Pressed::nothing);
    if (e->button() != Qt::LeftButton)
        return;
    const QPointF q = toCard(e->position());
    // The header acts only when both press and release are inside it; a grid press opens whatever
    // day the release lands on, which may differ from the pressed one.
    if (was == Pressed::header && headerRect().contains(q)) {
        if (openMonth)
            openMonth();
    } else if (was == Pressed::grid) {
        if (const auto day = dayUnder(q); day && openDay)
            openDay(days[*day].date);
    }
}

int MonthCard::cursorDay() const
{
    // Falls back from the stored cursor to today's index, then to the first day.
    if (cursor)
        return std::clamp(*cursor, 0, int(days.size()) - 1);
    for (int i = 0; i < days.size(); ++i)
        if (days[i].date == todayDate)
            return i;
    return 0;
}

void MonthCard::standOn(int dayIndex)
{
    cursor = std::clamp(dayIndex, 0, int(days.size()) - 1);
    onName = false;
    update();
}

MonthCard *MonthCard::neighbour(int step) const
{
    if (!parentWidget())
        return nullptr;
    // Only direct siblings with the adjacent month number that are visible count; month 12 asking
    // for 13 gets none, so the walk stops at the year's ends.
    for (MonthCard *other : parentWidget()->findChildren<MonthCard *>(Qt::FindDirectChildrenOnly))
        if (other->monthNumber == monthNumber + step && other->isVisible())
            return other;
    return nullptr;
}

void MonthCard::keyPressEvent(QKeyEvent *e)
{
    // Any modifier but the keypad one, or a month without days, goes to the base class untouched.
    if ((e->modifiers() & ~Qt::KeypadModifier) || days.isEmpty()) {
        QWidget::keyPressEvent(e);
        return;
    }
    // In right-to-left layouts the days run the other way, so Left steps to the next day and Right
    // to the one before.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int at = cursorDay();
    int to = at;
    switch (e->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (onName) {
            if (openMonth)
                openMonth();
        } else if (openDay) {
            openDay(days[at].date);
        }
        return;
    case Qt::Key_Up:
        // Above the first week stands the month's name.
        if (!onName && at + lead < 7) {
            onName = true;
            update();
            announcePartFocus(this, -1);
            return;
        }
        to = onName ? at : at - 7;
        break;
    case Qt::Key_Down:
        if (onName) {
            onName = false;
            update();
            announcePartFocus(this, at);
            return;
        }
        to = at + 7;
        break;
    // On the name Left and Right leave to unchanged, and the return below ends the handling.
    case Qt::Key_Left: to = onName ? at : at + (rtl ? 1 : -1); break;
    case Qt::Key_Right: to = onName ? at : at + (rtl ? -1 : 1); break;
    default: QWidget::keyPressEvent(e); return;
    }
    if (onName)
        return;
    if (to >= 0 && to < days.size()) {
        cursor = to;
        update();
        announcePartFocus(this, to);
        return;
    }
    // Past the month's first or last day: on in the month before or after; the year's ends hold.
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)
        return;
    // Stepping before day 0 lands on the previous month's last day and past the last day on the
    // next month's first: Right on day 30 of a 31-day month gives 31, so the next card stands on
    // its index 0.
    if (MonthCard *next = neighbour(to < 0 ? -1 : 1)) {
        next->standOn(to < 0 ? int(next->days.size()) - 1 : 0);
        // OtherFocusReason keeps focusInEvent from resetting the cursor that standOn just set.
        next->setFocus(Qt::OtherFocusReason);
    }
}

void MonthCard::focusInEvent(QFocusEvent *e)
{
    // Tab comes to the month: today when it is this month, else its 1st.
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason) {
        // Reset so cursorDay falls back to today in the current month, else the 1st.
        cursor.reset();
        onName = false;
    }
    update();
    QWidget::focusInEvent(e);
    if (!onName)
        announcePartFocus(this, cursorDay());
}

void MonthCard::focusOutEvent(QFocusEvent *e)
{
    // Repaints so the focus mark disappears with the focus.
    update();
    QWidget::focusOutEvent(e);
}

void MonthCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn through the turn, the same transform the hit tests invert.
    p.setTransform(tiltTransform());

    InkBox box;
    box.fill = current ? currentFill : palette::white;
    box.radius = radius;
    box.width = border();
    box.drop = current ? 5 : 3;
    box.paint(p, cardRect());

    const QRectF header = headerRect();
    const TextStyle name = nameStyle(headerHover);
    const QString monthName = monthShortName(monthNumber);
    const double nameWidth = measureText(monthName, name, 0, {.wrap = false}).width();
    paintText(p, QRectF(header.left(), header.top(), nameWidth + 1, header.height()), monthName, name,
              {.wrap = false});

    const QString side = headerText();
    if (!side.isEmpty()) {
        // Ink while a day is hovered, violet while the name is hovered, muted otherwise.
        const TextStyle style = sideStyle(hovered ? palette::ink : headerHover ? hoverInk : palette::muted);
        const double left = header.left() + nameWidth + headerGap;
        // Shifts the smaller text down by the difference of baselines so both styles share one
        // baseline.
        const double top = header.top() + baselineOf(name) - baselineOf(style);
        // Takes the rest of the row after the name and gap, right-aligned on one elided line; max
        // keeps a narrow card from giving a negative width.
        paintText(p, QRectF(left, top, std::max(0.0, header.right() - left), style.lineHeight()), side, style,
                  {.align = Qt::AlignRight | Qt::AlignTop, .maxLines = 1, .wrap = false, .ellipsis = true});
    }

    const QPointF origin = gridOrigin();
    const QPointF centre(yearGrid::cell / 2, yearGrid::cell / 2);
    // Each dot is painted at its cell's centre, half a cell in from the cell's corner.
    for (int i = 0; i < dotList.size(); ++i)
        paintDot(p, origin + cellOf(i, lead) + centre, dotList[i]);
    if (hovered) {
        const QRectF cell(origin + cellOf(*hovered, lead), QSizeF(yearGrid::cell, yearGrid::cell));
        p.setPen(QPen(palette::ink, 2));
        p.setBrush(Qt::NoBrush);
        // The hover ring sits one pixel outside the cell.
        p.drawRoundedRect(cell.adjusted(-1, -1, 1, 1), 5, 5);
    }
    // The focus mark goes round the name when the keyboard stands there, else round the cursor's
    // cell, and is skipped for a month without days.
    if (hasFocus()) {
        if (onName)
            paintFocusMark(p, QRectF(header.left() - 5, header.top() - 3, nameWidth + 10, header.height() + 6), 8);
        else if (!days.isEmpty())
            paintFocusMark(p, QRectF(origin + cellOf(cursorDay(), lead), QSizeF(yearGrid::cell, yearGrid::cell))
                                  .adjusted(-3.5, -3.5, 3.5, 3.5), 6);
    }
}

} // namespace ovrin
