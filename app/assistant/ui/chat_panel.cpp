/*
 * Builds the chat panel: a bottom-anchored scrolling list of messages, a composer with photo
 * thumbnails, a pick-error line and the message field, and a header and fade laid over the top of
 * the list. Every change of the chat calls rebuild. rebuild replaces the whole list widget with
 * one made from chat.messages(), then refreshes the composer and the new-chat button, and
 * announces a new reply. Sending and picking photos work through the photos and pickMessage state,
 * which refreshComposer redraws from. Keyboard order comes from tabStops, used by both the
 * app-wide event filter and focusNextPrevChild.
 */
#include "assistant/ui/chat_panel.h"

#include "assistant/chat_panel_model.h"
#include "assistant/ui/change_card.h"
#include "assistant/ui/chat_panel_parts.h"
#include "assistant/ui/ovrin_avatar.h"
#include "kit/control_keys.h"
#include "kit/controls/press.h"
#include "kit/kit_accessibility.h"
#include "kit/motion/motion.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "kit/vertical_scroll.h"
#include "kit/wrap.h"
#include "l10n/l10n.h"
#include "shell/photo.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace ovrin {

namespace {

const QColor warning = palette::brown;
// The header floats over the list, so the list's top margin adds this height and the first message
// starts below it.
constexpr int headerHeight = 60;
constexpr int fadeHeight = 24;
constexpr int maxInputLines = 6;
constexpr double undoneOpacity = 0.45;
constexpr int undoneFadeMs = 200;
// The widest a user bubble or a reply may be, as a share of the window's width rather than the
// panel's.
constexpr double userShare = 0.75;
constexpr double replyShare = 0.85;

} // namespace

// The message field: Enter sends, Shift+Enter breaks the line, Esc closes;
// keys pass to the input method while it composes.
class ChatPanel::Field : public QTextEdit
{
public:
    explicit Field(ChatPanel *panel) : QTextEdit(panel), panel(panel)
    {
        setAcceptRichText(false);
        // A message is one line that may grow: Tab goes on to the keys, as from a line field.
        setTabChangesFocus(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QPalette pal = palette();
        pal.setColor(QPalette::Base, palette::transparent);
        pal.setColor(QPalette::Text, palette::ink);
        pal.setColor(QPalette::PlaceholderText, palette::faded);
        setPalette(pal);
        viewport()->setAutoFillBackground(false);
        setFont(t(15, 500).font());
        document()->setDocumentMargin(4);
        // The field's height follows its content as the document grows or shrinks.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { fit(); });
        fit();
    }

    int lineHeight() const { return QFontMetrics(font()).lineSpacing(); }

    // Keeps the height between one line and maxInputLines lines, plus the document margin on both
    // sides; past that the vertical scroll bar takes over. For example, a 20-pixel line with a
    // 4-pixel margin gives 28 to 128.
    void fit()
    {
        const int line = lineHeight();
        const int margins = int(2 * document()->documentMargin());
        const int content = int(std::ceil(document()->size().height()));
        setFixedHeight(std::clamp(content, line + margins, maxInputLines * line + margins));
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        const bool busyIme = composing(panel->typed);
        // Enter belongs to the input method while it composes: it confirms, never breaks the line.
        if (busyIme && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            e->ignore();
            return;
        }
        // chatKey decides what a press means. Anything it passes gets normal editing, which is how
        // Shift+Enter reaches QTextEdit and breaks the line.
        switch (chatKey(e->type(), e->key(), e->modifiers(), busyIme)) {
        // Sends the whole plain text; send itself decides whether the message may go and clears
        // the field only then.
        case ChatKey::send: panel->send(toPlainText()); return;
        case ChatKey::close:
            if (panel->onClose)
                panel->onClose();
            return;
        case ChatKey::pass: break;
        }
        QTextEdit::keyPressEvent(e);
    }
    void inputMethodEvent(QInputMethodEvent *e) override
    {
        // The preedit is recorded before QTextEdit handles the event, so the next key press can
        // tell whether the input method is still composing.
        panel->typed.setPreedit(e->preeditString());
        QTextEdit::inputMethodEvent(e);
    }
    void resizeEvent(QResizeEvent *e) override
    {
        QTextEdit::resizeEvent(e);
        // A new width rewraps the document, so the height is fitted again.
        fit();
    }

private:
    ChatPanel *panel;
};

ChatPanel::ChatPanel(Chat &c, std::function<void()> close, bool open, Clock &time, QWidget *parent)
    : ChatPanelView(parent), chat(c), onClose(std::move(close)), clock(time), shown(open)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The list sits at the bottom of a holder at least as tall as the view.
    holder = new QWidget;
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->addStretch(1);
    scroll = new VerticalScroll(holder);
    // The list grows from the bottom and stays there as items arrive.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int max) { scroll->verticalScrollBar()->setValue(max); });
    column->addWidget(scroll, 1);

