#include "kit/text/note_field.h"

#include "kit/accessibility.h"
#include "kit/kit_accessibility.h"
#include "kit/text/idle_slices.h"
#include "kit/text/text_menu.h"
#include "kit/vertical_scroll.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTextOption>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace ovrin {

namespace {
// Idle layout runs in slices this long, so that a key waits at most that.
constexpr int idleSliceMs = 2;

// What a drop brings in: its plain text alone, typed at the caret, never a
// rich text with fonts and paragraph formats of its own.
QString droppedText(const QMimeData *source)
{
    return source && source->hasText() ? source->text() : QString();
}

} // namespace

NoteField::NoteField(QWidget *parent, Clock &clock)
    : QWidget(parent), current(TextValue::caret({}, 0)), history(clock),
      editing(history,
              [this]() -> const ChunkedLayout & {
                  layOut();
                  return layout;
              }),
      pointer(*this, editing, [this]() -> EditedText * { return this; }, clock),
      autoScroll(clock.timer([this] { scrollWhileHeld(); }))
{
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_StaticContents);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    // Read as Qt's own fields are: its text, caret and selection.
    installKitAccessibility();
    blink.setInterval(QApplication::cursorFlashTime() > 0 ? QApplication::cursorFlashTime() / 2 : 530);
    connect(&blink, &QTimer::timeout, this, [this] {
        caretOn = !caretOn;
        update(cursorRect().adjusted(-2, -2, 2, 2));
    });
}

NoteField::~NoteField() = default;

void NoteField::setLook(const Look &look)
{
    style = look;
    setFont(look.font);
    setAttribute(Qt::WA_OpaquePaintEvent, look.background.isValid() && look.background.alpha() == 255);
    layout.restyle();
    measuring.restyle();
    update();
}

void NoteField::setColours(ChunkedLayout::Colours colours)
{
    layout.setColours(colours);
    measuring.setColours(std::move(colours));
    update();
}

void NoteField::recolour()
{
    layout.restyle();
    measuring.restyle();
    update();
}

void NoteField::setPlaceholderText(const QString &text)
{
    placeholder = text;
    if (current.text.isEmpty())
        update();
}

void NoteField::setPlainText(const QString &text)
{
    history.clear();
    setValue(TextValue::caret(text, 0));
}

void NoteField::followText(const QString &text, const std::vector<TextSplice> &changes)
{
    history.follow(changes);
    TextValue next = TextValue::caret(text, 0);
    if (current.valid()) {
        next.base = TextValue::whole(text, placeAfter(changes, current.base));
        next.extent = TextValue::whole(text, placeAfter(changes, current.extent));
    }
    setValue(next);
}

QString NoteField::committedText() const
{
    if (!current.composing())
        return current.text;
    return current.text.left(current.composeStart) + current.text.mid(current.composeEnd);
}

int NoteField::caret() const
{
    return current.valid() ? current.extent : int(current.text.size());
}

void NoteField::setCaret(int at)
{
    select(at, at);
}

void NoteField::select(int base, int extent)
{
    setSelection(base, extent);
}

void NoteField::setValue(const TextValue &v)
{
    if (v == current)
        return;
    const bool textChanged = v.text != current.text;
    // An input method that commits what it composed may leave the text as it
    // was: what changed is which of it is text yet, and owners must hear of it.
    const bool edited = textChanged || v.composeStart != current.composeStart || v.composeEnd != current.composeEnd;
    const TextValue before = current;
    const int linesBefore = layout.lineCount();
    const QRect caretBefore = hasFocus() ? cursorRect() : QRect();
    current = v;
    layOut();
    update(changedBand(before, edited, linesBefore) | caretBefore);
    // As desktop fields do, a caret put anywhere is scrolled into view:
    // before the owners hear of the edit, as what they change in the window
    // (a page behind turning busy) keeps the lines from being moved.
    revealCaret();
    if (readerListens()) {
        const std::optional<TextSplice> splice = editing.spliceBetween(before.text, current.text);
        tellReader(this, readerChange(before, current, splice ? &*splice : nullptr));
    }
    if (edited && onTextChanged)
        onTextChanged();
    if (hasFocus())
        restartBlink();
    if (onCaretMoved)
        onCaretMoved();
}

