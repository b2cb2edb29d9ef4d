#include "pages/training/set_bubble.h"

#include "core/clock.h"
#include "core/haptics.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace ovrin {

namespace {

constexpr int popMs = 520;
constexpr int hopMs = 380;
constexpr int stampMs = 460;
constexpr int thudMs = 210;
constexpr int turnMs = 180;
constexpr double margin = 5; // room for the tilt and the press

const QEasingCurve &overshoot()
{
    static const QEasingCurve c = cubicCurve(0.3, 1.6, 0.5, 1.0);
    return c;
}

double elasticOut(double t)
{
    QEasingCurve c(QEasingCurve::OutElastic);
    c.setAmplitude(1);
    c.setPeriod(0.4);
    return c.valueForProgress(t);
}

bool plainInteger(const QString &s)
{
    static const QRegularExpression re(u"^\\d+$"_qs);
    return re.match(s).hasMatch();
}

Clock &clock()
{
    return AnimationDriver::instance().clock();
}

} // namespace

double slap(double t)
{
    if (t <= 0 || t >= 1)
        return 1;
    if (t < 0.3)
        return 1 + 0.28 * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t / 0.3);
    return 1.28 - 0.28 * elasticOut((t - 0.3) / 0.7);
}

void paintBurst(QPainter &p, const QRectF &box, double t)
{
    if (t <= 0 || t >= 1)
        return;
    const double p1 = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::min(1.6 * t, 1.0));
    const double fade = QEasingCurve(QEasingCurve::InQuad).valueForProgress(t);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(p.opacity() * (1 - fade));
    const QPointF c = box.center();
    const double length = (1 - p1) * 12 + 3;
    for (int k = 0; k < 8; ++k) {
        const double a = (22.5 + k * 45) * M_PI / 180;
        const QPointF dir(std::cos(a), -std::sin(a));
        const QPointF start(c.x() + dir.x() * (box.width() / 2 + 4 + 16 * p1),
                            c.y() + dir.y() * (box.height() / 2 + 4 + 16 * p1));
        p.setPen(QPen(k % 2 == 0 ? palette::orange : palette::ink, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(start, start + dir * length);
    }
    p.restore();
}

StampPose stampPose(double t)
{
    double scale;
    if (t < 0.45)
        scale = 2.0 - 1.1 * QEasingCurve(QEasingCurve::InQuad).valueForProgress(t / 0.45);
    else
        scale = 0.9 + 0.1 * elasticOut((t - 0.45) / 0.55);
    double degrees = -8 - 14 * (1 - std::min(t / 0.45, 1.0));
    if (t > 0.45)
        degrees += std::sin((t - 0.45) / 0.55 * 3 * M_PI) * (1 - t) * 0.12 * 180 / M_PI;
    return {std::clamp(t / 0.25, 0.0, 1.0), scale, degrees};
}

EffectsLayer::EffectsLayer(QWidget *card) : QWidget(card)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(card->rect());
    card->installEventFilter(this);
    raise();
}

void EffectsLayer::add(SetBubble *bubble)
{
    if (std::find(moving.begin(), moving.end(), bubble) == moving.end())
        moving.push_back(bubble);
    raise();
    update();
}

void EffectsLayer::remove(SetBubble *bubble)
{
    std::erase_if(moving, [bubble](const QPointer<SetBubble> &b) { return !b || b == bubble; });
    update();
}

bool EffectsLayer::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, e);
}

void EffectsLayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (const QPointer<SetBubble> &b : moving)
        if (b && b->isVisible())
            b->paintMoving(p, QPointF(b->mapTo(parentWidget(), QPoint(0, 0)) - pos()));
}

SetBubble::SetBubble(const Look &look, std::function<void()> onTap, EffectsLayer *fx, QWidget *parent)
    : Clickable(std::move(onTap), parent), current(look), effects(fx), squeeze(1, turnMs, overshoot()),
      turn(look.done ? look.tilt : 0, turnMs, overshoot())
{
    setAttribute(Qt::WA_Hover);
    setToolTip(l10n().trainingSetTooltip());
    const auto repaint = [this] {
        update();
        if (effects)
            effects->update();
    };
    squeeze.setOnTick(repaint);
    turn.setOnTick(repaint);
    const auto step = [this] {
        if (effects) {
            if (moving())
                effects->add(this);
            else
                effects->remove(this);
        }
        update();
    };
    popper.setOnTick(step);
    hopper.setOnTick(step);
}

SetBubble::~SetBubble()
{
    if (effects)
        effects->remove(this);
}

void SetBubble::after(int ms, std::function<void()> run)
{
    // The timer dies with the bubble, so a bubble that went away never runs it.
    auto t = clock().timer(std::move(run));
    t->start(ms);
    timers.push_back(std::move(t));
    std::erase_if(timers, [](const std::unique_ptr<Timer> &x) { return !x->isActive(); });
}

void SetBubble::startMotion(Motion &m, int ms)
{
    m.start(ms);
    if (effects)
        effects->add(this);
    update();
}

