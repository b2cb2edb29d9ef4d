#include "ai_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace ovrin::test {

void AiServer::handle(QTcpSocket *socket, const HttpRequest &r)
{
    const int index = static_cast<int>(requests.size()) - 1;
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
}

void AiServer::respond(QTcpSocket *socket, const AiResponse &r)
{
    if (r.bulk) {
        sendBulk(socket, *r.bulk);
        return;
    }
    if (r.close) {
        socket->abort();
        return;
    }
    if (r.malformed)
        socket->write("NOT HTTP AT ALL\r\n\r\n");
    else
        socket->write(httpHead(r.status, r.body.size(), "application/json") + r.body);
    socket->disconnectFromHost();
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
