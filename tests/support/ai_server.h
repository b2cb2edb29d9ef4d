#pragma once

#include "support/http_server.h"

#include "core/json.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

namespace ovrin::test {

// What the server does with one request.
struct AiResponse
{
    int status = 200;
    QByteArray body;
    int delayMs = 0;        // answer after this long on the event loop
    bool hang = false;      // read the request and never answer
    bool close = false;     // close the connection without answering
    bool malformed = false; // answer with bytes that are not HTTP
    std::optional<BulkAnswer> bulk; // a large answer made as it is sent, in place of the above

    static AiResponse json(const Json &j, int status = 200) { return {status, dumpJson(j)}; }
};

// A scriptable AI provider on 127.0.0.1: each request takes the next scripted
// response (the last one stays and repeats; `answer`, when set, decides instead) and is
// recorded with its method, path, headers and raw body bytes. It speaks only
// what it is told; the helpers below build the providers' answer shapes.
// Like the real providers, it first refuses with 400 and the API's own error
// shape a conversation the API would not take (see wireFault), so every test
// that talks to it checks the wire rules too; a refused request takes no
// scripted response.
class AiServer : public LoopbackServer
{
    Q_OBJECT
public:
    QList<AiResponse> script;
    std::function<AiResponse(const HttpRequest &, int index)> answer;
    // The JSON body of request i.
    Json body(int i) const { return Json::parse(requests.at(i).body.toStdString()); }

protected:
    void handle(QTcpSocket *socket, const HttpRequest &request) override;

private:
    void respond(QTcpSocket *socket, const AiResponse &r);
};

// Anthropic Messages answer: text blocks, then tool_use blocks {id, name, input}.
Json claudeAnswer(const QStringList &texts, const Json &toolUses = Json::array(), const char *stopReason = nullptr);
// Chat completions answer with one choice.
Json openAIAnswer(const Json &content, const Json &toolCalls = nullptr, const Json &reasoning = nullptr);
Json openAIToolCall(const char *id, const char *name, const Json &arguments);

// The 400 answer a provider gives a request it refuses, when `request` is one:
// an Anthropic Messages request (path ending in /v1/messages) with a message of
// empty content other than a final assistant one, two user turns in a row, a
// tool_use block not answered by a tool_result at the start of the next turn,
// or a tool_result that answers no tool_use of the turn before; a
// chat-completions request (path ending in /chat/completions) with tool calls
// not answered by the tool messages right after them, a tool message that
// answers no open call, an assistant message with neither content nor tool
// calls, or an empty list of content parts. Other paths are not checked.
std::optional<AiResponse> wireFault(const HttpRequest &request);

} // namespace ovrin::test
