/*
 * Reports what a running program shows to screen readers, over AT-SPI on D-Bus. programOf asks the
 * session bus for the accessibility bus address, connects to it, and finds the program by matching
 * each registered application's process id against `pid`. walk then goes depth-first through the
 * program's objects, visiting only those whose state is both showing and visible, and gives each
 * named object's path and name to a callback that can stop the walk. shownAccessibleNames collects
 * every name, and shownAccessiblePlace stops at the first match and asks for its screen rectangle.
 * A failed or empty reply is read as no answer.
 */
#include "accessible_names.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>
#include <functional>
#include <memory>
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
    // A fresh random name for each Bus keeps its connection apart from any other Bus.
    QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDBusConnection connection;

    explicit Bus(const QString &address) : connection(QDBusConnection::connectToBus(address, name)) {}
    ~Bus() { QDBusConnection::disconnectFromBus(name); }

    QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
        m.setArguments(arguments);
        // Blocks for up to five seconds; an error or timeout comes back as a reply that is not a
        // ReplyMessage, which the callers treat as no answer.
        return connection.call(m, QDBus::Block, 5000);
    }
};

// Reads the children as (bus name, object path) pairs; a failed call gives an empty list, so the
// walk ends at that object.
QList<std::pair<QString, QString>> childrenOf(Bus &bus, const QString &service, const QString &path)
{
    QList<std::pair<QString, QString>> out;
    const QDBusMessage reply = bus.call(service, path, kAccessible, "GetChildren");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    // Each begin call must be paired with its end call for the argument to be read correctly.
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

// GetState answers with an array of 32-bit words, and both bits lie in the first word, so only
// that word is checked.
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

// Reads the Name property through the standard Properties interface; the value comes wrapped in a
// variant, and failure gives an empty string.
QString nameOf(Bus &bus, const QString &service, const QString &path)
{
    const QDBusMessage reply = bus.call(service, path, "org.freedesktop.DBus.Properties", "Get",
                                        {QString::fromLatin1(kAccessible), QStringLiteral("Name")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant().toString();
}

// Calls `seen` with each shown object's path and name, until it answers true.
bool walk(Bus &bus, const QString &service, const QString &path, const std::function<bool(const QString &, const QString &)> &seen,
          int depth)
{
    // A hidden object hides everything in it; the depth stops a cycle.
    if (depth > 64 || !shown(bus, service, path))
        return false;
    // An object is offered before its children, so a matching parent stops the walk before its
    // children are visited.
    if (const QString name = nameOf(bus, service, path); !name.isEmpty() && seen(path, name))
        return true;
    // Children owned by another bus name are not descended into.
    for (const auto &[child, childPath] : childrenOf(bus, service, path))
        if (child == service && walk(bus, service, childPath, seen, depth + 1))
            return true;
    return false;
}

// The accessibility bus and the program's name on it, or why not.
struct Program
{
    std::unique_ptr<Bus> bus;
    QString service;
    QString error;
};

// The session connection closes at the end of this block, before the accessibility bus is opened;
// each failure returns with `error` set and `service` empty.
Program programOf(const QString &sessionBus, qint64 pid)
{
    Program out;
    QString address;
    {
        Bus session(sessionBus);
        const QDBusMessage reply = session.call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            out.error = "the session bus hands out no accessibility bus: " + reply.errorMessage();
            return out;
        }
        address = reply.arguments().first().toString();
    }
    out.bus = std::make_unique<Bus>(address);
    if (!out.bus->connection.isConnected()) {
        out.error = "cannot connect to the accessibility bus at " + address;
        return out;
    }
    for (const auto &[app, path] : childrenOf(*out.bus, "org.a11y.atspi.Registry", kRoot)) {
        // Asks the bus driver for the process id behind each application's connection.
        const QDBusMessage owner = out.bus->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                 "GetConnectionUnixProcessID", {app});
        if (!owner.arguments().isEmpty() && owner.arguments().first().toLongLong() == pid) {
            out.service = app;
            return out;
        }
    }
    out.error = QStringLiteral("the program %1 is not on the accessibility bus").arg(pid);
    return out;
}

// Walks every shown object of the program.
void walkProgram(Program &p, const std::function<bool(const QString &, const QString &)> &seen)
{
    for (const auto &[child, childPath] : childrenOf(*p.bus, p.service, kRoot))
        if (child == p.service && walk(*p.bus, p.service, childPath, seen, 0))
            return;
}

} // namespace

// Names come in walk order, duplicates kept; an error is reported only when `error` is given.
QStringList shownAccessibleNames(const QString &sessionBus, qint64 pid, QString *error)
{
    Program p = programOf(sessionBus, pid);
    if (!p.error.isEmpty()) {
        if (error)
            *error = p.error;
        return {};
    }
    QStringList names;
    walkProgram(p, [&](const QString &, const QString &name) {
        names << name;
        return false;
    });
    return names;
}

std::optional<QRect> shownAccessiblePlace(const QString &sessionBus, qint64 pid, const QString &name)
{
    Program p = programOf(sessionBus, pid);
    if (!p.error.isEmpty())
        return std::nullopt;
    std::optional<QRect> out;
    // Returning false keeps the walk going, so if GetExtents fails for one match, a later object
    // with the same name can still be used.
    walkProgram(p, [&](const QString &path, const QString &seen) {
        if (seen != name)
            return false;
        // Screen coordinates.
        const QDBusMessage reply = p.bus->call(p.service, path, "org.a11y.atspi.Component", "GetExtents", {quint32(0)});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        const QDBusArgument box = reply.arguments().first().value<QDBusArgument>();
        int x = 0, y = 0, w = 0, h = 0;
        box.beginStructure();
        // The reply is one structure of four ints: x, y, width and height.
        box >> x >> y >> w >> h;
        box.endStructure();
        out = QRect(x, y, w, h);
        return true;
    });
    return out;
}

} // namespace ovrin::test
