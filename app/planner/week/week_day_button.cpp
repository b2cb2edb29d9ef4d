/*
 * Draws one day box of the week strip and animates two things in it: the box rising while hovered,
 * and the progress bar filling through Bounce. setLook stores the look, bumps a generation count
 * and gives the bar its new target. Every tick of either animation goes through frame(), which
 * chooses between repainting the whole box and repainting only the strip. paintLayer draws the
 * still part (box, texts, strip track) and the moving part (bar fill, last week's mark)
 * separately. This lets StillLayer reuse the still part, keyed by stillKey, while only the bar
 * moves.
 */
#include "planner/week/week_day_button.h"

#include "kit/pictures/ink_box.h"
#include "kit/text/i18n.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "planner/week/week_model.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace ovrin {

namespace {
// liftPx is how far the box rises on hover, and drop is the depth of its shadow below. The strip
// and the label heights feed both boxHeight and paintLayer.
constexpr double liftPx = 2, drop = 4, stripHeight = 6, labelHeight = 16;
constexpr int hoverMs = 150;

QMarginsF padding(bool compact)
{
    return compact ? QMarginsF(6, 8, 6, 8) : QMarginsF(12, 12, 12, 10);
}

TextStyle dayStyle(bool compact, const QColor &c)
{
    return compact ? numberStyle(c) : t(26, 800, c).withHeight(1.1);
}

// boxHeight stacks the same rows that paintLayer and stripRect use: the caption, 4, the day
// number, 6 and the strip, plus 6 and the label when wide. All three must change together.
double boxHeight(bool compact)
{
    const QMarginsF pad = padding(compact);
    double h = pad.top() + captionStyle().lineHeight() + 4 + dayStyle(compact, palette::ink).lineHeight() + 6 + stripHeight;
    if (!compact)
        h += 6 + labelHeight;
    return h + pad.bottom();
}
} // namespace

