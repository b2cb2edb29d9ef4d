#include "assistant/ui/chat_panel.h"

#include "assistant/chat_panel_model.h"
#include "assistant/ui/change_card.h"
#include "assistant/ui/ovrin_avatar.h"
#include "l10n/l10n.h"
#include "shell/motion.h"
#include "shell/photo.h"
#include "shell/press.h"
#include "shell/quick_box.h"
#include "shell/svg_icon.h"
#include "shell/text_paint.h"
#include "shell/theme.h"
#include "shell/vertical_scroll.h"
#include "shell/wrap.h"

#include <QAbstractTextDocumentLayout>
#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

namespace ovrin {

namespace {

const QString pencilIcon = QStringLiteral("<path d=\"M12 20h9M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4Z\"/>");
const QString crossIcon = QStringLiteral("<path d=\"M18 6 6 18M6 6l12 12\"/>");
const QString cameraIcon = QStringLiteral(
    "<path d=\"M14.5 4h-5L7 7H4a2 2 0 0 0-2 2v9a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2V9a2 2 0 0 0-2-2h-3z\"/>"
    "<circle cx=\"12\" cy=\"13\" r=\"3.5\"/>");
const QString arrowUpIcon = QStringLiteral("<path d=\"M12 19V5M5 12l7-7 7 7\"/>");
const QString undoIcon = QStringLiteral("<path d=\"M9 14 4 9l5-5\"/><path d=\"M4 9h10.5a5.5 5.5 0 0 1 0 11H11\"/>");

const QColor warning = palette::brown;
const QColor paleSend = QColor::fromRgba(0xFFC9BEF5);
constexpr int headerHeight = 60;
constexpr int fadeHeight = 24;
constexpr int maxInputLines = 6;
constexpr double undoneOpacity = 0.45;
constexpr int undoneFadeMs = 200;
constexpr double userShare = 0.75;
constexpr double replyShare = 0.85;

// A round stroke icon that acts on a click; its tooltip is also its name for
// assistive technology.
class IconButton : public QWidget
{
public:
    IconButton(const QString &path, double size, std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), path(path), iconSize(size), tap(std::move(onTap))
    {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
    }
    void setLabel(const QString &text)
    {
        setToolTip(text);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(0x1A1E1B2E));
            p.drawEllipse(QRectF(rect()));
        }
        const QPixmap pm = svgPixmap(strokeIconSvg(path, 2.2, palette::ink), {iconSize, iconSize}, devicePixelRatioF());
        p.drawPixmap(QPointF((width() - iconSize) / 2, (height() - iconSize) / 2), pm);
    }
    void enterEvent(QEnterEvent *) override { hover = true, update(); }
    void leaveEvent(QEvent *) override { hover = false, update(); }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && tap)
            tap();
    }

private:
    QString path;
    double iconSize;
    std::function<void()> tap;
    bool hover = false;
};

// A rounded bubble around selectable plain text.
QWidget *textBubble(const QString &text, const QColor &fill, const QColor &ink, const QColor &border)
{
    class Bubble : public QWidget
    {
    public:
        Bubble(const QColor &f, const QColor &b) : fill(f), border(b) {}

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(border.alpha() ? QPen(border, 2) : Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
        }

    private:
        QColor fill, border;
    };
    auto *bubble = new Bubble(fill, border);
    auto *box = new QVBoxLayout(bubble);
    box->setContentsMargins(14, 9, 14, 10);
    QLabel *label = plainLabel(text, t(15, 500, ink).withHeight(1.35));
    label->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    label->setObjectName(QStringLiteral("bubbleText"));
    box->addWidget(label);
    return bubble;
}

