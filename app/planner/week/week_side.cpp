/*
 * Sizes and paints the week page's side cards: a training or food card whose fill grows toward a
 * goal flag, the rest-day card, or a dashed card for a day that is empty or still being read.
 * setTraining and setFood pick a Kind, name the card for accessibility and set its gauge, then
 * contentChanged bumps the generation and asks for new geometry and a repaint. Two Animated values
 * drive motion, level for the fill and lift for hover; each tick calls frame, which lets
 * StillLayer keep the layers under and over the fill while only the fill moves, and repaints just
 * the band the edge swept. The wavy edge is cached per size as an outline and per sub-pixel phase
 * as image strips.
 */
#include "planner/week/week_side.h"

#include "kit/pictures/ink_box.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <utility>

namespace ovrin {

namespace {
// Room around the card for its drop, its lift and the stamp over its corner.
const QMarginsF bleed(2, SideCard::topRoom, 10, SideCard::bottomRoom);
// paintLayer turns the card by turn radians scaled by up / liftPx, so at the full 2 px lift it
// turns about -0.40 degrees around its centre.
constexpr double radius = 26, drop = 6, liftPx = 2, turn = -0.007;
// Durations in milliseconds of the hover lift and of the fill's motion toward a new level.
constexpr int hoverMs = 150, fillMs = 300;
const QColor trainingBack = palette::paleApricot;
const QColor trainingFill = palette::apricot;
const QColor foodBack = palette::paleMint;

// One unwrapped line, cut with an ellipsis when it does not fit.
constexpr TextOptions clipped{.maxLines = 1, .wrap = false, .ellipsis = true};

// Gauge cards get wider padding than the dashed and rest cards; contentHeight, cardHeightFor and
// paintLayer all take it from here, so measuring and painting agree.
QMarginsF padFor(SideCard::Kind kind)
{
    switch (kind) {
    case SideCard::Kind::training:
    case SideCard::Kind::food:
        return {18, 18, 18, 16};
    default:
        return {16, 16, 16, 14};
    }
}

TextStyle titleStyle() { return t(24, 800); }
TextStyle rowStyle() { return t(14, 600); }
TextStyle footerStyle()
{
    QColor c = palette::ink;
    c.setAlphaF(0.75);
    return t(13, 600, c);
}
TextStyle pillStyle() { return t(12, 800); }
TextStyle stampStyle() { return t(13, 900); }

constexpr double pillW = 9, pillH = 14, pillGap = 3;

// At most 8 pills are shown; 5 sets give 5 * 9 + 4 * 3 = 57 by 14, and a total of 0 or less gives
// an empty size.
QSizeF setPillsSize(int total)
{
    const int n = std::min(total, 8);
    return n <= 0 ? QSizeF() : QSizeF(n * pillW + (n - 1) * pillGap, pillH);
}

// The first `done` pills are filled with ink, the rest white; each rectangle is inset by half the
// 1.5 pen so the stroke stays inside its 9 × 14 box.
void paintSetPills(QPainter &p, const QPointF &at, int done, int total)
{
    const int n = std::min(total, 8);
    p.setPen(QPen(palette::ink, 1.5));
    for (int i = 0; i < n; ++i) {
        p.setBrush(i < done ? palette::ink : palette::white);
        p.drawRoundedRect(QRectF(at.x() + i * (pillW + pillGap), at.y(), pillW, pillH).adjusted(0.75, 0.75, -0.75, -0.75),
                          3, 3);
    }
}

// A small pennant on its pole, white, `size` square.
void paintFlag(QPainter &p, const QRectF &box)
{
    // The pennant is drawn on a 16-unit grid scaled to the box's width.
    const double s = box.width() / 16;
    p.save();
    p.translate(box.topLeft());
    p.scale(s, s);
    QPen pen(palette::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(QPointF(3.5, 2), QPointF(3.5, 14.5));
    QPainterPath pennant;
    pennant.moveTo(3.5, 2.5);
    pennant.lineTo(13, 5.25);
    pennant.lineTo(3.5, 8.5);
    pennant.closeSubpath();
    p.setBrush(palette::white);
    p.drawPath(pennant);
    p.restore();
}

// A circle inset by 1 with a tick inside, drawn on the same 16-unit grid as the flag.
void paintRoundCheck(QPainter &p, const QRectF &box)
{
    p.save();
    p.setPen(QPen(palette::ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    const double s = box.width() / 16;
    QPainterPath tick;
    tick.moveTo(box.left() + 4.8 * s, box.top() + 8.2 * s);
    tick.lineTo(box.left() + 7 * s, box.top() + 10.4 * s);
    tick.lineTo(box.left() + 11.2 * s, box.top() + 5.8 * s);
    p.drawPath(tick);
    p.restore();
}
} // namespace

// The wave has round(h / 34) periods, at least one, swinging 5 px either side of x = w * v and
// sampled every 2 px down the height; for h = 100 that gives 3 periods and 51 points, starting at
// x = w * v.
QPolygonF fillEdge(double w, double h, double v)
{
    const int n = std::max(1, int(std::lround(h / 34)));
    QPolygonF edge;
    for (double y = 0; y <= h; y += 2)
        edge << QPointF(w * v + 5 * std::sin(2 * M_PI * n * y / h), y);
    return edge;
}

// Hover must be enabled for stateChanged to see the pointer come and go; the height-for-width
// policy makes layouts ask cardHeightFor rather than the 340-wide hint.
SideCard::SideCard(std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), level(0, fillMs, QEasingCurve(QEasingCurve::OutCubic)), lift(0, hoverMs)
{
    setAttribute(Qt::WA_Hover);
    level.setOnTick([this] { frame(); });
    lift.setOnTick([this] { frame(); });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// A repeat of the same kind changes nothing, so the next gauge animates from the last; a new kind
// clears gaugeSet so its first gauge jumps instead of sliding from another card's level.
void SideCard::setKind(Kind kind)
{
    if (kind == shown)
        return;
    shown = kind;
    gaugeSet = false;
    setAccessibleDescription({});
}

// The level is clamped to 0 … 1 (1.3 becomes 1); it jumps on the first gauge of a kind or under
// reduced motion and animates otherwise. A goal adds the goal tag to the accessible description.
void SideCard::setGauge(const Gauge &g)
{
    gauge = g;
    setAccessibleDescription(g.goal ? l10n().weekGoalTag() : QString());
    const double target = std::clamp(g.level, 0.0, 1.0);
    if (!gaugeSet || reducedMotion())
        level.jump(target);
    else
        level.set(target);
    gaugeSet = true;
}

void SideCard::setTraining(const TrainingCardModel &model)
{
    // While showing is set, any frame() reached through the kind or gauge changes returns at once;
    // contentChanged at the end repaints the whole card.
    showing = true;
    training = model;
    switch (model.kind) {
    case TrainingCardModel::Kind::empty:
        setKind(Kind::emptyTraining);
        setAccessibleName(l10n().weekTrainingEyebrow() + QStringLiteral(", ") + l10n().weekLogSession());
        break;
    case TrainingCardModel::Kind::rest:
        setKind(Kind::rest);
        setAccessibleName(l10n().weekTrainingEyebrow() + QStringLiteral(", ") + l10n().weekRestDay());
        break;
    case TrainingCardModel::Kind::session:
        setKind(Kind::training);
        setGauge(model.gauge);
        setAccessibleName(l10n().weekTrainingEyebrow() + QStringLiteral(", ") + model.title);
        break;
    case TrainingCardModel::Kind::reading:
        setKind(Kind::readingTraining);
        setAccessibleName(l10n().weekTrainingEyebrow() + QStringLiteral(", ") + l10n().dayReading());
        break;
    }
    showing = false;
    contentChanged();
}

// Reading wins over empty; only a card with intake gets a gauge and the kcal figure in its name.
void SideCard::setFood(const FoodCardModel &model)
{
    showing = true;
    food = model;
    if (model.reading) {
        setKind(Kind::readingFood);
        setAccessibleName(l10n().weekFoodEyebrow() + QStringLiteral(", ") + l10n().dayReading());
    } else if (model.empty) {
        setKind(Kind::emptyFood);
        setAccessibleName(l10n().weekFoodEyebrow() + QStringLiteral(", ") + l10n().weekLogMeal());
    } else {
        setKind(Kind::food);
        setGauge(model.gauge);
        setAccessibleName(l10n().weekFoodEyebrow() + QStringLiteral(", ") + model.kcal);
    }
    showing = false;
    contentChanged();
}

// The new generation changes stillKey, so layers kept for the old content are not reused;
// framedLevel restarts here so the next frame's swept band begins at the level now shown.
void SideCard::contentChanged()
{
    ++generation;
    updateGeometry();
    // The layer for the fill's motion is drawn at its next frame, not in the one that
    // first shows the new content; that repaints the whole widget, the stamp over the corner too.
    still.later(*this);
    framedLevel = level.value();
    update();
}

QRectF SideCard::cardRect() const
{
    return QRectF(rect()).marginsRemoved(bleed);
}

// Mirrors paintContent's vertical steps line for line; a training card with 3 rows and a footer
// needs eyebrow + 6 + title + 8 + 3 × (max(row, 14) + 6) + footer. Spacing changed in one must
// change in the other.
double SideCard::contentHeight(double width) const
{
    const QMarginsF pad = padFor(shown);
    const double w = std::max(1.0, width - pad.left() - pad.right());
    switch (shown) {
    case Kind::emptyTraining:
    case Kind::emptyFood:
    case Kind::readingTraining:
    case Kind::readingFood:
        return eyebrowStyle().lineHeight() + 8 + measureText(dashedText(), t(13, 600), w).height();
    case Kind::rest:
        return eyebrowStyle().lineHeight() + 8 + t(22, 800).lineHeight();
    case Kind::training: {
        double h = eyebrowStyle().lineHeight() + 6 + titleStyle().lineHeight() + 8;
        h += training.rows.size() * (std::max(rowStyle().lineHeight(), pillH) + 6);
        if (!training.footer.isEmpty())
            h += footerStyle().lineHeight();
        return h;
    }
    case Kind::food:
        return eyebrowStyle().lineHeight() + 6 + titleStyle().lineHeight() + 8 +
               food.rows.size() * (rowStyle().lineHeight() + 4) + 2 + pillStyle().lineHeight() + 6;
    }
    return 0;
}

// The bleed takes 2 px left and 10 px right, so a 340-wide widget has a 328-wide card and, with
// training padding, 292 px of content.
int SideCard::cardHeightFor(int width) const
{
    const QMarginsF pad = padFor(shown);
    const double cardWidth = width - bleed.left() - bleed.right();
    return int(std::ceil(bleed.top() + pad.top() + contentHeight(cardWidth) + pad.bottom() + bleed.bottom()));
}

QSize SideCard::sizeHint() const
{
    return QSize(340, cardHeightFor(340));
}

// Nothing is drawn at level 0 or below. A full card or one without a goal gets a plain rectangle;
// otherwise the wave is copied from a strip while the level moves, or drawn live at rest or when
// the strip path declines, with its cached outline moved to the level.
void SideCard::paintFill(QPainter &p, const QRectF &card) const
{
    const double v = level.value();
    if (v <= 0)
        return;
    // Training cards use one fixed colour; food cards take theirs from the food model.
    const QColor fill = shown == Kind::training ? trainingFill : food.fill;
    p.save();
    p.translate(card.topLeft());
    const double w = card.width(), h = card.height();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    if (v >= 1 || !gauge.goal) {
        p.drawRect(QRectF(0, 0, w * v, h));
    } else if (!level.isRunning() || !paintEdgeStrip(p, w, h, v, fill)) {
        ++edgesDrawn;
        const QPolygonF edge = fillEdge(w, h, v);
        QPolygonF area = edge;
        area << QPointF(0, h) << QPointF(0, 0);
        p.drawPolygon(area);
        p.setBrush(edgeLine());
        p.drawPath(edgeOutlineFor(w, h).translated(w * v, 0));
    }
    p.restore();
}

bool SideCard::paintEdgeStrip(QPainter &p, double w, double h, double v, const QColor &fill) const
{
    // Drawing the wave and its translucent outline is the dear part of each frame of
    // the fill's motion (the raster engine spreads such fills over its threads). The
    // edge at any level is one wave moved sideways: while it moves, it is drawn once
    // into a strip for each eighth of a device pixel and copied on whole pixels, the
    // fill left of it a plain rectangle. At rest, on a turned card, on a card off whole
    // device rows or near the card's left end it is painted live, where it stands.
    const QTransform device = p.deviceTransform();
    // Only a pure scale and translation with equal scales qualifies; a turned card returns false
    // and is painted live.
    const qreal ratio = device.m11();
    if (device.type() > QTransform::TxScale || ratio <= 0 || !qFuzzyCompare(device.m22(), ratio))
        return false;
    // 8 device px each side of the level covers the 5 px wave, the outline's pen and a pixel of
    // spare.
    const int margin = int(std::ceil(8 * ratio)); // device px each side of the level: the wave, the pen, a pixel
    // Less than margin + 2 device px of fill, or a card not on a whole device row, falls back to
    // live painting.
    if (w * v * ratio < margin + 2 || std::abs(device.dy() - std::round(device.dy())) > 1e-6)
        return false;
    // The edge's device x is snapped to the nearest eighth: dx 10 and w * v * ratio 123.37 give at
    // = 133.375, whole = 133 and phase 3.
    const double at = std::round((device.dx() + w * v * ratio) * edgePhases) / edgePhases;
    const double whole = std::floor(at);
    const int phase = int(std::lround((at - whole) * edgePhases)) % edgePhases;
    // A new size, pixel ratio or fill colour drops all eight phase images at once.
    if (strips.size != QSizeF(w, h) || strips.ratio != ratio || strips.fill != fill.rgba())
        strips = {QSizeF(w, h), ratio, fill.rgba(), {}};
    QImage &strip = strips.phase[size_t(phase)];
    if (strip.isNull()) {
        ++edgesDrawn;
        // Drawn once per phase: 2 × margin device columns wide, one row taller than the card; the
        // wave at level 0 sits margin + phase / 8 px in, and the polygon reaches left past the
        // strip so its first columns are solid fill.
        strip = QImage(2 * margin, int(std::ceil(h * ratio)) + 1, QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::transparent);
        QPainter s(&strip);
        s.setRenderHint(QPainter::Antialiasing);
        s.translate(margin + double(phase) / edgePhases, 0);
        s.scale(ratio, ratio);
        s.setPen(Qt::NoPen);
        s.setBrush(fill);
        QPolygonF area = fillEdge(w, h, 0);
        const double left = -margin / ratio - 1;
        area << QPointF(left, h) << QPointF(left, 0);
        s.drawPolygon(area);
        s.setBrush(edgeLine());
        s.drawPath(edgeOutlineFor(w, h));
        s.end();
        strip.setDevicePixelRatio(ratio);
    }
    // The rectangle ends on the strip's first device column, which is the fill's own colour throughout.
    const double from = whole - margin;
    // The plain rectangle reaches one device column into the strip, so no seam shows between them.
    p.drawRect(QRectF(0, 0, (from + 1 - device.dx()) / ratio, h));
    p.save();
    // With the world transform cleared, the device point (from, rounded dy) is mapped back through
    // the device transform so the strip's top-left lands on a whole device pixel.
    p.setTransform(QTransform());
    p.drawImage(p.deviceTransform().inverted().map(QPointF(from, std::round(device.dy()))), strip);
    p.restore();
    return true;
}

QColor SideCard::edgeLine()
{
    QColor line = palette::ink;
    line.setAlphaF(0.4);
    return line;
}

// Keyed on size alone: the outline is made at level 0 and moved sideways to each level when
// painted.
const QPainterPath &SideCard::edgeOutlineFor(double w, double h) const
{
    // Stroked once per size: stroking it on every frame of the fill's motion is dear too.
    if (edgeSize != QSizeF(w, h)) {
        QPainterPath wave;
        wave.addPolygon(fillEdge(w, h, 0));
        QPainterPathStroker stroker(QPen(edgeLine(), 1.5));
        edgeOutline = stroker.createStroke(wave);
        edgeSize = QSizeF(w, h);
    }
    return edgeOutline;
}

void SideCard::paintContent(QPainter &p, const QRectF &in) const
{
    double y = in.top();
    // Paints one clipped line at y and moves y down by its height plus `after`.
    auto line = [&](const QString &text, const TextStyle &style, double after) {
        paintText(p, QRectF(in.left(), y, in.width(), style.lineHeight()), text, style, clipped);
        y += style.lineHeight() + after;
    };
    switch (shown) {
    case Kind::emptyTraining:
    case Kind::emptyFood:
    case Kind::readingTraining:
    case Kind::readingFood: {
        const bool isFood = shown == Kind::emptyFood || shown == Kind::readingFood;
        line(isFood ? l10n().weekFoodEyebrow() : l10n().weekTrainingEyebrow(), eyebrowStyle(), 8);
        paintText(p, QRectF(in.left(), y, in.width(), in.bottom() - y), dashedText(), t(13, 600));
        return;
    }
    case Kind::rest:
        line(l10n().weekTrainingEyebrow(), eyebrowStyle(palette::ink), 8);
        line(l10n().weekRestDay(), t(22, 800), 0);
        return;
    case Kind::training: {
        line(l10n().weekTrainingEyebrow(), eyebrowStyle(palette::ink), 6);
        line(training.title, titleStyle(), 8);
        const double rowH = std::max(rowStyle().lineHeight(), pillH);
        for (const TrainingCardModel::Row &row : training.rows) {
            double nameW = in.width();
            // Pills show only when the row asks for them and has sets; the name gives up their
            // width plus 8 px and never goes below zero width, and both are centred in a row of
            // max(row line, 14).
            if (row.pills && row.total > 0) {
                const QSizeF pills = setPillsSize(row.total);
                nameW -= pills.width() + 8;
                paintSetPills(p, QPointF(in.right() - pills.width(), y + (rowH - pillH) / 2), row.done, row.total);
            }
            paintText(p, QRectF(in.left(), y + (rowH - rowStyle().lineHeight()) / 2, std::max(0.0, nameW),
                                rowStyle().lineHeight()),
                      row.name, rowStyle(), clipped);
            y += rowH + 6;
        }
        if (!training.footer.isEmpty())
            line(training.footer, footerStyle(), 0);
        return;
    }
    case Kind::food: {
        line(l10n().weekFoodEyebrow(), eyebrowStyle(palette::ink), 6);
        line(food.kcal, titleStyle(), 8);
        const TextStyle figure = t(14, 800);
        for (const FoodCardModel::Row &row : food.rows) {
            const QString kcal = QString::number(row.kcal);
            // The kcal figure is measured unwrapped and set flush right; the title takes what
            // remains less an 8 px gap.
            const double kw = measureText(kcal, figure, 0, {.wrap = false}).width();
            paintText(p, QRectF(in.right() - kw, y, kw, figure.lineHeight()), kcal, figure, {.wrap = false});
            paintText(p, QRectF(in.left(), y, std::max(0.0, in.width() - kw - 8), rowStyle().lineHeight()), row.title,
                      rowStyle(), clipped);
            y += rowStyle().lineHeight() + 4;
        }
        y += 2;
        const QSizeF text = measureText(food.pill, pillStyle(), 0, {.wrap = false});
        // The pill is the text plus 16 px wide, no wider than the content, and the text plus 6 px
        // tall.
        const QRectF pill(in.left(), y, std::min(in.width(), text.width() + 16), text.height() + 6);
        p.setPen(QPen(palette::ink, 1.5));
        p.setBrush(palette::white);
        p.drawRoundedRect(pill.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        paintText(p, pill.adjusted(8, 3, -8, -3), food.pill, pillStyle(), clipped);
        return;
    }
    }
}

bool SideCard::dashed() const
{
    return shown == Kind::emptyTraining || shown == Kind::emptyFood || shown == Kind::readingTraining
        || shown == Kind::readingFood;
}

// The default covers emptyTraining.
QString SideCard::dashedText() const
{
    switch (shown) {
    case Kind::emptyFood:
        return l10n().weekLogMeal();
    case Kind::readingTraining:
    case Kind::readingFood:
        return l10n().dayReading();
    default:
        return l10n().weekLogSession();
    }
}

void SideCard::paintDoneStamp(QPainter &p, const QRectF &card) const
{
    const QString text = l10n().weekDoneStamp();
    const QSizeF label = measureText(text, stampStyle(), 0, {.wrap = false});
    // Width is 9 padding, the label, a 3 px gap, the 16 px check and 9 padding; height is 4 +
    // max(label, 16) + 4.
    const double w = 9 + label.width() + 3 + 16 + 9, h = 4 + std::max(label.height(), 16.0) + 4;
    // It stands 6 px past the card's right edge and 10 px above its top, inside the room the bleed
    // keeps there, turned 12 degrees about its own centre.
    const QRectF box(card.right() + 6 - w, card.top() - 10, w, h);
    p.save();
    p.translate(box.center());
    p.rotate(12);
    p.translate(-box.center());
    InkBox ink;
    ink.fill = palette::yellow;
    ink.width = 2;
    ink.drop = 3;
    ink.radius = 10;
    ink.paint(p, box);
    paintText(p, QRectF(box.left() + 9, box.top() + (h - label.height()) / 2, label.width(), label.height()), text,
              stampStyle(), {.wrap = false});
    paintRoundCheck(p, QRectF(box.right() - 9 - 16, box.top() + (h - 16) / 2, 16, 16));
    p.restore();
}

bool SideCard::fillOnly() const
{
    // Layers can be kept only while the fill moves and the card is not lifting or settling.
    return level.isRunning() && !lift.isRunning();
}

quint64 SideCard::stillKey() const
{
    // Twice the generation plus one bit for a lifted card: generation 5 lifted gives 11, so new
    // content or a lift change means fresh layers.
    return generation * 2 + (lift.value() != 0 ? 1 : 0);
}

void SideCard::frame()
{
    if (showing) // contentChanged() repaints it all and leaves the layer to the motion's next frame
        return;
    // While only the fill moves, the card's face and what lies over the fill are drawn once per motion.
    const bool kept = still.frame(
        *this, fillOnly(), stillKey(), [this](QPainter &p) { paintLayer(p, Layer::under); },
        [this](QPainter &p) { paintLayer(p, Layer::over); });
    const double now = level.value();
    // was holds the level painted at the previous frame, the start of the band swept since.
    const double was = std::exchange(framedLevel, now);
    if (!fillOnly() && !kept) {
        update();
        return;
    }
    // Only the face changes (the fill is clipped to it, turned by at most a pixel or
    // two): the room around it, which the next card's widget may share, is left alone;
    // and from one frame to the next only the band the fill's edge (a wave 5 px either
    // side of its level) swept.
    // The same while the card waits for its layer: it paints live, in the band alone.
    const QRectF card = cardRect().translated(0, -lift.value()).adjusted(-3, -3, 3, 3);
    const double from = card.left() + 3 + (card.width() - 6) * std::min(was, now);
    const double to = card.left() + 3 + (card.width() - 6) * std::max(was, now);
    update(QRectF(from - 8, card.top(), to - from + 16, card.height()).intersected(card).toAlignedRect());
}

void SideCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // While the layers are kept, only the fill is painted live between the copied under layer and
    // the layer copied over it.
    if (still.copy(p, *this, fillOnly(), stillKey()) == StillLayer::Part::moving) {
        paintLayer(p, Layer::fill);
        still.copyOver(p);
        return;
    }
    paintLayer(p, Layer::all);
}

void SideCard::paintLayer(QPainter &p, Layer layer) const
{
    const bool under = layer == Layer::all || layer == Layer::under;
    const bool fills = layer == Layer::all || layer == Layer::fill;
    const bool over = layer == Layer::all || layer == Layer::over;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    const double up = lift.value();
    // The card rises by the lift and turns in proportion to it about its centre.
    p.translate(0, -up);
    if (up != 0) {
        p.translate(card.center());
        p.rotate(turn * 180 / M_PI * (up / liftPx));
        p.translate(-card.center());
    }

    // Dashed cards have no face or fill, so they paint only in the over layer: content first, then
    // the dashed outline.
    if (dashed()) {
        if (!over)
            return;
        QPainterPath outline;
        outline.addRoundedRect(card.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        QPen dashed(palette::ink, 2);
        dashed.setDashPattern({6.0 / 2, 4.0 / 2}); // in pen widths: 6 on, 4 off
        dashed.setCapStyle(Qt::FlatCap);
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        paintContent(p, card.marginsRemoved(padFor(shown)));
        p.setPen(dashed);
        p.drawPath(outline);
        return;
    }

    // The drop and the face first, then the fill clipped to the face, then the outline over both.
    if (under) {
        InkBox face;
        face.fill = shown == Kind::rest ? palette::paleOrange : shown == Kind::training ? trainingBack : foodBack;
        face.width = 0;
        face.drop = drop;
        face.radius = radius;
        face.paint(p, card);
    }
    // Rest cards have no fill; the others clip it to the rounded face.
    if (fills && shown != Kind::rest) {
        QPainterPath clip;
        clip.addRoundedRect(card, radius, radius);
        p.save();
        p.setClipPath(clip, Qt::IntersectClip);
        paintFill(p, card);
        p.restore();
    }
    if (!over)
        return;
    p.setPen(QPen(palette::ink, 2));
    p.setBrush(Qt::NoBrush);
    // Inset by 1 so the 2 px stroke stays within the card.
    p.drawRoundedRect(card.adjusted(1, 1, -1, -1), radius - 1, radius - 1);

    // The flag stands at the goal's fraction of the card's width, a 24 px rounded square with a 6
    // px stem under it.
    if (shown != Kind::rest && gauge.goal) {
        const double cx = card.left() + card.width() * *gauge.goal;
        const QRectF flag(cx - 12, card.top() + 12, 24, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::ink);
        p.drawRoundedRect(flag, 8, 8);
        p.drawRect(QRectF(cx - 1, flag.bottom(), 2, 6));
        paintFlag(p, flag.adjusted(4, 4, -4, -4));
    }
    paintContent(p, card.marginsRemoved(padFor(shown)));
    if (shown == Kind::training && training.allDone)
        paintDoneStamp(p, card);
}

void SideCard::stateChanged()
{
    // Lift to liftPx while hovered, down to 0 otherwise; an unchanged target does nothing, and a
    // change bumps the generation so kept layers are redrawn.
    const double to = hovered() ? liftPx : 0;
    if (lift.target() == to)
        return;
    ++generation;
    lift.set(to);
    if (reducedMotion())
        lift.jump(to);
}

} // namespace ovrin
