// The note field against Qt's own QPlainTextEdit: the same key and mouse
// scripts played into both leave the same text, caret and selection after
// every step, and the same clipboard. The few rows marked as differences are
// where the field does otherwise on purpose; each states what the field does
// and that Qt's does not.
#include "core/clock.h"
#include "kit/text/note_field.h"
#include "support/field_script.h"
#include "support/printers.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <memory>

using namespace ovrin;
using namespace ovrin::test;

namespace {

// Four lines, the third empty.
//   "alpha beta"    0..10, its break at 10
//   "gamma delta"  11..22, its break at 22
//   ""             23, its break at 23
//   "epsilon zeta" 24..36
const QString text = QStringLiteral("alpha beta\ngamma delta\n\nepsilon zeta");

// Anchor and caret are offsets into text as laid out above: 10 is the first line's end, 11 the
// second line's start, 14 falls inside "gamma" and 36 is the end. A FieldState given on a row is
// what the note field must reach where it differs from Qt's.
const std::vector<ScriptCase> cases = {
    {"Ctrl+Backspace at a line's start deletes only the line break", 11, 11, {key(Qt::Key_Backspace, ctrl)}},
    {"Ctrl+Backspace in a word deletes back to the word's start", 14, 14, {key(Qt::Key_Backspace, ctrl)}},
    {"Ctrl+Delete at a line's end deletes only the line break", 10, 10, {key(Qt::Key_Delete, ctrl)}},
    {"Ctrl+Right stops at the line's end, then at the next line's start",
     6,
     6,
     {key(Qt::Key_Right, ctrl), key(Qt::Key_Right, ctrl), key(Qt::Key_Right, ctrl), key(Qt::Key_Right, ctrl),
      key(Qt::Key_Right, ctrl), key(Qt::Key_Right, ctrl), key(Qt::Key_Right, ctrl)}},
    {"Ctrl+Left stops at the line's end, the empty line included",
     36,
     36,
     {key(Qt::Key_Left, ctrl), key(Qt::Key_Left, ctrl), key(Qt::Key_Left, ctrl), key(Qt::Key_Left, ctrl),
      key(Qt::Key_Left, ctrl), key(Qt::Key_Left, ctrl), key(Qt::Key_Left, ctrl)}},
    {"Ctrl+Shift+Right selects up to the line's end",
     2,
     2,
     {key(Qt::Key_Right, ctrlShift), key(Qt::Key_Right, ctrlShift), key(Qt::Key_Right, ctrlShift)}},
    {"Shift+Insert pastes", 5, 5, {key(Qt::Key_Insert, shift)}},
    {"Ctrl+Insert copies", 0, 5, {key(Qt::Key_Insert, ctrl), key(Qt::Key_End, ctrl), key(Qt::Key_Insert, shift)}},
    {"Shift+Delete cuts", 6, 10, {key(Qt::Key_Delete, shift), key(Qt::Key_End, ctrl), key(Qt::Key_Insert, shift)}},
    {"Shift+Delete with nothing selected does nothing", 3, 3, {key(Qt::Key_Delete, shift)}},
    {"Ctrl+Shift+Insert pastes the clipboard where there is no primary selection",
     5,
     5,
     {key(Qt::Key_Insert, ctrlShift)}},
    {"End, then Shift+Home", 14, 14, {key(Qt::Key_End), key(Qt::Key_Home, shift)}},
    {"Ctrl+Z after a paste takes back the paste", 14, 14, {key(Qt::Key_V, ctrl), key(Qt::Key_Z, ctrl)}},
    {"Ctrl+Z after two Backspaces brings both back",
     14,
     14,
     {key(Qt::Key_Backspace), key(Qt::Key_Backspace), key(Qt::Key_Z, ctrl)}},
    {"Alt+Backspace and Alt+Delete do nothing", 14, 14, {key(Qt::Key_Backspace, alt), key(Qt::Key_Delete, alt)}},
    {"Tab is text", 5, 5, {key(Qt::Key_Tab)}},
    {"a click puts the caret, Shift+click extends", 0, 0, {click(14), click(30, shift)}},
    {"a drag selects", 0, 0, {press(2), moveTo(14), moveTo(30), moveTo(8), release(8)}},
    {"a double click selects the word", 0, 0, {doubleClick(13)}},
    {"a triple click selects the line with its break", 0, 0, {tripleClick(13)}},
    {"a triple click on the last line selects to the end", 0, 0, {tripleClick(27)}},
    {"a drag after a triple click goes on by lines",
     0,
     0,
     {triplePress(13), moveTo(30), moveTo(16), moveTo(3), release(3)}},
    {"a click in the selection puts the caret there", 0, 10, {click(3)}},
    {"a press in the selection that moves drags it; the release after puts the caret",
     0,
     10,
     {press(3), moveTo(16), release(16)},
     {},
     true},
    {"the middle button pastes nothing where there is no primary selection", 0, 0, {middleClick(14)}, {}, true},
    // Deliberate differences.
    {"Up on the first line goes to its start", 3, 3, {key(Qt::Key_Up)}, FieldState{text, 0, 0}},
    {"Down on the last line goes to its end", 27, 27, {key(Qt::Key_Down)}, FieldState{text, 36, 36}},
    {"typing is undone a word at a time",
     36,
     36,
     {key(Qt::Key_Space), key(Qt::Key_A), key(Qt::Key_B), key(Qt::Key_Space), key(Qt::Key_C), key(Qt::Key_D),
      key(Qt::Key_Z, ctrl)},
     FieldState{text + " ab ", 40, 40}},
};

// The X11 primary selection: what the field offers as it and where it pastes it.
const std::vector<ScriptCase> primaryCases = {
    {"a drag offers what it selects", 0, 0, {press(0), moveTo(5), release(5)}},
    {"a double click offers the word", 0, 0, {doubleClick(13)}},
    {"a triple click offers the line", 0, 0, {tripleClick(13)}},
    {"keys offer what they select", 14, 14, {key(Qt::Key_End, shift)}},
    {"select all offers it all", 0, 0, {key(Qt::Key_A, ctrl)}},
    {"a click offers nothing", 0, 0, {click(14)}},
    {"the middle button pastes it where it is clicked", 0, 5, {middleClick(14)}},
    {"Ctrl+Shift+Insert pastes it at the caret", 3, 3, {key(Qt::Key_Insert, ctrlShift)}},
};

// Each case builds a fresh NoteField and QPlainTextEdit with the same text, size and selection.
// The unique_ptr members replace the previous pair, so one case's fields never carry into the
// next.
class NoteFieldLikeQt : public ::testing::Test
{
protected:
    // The returned PlayedField holds the widget for keys, the widget for the mouse (here both the
    // field), a way to turn an offset into a point, and a reader of text, base and extent.
    PlayedField ours(int anchor, int caret)
    {
        field = std::make_unique<NoteField>(nullptr, clock);
        // The application's font, which QPlainTextEdit also uses by default.
        field->setLook({QApplication::font(), 24, Qt::black, Qt::gray, Qt::blue, Qt::white, Qt::red, 2, 0});
        field->setPlainText(text);
        field->setGeometry(0, 0, 400, 300);
        field->show();
        field->setFocus();
        field->select(anchor, caret);
        NoteField *f = field.get();
        return {f, f,
                [f](int at) {
                    const TextValue keep = f->value();
                    f->setCaret(at);
                    const QPoint p = f->cursorRect().center();
                    f->select(keep.base, keep.extent);
                    return p;
                },
                [f] {
                    // The field's base and extent line up with Qt's anchor and position.
                    return FieldState{f->toPlainText(), f->value().base, f->value().extent};
                }};
    }

