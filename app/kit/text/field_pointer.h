#pragma once

#include "core/clock.h"
#include "kit/text/edited_text.h"

#include <QPoint>
#include <functional>

class QMouseEvent;
class QWidget;

namespace ovrin {

class FieldEditing;

// The mouse on a field's text, as the desktop's own text fields take it: a
// press puts the caret (Shift extends the selection) and a drag selects; a
// double click selects a word and a third click its paragraph, and a drag
// after it goes on by paragraphs; a press on the selection that moves drags
// the selected text out (a drop within the field moves it, elsewhere it moves
// or copies it); the middle button pastes the X11 primary selection, which
// whatever the mouse selects is offered as.
class FieldPointer
{
public:
    // `text` gives the text the field edits, or none once it is gone.
    FieldPointer(QWidget &field, FieldEditing &editing, std::function<EditedText *()> text, const Clock &clock);

    // Each takes the text offset under the event; answers whether the
    // event was a gesture on the text.
    bool press(const QMouseEvent *e, int at);
    bool move(const QMouseEvent *e, int at);
    void release(const QMouseEvent *e, int at);
    bool doubleClick(const QMouseEvent *e, int at);
    // A drag selection reaches `at`, as a move there does.
    void extendTo(int at);
    // Whether the left button, held, is selecting text.
    bool selecting() const { return mode == Mode::select || mode == Mode::paragraphs; }
    // The gesture ends without its release: the focus went, or others took the drag.
    void cancel();

    // The owner's paste of the primary selection's text, the caret already
    // where the middle button was released; without one it is pasted as text.
    std::function<void(const QString &)> pastePrimary;

private:
    enum class Mode { none, select, paragraphs, mayDrag };
    void drag();

    QWidget &field;
    FieldEditing &editing;
    std::function<EditedText *()> text;
    const Clock &clock;
    Mode mode = Mode::none;
    bool middleDown = false;
    QPoint pressedAt;
    // The paragraph a third click selected, for a drag after it.
    int paragraphStart = 0;
    int paragraphEnd = 0;
    // Where and when the last double click was: a third click near it soon after selects the paragraph.
    QPoint doubleAt;
    qint64 doubleMs = -1;
};

} // namespace ovrin
