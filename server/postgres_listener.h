#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class QSocketNotifier;
typedef struct pg_conn PGconn;

namespace ovrin::server {

// One connection that LISTENs on a channel, read by the event loop of the
// thread that made it (a socket notifier on the connection's socket), and
// hands each notification's payload on. When the connection drops it comes
// back by itself, connecting without blocking the loop, after 1, 2, 4 … 30 s.
// Notifications sent while it was away are lost: the devices' periodic sync
// covers them.
class PostgresListener : public QObject
{
    Q_OBJECT
public:
    // Connects and starts listening; throws StorageError when it cannot.
    PostgresListener(QByteArray conninfo, QByteArray channel, std::function<void(const QByteArray &)> onPayload);
    ~PostgresListener() override;

    bool listening() const { return conn && !connecting; }

private:
    void watch(bool forWrite);
    void stepConnect();
    void readAvailable();
    void startListening();
    void lost();
    void dropNotifier();
    void reconnect();

    const QByteArray conninfo;
    const QByteArray channel;
    const std::function<void(const QByteArray &)> onPayload;
    PGconn *conn = nullptr;
    bool connecting = false;
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer retry;
    int attempt = 0;
};

} // namespace ovrin::server
