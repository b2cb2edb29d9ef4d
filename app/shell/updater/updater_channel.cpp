#include "shell/updater/updater_channel.h"

#include <QHash>

namespace ovrin::channels {

namespace {
QHash<QString, Handler> &handlers()
{
    static QHash<QString, Handler> all;
    return all;
}
} // namespace

void setHandler(const QString &channel, Handler handler)
{
    if (handler)
        handlers().insert(channel, std::move(handler));
    else
        handlers().remove(channel);
}

QVariant invoke(const QString &channel, const QString &method, const QVariant &arguments)
{
    // Copied, so a handler may replace itself while it runs.
    const Handler handler = handlers().value(channel);
    return handler ? handler(method, arguments) : QVariant();
}

} // namespace ovrin::channels
