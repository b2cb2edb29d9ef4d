/*
 * Speaks the chat-completions wire format for ChatFormat: request puts the system text first, then
 * the stored turns, and lists every tool definition as a function. read turns the first choice
 * into reply text, tool calls and the assistant turn to keep for the next request. resultTurns
 * answers each call with a "tool" turn carrying its id.
 */
#include "assistant/openai_format.h"

#include "assistant/tool_definitions.h"
#include "core/regex.h"
#include "core/text.h"
#include "journal/settings/settings.h"
#include "l10n/l10n.h"

namespace ovrin {

namespace {

// Rebuilt for every request from toolDefinitions().
Json tools()
{
    Json list = Json::array();
    for (const ToolDefinition &d : toolDefinitions())
        list.push_back({{"type", "function"},
                        {"function",
                         {{"name", d.name.toStdString()},
                          {"description", d.description.toStdString()},
                          {"parameters", d.schema}}}});
    return list;
}

QString withoutThinking(const QString &text)
{
    // Most replies have no thinking, and running the expression over a reply near
    // the answer cap takes longer than a frame.
    if (!text.contains(QLatin1String("<think>")))
        return trim(text);
    // Non-greedy up to the next </think> or the end, so "<think>a</think>Hi" gives "Hi", and an
    // unclosed <think> drops the rest of the reply.
    static const Regex think(QStringLiteral("<think>[\\s\\S]*?(</think>|$)"));
    return trim(think.replaceAll(text, QString()));
}

} // namespace

// Chat completions take an empty turn.
OpenAIFormat::OpenAIFormat(const Settings &settings) : ChatFormat(settings, true)
{
}

ChatFormat::Request OpenAIFormat::request(const QString &system, const Json &turns) const
{
    Json messages = Json::array({{{"role", "system"}, {"content", system.toStdString()}}});
    for (const Json &turn : turns)
        messages.push_back(turn);
    Json body = {{"model", trim(settings.model).toStdString()}, {"messages", std::move(messages)}, {"tools", tools()}};
    return {ai::openAIUrl(settings), ai::openAIHeaders(settings), std::move(body)};
}

ModelTurn OpenAIFormat::read(const std::optional<Json> &parsed) const
{
    const Json *message = nullptr;
    if (parsed && parsed->is_object() && parsed->contains("choices")) {
        const Json &choices = (*parsed)["choices"];
        if (choices.is_array() && !choices.empty() && choices[0].is_object() && choices[0].contains("message")
            && choices[0]["message"].is_object())
            message = &choices[0]["message"];
    }
    // A missing object, a missing choices array or a first choice without a message object all
    // give the same failure.
    if (!message)
        return {.failure = l10n().agentUnexpectedApi()};
    ModelTurn out;
    const Json content = message->value("content", Json());
    const QString text = withoutThinking(content.is_string() ? jsonString(content) : QString());
    if (!text.isEmpty())
        out.texts << text;
    Json calls = Json::array();
    if (message->contains("tool_calls") && (*message)["tool_calls"].is_array())
        for (const Json &call : (*message)["tool_calls"])
            if (call.is_object())
                calls.push_back(call);
    // The kept turn carries the text without thinking. reasoning_content goes back only when it is
    // non-empty, and tool_calls are kept as received so their ids match the answering tool turns.
    Json turn = {{"role", "assistant"}, {"content", text.toStdString()}};
    const Json reasoning = message->value("reasoning_content", Json());
    if (reasoning.is_string() && !reasoning.get<std::string>().empty())
        turn["reasoning_content"] = reasoning;
    if (!calls.empty())
        turn["tool_calls"] = calls;
    out.turn = std::move(turn);
    for (const Json &call : calls) {
        // A call without a function object gets a null name and null arguments; arguments pass on
        // unparsed, in whatever form the server sent.
        const Json fn = call.contains("function") && call["function"].is_object() ? call["function"] : Json::object();
        out.calls.append({asText(fn.value("name", Json())), fn.value("arguments", Json()), call.value("id", Json())});
    }
    return out;
}

QList<Json> OpenAIFormat::resultTurns(const QList<ToolCall> &calls, const QList<ToolResult> &results) const
{
    QList<Json> turns;
    // results is read at the same index as calls, so it must hold at least calls.size() entries.
    // An error result reaches the model as "Error: " followed by its text.
    for (qsizetype i = 0; i < calls.size(); ++i)
        turns.append(Json{{"role", "tool"},
                          {"tool_call_id", calls[i].id},
                          {"content", ((results[i].error ? QStringLiteral("Error: ") : QString()) + results[i].text)
                                          .toStdString()}});
    return turns;
}

Json OpenAIFormat::photoParts(const QString &text, const QList<PhotoData> &photos) const
{
    Json content = Json::array();
    content.push_back({{"type", "text"}, {"text", text.toStdString()}});
    // Each photo follows the text part as a base64 data URL with its media type.
    for (const PhotoData &p : photos)
        content.push_back(
            {{"type", "image_url"},
             {"image_url", {{"url", "data:" + p.mediaType.toStdString() + ";base64," + p.bytes.toBase64().toStdString()}}}});
    return content;
}

} // namespace ovrin
