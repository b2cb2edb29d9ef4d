/*
 * Drives one chat reply through repeated requests. Each answer is read by the ChatFormat, and its
 * texts are collected. Its turn goes onto the shared history. Any tool calls run through
 * JournalTools, with their results appended as more turns before the next post. The loop ends with
 * replied when the model asks for no tools or the request cap is reached. It ends with failed on
 * an HTTP error, a read failure or an exception. Every request sends the history with older photos
 * dropped.
 */
#include "assistant/tool_loop.h"

#include "assistant/chat_format.h"
#include "assistant/journal_tools.h"
#include "assistant/tool_args.h"
#include "l10n/l10n.h"

#include <QDebug>
#include <algorithm>

namespace ovrin {

namespace {

// After the sixteenth answer that asks for tools, those results are still appended, but the texts
// so far are returned instead of posting again.
constexpr int kMaxRequests = 16;
// The number of image parts, across the whole history, that are still sent.
constexpr int kPhotoBudget = 4;

bool isImagePart(const Json &part)
{
    return part.is_object() && part.contains("type") && (part["type"] == "image" || part["type"] == "image_url");
}

// The history with only the latest photos in it; a turn that lost some says so.
Json withPhotos(const QList<Json> &history)
{
    QList<Json> out(history.size());
    int budget = kPhotoBudget;
    // Walks from the newest turn back so the budget goes to the latest photos; e.g. with photo
    // turns of 3, 2 and 1 images, oldest first, the newest keeps 1, the middle keeps 2, and the
    // oldest keeps 1 and gets a note that 2 are no longer shown.
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        const Json &turn = history[i];
        const bool photoTurn = turn.value("role", Json()) == "user" && turn.contains("content")
                               && turn["content"].is_array()
                               && std::any_of(turn["content"].begin(), turn["content"].end(), isImagePart);
        if (!photoTurn) {
            out[i] = turn;
            continue;
        }
        Json content = Json::array();
        int lost = 0;
        for (const Json &part : turn["content"]) {
            if (!isImagePart(part)) {
                content.push_back(part);
            } else if (budget > 0) {
                --budget;
                content.push_back(part);
            } else {
                ++lost;
            }
        }
        if (lost > 0) {
            const std::string note = "(" + std::to_string(lost) + " photo" + (lost >= 2 ? "s" : "")
                                     + " shared here, no longer shown)";
            content.insert(content.begin(), Json{{"type", "text"}, {"text", note}});
        }
        Json copy = turn;
        copy["content"] = content;
        out[i] = copy;
    }
    Json list = Json::array();
    for (Json &t : out)
        list.push_back(std::move(t));
    return list;
}

} // namespace

ToolLoop::ToolLoop(std::shared_ptr<const ChatFormat> format, QList<Json> &history, JournalTools &tools,
                   const Settings &settings, Clock &clock, QObject *owner, Hooks hooks)
    : format(std::move(format)), history(history), tools(tools), settings(settings), clock(clock), owner(owner),
      hooks(std::move(hooks))
{
}

void ToolLoop::request()
{
    ++requests;
    const ChatFormat::Request next = format->request(hooks.systemPrompt(), withPhotos(history));
    // Both callbacks capture this shared pointer, which keeps the loop alive until the post
    // answers or fails even if the caller has let go of it.
    auto self = shared_from_this();
    ai::post(
        next.url, next.headers, next.body, settings, clock, owner, [self](const ai::Answer &a) { self->answered(a); },
        [self](const AiError &e) { self->hooks.failed(e.message()); });
}

void ToolLoop::answered(const ai::Answer &answer)
{
    try {
        if (answer.status != 200)
            return hooks.failed(ai::httpError(answer, settings).message());
        ModelTurn read = format->read(answer.json);
        if (read.failure)
            return hooks.failed(*read.failure);
        texts << read.texts;
        if (read.turn)
            history.append(std::move(*read.turn));
        if (read.calls.isEmpty())
            return hooks.replied(replyText());
        QList<ToolResult> results;
        for (const ToolCall &call : read.calls)
            results.append(tools.run(call.name, tool::argObject(call.args)));
        history.append(format->resultTurns(read.calls, results));
        hooks.progressed();
        if (requests >= kMaxRequests)
            return hooks.replied(replyText());
        request();
    } catch (const AiError &e) {
        hooks.failed(e.message());
    } catch (const std::exception &e) {
        qWarning().noquote() << "Chat reply failed unexpectedly:" << QString::fromUtf8(e.what());
        hooks.failed(l10n().updaterSomethingWrong());
    }
}

QString ToolLoop::replyText() const
{
    // One text is handed on as it is, not copied by a join.
    return texts.size() == 1 ? texts.first() : texts.join(QStringLiteral("\n\n"));
}

} // namespace ovrin
