#pragma once

#include "assistant/ai.h"
#include "assistant/chat_message.h"
#include "core/clock.h"
#include "core/photo_data.h"
#include "shell/nav.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace ovrin {

class Settings;

// The service's chat, where the tools run on the server: a request made from
// the bubbles, the answer read into one reply bubble, and undo of a cloud
// reply by its token.
class CloudChat
{
public:
    using Replied = std::function<void(ChatMessage)>;

    // What a request carries at the most: the latest messages, the photos, and
    // the characters of each message.
    static constexpr int kMessages = 20;
    static constexpr int kPhotos = 4;
    static constexpr int kTextMax = 4000;

    CloudChat(const Settings &settings, Clock &clock);

    // Posts the conversation with the photos of its last message and the date
    // and page the app shows; `replied` gets the reply or error bubble, later.
    // Requests end silently with `owner`.
    void send(const QList<ChatMessage> &bubbles, const QList<PhotoData> &photos, const QDate &date, Screen screen,
              QObject *owner, Replied replied);
    // Asks the service to undo a reply; `done` gets none when it did, else the reason.
    void undo(const QString &token, QObject *owner, std::function<void(std::optional<QString>)> done);

private:
    static QString text(const ChatMessage &message);
    void answered(const ai::Answer &answer, const Replied &replied) const;

    const Settings &settings;
    Clock &clock;
};

} // namespace ovrin