QRect NoteField::changedBand(const TextValue &before, bool textChanged, int linesBefore) const
{
    // Only what changed is painted again: beneath a note's text lie its
    // shapes, costly to fill across a tall note on every key.
    const int n = int(current.text.size());
    const auto start = [n](const TextValue &t) { return std::clamp(t.valid() ? t.start() : n, 0, n); };
    const auto end = [n](const TextValue &t) { return std::clamp(t.valid() ? t.end() : n, 0, n); };
    if (!textChanged) {
        const ChunkedLayout::Line first = layout.lineForTextPosition(std::min(start(before), start(current)));
        const ChunkedLayout::Line last = layout.lineForTextPosition(std::max(end(before), end(current)));
        return lineBand(first.isValid() ? first.index : 0, last.isValid() ? last.index : 0);
    }
    auto [top, bottom] = layout.changedLines(linesBefore);
    for (const int at : {start(current), end(current)})
        if (const ChunkedLayout::Line l = layout.lineForTextPosition(at); l.isValid()) {
            top = std::min(top, l.index);
            bottom = std::max(bottom, l.index);
        }
    QRect band = lineBand(top, bottom);
    // A selection that the edit replaced may have stood anywhere below; so
    // did lines that are gone.
    if (!before.collapsed() || layout.lineCount() < linesBefore)
        band.setBottom(std::max(band.bottom(), height()));
    return band;
}

void NoteField::layOut()
{
    layOutAt(width());
}

void NoteField::layOutAt(double width)
{
    // Unchanged text at an unchanged width keeps its layout.
    const bool composingNow = current.composing();
    layout.update(current.text, style.font, std::max(1.0, width), style.lineHeight,
                  composingNow ? current.composeStart : -1, composingNow ? current.composeEnd : -1,
                  editing.spliceBetween(layout.text(), current.text));
    if (layout.pending())
        moreLater();
}

QRect NoteField::lineBand(int first, int last) const
{
    const double top = first * style.lineHeight - scroll;
    const double bottom = (last + 1) * style.lineHeight - scroll;
    // The caret stands a little left of the text's first column.
    const double left = -style.caretWidth - 2;
    return QRectF(left, top, width() - left, bottom - top).toAlignedRect().adjusted(0, -1, 0, 1);
}

int NoteField::lineCount() const
{
    return std::max(1, layout.lineCount());
}

double NoteField::contentHeight(double width)
{
    if (int(std::max(1.0, width)) != std::max(1, this->width())) {
        const bool composingNow = current.composing();
        measuring.update(current.text, style.font, std::max(1.0, width), style.lineHeight,
                         composingNow ? current.composeStart : -1, composingNow ? current.composeEnd : -1,
                         editing.spliceBetween(measuring.text(), current.text));
        return std::max(1, measuring.lineCount()) * style.lineHeight;
    }
    layOutAt(width);
    countedLines = lineCount();
    return countedLines * style.lineHeight;
}

void NoteField::moreLater()
{
    IdleSlices::instance().request(this, [this] { layOutMore(); });
}

void NoteField::layOutMore()
{
    layOut();
    // What the view shows stays where it is while lines above it are counted anew.
    const int anchor = scroll > 0 ? layout.line(int(scroll / style.lineHeight)).textStart() : -1;
    const double within = scroll > 0 ? std::fmod(scroll, style.lineHeight) : 0;
    const bool left = layout.layOutMore(idleSliceMs);
    if (anchor >= 0) {
        // The lines shown are the same lines, so nothing is painted again.
        const ChunkedLayout::Line l = layout.lineForTextPosition(anchor);
        if (l.isValid())
            scroll = std::clamp(l.index * style.lineHeight + within, 0.0, maxScroll());
    }
    // A line run on into a chunk that was drawn moves what that chunk shows.
    if (const int from = layout.relaidFrom(); from >= 0) {
        const ChunkedLayout::Line l = layout.lineForTextPosition(from);
        QRect band = lineBand(l.isValid() ? l.index : 0, l.isValid() ? l.index : 0);
        band.setBottom(std::max(band.bottom(), height()));
        update(band);
    }
    if (left) {
        moreLater();
        return;
    }
    if (lineCount() != countedLines && onContentHeightChanged)
        onContentHeightChanged();
}

double NoteField::maxScroll() const
{
    return std::max(0.0, lineCount() * style.lineHeight - height());
}

void NoteField::setScroll(double y)
{
    const double to = std::clamp(y, 0.0, maxScroll());
    if (to == scroll)
        return;
    const double by = scroll - to;
    scroll = to;
    // The lines that stay in view are moved, not drawn again (a field held
    // to a room shrinks under a draft's keys and scrolls to keep its caret on
    // every frame): only a whole number of device pixels moves them exactly.
    const qreal dpr = devicePixelRatioF();
    if (by == std::round(by) && std::abs(by) < height() && dpr == std::floor(dpr))
        QWidget::scroll(0, int(by));
    else
        update();
}

