#include "shell/chat_slot.h"

#include "core/clock.h"
#include "kit/pictures/sticker.h"
#include "kit/theme.h"
#include "shell/caption_bar.h"
#include "shell/shell_slots.h"

#include <QBackingStore>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace ovrin {

namespace {

// The spring's constants: mass 1, stiffness 320, damping 24 (under-damped).
constexpr double decay = 12;                 // damping / (2 mass)
const double ringing = std::sqrt(320.0 - 144.0); // the damped angular frequency
constexpr double tolerance = 1e-3;

const QEasingCurve &easeInCubic()
{
    static const QEasingCurve curve = cubicCurve(0.55, 0.055, 0.675, 0.19);
    return curve;
}

// The card's margins inside the slot: room for the drop, the shadow and the
// motion's downward shift.
constexpr int marginLeft = 48;
// The caption bar lies over the top of the shell; the card keeps clear of it.
constexpr int marginTop = CaptionBar::height + 20;
constexpr int marginRight = 20;
constexpr int marginBottom = 26;
constexpr int shadowOffset = 10;
const double shadowSigma = 30 * 0.57735 + 0.5;
// Long enough after closing for the window to have painted over the panel's last frame.
constexpr int closeSettleMs = 100;
const QColor shadowColor = palette::withAlpha(palette::ink, 0x33);
constexpr double cardRadius = 24;

} // namespace

ChatMotion::ChatMotion(std::function<void()> onTick) : tick(std::move(onTick))
{
    ticker.setOnTick([this] {
        if (!ticker.isRunning()) {
            restValue = kind == Kind::ease ? 0 : 1;
            kind = Kind::rest;
        }
        if (tick)
            tick();
    });
}

double ChatMotion::elapsed() const
{
    return ticker.isRunning() ? ticker.value() * length : length;
}

double ChatMotion::at(double s) const
{
    switch (kind) {
    case Kind::rest: return restValue;
    case Kind::spring: {
        const double a = from - 1;
        const double b = (fromSpeed + decay * a) / ringing;
        return 1 + std::exp(-decay * s) * (a * std::cos(ringing * s) + b * std::sin(ringing * s));
    }
    case Kind::ease: {
        const double p = std::clamp(s / length, 0.0, 1.0);
        return from * (1 - easeInCubic().valueForProgress(p));
    }
    }
    return restValue;
}

double ChatMotion::value() const
{
    return kind == Kind::rest ? restValue : at(elapsed());
}

double ChatMotion::velocity() const
{
    if (kind == Kind::rest)
        return 0;
    const double s = elapsed();
    const double h = 1e-4;
    return (at(s + h) - at(std::max(0.0, s - h))) / (s + h - std::max(0.0, s - h));
}

void ChatMotion::begin(Kind k, double seconds)
{
    kind = k;
    length = seconds;
    ticker.start(std::max(1, int(std::ceil(seconds * 1000))));
}

void ChatMotion::open()
{
    const double x = value(), v = velocity();
    if (reducedMotion()) {
        kind = Kind::rest;
        restValue = 1;
        ticker.finish();
        if (tick)
            tick();
        return;
    }
    from = x;
    fromSpeed = v;
    // Long enough for the swing to fall within tolerance of rest.
    const double a = x - 1;
    const double b = (v + decay * a) / ringing;
    const double amplitude = std::sqrt(a * a + b * b) * (1 + std::sqrt(320.0) / ringing);
    const double seconds = amplitude > tolerance ? std::log(amplitude / tolerance) / decay : 0.0;
    if (seconds <= 0) {
        kind = Kind::rest;
        restValue = 1;
        if (tick)
            tick();
        return;
    }
    begin(Kind::spring, seconds);
}

void ChatMotion::close()
{
    const double x = value();
    if (reducedMotion()) {
        kind = Kind::rest;
        restValue = 0;
        ticker.finish();
        if (tick)
            tick();
        return;
    }
    from = x;
    begin(Kind::ease, closeMs / 1000.0);
}

ChatSlot::ChatSlot(std::function<ChatPanelView *()> make, QWidget *parent) : QWidget(parent), makePanel(std::move(make))
{
    setAttribute(Qt::WA_NoSystemBackground);
    move.setOnTick([this] { stepped(); });
    if (parent)
        parent->installEventFilter(this);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    hide();
    place();
}

void ChatSlot::makeCard()
{
    view = makePanel();
    card = new Sticker(view, this);
    card->setFill(palette::paleViolet);
    card->setDropColor(palette::ink);
    card->setBorder(palette::ink);
    card->setOutlineWidth(2);
    card->setDrop(6);
    card->setRadius(cardRadius);
    card->setTilt(0);
    card->setPadding({0, 0, 0, 0});
    card->setExact(false);
    card->hide();
    place();
}

QRect ChatSlot::cardRect() const
{
    return QRect(marginLeft, marginTop, panelWidth, std::max(0, height() - marginTop - marginBottom));
}

QRect ChatSlot::coverAbove() const
{
    const QRect c = cardRect();
    return QRect(c.left(), 0, c.width(), c.top());
}

