#include "kit/text/note_area.h"

#include "kit/control_keys.h"
#include "kit/controls/press.h"
#include "kit/fold.h"
#include "kit/palette.h"
#include "kit/pictures/ink_box.h"
#include "kit/pictures/sticker.h"
#include "kit/pictures/svg_icon.h"
#include "kit/reveal.h"
#include "kit/text/kbd.h"
#include "kit/text/note_field.h"
#include "kit/text/text_paint.h"
#include "kit/wrap.h"
#include "l10n/l10n.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace ovrin {

namespace {

const QColor noteFill = palette::night;
const QColor hoverFill = palette::inkSoft;
const QColor hintColor = palette::faded;
constexpr double lineHeight = 24; // 16 points × 1.5
constexpr QMarginsF fieldPadding(14, 12, 34, 12);
constexpr double above = 10;
// Room at the sides for the focus ring, which reaches 2 px beyond the box.
constexpr double ringRoom = 2;

bool enlargedFlag = false;

void setEnlarged(bool on)
{
    if (enlargedFlag == on)
        return;
    enlargedFlag = on;
    noteEnlargedNotifier().notify();
}

// The grammar's colours for the lines of a chunk of the text; none while an
// input method composes.
ChunkedLayout::Colours noteColours(const QPointer<HighlightController> &model)
{
    return [model](QStringView text) {
        QList<QTextLayout::FormatRange> formats;
        if (!model || composing(*model))
            return formats;
        // The pieces, line breaks included, are exactly the text.
        int at = 0;
        for (const HighlightPiece &piece : highlightPieces(text.toString(), model->grammar())) {
            if (piece.style) {
                QTextLayout::FormatRange f;
                f.start = at;
                f.length = int(piece.text.size());
                f.format.setForeground(piece.style->color);
                f.format.setFontWeight(piece.style->weight);
                formats.append(f);
            }
            at += int(piece.text.size());
        }
        return formats;
    };
}

NoteField::Look noteLook()
{
    NoteField::Look look;
    look.font = t(16, 400, palette::white).font();
    look.lineHeight = lineHeight;
    look.text = palette::white;
    look.placeholder = hintColor;
    look.selection = palette::violet;
    look.selectedText = palette::white;
    look.inactiveSelection = palette::muted;
    look.caret = palette::yellow;
    look.caretWidth = 2;
    look.caretHeight = t(16).size * 1.2;
    // The box's fill, which lies under the whole field.
    look.background = noteFill;
    return look;
}

Notifier *enlargedNotifier = nullptr;

// The whole pixels of the large editor's card that its fill covers (the card
// less its round corners), filled as the card is. Marked opaque: Qt then
// paints nothing under it, so what changes on the page behind (the page
// turning busy as the first key starts a draft, the sheet's keys growing in)
// is not painted again where the card hides it. One lies in the card, under
// its content, for the backdrop; one on the window just under the editor, for
// the page, which Qt clips only by opaque siblings of its own or its parents'.
class CardInside : public QWidget
{
public:
    explicit CardInside(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void cover(const Sticker *card, const QColor &cardFill)
    {
        fill = cardFill;
        const QRect inner = card->cardRect().toAlignedRect();
        const int r = int(std::ceil(card->radius()));
        setGeometry(QRect(card->mapTo(parentWidget(), inner.topLeft()), inner.size()));
        setMask(QRegion(r, 0, inner.width() - 2 * r, inner.height())
                    .united(QRegion(0, r, inner.width(), inner.height() - 2 * r)));
    }

protected:
    void paintEvent(QPaintEvent *e) override { QPainter(this).fillRect(e->rect(), fill); }

private:
    QColor fill;
};

} // namespace

LargeNoteKey largeNoteKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool isComposing, bool canSave)
{
    if (type != QEvent::KeyPress || isComposing)
        return LargeNoteKey::pass;
    // The keypad's Enter carries its own key code and is not matched.
    if (key == Qt::Key_Return && (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) &&
        !(modifiers & Qt::KeypadModifier))
        return canSave ? LargeNoteKey::save : LargeNoteKey::swallow;
    if (key == Qt::Key_Escape)
        return LargeNoteKey::close;
    return LargeNoteKey::pass;
}

bool noteEnlarged() { return enlargedFlag; }

bool largeNoteOver(const QWidget *w)
{
    for (const QObject *o : w->window()->children())
        if (const auto *large = dynamic_cast<const LargeNote *>(o); large && large->isVisible())
            return true;
    return false;
}

Notifier &noteEnlargedNotifier()
{
    if (!enlargedNotifier)
        enlargedNotifier = new Notifier;
    return *enlargedNotifier;
}

