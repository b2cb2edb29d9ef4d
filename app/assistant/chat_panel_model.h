#pragma once

#include "assistant/chat.h"

#include <QEvent>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace ovrin {

// The chat panel's decisions, kept apart from its widgets.

// How long a reply took: "9.9s", "10s", "2m 5s".
QString tookText(std::chrono::milliseconds took);

// The newest reply that has changes and can still be undone; only it offers Undo.
std::optional<int> undoTarget(const QList<ChatMessage> &messages);

// The line under a reply; none when it shows nothing there.
struct ReplyFooter
{
    QString lead;      // the took text with its separator, or empty
    bool undone = false;
    bool undoLink = false;
    bool operator==(const ReplyFooter &) const = default;
};
std::optional<ReplyFooter> replyFooter(const ChatMessage &message, bool isUndoTarget);

// What a text bubble shows of a message: the text, or past
// limits::bubbleChars its beginning and "…", so that no bubble takes longer
// than a frame to lay out however long the text. A pair of surrogates is never split.
QString bubbleText(const QString &content);

// Whether a send would go out.
bool canSend(const QString &text, int photos, bool busy);
// The new-chat button shows only with something to clear and nothing running.
bool showsNewChat(const QList<ChatMessage> &messages, bool busy);

// What the message field does with a key.
enum class ChatKey { pass, send, close };
ChatKey chatKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool composing);

} // namespace ovrin