void SetBubble::setLook(const Look &look)
{
    const Look old = current;
    current = look;
    turn.set(look.done ? look.tilt : 0);
    if (look.size != old.size || look.text != old.text)
        updateGeometry();
    update();
    if (reducedMotion())
        return;
    if (look.popWave != 0 && look.popWave != old.popWave)
        after(look.popDelayMs, [this] { startMotion(popper, popMs); });
    if (look.hopTick != 0 && look.hopTick != old.hopTick)
        after(look.hopDelayMs, [this] { startMotion(hopper, hopMs); });
}

QSizeF SetBubble::pillSize() const
{
    const double size = current.size;
    const bool small = size < 40;
    const double base = plainInteger(current.text) && current.text.size() >= 3 ? 15 : 18;
    const TextStyle style = t(base * (small ? 0.78 : 1), 800);
    double w = size;
    if (!plainInteger(current.text))
        w = std::max(size, measureText(current.text, style, 0, {.wrap = false}).width() + 2 * size / 3);
    return {w, size};
}

QSize SetBubble::sizeHint() const
{
    const QSizeF s = pillSize();
    const double drop = current.size >= 40 ? 4 : 3;
    return QSize(int(std::ceil(s.width() + 2 * margin)), int(std::ceil(s.height() + drop + 2 * margin)));
}

QRectF SetBubble::pillRect() const
{
    const QSizeF s = pillSize();
    return QRectF(QPointF((width() - s.width()) / 2, margin), s);
}

void SetBubble::paintPill(QPainter &p, const QRectF &pill, double scale, double lift)
{
    const bool small = current.size < 40;
    const double border = small ? 2 : 2.5;
    const double drop = current.done ? (small ? 1.5 : 2) : (small ? 3 : 4);
    const double sink = (small ? 3 : 4) - drop; // a ticked bubble sits lower
    const double base = plainInteger(current.text) && current.text.size() >= 3 ? 15 : 18;
    const TextStyle style = t(base * (small ? 0.78 : 1), 800);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = pill.center() + QPointF(0, sink - lift);
    p.translate(c);
    p.rotate(turn.value());
    p.scale(scale, scale);
    const QRectF r(-pill.width() / 2, -pill.height() / 2, pill.width(), pill.height());
    const double radius = current.size / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(palette::ink);
    p.drawRoundedRect(r.translated(0, drop), radius, radius);
    p.setBrush(current.done ? palette::orange : palette::white);
    p.setPen(QPen(palette::ink, border));
    p.drawRoundedRect(r.adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);
    paintText(p, r, current.text, style, {.align = Qt::AlignCenter, .wrap = false});
    p.restore();
}

void SetBubble::paintEvent(QPaintEvent *)
{
    if (moving() && effects)
        return; // the effects layer paints it while it moves
    QPainter p(this);
    paintPill(p, pillRect(), squeeze.value(), 0);
}

void SetBubble::paintMoving(QPainter &p, const QPointF &origin)
{
    const double h = hopper.isRunning() ? std::sin(hopper.value() * M_PI) : 0;
    const QRectF pill = pillRect().translated(origin);
    if (popper.isRunning())
        paintBurst(p, pill, popper.value());
    const double scale = (popper.isRunning() ? slap(popper.value()) : 1) * (1 + 0.08 * h) * squeeze.value();
    paintPill(p, pill, scale, 14 * h);
}

void SetBubble::stateChanged()
{
    squeeze.set(pressed() ? 0.85 : 1);
}

DoneStamp::DoneStamp(bool animate, int delayMs, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(side, side);
    motion.setOnTick([this] { update(); });
    if (!animate)
        return;
    shown = 0;
    timer = clock().timer([this] {
        shown = 1;
        if (reducedMotion()) {
            update();
            return;
        }
        motion.start(stampMs);
        thud = clock().timer([] {
            if (Haptics::enabled())
                Haptics::tap();
        });
        thud->start(thudMs);
    });
    timer->start(delayMs);
}

DoneStamp::~DoneStamp() = default;

void DoneStamp::paintEvent(QPaintEvent *)
{
    const StampPose pose = stampPose(value());
    if (pose.opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(pose.opacity);
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(pose.degrees);
    p.scale(pose.scale, pose.scale);
    const QRectF disc(-16, -16, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::ink);
    p.drawEllipse(disc.translated(0, 3));
    p.setBrush(palette::yellow);
    p.setPen(QPen(palette::ink, 2.5));
    p.drawEllipse(disc.adjusted(1.25, 1.25, -1.25, -1.25));
    // The check mark on a 24-unit grid, 16 px wide.
    const double u = 16.0 / 24;
    p.setPen(QPen(palette::ink, 3.5 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF pts[] = {{-8 + 5 * u, -8 + 12 * u}, {-8 + 10 * u, -8 + 17 * u}, {-8 + 19 * u, -8 + 7 * u}};
    p.drawPolyline(pts, 3);
}

} // namespace ovrin
