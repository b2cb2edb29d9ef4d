#include "kit/control_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace ovrin {

bool passControlKey(QKeyEvent *e, QWidget *from)
{
    if (!from || !(e->modifiers() & Qt::ControlModifier))
        return false;
    e->ignore();
    QCoreApplication::sendEvent(from, e);
    return e->isAccepted();
}

} // namespace ovrin
