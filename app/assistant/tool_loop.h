#pragma once

#include "assistant/ai.h"
#include "core/clock.h"
#include "core/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace ovrin {

class ChatFormat;
class JournalTools;
class Settings;

// One reply of a provider whose tools run on the device: posts the history,
// runs the tools the model asks for, appends the answer and the results to the
// history and posts again, up to a fixed number of requests. Every reply ends
// in exactly one call of replied or failed. The loop keeps itself alive
// through its own requests, so make it with std::make_shared.
class ToolLoop : public std::enable_shared_from_this<ToolLoop>
{
public:
    struct Hooks
    {
        std::function<QString()> systemPrompt;
        std::function<void()> progressed; // after each batch of tool results
        std::function<void(const QString &text)> replied;
        std::function<void(const QString &message)> failed;
    };

    // The history and the tools belong to the chat; `owner` ends the requests
    // silently when it is destroyed.
    ToolLoop(std::shared_ptr<const ChatFormat> format, QList<Json> &history, JournalTools &tools,
             const Settings &settings, Clock &clock, QObject *owner, Hooks hooks);

    // Posts the next request of the reply.
    void request();

private:
    void answered(const ai::Answer &answer);
    QString replyText() const;

    std::shared_ptr<const ChatFormat> format;
    QList<Json> &history;
    JournalTools &tools;
    const Settings &settings;
    Clock &clock;
    QObject *owner;
    Hooks hooks;
    int requests = 0;
    QStringList texts;
};

} // namespace ovrin