    PlayedField qts(int anchor, int caret)
    {
        edit = std::make_unique<QPlainTextEdit>();
        edit->setPlainText(text);
        edit->setGeometry(0, 0, 400, 300);
        edit->show();
        edit->setFocus();
        QTextCursor c(edit->document());
        c.setPosition(anchor);
        c.setPosition(caret, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
        QPlainTextEdit *e = edit.get();
        // Qt's edit takes mouse events on its viewport but keys on the edit itself.
        return {e, e->viewport(),
                [e](int at) {
                    // A separate QTextCursor gives the rect without touching the edit's own
                    // cursor, so nothing needs restoring.
                    QTextCursor c(e->document());
                    c.setPosition(at);
                    return e->cursorRect(c).center();
                },
                [e] {
                    return FieldState{e->toPlainText(), e->textCursor().anchor(), e->textCursor().position()};
                }};
    }

    std::pair<PlayedField, PlayedField> make(int anchor, int caret)
    {
        return {ours(anchor, caret), qts(anchor, caret)};
    }

    // The note field reads time only from this clock, which moves only when advanced, starting at
    // 1000.
    ManualClock clock{1000};
    std::unique_ptr<NoteField> field;
    std::unique_ptr<QPlainTextEdit> edit;
};

TEST_F(NoteFieldLikeQt, TheSameScriptsLeaveTheSameTextCaretAndSelection)
{
    // compareScripts plays each case into a pair made here and compares the two after every step.
    compareScripts(cases, [this](int anchor, int caret) { return make(anchor, caret); });
}

// The primary selection, and the table again under the X11 platform's keys.
TEST_F(NoteFieldLikeQt, OnX11ThePrimarySelectionIsOfferedAndPastedAsInQtsField)
{
    // Off X11, the test hands over to runAgainOnX11 and stops here.
    if (!onX11())
        return runAgainOnX11();
    // The primary selection only exists where the clipboard supports a selection.
    ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    const auto fields = [this](int anchor, int caret) { return make(anchor, caret); };
    // The main table is played again under X11's key bindings, then the primary-selection cases.
    compareScripts(cases, fields);
    comparePrimary(primaryCases, fields);
}

} // namespace