    auto *composer = new QWidget;
    auto *composerColumn = new QVBoxLayout(composer);
    composerColumn->setContentsMargins(12, 6, 12, 12);
    composerColumn->setSpacing(8);
    thumbs = new Wrap(8, 8);
    composerColumn->addWidget(thumbs);
    pickErrorLabel = new TextLabel({}, t(13, 600, warning));
    composerColumn->addWidget(pickErrorLabel);
    auto *box = new ComposerBox;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(4);
    auto *photo = new IconButton(chatIcons::camera, 20, [this] { pick(); });
    photoButton = photo;
    row->addWidget(photo, 0, Qt::AlignBottom);
    input = new Field(this);
    // The shell focuses the panel once it has come in: the caret goes to the field.
    setFocusProxy(input);
    // typed mirrors the field's text, as it mirrors the preedit. The send button's ready state
    // follows every edit.
    connect(input, &QTextEdit::textChanged, this, [this] {
        typed.setText(input->toPlainText());
        sendButton->setReady(canSend(input->toPlainText(), int(photos.size()), chat.busy()));
    });
    row->addWidget(input, 1, Qt::AlignBottom);
    sendButton = new SendKey([this] { send(input->toPlainText()); });
    row->addWidget(sendButton, 0, Qt::AlignBottom);
    composerColumn->addWidget(box);
    column->addWidget(composer);

    // The header and the fade are children of the panel but in no layout; placeHeader positions
    // them over the scroll area.
    header = new PanelHeader;
    header->setParent(this);
    auto *top = new QHBoxLayout(header);
    top->setContentsMargins(14, 12, 10, 8);
    top->setSpacing(10);
    top->addWidget(new OvrinAvatar(chat.settings(), 36, 2));
    nameLabel = new TextLabel(QStringLiteral("Ovrin"), t(18, 800));
    top->addWidget(nameLabel, 0, Qt::AlignVCenter);
    top->addStretch(1);
    newChat = new IconButton(chatIcons::pencil, 18, [this] {
        chat.clear();
        input->setFocus();
    });
    newChat->setObjectName(QStringLiteral("newChat"));
    top->addWidget(newChat);
    closeButton = new IconButton(chatIcons::cross, 18, [this] {
        if (onClose)
            onClose();
    });
    top->addWidget(closeButton);
    fade = new ListFade;
    fade->setParent(this);

    connect(&chat, &Notifier::changed, this, [this] { rebuild(); });
    // A settings change matters only while the list shows the empty state, or before any list
    // exists.
    connect(&chat.settings(), &Notifier::changed, this, [this] {
        if (!list || chat.messages().isEmpty())
            rebuildList(); // the not-ready line of the empty state
    });
    retext();
    rebuild();
    qApp->installEventFilter(this);
    // holdsFocus tells eventFilter whether focus is already inside the panel, so that focus moving
    // within the panel is not mistaken for focus coming in.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { holdsFocus = now && isAncestorOf(now); });
    // Focusing is put off to the event loop's next turn, after the constructor's caller has placed
    // the panel.
    if (shown)
        QTimer::singleShot(0, input, [this] { input->setFocus(); });
}

