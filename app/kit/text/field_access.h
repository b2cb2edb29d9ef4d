#pragma once

#include "kit/text/text_value.h"

#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

namespace ovrin {

// What a screen reader reads of a field's value: its text without what an
// input method is still composing (as Qt's own fields keep the preedit out
// of their text), and the offsets moved to match.
namespace readerText {
QString of(const TextValue &v);
// An offset of the value as the reader counts it; one inside the composed part is its start.
int toReader(const TextValue &v, int at);
// A reader's offset as the value counts it.
int fromReader(const TextValue &v, int at);
} // namespace readerText

// What a reader is told when a field's value goes from one to the next, in
// the reader's offsets: a text that changed (what was removed and inserted
// where), else a caret that moved and a selection that changed.
struct ReaderTextChange
{
    bool text = false;
    int at = 0;
    QString removed;
    QString inserted;
    bool caret = false;
    int caretAt = 0;
    bool selection = false;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool operator==(const ReaderTextChange &) const = default;
};
// `splice`, the edit known to have turned one text into the other, spares
// comparing two long texts.
ReaderTextChange readerChange(const TextValue &before, const TextValue &after, const TextSplice *splice = nullptr);

// Sends a listening reader the events of `change` on `field`: an insertion,
// a removal or a replacement, a caret move, a selection.
void tellReader(QWidget *field, const ReaderTextChange &change);

// A field whose text the kit's accessibility gives a reader as Qt's own
// fields do: the text, the caret and selection, each character's place, and
// edits (see accessibility.h). Offsets are those of the value.
class ReadableField
{
public:
    virtual ~ReadableField() = default;
    // None while the field shows no text of its own (a row whose item is gone).
    virtual const TextValue *readerValue() const = 0;
    virtual void readerSelect(int base, int extent) = 0;
    // Puts `text` in place of [from, to) as one step of the field's undo.
    virtual void readerReplace(int from, int to, const QString &text) = 0;
    // The character at `at`, in the field's coordinates; empty when not laid out.
    virtual QRect readerCharacterRect(int at) const = 0;
    virtual int readerOffsetAt(const QPoint &point) const = 0;
    // What the empty field shows in place of a text, read as its description.
    virtual QString readerHint() const { return {}; }
};

} // namespace ovrin