NoteArea::NoteArea(HighlightController *c, int lines, const QString &hint,
                   std::function<void(const QString &)> onChanged, QWidget *cornerWidget, QWidget *parent)
    : QWidget(parent), model(c), corner(cornerWidget), minLines(lines), changed(std::move(onChanged)),
      ring(0, 120)
{
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // A new height moves only the box's foot (resizeEvent): a field held to
    // a room gives up a few pixels on each frame of a draft's keys growing.
    setAttribute(Qt::WA_StaticContents);
    edit = new NoteField(this);
    edit->setLook(noteLook());
    edit->setColours(noteColours(model));
    edit->setPlaceholderText(hint);
    edit->setPlainText(c ? c->text() : QString());
    edit->setCaret(int(edit->toPlainText().size()));
    edit->installEventFilter(this);
    if (corner) {
        corner->setParent(this);
        corner->raise();
    }
    ring.setOnTick([this] { update(); });
    edit->onTextChanged = [this] {
        refit();
        // What an input method composes is not text yet, but the selection
        // it replaced is gone: the note holds the rest, so that the field
        // never looks changed by someone else.
        if (syncing || !model)
            return;
        const QString text = edit->committedText();
        if (text == model->text())
            return;
        syncing = true;
        model->setText(text);
        syncing = false;
        if (changed)
            changed(text);
    };
    edit->onCaretMoved = [this] {
        // The field grows with its text; a view that holds it follows the caret.
        if (edit->hasFocus()) {
            const QRect caret = edit->cursorRect();
            revealInScroll(edit, caret.center(), 0, 20 + caret.height() / 2);
        }
    };
    edit->onContentHeightChanged = [this] {
        measured.textChanged();
        updateGeometry();
    };
    if (c) {
        bool wasComposing = composing(*c);
        connect(c, &Notifier::changed, this, [this, wasComposing]() mutable {
            if (!model)
                return;
            if (composing(*model) != wasComposing) {
                wasComposing = composing(*model);
                edit->recolour();
            }
            if (syncing || model->text() == edit->committedText())
                return;
            // Someone else changed the text (the other field, or the page).
            syncing = true;
            const int at = edit->caret();
            edit->setPlainText(model->text());
            edit->setCaret(std::min(at, int(model->text().size())));
            syncing = false;
        });
    }
}

void NoteArea::refit()
{
    // Most keys leave the text as high as it was: the layouts around the
    // note (a sheet over the whole window) are asked again only when it is not.
    const std::optional<double> was = measured.find(edit->width());
    measured.textChanged();
    if (!was || fieldHeight(edit->width()) != *was)
        updateGeometry();
}

double NoteArea::fieldHeight(double width) const
{
    if (const auto known = measured.find(width))
        return *known;
    const double most = std::max(1.0, limit - (above + fieldPadding.top() + fieldPadding.bottom()));
    const double h = std::min(most, std::max(minLines * lineHeight, std::ceil(edit->contentHeight(width))));
    measured.keep(width, h);
    return h;
}

int NoteArea::layouts() const
{
    return edit->layouts();
}

void NoteArea::setMeasureLimit(int l)
{
    if (l == limit)
        return;
    limit = l;
    measured.forget();
    updateGeometry();
}

int NoteArea::naturalHeight(int w) const
{
    const double inner = w - 2 * ringRoom - fieldPadding.left() - fieldPadding.right();
    return int(std::ceil(above + fieldPadding.top() + fieldHeight(inner) + fieldPadding.bottom()));
}

int NoteArea::minHeight() const
{
    constexpr int fewestLines = 3;
    return int(std::ceil(above + fieldPadding.top() + fewestLines * lineHeight + fieldPadding.bottom()));
}

int NoteArea::heightForWidth(int w) const
{
    const int natural = naturalHeight(w);
    return cap == QWIDGETSIZE_MAX ? natural : std::min(natural, std::max(cap, minHeight()));
}

void NoteArea::setHeightCap(int c)
{
    if (c == cap)
        return;
    cap = c;
    updateGeometry();
}

QSize NoteArea::sizeHint() const
{
    const int w = width() > 0 ? width() : 320;
    return QSize(w, heightForWidth(w));
}

void NoteArea::place()
{
    const QRectF box(ringRoom, above, width() - 2 * ringRoom, height() - above);
    edit->setGeometry(box.marginsRemoved(fieldPadding).toRect());
    if (corner)
        corner->setGeometry(int(width() - 4 - ringRoom - 28), 14, 28, 28);
}