ChatPanel::ChatPanel(std::unique_ptr<Chat> c, std::function<void()> close, bool open, Clock &time, QWidget *parent)
    : ChatPanel(*c, std::move(close), open, time, parent)
{
    // *c is read by the delegated constructor before the pointer is moved here, and the panel then
    // keeps the chat alive.
    owned = std::move(c);
}

ChatPanel::~ChatPanel()
{
    // The list's widgets go first; none of them may outlive the chat they show.
    delete list;
    // Both are deleted in the destructor body, which runs before members such as the owned chat
    // are destroyed.
    delete scroll;
}

QTextEdit *ChatPanel::field() const { return input; }

void ChatPanel::setOpen(bool open)
{
    // The field is focused only when the panel goes from closed to open, not on every call.
    const bool opening = open && !shown;
    shown = open;
    if (opening)
        QTimer::singleShot(0, input, [this] { input->setFocus(); });
}

void ChatPanel::send(const QString &text)
{
    // Photos, pick error and text are cleared only after canSend accepts. The copy is what goes to
    // the chat.
    if (!canSend(text, int(photos.size()), chat.busy()))
        return;
    const QList<PhotoData> sending = photos;
    photos.clear();
    pickMessage.reset();
    input->clear();
    chat.send(text, sending);
    refreshComposer();
}

void ChatPanel::pick()
{
    // The watcher belongs to the panel and deletes itself once its result has been read.
    auto *watcher = new QFutureWatcher<std::optional<PhotoData>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        try {
            const std::optional<PhotoData> photo = watcher->future().result();
            // A photo that arrives after the panel has closed is dropped. In either outcome the
            // composer is redrawn and focus returns to the field.
            if (photo && shown)
                photos << *photo;
        } catch (const AiError &e) {
            pickMessage = e.message();
        } catch (...) {
            // pickPhoto reports every failure as an AiError; anything else
            // must not reach the event loop.
        }
        refreshComposer();
        input->setFocus();
    });
    watcher->setFuture(pickPhoto());
}

void ChatPanel::rebuild()
{
    rebuildList();
    refreshComposer();
    newChat->setVisible(showsNewChat(chat.messages(), chat.busy()));
    tellNewAnswer();
}

void ChatPanel::tellNewAnswer()
{
    const QList<ChatMessage> &messages = chat.messages();
    // heard is updated on every call. Nothing is announced if the previous count was negative, if
    // the count did not grow (as after a new chat), if the newest message is the user's, or if
    // there is no list.
    const qsizetype had = std::exchange(heard, messages.size());
    // What the panel shows when made, or after a new chat, is no news.
    if (had < 0 || messages.size() <= had || messages.back().user || !list)
        return;
    const QList<QWidget *> replies = list->findChildren<QWidget *>(QStringLiteral("reply"));
    if (replies.isEmpty())
        return;
    // Read as its text and what it changed.
    const ChatMessage &newest = messages.back();
    QStringList said;
    if (!newest.content.isEmpty())
        said << bubbleText(newest.content);
    // The spoken text is the reply's text followed by each change card's title and subtitle, one
    // per line, taken from the last widget named "reply".
    for (const QWidget *w : replies.last()->findChildren<QWidget *>())
        if (auto *card = dynamic_cast<const ChangeCard *>(w))
            said << card->model().title + QStringLiteral(", ") + card->model().subtitle;
    announceNamedBy(replies.last(), [said] { return said.join(QLatin1Char('\n')); });
    announceAlert(replies.last());
}

std::vector<QWidget *> ChatPanel::tabStops() const
{
    // Walked here rather than set in Qt's chain: the panel is made on its own
    // and moved into the window, and the chain set before the move breaks.
    const auto usable = [](QWidget *w) {
        // A stop must be visible, enabled and reachable by Tab, and must have no focus proxy.
        return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
    };
    std::vector<QWidget *> order;
    const auto add = [&](QWidget *w) {
        if (usable(w))
            order.push_back(w);
    };
    const auto addWithin = [&](QWidget *holder) {
        if (holder)
            for (QWidget *w : holder->findChildren<QWidget *>())
                add(w);
    };
    // The order is the header buttons, the list's widgets, the photo button, the thumbnails, the
    // field and the send button.
    add(newChat);
    add(closeButton);
    addWithin(list);
    add(photoButton);
    addWithin(thumbs);
    add(input);
    add(sendButton);
    return order;
}

