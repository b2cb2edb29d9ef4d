/*
 * Provides the month header's pieces: a title that paints the year run in its own colour, a row of
 * day ticks that marks today, and a factory for the button to the trends screen. Both widgets let
 * mouse events through and keep a fixed height. Each one scales its whole drawing down evenly when
 * it is narrower than its natural width, instead of clipping.
 */
#include "planner/month/month_header.h"

#include "kit/kit_accessibility.h"
#include "kit/controls/press.h"
#include "kit/palette.h"
#include "kit/pictures/svg_icon.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "shell/nav.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace ovrin {

namespace {

constexpr double tickGap = 3;
constexpr double rowHeight = 18;
const QColor yearColor = palette::greyViolet;
const QString risingLine = QStringLiteral("<path d=\"M3 17l6-6 4 4 8-8M15 7h6v6\"/>");

} // namespace

MonthTitle::MonthTitle(const TitleRuns &runs, const TextStyle &s, QWidget *parent)
    : QWidget(parent), parts(runs), style(s)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    announceAsHeading(this);
    // The spoken name is the three runs joined, so the year colour makes no difference to a
    // reader.
    setAccessibleName(parts.before + parts.year + parts.after);
}

void MonthTitle::setRuns(const TitleRuns &runs)
{
    // Unchanged runs return early, skipping relayout and repaint.
    if (runs.before == parts.before && runs.year == parts.year && runs.after == parts.after)
        return;
    parts = runs;
    setAccessibleName(parts.before + parts.year + parts.after);
    updateGeometry();
    update();
}

QSize MonthTitle::sizeHint() const
{
    // The natural width is the whole title unwrapped; the height is one line.
    const QSizeF size = measureText(parts.before + parts.year + parts.after, style, 0, {.wrap = false});
    return QSize(int(std::ceil(size.width())), int(std::ceil(style.lineHeight())));
}

QSize MonthTitle::minimumSizeHint() const
{
    // A zero minimum width lets layouts squeeze the title; paintEvent then scales it down to fit.
    return QSize(0, sizeHint().height());
}

void MonthTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TextOptions one{.wrap = false};
    const double a = measureText(parts.before, style, 0, one).width();
    const double b = measureText(parts.year, style, 0, one).width();
    const double c = measureText(parts.after, style, 0, one).width();
    // Never scales up. The max with 1 keeps an empty title from dividing by zero. For example, a
    // 300-pixel title in 240 pixels gives 0.8.
    const double scale = std::min(1.0, width() / std::max(1.0, a + b + c));
    p.scale(scale, scale);
    const double h = style.lineHeight();
    paintText(p, QRectF(0, 0, a, h), parts.before, style, one);
    // The runs are measured separately so the year can start exactly at x = a in its own colour.
    paintText(p, QRectF(a, 0, b, h), parts.year, style.withColor(yearColor), one);
    paintText(p, QRectF(a + b, 0, c, h), parts.after, style, one);
}

WideTicks::WideTicks(int count, int current, QWidget *parent) : QWidget(parent), total(count), now(current)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void WideTicks::set(int count, int current)
{
    if (count == total && current == now)
        return;
    // Relayout is asked for only when the count changes.
    if (count != total)
        updateGeometry();
    total = count;
    now = current;
    update();
}

// x adds up the ticks before i: 7 for the current one, 4 for the others, plus a gap of 3 after
// each. With now = 2, tick 4 starts at (4+3) + (7+3) = 17. Ticks sit on the bottom of the 18-pixel
// row: 18 tall for the current one, 10 for the others.
QRectF WideTicks::tickRect(int i) const
{
    double x = 0;
    for (int k = 1; k < i; ++k)
        x += (k == now ? 7 : 4) + tickGap;
    const bool tall = i == now;
    const double w = tall ? 7 : 4, h = tall ? 18 : 10;
    return QRectF(x, rowHeight - h, w, h);
}

QSize WideTicks::sizeHint() const
{
    return QSize(int(std::ceil(tickRect(total).right())), int(rowHeight));
}

QSize WideTicks::minimumSizeHint() const
{
    return QSize(0, int(rowHeight));
}

void WideTicks::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double natural = tickRect(total).right();
    // The translation keeps the scaled row at the widget's bottom edge.
    const double scale = natural > width() ? width() / natural : 1.0;
    p.translate(0, height() - rowHeight * scale);
    p.scale(scale, scale);
    for (int i = 1; i <= total; ++i) {
        const QRectF r = tickRect(i);
        QPainterPath path;
        if (i == now) {
            // The 0.75 inset keeps the 1.5-pixel stroke inside the tick's rect.
            path.addRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
            p.fillPath(path, palette::orange);
            p.strokePath(path, QPen(palette::ink, 1.5));
        } else {
            path.addRoundedRect(r, 2, 2);
            // With now = 0 every tick is pale; with now one past the last day every tick is ink.
            p.fillPath(path, i < now ? palette::ink : palette::line);
        }
    }
}

Press *trendsButton(Nav &nav, bool inStrip)
{
    // The Press is created without a parent; the caller's layout has to take it. In the strip it
    // gets a 20-pixel icon in a 44-pixel box, otherwise 18 in 40.
    auto *b = new Press(new StrokeIcon(risingLine, inStrip ? 20 : 18, 2.5, palette::ink),
                        [&nav] { nav.go(Screen::trends); });
    b->setFill(palette::white);
    b->setDropColor(palette::ink);
    b->setDepth(3);
    b->setLift(1);
    b->setRadius(inStrip ? 14 : 12);
    b->setBoxHeight(inStrip ? 44 : 40);
    const double icon = inStrip ? 20 : 18;
    // The side padding centres the icon in 40 pixels: 10 on each side in the strip, 11 otherwise.
    b->setPadding(QMarginsF((40 - icon) / 2, 0, (40 - icon) / 2, 0));
    b->setAccessibleName(l10n().monthTrends());
    return b;
}

} // namespace ovrin
