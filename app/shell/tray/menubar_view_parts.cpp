/*
 * Paints the pop-over's pieces, each driven by Animated values whose ticks call update(), so every
 * paint reads the current animated value. TodayRing and TodayCardView jump straight to their first
 * target and animate only the changes after it. TodayCheck starts its fill and tilt at their
 * checked or unchecked values, and here only its press scale changes after that. A card lays out a
 * title with a right-aligned subtitle above a line of body parts, all clipped to the inside of its
 * rounded outline.
 */
#include "shell/tray/menubar_view_parts.h"

#include "kit/pictures/check_mark.h"
#include "kit/pictures/ink_box.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include "kit/kit_accessibility.h"
#include <QPainter>
#include <cmath>

namespace ovrin {

namespace {

constexpr int ringMs = 300;
constexpr int checkFillMs = 150;
constexpr int checkTurnMs = 180;
constexpr double checkedTurnDeg = -4;
constexpr double pressedScale = 0.82;
constexpr int cardHoverMs = 120;
constexpr int barMs = 300;

const QEasingCurve easeOutCubic(QEasingCurve::OutCubic);

QEasingCurve overshoot()
{
    // Used for the check box's tilt and press scale; the 1.6 control value lets the eased value
    // run past its end before it settles.
    return cubicCurve(0.3, 1.6, 0.5, 1.0);
}

// Left, top, right, bottom, inside the card's 2-pixel outline. contentHeight and paintEvent both
// use it, so changing it moves both the measured height and the painted text.
const QMarginsF cardPadding(12, 7, 10, 8);

// The main look falls through the switch to the larger style below; soft is the unit style drawn
// in the softer ink.
TextStyle spanStyle(TodaySpan::Look look)
{
    switch (look) {
    case TodaySpan::Look::unit: return t(12, 700);
    case TodaySpan::Look::soft: return t(12, 700, palette::inkSoft);
    case TodaySpan::Look::main: break;
    }
    return t(15, 800);
}

} // namespace

TextOptions oneLine()
{
    TextOptions o;
    o.wrap = false;
    o.maxLines = 1;
    o.ellipsis = true;
    o.align = Qt::AlignLeft | Qt::AlignVCenter;
    return o;
}

TodayRing::TodayRing(QWidget *parent) : QWidget(parent), shown(0, ringMs, easeOutCubic)
{
    shown.setOnTick([this] { update(); });
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The first call jumps the ring to its fraction, and later calls animate towards theirs. A total
// of 0 gives an empty ring instead of a division by zero; 3 of 4 gives 0.75.
void TodayRing::setCounts(int d, int t)
{
    done = d;
    total = t;
    const double p = total > 0 ? double(done) / total : 0;
    if (first) {
        first = false;
        shown.jump(p);
    } else {
        shown.set(p);
    }
    setAccessibleName(l10n().menubarRingDone(done, total));
    update();
}

QSize TodayRing::sizeHint() const
{
    return QSize(int(diameter), int(diameter + drop));
}

void TodayRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    InkBox box;
    box.fill = palette::white;
    box.drop = drop;
    box.circle = true;
    box.padded = true;
    const QRectF outer(0, 0, diameter, diameter);
    box.paint(p, outer);
    const QRectF inner = outer.adjusted(5, 5, -5, -5); // outline 2 and padding 3
    const double r = inner.width() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(palette::paleViolet);
    p.drawEllipse(inner);
    const double progress = shown.value();
    if (progress > 0) {
        p.setBrush(palette::violet);
        // Qt angles are in sixteenths of a degree. The slice starts at 90° (twelve o'clock) and a
        // negative span runs clockwise, so 0.75 gives -4320, three quarters of the way round.
        // Progress above 1 is capped at a full circle.
        p.drawPie(inner, 90 * 16, -int(std::round(std::min(progress, 1.0) * 360 * 16)));
    }
    p.setBrush(palette::white);
    // A white disc 6 pixels inside the pale one turns the pie into a ring and leaves room for the
    // count.
    p.drawEllipse(inner.center(), r - 6, r - 6);
    TextOptions centred;
    centred.wrap = false;
    centred.align = Qt::AlignCenter;
    paintText(p, inner, QStringLiteral("%1/%2").arg(done).arg(total), t(13, 800), centred);
}

TodayCheck::TodayCheck(bool checked, const QString &label, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), on(checked), fill(checked ? 1 : 0, checkFillMs),
      turn(checked ? checkedTurnDeg : 0, checkTurnMs, overshoot()), scale(1, checkTurnMs, overshoot())
{
    for (auto *a : {&fill, &turn, &scale})
        a->setOnTick([this] { update(); });
    // Screen readers hear a button that is checked or not.
    announceAsButton(this);
    announceChecked(this, checked);
    setKeepsOtherButtons(true);
    // 20 by 22: the extra 2 below the face make room for the box's 2-pixel drop.
    setFixedSize(sizeHint());
    // The name says what a tap will do: uncheck when checked, check otherwise.
    setAccessibleName(checked ? l10n().menubarUncheck(label) : l10n().menubarCheck(label));
}

void TodayCheck::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face(0, 0, side, side);
    // Rotation and scale act about the box's centre: move the origin there, turn and scale, then
    // move it back.
    p.translate(face.center());
    p.rotate(turn.value());
    p.scale(scale.value(), scale.value());
    p.translate(-face.center());
    InkBox box;
    box.radius = 7;
    box.drop = 2;
    box.padded = true;
    box.fill = lerpColor(palette::white, palette::violet, fill.value());
    box.paint(p, face);
    // The mark fades in with the fill and is not drawn at all while the fill is zero.
    if (fill.value() > 0) {
        p.setOpacity(fill.value());
        const double mark = 11;
        CheckMark::paint(p, QRectF(face.center().x() - mark / 2, face.center().y() - mark / 2, mark, mark));
    }
}