bool ChatPanel::eventFilter(QObject *watched, QEvent *e)
{
    // Tab from the page comes in where Qt's chain puts the panel, which the
    // panel cannot order: coming in, it starts at the panel's own ends.
    if (e->type() == QEvent::FocusIn && !holdsFocus && watched->isWidgetType()
        && isAncestorOf(static_cast<QWidget *>(watched))) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
        // Tab coming in goes to the first stop and Backtab to the last. holdsFocus is set before
        // moving focus, so the FocusIn that move causes is not redirected again.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            const std::vector<QWidget *> stops = tabStops();
            QWidget *first = stops.empty() ? nullptr : reason == Qt::TabFocusReason ? stops.front() : stops.back();
            if (first && first != watched) {
                holdsFocus = true;
                focusInView(first, reason);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

bool ChatPanel::focusNextPrevChild(bool next)
{
    // When cycleFocusAmong does not move focus at an end, Qt's own walk takes over, which can
    // carry focus out of the panel.
    return cycleFocusAmong(this, tabStops(), next, TabWalk{.wrap = false}) || QWidget::focusNextPrevChild(next);
}

// Falls back to the panel's own width when there is no window.
int ChatPanel::windowWidth() const { return window() ? window()->width() : width(); }

QWidget *ChatPanel::emptyState()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(6, 0, 6, 0);
    column->setSpacing(10);
    column->addWidget(plainLabel(l10n().chatEmptyIntro(), t(17, 800)));
    column->addWidget(plainLabel(l10n().chatEmptyJournal(), t(14, 500, palette::muted)));
    column->addSpacing(6);
    const QString starters[] = {l10n().chatStarterLeftToEat(), l10n().chatStarterProteinWeek(),
                                l10n().chatStarterMoveTraining(), l10n().chatStarterLastMonday()};
    for (const QString &text : starters) {
        auto *label = new TextLabel(text, t(14, 700));
        label->setOptions({Qt::AlignLeft | Qt::AlignVCenter, 1, false, false, true});
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Each starter sends its own text as a message when pressed.
        auto *starter = new Press(label, [this, text] { send(text); });
        starter->setObjectName(QStringLiteral("starter"));
        starter->setAccessibleName(text);
        starter->setFill(palette::white);
        starter->setRadius(theme::smallButtonRadius);
        starter->setBoxHeight(theme::smallButtonHeight);
        starter->setDepth(2);
        starter->setPadding({theme::smallButtonPadding, 0, theme::smallButtonPadding, 0});
        starter->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        column->addWidget(starter);
    }
    // The not-ready note appears only while the settings report something missing, which is why a
    // settings change rebuilds the empty state.
    if (const std::optional<QString> missing = chat.settings().notReady()) {
        column->addSpacing(4);
        auto *note = plainLabel(*missing, t(13, 600, warning));
        note->setObjectName(QStringLiteral("notReady"));
        column->addWidget(note);
    }
    return box;
}

QWidget *ChatPanel::userBubble(const ChatMessage &message)
{
    auto *column = new QWidget;
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    // Photos stack above the text, all aligned right, capped together at userShare of the window.
    for (const PhotoData &photo : message.photos)
        stack->addWidget(new PhotoPicture(photo, photoBox(photo)), 0, Qt::AlignRight);
    QWidget *bubble = textBubble(bubbleText(message.content), palette::violet, palette::white, palette::transparent);
    stack->addWidget(bubble, 0, Qt::AlignRight);
    column->setMaximumWidth(int(windowWidth() * userShare));
    return hugRow(column, true);
}

// index is captured by the undo link so that chat.undo gets the message's position. target says
// whether this is the message undo applies to, and replyFooter decides from it what the footer
// shows.
QWidget *ChatPanel::replyBubble(int index, const ChatMessage &message, bool target, bool fadeIn)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new OvrinAvatar(chat.settings(), 32, 2), 0, Qt::AlignTop);

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("reply"));
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    if (!message.content.isEmpty()) {
        const QString text = bubbleText(message.content);
        stack->addWidget(message.error ? textBubble(text, palette::paleOrange, palette::brown, palette::brown)
                                       : textBubble(text, palette::white, palette::ink, palette::ink));
    }
    if (!message.changes.isEmpty()) {
        auto *cards = new QWidget;
        cards->setObjectName(QStringLiteral("cards"));
        auto *cardColumn = new QVBoxLayout(cards);
        cardColumn->setContentsMargins(0, 0, 0, 0);
        cardColumn->setSpacing(8);
        const QDate today = clock.now().date();
        for (const Change &change : message.changes)
            cardColumn->addWidget(new ChangeCard(change, message.undone, today));
        // Undone changes are dimmed to undoneOpacity. Only a build that sees the message undone
        // for the first time fades them from 1 over undoneFadeMs, unless reduced motion is on. The
        // animation is deleted together with the cards.
        if (message.undone) {
            auto *effect = new QGraphicsOpacityEffect(cards);
            cards->setGraphicsEffect(effect);
            if (fadeIn && !reducedMotion()) {
                auto *fadeOut = new Animated<double>(1.0, undoneFadeMs);
                fadeOut->setOnTick([effect, fadeOut] { effect->setOpacity(fadeOut->value()); });
                fadeOut->set(undoneOpacity);
                effect->setOpacity(1.0);
                connect(cards, &QObject::destroyed, cards, [fadeOut] { delete fadeOut; });
            } else {
                effect->setOpacity(undoneOpacity);
            }
        }
        stack->addWidget(cards);
    }
    if (const std::optional<ReplyFooter> footer = replyFooter(message, target)) {
        auto *line = new QWidget;
        auto *items = new QHBoxLayout(line);
        items->setContentsMargins(4, 0, 0, 0);
        items->setSpacing(0);
        const TextStyle small = t(12, 600, palette::faded);
        if (!footer->lead.isEmpty())
            items->addWidget(plainLabel(footer->lead, small));
        if (footer->undone)
            items->addWidget(plainLabel(l10n().chatUndone(), small));
        if (footer->undoLink)
            items->addWidget(new UndoLink([this, index] { chat.undo(index); }));
        items->addStretch(1);
        stack->addWidget(line);
    }
    // Leaves 40 pixels for the 32-pixel avatar and the 8-pixel spacing, and never goes below 120.
    // For example, window 400 gives 340 − 40 = 300.
    column->setMaximumWidth(std::max(120, int(windowWidth() * replyShare) - 40));
    row->addWidget(column, 1);
    return box;
}