DayButton::DayButton(std::function<void(const QDate &)> onTap, QWidget *parent)
    : Clickable(
          [this, onTap = std::move(onTap)] {
              // The date is read when the tap happens, so a tap reports the date of the current
              // look.
              if (onTap)
                  onTap(shown.date);
          },
          parent),
      lift(0, hoverMs), bar([this] { frame(); })
{
    setAttribute(Qt::WA_Hover);
    lift.setOnTick([this] { frame(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DayButton::setLook(const Look &look)
{
    // Only a change of compact changes boxHeight, so that is the only case that asks the layout
    // for a new size.
    const bool resized = look.compact != shown.compact;
    shown = look;
    ++generation;
    // While bar.set runs, any call to frame() it makes is treated as a change to the whole box
    // rather than to the bar alone.
    showing = true;
    bar.set(percentDone(look.counts) / 100.0);
    showing = false;
    // Only a day marked as today passes its own date to dayCardTitle as today; any other day
    // passes a null date.
    setAccessibleName(dayCardTitle(look.date, look.today ? look.date : QDate()));
    if (resized)
        updateGeometry();
    still.later(*this);
    update();
}

QSize DayButton::sizeHint() const
{
    // The height is the room for the lift above, plus the box, plus the shadow below, rounded up.
    return QSize(80, int(std::ceil(liftPx + boxHeight(shown.compact) + drop)));
}

QSize DayButton::minimumSizeHint() const
{
    return QSize(20, sizeHint().height());
}

QRectF DayButton::boxRect() const
{
    // The box starts liftPx down so that the hover rise stays inside the widget, and drop is kept
    // clear at the bottom for the shadow.
    return QRectF(0, liftPx, width(), height() - liftPx - drop);
}

bool DayButton::barOnly() const
{
    // During a hover lift everything moves, so the strip-only path applies only while the bar runs
    // and the lift is at rest.
    return bar.isRunning() && !lift.isRunning();
}

quint64 DayButton::stillKey() const
{
    // For example, generation 5 gives key 11 while the box is raised (lift not 0) and 10 at rest.
    // Any new look or change of lift state therefore changes the key.
    return generation * 2 + (lift.value() != 0 ? 1 : 0);
}

QRectF DayButton::stripRect() const
{
    // This repeats paintLayer's offsets, so that the strip-only update covers exactly the pixels
    // the bar is painted in.
    const QRectF in = boxRect().translated(0, -lift.value()).marginsRemoved(padding(shown.compact));
    const double y = in.top() + captionStyle().lineHeight() + 4 + dayStyle(shown.compact, palette::ink).lineHeight() + 6;
    return QRectF(in.left(), y, in.width(), stripHeight);
}

void DayButton::frame()
{
    if (showing) {
        // A step changes every box at once: the layer for the bar's motion is drawn at
        // its next frame, not in the one that first shows the change.
        still.later(*this);
        update();
        return;
    }
    // While only the bar moves, the box and its texts are drawn once per motion, and
    // each frame repaints the strip alone, also while the box waits for its layer.
    if (still.frame(*this, barOnly(), stillKey(), [this](QPainter &p) { paintLayer(p, StillLayer::Part::still); }) ||
        barOnly())
        update(stripRect().toAlignedRect().adjusted(-2, -2, 2, 2));
    else
        update();
}

void DayButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintLayer(p, still.copy(p, *this, barOnly(), stillKey()));
}

void DayButton::paintLayer(QPainter &p, StillLayer::Part part) const
{
    // A part that is neither still nor moving draws both halves.
    const bool still = part != StillLayer::Part::moving;
    const bool moves = part != StillLayer::Part::still;
    p.setRenderHint(QPainter::Antialiasing);
    const bool compact = shown.compact;
    const QColor textColor = shown.selected ? palette::white : palette::ink;
    const QRectF r = boxRect().translated(0, -lift.value());
    if (still) {
        InkBox box;
        box.fill = shown.selected ? palette::violet : shown.today ? palette::yellow : palette::white;
        box.width = 2;
        box.drop = drop;
        box.radius = compact ? 14 : 18;
        box.paint(p, r);
    }

    const QRectF in = r.marginsRemoved(padding(compact));
    const int weekday = shown.date.dayOfWeek();
    QColor soft = textColor;
    soft.setAlphaF(0.8);
    // Compact boxes centre their texts and wide ones align them left; each text stays on one line
    // with an ellipsis.
    const TextOptions one{.align = compact ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop,
                          .maxLines = 1, .wrap = false, .ellipsis = true};
    double y = in.top();
    const TextStyle caption = captionStyle(soft);
    if (still)
        paintText(p, QRectF(in.left(), y, in.width(), caption.lineHeight()),
                  compact ? weekdayLetter(weekday) : weekdayShortName(weekday), caption, one);
    y += caption.lineHeight() + 4;
    const TextStyle day = dayStyle(compact, textColor);
    // A narrow strip shrinks the day's number rather than cutting it.
    TextOptions number = one;
    number.ellipsis = false;
    number.shrinkToFit = true;
    if (still)
        paintText(p, QRectF(in.left(), y, in.width(), day.lineHeight()), dayOfMonth(shown.date), day, number);
    y += day.lineHeight() + 6;

    // The strip comes from stripRect rather than from the running y, so it always matches the rect
    // that frame() invalidates.
    const QRectF strip = stripRect(); // all a frame repaints while only the bar moves
    p.setPen(Qt::NoPen);
    if (still) {
        QColor track = palette::ink;
        track.setAlphaF(0.12);
        p.setBrush(track);
        p.drawRoundedRect(strip, 6, 6);
    }
    if (moves) {
        const double level = bar.value();
        // Bounce clamps the level to 0 … 1, so the overshoot never paints the bar past the strip.
        if (level > 0) {
            p.setBrush(shown.selected ? palette::yellow : palette::violet);
            p.drawRoundedRect(QRectF(strip.left(), strip.top(), strip.width() * level, strip.height()), 6, 6);
        }
        // Last week's mark is drawn only when that weekday had any items to count.
        if (shown.lastWeek.total > 0) {
            QColor mark = shown.selected ? palette::white : palette::ink;
            mark.setAlphaF(0.55);
            p.setBrush(mark);
            p.drawRect(QRectF(strip.left() + lastWeekMarkerX(strip.width(), percentDone(shown.lastWeek)),
                              strip.top(), 2, strip.height()));
        }
    }
    y += stripHeight;
    // Below the strip, clear of the bar: part of what stays still.
    if (still && !compact && !shown.label.isEmpty())
        paintText(p, QRectF(in.left(), y + 6, in.width(), labelHeight), shown.label, t(12, 600, textColor), one);
}

void DayButton::stateChanged()
{
    const double to = hovered() ? liftPx : 0;
    // A repeated state change with the same hover target leaves the running lift alone.
    if (lift.target() == to)
        return;
    lift.set(to);
    // Under reduced motion the target is reached at once; it is still set first, so that target()
    // reports it.
    if (reducedMotion())
        lift.jump(to);
}

} // namespace ovrin
