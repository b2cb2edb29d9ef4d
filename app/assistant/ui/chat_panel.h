#pragma once

#include "assistant/chat.h"
#include "core/clock.h"
#include "kit/text/highlight.h"
#include "shell/shell_slots.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QTextEdit;
class QVBoxLayout;

namespace ovrin {

class OvrinAvatar;
class SendKey;
class TextLabel;
class Wrap;

// The screen inside the shell's floating chat frame: the conversation of the
// one Chat, the composer with attached photos, and the newest reply's undo.
// It rebuilds whenever the Chat notifies; what is typed and attached stays
// in the panel until it is sent.
class ChatPanel : public ChatPanelView
{
public:
    ChatPanel(Chat &chat, std::function<void()> onClose, bool open, Clock &clock = Clock::system(),
              QWidget *parent = nullptr);
    // The same, owning its chat.
    ChatPanel(std::unique_ptr<Chat> chat, std::function<void()> onClose, bool open, Clock &clock = Clock::system(),
              QWidget *parent = nullptr);
    ~ChatPanel() override;

    void setOpen(bool open) override;
    bool isOpen() const { return shown; }

    // Sends text (the input's or a starter's) with the attached photos, then
    // empties the input; nothing while a reply runs or with nothing to send.
    void send(const QString &text);
    // Lets the user choose a photo to attach.
    void pick();

    Chat &conversation() const { return chat; }
    QTextEdit *field() const;
    const HighlightController &controller() const { return typed; }
    const QList<PhotoData> &attached() const { return photos; }
    const std::optional<QString> &pickError() const { return pickMessage; }

protected:
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    class Field;

    void rebuild();
    void rebuildList();
    // A reply that has just come is heard where the keyboard is.
    void tellNewAnswer();
    // Tab goes as the panel reads: the header's keys, the conversation, the composer.
    std::vector<QWidget *> tabStops() const;
    void refreshComposer();
    void retext();
    QWidget *emptyState();
    QWidget *userBubble(const ChatMessage &message);
    QWidget *replyBubble(int index, const ChatMessage &message, bool target, bool fadeIn);
    QWidget *busyRow();
    QWidget *thumb(int index);
    int windowWidth() const;
    void placeHeader();

    std::unique_ptr<Chat> owned;
    Chat &chat;
    std::function<void()> onClose;
    Clock &clock;
    bool shown;
    HighlightController typed{{}};
    QList<PhotoData> photos;
    std::optional<QString> pickMessage;
    QList<bool> undoneShown; // which replies were last drawn undone, to fade only new ones
    qsizetype heard = -1;    // the messages there were when last built; -1 before the first build
    bool rebuildQueued = false;
    bool holdsFocus = false; // the focus was inside the panel at the last change

    QWidget *header;
    QWidget *fade;
    QWidget *newChat;
    QWidget *closeButton;
    TextLabel *nameLabel;
    QScrollArea *scroll;
    QWidget *holder;
    QPointer<QWidget> list;
    Wrap *thumbs;
    TextLabel *pickErrorLabel;
    QWidget *photoButton;
    Field *input;
    SendKey *sendButton = nullptr;
};

} // namespace ovrin
