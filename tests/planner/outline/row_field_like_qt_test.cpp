// A to-do row's field against Qt's own QLineEdit (with drags on): the same key
// and mouse scripts played into both leave the same text, caret and selection
// after every step, and the same clipboard. The rows marked as differences are
// where the row does otherwise on purpose (the outline's own keys, the undo of
// a word at a time); each states what the row does and that Qt's does not.
#include "journal/grammar/markdown.h"
#include "outline_widget_testing.h"
#include "planner/outline/outline.h"
#include "support/field_script.h"
#include "support/printers.h"

#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace ovrin;
using namespace ovrin::test;

namespace {

// "alpha" 0..5, "beta" 6..10, "gamma" 11..16.
const QString words = QStringLiteral("alpha beta gamma");

const std::vector<ScriptCase> cases = {
    {"Ctrl+Right and Ctrl+Left go by words",
     2,
     2,
     {key(Qt::Key_Right, ctrl), key(Qt::Key_Right, ctrl), key(Qt::Key_Right, ctrl), key(Qt::Key_Left, ctrl),
      key(Qt::Key_Left, ctrl), key(Qt::Key_Left, ctrl)}},
    {"Ctrl+Shift+Left selects by words", 16, 16, {key(Qt::Key_Left, ctrlShift), key(Qt::Key_Left, ctrlShift)}},
    {"Ctrl+Backspace deletes back to the word's start", 8, 8, {key(Qt::Key_Backspace, ctrl)}},
    {"Ctrl+Delete deletes to the next word", 2, 2, {key(Qt::Key_Delete, ctrl)}},
    {"Shift+Insert pastes", 5, 5, {key(Qt::Key_Insert, shift)}},
    {"Ctrl+Insert copies", 6, 10, {key(Qt::Key_Insert, ctrl), key(Qt::Key_End), key(Qt::Key_Insert, shift)}},
    {"Shift+Delete cuts", 6, 11, {key(Qt::Key_Delete, shift), key(Qt::Key_End), key(Qt::Key_Insert, shift)}},
    {"Shift+Delete with nothing selected does nothing", 3, 3, {key(Qt::Key_Delete, shift)}},
    {"Home, then Shift+End", 8, 8, {key(Qt::Key_Home), key(Qt::Key_End, shift)}},
    {"Ctrl+Z after typing and a paste takes back the paste alone",
     16,
     16,
     {key(Qt::Key_X), key(Qt::Key_V, ctrl), key(Qt::Key_Z, ctrl), key(Qt::Key_Z, ctrl)}},
    {"Ctrl+Z after two Backspaces brings both back",
     8,
     8,
     {key(Qt::Key_Backspace), key(Qt::Key_Backspace), key(Qt::Key_Z, ctrl)}},
    {"Ctrl+Z after two Deletes brings both back", 8, 8, {key(Qt::Key_Delete), key(Qt::Key_Delete), key(Qt::Key_Z, ctrl)}},
    // Under X11's keys Qt's line edit takes Alt+Backspace as a Backspace, its
    // text edit does nothing; the row does nothing on every platform.
    {"Alt+Backspace and Alt+Delete do nothing",
     8,
     8,
     {key(Qt::Key_Backspace, alt), key(Qt::Key_Delete, alt)},
     {},
     true},
    {"a click puts the caret, Shift+click extends", 0, 0, {click(8), click(14, shift)}},
    {"a drag selects", 0, 0, {press(2), moveTo(8), moveTo(14), moveTo(1), release(1)}},
    {"a double click selects the word", 0, 0, {doubleClick(8)}},
    {"a triple click selects it all", 0, 0, {tripleClick(8)}},
    // Deliberate differences.
    {"the middle button moves nothing where there is no primary selection, as in a plain text edit",
     0,
     0,
     {middleClick(8)},
     FieldState{words, 0, 0},
     true},
    {"a click in the selection puts the caret there, as in a line edit without drags",
     0,
     10,
     {click(3)},
     FieldState{words, 3, 3}},
    {"typing is undone a word at a time",
     16,
     16,
     {key(Qt::Key_Space), key(Qt::Key_A), key(Qt::Key_B), key(Qt::Key_Space), key(Qt::Key_C), key(Qt::Key_D),
      key(Qt::Key_Z, ctrl)},
     FieldState{words + " ab ", 20, 20}},
    {"Enter splits the row, the caret going into the new one (the outline's own key)",
     5,
     5,
     {key(Qt::Key_Return)},
     FieldState{"alpha", -1, -1}},
    {"Ctrl+A a second time selects every row (the outline's own key)",
     3,
     3,
     {key(Qt::Key_A, ctrl), key(Qt::Key_A, ctrl)},
     FieldState{words, 16, 16}},
};

// The X11 primary selection: what the row offers as it and where it pastes it.
const std::vector<ScriptCase> primaryCases = {
    {"a drag offers what it selects", 0, 0, {press(0), moveTo(5), release(5)}},
    {"a triple click offers it all", 0, 0, {tripleClick(8)}},
    {"keys offer what they select", 8, 8, {key(Qt::Key_End, shift)}},
    {"the middle button pastes it where it is clicked", 0, 5, {middleClick(8)}},
};

class RowFieldLikeQt : public OutlineWidgetTest
{
protected:
    PlayedField ours(int anchor, int caret)
    {
        store.day(date).items = parseItems("- [ ] " + words + "\n");
        view = std::make_unique<Outline>(store, 26, date);
        view->resize(700, 400);
        view->show();
        view->activateWindow();
        settle();
        RowField *f = view->fieldOf(store.day(date).items[0].id);
        // The row wakes and takes the focus where it is clicked.
        QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(f->width() - 5, f->height() / 2));
        settle();
        f->row()->setSelection(anchor, caret);
        return {f, f,
                [f](int at) {
                    const TextValue keep = f->row()->value();
                    f->row()->setSelection(at, at);
                    const QPoint p = f->inputMethodQuery(Qt::ImCursorRectangle).toRectF().center().toPoint();
                    f->row()->setSelection(keep.base, keep.extent);
                    return p;
                },
                [f] {
                    const TextValue &v = f->row()->value();
                    return FieldState{v.text, v.base, v.extent};
                }};
    }