QWidget *ChatPanel::busyRow()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("busy"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new OvrinAvatar(chat.settings(), 32, 2), 0, Qt::AlignVCenter);
    row->addWidget(new Thinking, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return box;
}

void ChatPanel::rebuildList()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(14, headerHeight + 8, 14, 8);
    column->setSpacing(14);

    const QList<ChatMessage> &messages = chat.messages();
    // A busy chat with no messages still shows the list, so the busy row appears instead of the
    // empty state.
    if (messages.isEmpty() && !chat.busy()) {
        column->addWidget(emptyState());
        undoneShown.clear();
    } else {
        const std::optional<int> target = undoTarget(messages);
        // Resizing keeps the flags of existing messages and gives new ones false. A new chat
        // clears them through the empty state.
        undoneShown.resize(messages.size(), false);
        for (int i = 0; i < messages.size(); ++i) {
            const ChatMessage &m = messages[i];
            if (m.user) {
                column->addWidget(userBubble(m));
                continue;
            }
            // The fade plays only when a message is undone now but was not undone at the previous
            // build.
            const bool fadeIn = m.undone && !undoneShown[i];
            undoneShown[i] = m.undone;
            column->addWidget(replyBubble(i, m, target == i, fadeIn));
        }
        if (chat.busy())
            column->addWidget(busyRow());
    }
    // The old list may hold the button whose click led here, so it goes later.
    if (list) {
        list->hide();
        list->setParent(nullptr);
        list->deleteLater();
    }
    // Added after the holder's stretch, so the list sits at the bottom of a holder taller than it.
    holder->layout()->addWidget(content);
    content->show();
    list = content;
}