// Photos are decoded once, at the size the panel shows them: the list is
// rebuilt on every change of the chat. Each entry holds its bytes, so the key
// (their address) stays theirs while the entry lives.
QImage photoImage(const PhotoData &photo)
{
    constexpr int keep = 48;
    constexpr int shownSide = 400;
    static std::map<const char *, std::pair<QByteArray, QImage>> decoded;
    const auto it = decoded.find(photo.bytes.constData());
    if (it != decoded.end() && it->second.first.size() == photo.bytes.size())
        return it->second.second;
    if (decoded.size() >= keep)
        decoded.clear();
    QImage image = QImage::fromData(photo.bytes);
    if (!image.isNull() && std::max(image.width(), image.height()) > shownSide)
        image = image.scaled(shownSide, shownSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    decoded[photo.bytes.constData()] = {photo.bytes, image};
    return image;
}

// A picture of a photo, cropped to cover its box with rounded corners.
class PhotoPicture : public QWidget
{
public:
    PhotoPicture(const PhotoData &photo, QSize box) : image(photoImage(photo)) { setFixedSize(box); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath clip;
        clip.addRoundedRect(r, 12, 12);
        if (image.isNull()) {
            p.fillPath(clip, palette::lavender);
        } else {
            p.save();
            p.setClipPath(clip);
            const double scale = std::max(r.width() / image.width(), r.height() / image.height());
            const QSizeF s(image.width() * scale, image.height() * scale);
            p.drawImage(QRectF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height()),
                        image);
            p.restore();
        }
        p.setPen(QPen(palette::ink, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(clip);
    }

private:
    QImage image;
};

QSize photoBox(const PhotoData &photo)
{
    const QImage image = photoImage(photo);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {160, 120};
    const double scale = std::min(180.0 / image.width(), 180.0 / image.height());
    return QSize(std::max(48, int(image.width() * scale)), std::max(48, int(image.height() * scale)));
}

// The link under the undo target.
class UndoLink : public QWidget
{
public:
    explicit UndoLink(std::function<void()> onTap) : tap(std::move(onTap))
    {
        setObjectName(QStringLiteral("undo"));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 0, 0, 0);
        row->setSpacing(4);
        auto *icon = new StrokeIcon(undoIcon, 13, 2.4, palette::violet);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon);
        row->addWidget(plainLabel(l10n().chatUndo(), t(12, 800, palette::violet)));
        setToolTip(l10n().chatUndoTooltip());
        setAccessibleName(l10n().chatUndo());
    }

protected:
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && tap)
            tap();
    }

private:
    std::function<void()> tap;
};

// The header's colour fading out over the top of the list; clicks go through.
class Fade : public QWidget
{
public:
    Fade() { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        QColor clear = palette::paleViolet;
        clear.setAlpha(0);
        g.setColorAt(0, palette::paleViolet);
        g.setColorAt(1, clear);
        p.fillRect(rect(), g);
    }
};

class Header : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), palette::paleViolet); }
};

// The white box around the composer's row.
class ComposerBox : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette::ink, 2));
        p.setBrush(palette::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
    }
};

QWidget *hugRow(QWidget *child, bool right)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    if (right)
        row->addStretch(1);
    row->addWidget(child);
    if (!right)
        row->addStretch(1);
    return box;
}

} // namespace

// The message field: Enter sends, Shift+Enter breaks the line, Esc closes;
// keys pass to the input method while it composes.
class ChatPanel::Field : public QTextEdit
{
public:
    explicit Field(ChatPanel *panel) : QTextEdit(panel), panel(panel)
    {
        setAcceptRichText(false);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QPalette pal = palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Text, palette::ink);
        pal.setColor(QPalette::PlaceholderText, palette::faded);
        setPalette(pal);
        viewport()->setAutoFillBackground(false);
        setFont(t(15, 500).font());
        document()->setDocumentMargin(4);
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { fit(); });
        fit();
    }

    int lineHeight() const { return QFontMetrics(font()).lineSpacing(); }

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
        switch (chatKey(e->type(), e->key(), e->modifiers(), busyIme)) {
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
        panel->typed.setPreedit(e->preeditString());
        QTextEdit::inputMethodEvent(e);
    }
    void resizeEvent(QResizeEvent *e) override
    {
        QTextEdit::resizeEvent(e);
        fit();
    }

private:
    ChatPanel *panel;
};

// The round send key: violet when something can go out, pale otherwise.
class ChatPanel::SendButton : public QWidget
{
public:
    explicit SendButton(std::function<void()> onTap) : tap(std::move(onTap)), colour(paleSend, theme::colourMs)
    {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
        colour.setOnTick([this] { update(); });
    }
    void setReady(bool ready)
    {
        if (reducedMotion())
            colour.jump(ready ? palette::violet : paleSend);
        else
            colour.set(ready ? palette::violet : paleSend);
        update();
    }
    QColor fill() const { return colour.target(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour.value());
        p.drawEllipse(QRectF(rect()));
        const QPixmap pm = svgPixmap(strokeIconSvg(arrowUpIcon, 2.6, palette::white), {20, 20}, devicePixelRatioF());
        p.drawPixmap(QPointF(8, 8), pm);
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && tap)
            tap();
    }