QRect NoteField::cursorRect() const
{
    const int at = std::clamp(caret(), 0, int(current.text.size()));
    const ChunkedLayout::Line l = layout.lineForTextPosition(at);
    const double h = l.isValid() ? l.ascent() + l.descent() : QFontMetricsF(style.font).height();
    const double height = std::max(h, style.caretHeight);
    if (!l.isValid())
        return QRectF(0, (style.lineHeight - height) / 2 - scroll, style.caretWidth, height).toAlignedRect();
    // The x costs the line's shaping: it is kept while the line's chunk keeps its layout.
    if (caretPlace.at != at - l.offset || caretPlace.layoutSerial != l.layoutSerial)
        caretPlace = {at - l.offset, l.layoutSerial, l.cursorToX(at)};
    const double top = l.index * style.lineHeight + (style.lineHeight - height) / 2 - scroll;
    return QRectF(caretPlace.x, top, style.caretWidth, height).toAlignedRect();
}

void NoteField::revealCaret()
{
    if (maxScroll() <= 0) {
        setScroll(0);
        return;
    }
    const ChunkedLayout::Line l = layout.lineForTextPosition(std::clamp(caret(), 0, int(current.text.size())));
    const double top = l.isValid() ? l.index * style.lineHeight : 0;
    if (top < scroll)
        setScroll(top);
    else if (top + style.lineHeight > scroll + height())
        setScroll(top + style.lineHeight - height());
}

void NoteField::readerReplace(int from, int to, const QString &text)
{
    select(from, to);
    editing.replaceSelection(*this, text);
}

QRect NoteField::readerCharacterRect(int at) const
{
    const ChunkedLayout::Line l = layout.lineForTextPosition(at);
    if (!l.isValid())
        return {};
    const bool inLine = at < l.textStart() + l.textLength();
    const double x = l.cursorToX(at);
    const double right = inLine ? l.cursorToX(at + 1) : x + 1;
    const double top = l.index * style.lineHeight - scroll;
    return QRectF(std::min(x, right), top, std::max(1.0, std::abs(right - x)), style.lineHeight).toAlignedRect();
}

int NoteField::readerOffsetAt(const QPoint &point) const
{
    return const_cast<NoteField *>(this)->offsetAt(point);
}

int NoteField::offsetAt(const QPointF &point)
{
    layOut();
    const int index = std::clamp(int(std::floor((point.y() + scroll) / style.lineHeight)), 0, lineCount() - 1);
    const ChunkedLayout::Line l = layout.line(index);
    return l.isValid() ? l.xToCursor(point.x()) : 0;
}

void NoteField::moveLines(int lines, bool extend)
{
    layOut();
    const int at = std::clamp(caret(), 0, int(current.text.size()));
    const ChunkedLayout::Line l = layout.lineForTextPosition(at);
    if (!l.isValid())
        return;
    if (goalX < 0)
        goalX = l.cursorToX(at);
    const double keep = goalX;
    const int target = l.index + lines;
    int to;
    if (target < 0)
        to = 0;
    else if (target >= lineCount())
        to = int(current.text.size());
    else
        to = layout.line(target).xToCursor(keep);
    editing.moveCaret(*this, to, extend);
    goalX = keep;
}

bool NoteField::event(QEvent *e)
{
    // Tab is text here, not a move to the next field.
    if (FieldEditing::isTab(e)) {
        keyPressEvent(static_cast<QKeyEvent *>(e));
        return true;
    }
    return QWidget::event(e);
}