// The photo sits at 0,6 in a 70-pixel box and the 20-pixel remove button at 50,0, so the button
// overlaps the photo's top-right corner. The handler checks the index again because photos may
// have shrunk before the click.
QWidget *ChatPanel::thumb(int index)
{
    auto *box = new QWidget;
    box->setFixedSize(70, 70);
    auto *picture = new PhotoPicture(photos[index], {64, 64});
    picture->setParent(box);
    picture->move(0, 6);
    auto *remove = new IconButton(chatIcons::cross, 12, [this, index] {
        if (index < photos.size())
            photos.removeAt(index);
        refreshComposer();
    });
    remove->setParent(box);
    remove->setFixedSize(20, 20);
    remove->setObjectName(QStringLiteral("removePhoto"));
    remove->move(50, 0);
    // The small cross sits on a white disc so it reads over any photo.
    remove->setAutoFillBackground(false);
    remove->setStyleSheet(QStringLiteral("background: %1; border: 2px solid %2; border-radius: 10px;")
                              .arg(palette::white.name(), palette::ink.name()));
    remove->setAttribute(Qt::WA_StyledBackground);
    return box;
}

void ChatPanel::refreshComposer()
{
    // Old thumbnails are hidden first, then the wrap is refilled, with indices matching photos as
    // they are now.
    for (QWidget *old : thumbs->items())
        old->hide();
    thumbs->clear();
    for (int i = 0; i < photos.size(); ++i)
        thumbs->addWidget(thumb(i));
    thumbs->setVisible(!photos.isEmpty());
    pickErrorLabel->setText(pickMessage.value_or(QString()));
    pickErrorLabel->setVisible(pickMessage.has_value());
    sendButton->setReady(canSend(input->toPlainText(), int(photos.size()), chat.busy()));
}

void ChatPanel::retext()
{
    input->setPlaceholderText(l10n().chatMessageHint());
    // Named as what it is for, so a reader hears a message field, empty or not.
    input->setAccessibleName(l10n().chatMessageHint());
    sendButton->setToolTip(l10n().chatSendEnter());
    sendButton->setAccessibleName(l10n().chatSendEnter());
    // Cast back to IconButton, which each of these was made as in the constructor.
    static_cast<IconButton *>(photoButton)->setLabel(l10n().chatAddPhoto());
    static_cast<IconButton *>(newChat)->setLabel(l10n().chatNewChat());
    static_cast<IconButton *>(closeButton)->setLabel(l10n().chatCloseEsc());
}

void ChatPanel::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange) {
        retext();
        // The walk that sent this event is still visiting the list's
        // children, so the list is replaced once it is done.
        if (!rebuildQueued) {
            // The flag folds several language changes in one turn into a single rebuild.
            rebuildQueued = true;
            QTimer::singleShot(0, this, [this] {
                rebuildQueued = false;
                rebuildList();
            });
        }
    }
    ChatPanelView::changeEvent(e);
}

void ChatPanel::placeHeader()
{
    header->setGeometry(0, 0, width(), headerHeight);
    // The fade stops short of the scroll bar only while the bar is visible; the bool multiplies
    // the width as 0 or 1. Both widgets are then raised above the scroll area they overlap.
    fade->setGeometry(0, headerHeight, width() - scroll->verticalScrollBar()->width() * scroll->verticalScrollBar()->isVisible(), fadeHeight);
    header->raise();
    fade->raise();
}

void ChatPanel::resizeEvent(QResizeEvent *e)
{
    ChatPanelView::resizeEvent(e);
    placeHeader();
}

} // namespace ovrin
