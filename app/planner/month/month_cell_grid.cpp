/*
 * Implements the shared base of the painted month grids: it keeps one CellLook per shown cell,
 * turns mouse presses and releases into a tapped date through CellStates, walks a keyboard cursor
 * over the cells and offers the cells to screen readers as a table. A subclass calls startMonth,
 * then makeCells, then finishMonth in that order. startMonth sets first and weeks, which the other
 * two read, and its result tells finishMonth whether to start the swap. Painting goes through
 * paintCells, which the subclass calls with its own painter for one cell.
 */
#include "planner/month/month_cell_grid.h"

#include "core/clock.h"
#include "kit/controls/clickable.h"
#include "kit/kit_accessibility.h"
#include "kit/text/i18n.h"
#include "l10n/l10n.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ovrin {

// The states' repaint callback is this widget's update(), so hover and swap animations redraw the
// one grid widget.
MonthCellGrid::MonthCellGrid(Store &s, const Clock &c, Pick onPick, DayParseCache *parseCache, QWidget *parent)
    : QWidget(parent), store(s), clock(c), pick(std::move(onPick)), cache(parseCache),
      states([this] { update(); })
{
    // Without tracking, move events would only arrive while a button is held, and hover would
    // never follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // A calendar's place for the keyboard: Tab reaches it, the arrows walk its days
    // and Space or Return picks one, as the kit's keys do.
    setFocusPolicy(Qt::TabFocus);
    // Fixed vertical policy with height-for-width, so layouts take the height from the subclass's
    // heightForWidth instead of stretching the grid.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A table of named days, as a screen reader walks a calendar.
    announceParts(this, {.role = QAccessible::Table,
                         .partRole = QAccessible::Cell,
                         .count = [this] { return int(looks.size()); },
                         .name = [this](int i) { return cellName(i); },
                         .rect = [this](int i) { return cellRect(i / 7, i % 7).toRect(); },
                         .selected = [this](int i) { return looks[size_t(i)].selected; },
                         .press = [this](int i) { pick(looks[size_t(i)].date); },
                         .focused = [this] { return cursorCell(); }});
}

// Builds the spoken name as the short date, worded as today when it is, then ", " and the
// subclass's summary. An empty summary leaves just the date.
QString MonthCellGrid::cellName(int index) const
{
    const CellLook &cell = looks[size_t(index)];
    const QString day = weekdayDayMonthShort(cell.date);
    const QString summary = cellSummary(index);
    const QString named = cell.today ? l10n().weekDayToday(day) : day;
    return summary.isEmpty() ? named : named + QStringLiteral(", ") + summary;
}

// Returns true only when a layer was already shown and the new one differs, so the first month
// shown never swaps and a new month on the same layer does not either.
bool MonthCellGrid::startMonth(const QDate &month, Layer layer)
{
    first = QDate(month.year(), month.month(), 1);
    weeks = weekRows(first.year(), first.month());
    setAccessibleName(monthYear(first));
    return shownLayer && *shownLayer != layer;
}

// The shown layer is recorded only here, after the cells are made, so the next startMonth compares
// against what is actually on screen.
void MonthCellGrid::finishMonth(Layer layer, bool swap)
{
    shownLayer = layer;
    states.resize(weeks * 7);
    if (swap)
        states.startSwap();
    updateGeometry();
    update();
    announcePartsChanged(this);
}

// Rebuilds every look from scratch, in row order, and hands the index j*7+k to make only after its
// look is filled. A cell is outside when its month differs from the 1st's.
void MonthCellGrid::makeCells(const QDate &selected, bool small, const CellMaker &make)
{
    const QDate today = clock.today();
    DayReader reader(store, cache);
    looks.assign(size_t(weeks) * 7, {});
    for (int j = 0; j < weeks; ++j)
        for (int k = 0; k < 7; ++k) {
            const QDate date = cellDate(first.year(), first.month(), j, k);
            CellLook &cell = looks[size_t(j * 7 + k)];
            cell = {date, date.month() != first.month(), date == today, date == selected, small};
            make(j * 7 + k, cell, reader);
        }
}

// Linear scan over the cell rects; points in the gaps between cells or in a header give -1.
int MonthCellGrid::cellAt(const QPointF &point) const
{
    for (int j = 0; j < weeks; ++j)
        for (int k = 0; k < 7; ++k)
            if (cellRect(j, k).contains(point))
                return j * 7 + k;
    return -1;
}

