/*
 * Draws a rounded bar of text buttons laid out left to right, each as wide as its label plus
 * padding, and runs an action when a press and release, by mouse or touch, land on the same
 * button. anchor() places it in the host widget from global points. An application-wide event
 * filter, installed by the constructor and removed by the destructor, watches every press so that
 * one outside the menu and `keep` runs `outside`.
 */
#include "planner/outline/outline_menu.h"

#include "kit/text/text_style.h"
#include "kit/theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>

namespace ovrin {

namespace {

constexpr int padX = 14;
constexpr int barHeight = 40;
constexpr int gap = 8;
constexpr double radius = 10;

TextStyle labelStyle()
{
    return t(14, 600, palette::white);
}

} // namespace

OutlineMenu::OutlineMenu(QWidget *window, std::vector<Action> actions, std::function<void()> outside, QWidget *keep)
    : QWidget(window), items(std::move(actions)), outside(std::move(outside)), keep(keep)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
    qApp->installEventFilter(this);
}

OutlineMenu::~OutlineMenu()
{
    qApp->removeEventFilter(this);
}

QSize OutlineMenu::sizeHint() const
{
    const QFontMetricsF fm(labelStyle().font());
    double w = 0;
    // Widths here and in buttonRect() come from the same per-label sum, so the buttons fill the
    // bar exactly.
    for (const Action &a : items)
        w += fm.horizontalAdvance(a.label) + 2 * padX;
    return QSize(int(std::ceil(w)), barHeight);
}

QRect OutlineMenu::buttonRect(int i) const
{
    const QFontMetricsF fm(labelStyle().font());
    double x = 0;
    for (int k = 0; k < int(items.size()); ++k) {
        const double w = fm.horizontalAdvance(items[k].label) + 2 * padX;
        if (k == i)
            return QRectF(x, 0, w, height()).toAlignedRect();
        x += w;
    }
    // An index out of range gets an empty rect.
    return {};
}

void OutlineMenu::anchor(const QPoint &top, const QPoint &bottom)
{
    QWidget *host = parentWidget();
    const QSize s = sizeHint();
    const QPoint a = host->mapFromGlobal(top);
    const QPoint b = host->mapFromGlobal(bottom);
    // Above `top` first; when that would cross the host's top edge, below `bottom`. The max(0, …)
    // keeps clamp's bounds ordered when the menu is wider or taller than the host.
    int y = a.y() - gap - s.height();
    int x = a.x() - s.width() / 2;
    if (y < 0) {
        y = b.y() + gap;
        x = b.x() - s.width() / 2;
    }
    x = std::clamp(x, 0, std::max(0, host->width() - s.width()));
    y = std::clamp(y, 0, std::max(0, host->height() - s.height()));
    setGeometry(QRect(QPoint(x, y), s));
    raise();
    show();
}

void OutlineMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(bar, palette::ink);
    const TextStyle style = labelStyle();
    p.setFont(style.font());
    for (int i = 0; i < int(items.size()); ++i) {
        const QRect r = buttonRect(i);
        if (i == hover || i == down) {
            p.save();
            // Clipping to the bar keeps the first and last buttons' light inside the rounded
            // corners.
            p.setClipPath(bar);
            p.fillRect(r, palette::withAlpha(palette::white, i == down ? 60 : 30));
            p.restore();
        }
        // Each button but the first gets a 1-pixel divider at its left, offset by half a pixel so
        // it lands on one pixel column.
        if (i > 0) {
            p.setPen(QPen(palette::withAlpha(palette::white, 70), 1));
            p.drawLine(QPointF(r.left() + 0.5, 10), QPointF(r.left() + 0.5, height() - 10));
        }
        p.setPen(style.color);
        p.drawText(r, Qt::AlignCenter, items[i].label);
    }
}

int OutlineMenu::actionAt(const QPoint &p) const
{
    for (int i = 0; i < int(items.size()); ++i)
        if (buttonRect(i).contains(p))
            return i;
    return -1;
}

void OutlineMenu::trigger(int i)
{
    if (i < 0 || i >= int(items.size()))
        return;
    // The action hides this menu: run a copy.
    const std::function<void()> run = items[i].run;
    if (run)
        run();
}

void OutlineMenu::mouseMoveEvent(QMouseEvent *e)
{
    const int h = actionAt(e->position().toPoint());
    if (h != hover) {
        hover = h;
        update();
    }
}

void OutlineMenu::mousePressEvent(QMouseEvent *e)
{
    down = actionAt(e->position().toPoint());
    update();
    e->accept();
}

void OutlineMenu::mouseReleaseEvent(QMouseEvent *e)
{
    const int was = down;
    // An action runs only when the release is over the button the press began on; dragging off
    // cancels it.
    down = -1;
    update();
    if (was >= 0 && was == actionAt(e->position().toPoint()))
        trigger(was);
}

void OutlineMenu::leaveEvent(QEvent *)
{
    hover = -1;
    update();
}

bool OutlineMenu::event(QEvent *e)
{
    // Touch begin records the button and touch end runs it if it is still the same one; the event
    // is accepted so the widget goes on getting the touch's later events.
    if (e->type() == QEvent::TouchBegin || e->type() == QEvent::TouchEnd) {
        auto *t = static_cast<QTouchEvent *>(e);
        if (!t->points().isEmpty()) {
            const int i = actionAt(t->points().first().position().toPoint());
            if (e->type() == QEvent::TouchBegin)
                down = i;
            else if (i >= 0 && i == down)
                trigger(i);
        }
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

bool OutlineMenu::eventFilter(QObject *watched, QEvent *e)
{
    // The filter sees events of every object in the application; only presses on widgets count,
    // and a press within the menu, its children or `keep` leaves it open.
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::TouchBegin) && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        const bool inside = w == this || isAncestorOf(w) || (keep && (w == keep || keep->isAncestorOf(w)));
        if (!inside && isVisible() && outside) {
            // The press goes on to what it landed on; the menu goes first.
            const auto run = outside;
            run();
        }
    }
    // The event is never consumed here.
    return QWidget::eventFilter(watched, e);
}

} // namespace ovrin
