/*
 * Keeps one child filling the widget, swaps it through replace, and passes each layout request on
 * to the owner's callback.
 */
#include "kit/controls/holder.h"

#include "kit/control_keys.h"

#include <QEvent>

namespace ovrin {

Holder::Holder(std::function<void()> onLayoutRequest, QWidget *parent)
    : QWidget(parent), layoutRequested(std::move(onLayoutRequest))
{
}

void Holder::replace(QWidget *fresh)
{
    if (fresh) {
        fresh->setParent(this);
        fresh->setGeometry(rect());
        fresh->show();
        // The focus moves while the old child is still shown, before dropChild hides it, as
        // carryFocus requires.
        carryFocus(child, fresh);
    }
    dropChild(child);
    child = fresh;
}

void Holder::resizeEvent(QResizeEvent *)
{
    if (child)
        child->setGeometry(rect());
}

bool Holder::event(QEvent *e)
{
    // The callback runs before the base class handles the request.
    if (e->type() == QEvent::LayoutRequest && layoutRequested)
        layoutRequested();
    return QWidget::event(e);
}

void dropChild(QWidget *old)
{
    if (old) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
}

} // namespace ovrin
