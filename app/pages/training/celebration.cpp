/*
 * SunriseCat is an overlay, transparent to the mouse, at the bottom centre of the window. A sun
 * rises and turns, a cat pops up and bobs, then both drop away and the widget deletes itself.
 * Nothing is shown under reduced motion or without a window. After delayMs, a clock timer starts
 * the motion for runMs and schedules four haptic taps; each tick repaints. paintScene maps the
 * progress t, from 0 to 1, to both drawings, which share one view box scaled to the widget's
 * width.
 */
#include "pages/training/celebration.h"

#include "core/clock.h"
#include "core/haptics.h"
#include "kit/palette.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

namespace ovrin {

namespace {

// The drawings share one view box.
constexpr double boxX = 222, boxY = 222, boxW = 580, boxH = 548;
const QColor sunYellow = palette::yellow;
const QColor cream = palette::cream;
const QColor ink = palette::ink;
const QColor catOrange = palette::orange;

void paintSun(QPainter &p)
{
    const QPointF c(512, 410);
    p.setPen(QPen(sunYellow, 16, Qt::SolidLine, Qt::RoundCap));
    // Twelve rays 30 degrees apart; k of 0 gives the direction (0, -1), straight up. Each ray runs
    // from radius 140 to 176 around the disc of radius 106.
    for (int k = 0; k < 12; ++k) {
        const double a = k * M_PI / 6;
        const QPointF dir(std::sin(a), -std::cos(a));
        p.drawLine(c + dir * 140, c + dir * 176);
    }
    p.setPen(QPen(ink, 14));
    p.setBrush(sunYellow);
    p.drawEllipse(c, 106, 106);
}

void paintCat(QPainter &p)
{
    // Head with two ears, as one outline.
    QPainterPath head;
    head.moveTo(238, 758);
    head.cubicTo(238, 600, 262, 500, 300, 440);
    head.lineTo(292, 300);
    head.lineTo(412, 380);
    head.cubicTo(470, 366, 554, 366, 612, 380);
    head.lineTo(732, 300);
    head.lineTo(724, 440);
    head.cubicTo(762, 500, 786, 600, 786, 758);
    head.closeSubpath();
    p.setPen(QPen(ink, 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(cream);
    p.drawPath(head);

    // Inner ears.
    p.setPen(Qt::NoPen);
    p.setBrush(catOrange);
    QPainterPath left, right;
    left.moveTo(312, 342);
    left.lineTo(380, 390);
    left.lineTo(318, 430);
    left.closeSubpath();
    right.moveTo(712, 342);
    right.lineTo(644, 390);
    right.lineTo(706, 430);
    right.closeSubpath();
    p.drawPath(left);
    p.drawPath(right);

    // Closed eyes, smiling upward.
    p.setPen(QPen(ink, 14, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (double x : {375.0, 649.0}) {
        QPainterPath eye;
        eye.moveTo(x - 34, 540);
        eye.quadTo(x, 500, x + 34, 540);
        p.drawPath(eye);
    }

    // Nose and a wavy mouth.
    QPainterPath nose;
    nose.moveTo(490, 614);
    nose.lineTo(534, 614);
    nose.quadTo(528, 640, 512, 651);
    nose.quadTo(496, 640, 490, 614);
    p.setPen(QPen(ink, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ink);
    p.drawPath(nose);
    QPainterPath mouth;
    mouth.moveTo(456, 664);
    mouth.quadTo(484, 700, 512, 660);
    mouth.quadTo(540, 700, 568, 664);
    p.setPen(QPen(ink, 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mouth);
}

double easeInCubic(double t)
{
    // Starts slowly: t of 0.5 gives 0.125.
    return t * t * t;
}

} // namespace

SunriseCat *SunriseCat::show(QWidget *context, bool compact)
{
    // Callers get null here and must not use the result then.
    if (reducedMotion() || !context || !context->window())
        return nullptr;
    // Parented to the window so it can be placed against the window's bottom edge and cover the
    // page.
    auto *cat = new SunriseCat(context->window(), compact);
    cat->QWidget::show();
    cat->raise();
    return cat;
}

SunriseCat::SunriseCat(QWidget *window, bool compact) : QWidget(window), boxWidth(compact ? 150 : 190)
{
    // Taps pass through to the page underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The filter sees the window's resizes, so the box can be placed again.
    window->installEventFilter(this);
    place();
    motion.setOnTick([this] {
        update();
        // The widget lives only as long as the run; once the motion stops, it is deleted.
        if (!motion.isRunning())
            deleteLater();
    });
    Clock &clock = AnimationDriver::instance().clock();
    auto start = clock.timer([this, &clock] {
        started = true;
        motion.start(runMs);
        // Haptic beats, in ms after the motion starts.
        const int beats[] = {1650, 2250, 2730, 3210};
        for (int ms : beats) {
            auto t = clock.timer([] {
                if (Haptics::enabled())
                    Haptics::tap();
            });
            t->start(ms);
            // Kept in the member so each timer lasts exactly as long as the widget.
            timers.push_back(std::move(t));
        }
    });
    start->start(delayMs);
    timers.push_back(std::move(start));
}

SunriseCat::~SunriseCat() = default;

void SunriseCat::place()
{
    const QWidget *w = parentWidget();
    // The box keeps the view box's proportions. For example, compact 150 gives about 141.7,
    // rounded up to 142, on the window's bottom edge.
    const double h = boxWidth * boxH / boxW;
    setGeometry(int((w->width() - boxWidth) / 2), int(w->height() - h), int(boxWidth), int(std::ceil(h)));
}

bool SunriseCat::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, e);
}

double SunriseCat::up(const QEasingCurve &curve, double t, double from, double to)
{
    // After 0.82, both drawings fall together whatever their own span: t of 0.91 gives 0.875, and
    // t of 1 gives 0.
    if (t > 0.82)
        return 1 - easeInCubic((t - 0.82) / 0.18);
    // Before `from` this clamps to 0. For example, the cat at t 0.42 is halfway through its span
    // of 0.36 to 0.48.
    return curve.valueForProgress(std::clamp((t - from) / (to - from), 0.0, 1.0));
}

void SunriseCat::paintScene(QPainter &p, double w, double h, double t)
{
    const double sun = up(QEasingCurve(QEasingCurve::OutQuad), t, 0, 0.44);
    const double cat = up(easeOutBack(), t, 0.36, 0.48);
    // Three half-waves of a sine between 0.48 and 0.82, and 0 outside that span.
    const double wiggle = t > 0.48 && t < 0.82 ? std::sin((t - 0.48) / 0.34 * 3 * M_PI) : 0;
    const double k = w / boxW;

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The sun turns about its disc's centre.
    p.save();
    // At 0 the drawing begins at the widget's bottom edge, below view; at 1 it has risen 0.86 of
    // the height.
    p.translate(0, h - 0.86 * h * sun);
    p.translate((512 - boxX) * k, (410 - boxY) * k);
    // Measured in half-turns: at the end, with sun at 0 and t at 1, the sun has turned 45 degrees.
    p.rotate((0.75 * sun + 0.25 * t) * 180);
    p.translate(-(512 - boxX) * k, -(410 - boxY) * k);
    p.scale(k, k);
    p.translate(-boxX, -boxY);
    paintSun(p);
    p.restore();
    // The cat bobs about its bottom centre.
    p.translate(0, h - 0.86 * h * cat - 3 * std::abs(wiggle));
    p.translate(w / 2, h);
    p.rotate(3 * wiggle);
    p.translate(-w / 2, -h);
    p.scale(k, k);
    p.translate(-boxX, -boxY);
    paintCat(p);
    p.restore();
}

void SunriseCat::paintEvent(QPaintEvent *)
{
    // Nothing is drawn until the start delay has passed.
    if (!started)
        return;
    QPainter p(this);
    paintScene(p, width(), height(), value());
}

} // namespace ovrin
