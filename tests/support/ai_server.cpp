/*
 * A test HTTP server that answers AI chat requests and builds response bodies for two wire
 * formats. `handle` picks a response for each request in a fixed order: a wire fault found in the
 * request body, then the `answer` callback, then the queued `script`. `respond` writes it, or
 * stalls, delays, aborts or corrupts the reply as the response asks. `wireFault` parses the body's
 * "messages" and checks the ordering and pairing rules of tool calls and their results, so a
 * client that breaks them gets a 400 error body instead of a scripted answer. The public builders
 * assemble well-formed success bodies for tests to queue.
 */
#include "ai_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

namespace ovrin::test {

void AiServer::handle(QTcpSocket *socket, const HttpRequest &r)
{
    // The position of the last entry in `requests`, passed to `answer` as this request's index.
    const int index = static_cast<int>(requests.size()) - 1;
    AiResponse response;
    // A fault in the request outranks every configured answer, so a malformed conversation is
    // refused even when a script is queued.
    if (std::optional<AiResponse> refused = wireFault(r))
        response = std::move(*refused);
    else if (answer)
        response = answer(r, index);
    else if (script.size() > 1)
        response = script.takeFirst();
    else if (!script.isEmpty())
        response = script.first();
    // Emitted before hanging or delaying, so tests can wait for the request itself.
    emit received();
    // A hanging response writes nothing and keeps the socket open.
    if (response.hang)
        return;
    if (response.delayMs > 0) {
        // The socket may be deleted during the delay; the QPointer turns null then and the timer
        // skips the reply.
        QPointer<QTcpSocket> s(socket);
        // `response` is captured by value, since the local goes out of scope when handle returns.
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
    // Bulk output takes precedence over the close and malformed flags.
    if (r.bulk) {
        sendBulk(socket, *r.bulk);
        return;
    }
    if (r.close) {
        // abort closes at once and discards anything buffered, so the client sees a dropped
        // connection with no response.
        socket->abort();
        return;
    }
    if (r.malformed)
        socket->write("NOT HTTP AT ALL\r\n\r\n");
    else
        socket->write(httpHead(r.status, r.body.size(), "application/json") + r.body);
    // Closes after the bytes written above are sent, giving the client a complete response
    // followed by end of stream.
    socket->disconnectFromHost();
}

// Texts come first and tool-use blocks after them; with no explicit stop reason, any tool use
// makes it "tool_use", otherwise "end_turn".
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

// reasoning_content and tool_calls are added only when given, so a null argument leaves the key
// out entirely.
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

// `arguments` is placed as given, so a test may pass an encoded JSON string or an object.
Json openAIToolCall(const char *id, const char *name, const Json &arguments)
{
    return {{"id", id}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments}}}};
}

