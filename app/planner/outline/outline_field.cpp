/*
 * Turns a key event into the outline's KeyPress, and draws and edits one outline row as the
 * RowField widget. A RowField is attached to an OutlineRow (`shown`) and reads its TextValue.
 * apply() takes the row's Inputs and restyles only when the parts that change the look differ.
 * layOut() lays the text into a ChunkedLayout at the current width, goes on in idle slices when
 * the text is long, and keeps the heights measured at recent widths. Keys go first to
 * OutlineState::key and then to FieldEditing, mouse input goes through `pointer`, and pastes of
 * whole rows go through OutlineEdits. After detach(), `shown` is null and the handlers that check
 * it do little or nothing.
 */
#include "planner/outline/outline_field.h"

#include "kit/kit_accessibility.h"
#include "kit/pictures/check_mark.h"
#include "kit/reveal.h"
#include "kit/text/idle_slices.h"
#include "kit/text/text_menu.h"
#include "l10n/l10n.h"
#include "planner/outline/outline_edits.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QMimeData>
#include <QPainterPath>
#include <QResizeEvent>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <climits>
#include <cmath>
#include <tuple>

namespace ovrin {

namespace {

// Taken off the text width on every row, on top of the look's right padding.
constexpr double asleepRightPadding = 3;
// How far the check box's drop, turn and ink reach past its square.
constexpr double markReach = 8;

// A rectangle path whose top corners are rounded by `top` and bottom corners by `bottom`. Each
// corner is a quadratic curve with the corner point as its control, so a radius of 0 gives a
// square corner.
QPainterPath cornered(const QRectF &r, double top, double bottom)
{
    QPainterPath path;
    path.moveTo(r.left() + top, r.top());
    path.lineTo(r.right() - top, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + top);
    path.lineTo(r.right(), r.bottom() - bottom);
    path.quadTo(r.right(), r.bottom(), r.right() - bottom, r.bottom());
    path.lineTo(r.left() + bottom, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bottom);
    path.lineTo(r.left(), r.top() + top);
    path.quadTo(r.left(), r.top(), r.left() + top, r.top());
    path.closeSubpath();
    return path;
}

} // namespace

// Ctrl and Meta both count as `mod`, so one binding serves each platform's shortcut modifier. Keys
// not listed below keep KeyPress's default key.
KeyPress keyPress(const QKeyEvent *e)
{
    using Key = KeyPress::Key;
    KeyPress k;
    const auto mods = e->modifiers();
    k.mod = mods & (Qt::ControlModifier | Qt::MetaModifier);
    k.shift = mods & Qt::ShiftModifier;
    k.release = e->type() == QEvent::KeyRelease;
    // The platform's other keys for cut, copy and paste (Shift+Delete,
    // Ctrl+Insert, Shift+Insert) are the letters' keys.
    if (e->key() != Qt::Key_X && e->key() != Qt::Key_C && e->key() != Qt::Key_V) {
        // Checked only for keys other than X, C and V, so Ctrl+C keeps its own shift state. A
        // standard match returns with mod set and shift cleared, or Shift+Insert would read as
        // Shift+V.
        const std::pair<QKeySequence::StandardKey, Key> standard[] = {
            {QKeySequence::Cut, Key::x}, {QKeySequence::Copy, Key::c}, {QKeySequence::Paste, Key::v}};
        for (const auto &[sequence, key] : standard)
            if (e->matches(sequence)) {
                k.key = key;
                k.mod = true;
                k.shift = false;
                return k;
            }
    }
    switch (e->key()) {
    case Qt::Key_A: k.key = Key::a; break;
    case Qt::Key_C: k.key = Key::c; break;
    case Qt::Key_V: k.key = Key::v; break;
    case Qt::Key_X: k.key = Key::x; break;
    case Qt::Key_Z: k.key = Key::z; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: k.key = Key::enter; break;
    case Qt::Key_Tab: k.key = Key::tab; break;
    // Shift+Tab arrives as Backtab and is turned back into tab with shift, so the outline sees one
    // key.
    case Qt::Key_Backtab: k.key = Key::tab; k.shift = true; break;
    // With Alt alone they edit nothing, as in Qt's fields.
    case Qt::Key_Backspace: k.key = (mods & Qt::AltModifier) && !k.mod ? Key::other : Key::backspace; break;
    case Qt::Key_Delete: k.key = (mods & Qt::AltModifier) && !k.mod ? Key::other : Key::del; break;
    case Qt::Key_Escape: k.key = Key::escape; break;
    case Qt::Key_Up: k.key = Key::up; break;
    case Qt::Key_Down: k.key = Key::down; break;
    default: break;
    }
    return k;
}

// `history` holds the text undo steps that the outline history gives for this row's id. `editing`
// gets its layout through the lambda, and `pointer` reads the row through `shown`, so both stop
// finding a row once detach() clears it.
RowField::RowField(OutlineState &state, OutlineRow &row, std::function<void()> resized, QWidget *parent)
    : QWidget(parent), state(state), shown(&row), resized(std::move(resized)),
      history(state.history().textSteps(row.id(), state.clock())),
      editing(history,
              [this]() -> const ChunkedLayout & {
                  // Lays out at the current width first, so editing never works on a layout from
                  // an older width or text.
                  layOut(width());
                  return layout;
              }),
      pointer(*this, editing, [this]() -> EditedText * { return shown; }, state.clock()),
      box(checkBox(false, 30), outlineLook::boxMs),
      tilt(0, outlineLook::tiltMs, cubicCurve(0.3, 1.6, 0.5, 1.0)),
      squeeze(1, outlineLook::tiltMs, cubicCurve(0.3, 1.6, 0.5, 1.0))
{
    // paintEvent paints its own fill, or nothing, so Qt does not clear the background first.
    setAttribute(Qt::WA_NoSystemBackground);
    // Its text stands at its top: a row that grows (its long text laid out
    // further in idle time) paints only what it gained.
    setAttribute(Qt::WA_StaticContents);
    setCursor(Qt::IBeamCursor);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // Only a drag of its own selection, which moves it within the row.
    setAcceptDrops(true);
    // A middle-button paste of the primary selection becomes a paste of rows, as a clipboard paste
    // does.
    pointer.pastePrimary = [this](const QString &text) { pasteAsRows(text); };
    // The starting point for the reader's change report in showValue().
    shownBefore = row.value();
    announceNamedBy(this, [this] { return readerName(); });
    box.setOnTick([this] { update(); });
    tilt.setOnTick([this] { update(); });
    squeeze.setOnTick([this] { update(); });
    // Half the platform's flash time gives one on and one off per full period. 530 ms is used when
    // the platform reports no flash time.
    blink.setInterval(QApplication::cursorFlashTime() > 0 ? QApplication::cursorFlashTime() / 2 : 530);
    connect(&blink, &QTimer::timeout, this, [this] {
        caretOn = !caretOn;
        // Repaints only the caret's rectangle grown by 2 pixels, so the blink's clip stays clear
        // of the check box.
        update(caretRect().toAlignedRect().adjusted(-2, -2, 2, 2));
    });
    // The row now sends its changes to this field. detach() undoes this, and the destructor calls
    // it.
    row.attach(this);
}

RowField::~RowField()
{
    detach();
}

// Hands this row's text undo steps to the outline history under the row's id, so they outlive this
// field. After the move, `history` is cleared so it holds nothing.
void RowField::parkTextSteps()
{
    if (!shown)
        return;
    state.history().park(shown->id(), std::move(history));
    history.clear();
}

void RowField::detach()
{
    if (!shown)
        return;
    // Unhooks only if the row still points at this field, so a field attached later keeps its
    // hook.
    if (shown->port() == this)
        shown->attach(nullptr);
    OutlineRow *was = shown;
    shown = nullptr;
    // Losing focus is reported here because focusOutEvent cannot name the row once `shown` is
    // null.
    if (was->focused())
        state.rowFocusChanged(*was, false);
    blink.stop();
    setFocusPolicy(Qt::NoFocus);
}

// Returns false when the inputs equal the last ones, so the caller can skip the rest. The first
// call always applies.
bool RowField::apply(const Inputs &inputs)
{
    if (applied && inputs == last)
        return false;
    const bool first = !applied;
    applied = true;
    // Only depth, note, done, ghost and compact change the look. Other inputs, such as selected or
    // awake, take just a repaint.
    const bool restyle = first || inputs.depth != last.depth || inputs.note != last.note ||
                         inputs.done != last.done || inputs.ghost != last.ghost || inputs.compact != last.compact;
    last = inputs;
    announceRow();
    if (restyle) {
        rowStyle = rowLook(inputs.depth, inputs.note, inputs.done, inputs.ghost, inputs.compact);
        dirty = true;
        const InkBox deco = checkBox(inputs.done, rowStyle.markSize);
        const double angle = inputs.done ? outlineLook::doneAngle : 0;
        // The first look, or reduced motion, jumps the box and the tilt to their end. Later
        // changes animate to it.
        if (first || reducedMotion()) {
            box.jump(deco);
            tilt.jump(angle);
        } else {
            box.set(deco);
            tilt.set(angle);
        }
    }
    // Only an awake row takes click focus and the input method. A press on an asleep row wakes it
    // and then sets focus by hand.
    setFocusPolicy(inputs.awake ? Qt::ClickFocus : Qt::NoFocus);
    setAttribute(Qt::WA_InputMethodEnabled, inputs.awake);
    update();
    return true;
}

double RowField::textWidthFor(int width) const
{
    return textWidth(rowStyle, width);
}

// Width minus the left padding, the mark, the gap, the right padding and asleepRightPadding, never
// below 1. Example: width 300 with padding 8 and 8, mark 24 and gap 6 gives 300−8−24−6−8−3 = 251.
double RowField::textWidth(const RowLook &look, int width)
{
    return std::max(1.0, width - look.padding.left() - look.markWidth - look.gap - look.padding.right() -
                             asleepRightPadding);
}

// Padding plus the taller of the text and the mark, rounded up. The text is at least one line,
// with textTop above and below it. Example: 2 lines of 20 with textTop 2 give 44, markTop 4 plus
// markSize 20 gives 24, and paddings of 4 and 4 make 52.
int RowField::heightOf(const RowLook &look, int lines)
{
    const double textHeight = std::max(lines, 1) * look.style.lineHeight() + 2 * look.textTop;
    const double markHeight = look.markTop + look.markSize;
    return int(std::ceil(look.padding.top() + std::max(textHeight, markHeight) + look.padding.bottom()));
}

QPointF RowField::textOrigin() const
{
    return QPointF(rowStyle.padding.left() + rowStyle.markWidth + rowStyle.gap,
                   rowStyle.padding.top() + rowStyle.textTop);
}

// Skips when the style, width and text match the last layout. The heights cached per width are
// cleared only when the text or style changed, because a change of width alone leaves the heights
// at other widths valid.
void RowField::layOut(int width)
{
    const QString &text = shown ? shown->text() : laidText;
    if (!dirty && width == laidWidth && text == laidText)
        return;
    if (dirty || text != laidText)
        measured.fill({});
    dirty = false;
    laidWidth = width;
    laidText = text;
    // The input method's composing range goes into the layout so the preedit text can be
    // formatted. The caller sets `dirty` when this range changes.
    int composeStart = -1, composeEnd = -1;
    if (shown && shown->composing()) {
        const TextValue &v = shown->value();
        composeStart = v.composeStart;
        composeEnd = v.composeEnd;
    }
    const double line = rowStyle.style.lineHeight();
    layout.update(text, rowStyle.style.font(), textWidthFor(width), line, composeStart, composeEnd);
    countHeight();
    // A long text is laid out in parts, and the rest waits for idle time.
    if (layout.pending())
        moreLater();
}

// Stores the height at `laidWidth` in the small ring `measured`. An entry for the same width is
// updated; otherwise the next slot in turn is overwritten.
void RowField::countHeight()
{
    const int n = std::max(layout.lineCount(), 1);
    countedLines = n;
    laidHeight = heightOf(rowStyle, n);
    for (Measured &m : measured)
        if (m.width == laidWidth) {
            m.height = laidHeight;
            return;
        }
    measured[nextMeasured] = {laidWidth, laidHeight};
    nextMeasured = (nextMeasured + 1) % measured.size();
}

void RowField::moreLater()
{
    IdleSlices::instance().request(this, [this] { layOutMore(); });
}

void RowField::layOutMore()
{
    // Other widths the page measured at keep their heights: only the width
    // shown is laid out further.
    layOut(width());
    const int before = laidHeight;
    const bool left = layout.layOutMore(2);
    // A line run on into a chunk that was drawn moves what that chunk shows,
    // and what stands below it.
    if (const int from = layout.relaidFrom(); from >= 0) {
        const ChunkedLayout::Line l = layout.lineForTextPosition(from);
        const double y = textOrigin().y() + (l.isValid() ? l.index : 0) * rowStyle.style.lineHeight();
        update(QRect(0, int(y) - 1, width(), height()));
    }
    countHeight();
    if (left)
        moreLater();
    // The owner hears of the height now and then, not after every slice: it
    // lays out and repaints the page around the row each time it hears.
    heightUntold = heightUntold || laidHeight != before;
    const qint64 now = state.clock().nowMs();
    // Told at once when layout has finished; while layout is still going on, told at most once
    // every kHeightTellMs.
    if (heightUntold && (!left || now - heightToldAt >= kHeightTellMs)) {
        heightUntold = false;
        heightToldAt = now;
        if (resized)
            resized();
    }
}

// Looks in the cache first. If the width asked for is not the shown width and the shown width is
// already laid out, it measures in the separate `measuring` layout so the shown layout is kept;
// that height is not cached. Otherwise it lays out at the width asked for.
int RowField::heightFor(int width)
{
    const QString &text = shown ? shown->text() : laidText;
    if (!dirty && text == laidText)
        for (const Measured &m : measured)
            if (m.width == width)
                return m.height;
    if (width != this->width() && laidWidth == this->width() && laidWidth > 0) {
        int composeStart = -1, composeEnd = -1;
        if (shown && shown->composing()) {
            composeStart = shown->value().composeStart;
            composeEnd = shown->value().composeEnd;
        }
        measuring.update(text, rowStyle.style.font(), textWidthFor(width), rowStyle.style.lineHeight(), composeStart,
                         composeEnd);
        return heightOf(rowStyle, std::max(measuring.lineCount(), 1));
    }
    layOut(width);
    return laidHeight;
}

int RowField::heightForWidth(int width) const
{
    // Qt asks through a const method, but measuring fills caches and layouts.
    return const_cast<RowField *>(this)->heightFor(width);
}

QSize RowField::sizeHint() const
{
    // 300 is used when the widget has no width yet.
    return QSize(300, heightForWidth(width() > 0 ? width() : 300));
}

int RowField::lineCount()
{
    layOut(width());
    return std::max(1, layout.lineCount());
}

QRectF RowField::markRect() const
{
    const double w = rowStyle.markWidth;
    return QRectF(rowStyle.padding.left(), rowStyle.padding.top() + rowStyle.markTop, w, rowStyle.markSize);
}

// The y position is clamped to a line, so a point above the text maps to the first line and a
// point below maps to the last. An empty layout gives offset 0.
int RowField::offsetAt(const QPointF &point)
{
    layOut(width());
    const QPointF p = point - textOrigin();
    const int n = layout.lineCount();
    if (n == 0)
        return 0;
    const double line = rowStyle.style.lineHeight();
    const int index = std::clamp(int(std::floor(p.y() / line)), 0, n - 1);
    return layout.line(index).xToCursor(p.x());
}

void RowField::announceRow()
{
    // A to-do is heard as a check box named by its text, a note as its text,
    // and the row a new one is typed into as a field named by its hint; each
    // takes its text as a field does, and an item's row says its level.
    announceAs(this, last.ghost ? QAccessible::EditableText : last.note ? QAccessible::StaticText : QAccessible::CheckBox);
    if (!last.note && !last.ghost)
        announceChecked(this, last.done);
    // Levels count from 1 for rows at depth 0. A ghost row, or a field with no row, has no level.
    const QString level = last.ghost || !shown ? QString() : l10n().outlineRowLevel(last.depth + 1);
    if (accessibleDescription() != level)
        setAccessibleDescription(level);
    tellName();
}

QString RowField::readerName() const
{
    const QString text = shown ? shown->text() : laidText;
    // An empty ghost row is read by its hint, as it is drawn.
    return last.ghost && text.isEmpty() ? l10n().outlineHint() : text;
}

// Sends NameChanged only when the name differs from the last one told and a reader listens. It is
// skipped while focused; focusOutEvent calls it again.
void RowField::tellName()
{
    if (hasFocus())
        return;
    const QString name = readerName();
    if (name == toldName)
        return;
    toldName = name;
    if (readerListens()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        sendToReader(changed);
    }
}

void RowField::readerSelect(int base, int extent)
{
    if (shown)
        shown->setSelection(base, extent);
}

// Selects the range and then replaces it through `editing`, so a reader's edit reaches the row the
// same way as typing.
void RowField::readerReplace(int from, int to, const QString &text)
{
    if (!shown)
        return;
    shown->setSelection(from, to);
    editing.replaceSelection(*shown, text);
}

// At a line's end the rectangle is 1 pixel wide. min and abs keep it right for right-to-left text,
// where the next position lies to the left.
QRect RowField::readerCharacterRect(int at) const
{
    const_cast<RowField *>(this)->layOut(width());
    const ChunkedLayout::Line l = layout.lineForTextPosition(at);
    if (!l.isValid())
        return {};
    const bool inLine = at < l.textStart() + l.textLength();
    const double x = l.cursorToX(at);
    const double right = inLine ? l.cursorToX(at + 1) : x + 1;
    const QPointF o = textOrigin();
    return QRectF(o.x() + std::min(x, right), o.y() + l.y(), std::max(1.0, std::abs(right - x)),
                  rowStyle.style.lineHeight())
        .toAlignedRect();
}

int RowField::readerOffsetAt(const QPoint &point) const
{
    return const_cast<RowField *>(this)->offsetAt(point);
}

// Runs after the row's value changed. It repaints everything when the layout starts over or the
// width changed, and otherwise only the changed band and the caret's old place. It then tells the
// reader the splice between the old and new text, and tells the owner if the height changed.
void RowField::showValue()
{
    const int before = laidHeight;
    const bool whole = !shown || dirty || laidWidth != width();
    const bool textChanged = shown && shown->text() != laidText;
    const int linesBefore = layout.lineCount();
    // The caret last found, where it stood in the layout it was found in.
    const QRectF caretBefore = lastCaret;
    layOut(width());
    if (whole)
        update();
    else
        update(changedBand(textChanged, linesBefore) | caretBefore.toAlignedRect().adjusted(-1, -1, 1, 1));
    // From here on `shownBefore` holds the new value, and `was` holds the one before it.
    const TextValue was = std::exchange(shownBefore, shown ? shown->value() : TextValue());
    if (shown && readerListens()) {
        const std::optional<TextSplice> splice = editing.spliceBetween(was.text, shownBefore.text);
        tellReader(this, readerChange(was, shownBefore, splice ? &*splice : nullptr));
    }
    announceRow();
    if (laidHeight != before && resized)
        resized();
    if (hasFocus()) {
        restartBlink();
        revealCaret();
    }
}

// Goes through `editing`, replacing the selection, so the field's own undo can take the paste
// back.
void RowField::paste(const QString &text)
{
    if (shown)
        editing.replaceSelection(*shown, text);
}

QRect RowField::changedBand(bool textChanged, int linesBefore) const
{
    // Only the lines that changed are painted again: a long text's other
    // lines are not shaped anew for a key.
    const TextValue &now = shown->value();
    const int n = int(now.text.size());
    // An invalid value counts as the end of the text, and both ends are clamped into the text.
    const auto start = [n](const TextValue &t) { return std::clamp(t.valid() ? t.start() : n, 0, n); };
    const auto end = [n](const TextValue &t) { return std::clamp(t.valid() ? t.end() : n, 0, n); };
    int top = INT_MAX, bottom = 0;
    // Lines whose layout changed, compared with the line count before the edit.
    if (textChanged)
        std::tie(top, bottom) = layout.changedLines(linesBefore);
    const auto include = [&](int at) {
        if (const ChunkedLayout::Line l = layout.lineForTextPosition(at); l.isValid()) {
            top = std::min(top, l.index);
            bottom = std::max(bottom, l.index);
        }
    };
    // Unchanged text keeps the offsets of the selection shown before.
    include(textChanged ? start(now) : std::min(start(shownBefore), start(now)));
    include(textChanged ? end(now) : std::max(end(shownBefore), end(now)));
    // When no line was found, `top` is still INT_MAX and is clamped down to `bottom`.
    top = std::min(top, bottom);
    const double line = rowStyle.style.lineHeight();
    const double y = textOrigin().y() + top * line;
    // One pixel of slack above and below covers antialiased edges at the band's border.
    QRect band = QRectF(0, y, width(), (bottom - top + 1) * line).toAlignedRect().adjusted(0, -1, 0, 1);
    // A replaced selection may have stood anywhere below; so did lines that are gone.
    if (textChanged && (!shownBefore.collapsed() || layout.lineCount() < linesBefore))
        band.setBottom(std::max(band.bottom(), height()));
    return band;
}

void RowField::setFill(const QColor &color)
{
    if (color == fill)
        return;
    fill = color;
    // Only a fully opaque fill lets Qt skip drawing what lies under the widget; a translucent or
    // invalid fill leaves that to the parent.
    setAttribute(Qt::WA_OpaquePaintEvent, fill.isValid() && fill.alpha() == 255);
    update();
}

void RowField::revealCaret()
{
    // The page scrolls so that the caret stays clear of its edges.
    constexpr int margin = 20;
    // Keeps 20 pixels clear sideways, and that plus half a line clear vertically.
    revealInScroll(this, caretRect().center().toPoint(), margin, margin + int(rowStyle.style.lineHeight() / 2));
}

void RowField::resizeEvent(QResizeEvent *e)
{
    layOut(width());
    // A selected row's rounded corners move with its edges; so does all
    // that is laid out at the width.
    if (last.selected || e->size().width() != e->oldSize().width())
        update();
}

// The caret stands at the selection's extent, or at the text's end when the value is invalid. With
// no laid line, it is 1.15 times the font size tall and centred in the first line.
QRectF RowField::caretRect() const
{
    if (!shown)
        return {};
    const TextValue &v = shown->value();
    const int at = std::clamp(v.valid() ? v.extent : int(v.text.size()), 0, int(v.text.size()));
    const ChunkedLayout::Line l = layout.lineForTextPosition(at);
    const QPointF o = textOrigin();
    const double line = rowStyle.style.lineHeight();
    if (!l.isValid()) {
        lastCaret = QRectF(o.x(), o.y() + (line - rowStyle.style.size * 1.15) / 2, outlineLook::caretWidth,
                           rowStyle.style.size * 1.15);
        return lastCaret;
    }
    // The x costs the line's shaping: it is kept while the line's chunk keeps its layout.
    if (caretPlace.at != at - l.offset || caretPlace.layoutSerial != l.layoutSerial)
        caretPlace = {at - l.offset, l.layoutSerial, l.cursorToX(at)};
    lastCaret = QRectF(o.x() + caretPlace.x, o.y() + l.y(), outlineLook::caretWidth, l.ascent() + l.descent());
    return lastCaret;
}

void RowField::paintEvent(QPaintEvent *e)
{
    // Kept for paintText, which draws and strikes through only the lines inside the part being
    // repainted.
    clip = e->rect();
    layOut(width());
    QPainter p(this);
    // With an opaque fill, Qt drew nothing behind the widget, so the fill is painted here.
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        p.fillRect(e->rect(), fill);
    p.setRenderHint(QPainter::Antialiasing);
    if (last.selected) {
        const double top = last.roundTop ? outlineLook::selectedRadius : 0;
        const double bottom = last.roundBottom ? outlineLook::selectedRadius : 0;
        // A selected row's corners are rounded only where `roundTop` or `roundBottom` ask, so
        // consecutive selected rows join into one shape.
        p.fillPath(cornered(QRectF(rect()), top, bottom), outlineLook::selectedFill);
    }
    // A blink repaints the caret alone, which the mark never meets.
    if (clip.intersects(markRect().adjusted(-markReach, -markReach, markReach, markReach)))
        paintMark(p);
    paintText(p);
}

void RowField::paintMark(QPainter &p)
{
    const QRectF r = markRect();
    const double s = rowStyle.markSize;
    switch (rowStyle.mark) {
    case RowLook::Mark::dot: {
        const double d = outlineLook::dotSize;
        p.setPen(Qt::NoPen);
        p.setBrush(palette::muted);
        p.drawEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
        break;
    }
    case RowLook::Mark::ghost: {
        QPainterPath path;
        // The dashed square is inset by half the pen width, so the 2.5-pixel pen stays inside the
        // square.
        path.addRoundedRect(QRectF(r.topLeft(), QSizeF(s, s)).adjusted(1.25, 1.25, -1.25, -1.25), 8.75, 8.75);
        QPen pen(outlineLook::dashes, 2.5);
        pen.setCapStyle(Qt::FlatCap);
        // Dash pattern units are pen widths: a dash of 5 every 9.
        pen.setDashPattern({5 / 2.5, 4 / 2.5});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        break;
    }
    case RowLook::Mark::check: {
        const QRectF square(r.topLeft(), QSizeF(s, s));
        // Rotates by `tilt` and scales by `squeeze` about the square's centre, so the done turn
        // and the press shrink happen in place.
        p.save();
        p.translate(square.center());
        p.rotate(tilt.value());
        const double k = squeeze.value();
        p.scale(k, k);
        p.translate(-square.center());
        const InkBox deco = box.value();
        deco.paint(p, square);
        if (last.done) {
            const double m = checkMarkSize(s);
            CheckMark::paint(p, QRectF(square.center().x() - m / 2, square.center().y() - m / 2, m, m));
        }
        p.restore();
        break;
    }
    }
}

void RowField::paintText(QPainter &p)
{
    const QPointF origin = textOrigin();
    const TextStyle &style = rowStyle.style;
    // The hint shows only on an empty ghost row that asks for it, vertically centred in its first
    // line.
    if (last.ghost && last.hint && laidText.isEmpty()) {
        const TextStyle hint = hintStyle(last.compact);
        const QFontMetricsF fm(hint.font());
        const double line = hint.lineHeight();
        p.setFont(hint.font());
        p.setPen(hint.color);
        p.drawText(QPointF(origin.x(), origin.y() + (line - (fm.ascent() + fm.descent())) / 2 + fm.ascent()),
                   l10n().outlineHint());
    }
    const bool focused = hasFocus() && shown;
    // The field keeps its selection shown, in the inactive colour, while its
    // window is inactive or its menu open, as a line edit does.
    const bool keeps = !focused && shown && window()->focusWidget() == this &&
                       (!window()->isActiveWindow() || QApplication::activePopupWidget());
    QList<QTextLayout::FormatRange> selections;
    // The composing formats go first, and the selection's background is added after them.
    if (shown)
        selections = editing.composeFormats(shown->value());
    if (focused || keeps) {
        const TextValue &v = shown->value();
        if (v.valid() && !v.collapsed()) {
            QTextLayout::FormatRange sel;
            sel.start = v.start();
            sel.length = v.end() - v.start();
            // Lavender while focused, and mist while the selection is only kept on show.
            sel.format.setBackground(focused ? palette::lavender : palette::mist);
            selections.append(sel);
        }
    }
    p.setPen(style.color);
    layout.draw(&p, origin, selections, clip);
    // Chunks laid out to be drawn may fill other than the lines counted.
    if (std::max(layout.lineCount(), 1) != countedLines)
        moreLater();
    if (rowStyle.strike) {
        const QFontMetricsF fm(style.font());
        p.setPen(QPen(style.color, outlineLook::strikeWidth, Qt::SolidLine, Qt::FlatCap));
        // Only the lines in the part being painted.
        const double line = style.lineHeight();
        // One line of slack before the clip and two after it keep lines that straddle its edges.
        const int from = std::max(0, int((clip.top() - origin.y()) / line) - 1);
        const int to = std::min(layout.lineCount(), int((clip.bottom() - origin.y()) / line) + 2);
        for (int i = from; i < to; ++i) {
            const ChunkedLayout::Line l = layout.line(i);
            // Empty lines get no strike.
            if (l.naturalTextWidth() <= 0)
                continue;
            const double y = origin.y() + l.y() + l.ascent() - fm.strikeOutPos();
            p.drawLine(QPointF(origin.x() + l.x(), y), QPointF(origin.x() + l.x() + l.naturalTextWidth(), y));
        }
    }
    // Drawn only in the blink's on phase, when composing allows a caret, and only for an empty
    // selection or an invalid value.
    if (focused && caretOn && editing.composeCaretShown(shown->value())) {
        const TextValue &v = shown->value();
        if (!v.valid() || v.collapsed())
            p.fillRect(caretRect(), palette::violet);
    }
}

bool RowField::event(QEvent *e)
{
    // The level and hint texts come from l10n, so a language change re-announces the row.
    if (e->type() == QEvent::LanguageChange)
        announceRow();
    // Tab belongs to the outline, not to focus travel.
    if (FieldEditing::isTab(e)) {
        // Handed straight to keyPressEvent and marked handled, so QWidget::event never moves focus
        // on Tab.
        keyPressEvent(static_cast<QKeyEvent *>(e));
        return true;
    }
    return QWidget::event(e);
}

void RowField::keyPressEvent(QKeyEvent *e)
{
    // A detached field passes the key on to its parent.
    if (!shown) {
        e->ignore();
        return;
    }
    // Ctrl+Shift+Insert pastes the primary selection where the system has one.
    if (e->key() == Qt::Key_Insert && e->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
        QGuiApplication::clipboard()->supportsSelection()) {
        if (!shown->composing())
            pasteAsRows(FieldEditing::primarySelection());
        e->accept();
        return;
    }
    // The outline has the first say on every key. Only the keys it leaves go to the text editing.
    if (state.key(*shown, keyPress(e)) == KeyResult::handled) {
        e->accept();
        return;
    }
    // The handler may have removed this row.
    if (!shown) {
        e->accept();
        return;
    }
    editing.key(*shown, e);
}

void RowField::inputMethodEvent(QInputMethodEvent *e)
{
    if (!shown || FieldEditing::splitCommit(this, e))
        return;
    // The composing range changes what layOut() formats even when the text stays the same, and
    // layOut() only notices text and width.
    dirty = true;
    editing.inputMethod(*shown, e);
}

QVariant RowField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (!shown)
        return QWidget::inputMethodQuery(query);
    const TextValue &v = shown->value();
    switch (query) {
    case Qt::ImEnabled:
        // Answers reflect the awake state, which matches what apply() set for
        // WA_InputMethodEnabled.
        return last.awake;
    case Qt::ImCursorRectangle:
        return caretRect();
    case Qt::ImFont:
        return rowStyle.style.font();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImHints:
        return FieldEditing::query(v, query);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void RowField::mousePressEvent(QMouseEvent *e)
{
    // Only the left and middle buttons edit; other buttons go to QWidget.
    if (!shown || (e->button() != Qt::LeftButton && e->button() != Qt::MiddleButton)) {
        QWidget::mousePressEvent(e);
        return;
    }
    // A press on the check box only squeezes it. The toggle waits for a release still inside the
    // box.
    const bool onBox = !last.ghost && rowStyle.mark == RowLook::Mark::check && markRect().contains(e->position());
    if (onBox) {
        if (e->button() == Qt::LeftButton) {
            boxDown = true;
            squeeze.set(outlineLook::pressedScale);
        }
        e->accept();
        return;
    }
    // An asleep row wakes under the click with the caret where it landed.
    OutlineRow &r = *shown;
    // Taken before waking, so the caret goes where the click landed in the layout that was drawn.
    const int at = offsetAt(e->position());
    if (!r.awake())
        state.wake(r);
    // Waking may leave this field without its row.
    if (!shown)
        return;
    setFocus(Qt::MouseFocusReason);
    pointer.press(e, at);
    e->accept();
}

void RowField::mouseMoveEvent(QMouseEvent *e)
{
    // Once the drag selects whole rows, the text selection stays collapsed.
    if (shown && state.gestures().selectingRows())
        pointer.cancel();
    // A move may start a drag of the selection, whose event loop may take the row away.
    const QPointer<RowField> alive(this);
    if (shown && (e->buttons() & Qt::LeftButton) && pointer.move(e, offsetAt(e->position())))
        return;
    if (!alive)
        return;
    const bool onBox = !last.ghost && rowStyle.mark == RowLook::Mark::check && markRect().contains(e->position());
    setCursor(onBox ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void RowField::mouseReleaseEvent(QMouseEvent *e)
{
    if (boxDown) {
        boxDown = false;
        // Toggles only if the release is still on the box, so dragging off it cancels the toggle.
        squeeze.set(1);
        if (shown && markRect().contains(e->position()))
            state.edits().toggleDone(shown->id());
        return;
    }
    if (shown)
        pointer.release(e, offsetAt(e->position()));
}

void RowField::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Double clicks on the check box select no text.
    if (!shown || markRect().contains(e->position()))
        return;
    pointer.doubleClick(e, offsetAt(e->position()));
}

void RowField::pasteAsRows(const QString &text)
{
    if (!shown || text.isEmpty())
        return;
    const bool ghost = shown->id() == OutlineRow::ghostId;
    // A ghost row pastes after the last item, so its index is the item count.
    const std::optional<int> index = ghost ? std::optional<int>(state.items().size()) : state.indexOf(shown->id());
    if (index)
        state.edits().paste(shown, *index, 0, text);
}

void RowField::dragEnterEvent(QDragEnterEvent *e)
{
    // Accepts only drags that started in this field, carry text and do not interrupt composing.
    if (e->source() == this && shown && !shown->composing() && e->mimeData()->hasText())
        e->acceptProposedAction();
}

void RowField::dragMoveEvent(QDragMoveEvent *e)
{
    if (e->source() == this && shown)
        e->acceptProposedAction();
}

void RowField::dropEvent(QDropEvent *e)
{
    if (e->source() != this || !shown)
        return;
    // A copy (Ctrl held) is text typed at the drop; a move takes the text there.
    if (e->dropAction() == Qt::MoveAction) {
        editing.moveSelection(*shown, offsetAt(e->position()));
    } else {
        editing.moveCaret(*shown, offsetAt(e->position()), false);
        editing.replaceSelection(*shown, e->mimeData()->text());
    }
    e->acceptProposedAction();
}

void RowField::contextMenuEvent(QContextMenuEvent *e)
{
    const bool mouse = e->reason() == QContextMenuEvent::Mouse;
    // No menu for a detached or asleep row, during a row selection drag, or for a right click on a
    // to-do's check box.
    if (!shown || !last.awake || state.gestures().selectingRows() ||
        (mouse && !last.ghost && rowStyle.mark == RowLook::Mark::check && markRect().contains(e->pos()))) {
        e->ignore();
        return;
    }
    using Action = TextMenu::Action;
    TextMenu::Owner outline;
    // Undo, redo and paste reach the outline first, as their keys do.
    outline.can = [this](Action a) {
        const OutlineHistory &h = state.history();
        return shown && ((a == Action::undo && h.undoDepth() > 0 && h.takesUndo(*shown, false)) ||
                         (a == Action::redo && h.redoDepth() > 0 && h.takesUndo(*shown, true)));
    };
    // Builds the same KeyPress the shortcut would, so menu actions and keys both go through
    // state.key. Returns false for actions the outline does not take, which leaves them to the
    // text menu.
    outline.take = [this](Action a) {
        KeyPress k;
        k.mod = true;
        switch (a) {
        case Action::undo: k.key = KeyPress::Key::z; break;
        case Action::redo: k.key = KeyPress::Key::z; k.shift = true; break;
        case Action::paste: k.key = KeyPress::Key::v; break;
        default: return false;
        }
        return shown && state.key(*shown, k) == KeyResult::handled;
    };
    const TextMenu menu(this, [this]() -> EditedText * { return shown; }, editing, outline);
    if (mouse) {
        setFocus(Qt::MouseFocusReason);
        // A mouse menu first places the caret at the click, as a line edit does.
        menu.pointAt(offsetAt(e->pos()));
    }
    menu.popup(e->globalPos());
    e->accept();
}

void RowField::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    restartBlink();
    revealCaret();
    // The outline learns which row holds the caret.
    if (shown)
        state.rowFocusChanged(*shown, true);
    update();
}

void RowField::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    blink.stop();
    // Focus lost to a popup or to another window is not a real leave: the pointer gesture is kept,
    // and pending pastes are not finished.
    const bool away = e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason;
    if (away)
        pointer.cancel();
    if (shown)
        state.rowFocusChanged(*shown, false);
    tellName();
    update();
    // A long paste still being read lands as the focus leaves the rows: a
    // quit takes the focus and then saves, and the paste is the person's.
    const QWidget *to = QApplication::focusWidget();
    // Pastes are finished only when the focus went outside the widgets under this field's parent,
    // not when it moved to another row.
    if (away && state.edits().pasting() && !(to && parentWidget() && parentWidget()->isAncestorOf(to)))
        state.edits().finishPastes();
}

void RowField::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    // Hovering wakes an asleep row, so it is ready before a click arrives.
    if (shown && !shown->awake())
        state.wake(*shown);
}

void RowField::restartBlink()
{
    // The caret shows at once and the blink period starts over, so it does not vanish right after
    // a key or focus change.
    caretOn = true;
    blink.start();
}

} // namespace ovrin