private:
    std::function<void()> tap;
    Animated<QColor> colour;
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
    auto *photo = new IconButton(cameraIcon, 20, [this] { pick(); });
    photoButton = photo;
    row->addWidget(photo, 0, Qt::AlignBottom);
    input = new Field(this);
    connect(input, &QTextEdit::textChanged, this, [this] {
        typed.setText(input->toPlainText());
        sendButton->setReady(canSend(input->toPlainText(), int(photos.size()), chat.busy()));
    });
    row->addWidget(input, 1, Qt::AlignBottom);
    sendButton = new SendButton([this] { send(input->toPlainText()); });
    row->addWidget(sendButton, 0, Qt::AlignBottom);
    composerColumn->addWidget(box);
    column->addWidget(composer);

    header = new Header;
    header->setParent(this);
    auto *top = new QHBoxLayout(header);
    top->setContentsMargins(14, 12, 10, 8);
    top->setSpacing(10);
    top->addWidget(new OvrinAvatar(chat.settings(), 36, 2));
    nameLabel = new TextLabel(QStringLiteral("Ovrin"), t(18, 800));
    top->addWidget(nameLabel);
    top->addStretch(1);
    newChat = new IconButton(pencilIcon, 18, [this] {
        chat.clear();
        input->setFocus();
    });
    newChat->setObjectName(QStringLiteral("newChat"));
    top->addWidget(newChat);
    closeButton = new IconButton(crossIcon, 18, [this] {
        if (onClose)
            onClose();
    });
    top->addWidget(closeButton);
    fade = new Fade;
    fade->setParent(this);

    connect(&chat, &Notifier::changed, this, [this] { rebuild(); });
    connect(&chat.settings(), &Notifier::changed, this, [this] {
        if (!list || chat.messages().isEmpty())
            rebuildList(); // the not-ready line of the empty state
    });
    retext();
    rebuild();
    if (shown)
        QTimer::singleShot(0, input, [this] { input->setFocus(); });
}

ChatPanel::ChatPanel(std::unique_ptr<Chat> c, std::function<void()> close, bool open, Clock &time, QWidget *parent)
    : ChatPanel(*c, std::move(close), open, time, parent)
{
    owned = std::move(c);
}

ChatPanel::~ChatPanel()
{
    // The list's widgets go first; none of them may outlive the chat they show.
    delete list;
    delete scroll;
}

QTextEdit *ChatPanel::field() const { return input; }

void ChatPanel::setOpen(bool open)
{
    const bool opening = open && !shown;
    shown = open;
    if (opening)
        QTimer::singleShot(0, input, [this] { input->setFocus(); });
}

void ChatPanel::send(const QString &text)
{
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
    auto *watcher = new QFutureWatcher<std::optional<PhotoData>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        try {
            const std::optional<PhotoData> photo = watcher->future().result();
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
}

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
    for (const PhotoData &photo : message.photos)
        stack->addWidget(new PhotoPicture(photo, photoBox(photo)), 0, Qt::AlignRight);
    QWidget *bubble = textBubble(message.content, palette::violet, palette::white, palette::transparent);
    stack->addWidget(bubble, 0, Qt::AlignRight);
    column->setMaximumWidth(int(windowWidth() * userShare));
    return hugRow(column, true);
}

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
        stack->addWidget(message.error ? textBubble(message.content, palette::paleOrange, palette::brown, palette::brown)
                                       : textBubble(message.content, palette::white, palette::ink, palette::ink));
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
    if (messages.isEmpty() && !chat.busy()) {
        column->addWidget(emptyState());
        undoneShown.clear();
    } else {
        const std::optional<int> target = undoTarget(messages);
        undoneShown.resize(messages.size(), false);
        for (int i = 0; i < messages.size(); ++i) {
            const ChatMessage &m = messages[i];
            if (m.user) {
                column->addWidget(userBubble(m));
                continue;
            }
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
    holder->layout()->addWidget(content);
    content->show();
    list = content;
}

QWidget *ChatPanel::thumb(int index)
{
    auto *box = new QWidget;
    box->setFixedSize(70, 70);
    auto *picture = new PhotoPicture(photos[index], {64, 64});
    picture->setParent(box);
    picture->move(0, 6);
    auto *remove = new IconButton(crossIcon, 12, [this, index] {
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
    remove->setStyleSheet(QStringLiteral("background: white; border: 2px solid #1E1B2E; border-radius: 10px;"));
    remove->setAttribute(Qt::WA_StyledBackground);
    return box;
}

void ChatPanel::refreshComposer()
{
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
    sendButton->setToolTip(l10n().chatSendEnter());
    sendButton->setAccessibleName(l10n().chatSendEnter());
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
