#include "accessible_names.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>
#include <utility>

namespace ovrin::test {

namespace {

constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
constexpr char kRoot[] = "/org/a11y/atspi/accessible/root";
// Bits of the first word of GetState's answer.
constexpr quint32 kShowing = 1u << 25;
constexpr quint32 kVisible = 1u << 30;

// One connection of this process to a bus, closed with the object.
struct Bus
{
    QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDBusConnection connection;

    explicit Bus(const QString &address) : connection(QDBusConnection::connectToBus(address, name)) {}
    ~Bus() { QDBusConnection::disconnectFromBus(name); }

    QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
        m.setArguments(arguments);
        return connection.call(m, QDBus::Block, 5000);
    }
};

QList<std::pair<QString, QString>> childrenOf(Bus &bus, const QString &service, const QString &path)
{
    QList<std::pair<QString, QString>> out;
    const QDBusMessage reply = bus.call(service, path, kAccessible, "GetChildren");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString child;
        QDBusObjectPath childPath;
        list.beginStructure();
        list >> child >> childPath;
        list.endStructure();
        out.push_back({child, childPath.path()});
    }
    list.endArray();
    return out;
}

bool shown(Bus &bus, const QString &service, const QString &path)
{
    const QDBusMessage reply = bus.call(service, path, kAccessible, "GetState");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QDBusArgument words = reply.arguments().first().value<QDBusArgument>();
    QList<quint32> state;
    words >> state;
    return !state.isEmpty() && (state.first() & kShowing) && (state.first() & kVisible);
}

QString nameOf(Bus &bus, const QString &service, const QString &path)
{
    const QDBusMessage reply = bus.call(service, path, "org.freedesktop.DBus.Properties", "Get",
                                        {QString::fromLatin1(kAccessible), QStringLiteral("Name")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant().toString();
}

void walk(Bus &bus, const QString &service, const QString &path, QStringList &names, int depth)
{
    // A hidden object hides everything in it; the depth stops a cycle.
    if (depth > 64 || !shown(bus, service, path))
        return;
    if (const QString name = nameOf(bus, service, path); !name.isEmpty())
        names << name;
    for (const auto &[child, childPath] : childrenOf(bus, service, path))
        if (child == service)
            walk(bus, service, childPath, names, depth + 1);
}

} // namespace

QStringList shownAccessibleNames(const QString &sessionBus, qint64 pid, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return QStringList{};
    };
    QString address;
    {
        Bus session(sessionBus);
        const QDBusMessage reply = session.call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return fail("the session bus hands out no accessibility bus: " + reply.errorMessage());
        address = reply.arguments().first().toString();
    }
    Bus a11y(address);
    if (!a11y.connection.isConnected())
        return fail("cannot connect to the accessibility bus at " + address);
    for (const auto &[app, path] : childrenOf(a11y, "org.a11y.atspi.Registry", kRoot)) {
        const QDBusMessage owner = a11y.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                             "GetConnectionUnixProcessID", {app});
        if (owner.arguments().isEmpty() || owner.arguments().first().toLongLong() != pid)
            continue;
        QStringList names;
        for (const auto &[child, childPath] : childrenOf(a11y, app, kRoot))
            if (child == app)
                walk(a11y, app, childPath, names, 0);
        return names;
    }
    return fail(QStringLiteral("the program %1 is not on the accessibility bus").arg(pid));
}

} // namespace ovrin::test