void NoteField::keyPressEvent(QKeyEvent *e)
{
    const bool mod = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool upDown = e->key() == Qt::Key_Up || e->key() == Qt::Key_Down || e->key() == Qt::Key_PageUp
                        || e->key() == Qt::Key_PageDown;
    if (!upDown)
        goalX = -1;
    if (current.composing()) {
        FieldEditing::composingKey(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Enter is the owner's (save).
        if (mod) {
            e->ignore();
            return;
        }
        editing.replaceSelection(*this, QStringLiteral("\n"), true);
        e->accept();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Tab is text; Ctrl+Tab and Ctrl+Shift+Tab leave the field, as in
        // every multi-line field of the platform.
        if (e->modifiers() & Qt::ControlModifier) {
            focusNextPrevChild(e->key() == Qt::Key_Tab && !shift);
            e->accept();
            return;
        }
        if (mod) {
            e->ignore();
            return;
        }
        if (e->key() == Qt::Key_Tab)
            editing.replaceSelection(*this, QStringLiteral("\t"), true);
        e->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (mod) {
            e->ignore();
            return;
        }
        moveLines(e->key() == Qt::Key_Up ? -1 : 1, shift);
        FieldEditing::offerSelection(current);
        e->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int shown = std::max(1, visibleRegion().boundingRect().height());
        const int page = std::max(1, int(shown / style.lineHeight) - 1);
        moveLines(e->key() == Qt::Key_PageUp ? -page : page, shift);
        FieldEditing::offerSelection(current);
        e->accept();
        return;
    }
    default: break;
    }
    editing.key(*this, e);
}

void NoteField::inputMethodEvent(QInputMethodEvent *e)
{
    editing.inputMethod(*this, e);
}

QVariant NoteField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return QRectF(cursorRect());
    case Qt::ImFont: return style.font;
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImHints: return FieldEditing::query(current, query);
    default: return QWidget::inputMethodQuery(query);
    }
}

void NoteField::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton && e->button() != Qt::MiddleButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    goalX = -1;
    heldAt = e->globalPosition();
    pointer.press(e, offsetAt(e->position()));
    e->accept();
}

QRect NoteField::shownRect() const
{
    const QRect shown = visibleRegion().boundingRect();
    return shown.isEmpty() ? rect() : shown;
}

void NoteField::mouseMoveEvent(QMouseEvent *e)
{
    heldAt = e->globalPosition();
    const QRect shown = shownRect();
    // A drag selection stops at the edge of what is shown; held past it, the
    // text scrolls on its own.
    QPointF at = e->position();
    at.setY(std::clamp(at.y(), double(shown.top()), double(shown.bottom())));
    // A move may start a drag of the selection, whose event loop may close the field.
    const QPointer<NoteField> alive(this);
    const bool gesture = pointer.move(e, offsetAt(at));
    if (!alive)
        return;
    if (!gesture || !pointer.selecting() || shown.contains(e->position().toPoint()))
        autoScroll->stop();
    else if (!autoScroll->isActive())
        autoScroll->start(100);
}

void NoteField::scrollWhileHeld()
{
    if (!pointer.selecting())
        return;
    QRect shown = shownRect();
    QPoint at = mapFromGlobal(heldAt).toPoint();
    const int outY = std::max(at.y() - shown.bottom(), shown.top() - at.y());
    const int outX = std::max(at.x() - shown.right(), shown.left() - at.x());
    const int out = std::max(outX, outY);
    if (out <= 0)
        return;
    // As Qt's own fields pace it: every 100 ms just past the edge, faster farther out.
    const int pace = std::max(out, 7);
    // Far out that reaches 0 ms, and a timer restarted at 0 from its own firing never lets the loop paint.
    autoScroll->start(std::max(1, 4900 / (pace * pace)));
    const int step = at.y() < shown.center().y() ? -1 : 1;
    if (outY > 0 && maxScroll() > 0) {
        setScroll(scroll + step * style.lineHeight);
    } else if (QScrollArea *page = outY > 0 ? scrollerOf(this) : nullptr) {
        // A field that grows with its text shows more of it only as the page
        // that holds it scrolls: the page goes a line a step, as the field would.
        QScrollBar *bar = page->verticalScrollBar();
        bar->setValue(bar->value() + step * int(std::ceil(style.lineHeight)));
        shown = shownRect();
        at = mapFromGlobal(heldAt).toPoint();
    }
    pointer.extendTo(offsetAt(QPointF(at.x(), std::clamp(at.y(), shown.top(), shown.bottom()))));
}

void NoteField::mouseReleaseEvent(QMouseEvent *e)
{
    autoScroll->stop();
    pointer.release(e, offsetAt(e->position()));
}

void NoteField::mouseDoubleClickEvent(QMouseEvent *e)
{
    pointer.doubleClick(e, offsetAt(e->position()));
}

void NoteField::contextMenuEvent(QContextMenuEvent *e)
{
    const TextMenu menu(this, [this]() -> EditedText * { return this; }, editing);
    if (e->reason() == QContextMenuEvent::Mouse) {
        setFocus(Qt::MouseFocusReason);
        goalX = -1;
        menu.pointAt(offsetAt(e->pos()));
    }
    menu.popup(e->globalPos());
    e->accept();
}

