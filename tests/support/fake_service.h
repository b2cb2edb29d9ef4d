#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QPointer>
#include <QTcpServer>
#include <QWebSocketServer>
#include <functional>

class QTcpSocket;
class QWebSocket;

namespace ovrin::test {

// One request as the service received it.
struct ServiceRequest
{
    QByteArray method;
    QByteArray target;        // path and query as sent
    QByteArray authorization; // the header as sent
    QByteArray body;
    QByteArray ifNoneMatch;   // the header as sent
    QString path() const;     // decoded, without the query
};

// The maker's service in memory, on 127.0.0.1: the sign-in page's callback
// code and its exchange for a token, sync push and pull with a
// server-assigned cursor, the live socket that tells an account's other
// devices to sync, and the account calls. Rows are kept
// per account, last writer wins by stamp.
class FakeService : public QObject
{
    Q_OBJECT
public:
    FakeService();
    ~FakeService() override;

    quint16 port() const { return server.serverPort(); }
    // The base address, http://127.0.0.1:<port>.
    QString url() const;

    // A new device of the account (made when missing); returns its token.
    QString addDevice(const QString &email, const QString &deviceName);
    // A connected chatbot of the account; returns its id.
    QString addConnection(const QString &email, const QString &client, const QStringList &scope);
    bool hasAccount(const QString &email) const { return accounts.contains(email); }
    // The account's stored rows in cursor order.
    QList<Json> rows(const QString &email) const;
    // Stores a wire row as a push of another device would, without telling anyone; whether it was written.
    bool write(const QString &email, const Json &row) { return store(accounts[email], row); }
    QStringList deviceNames(const QString &email) const;
    QStringList connectionIds(const QString &email) const;
    // The device ids of an account, in the order made.
    QStringList deviceIds(const QString &email) const;

    // "/auth/app" signs the browser in as this account.
    QString signInAs = QStringLiteral("someone@example.com");

    // The next request whose method and decoded path match gets this answer
    // instead; status 0 holds it unanswered.
    void answerNext(const QByteArray &method, const QString &path, int status, const QByteArray &body);
    // Answers the requests held so far with 200 and `body`, late.
    void releaseHeld(const QByteArray &body);
    // While false, live upgrades are refused with 503.
    bool acceptLive = true;
    // Closes every live connection.
    void dropLive();
    int liveCount() const { return static_cast<int>(live.size()); }

    // What goes wrong with a request, chosen per request by `faults`.
    enum class Fault {
        none,
        drop,          // the connection closes without an answer, nothing applied
        fail,          // 500, nothing applied
        failAfter,     // applied, then 500
        hold,          // applied, never answered: the client times out
        lost,          // applied, then the connection closes without an answer
        replay,        // a pull is answered with the page served before the last one
        endless,       // a pull is answered with one row, a cursor never given before and more
    };
    std::function<Fault(const ServiceRequest &)> faults;
    // Pull pages hold at most this many rows when above 0, whatever the client asks.
    int pageLimit = 0;

    // The avatar calls: a draw stores `avatarImage` for the account under a
    // new ETag (sent only while `avatarSendsEtag`) and counts `avatarLeft` down.
    QByteArray avatarImage = QByteArray("\x89PNG\r\n\x1a\n drawn", 15);
    bool avatarSendsEtag = true;
    int avatarLeft = 3;
    bool hasAvatar(const QString &email) const;
    void setAvatar(const QString &email, const QByteArray &image, const QByteArray &etag);

    QList<ServiceRequest> requests;
    int count(const QByteArray &method, const QString &path) const;

    // Stamps of imported rows take their time from here.
    std::function<qint64()> nowMs;

signals:
    void handled();
    void liveOpened();

private:
    struct Device
    {
        QString id;
        QString token;
        QString name;
        qint64 created = 0;
        QString email;
    };
    struct Entry
    {
        Json row;
        qint64 seq = 0;
    };
    struct Connection
    {
        QString id;
        QString client;
        QStringList scope;
    };
    struct Account
    {
        QMap<QString, Entry> rows; // "table/id"
        qint64 seq = 0;
        QList<Connection> connections;
        QByteArray avatar;
        QByteArray avatarEtag;
    };
    struct Canned
    {
        QByteArray method;
        QString path;
        int status;
        QByteArray body;
    };
    struct Answer
    {
        int status = 200;
        Json body = Json::object();
        QByteArray extraHeaders;
        bool raw = false;
        QByteArray rawBody;
    };

    void serve(QTcpSocket *socket);
    bool upgrade(QTcpSocket *socket, const QByteArray &head);
    Answer handle(const ServiceRequest &r);
    Answer signInPage(const ServiceRequest &r);
    Answer exchange(const ServiceRequest &r);
    Answer push(Device &d, const Json &body);
    Answer pull(Device &d, const ServiceRequest &r);
    Answer import(Device &d, const Json &body, bool dryRun);
    Answer avatar(Account &a, const ServiceRequest &r, const Json &body);
    Device *deviceOf(const QByteArray &authorization);
    void nudge(const QString &email, const QString &exceptToken);
    bool store(Account &a, const Json &row);
    void dropAccount(const QString &email);
    QString stamp();

    QTcpServer server;
    QWebSocketServer sockets{QStringLiteral("fake"), QWebSocketServer::NonSecureMode};
    QHash<QString, Account> accounts;
    QList<Device> devices;
    QList<Canned> canned;
    QList<QPointer<QTcpSocket>> held;
    QHash<quint16, QString> pendingLive; // peer port -> token
    QHash<QWebSocket *, QString> live;   // socket -> token
    QHash<QString, QList<QByteArray>> pages; // token -> the last pull answers
    struct PendingCode
    {
        QString email;
        QString name;
        QString state;
        QString challenge;
        int port = 0;
    };
    QHash<QString, PendingCode> codes; // sign-in codes not yet exchanged
    int nextId = 0;
    qint64 endlessCursor = 0;
    int stampCounter = 0;
};

} // namespace ovrin::test
