#include "ai_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace ovrin::test {

AiServer::AiServer()
{
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = server.nextPendingConnection())
            serve(s);
    });
}

QString AiServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void AiServer::serve(QTcpSocket *socket)
{
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        HttpRequest r;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = r.headers.value("content-length", "0").toLongLong();
        if (buffer->size() < end + 4 + length)
            return;
        r.body = buffer->mid(end + 4, length);
        buffer->clear();
        const int index = static_cast<int>(requests.size());
        requests.append(r);
        AiResponse response;
        if (answer)
            response = answer(r, index);
        else if (script.size() > 1)
            response = script.takeFirst();
        else if (!script.isEmpty())
            response = script.first();
        emit received();
        if (response.hang)
            return;
        if (response.delayMs > 0) {
            QPointer<QTcpSocket> s(socket);
            QTimer::singleShot(response.delayMs, this, [this, s, response] {
                if (s)
                    respond(s, response);
            });
            return;
        }
        respond(socket, response);
    });
}

void AiServer::respond(QTcpSocket *socket, const AiResponse &r)
{
    if (r.close) {
        socket->abort();
        return;
    }
    if (r.malformed)
        socket->write("NOT HTTP AT ALL\r\n\r\n");
    else
        socket->write("HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nContent-Type: application/json\r\n"
                      "Content-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body);
    socket->disconnectFromHost();
}

bool AiServer::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (requests.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return requests.size() >= count;
}

Json claudeAnswer(const QStringList &texts, const Json &toolUses, const char *stopReason)
{
    Json content = Json::array();
    for (const QString &t : texts)
        content.push_back({{"type", "text"}, {"text", t.toStdString()}});
    for (const Json &use : toolUses)
        content.push_back({{"type", "tool_use"}, {"id", use["id"]}, {"name", use["name"]}, {"input", use["input"]}});
    const char *stop = stopReason ? stopReason : (toolUses.empty() ? "end_turn" : "tool_use");
    return {{"id", "msg_1"}, {"type", "message"}, {"role", "assistant"}, {"content", content}, {"stop_reason", stop}};
}

Json openAIAnswer(const Json &content, const Json &toolCalls, const Json &reasoning)
{
    Json message = {{"role", "assistant"}, {"content", content}};
    if (!reasoning.is_null())
        message["reasoning_content"] = reasoning;
    if (!toolCalls.is_null())
        message["tool_calls"] = toolCalls;
    return {{"id", "c1"},
            {"choices", Json::array({{{"index", 0}, {"message", message}, {"finish_reason", "stop"}}})}};
}

Json openAIToolCall(const char *id, const char *name, const Json &arguments)
{
    return {{"id", id}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments}}}};
}

} // namespace ovrin::test