void NoteArea::resizeEvent(QResizeEvent *e)
{
    place();
    if (e->size().width() != e->oldSize().width() || !e->oldSize().isValid()) {
        update();
        return;
    }
    // The foot's round corners and the ring around them, where they stood and stand.
    const int from = std::min(e->size().height(), e->oldSize().height());
    const int to = std::max(e->size().height(), e->oldSize().height());
    const int corner = 14 + int(std::ceil(ringRoom)) + 2;
    update(QRect(0, from - corner, width(), to - from + corner));
}

bool NoteArea::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == edit && FieldEditing::splitCommit(edit, e))
        return true;
    if (watched == edit && e->type() == QEvent::InputMethod && model)
        model->setPreedit(static_cast<QInputMethodEvent *>(e)->preeditString());
    if (watched == edit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        ring.set(e->type() == QEvent::FocusIn ? 1 : 0);
    return QWidget::eventFilter(watched, e);
}

void NoteArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    InkBox b;
    b.fill = noteFill;
    b.width = 0;
    b.radius = 14;
    const double r = ring.value();
    if (r > 0) {
        QColor c = palette::yellow;
        c.setAlphaF(float(r));
        b.shadow = BoxShadow{c, {0, 0}, 0, 2};
    }
    b.paint(p, QRectF(ringRoom, above, width() - 2 * ringRoom, height() - above));
}

CornerButton::CornerButton(const QString &iconPath, const QString &tip, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), path(iconPath)
{
    setKeepsOtherButtons(true);
    setToolTip(tip);
    setAccessibleName(tip);
    setFixedSize(28, 28);
}

void CornerButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(hoverFill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QString svg = strokeIconSvg(QStringLiteral("<path d=\"%1\"/>").arg(path), 2.2, hovered() ? palette::white : hintColor);
    p.drawPixmap(QPointF(6, 6), svgPixmap(svg, QSizeF(16, 16), devicePixelRatioF()));
}

namespace {

// An outlined button whose border lights up under the pointer.
class Ghost : public Clickable
{
public:
    Ghost(QWidget *child, std::function<void()> onTap, QMarginsF padding) : Clickable(std::move(onTap))
    {
        setKeepsOtherButtons(true);
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(padding.toMargins());
        l->addWidget(child, 0, Qt::AlignCenter);
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(38);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(hovered() ? palette::white : palette::muted, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
    }
};

} // namespace

TextLabel *noteHint(const QString &text, const QColor &color)
{
    auto *l = new TextLabel(text, t(13, 400, color));
    l->setOptions({Qt::AlignLeft | Qt::AlignTop, 0, true});
    l->setContentsMargins(0, 8, 0, 0);
    return l;
}

QWidget *smallButton(const QString &label, std::function<void()> onTap, const QString &shortcut)
{
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    l->addWidget(new TextLabel(label, t(14, 800, palette::ink)), 0, Qt::AlignVCenter);
    l->addWidget(new Kbd(shortcut), 0, Qt::AlignVCenter);
    auto *key = new Press(row, std::move(onTap));
    key->setFill(palette::yellow);
    key->setDropColor(palette::ink);
    key->setRadius(12);
    key->setDepth(3);
    key->setLift(1);
    key->setBoxHeight(38);
    key->setPadding(QMarginsF(14, 0, 14, 0));
    key->setAccessibleName(label);
    return hug(key);
}

QWidget *undoButton(std::function<void()> onTap)
{
    auto *icon = new StrokeIcon(QStringLiteral("<path d=\"M9 14 4 9l5-5\"/><path d=\"M4 9h10.5a5.5 5.5 0 0 1 0 11H11\"/>"),
                                18, 2.5, palette::white);
    auto *box = new QWidget;
    box->setFixedWidth(34);
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(icon, 0, Qt::AlignCenter);
    auto *ghost = new Ghost(box, std::move(onTap), QMarginsF());
    ghost->setToolTip(l10n().noteDiscard());
    ghost->setAccessibleName(l10n().noteDiscard());
    return hug(ghost);
}

QWidget *hug(QWidget *child)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(child);
    l->addStretch(1);
    return w;
}

namespace {

// Lays out `w` and what holds it now rather than one holder a turn of the
// loop later: a frame of the keys growing in then paints the card once, as
// it ends up, not once for each holder's layout on the way there.
void settleLayoutsAbove(QWidget *w)
{
    for (; w && !w->isWindow(); w = w->parentWidget()) {
        QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
    }
}

} // namespace

