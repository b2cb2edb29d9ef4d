/*
 * Turns each day of a month into a WideBody for the chosen layer and paints those bodies in tall
 * cells under a row of weekday names. setMonth reads every shown day through the cell grid's
 * reader, builds the new cell list, and during a swap keeps each cell's old body and mark so
 * paintEvent can scale the old content out and the new content in, with a per-cell delay.
 * paintBody puts the text line at the top and a kcal bar, a pill or to-do dots at the bottom.
 * cellSummary joins the same parts into one comma-separated string.
 */
#include "planner/month/month_wide.h"

#include "core/text.h"
#include "journal/store/store.h"
#include "kit/palette.h"
#include "kit/pictures/ink_box.h"
#include "kit/pictures/svg_icon.h"
#include "kit/text/i18n.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace ovrin {

namespace {

constexpr double gap = 8;
constexpr double dropRoom = 4;
constexpr double markSize = 26;
const QString dumbbell = QStringLiteral("<path d=\"M6 7v10M18 7v10M3 10v4M21 10v4M6 12h12\"/>");

TextStyle nameStyle()
{
    return t(13, 600, palette::muted);
}

TextStyle cellTextStyle(const WideBody &b)
{
    return t(12, b.textWeight, b.textColor).withHeight(1.3);
}

const TextOptions cellTextOptions{.maxLines = 2, .ellipsis = true};

} // namespace

// The food and training layers return early, so only the to-do layer gets a topic and dots; each
// branch fills at most one of kcal, pill and dots.
WideBody wideBody(const Day &day, const ParsedDay &parsed, Layer layer)
{
    WideBody b;
    switch (layer) {
    case Layer::food:
        if (parsed.foodReading) {
            b.text = l10n().dayReading();
            b.textColor = palette::faded;
        } else if (!parsed.food.isEmpty) {
            b.kcal = parsed.food.kcal;
        }
        return b;
    case Layer::training:
        if (parsed.trainingReading) {
            b.text = l10n().dayReading();
            b.textColor = palette::faded;
        } else if (parsed.rest()) {
            b.text = l10n().monthRest();
            b.textColor = palette::faded;
        } else if (parsed.hasTraining()) {
            b.text = kindName(parsed.session.title);
            b.textColor = palette::inkSoft;
            b.textWeight = 800;
            // A session with a set number of minutes shows its minutes; otherwise the pill counts
            // its exercises, which can be zero.
            b.pill = parsed.session.minutes ? l10n().monthMinutesShort(int(*parsed.session.minutes))
                                            : l10n().monthExercisesShort(int(parsed.session.exercises.size()));
        }
        return b;
    case Layer::todos:
        break;
    }
    // The first topic and the first ten to-dos: a long day is not walked further.
    const auto topic = std::find_if(day.items.begin(), day.items.end(),
                                    [](const Item &row) { return row.depth == 0 && rowHasText(row); });
    if (topic != day.items.end()) {
        b.text = trim(topic->text);
        b.textColor = palette::inkSoft;
    }
    // Items that Day::counted rejects are skipped without taking a slot, so a day with fourteen
    // counted items shows the first ten of them.
    for (const Item &item : day.items) {
        if (b.dots.size() == 10)
            break;
        if (Day::counted(item))
            b.dots.append(item.done);
    }
    return b;
}

MonthWideGrid::MonthWideGrid(Store &s, const Clock &c, Pick onPick, DayParseCache *parseCache, QWidget *parent)
    : MonthCellGrid(s, c, std::move(onPick), parseCache, parent)
{
}

void MonthWideGrid::setMonth(const QDate &month, const QDate &selected, Layer layer, int kcalGoal)
{
    // The old bodies are kept as `before` only when startMonth reports a swap; otherwise the new
    // bodies simply replace the old ones.
    const bool swap = startMonth(month, layer);
    goal = kcalGoal;
    std::vector<Cell> next(size_t(weeks) * 7);
    makeCells(selected, false, [&](int i, const CellLook &look, DayReader &reader) {
        Cell &cell = next[i];
        const Day &day = reader.day(look.date);
        const ParsedDay &parsed = reader.parsed(day);
        cell.body = wideBody(day, parsed, layer);
        // On the food layer a training day gets no corner mark; planned (not yet trained) decides
        // whether the mark is white or orange.
        cell.mark = parsed.hasTraining() && layer != Layer::food;
        cell.planned = !parsed.trained();
        // A month with more weeks than the last one has cells with no old counterpart: with 5
        // weeks before and 6 now, indices 35 to 41 get no `before` and are painted plainly.
        if (swap && size_t(i) < cells.size()) {
            cell.before = cells[i].body;
            cell.markBefore = cells[i].mark;
        }
    });
    // The cell list is replaced only after every new cell is built, because the callback still
    // reads the old cells for `before`.
    cells = std::move(next);
    finishMonth(layer, swap);
}

