#include "kit/text/field_editing.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <algorithm>

namespace ovrin {

namespace {

// `text` with [from, to) replaced, built in one pass: the text may be long,
// and a copy that is then edited in place moves it twice.
QString spliced(const QString &text, int from, int to, QStringView insert)
{
    QString out;
    out.reserve(text.size() - (to - from) + insert.size());
    out.append(QStringView(text).left(from));
    out.append(insert);
    out.append(QStringView(text).mid(to));
    return out;
}

// The value without what an input method composes in it, the caret where that was.
TextValue committed(const TextValue &v)
{
    if (!v.composing())
        return v;
    return TextValue::caret(spliced(v.text, v.composeStart, v.composeEnd, {}), v.composeStart);
}

bool printable(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

FieldEditing::FieldEditing(FieldHistory &history, std::function<const ChunkedLayout &()> laidOut)
    : history(history), laidOut(std::move(laidOut))
{
}

void FieldEditing::change(EditedText &row, const TextValue &next, bool typed)
{
    change(row, next, typed ? FieldHistory::Kind::typed : FieldHistory::Kind::other);
}

void FieldEditing::change(EditedText &row, const TextValue &next, FieldHistory::Kind kind)
{
    history.record(row.value(), next, kind, spliceBetween(row.value().text, next.text));
    row.setValue(next);
}

QString FieldEditing::splice(const QString &text, int from, int to, QStringView insert)
{
    const qsizetype size = text.size() - (to - from) + insert.size();
    if (size < reusedFromChars) {
        spare = QString();
        made = QString();
        written += size;
        return spliced(text, from, to, insert);
    }
    // Megabytes of fresh memory take far longer to fault in, page by page,
    // than to copy into: a long note is rebuilt on each edit, so two buffers
    // take turns. One too small grows where it lies (a large block is moved
    // by remapping its pages, not by copying them), to twice the size: room
    // not written to costs no memory.
    QString out;
    // The spare buffer holds the text before the last edit, which began as
    // this text does up to where that edit was. `made` shares that edit's
    // text, so while it is still this one it cannot have changed in place.
    qsizetype kept = 0;
    QString *room = std::find_if(std::begin(rooms), std::end(rooms),
                                 [size](const QString &r) { return r.isDetached() && r.capacity() >= size; });
    if (spare.isDetached()) {
        if (made.constData() == text.constData() && made.size() == text.size())
            kept = std::min(spareSame, qsizetype(from));
        out = std::move(spare);
        if (out.capacity() < size)
            out.reserve(2 * size);
        out.resize(kept);
    } else if (room != std::end(rooms)) {
        out = std::move(*room);
        out.resize(0);
    } else {
        out.reserve(2 * size);
    }
    out.append(QStringView(text).sliced(kept, from - kept));
    out.append(insert);
    out.append(QStringView(text).mid(to));
    written += size - kept;
    spare = text;
    spareSame = from;
    made = out;
    madeBy = TextSplice{from, to - from, int(insert.size())};
    return out;
}

bool FieldEditing::prepare(qsizetype chars)
{
    if (chars < reusedFromChars)
        return false;
    for (QString &room : rooms) {
        if (room.isDetached() && room.capacity() >= chars)
            continue;
        room = QString();
        room.reserve(2 * chars);
        room.fill(QChar(), chars); // every page written once
        room.resize(0);
        return std::any_of(std::begin(rooms), std::end(rooms),
                           [chars](const QString &r) { return !r.isDetached() || r.capacity() < chars; });
    }
    return false;
}

std::optional<TextSplice> FieldEditing::spliceBetween(const QString &before, const QString &after) const
{
    // Both are held here, so texts that share their data hold what they did.
    const auto same = [](const QString &a, const QString &b) {
        return !a.isNull() && a.constData() == b.constData() && a.size() == b.size();
    };
    if (!same(before, spare) || !same(after, made) || !madeBy.fits(before, after))
        return std::nullopt;
    return madeBy;
}

void FieldEditing::replaceSelection(EditedText &row, const QString &insert, bool typed)
{
    const TextValue &v = row.value();
    const int from = v.valid() ? v.start() : int(v.text.size());
    const int to = v.valid() ? v.end() : int(v.text.size());
    change(row, TextValue::caret(splice(v.text, from, to, insert), from + int(insert.size())), typed);
}

// A word move stops at the ends of a line: from a line's start it goes back
// over the line break alone, from its end forward over the break alone.
int FieldEditing::previousStop(const QString &text, int from, bool word)
{
    if (word && from > 0 && from <= text.size() && text.at(from - 1) == u'\n')
        return from - 1;
    const int stop =
        laidOut().previousCursorPosition(from, word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
    if (!word || stop >= from)
        return stop;
    const qsizetype lineBreak = QStringView(text).mid(stop, from - stop).lastIndexOf(u'\n');
    return lineBreak < 0 ? stop : stop + int(lineBreak) + 1;
}

int FieldEditing::nextStop(const QString &text, int from, bool word)
{
    if (word && from >= 0 && from < text.size() && text.at(from) == u'\n')
        return from + 1;
    const int stop = laidOut().nextCursorPosition(from, word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
    if (!word || stop <= from)
        return stop;
    const qsizetype lineBreak = QStringView(text).mid(from, stop - from).indexOf(u'\n');
    return lineBreak < 0 ? stop : from + int(lineBreak);
}

void FieldEditing::moveCaret(EditedText &row, int to, bool extend)
{
    const TextValue &v = row.value();
    const int base = extend && v.valid() ? v.base : to;
    row.setSelection(base, to);
}

void FieldEditing::selectWord(EditedText &row, int at)
{
    // Words are found near the click only: a text can be very long. The part
    // looked at starts and ends between two characters.
    constexpr int reach = 1000;
    const QString &text = row.value().text;
    const ChunkedLayout &shown = laidOut();
    const auto after = [&](int i) { return shown.nextCursorPosition(i, QTextLayout::SkipCharacters); };
    const auto before = [&](int i) { return shown.previousCursorPosition(i, QTextLayout::SkipCharacters); };
    const int from = at > reach ? std::min(at, after(before(at - reach))) : 0;
    const int to = at + reach < text.size() ? std::max(at, before(after(at + reach))) : int(text.size());
    const QString near = text.mid(from, to - from);
    const int local = at - from;
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, near);
    words.setPosition(local);
    const int start = words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                          ? local
                          : int(std::max<qsizetype>(0, words.toPreviousBoundary()));
    words.setPosition(local);
    const qsizetype end = words.toNextBoundary();
    row.setSelection(from + start, from + (end < 0 ? int(near.size()) : int(end)));
}

std::pair<int, int> FieldEditing::paragraphAt(const QString &text, int at)
{
    const int n = int(text.size());
    at = std::clamp(at, 0, n);
    const int start = at > 0 ? int(text.lastIndexOf(u'\n', at - 1)) + 1 : 0;
    const qsizetype lineBreak = text.indexOf(u'\n', at);
    return {start, lineBreak < 0 ? n : int(lineBreak) + 1};
}

void FieldEditing::moveSelection(EditedText &row, int to)
{
    const TextValue &v = row.value();
    if (!hasSelection(v) || v.composing())
        return;
    const int from = v.start(), length = v.end() - v.start();
    // Where `to` lands once the text has left its place.
    const int at =
        to <= from ? std::max(0, to) : (to < from + length ? from : std::min(to, int(v.text.size())) - length);
    if (at == from) {
        moveCaret(row, from + length, false);
        return;
    }
    const QString moved = v.text.mid(from, length);
    const QString rest = spliced(v.text, from, from + length, {});
    change(row, TextValue::caret(spliced(rest, at, at, moved), at + length));
}

void FieldEditing::inputMethod(EditedText &row, QInputMethodEvent *e)
{
    const TextValue v = row.value();
    QString text = v.text;
    int cursor = v.valid() ? v.extent : int(text.size());
    if (v.composing()) {
        text.remove(v.composeStart, v.composeEnd - v.composeStart);
        cursor = v.composeStart;
    } else if (v.valid() && !v.collapsed() && (!e->commitString().isEmpty() || !e->preeditString().isEmpty())) {
        text.remove(v.start(), v.end() - v.start());
        cursor = v.start();
    }
    if (e->replacementLength() > 0) {
        // Whole characters: never one half of a surrogate pair.
        const int from = TextValue::whole(text, cursor + e->replacementStart());
        const int to = TextValue::whole(text, std::max(from, from + e->replacementLength()), true);
        text.remove(from, to - from);
        cursor = from;
    }
    text.insert(cursor, e->commitString());
    cursor += int(e->commitString().size());
    const QString pre = e->preeditString();
    text.insert(cursor, pre);
    TextValue next;
    next.text = std::move(text);
    int caret = cursor + int(pre.size());
    composed.clear();
    caretWhileComposing = true;
    for (const QInputMethodEvent::Attribute &a : e->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            caret = cursor + std::clamp(a.start, 0, int(pre.size()));
            caretWhileComposing = a.length != 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            QTextLayout::FormatRange f;
            f.format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            f.start = std::clamp(a.start, 0, int(pre.size()));
            f.length = std::clamp(a.length, 0, int(pre.size()) - f.start);
            if (f.format.isValid() && f.length > 0)
                composed.append(f);
        }
    }
    next.base = next.extent = caret;
    if (!pre.isEmpty()) {
        next.composeStart = cursor;
        next.composeEnd = cursor + int(pre.size());
    }
    // What is composed is not text yet: the history keeps what was committed,
    // the selection a composition took the place of included.
    if (const TextValue was = committed(v), now = committed(next); was.text != now.text)
        history.record(was, now, true);
    row.setValue(next);
    e->accept();
}

bool FieldEditing::splitCommit(QObject *field, QEvent *e)
{
    if (e->type() != QEvent::InputMethod)
        return false;
    auto *both = static_cast<QInputMethodEvent *>(e);
    if (both->commitString().isEmpty() || both->preeditString().isEmpty())
        return false;
    QInputMethodEvent commit;
    commit.setCommitString(both->commitString(), both->replacementStart(), both->replacementLength());
    QCoreApplication::sendEvent(field, &commit);
    QInputMethodEvent compose(both->preeditString(), both->attributes());
    QCoreApplication::sendEvent(field, &compose);
    e->accept();
    return true;
}

QList<QTextLayout::FormatRange> FieldEditing::composeFormats(const TextValue &v) const
{
    QList<QTextLayout::FormatRange> out;
    if (!v.composing())
        return out;
    for (QTextLayout::FormatRange f : composed) {
        f.start += v.composeStart;
        f.length = std::min(f.length, v.composeEnd - f.start);
        if (f.length > 0)
            out.append(f);
    }
    return out;
}

bool FieldEditing::isTab(const QEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(e)->key();
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

QVariant FieldEditing::query(const TextValue &v, Qt::InputMethodQuery query)
{
    switch (query) {
    case Qt::ImCursorPosition:
        return v.valid() ? v.extent : int(v.text.size());
    case Qt::ImAnchorPosition:
        return v.valid() ? v.base : int(v.text.size());
    case Qt::ImSurroundingText:
        return v.text;
    case Qt::ImCurrentSelection:
        return v.valid() ? v.text.mid(v.start(), v.end() - v.start()) : QString();
    case Qt::ImHints:
        return int(Qt::ImhNone);
    default:
        return {};
    }
}

void FieldEditing::undo(EditedText &row)
{
    // The history holds committed text; what is being composed goes.
    if (const auto back = history.undo(committed(row.value())))
        row.setValue(*back);
}

void FieldEditing::redo(EditedText &row)
{
    if (const auto back = history.redo(committed(row.value())))
        row.setValue(*back);
}

void FieldEditing::copy(const EditedText &row)
{
    const TextValue &v = row.value();
    if (hasSelection(v))
        QGuiApplication::clipboard()->setText(v.text.mid(v.start(), v.end() - v.start()));
}

void FieldEditing::cut(EditedText &row)
{
    if (!hasSelection(row.value()))
        return;
    copy(row);
    deleteSelection(row);
}

void FieldEditing::deleteSelection(EditedText &row)
{
    if (hasSelection(row.value()))
        replaceSelection(row, {});
}

void FieldEditing::paste(EditedText &row, QClipboard::Mode mode)
{
    replaceSelection(row, QGuiApplication::clipboard()->text(mode));
}

void FieldEditing::offerSelection(const TextValue &v)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection(v) && !v.composing() && clipboard->supportsSelection())
        clipboard->setText(v.text.mid(v.start(), v.end() - v.start()), QClipboard::Selection);
}

QString FieldEditing::primarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : QString();
}

bool FieldEditing::canPaste()
{
    return !QGuiApplication::clipboard()->text().isEmpty();
}

void FieldEditing::selectAll(EditedText &row)
{
    row.setSelection(0, int(row.value().text.size()));
}

void FieldEditing::key(EditedText &row, QKeyEvent *e)
{
    if (row.composing()) {
        composingKey(e);
        return;
    }
    keyAction(row, e);
    // As desktop fields do, whatever a key leaves selected is offered as the primary selection.
    if (e->isAccepted())
        offerSelection(row.value());
}

void FieldEditing::composingKey(QKeyEvent *e)
{
    // The input method owns the keys that reach the field while it composes,
    // but not the window's shortcuts (Ctrl+Q must still quit), as in Qt's fields.
    if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        e->ignore();
    else
        e->accept();
}

void FieldEditing::keyAction(EditedText &row, QKeyEvent *e)
{
    const TextValue v = row.value();
    const int length = int(v.text.size());
    const int caret = v.valid() ? v.extent : length;
    const bool mod = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // The platform's standard keys besides the letters below: Shift+Delete,
    // Ctrl+Insert and Shift+Insert; Ctrl+Shift+Insert pastes the primary selection.
    if (e->matches(QKeySequence::Cut)) {
        cut(row);
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Copy)) {
        copy(row);
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        const bool primary = e->key() == Qt::Key_Insert && (e->modifiers() & Qt::ControlModifier) && shift &&
                             QGuiApplication::clipboard()->supportsSelection();
        paste(row, primary ? QClipboard::Selection : QClipboard::Clipboard);
        e->accept();
        return;
    }
    switch (e->key()) {
    case Qt::Key_Z:
    case Qt::Key_Y:
        if (!mod)
            break;
        if (e->key() == Qt::Key_Y || shift)
            redo(row);
        else
            undo(row);
        e->accept();
        return;
    case Qt::Key_A:
        if (!mod)
            break;
        selectAll(row);
        e->accept();
        return;
    case Qt::Key_C:
        if (!mod)
            break;
        copy(row);
        e->accept();
        return;
    case Qt::Key_X:
        if (!mod)
            break;
        cut(row);
        e->accept();
        return;
    case Qt::Key_V:
        if (!mod)
            break;
        paste(row);
        e->accept();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
        // With Alt (and no Control) these are no editing keys in Qt's fields: nothing happens.
        if ((e->modifiers() & Qt::AltModifier) && !mod)
            break;
        if (hasSelection(v)) {
            deleteSelection(row);
        } else {
            const bool back = e->key() == Qt::Key_Backspace;
            const int other = back ? previousStop(v.text, caret, mod) : nextStop(v.text, caret, mod);
            if (other != caret) {
                const int from = std::min(other, caret);
                using Kind = FieldHistory::Kind;
                const Kind kind = mod ? Kind::other : back ? Kind::erasedBack : Kind::erasedForward;
                change(row, TextValue::caret(spliced(v.text, from, from + std::abs(other - caret), {}), from), kind);
            }
        }
        e->accept();
        return;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool left = e->key() == Qt::Key_Left;
        if (!shift && v.valid() && !v.collapsed())
            moveCaret(row, left ? v.start() : v.end(), false);
        else
            moveCaret(row, left ? previousStop(v.text, caret, mod) : nextStop(v.text, caret, mod), shift);
        e->accept();
        return;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
        const bool home = e->key() == Qt::Key_Home;
        int to = home ? 0 : length;
        if (!mod) {
            const ChunkedLayout::Line l = laidOut().lineForTextPosition(std::clamp(caret, 0, length));
            if (l.isValid()) {
                to = home ? l.textStart() : l.textStart() + l.textLength();
                if (!home && to < length && to > l.textStart() && v.text.at(to - 1).isSpace())
                    --to;
            }
        }
        moveCaret(row, to, shift);
        e->accept();
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Shift+Up and Shift+Down inside the text reach the start or the end first.
        if (shift)
            moveCaret(row, e->key() == Qt::Key_Up ? 0 : length, true);
        e->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        e->accept();
        return;
    default:
        break;
    }
    if (!mod && printable(e->text())) {
        replaceSelection(row, e->text(), true);
        e->accept();
        return;
    }
    e->ignore();
}

} // namespace ovrin