TextNote::TextNote(Parts p, QWidget *parent) : QWidget(parent), parts(std::move(p)), keysHeight(0, 220, cubicCurve(0.33, 1, 0.68, 1))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    noteArea = new NoteArea(parts.controller, 7, parts.hint, parts.onChanged,
                            new CornerButton(QStringLiteral("M14 4h6v6M10 20H4v-6M20 4l-7 7M4 20l7-7"),
                                             l10n().noteEnlarge(), [this] { enlarge(); }));
    noteArea->field()->setAccessibleName(parts.title.isEmpty() ? l10n().noteEditAsText() : parts.title);
    col->addWidget(noteArea);
    keys = new QWidget;
    keys->setMaximumHeight(0);
    // Growing in, the keys stand still and more of them shows: only that is painted.
    keys->setAttribute(Qt::WA_StaticContents);
    col->addWidget(keys);
    col->addWidget(noteHint(parts.help));
    keysHeight.setOnTick([this] {
        keys->setMaximumHeight(int(std::ceil(keysHeight.value())));
        // Folded away, the keys are no stops for Tab.
        if (!parts.pending && !keysHeight.isRunning())
            keys->hide();
        // What holds the note measures it anew before any layout runs: one
        // that holds it to a room takes lines from the field first, or the
        // layouts grow the card by the keys and shrink it back in one frame,
        // moving (and painting) all of it twice.
        updateGeometry();
        if (onKeysFrame)
            onKeysFrame();
        settleLayoutsAbove(this);
    });
    // Made with the note, hidden until a draft waits: the first key then
    // only shows them, as it starts them growing in.
    fillKeys(keys, true, parts.onSave);
    keys->setVisible(parts.pending);
    keysHeight.jump(parts.pending ? keys->sizeHint().height() : 0);
    keys->setMaximumHeight(int(keysHeight.value()));
}

void TextNote::fillKeys(QWidget *slot, bool show, const std::function<void()> &onSave)
{
    delete slot->layout();
    for (QWidget *w : slot->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->deleteLater();
    }
    auto *l = new QVBoxLayout(slot);
    l->setContentsMargins(0, show ? 12 : 0, 0, 0);
    if (show) {
        auto *wrap = new Wrap(8, 8);
        wrap->setAttribute(Qt::WA_StaticContents);
        wrap->addWidget(smallButton(parts.saveLabel, onSave, QStringLiteral("Ctrl+↵")));
        wrap->addWidget(undoButton(parts.onDiscard));
        l->addWidget(wrap);
        wrap->show();
    }
}

void TextNote::setPending(bool on)
{
    if (on == parts.pending)
        return;
    parts.pending = on;
    if (on)
        keys->show();
    // A key pressed from the keyboard folds away with its row: the caret
    // takes the focus back, where the typing goes on.
    if (QWidget *f = QApplication::focusWidget(); !on && f && keys->isAncestorOf(f))
        noteArea->field()->setFocus(Qt::OtherFocusReason);
    keysHeight.set(on ? keys->sizeHint().height() : 0);
}

LargeNote *TextNote::enlarge()
{
    QWidget *w = window();
    const bool isCompact = compact(w);
    if (isCompact)
        setEnlarged(true);
    auto *large = new LargeNote(this, isCompact, w);
    large->show();
    large->raise();
    return large;
}

LargeNote::LargeNote(TextNote *n, bool compactMode, QWidget *window)
    : QWidget(window), note(n), compactWindow(compactMode)
{
    setGeometry(window->rect());
    const TextNote::Parts &parts = n->fields();
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new TextLabel(l10n().noteEditAsText(), t(14, 800, palette::yellow).withSpacing(1.0)));
    noteArea = new NoteArea(parts.controller, 16, parts.hint, parts.onChanged,
                            new CornerButton(QStringLiteral("M4 14h6v6M20 10h-6V4M14 10l7-7M10 14l-7 7"),
                                             l10n().noteShrink(), [this] { close(); }));
    noteArea->field()->setAccessibleName(parts.title.isEmpty() ? l10n().noteEditAsText() : parts.title);
    noteArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    col->addWidget(noteArea, 1);
    keys = new QWidget;
    col->addWidget(keys);
    col->addWidget(noteHint(parts.help));
    auto *sticker = new Sticker(content);
    sticker->setFill(palette::ink);
    sticker->setDropColor(palette::yellow);
    sticker->setBorder(palette::ink);
    sticker->setRadius(24);
    sticker->setDrop(6);
    sticker->setOutlineWidth(0);
    sticker->setPadding(compactWindow ? QMarginsF(18, 18, 18, 16) : QMarginsF(24, 20, 24, 20));
    card = sticker;
    card->setParent(this);
    inside = new CardInside(sticker);
    inside->lower();
    shield = new CardInside(window);
    noteArea->field()->installEventFilter(this);
    window->installEventFilter(this);
    // Nothing is left to edit once the note goes (its page went).
    connect(n, &QObject::destroyed, this, [this] { close(); });
    if (parts.controller)
        connect(parts.controller, &Notifier::changed, this, [this] { refreshKeys(); });
    refreshKeys();
    place();
    QPointer<NoteArea> area = noteArea;
    QTimer::singleShot(0, this, [area] {
        if (area)
            area->field()->setFocus(Qt::OtherFocusReason);
    });
}