    PlayedField qts(int anchor, int caret)
    {
        edit = std::make_unique<QLineEdit>(words);
        edit->setDragEnabled(true);
        edit->setGeometry(0, 0, 600, 40);
        edit->show();
        edit->setFocus();
        QLineEdit *e = edit.get();
        // Where each offset is, measured with the caret at the start.
        e->home(false);
        const QRect start = e->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QFontMetrics metrics = e->fontMetrics();
        if (anchor == caret)
            e->setCursorPosition(caret);
        else
            e->setSelection(anchor, caret - anchor);
        return {e, e,
                [e, start, metrics](int at) {
                    return start.center() + QPoint(metrics.horizontalAdvance(e->text().left(at)), 0);
                },
                [e] {
                    const int at = e->cursorPosition();
                    const int anchor = !e->hasSelectedText()       ? at
                                       : e->selectionStart() == at ? e->selectionEnd()
                                                                   : e->selectionStart();
                    return FieldState{e->text(), anchor, at};
                }};
    }

    // A line edit drops its selection when another field takes the focus: it comes last.
    std::pair<PlayedField, PlayedField> make(int anchor, int caret)
    {
        return {ours(anchor, caret), qts(anchor, caret)};
    }
    void dayHolds(const FieldState &row)
    {
        EXPECT_EQ(text(), "- [ ] " + row.text + "\n") << "the day holds the row's text";
    }

    std::unique_ptr<Outline> view;
    std::unique_ptr<QLineEdit> edit;
};

TEST_F(RowFieldLikeQt, TheSameScriptsLeaveTheSameTextCaretAndSelection)
{
    compareScripts(
        cases, [this](int anchor, int caret) { return make(anchor, caret); },
        [this](const FieldState &row) { dayHolds(row); });
}

// The primary selection, and the table again under the X11 platform's keys.
// Lines in the primary selection become rows, as Ctrl+V makes them (a line
// edit would take them into its one line).
TEST_F(RowFieldLikeQt, OnX11ThePrimarySelectionIsOfferedAndPastedAsInQtsField)
{
    if (!onX11())
        return runAgainOnX11();
    ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    const auto fields = [this](int anchor, int caret) { return make(anchor, caret); };
    const auto day = [this](const FieldState &row) { dayHolds(row); };
    compareScripts(cases, fields, day);
    comparePrimary(primaryCases, fields, day);

    const PlayedField row = ours(0, 0);
    QGuiApplication::clipboard()->setText("oats\n- [ ] milk\n", QClipboard::Selection);
    play(row, {middleClick(5)});
    settle();
    EXPECT_EQ(text(), "- [ ] alpha beta gamma\n- [ ] oats\n- [ ] milk\n");
}

} // namespace
