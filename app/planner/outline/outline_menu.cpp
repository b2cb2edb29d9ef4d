#include "planner/outline/outline_menu.h"

#include "kit/theme.h"
#include "planner/outline/outline_menu_button.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>

namespace ovrin {

namespace {

constexpr int padX = 14;
constexpr int barHeight = 40;
constexpr int gap = 8;

} // namespace

OutlineMenu::OutlineMenu(QWidget *window, std::vector<Action> actions, std::function<void()> outside, QWidget *keep)
    : QWidget(window), items(std::move(actions)), outside(std::move(outside)), keep(keep)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
    for (int i = 0; i < int(items.size()); ++i) {
        auto *b = new OutlineMenuButton(items[i].label, i > 0, [this, i] { trigger(i); }, this);
        b->setGeometry(buttonRect(i));
        buttons.push_back(b);
    }
    qApp->installEventFilter(this);
}

OutlineMenu::~OutlineMenu()
{
    qApp->removeEventFilter(this);
}

QSize OutlineMenu::sizeHint() const
{
    const QFontMetricsF fm(OutlineMenuButton::labelStyle().font());
    double w = 0;
    for (const Action &a : items)
        w += fm.horizontalAdvance(a.label) + 2 * padX;
    return QSize(int(std::ceil(w)), barHeight);
}

QRect OutlineMenu::buttonRect(int i) const
{
    const QFontMetricsF fm(OutlineMenuButton::labelStyle().font());
    double x = 0;
    for (int k = 0; k < int(items.size()); ++k) {
        const double w = fm.horizontalAdvance(items[k].label) + 2 * padX;
        if (k == i)
            return QRectF(x, 0, w, height()).toAlignedRect();
        x += w;
    }
    return {};
}

void OutlineMenu::anchor(const QPoint &top, const QPoint &bottom)
{
    QWidget *host = parentWidget();
    const QSize s = sizeHint();
    const QPoint a = host->mapFromGlobal(top);
    const QPoint b = host->mapFromGlobal(bottom);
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

bool OutlineMenu::event(QEvent *e)
{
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
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::TouchBegin) && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        const bool inside = w == this || isAncestorOf(w) || (keep && (w == keep || keep->isAncestorOf(w)));
        if (!inside && isVisible() && outside) {
            // The press goes on to what it landed on; the menu goes first.
            const auto run = outside;
            run();
        }
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace ovrin