void ChatSlot::place()
{
    if (!parentWidget())
        return;
    const QRect area = parentWidget()->rect();
    setGeometry(area.right() + 1 - marginRight - panelWidth - marginLeft, 0, marginLeft + panelWidth + marginRight,
                area.height());
    // Elsewhere in the window, the picture of what lay beneath is of another place.
    if (!under.isNull() && under.deviceIndependentSize().toSize() != size()) {
        under = QImage();
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
    if (!card)
        return;
    const QMarginsF bleed = card->bleed();
    card->setGeometry(cardRect().marginsAdded(bleed.toMargins()));
}

QImage ChatSlot::windowPixels() const
{
    QBackingStore *store = window()->backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return {};
    const QImage &all = *static_cast<const QImage *>(device);
    const qreal ratio = all.devicePixelRatio();
    const QPointF at = QPointF(mapTo(window(), QPoint())) * ratio;
    const QRect part(at.toPoint(), QSizeF(QSizeF(size()) * ratio).toSize());
    // Between two pixels, what the window shows is not what the slot's own paint would put there.
    if (ratio != devicePixelRatioF() || at != QPointF(part.topLeft()) || !all.rect().contains(part))
        return {};
    QImage out = all.copy(part);
    out.setDevicePixelRatio(ratio);
    return out;
}

bool ChatSlot::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, e);
}

void ChatSlot::setOpen(bool open)
{
    if (open == openFlag)
        return;
    openFlag = open;
    if (!card)
        makeCard();
    // Input only while open, also while it closes.
    setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    if (view)
        view->setOpen(open);
    if (snapshot.isNull()) {
        // Take the picture of the card as it would show, before it moves.
        card->show();
        card->ensurePolished();
        snapshot = card->grab().toImage();
        blurred = BlurLadder(snapshot);
        // An opening's first frames show the widest blur: made now, the
        // first frame has the layer of what lies beneath to draw.
        if (open)
            blurred.at(BlurLadder::widest);
        // The motion starts where nothing moves yet (a closed panel is clear, an
        // open one shows as it is): the picture and what lies beneath come at
        // its next frames, each frame's work not added to the key's.
        card->setVisible(!open);
        beneath.later(*this);
        // Closed, nothing of the panel is in the window's own pixels: what lies
        // beneath is there, as it was last painted (a moment after it closed,
        // the panel's last frame may still be).
        const bool settled = !closedAt.isValid() || closedAt.hasExpired(closeSettleMs);
        under = open && !isVisible() && settled ? windowPixels() : QImage();
    }
    raise();
    starting = true;
    if (open)
        move.open();
    else
        move.close();
    starting = false;
}

void ChatSlot::stepped()
{
    const double v = move.value();
    if (!move.moving()) {
        snapshot = QImage();
        blurred = BlurLadder();
        under = QImage();
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        if (openFlag) {
            show();
            card->show();
            if (view)
                view->setFocus();
        } else if (v <= 0.001) {
            card->hide();
            hide();
            closedAt.start();
            beneath.later(*this);
            return;
        }
        // Painted live at rest: what changed beneath meanwhile shows again.
        beneath.later(*this);
        update();
        return;
    }
    if (starting)
        return;
    if (!under.isNull()) {
        show();
        setAttribute(Qt::WA_OpaquePaintEvent, true);
        update();
        return;
    }
    // A closing's first frame draws what lies beneath, the panel still live
    // where it stood; the frames after paint its picture over that.
    const bool first = card->isVisible();
    show();
    beneath.frame(*this, true, 1, [](QPainter &) {});
    if (first && move.value() > 0.99)
        return;
    card->hide();
    update();
}

void ChatSlot::paintShadow(QPainter &p)
{
    const QRect c = cardRect();
    const int pad = int(std::ceil(shadowSigma * 3));
    if (shadow.isNull() || shadowFor != c.size()) {
        shadowFor = c.size();
        QImage img(c.size() + QSize(pad * 2, pad * 2), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter q(&img);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        q.setBrush(shadowColor);
        q.drawRoundedRect(QRectF(pad, pad, c.width(), c.height()), cardRadius, cardRadius);
        q.end();
        shadow = gaussianBlur(img, shadowSigma);
    }
    p.drawImage(QRectF(c.topLeft() + QPoint(-pad, -pad + shadowOffset), c.size() + QSize(pad * 2, pad * 2)), shadow);
}

void ChatSlot::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    if (!under.isNull()) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(e->rect(), under, QRectF(QRectF(e->rect()).topLeft() * under.devicePixelRatio(),
                                              QSizeF(e->rect().size()) * under.devicePixelRatio()));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        beneath.copy(p, *this, move.moving(), 1);
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double v = move.value();
    const double opacity = !move.moving() && openFlag ? 1.0 : std::clamp(1.8 * v, 0.0, 1.0);
    if (opacity <= 0)
        return;
    // The card hangs below the caption bar: the page's header under it would
    // otherwise peek out over its top edge, its keys cut in half there.
    p.setOpacity(opacity);
    p.fillRect(coverAbove(), palette::paper);
    if (!move.moving() && openFlag) {
        paintShadow(p);
        return;
    }
    const double b = std::clamp(1 - v, 0.0, 1.0);
    const QPointF corner = QRectF(cardRect()).bottomRight();
    const double s = 0.92 + 0.08 * v;
    p.translate(0, (1 - v) * 24);
    p.translate(corner);
    p.scale(s, s);
    p.translate(-corner);
    paintShadow(p);
    if (snapshot.isNull())
        return;
    const QImage shown = b > 0.01 ? blurred.at(BlurLadder::widest * b) : snapshot;
    p.drawImage(QRectF(card->geometry()), shown);
}

} // namespace ovrin
