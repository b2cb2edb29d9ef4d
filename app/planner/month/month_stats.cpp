/*
 * Draws and drives the compact page's three-segment layer switch, where each segment shows its
 * layer's label over the month's figure and caption from setStats. A press, an arrow key or
 * Space/Return only reports a layer through the callback. The thumb, its colour and the segments'
 * text colours move only when the owner answers with setLayer, which animates them, or jumps them
 * under reduced motion. align runs from -1 to 1 for the first to the third segment and places both
 * the painted thumb and the focus frame. inner() and segmentRect() give the geometry shared by
 * painting, hit testing and the accessible tab parts.
 */
#include "planner/month/month_stats.h"

#include "core/haptics.h"
#include "kit/kit_accessibility.h"
#include "kit/pictures/ink_box.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace ovrin {

namespace {

// pad is the gap between the ink box's outline and the segments; clipRadius rounds both the
// segment area and the thumb, so the thumb's corners match the clip at either end.
constexpr double pad = 5;
constexpr double clipRadius = 13;
constexpr int colourMs = 280;
// Room around a segment's three text lines; its top and bottom also count in segmentHeight, so
// changing them changes the widget's fixed height.
const QMarginsF segmentPad(10, 7, 6, 8);

QColor layerFill(Layer l)
{
    switch (l) {
    case Layer::training:
        return palette::orange;
    case Layer::food:
        return palette::mint;
    case Layer::todos:
        break;
    }
    return palette::violet;
}

// The label colour of a segment that is not chosen; paintEvent blends from it toward the chosen
// colour by that segment's selectedness.
QColor layerDark(Layer l)
{
    switch (l) {
    case Layer::training:
        return palette::brown;
    case Layer::food:
        return palette::darkGreen;
    case Layer::todos:
        break;
    }
    return palette::deepViolet;
}

QString layerLabel(Layer l)
{
    switch (l) {
    case Layer::training:
        return l10n().monthLayerTraining();
    case Layer::food:
        return l10n().monthLayerFood();
    case Layer::todos:
        break;
    }
    return l10n().monthLayerTodos();
}

// segmentHeight measures the line heights of these styles, so a size or line-height change here
// resizes the widget.
TextStyle labelOf(const QColor &c) { return t(12, 800, c).withSpacing(0.8); }
TextStyle valueOf(const QColor &c) { return t(20, 800, c).withHeight(1.1); }
TextStyle captionOf(const QColor &c) { return t(13, 600, c); }

// A single line that fades out at the right end when it does not fit.
void paintFading(QPainter &p, const QRectF &r, const QString &text, const TextStyle &style)
{
    // A segment squeezed to nothing (the page laid out before it has its width) shows nothing.
    if (r.toAlignedRect().isEmpty() || (r.size() * p.device()->devicePixelRatioF()).toSize().isEmpty())
        return;
    // Measured unwrapped: text that fits is painted as it is, and only overflowing text takes the
    // offscreen path below.
    const double w = measureText(text, style, 0, {.wrap = false}).width();
    if (w <= r.width()) {
        paintText(p, r, text, style, {.wrap = false});
        return;
    }
    // The overflowing text is drawn into an image of the segment's size at the device's pixel
    // ratio, so it stays sharp on dense screens and whatever lies past the right edge is cut off.
    QImage layer((r.size() * p.device()->devicePixelRatioF()).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(p.device()->devicePixelRatioF());
    layer.fill(Qt::transparent);
    {
        QPainter q(&layer);
        q.setRenderHint(QPainter::Antialiasing);
        paintText(q, QRectF(0, 0, w, r.height()), text, style, {.wrap = false});
        // DestinationIn multiplies the text's alpha by the gradient's: full up to 70% of the
        // width, then fading to nothing at the edge; in a 100 px wide rect the fade runs from x 70
        // to 100.
        q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(r.width() * 0.7, 0, r.width(), 0);
        fade.setColorAt(0, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        q.fillRect(QRectF(QPointF(), r.size()), fade);
    }
    p.drawImage(r.topLeft(), layer);
}

} // namespace

LayerStats::LayerStats(Layer layer, std::function<void(Layer)> onChanged, QWidget *parent)
    : Clickable({}, parent), chosen(layer), changed(std::move(onChanged)),
      align(int(layer) - 1.0, theme::segSlideMs, Roll{0.8, 0.1}.curve()),
      thumbColor(layerFill(layer), colourMs, QEasingCurve(QEasingCurve::OutCubic))
{
    // Every animation step repaints; nothing else redraws the widget while the thumb slides or the
    // colours blend.
    align.setOnTick([this] { update(); });
    thumbColor.setOnTick([this] { update(); });
    // One selectedness per segment, 1 for the chosen and 0 for the rest, blends that segment's
    // text colours in paintEvent.
    for (int i = 0; i < 3; ++i) {
        selectedness[i] =
            std::make_unique<Animated<double>>(i == int(layer) ? 1.0 : 0.0, colourMs, QEasingCurve(QEasingCurve::OutCubic));
        selectedness[i]->setOnTick([this] { update(); });
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Heard as a tab bar: each segment a tab named by its label, then its figures.
    announceParts(this, {.role = QAccessible::PageTabList,
                         .partRole = QAccessible::PageTab,
                         .count = [] { return 3; },
                         .name =
                             [this](int i) {
                                 // The spoken name is the label, then the value and caption once
                                 // setStats has supplied them; empty texts are dropped so the join
                                 // leaves no empty parts.
                                 QStringList said{layerLabel(Layer(i))};
                                 if (i < stats.size())
                                     said << stats[i].value << stats[i].caption;
                                 said.removeAll(QString());
                                 return said.join(QStringLiteral(", "));
                             },
                         .rect = [this](int i) { return segmentRect(i).toRect(); },
                         .selected = [this](int i) { return i == int(chosen); },
                         .press = [this](int i) {
                             if (changed)
                                 changed(Layer(i));
                         }});
}

void LayerStats::setLayer(Layer layer)
{
    // chosen changes only here; the press and key handlers just report a layer and wait for the
    // owner to call this.
    chosen = layer;
    // Under reduced motion the thumb, its colour and the text blends jump to their end values
    // instead of animating.
    const bool jump = reducedMotion();
    auto set = [jump](auto &animated, const auto &value) {
        if (jump)
            animated.jump(value);
        else
            animated.set(value);
    };
    set(align, int(layer) - 1.0);
    set(thumbColor, layerFill(layer));
    for (int i = 0; i < 3; ++i)
        set(*selectedness[i], i == int(layer) ? 1.0 : 0.0);
    update();
    announcePartsChanged(this);
}

void LayerStats::setStats(const QList<StatText> &s)
{
    stats = s;
    updateGeometry();
    update();
    // The accessible names include the figures, so they are announced again.
    announcePartsChanged(this);
}

double LayerStats::segmentHeight() const
{
    return segmentPad.top() + labelOf(palette::ink).lineHeight() + valueOf(palette::ink).lineHeight() +
           captionOf(palette::ink).lineHeight() + segmentPad.bottom();
}

QSize LayerStats::sizeHint() const
{
    // The 4 beyond segment, pad and outline is the ink box's drop, which paintEvent leaves below
    // the box; 360 is only a preference, and minimumSizeHint lets the width fall to 150, where
    // paintFading fades texts that no longer fit.
    return QSize(360, int(std::ceil(segmentHeight() + 2 * pad + 2 * theme::outline + 4)));
}

QSize LayerStats::minimumSizeHint() const
{
    return QSize(150, sizeHint().height());
}

QRectF LayerStats::inner() const
{
    const double inset = pad + theme::outline;
    return QRectF(inset, inset, width() - 2 * inset, segmentHeight());
}

QRectF LayerStats::segmentRect(int i) const
{
    const QRectF in = inner();
    // Three equal thirds of the inner rect; the thumb and the focus frame use the same width.
    const double w = in.width() / 3;
    return QRectF(in.left() + i * w, in.top(), w, in.height());
}

void LayerStats::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    InkBox box;
    box.radius = 18;
    box.drop = 4;
    box.paint(p, QRectF(0, 0, width(), height() - 4));

    const QRectF in = inner();
    QPainterPath clip;
    clip.addRoundedRect(in, clipRadius, clipRadius);
    p.setClipPath(clip);
    const double w = in.width() / 3;
    // align -1, 0 and 1 map to 0, 0.5 and 1 of the free travel (in.width() - w), the left edges of
    // the first, second and third segments; values in between are the slide.
    const double thumbX = in.left() + (align.value() + 1) / 2 * (in.width() - w);
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(thumbX, in.top(), w, in.height()), clipRadius, clipRadius);
    p.fillPath(thumb, thumbColor.value());

    for (int i = 0; i < 3; ++i) {
        const Layer l = Layer(i);
        const double s = selectedness[i]->value();
        const QColor on = l == Layer::todos ? palette::white : palette::ink;
        const QRectF r = segmentRect(i).marginsRemoved(segmentPad);
        double y = r.top();
        const TextStyle label = labelOf(lerpColor(layerDark(l), on, s));
        paintFading(p, QRectF(r.left(), y, r.width(), label.lineHeight()), layerLabel(l), label);
        y += label.lineHeight();
        // Before setStats only the labels are painted.
        if (i < stats.size()) {
            const TextStyle value = valueOf(lerpColor(palette::ink, on, s));
            paintFading(p, QRectF(r.left(), y, r.width(), value.lineHeight()), stats[i].value, value);
            y += value.lineHeight();
            const TextStyle caption = captionOf(lerpColor(palette::muted, on, s));
            paintFading(p, QRectF(r.left(), y, r.width(), caption.lineHeight()), stats[i].caption, caption);
        }
    }
}

void LayerStats::keyPressEvent(QKeyEvent *e)
{
    // Left and Up step back, Right and Down forward; any other key, or an arrow with a modifier,
    // goes to Clickable.
    const int step = e->key() == Qt::Key_Left || e->key() == Qt::Key_Up       ? -1
                     : e->key() == Qt::Key_Right || e->key() == Qt::Key_Down ? 1
                                                                             : 0;
    if (step == 0 || e->modifiers() != Qt::NoModifier) {
        Clickable::keyPressEvent(e);
        return;
    }
    const int to = int(chosen) + step;
    // The ends hold: from the first segment a step back does nothing, and there is no wrap-around.
    if (to >= 0 && to < 3) {
        Haptics::select();
        if (changed)
            changed(Layer(to));
    }
}

void LayerStats::activate()
{
    // Space and Return report the chosen layer again, as a press on it does.
    if (changed)
        changed(chosen);
}

QRectF LayerStats::focusFrame() const
{
    // Around the thumb, on the chosen segment.
    const QRectF in = inner();
    const double w = in.width() / 3;
    // Same placement as the painted thumb, so the frame follows it while it slides.
    const double x = in.left() + (align.value() + 1) / 2 * (in.width() - w);
    return QRectF(x, in.top(), w, in.height()).adjusted(1, 1, -1, -1);
}

double LayerStats::focusRadius() const
{
    // One less than the thumb's radius, matching the frame's 1 px inset.
    return clipRadius - 1;
}

// The choice is made on press; presses outside every segment, such as on the padding, are ignored.
void LayerStats::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < 3; ++i)
        if (segmentRect(i).contains(e->position())) {
            // Haptics only on a change, but the layer is reported even when it is already chosen,
            // as activate does.
            if (Layer(i) != chosen)
                Haptics::select();
            if (changed)
                changed(Layer(i));
            return;
        }
}

} // namespace ovrin