LargeNote::~LargeNote()
{
    delete shield.data();
    if (compactWindow)
        setEnlarged(false);
}

void LargeNote::refreshKeys()
{
    if (!note)
        return;
    const bool show = note->fields().canSave && note->fields().canSave();
    if (show == keysShown)
        return;
    keysShown = show;
    // This can run inside a tap on one of these keys (discarding changes the
    // text): they are released once that event has been handled.
    delete keys->layout();
    for (QWidget *w : keys->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->deleteLater();
    }
    auto *l = new QVBoxLayout(keys);
    l->setContentsMargins(0, show ? 12 : 0, 0, 0);
    if (show) {
        QPointer<LargeNote> self(this);
        auto *wrap = new Wrap(8, 8);
        l->addWidget(wrap);
        wrap->show();
        wrap->addWidget(smallButton(note->fields().saveLabel, [self] {
            if (!self || !self->note)
                return;
            if (self->note->fields().onSave)
                self->note->fields().onSave();
            self->close();
        }, QStringLiteral("Ctrl+↵")));
        wrap->addWidget(undoButton(note->fields().onDiscard));
    }
    place();
}

void LargeNote::place()
{
    const QRectF area = QRectF(rect());
    if (compactWindow) {
        const double w = std::min(480.0, area.width() - 24);
        card->setGeometry(QRectF((area.width() - w) / 2, 12, w, area.height() - 24).toRect());
    } else {
        const double w = std::min(760.0, area.width() - 48);
        const double natural = card->heightForWidth(int(w));
        const double h = std::min({natural, area.height() * 0.85, area.height() - 48});
        card->setGeometry(QRectF((area.width() - w) / 2, (area.height() - h) / 2, w, h).toRect());
    }
    auto *sticker = static_cast<Sticker *>(card);
    static_cast<CardInside *>(inside)->cover(sticker, palette::ink);
    if (shield)
        static_cast<CardInside *>(shield.data())->cover(sticker, palette::ink);
}

void LargeNote::showEvent(QShowEvent *)
{
    if (shield) {
        shield->show();
        shield->stackUnder(this);
    }
}

void LargeNote::hideEvent(QHideEvent *)
{
    if (shield)
        shield->hide();
}

void LargeNote::resizeEvent(QResizeEvent *) { place(); }

void LargeNote::paintEvent(QPaintEvent *)
{
    if (compactWindow)
        return;
    QPainter p(this);
    QColor barrier = palette::ink;
    barrier.setAlphaF(0.45f);
    p.fillRect(rect(), barrier);
}

void LargeNote::keyPressEvent(QKeyEvent *e)
{
    // The editor lies over the whole window, outside the page that opened it:
    // keys with Control that nothing in it takes go on from its note, as from
    // inside the note's sheet, so that the window's shortcuts work here too.
    if (passControlKey(e, note))
        return;
    QWidget::keyPressEvent(e);
}

void LargeNote::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    if (!card->geometry().contains(e->position().toPoint()))
        close();
}

bool LargeNote::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == parentWidget() && e->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        return false;
    }
    if (watched != noteArea->field())
        return false;
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride)
        return false;
    auto *k = static_cast<QKeyEvent *>(e);
    const HighlightController *c = noteArea->controller();
    const bool canSave = note && note->fields().canSave && note->fields().canSave();
    const LargeNoteKey action = largeNoteKey(QEvent::KeyPress, k->key(), k->modifiers(), c && composing(*c), canSave);
    if (e->type() == QEvent::ShortcutOverride) {
        // Keep the window's shortcuts from taking the editor's own keys.
        if (action != LargeNoteKey::pass)
            e->accept();
        return false;
    }
    switch (action) {
    case LargeNoteKey::pass:
        return false;
    case LargeNoteKey::swallow:
        return true;
    case LargeNoteKey::save:
        if (note && note->fields().onSave)
            note->fields().onSave();
        close();
        return true;
    case LargeNoteKey::close:
        close();
        return true;
    }
    return false;
}

void LargeNote::close()
{
    if (closing)
        return;
    closing = true;
    if (compactWindow)
        setEnlarged(false);
    hide();
    // Released after the event that closed it has been handled.
    deleteLater();
}

} // namespace ovrin