double MonthWideGrid::headerHeight() const
{
    return nameStyle().lineHeight();
}

QRectF MonthWideGrid::cellRect(int row, int column) const
{
    // Seven columns share the width after six gaps: at 800 px each cell is (800 − 48) / 7 ≈ 107.4
    // px wide.
    const double w = (width() - 6 * gap) / 7;
    return QRectF(column * (w + gap), headerHeight() + gap + row * (rowHeight + gap), w, rowHeight);
}

int MonthWideGrid::heightForWidth(int) const
{
    // Width does not matter here: the last row ends at header + weeks × (114 + 8), and dropRoom
    // adds 4 px under it; six weeks give header + 736.
    return int(std::ceil(headerHeight() + weeks * (gap + rowHeight) + dropRoom));
}

QSize MonthWideGrid::sizeHint() const
{
    return QSize(800, heightForWidth(800));
}

void MonthWideGrid::paintBody(QPainter &p, const QRectF &area, const WideBody &b) const
{
    double top = area.top();
    if (!b.text.isEmpty()) {
        top += cellSize::bodyGap;
        const QSizeF size = measureText(b.text, cellTextStyle(b), area.width(), cellTextOptions);
        paintText(p, QRectF(area.left(), top, area.width(), size.height()), b.text, cellTextStyle(b), cellTextOptions);
    }
    // Everything else sits at the bottom, under the flexible space.
    if (b.kcal) {
        constexpr double barH = 7;
        const QRectF bar(area.left(), area.bottom() - barH, area.width(), barH);
        InkBox frame;
        frame.fill = palette::paleMint;
        frame.width = 1.5;
        frame.radius = 6;
        frame.paint(p, bar);
        const double share = kcalBarShare(*b.kcal, goal);
        if (share > 0) {
            p.save();
            QPainterPath clip;
            clip.addRoundedRect(bar.adjusted(1.5, 1.5, -1.5, -1.5), 4.5, 4.5);
            p.setClipPath(clip, Qt::IntersectClip);
            p.fillRect(QRectF(bar.left(), bar.top(), bar.width() * share, barH), kcalBarColor(*b.kcal, goal));
            p.restore();
            frame.fill = palette::transparent;
            frame.paint(p, bar);
        }
        const TextStyle figure = t(16, 800).withHeight(1.1);
        const TextStyle unit = microStyle();
        const QString value = number(*b.kcal), suffix = QStringLiteral(" kcal");
        const double fw = measureText(value, figure, 0, {.wrap = false}).width();
        const double uw = measureText(suffix, unit, 0, {.wrap = false}).width();
        // The figure and unit shrink together to fit the cell and never grow: at a width of 100
        // with fw + uw = 125 the scale is 0.8. They sit one bodyGap above the bar.
        const double scale = std::min(1.0, area.width() / (fw + uw));
        const double lineH = figure.lineHeight() * scale;
        const double y = bar.top() - cellSize::bodyGap - lineH;
        p.save();
        p.translate(area.left(), y);
        p.scale(scale, scale);
        paintText(p, QRectF(0, 0, fw, figure.lineHeight()), value, figure, {.wrap = false});
        // The unit is bottom-aligned in the figure's line box, so the smaller text rests on the
        // same lower edge as the number.
        paintText(p, QRectF(fw, 0, uw, figure.lineHeight()), suffix, unit,
                  {.align = Qt::AlignLeft | Qt::AlignBottom, .wrap = false});
        p.restore();
    }
    if (!b.pill.isEmpty()) {
        const TextStyle style = t(12, 800);
        const QSizeF size = measureText(b.pill, style, 0, {.wrap = false});
        // The pill sits on the cell's bottom edge with 18 px of extra width and 6 px of extra
        // height around its text.
        const QRectF pill(area.left(), area.bottom() - size.height() - 6, size.width() + 18, size.height() + 6);
        QPainterPath path;
        path.addRoundedRect(pill, 10, 10);
        p.fillPath(path, palette::paleOrange);
        paintText(p, pill, b.pill, style, {.align = Qt::AlignCenter, .wrap = false});
    }
    if (!b.dots.isEmpty()) {
        constexpr double dot = 9, step = 12;
        const int perLine = dotsPerLine(area.width());
        const int shown = dotsShown(area.width(), int(b.dots.size()));
        // This is a ceiling division. Dot rows are 12 px apart, so a block of n rows is 9n + 3(n −
        // 1) tall: with two rows top0 is bottom − 21 and the second row ends exactly at the
        // bottom.
        const int lines = (shown + perLine - 1) / perLine;
        const double top0 = area.bottom() - lines * dot - (lines - 1) * 3;
        for (int i = 0; i < shown; ++i) {
            const QRectF r(area.left() + (i % perLine) * step, top0 + (i / perLine) * step, dot, dot);
            InkBox circle;
            circle.circle = true;
            circle.width = 1.5;
            circle.fill = b.dots[i] ? palette::violet : palette::white;
            circle.paint(p, r);
        }
    }
}

