#pragma once

#include "kit/text/edited_text.h"
#include "kit/text/field_history.h"
#include "kit/text/chunked_layout.h"

#include <QClipboard>
#include <QList>
#include <QTextLayout>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>

class QEvent;
class QInputMethodEvent;
class QKeyEvent;

namespace ovrin {

// The plain text editing of a field, for the keys its owner lets through:
// caret moves by character, word and line, selection, deleting, typing, the
// system clipboard, and the field's own undo of its text. Line breaks, Tab and
// moves between lines are the owner's: they are taken and left alone here.
// Word moves and word deletes stop at the ends of a line, and cut, copy and
// paste answer the platform's standard keys (Shift+Delete, Ctrl+Insert,
// Shift+Insert), as the desktop's own text fields do.
class FieldEditing
{
public:
    // `laidOut` gives the field's text laid out at its width, for word stops and line ends.
    FieldEditing(FieldHistory &history, std::function<const ChunkedLayout &()> laidOut);

    // Accepts the key it used (and, while composing, every key but the
    // window's shortcuts); ignores the rest.
    void key(EditedText &row, QKeyEvent *e);
    // A key that reaches a field while an input method composes.
    static void composingKey(QKeyEvent *e);
    // Puts the caret at `to`, keeping the selection's base when extending.
    void moveCaret(EditedText &row, int to, bool extend);
    // Puts `insert` in place of the selection (or at the caret), as a paste
    // does or, when `typed`, as typing does.
    void replaceSelection(EditedText &row, const QString &insert, bool typed = false);
    // Selects the word at `at`.
    void selectWord(EditedText &row, int at);
    // The paragraph around `at`: from the line break before it to the one
    // after it, that break included (a third click selects this).
    static std::pair<int, int> paragraphAt(const QString &text, int at);
    // Moves the selection's text to `to` (an offset in the text as it is) as
    // one step: a drag of the selection dropped within the field.
    void moveSelection(EditedText &row, int to);
    // What the keys and the field's menu do, one path for both.
    void undo(EditedText &row);
    void redo(EditedText &row);
    // Cut, copy and delete take the selection.
    void cut(EditedText &row);
    void copy(const EditedText &row);
    void deleteSelection(EditedText &row);
    // The clipboard's text in place of the selection (or at the caret); an
    // empty clipboard removes the selection, as desktop fields do.
    void paste(EditedText &row, QClipboard::Mode mode = QClipboard::Clipboard);
    // Offers the selected text to other programs as the X11 primary
    // selection, where the system has one (the middle button pastes it).
    static void offerSelection(const TextValue &v);
    // The primary selection's text; empty where the system has none.
    static QString primarySelection();
    void selectAll(EditedText &row);
    bool canUndo() const { return history.undoSteps() > 0; }
    bool canRedo() const { return history.redoSteps() > 0; }
    static bool hasSelection(const TextValue &v) { return v.valid() && !v.collapsed(); }
    static bool canPaste();
    // An input method's composing and committing.
    void inputMethod(EditedText &row, QInputMethodEvent *e);
    // An event that commits text and composes the next word at once reaches
    // `field` as two, the commit first: what watches the field then sees the
    // committed text while nothing composes, and saves it as it saves a key.
    // Answers whether it sent them (the event itself is then done with).
    static bool splitCommit(QObject *field, QEvent *e);
    // How the input method asks its composed text to be shown (the active
    // clause set apart), in the text's offsets; nothing when not composing.
    QList<QTextLayout::FormatRange> composeFormats(const TextValue &v) const;
    // Whether the input method wants the caret shown while it composes.
    bool composeCaretShown(const TextValue &v) const { return !v.composing() || caretWhileComposing; }
    // A Tab or Shift+Tab key press, which a field takes for itself rather
    // than letting it move the focus.
    static bool isTab(const QEvent *e);
    // What an input method asks of the field, for the value's part of it.
    static QVariant query(const TextValue &v, Qt::InputMethodQuery query);
    // The characters edits have written into the texts they made, for tests of their cost.
    qsizetype charsWritten() const { return written; }
    // From this many characters on, an edited text is built in memory used before.
    static constexpr qsizetype reusedFromChars = 64 * 1024;
    // Readies, one piece of memory a call, what the first edits of a text of
    // `chars` build their texts in; answers whether more is left to ready.
    bool prepare(qsizetype chars);
    // The last edit, when it turned `before` into `after`: a long text's
    // layouts then lay out again what changed without comparing it whole.
    std::optional<TextSplice> spliceBetween(const QString &before, const QString &after) const;

private:
    void change(EditedText &row, const TextValue &next, bool typed = false);
    void change(EditedText &row, const TextValue &next, FieldHistory::Kind kind);
    void keyAction(EditedText &row, QKeyEvent *e);
    int previousStop(const QString &text, int from, bool word);
    int nextStop(const QString &text, int from, bool word);
    // `text` with [from, to) replaced by `insert`.
    QString splice(const QString &text, int from, int to, QStringView insert);

    FieldHistory &history;
    std::function<const ChunkedLayout &()> laidOut;
    // The input method's formats, from the start of what it composes.
    QList<QTextLayout::FormatRange> composed;
    bool caretWhileComposing = true;
    // The long text the last edit replaced: once nothing else holds it, the
    // next edit's text is built in its memory, where only what follows the
    // first `spareSame` characters (as far as they were left alone) is
    // written again: an edit at the end of a long note writes only its end.
    QString spare;
    qsizetype spareSame = 0;
    // Memory written to once already, for the edits whose `spare` something
    // else still holds (the first, and the one after it while the text they
    // began from is kept elsewhere): fresh memory faults in page by page.
    QString rooms[2];
    // The text the last edit made, shared so that it cannot change in place.
    QString made;
    // What the last edit of a long text changed: `spare` became `made` by it.
    TextSplice madeBy;
    qsizetype written = 0;
};

} // namespace ovrin
