#pragma once

#include <QString>
#include <QVariant>
#include <functional>

namespace ovrin {

// Named method channels inside the process, through which a native side may
// ask the app for something by name. A channel has at most one handler; a
// call on a channel without one answers null.
namespace channels {

using Handler = std::function<QVariant(const QString &method, const QVariant &arguments)>;

// Replaces the channel's handler; an empty handler removes it.
void setHandler(const QString &channel, Handler handler);
QVariant invoke(const QString &channel, const QString &method, const QVariant &arguments = {});

} // namespace channels

} // namespace ovrin