void MonthWideGrid::paintMark(QPainter &p, const QRectF &topRow, bool planned) const
{
    // The mark is a 26 px circle in the top row's right corner, rotated 12 degrees about its own
    // centre. The icon is rendered at the device pixel ratio so it stays sharp.
    const QRectF r(topRow.right() - markSize, topRow.top(), markSize, markSize);
    p.save();
    p.translate(r.center());
    p.rotate(12);
    p.translate(-r.center());
    InkBox circle;
    circle.circle = true;
    circle.fill = planned ? palette::white : palette::orange;
    circle.paint(p, r);
    const QPixmap icon = svgPixmap(strokeIconSvg(dumbbell, 3, palette::ink), QSizeF(14, 14), devicePixelRatioF());
    p.drawPixmap(QRectF(r.center() - QPointF(7, 7), QSizeF(14, 14)), icon, icon.rect());
    p.restore();
}

void MonthWideGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = (width() - 6 * gap) / 7;
    // Weekday names are inset 6 px on each side of their column and cut with an ellipsis when the
    // column is narrow.
    for (int k = 0; k < 7; ++k)
        paintText(p, QRectF(k * (w + gap) + 6, 0, w - 12, headerHeight()), weekdayShortName(k + 1).toUpper(),
                  nameStyle(), {.wrap = false, .ellipsis = true});
    const double t = states.swapT();
    paintCells(p, [&](QPainter &p, int j, int k, const QRectF &rect) {
        const Cell &cell = cells[j * 7 + k];
        QRectF topRow;
        const QRectF area = paintCell(p, rect, look(j, k), &topRow);
        // Each cell takes its own delay from cellDelay, so the swap runs across the grid rather
        // than all at once. Outside a swap the frame is left default and unused.
        const SwapFrame f = states.swapping() ? swapFrame(t, cellDelay(j, k, weeks)) : SwapFrame{};
        if (states.swapping() && cell.before) {
            paintScaled(p, area, f.out, [&](QPainter &q) { paintBody(q, area, *cell.before); });
            paintScaled(p, area, f.in, [&](QPainter &q) { paintBody(q, area, cell.body); });
        } else {
            paintBody(p, area, cell.body);
        }
        const QRectF markRect(topRow.right() - markSize, topRow.top(), markSize, markSize);
        // The mark is animated only when it appears or goes; a mark present both before and after
        // is painted steadily.
        if (states.swapping() && cell.markBefore != cell.mark) {
            if (cell.markBefore)
                paintScaled(p, markRect, f.out, [&](QPainter &q) { paintMark(q, topRow, cell.planned); });
            if (cell.mark)
                paintScaled(p, markRect, f.in, [&](QPainter &q) { paintMark(q, topRow, cell.planned); });
        } else if (cell.mark) {
            paintMark(p, topRow, cell.planned);
        }
    });
}

QString MonthWideGrid::cellSummary(int index) const
{
    // An index outside the cells gives an empty summary.
    if (size_t(index) >= cells.size())
        return {};
    const WideBody &b = cells[size_t(index)].body;
    QStringList said{b.text, b.pill};
    if (b.kcal)
        said << l10n().foodKcal(number(*b.kcal));
    if (!b.dots.isEmpty())
        said << l10n().monthDoneOf(int(std::count(b.dots.begin(), b.dots.end(), true)), int(b.dots.size()));
    // An empty text or pill is dropped here, so a to-do day with no topic and 3 of 5 dots done
    // gives only the done count.
    said.removeAll(QString());
    return said.join(QStringLiteral(", "));
}

} // namespace ovrin