namespace {

// Both refusal builders return status 400 with an "invalid_request_error" body in their format's
// error layout.
AiResponse claudeRefusal(const std::string &message)
{
    return AiResponse::json(
        {{"type", "error"}, {"error", {{"type", "invalid_request_error"}, {"message", message}}}}, 400);
}

AiResponse openAIRefusal(const std::string &message)
{
    return AiResponse::json(
        {{"error", {{"message", message}, {"type", "invalid_request_error"}, {"param", nullptr}, {"code", nullptr}}}},
        400);
}

std::string at(size_t i)
{
    return "messages." + std::to_string(i);
}

// Missing or null content, an empty string and an empty array all count as empty.
bool emptyContent(const Json &message)
{
    const Json content = message.value("content", Json());
    return content.is_null() || (content.is_string() && content.get<std::string>().empty())
           || (content.is_array() && content.empty());
}

// Non-string ids are compared by their JSON text, so 7 becomes "7" and a missing id becomes
// "null".
std::string idText(const Json &id)
{
    return id.is_string() ? id.get<std::string>() : id.dump();
}

// The ids named by `key` in the content blocks of `type` of a message; with
// `leading`, only in the run of such blocks that opens the content.
std::vector<std::string> blockIds(const Json &message, const char *type, const char *key, bool leading = false)
{
    // For content [tool_result a, text, tool_result b] with `leading` set, only "a" is collected.
    std::vector<std::string> ids;
    const Json content = message.is_object() ? message.value("content", Json()) : Json();
    if (content.is_array())
        for (const Json &block : content) {
            if (block.is_object() && block.value("type", Json()) == type)
                ids.push_back(idText(block.value(key, Json())));
            else if (leading)
                break;
        }
    return ids;
}

std::string joined(const std::vector<std::string> &ids)
{
    std::string out;
    for (const std::string &id : ids)
        out += (out.empty() ? "" : ", ") + id;
    return out;
}

std::vector<std::string> missingFrom(const std::vector<std::string> &ids, const std::vector<std::string> &in)
{
    // Keeps the order of `ids`, with duplicates if `ids` has them.
    std::vector<std::string> missing;
    for (const std::string &id : ids)
        if (std::find(in.begin(), in.end(), id) == in.end())
            missing.push_back(id);
    return missing;
}

// Returns the first rule a message breaks, or nothing when the whole list is acceptable.
std::optional<std::string> claudeFault(const Json &messages)
{
    if (!messages.is_array() || messages.empty())
        return "messages: at least one message is required";
    for (size_t i = 0; i < messages.size(); ++i) {
        const Json &m = messages[i];
        const Json role = m.is_object() ? m.value("role", Json()) : Json();
        if (role != "user" && role != "assistant")
            return at(i) + ".role: Input should be 'user' or 'assistant'";
        const bool last = i + 1 == messages.size();
        // Only the final message may be empty, and only when it is from the assistant.
        if (emptyContent(m) && !(last && role == "assistant"))
            return at(i) + ": all messages must have non-empty content except for the optional final assistant message";
        // Only consecutive user messages are refused; two assistant messages in a row pass this
        // check.
        if (i > 0 && role == "user" && messages[i - 1].value("role", Json()) == "user")
            return std::string("messages: roles must alternate between \"user\" and \"assistant\", but found multiple "
                               "\"user\" roles in a row");
        // Results count only in the run of tool_result blocks that opens the next message; a text
        // block before them leaves every tool_use here unanswered.
        const std::vector<std::string> answers =
            last ? std::vector<std::string>() : blockIds(messages[i + 1], "tool_result", "tool_use_id", true);
        if (const auto open = missingFrom(blockIds(m, "tool_use", "id"), answers); !open.empty())
            return at(i) + ": `tool_use` ids were found without `tool_result` blocks immediately after: " + joined(open)
                   + ". Each `tool_use` block must have a corresponding `tool_result` block in the next message.";
        const std::vector<std::string> asked =
            i == 0 ? std::vector<std::string>() : blockIds(messages[i - 1], "tool_use", "id");
        // Every tool_result id must name a tool_use in the message just before; the first message
        // has nothing before it, so any result there is stray.
        if (const auto stray = missingFrom(blockIds(m, "tool_result", "tool_use_id"), asked); !stray.empty())
            return at(i) + ": unexpected `tool_use_id` found in `tool_result` blocks: " + joined(stray)
                   + ". Each `tool_result` block must have a corresponding `tool_use` block in the previous message.";
    }
    return std::nullopt;
}

// Walks the messages keeping the calls still owed an answer; tool messages must answer one of
// them, and every other message requires that none are owed.
std::optional<std::string> openAIFault(const Json &messages)
{
    if (!messages.is_array() || messages.empty())
        return "[] is too short - 'messages'";
    std::vector<std::string> open; // calls of the last assistant message not answered yet
    const auto unanswered = [&] {
        return "An assistant message with 'tool_calls' must be followed by tool messages responding to each "
               "'tool_call_id'. The following tool_call_ids did not have response messages: "
               + joined(open);
    };
    for (size_t i = 0; i < messages.size(); ++i) {
        const Json &m = messages[i];
        const Json role = m.is_object() ? m.value("role", Json()) : Json();
        if (role == "tool") {
            // Each call id can be answered once; erasing it makes a second answer with the same id
            // a fault.
            const auto it = std::find(open.begin(), open.end(), idText(m.value("tool_call_id", Json())));
            if (it == open.end())
                return std::string("Invalid parameter: messages with role 'tool' must be a response to a preceeding "
                                   "message with 'tool_calls'.");
            open.erase(it);
            continue;
        }
        if (!open.empty())
            return unanswered();
        const Json content = m.is_object() ? m.value("content", Json()) : Json();
        // An empty content array is refused for every role, not only the assistant.
        if (content.is_array() && content.empty())
            return "Invalid '" + at(i) + ".content': empty array. Expected an array with minimum length 1, but got an "
                                          "empty array instead.";
        if (role != "assistant")
            continue;
        const Json calls = m.value("tool_calls", Json());
        // An assistant message may leave content null or absent only when it carries a non-empty
        // tool_calls array.
        if (content.is_null() && !(calls.is_array() && !calls.empty()))
            return "Invalid value for '" + at(i) + ".content': expected a string, got null.";
        if (calls.is_array())
            for (const Json &call : calls)
                open.push_back(idText(call.is_object() ? call.value("id", Json()) : Json()));
    }
    // Calls still owed at the end of the list fault the same way as when another message
    // interrupts them.
    if (!open.empty())
        return unanswered();
    return std::nullopt;
}

bool endsWith(const QByteArray &target, const char *suffix)
{
    // Drops any query string before comparing, so "/v1/messages?beta=true" still matches.
    return target.split('?').first().endsWith(suffix);
}

} // namespace

std::optional<AiResponse> wireFault(const HttpRequest &request)
{
    // Only the two chat endpoints are checked; requests to any other path are never refused here.
    const bool claude = endsWith(request.target, "/v1/messages");
    if (!claude && !endsWith(request.target, "/chat/completions"))
        return std::nullopt;
    const std::optional<Json> body = parseJson(request.body);
    // An unparsable body or one without a "messages" array yields null, which both checks refuse
    // as too few messages.
    const Json messages = body && body->is_object() ? body->value("messages", Json()) : Json();
    if (claude) {
        if (const std::optional<std::string> fault = claudeFault(messages))
            return claudeRefusal(*fault);
    } else if (const std::optional<std::string> fault = openAIFault(messages)) {
        return openAIRefusal(*fault);
    }
    return std::nullopt;
}

} // namespace ovrin::test
