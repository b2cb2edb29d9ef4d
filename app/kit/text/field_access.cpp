/*
 * Turns a field's value into what a screen reader sees and tells the reader of changes. The
 * readerText functions drop an input method's composed span from the text and map offsets across
 * it. readerChange works out a text, caret and selection change between two values, either from a
 * known splice or by trimming their common head and tail. tellReader sends that change as Qt
 * accessibility events, and only while a reader listens.
 */
#include "kit/text/field_access.h"

#include "kit/kit_accessibility.h"

#include <QAccessible>
#include <QWidget>
#include <algorithm>

namespace ovrin {

namespace readerText {

namespace {
int composedLength(const TextValue &v)
{
    // Zero when nothing is composed, so the offset maps below leave a plain value alone.
    return v.composing() ? v.composeEnd - v.composeStart : 0;
}
} // namespace

QString of(const TextValue &v)
{
    if (!v.composing())
        return v.text;
    // With text "abXYc" composing 2..4 the reader gets "ab" + "c" = "abc".
    return v.text.left(v.composeStart).append(QStringView(v.text).mid(v.composeEnd));
}

int toReader(const TextValue &v, int at)
{
    at = std::clamp(at, 0, int(v.text.size()));
    // With composing 2..4, offset 1 stays 1, offset 3 (inside) becomes 2, and offset 5 becomes 3.
    if (!v.composing() || at <= v.composeStart)
        return at;
    return at >= v.composeEnd ? at - composedLength(v) : v.composeStart;
}

int fromReader(const TextValue &v, int at)
{
    // Clamped to the reader text's length first; then, with composing 2..4, reader offset 3 maps
    // to 5, while offset 2 stays at the composed part's start.
    at = std::clamp(at, 0, int(v.text.size()) - composedLength(v));
    return v.composing() && at > v.composeStart ? at + composedLength(v) : at;
}

} // namespace readerText

namespace {

int caretOf(const TextValue &v)
{
    // -1 stands for no caret at all.
    return v.valid() ? readerText::toReader(v, v.extent) : -1;
}

std::pair<int, int> selectionOf(const TextValue &v)
{
    // An empty selection reports as none, the same as an invalid value.
    if (!v.valid() || v.collapsed())
        return {-1, -1};
    return {readerText::toReader(v, v.start()), readerText::toReader(v, v.end())};
}

} // namespace

ReaderTextChange readerChange(const TextValue &before, const TextValue &after, const TextSplice *splice)
{
    ReaderTextChange c;
    const bool plain = !before.composing() && !after.composing();
    // A splice's offsets are reader offsets only when neither value composes, and it is used only
    // if it fits both texts.
    if (plain && splice && splice->fits(before.text, after.text)) {
        if (splice->removed || splice->inserted) {
            c.text = true;
            c.at = splice->at;
            c.removed = before.text.mid(splice->at, splice->removed);
            c.inserted = after.text.mid(splice->at, splice->inserted);
        }
    } else {
        const QString was = readerText::of(before), now = readerText::of(after);
        if (was != now) {
            const qsizetype shorter = std::min(was.size(), now.size());
            qsizetype head = 0;
            while (head < shorter && was.at(head) == now.at(head))
                ++head;
            qsizetype tail = 0;
            // The tail is capped at shorter - head so the two never overlap: "abc" to "abxc" gives
            // head 2, tail 1, removed "" and inserted "x".
            while (tail < shorter - head && was.at(was.size() - 1 - tail) == now.at(now.size() - 1 - tail))
                ++tail;
            // Never half a character: a surrogate pair goes whole.
            if (head > 0 && head < was.size() && was.at(head).isLowSurrogate())
                --head;
            c.text = true;
            c.at = int(head);
            c.removed = was.mid(head, was.size() - head - tail);
            c.inserted = now.mid(head, now.size() - head - tail);
        }
    }
    const int caret = caretOf(after);
    // Without a caret, the reader is given the end of the text as the caret.
    c.caretAt = caret >= 0 ? caret : int(readerText::of(after).size());
    c.caret = caret >= 0 && (c.text || caret != caretOf(before));
    const auto [start, end] = selectionOf(after);
    if (selectionOf(before) != std::pair(start, end)) {
        c.selection = true;
        // A selection that went away is reported collapsed at the caret.
        c.selectionStart = start < 0 ? c.caretAt : start;
        c.selectionEnd = end < 0 ? c.caretAt : end;
    }
    return c;
}

void tellReader(QWidget *field, const ReaderTextChange &change)
{
    if (!readerListens() || !field)
        return;
    if (change.text) {
        // An empty removal is sent as an insertion, an empty insertion as a removal, and anything
        // else as one update.
        if (change.removed.isEmpty()) {
            QAccessibleTextInsertEvent e(field, change.at, change.inserted);
            sendToReader(e);
        } else if (change.inserted.isEmpty()) {
            QAccessibleTextRemoveEvent e(field, change.at, change.removed);
            sendToReader(e);
        } else {
            QAccessibleTextUpdateEvent e(field, change.at, change.removed, change.inserted);
            sendToReader(e);
        }
    }
    if (change.caret) {
        QAccessibleTextCursorEvent e(field, change.caretAt);
        sendToReader(e);
    }
    if (change.selection) {
        QAccessibleTextSelectionEvent e(field, change.selectionStart, change.selectionEnd);
        e.setCursorPosition(change.caretAt);
        sendToReader(e);
    }
}

} // namespace ovrin
