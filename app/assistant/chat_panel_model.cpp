/*
 * Makes the chat panel's decisions from the messages and the busy flag, so the widgets only apply
 * them: the took text, the cut bubble text, which reply offers Undo and its footer, and the send,
 * new-chat and key choices.
 */
#include "assistant/chat_panel_model.h"

#include "assistant/change_card_model.h"
#include "core/answer_limits.h"
#include "core/text.h"
#include "l10n/l10n.h"

namespace ovrin {

QString tookText(std::chrono::milliseconds took)
{
    const qint64 ms = took.count();
    // Under ten seconds it shows one decimal (9940 ms gives "9.9"), under a minute whole seconds
    // rounded half away from zero, and above that minutes and seconds (125400 ms rounds to 125 s,
    // giving 2 and 5).
    if (ms < 10000)
        return l10n().chatTookSeconds(oneDecimal(double(ms) / 1000));
    const qint64 seconds = roundHalfAway(double(ms) / 1000).value_or(0);
    if (ms < 60000)
        return l10n().chatTookSeconds(QString::number(seconds));
    return l10n().chatTookMinutes(int(seconds / 60), int(seconds % 60));
}

QString bubbleText(const QString &content)
{
    if (content.size() <= limits::bubbleChars)
        return content;
    qsizetype cut = limits::bubbleChars;
    // If the last kept character is a high surrogate, keeping it would split a pair, so one fewer
    // is kept before the ellipsis.
    if (content.at(cut - 1).isHighSurrogate())
        --cut;
    return content.left(cut) + QChar(0x2026);
}

std::optional<int> undoTarget(const QList<ChatMessage> &messages)
{
    // Scans from the newest bubble, so only the last undoable reply that has changes becomes the
    // target.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const ChatMessage &m = messages[i];
        if (!m.user && !m.changes.isEmpty() && m.undoable())
            return int(i);
    }
    return std::nullopt;
}

std::optional<ReplyFooter> replyFooter(const ChatMessage &message, bool isUndoTarget)
{
    // No footer for user bubbles, or for a reply with no took that is neither undone nor the
    // target.
    if (message.user || (!message.took && !isUndoTarget && !message.undone))
        return std::nullopt;
    ReplyFooter footer;
    footer.lead = message.took ? tookText(*message.took) : QString();
    if (message.undone) {
        footer.undone = true;
        if (message.took)
            footer.lead += QStringLiteral("  ·  ");
    } else if (isUndoTarget) {
        footer.undoLink = true;
        if (message.took)
            footer.lead += QStringLiteral("  ·");
    }
    return footer;
}

bool canSend(const QString &text, int photos, bool busy)
{
    return !busy && (!text.trimmed().isEmpty() || photos > 0);
}

bool showsNewChat(const QList<ChatMessage> &messages, bool busy)
{
    return !messages.isEmpty() && !busy;
}

ChatKey chatKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool composing)
{
    // Keys pressed while an input method is composing pass through, so Enter finishes the
    // composition instead of sending.
    if (type != QEvent::KeyPress || composing)
        return ChatKey::pass;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return modifiers & Qt::ShiftModifier ? ChatKey::pass : ChatKey::send;
    if (key == Qt::Key_Escape)
        return ChatKey::close;
    return ChatKey::pass;
}

} // namespace ovrin
