/*
 * Press shows one child on an animated InkBox face. The face sits inside a widget that is taller
 * than the box by the lift above and the depth below it. Every setter stores its value and calls
 * restate. restate works out the target decoration and vertical shift from the pressed and hovered
 * state and hands them to two Animated values. Their ticks call placeChild and update, so the
 * child moves with the face while it slides. sizeHint adds the band to the box, restRect takes it
 * away again, and faceRect moves restRect by the current shift.
 */
#include "kit/controls/press.h"

#include "kit/accessibility.h"
#include "kit/widget_size.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace ovrin {

Press::Press(QWidget *child, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), shift(0, theme::pressMs), deco(InkBox{}, theme::pressMs)
{
    setAttribute(Qt::WA_Hover);
    installKitAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Jumping straight to the target keeps the first paint from fading in from a default InkBox.
    deco.jump(target());
    shift.setOnTick([this] {
        placeChild();
        update();
    });
    deco.setOnTick([this] { update(); });
    setChild(child);
}

void Press::setChild(QWidget *child)
{
    // The old child is deleted later unless the same widget is set again. Because content is a
    // QPointer, it becomes null if the child is destroyed elsewhere, and placeChild then does
    // nothing.
    if (content && content != child)
        content->deleteLater();
    content = child;
    if (content) {
        content->setParent(this);
        // The child ignores the mouse, so presses reach Press and its hits test.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        content->show();
    }
    updateGeometry();
    placeChild();
}

void Press::setFill(const QColor &c)
{
    fillColor = c;
    restate();
}

void Press::setDropColor(const QColor &c)
{
    dropCol = c;
    restate();
}

void Press::setRadius(double r)
{
    radiusPx = r;
    restate();
}

void Press::setDepth(double d)
{
    depthPx = d;
    updateGeometry();
    restate();
}

void Press::setLift(double l)
{
    liftPx = l;
    updateGeometry();
    restate();
}

void Press::setBoxHeight(std::optional<double> h)
{
    heightPx = h;
    updateGeometry();
    placeChild();
    update();
}

void Press::setPadding(const QMarginsF &m)
{
    pad = m;
    updateGeometry();
    placeChild();
    update();
}

void Press::setTooltip(const QString &text) { setToolTip(text); }

InkBox Press::target() const
{
    InkBox b;
    b.fill = fillColor;
    b.border = palette::ink;
    b.dropColor = dropCol;
    b.radius = radiusPx;
    b.width = theme::outline;
    // While pressed the drop is 0, and the shift moves the face down by the depth, so the face
    // covers where the drop was drawn.
    b.drop = pressed() ? 0 : depthPx;
    b.circle = false;
    b.padded = true;
    return b;
}

void Press::restate()
{
    // For example, with depth 4 and lift 1 the face moves +4 when pressed, -1 when only hovered,
    // and 0 otherwise.
    shift.set(pressed() ? depthPx : hovered() ? -liftPx : 0);
    // A key being set up before it is first shown starts in its own colours.
    if (isVisible())
        deco.set(target());
    else
        deco.jump(target());
    placeChild();
    update();
}

QSizeF Press::boxSize() const
{
    const QSizeF inner = content ? QSizeF(preferredSize(content)) : QSizeF(0, 0);
    const double w = inner.width() + pad.left() + pad.right() + 2 * theme::outline;
    // A fixed box height replaces the content-derived height; the width always follows the
    // content.
    const double h = heightPx ? *heightPx : inner.height() + pad.top() + pad.bottom() + 2 * theme::outline;
    return QSizeF(w, h);
}

QSize Press::sizeHint() const
{
    const QSizeF box = boxSize();
    // For example, a 100 by 58 box with lift 1 and depth 4 asks for 100 by 63. A negative depth
    // adds no room below.
    return QSize(int(std::ceil(box.width())), int(std::ceil(box.height() + liftPx + std::max(0.0, depthPx))));
}

QRectF Press::restRect() const
{
    // This reverses the band added in sizeHint: the box starts lift pixels down, and its height is
    // clamped at zero when the widget is too short.
    const double h = heightPx ? *heightPx : height() - liftPx - std::max(0.0, depthPx);
    return QRectF(0, liftPx, width(), std::max(0.0, h));
}

QRectF Press::faceRect() const { return restRect().translated(0, shift.value()); }

void Press::placeChild()
{
    if (!content)
        return;
    // The child is inset by both the padding and the InkBox's own padding, taken from the target
    // rather than the in-between value.
    const QMarginsF inset = pad + deco.target().padding();
    const QRectF area = faceRect().marginsRemoved(inset);
    QSizeF want = preferredSize(content);
    // An expanding child takes the full inner width. Any child is then capped to the area and
    // centred in it.
    if (content->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag)
        want.setWidth(area.width());
    want = want.boundedTo(area.size());
    const QPointF topLeft(area.x() + (area.width() - want.width()) / 2, area.y() + (area.height() - want.height()) / 2);
    content->setGeometry(QRectF(topLeft, want).toRect());
}

void Press::resizeEvent(QResizeEvent *) { placeChild(); }

void Press::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    deco.value().paint(p, faceRect());
}

// The hit test uses the target decoration at the current face position, so a sinking key still
// reacts where it is drawn.
bool Press::hits(const QPointF &pos) const { return deco.target().hitTest(faceRect(), pos); }

bool Press::event(QEvent *e)
{
    // A child whose size changed posts a LayoutRequest; Press then reports its new size and places
    // the child again.
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeChild();
    }
    return Clickable::event(e);
}

} // namespace ovrin
