#include "kit/controls/holder.h"

#include <QEvent>

namespace ovrin {

Holder::Holder(std::function<void()> onLayoutRequest, QWidget *parent)
    : QWidget(parent), layoutRequested(std::move(onLayoutRequest))
{
}

void Holder::hold(QWidget *w)
{
    child = w;
    if (w) {
        w->setParent(this);
        w->setGeometry(rect());
    }
}

void Holder::resizeEvent(QResizeEvent *)
{
    if (child)
        child->setGeometry(rect());
}

bool Holder::event(QEvent *e)
{
    if (e->type() == QEvent::LayoutRequest && layoutRequested)
        layoutRequested();
    return QWidget::event(e);
}

} // namespace ovrin
