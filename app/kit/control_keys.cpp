#include "kit/control_keys.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace ovrin {

bool passControlKey(QKeyEvent *e, QWidget *from)
{
    if (!from || !(e->modifiers() & Qt::ControlModifier))
        return false;
    e->ignore();
    QCoreApplication::sendEvent(from, e);
    return e->isAccepted();
}

std::vector<QWidget *> tabStopsWithin(QWidget *holder, bool byPlace)
{
    std::vector<QWidget *> stops;
    for (QWidget *w = holder->nextInFocusChain(); w && w != holder; w = w->nextInFocusChain())
        if (holder->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !w->focusProxy())
            stops.push_back(w);
    if (byPlace)
        std::stable_sort(stops.begin(), stops.end(), [holder](QWidget *a, QWidget *b) {
            const QPoint pa = a->mapTo(holder, QPoint(0, 0)), pb = b->mapTo(holder, QPoint(0, 0));
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
    return stops;
}

namespace {

void stopsInLayoutOrder(QWidget *w, std::vector<QWidget *> &out);

void stopsOfLayout(QLayout *layout, std::vector<QWidget *> &out, std::vector<QWidget *> &seen)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *child = item->widget()) {
            seen.push_back(child);
            stopsInLayoutOrder(child, out);
        } else if (QLayout *inner = item->layout()) {
            stopsOfLayout(inner, out, seen);
        }
    }
}

void stopsInLayoutOrder(QWidget *w, std::vector<QWidget *> &out)
{
    if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
        out.push_back(w);
    std::vector<QWidget *> seen;
    if (QLayout *layout = w->layout())
        stopsOfLayout(layout, out, seen);
    for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && std::find(seen.begin(), seen.end(), child) == seen.end())
            stopsInLayoutOrder(child, out);
}

} // namespace

void chainTabsInLayoutOrder(QWidget *holder)
{
    std::vector<QWidget *> stops;
    stopsInLayoutOrder(holder, stops);
    if (!stops.empty() && stops.front() == holder)
        stops.erase(stops.begin());
    for (size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void focusInView(QWidget *w, Qt::FocusReason reason)
{
    w->setFocus(reason);
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *view = qobject_cast<QScrollArea *>(p))
            view->ensureWidgetVisible(w, 0, 24);
}

namespace {

// The first stop of the window's Tab chain outside `holder`, from the focus on.
QWidget *pastHolder(QWidget *holder, bool next)
{
    QWidget *from = QApplication::focusWidget();
    if (!from)
        return nullptr;
    for (QWidget *w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain())
        if (w != holder && !holder->isAncestorOf(w) && w->window() == holder->window() && w->isVisible()
            && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            return w;
    return nullptr;
}

} // namespace

bool cycleFocusWithin(QWidget *holder, bool next, TabWalk walk)
{
    if (!holder->isVisible())
        return false;
    return cycleFocusAmong(holder, tabStopsWithin(holder, walk.byPlace), next, walk);
}

bool cycleFocusAmong(QWidget *holder, const std::vector<QWidget *> &stops, bool next, TabWalk walk)
{
    if (!holder->isVisible())
        return false;
    if (stops.empty()) {
        if (!walk.wrap)
            return false;
        holder->setFocus(Qt::OtherFocusReason);
        return true;
    }
    const auto here = std::find(stops.begin(), stops.end(), QApplication::focusWidget());
    QWidget *to = nullptr;
    if (here == stops.end())
        to = next ? stops.front() : stops.back();
    else if (next ? here + 1 != stops.end() : here != stops.begin())
        to = *(next ? here + 1 : here - 1);
    else if (walk.wrap)
        to = next ? stops.front() : stops.back();
    else
        to = pastHolder(holder, next);
    if (!to)
        return false;
    focusInView(to, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace ovrin