// Shrinks to 0.82 while pressed and springs back to 1 on release.
void TodayCheck::stateChanged() { scale.set(pressed() ? pressedScale : 1); }

TodayCardView::TodayCardView(std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), bar(0, barMs, easeOutCubic), rise(0, cardHoverMs)
{
    setAttribute(Qt::WA_Hover);
    setKeepsOtherButtons(true);
    // A reader hears what the card shows: its title, its figures, and what is left.
    announceNamedBy(this, [this] {
        QString body;
        for (const TodaySpan &span : shownCard.body)
            body += span.text;
        QStringList parts{shownCard.title, body.trimmed()};
        if (shownCard.subtitle)
            parts << *shownCard.subtitle;
        parts.removeAll(QString());
        return parts.join(QStringLiteral(", "));
    });
    bar.setOnTick([this] { update(); });
    rise.setOnTick([this] { update(); });
}

void TodayCardView::setCard(const TodayCard &card)
{
    // A card without progress animates the bar towards 0, though paintEvent draws the bar only
    // when progress is set; an over-goal 1.25 becomes 1.
    const double target = std::clamp(card.progress.value_or(0.0), 0.0, 1.0);
    if (!hasCard)
        bar.jump(target);
    else
        bar.set(target);
    hasCard = true;
    shownCard = card;
    updateGeometry();
    update();
}

int TodayCardView::contentHeight(int) const
{
    // The width argument is unused because every line is cut to one line, so the height comes only
    // from the two line heights and the padding.
    const double titleRow = t(11, 800).lineHeight();
    const double body = t(15, 800).lineHeight();
    // Outline 2 above and below, the drop and the hover's rise.
    return int(std::ceil(cardPadding.top() + titleRow + body + cardPadding.bottom() + 4 + 4 + 1));
}

QSize TodayCardView::sizeHint() const
{
    return QSize(160, contentHeight(160));
}

void TodayCardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double lift = rise.value();
    // Five pixels are kept outside the face: 1 above it, and 4 below for the drop and the lift. As
    // rise goes from 0 to 1, the face moves up 1 and the drop grows by 1, so the shadow's bottom
    // stays at height − 1.
    const QRectF face(0, 1 - lift, width(), height() - 5);
    InkBox box;
    box.radius = 14;
    box.padded = true;
    box.drop = 3 + lift;
    box.fill = shownCard.progress ? shownCard.fill : palette::white;
    box.paint(p, face);

    p.save();
    QPainterPath clip;
    // The clip is the inside of the 2-pixel outline, with radius 12 (the box's 14 less the
    // outline), so the bar stays within the rounded corners.
    clip.addRoundedRect(face.adjusted(2, 2, -2, -2), 12, 12);
    p.setClipPath(clip);
    if (shownCard.progress) {
        QRectF fillRect = face.adjusted(2, 2, -2, -2);
        // The bar covers the animated fraction of the inside width; 0.5 on a 156-wide inside gives
        // 78.
        fillRect.setWidth(fillRect.width() * bar.value());
        p.fillRect(fillRect, shownCard.bar);
    }
    const QRectF inner = face.adjusted(2 + cardPadding.left(), 2 + cardPadding.top(), -2 - cardPadding.right(),
                                       -2 - cardPadding.bottom());
    const TextStyle titleStyle = t(11, 800).withSpacing(1.0);
    const TextStyle subStyle = t(11, 700, palette::inkSoft);
    const double titleH = titleStyle.lineHeight();
    const double bodyH = t(15, 800).lineHeight();
    // The title and body lines are centred together; in a card too short for both they start at
    // the top of the inside.
    const double top = inner.top() + std::max(0.0, (inner.height() - titleH - bodyH) / 2);
    // The subtitle is measured and drawn first, against the right edge, so the title gets what is
    // left less a 4-pixel gap.
    double subWidth = 0;
    if (shownCard.subtitle) {
        subWidth = measureText(*shownCard.subtitle, subStyle, 0, oneLine()).width();
        paintText(p, QRectF(inner.right() - subWidth, top, subWidth, titleH), *shownCard.subtitle, subStyle, oneLine());
    }
    TextOptions cut = oneLine();
    // The title is cut short without an ellipsis.
    cut.ellipsis = false;
    paintText(p, QRectF(inner.left(), top, std::max(0.0, inner.width() - subWidth - 4), titleH), shownCard.title,
              titleStyle, cut);
    // The body's parts side by side, the last one shown cut with an ellipsis.
    double x = inner.left();
    const double baseline = top + titleH;
    for (const TodaySpan &span : shownCard.body) {
        const TextStyle style = spanStyle(span.look);
        const double w = measureText(span.text, style, 0, oneLine()).width();
        const double room = inner.right() - x;
        // A part that would start at or past the right edge is dropped. The one that crosses the
        // edge is narrowed to the room left and gets oneLine's ellipsis.
        if (room <= 0)
            break;
        // Smaller parts sit on the body line's baseline.
        const double dy = (bodyH - style.lineHeight()) * 0.7;
        paintText(p, QRectF(x, baseline + dy, std::min(w, room), style.lineHeight()), span.text, style, oneLine());
        // x moves on by the full measured width even when the part was cut, so the next pass finds
        // no room and stops.
        x += w;
    }
    p.restore();
}

} // namespace ovrin