void NoteField::wheelEvent(QWheelEvent *e)
{
    // Only a text taller than the field scrolls here; otherwise the page does.
    const double before = scroll;
    if (maxScroll() > 0) {
        const QPoint pixels = e->pixelDelta();
        const double dy = !pixels.isNull() ? pixels.y() : e->angleDelta().y() / 120.0 * 3 * style.lineHeight;
        setScroll(scroll - dy);
    }
    if (scroll == before)
        e->ignore();
    else
        e->accept();
}

void NoteField::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    restartBlink();
    update();
    prepareEdits();
}

void NoteField::prepareEdits()
{
    if (current.text.size() < FieldEditing::reusedFromChars)
        return;
    IdleSlices::instance().request(&preparing, [this] {
        if (hasFocus() && editing.prepare(current.text.size()))
            prepareEdits();
    });
}

void NoteField::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    blink.stop();
    // A context menu or another window keeps the gesture; the drag it may be is the platform's.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason) {
        pointer.cancel();
        autoScroll->stop();
    }
    update();
}

void NoteField::resizeEvent(QResizeEvent *e)
{
    layOut();
    // Only a new width lays the lines out anew; a new height shows more or
    // fewer of the same lines, which stand where they stood.
    if (e->size().width() != e->oldSize().width())
        update();
    setScroll(scroll);
    revealCaret();
}

void NoteField::dragEnterEvent(QDragEnterEvent *e)
{
    if (!droppedText(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void NoteField::dragMoveEvent(QDragMoveEvent *e)
{
    if (droppedText(e->mimeData()).isEmpty())
        return;
    dropAt = offsetAt(e->position());
    e->acceptProposedAction();
}

void NoteField::dropEvent(QDropEvent *e)
{
    const QString text = droppedText(e->mimeData());
    if (text.isEmpty())
        return;
    setFocus(Qt::MouseFocusReason);
    // A drag of this field's own selection moves it, as one step.
    if (e->source() == this && e->dropAction() == Qt::MoveAction && FieldEditing::hasSelection(current)) {
        editing.moveSelection(*this, offsetAt(e->position()));
    } else {
        editing.moveCaret(*this, offsetAt(e->position()), false);
        editing.replaceSelection(*this, text);
    }
    dropAt = -1;
    e->acceptProposedAction();
}

void NoteField::restartBlink()
{
    caretOn = true;
    blink.start();
}

void NoteField::paintEvent(QPaintEvent *e)
{
    layOut();
    QPainter p(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        p.fillRect(e->rect(), style.background);
    if (current.text.isEmpty() && !placeholder.isEmpty()) {
        p.setFont(style.font);
        p.setPen(style.placeholder);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        // The hint's own line breaks break its lines, as the text's do.
        QTextLayout hint(QString(placeholder).replace(u'\n', QChar::LineSeparator), style.font);
        hint.setTextOption(option);
        hint.beginLayout();
        const double baseline = ChunkedLayout::baselineIn(style.font, style.lineHeight);
        for (int n = 0;; ++n) {
            QTextLine l = hint.createLine();
            if (!l.isValid())
                break;
            l.setLineWidth(width());
            l.setPosition(QPointF(0, n * style.lineHeight + baseline - l.ascent()));
        }
        hint.endLayout();
        hint.draw(&p, QPointF(0, -scroll));
    }
    // The input method's clauses, and the selection: in the inactive colour
    // while the field has no focus, as desktop fields keep it shown.
    QList<QTextLayout::FormatRange> selections = editing.composeFormats(current);
    if (current.valid() && !current.collapsed()) {
        QTextLayout::FormatRange sel;
        sel.start = current.start();
        sel.length = current.end() - current.start();
        const QColor inactive = style.inactiveSelection.isValid() ? style.inactiveSelection : style.selection;
        sel.format.setBackground(hasFocus() ? style.selection : inactive);
        sel.format.setForeground(style.selectedText);
        selections.append(sel);
    }
    p.setPen(style.text);
    const QRectF clip = QRectF(e->rect());
    layout.draw(&p, QPointF(0, -scroll), selections, clip);
    // Chunks laid out to be drawn may hold other than the lines counted.
    if (lineCount() != countedLines)
        moreLater();
    if (hasFocus() && caretOn && (!current.valid() || current.collapsed()) && editing.composeCaretShown(current))
        p.fillRect(cursorRect(), style.caret);
}

} // namespace ovrin
