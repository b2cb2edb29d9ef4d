/*
 * Helps panels steer keyboard focus by forwarding Ctrl keys, listing and chaining Tab stops,
 * moving Tab within a holder, and carrying focus onto a rebuilt widget tree or back to where it
 * was. A Tab stop is a widget with Tab focus and no focus proxy, found either along the focus
 * chain or by walking layouts. Ordering by place sorts stops top to bottom, then left to right, by
 * their position mapped into the holder. When the original widget is gone, carryFocus and
 * FocusReturn both fall back to a widget of the same dynamic type and accessible name.
 */
#include "kit/control_keys.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>
#include <typeinfo>
#include <vector>

namespace ovrin {

bool passControlKey(QKeyEvent *e, QWidget *from)
{
    if (!from || !(e->modifiers() & Qt::ControlModifier))
        return false;
    // The event is marked ignored before sending, so the result reports only whether `from`
    // accepted it.
    e->ignore();
    QCoreApplication::sendEvent(from, e);
    return e->isAccepted();
}

std::vector<QWidget *> tabStopsWithin(QWidget *holder, bool byPlace)
{
    std::vector<QWidget *> stops;
    // Walks the focus chain once round from the holder, keeping only its visible, enabled
    // descendants.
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
    // Children placed by the layout come first, in layout order; those not in the layout follow in
    // findChildren order, and separate windows are skipped.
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
    // The holder is not a stop of its own chain.
    if (!stops.empty() && stops.front() == holder)
        stops.erase(stops.begin());
    // Links each stop to the next, e.g. stops A, B, C give A→B and B→C.
    for (size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void focusInView(QWidget *w, Qt::FocusReason reason)
{
    w->setFocus(reason);
    // Every enclosing scroll area is scrolled, with a 24 px vertical margin, so nested views all
    // bring the widget into sight.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *view = qobject_cast<QScrollArea *>(p))
            view->ensureWidgetVisible(w, 0, 24);
}

namespace {

// Activates layouts depth first so fresh widgets have their geometry before their places are
// compared.
void activateLayouts(QWidget *w)
{
    if (w->layout())
        w->layout()->activate();
    for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        activateLayouts(child);
}

// The widgets inside `holder` that take the focus by Tab and are shown with
// it, disabled ones included, by their place: what was built again later
// (a panel that rebuilds itself) stands late in the focus chain, not on screen.
std::vector<QWidget *> candidatesWithin(QWidget *holder)
{
    std::vector<QWidget *> out;
    for (QWidget *w = holder->nextInFocusChain(); w && w != holder; w = w->nextInFocusChain())
        if (holder->isAncestorOf(w) && w->isVisibleTo(holder) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            out.push_back(w);
    std::stable_sort(out.begin(), out.end(), [holder](QWidget *a, QWidget *b) {
        const QPoint pa = a->mapTo(holder, QPoint(0, 0)), pb = b->mapTo(holder, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return out;
}

bool sameKind(const QWidget *a, const QWidget *b)
{
    return typeid(*a) == typeid(*b) && a->accessibleName() == b->accessibleName();
}

} // namespace

bool carryFocus(QWidget *old, QWidget *fresh)
{
    QWidget *focus = QApplication::focusWidget();
    // Acts only when the focus sits inside old and not already inside fresh.
    if (!old || !fresh || !focus || !old->isAncestorOf(focus) || fresh->isAncestorOf(focus))
        return false;
    const std::vector<QWidget *> before = candidatesWithin(old);
    const auto at = std::find(before.begin(), before.end(), focus);
    if (at == before.end())
        return false;
    // fresh may not have been laid out yet, and its positions decide the order.
    activateLayouts(fresh);
    const std::vector<QWidget *> after = candidatesWithin(fresh);
    if (after.empty())
        return false;
    // The how-manieth of its kind the focused control was, and the same one of the fresh.
    const auto kindBefore = std::count_if(before.begin(), at, [focus](QWidget *w) { return sameKind(w, focus); });
    qsizetype place = -1;
    for (qsizetype i = 0, seen = 0; i < qsizetype(after.size()); ++i)
        if (sameKind(after[size_t(i)], focus) && seen++ == kindBefore) {
            place = i;
            break;
        }
    if (place < 0)
        place = std::min<qsizetype>(at - before.begin(), qsizetype(after.size()) - 1);
    QWidget *to = nullptr;
    // Looks forward from place for an enabled widget, then backward.
    for (qsizetype i = place; i < qsizetype(after.size()) && !to; ++i)
        if (after[size_t(i)]->isEnabled())
            to = after[size_t(i)];
    for (qsizetype i = place - 1; i >= 0 && !to; --i)
        if (after[size_t(i)]->isEnabled())
            to = after[size_t(i)];
    if (!to)
        return false;
    to->setFocus(Qt::OtherFocusReason);
    return QApplication::focusWidget() == to;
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
        // With no stops, wrap puts focus on the holder itself.
        if (!walk.wrap)
            return false;
        holder->setFocus(Qt::OtherFocusReason);
        return true;
    }
    const auto here = std::find(stops.begin(), stops.end(), QApplication::focusWidget());
    QWidget *to = nullptr;
    // Focus not on a stop goes to the first (Tab) or last (Backtab); at an end it wraps if asked,
    // else leaves for the nearest stop outside the holder.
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

namespace ovrin {

// Records the window, dynamic type, accessible name and window position, so a like widget can be
// found if this one can no longer take focus.
FocusReturn::FocusReturn(QWidget *from)
    : widget(from), top(from ? from->window() : nullptr), type(from ? typeid(*from) : typeid(void)),
      name(from ? from->accessibleName() : QString()), at(from ? from->mapTo(from->window(), QPoint(0, 0)) : QPoint())
{
}

QWidget *FocusReturn::target() const
{
    const auto usable = [](QWidget *w) { return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus); };
    if (widget && usable(widget))
        return widget;
    // typeid(void) marks a return made from null.
    if (!top || type == typeid(void))
        return nullptr;
    QWidget *best = nullptr;
    int bestDistance = 0;
    for (QWidget *w : top->findChildren<QWidget *>()) {
        if (typeid(*w) != type || w->accessibleName() != name || !usable(w))
            continue;
        // Among like widgets the one nearest the old spot wins by Manhattan distance, e.g. an
        // offset of (3,4) gives 7, and ties keep the first found.
        const int distance = (w->mapTo(top, QPoint(0, 0)) - at).manhattanLength();
        if (!best || distance < bestDistance) {
            best = w;
            bestDistance = distance;
        }
    }
    return best;
}

bool FocusReturn::restore() const
{
    QWidget *to = target();
    if (!to)
        return false;
    focusInView(to, Qt::OtherFocusReason);
    return true;
}

} // namespace ovrin
