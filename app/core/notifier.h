#pragma once

#include <QObject>

namespace ovrin {

// Long-lived state that screens listen to: one changed() signal.
class Notifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void notify() { emit changed(); }

signals:
    void changed();
};

} // namespace ovrin
