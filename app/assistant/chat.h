#pragma once

#include "assistant/chat_message.h"
#include "assistant/cloud_chat.h"
#include "assistant/journal_tools.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/notifier.h"
#include "core/photo_data.h"
#include "journal/settings/settings.h"
#include "shell/nav.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace ovrin {

class Store;

// The conversation behind the chat panel: the bubbles as the user sees them
// and, apart from them, the turns in the chosen provider's own format. One
// send at a time produces exactly one reply or error bubble; a failed send
// leaves the provider history as it was before it, so the next message goes
// out as if the failed one had never been made. Nothing escapes to the event
// loop: every failure ends as a bubble. The providers' formats, the tool loop
// and the service's chat are classes of their own; the chat calls through them.
class Chat : public Notifier
{
    Q_OBJECT
public:
    // What the app shows: the selected date and the page.
    using Viewing = std::function<std::pair<QDate, Screen>()>;

    Chat(Store &store, Settings &settings, Viewing viewing, std::function<void()> onRemoteChange,
         Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~Chat() override;

    // Returns at once; the reply arrives as a bubble later.
    void send(const QString &text, const QList<PhotoData> &photos = {});
    // Undoes the reply at `index` when it is undoable; also while a reply runs.
    void undo(int index);
    // A new chat; does nothing while a reply runs.
    void clear();

    const QList<ChatMessage> &messages() const { return bubbles; }
    bool busy() const { return running; }
    Settings &settings() const { return prefs; }

    // The system prompt as the next request would carry it.
    QString systemPrompt() const;
    // The date and page the app shows; today's week when it cannot say.
    std::pair<QDate, Screen> shown() const;

private:
    void rebuildHistory(bool keepEmpty);

    void replied(const QString &text);
    void failed(const QString &message);
    void reply(ChatMessage message);
    void finish();

    void undone(int index, quint64 generation);
    void undoFailed(const QString &reason);
    void note(const QString &text);

    Store &store;
    Settings &prefs;
    JournalTools tools;
    Viewing viewing;
    std::function<void()> onRemoteChange;
    Clock &clock;
    CloudChat cloud;
    QList<ChatMessage> bubbles;
    bool running = false;
    qint64 startedMs = 0;
    QList<Json> history;
    std::optional<Provider> historyProvider;
    qsizetype sendMark = 0;
    // Notes that arrive while a reply runs would split a tool call from its
    // results, so they wait for the reply to end.
    QStringList pendingNotes;
    QSet<int> undoing;        // cloud undos in flight, by bubble index
    quint64 generation = 0;   // counts new chats, so late undo answers find their bubble
};

} // namespace ovrin
