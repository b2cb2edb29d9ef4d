#include "kit/text/field_history.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// A field's text driven through its history: typing at the caret, other
// edits, caret moves and the clock, then undone step by step.
class Typing
{
public:
    explicit Typing(ManualClock &clock) : history(clock) {}

    // `script`: characters are typed; '<' moves the caret one to the left,
    // '#' deletes the character before the caret, '~' waits out a pause.
    void run(ManualClock &clock, const QString &script)
    {
        for (QChar c : script) {
            if (c == u'~') {
                clock.advance(FieldHistory::pauseMs + 1);
            } else if (c == u'<') {
                value = TextValue::caret(value.text, std::max(0, value.extent - 1));
            } else if (c == u'#') {
                TextValue next = value;
                next.text.remove(value.extent - 1, 1);
                next = TextValue::caret(next.text, value.extent - 1);
                history.record(value, next, false);
                value = next;
            } else {
                QString s = value.text;
                s.insert(value.extent, c);
                const TextValue next = TextValue::caret(s, value.extent + 1);
                history.record(value, next, true);
                value = next;
            }
        }
    }
    // Text that came from elsewhere: `changes` make `text` of the text shown.
    void arrive(const QString &text, const std::vector<TextSplice> &changes)
    {
        history.follow(changes);
        value = TextValue::caret(text, placeAfter(changes, value.extent));
    }
    // The texts shown by undoing every step, latest first.
    QStringList undoAll()
    {
        QStringList shown;
        while (const auto back = history.undo(value)) {
            value = *back;
            shown << value.text;
        }
        return shown;
    }

    FieldHistory history;
    TextValue value = TextValue::caret(QString(), 0);
};

} // namespace

TEST(FieldHistory, TypingGroupsByWordPauseAndPlace)
{
    const struct
    {
        const char *script;
        QStringList steps;
    } cases[] = {
        {"buy milk", {"buy ", ""}},
        {"buy  milk now", {"buy  milk ", "buy  ", ""}},
        {"abc~def", {"abc", ""}},
        {"ab~~", {""}},
        {"abc<<x", {"abc", ""}},     // typing elsewhere is a step of its own
        {"abc#d", {"ab", "abc", ""}}, // so is a deletion, and typing after it
        {"  x", {"  ", ""}},
    };
    for (const auto &c : cases) {
        ManualClock clock(1000);
        Typing t(clock);
        t.run(clock, QString::fromLatin1(c.script));
        EXPECT_EQ(t.undoAll(), c.steps) << c.script;
    }
}

TEST(FieldHistory, RedoBringsBackAWholeStepAndTypingEndsIt)
{
    ManualClock clock(1000);
    Typing t(clock);
    t.run(clock, "one two");
    t.value = *t.history.undo(t.value);
    EXPECT_EQ(t.value.text, "one ");
    t.value = *t.history.redo(t.value);
    EXPECT_EQ(t.value.text, "one two");
    EXPECT_FALSE(t.history.redo(t.value));
    // Typing right after a redo starts a step of its own.
    t.run(clock, "s");
    EXPECT_EQ(t.undoAll(), (QStringList{"one two", "one ", ""}));
    t.run(clock, "x");
    EXPECT_EQ(t.history.redoSteps(), 0u);
}

// A step keeps what its edit took out and put in: a hundred pastes into a long
// text cost what they pasted, not a copy of the text each.
TEST(FieldHistory, StepsHoldWhatChangedAndGiveBackEveryText)
{
    ManualClock clock(1000);
    FieldHistory history(clock);
    const QString start = QString(1'000'000, u'a');
    const QString piece = QString(20'000, u'b');
    TextValue value = TextValue::caret(start, 500'000);
    for (int i = 0; i < 100; ++i) {
        QString text = value.text;
        text.insert(value.extent, piece);
        const TextValue next = TextValue::caret(text, value.extent + int(piece.size()));
        history.record(value, next, false);
        value = next;
    }
    EXPECT_EQ(history.undoSteps(), 100u);
    EXPECT_LE(history.bytes(), 100 * piece.size() * sizeof(QChar) + 4096);
    for (int i = 0; i < 100; ++i)
        value = *history.undo(value);
    EXPECT_EQ(value, TextValue::caret(start, 500'000));
    EXPECT_LE(history.bytes(), 100 * piece.size() * sizeof(QChar) + 4096);
    value = *history.redo(value);
    EXPECT_EQ(value.text.size(), start.size() + piece.size());
    EXPECT_EQ(value.extent, 500'000 + piece.size());
}

TEST(FieldHistory, TypingAmidRepeatedLettersIsUndoneWhereItWentIn)
{
    ManualClock clock(1000);
    Typing t(clock);
    t.value = TextValue::caret("aaa", 1);
    t.run(clock, "aab~a");
    EXPECT_EQ(t.undoAll(), (QStringList{"aaabaa", "aaa"}));
    // A text changed past the history (by the page) ends it rather than
    // taking back edits that are no longer there.
    t.run(clock, "x");
    t.value = TextValue::caret("other", 0);
    EXPECT_FALSE(t.history.undo(t.value));
    EXPECT_EQ(t.history.undoSteps(), 0u);
}

TEST(FieldHistory, UndoAndRedoGoOnOverTheirOwnStepsAcrossTextThatCame)
{
    ManualClock clock(1000);
    Typing t(clock);
    t.value = TextValue::caret("Base1 Base2", 0);
    t.run(clock, "Slowwo");
    // The other computer's words come before the word being typed; the caret stays in it.
    t.arrive("Bquick0 SlowwoBase1 Base2", {{0, 0, 8}});
    EXPECT_EQ(t.value.extent, 14);
    t.run(clock, "rd0 ");
    EXPECT_EQ(t.value.text, "Bquick0 Slowword0 Base1 Base2");
    EXPECT_EQ(t.undoAll(), (QStringList{"Bquick0 SlowwoBase1 Base2", "Bquick0 Base1 Base2"}));
    t.value = *t.history.redo(t.value);
    // What comes while a step waits to be redone moves it along too.
    t.arrive("Bquick0 SlowwoBase1 Base2 B2", {{25, 0, 3}});
    t.value = *t.history.redo(t.value);
    EXPECT_EQ(t.value.text, "Bquick0 Slowword0 Base1 Base2 B2");
    EXPECT_EQ(t.value.extent, 18);

    // A step whose own text was replaced meanwhile ends the history there, and
    // every step before it with it; later ones stay.
    Typing u(clock);
    u.run(clock, "abc~ def");
    u.arrive("aXYc def", {{1, 1, 2}});
    EXPECT_EQ(u.undoAll(), (QStringList{"aXYc ", "aXYc"}));
}

TEST(FieldHistory, APlaceMovesWithTheTextAroundIt)
{
    struct Case
    {
        const char *what;
        std::vector<TextSplice> changes;
        int at;
        bool late;
        int want;
    };
    const Case cases[] = {
        {"text inserted after it", {{9, 0, 9}}, 9, false, 9},
        {"text inserted before it", {{0, 0, 9}}, 9, false, 18},
        {"text inserted at it stays after it", {{4, 0, 3}}, 4, false, 4},
        {"... unless it is late", {{4, 0, 3}}, 4, true, 7},
        {"within replaced text, to its end", {{2, 2, 3}}, 3, false, 5},
        {"after replaced text", {{2, 2, 3}}, 6, false, 7},
        {"changes on both sides", {{0, 0, 2}, {5, 1, 0}}, 3, false, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(placeAfter(c.changes, c.at, c.late), c.want) << c.what;
}