// Each cell gets its own save and restore, so one cell's hover transform never carries over to the
// next. The transform is combined with the painter's current one rather than replacing it.
void MonthCellGrid::paintCells(QPainter &p, const CellPainter &paintOne) const
{
    for (int j = 0; j < weeks; ++j)
        for (int k = 0; k < 7; ++k) {
            const QRectF rect = cellRect(j, k);
            p.save();
            p.setTransform(hoverTransform(rect, states.hoverOf(j * 7 + k)), true);
            const auto one = [&](QPainter &q) { paintOne(q, j, k, rect); };
            if (look(j, k).outside)
                paintFaded(p, rect, cellSize::outsideOpacity, one);
            else
                one(p);
            p.restore();
        }
    if (const int at = cursorCell(); hasFocus() && at >= 0)
        // Within the grid: a cell at its edge keeps its whole mark.
        paintFocusMark(p, cellRect(at / 7, at % 7).adjusted(-3, -3, 3, 3) & QRectF(rect()), 12);
}

// Priority is the cursor's date, then the selected cell, then today inside the month, then the
// first in-month cell. The result is -1 only while looks holds no in-month cell, as before
// makeCells has run.
int MonthCellGrid::cursorCell() const
{
    // A month without the selected day (another one stepped to in the day
    // picker) starts the walk on today, else on its 1st.
    int selected = -1, today = -1, firstDay = -1;
    for (size_t i = 0; i < looks.size(); ++i) {
        if (looks[i].date == cursor)
            return int(i);
        if (looks[i].selected)
            selected = int(i);
        if (looks[i].today && !looks[i].outside)
            today = int(i);
        if (firstDay < 0 && !looks[i].outside)
            firstDay = int(i);
    }
    return selected >= 0 ? selected : today >= 0 ? today : firstDay;
}

// Any modifier other than the keypad's passes the key on. The cursor is stored as a date, not an
// index, so it survives the looks being rebuilt. For example, Up from index 3 gives -4, which is
// out of range, so nothing moves.
void MonthCellGrid::keyPressEvent(QKeyEvent *e)
{
    const int at = cursorCell();
    if (e->modifiers() & ~Qt::KeypadModifier || at < 0) {
        QWidget::keyPressEvent(e);
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    switch (e->key()) {
    case Qt::Key_Left: step = rtl ? 1 : -1; break;
    case Qt::Key_Right: step = rtl ? -1 : 1; break;
    case Qt::Key_Up: step = -7; break;
    case Qt::Key_Down: step = 7; break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (pick)
            pick(looks[size_t(at)].date);
        return;
    default: QWidget::keyPressEvent(e); return;
    }
    // The walk stays among the days shown; past them the key does nothing.
    const int to = at + step;
    if (to >= 0 && to < int(looks.size())) {
        cursor = looks[size_t(to)].date;
        update();
        announcePartFocus(this, to);
    }
}

// Clearing the cursor restarts the walk from the selected day, or today, or the 1st, each time
// focus comes back.
void MonthCellGrid::focusInEvent(QFocusEvent *e)
{
    cursor = QDate();
    update();
    QWidget::focusInEvent(e);
    // After the widget's own focus event, so a reader lands on the day, not the table.
    if (const int at = cursorCell(); at >= 0)
        announcePartFocus(this, at);
}

// Repaints so the focus mark drawn in paintCells disappears.
void MonthCellGrid::focusOutEvent(QFocusEvent *e)
{
    update();
    QWidget::focusOutEvent(e);
}

// The press is recorded even off any cell, as -1, so a release on a cell cannot count as a tap.
void MonthCellGrid::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        states.press(cellAt(e->position()), e->position());
}

// Feeds the position to the press tracking as well, so a drag that passes its distance stops being
// a tap.
void MonthCellGrid::mouseMoveEvent(QMouseEvent *e)
{
    states.setHovered(cellAt(e->position()));
    states.move(e->position());
}

void MonthCellGrid::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const int tapped = states.release(cellAt(e->position()));
    if (tapped >= 0 && pick)
        pick(look(tapped / 7, tapped % 7).date);
}

// Drops the hover when the pointer leaves, since no move event with a -1 cell would arrive.
void MonthCellGrid::leaveEvent(QEvent *)
{
    states.setHovered(-1);
}

} // namespace ovrin
