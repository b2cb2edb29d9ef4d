#include "outline_harness.h"
#include "support/printers.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace ovrin;
using ovrin::testing::OutlineHarness;
using Key = KeyPress::Key;

namespace {

using Where = std::optional<std::pair<int, int>>;
Where at(int row, int offset) { return std::make_pair(row, offset); }

TEST(OutlineRows, GhostTypingCreatesOneTodoWithoutHistory)
{
    OutlineHarness h;
    h.settle();
    h.caret(-1);
    OutlineRow &ghost = h.row(-1);
    h.notified = 0;

    h.type(-1, "B");
    ASSERT_EQ(h.items().size(), 1);
    EXPECT_EQ(h.text(), "- [ ] B\n");
    EXPECT_EQ(h.notified, 1);
    EXPECT_EQ(h.state->history().undoDepth(), 0);
    // The same field goes on as the item's row; a fresh ghost row waits below.
    EXPECT_EQ(&h.row(0), &ghost);
    EXPECT_NE(&h.row(-1), &ghost);
    EXPECT_EQ(h.where(), at(0, 1));

    h.type(0, "Bu");
    EXPECT_EQ(h.notified, 1);
    EXPECT_EQ(h.items()[0].text, "Bu");
    h.clock.advance(Store::kNotifyMs);
    EXPECT_EQ(h.notified, 2);
}

TEST(OutlineRows, ComposingChangesNothingUntilCommitted)
{
    OutlineHarness h;
    h.set("- [ ] milk\n");
    TextValue composing{"milkに", 5, 5, 4, 5};
    h.row(0).setValue(composing);
    EXPECT_EQ(h.items()[0].text, "milk");
    composing.text = "に";
    composing.composeStart = 0;
    composing.composeEnd = 1;
    composing.base = composing.extent = 1;
    h.row(-1).setValue(composing);
    EXPECT_EQ(h.items().size(), 1);
    h.row(-1).setValue(TextValue::caret("日", 1));
    ASSERT_EQ(h.items().size(), 2);
    EXPECT_EQ(h.items()[1].text, "日");
}

TEST(OutlineRows, PrefixConversionsOnlyAtTheStart)
{
    struct Case
    {
        const char *before; // the row as list text
        const char *typed;  // the row's new text
        const char *after;
        bool converted;
    };
    const Case cases[] = {
        {"- [ ] milk\n", "- milk", "- milk\n", true},
        {"- call\n", "[] call", "- [ ] call\n", true},
        {"- call\n", "[ ] call", "- [ ] call\n", true},
        {"- call\n", "[x] call", "- [x] call\n", false},
        {"- call\n", "- call", "- - call\n", false},
        {"- [ ] milk\n", "[ ] milk", "- [ ] [ ] milk\n", false},
        {"- [ ] milk\n", "m- milk", "- [ ] m- milk\n", false},
        {"- [x] done\n", "- done", "- done\n", true},
    };
    for (const Case &c : cases) {
        OutlineHarness h;
        h.set(c.before);
        h.caret(0);
        h.notified = 0;
        h.type(0, c.typed, 2);
        EXPECT_EQ(h.text(), c.after) << c.typed;
        if (c.converted) {
            EXPECT_EQ(h.row(0).value(), TextValue::caret(h.items()[0].text, 0)) << c.typed;
            EXPECT_EQ(h.notified, 1) << c.typed;
        } else {
            EXPECT_EQ(h.notified, 0) << c.typed;
        }
        EXPECT_EQ(h.state->history().undoDepth(), 0) << c.typed;
    }
    // done survives the trip to a note and back.
    OutlineHarness h;
    h.set("- [x] call\n");
    h.type(0, "- call");
    h.type(0, "[] call");
    EXPECT_EQ(h.text(), "- [x] call\n");
}

TEST(OutlineRows, DeletingRowsPlacesTheCaretAndUndoBringsThemBackSelected)
{
    struct Case
    {
        int count, first, last;
        Where caret;
    };
    const Case cases[] = {
        {8, 2, 4, at(1, 2)},  // rows 3-5 of 8: end of row 2
        {5, 0, 1, at(0, 0)},  // rows 1-2 of 5: start of the former row 3
        {3, 0, 2, at(-1, 0)}, // every row: the ghost row
    };
    for (const Case &c : cases) {
        OutlineHarness h;
        QString list;
        for (int i = 0; i < c.count; ++i)
            list += QStringLiteral("- [%1] r%2\n").arg(i % 2 ? "x" : " ").arg(i);
        h.set(list);
        h.items()[c.first].uid = QStringLiteral("u1");
        h.items()[c.last].note = true;
        const QList<Item> before = h.items();
        const QString text = h.text();
        const int after = c.last + 1 < c.count ? h.id(c.last + 1) : 0;
        h.state->selection().select(c.first, c.last);
        h.pressRows(Key::del);
        EXPECT_EQ(h.items().size(), c.count - (c.last - c.first + 1));
        EXPECT_EQ(h.where(), c.caret);
        EXPECT_FALSE(h.state->selection().range());
        if (c.caret->first == 0 && c.first == 0) {
            EXPECT_EQ(h.id(0), after);
        }

        EXPECT_EQ(h.pressRows(Key::z, true), KeyResult::ignored); // the rows no longer have the focus
        EXPECT_TRUE(h.state->history().unundo(false));
        h.settle();
        ASSERT_EQ(h.items().size(), c.count);
        EXPECT_EQ(h.text(), text);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(h.items()[i].id, before[i].id);
            EXPECT_EQ(h.items()[i].uid, before[i].uid);
        }
        EXPECT_EQ(h.state->selection().range(), std::make_pair(c.first, c.last));
        EXPECT_TRUE(h.rows);
    }
}

TEST(OutlineRows, DeletingFromTheMenuMovesNoCaret)
{
    OutlineHarness h;
    h.set("- [ ] a\n- [ ] b\n");
    h.state->edits().deleteRows(0, 0, false);
    h.settle();
    EXPECT_EQ(h.text(), "- [ ] b\n");
    EXPECT_EQ(h.where(), std::nullopt);
}

TEST(OutlineRows, VanishedItemsAreIgnored)
{
    OutlineHarness h;
    h.set("- [ ] a\n- [ ] b\n");
    h.caret(1);
    OutlineRow &stale = h.row(1);
    // The week was reloaded: fresh ids for the same texts.
    h.items() = parseItems("- [ ] a\n- [ ] b\n");
    EXPECT_EQ(h.state->key(stale, KeyPress{Key::enter}), KeyResult::ignored);
    EXPECT_EQ(h.state->key(stale, KeyPress{Key::tab}), KeyResult::ignored);
    stale.setValue(TextValue::caret("changed", 7));
    EXPECT_EQ(h.text(), "- [ ] a\n- [ ] b\n");
    h.state->focus(999);
    h.settle();
    EXPECT_EQ(h.state->history().undoDepth(), 0);
    EXPECT_NE(h.state->row(h.id(1)), &stale);
}

TEST(OutlineRows, FocusOfAnItemMadeByTheSameEditWakesItsRow)
{
    OutlineHarness h;
    h.set("- [ ] a\n");
    EXPECT_FALSE(h.row(0).awake());
    // An id nobody has a row for yet: kept for the build that makes it.
    Item made(QStringLiteral("b"));
    h.state->edits().edit([&](Day &d) { d.items.append(made); }, made.id, 0);
    h.settle();
    EXPECT_TRUE(h.state->row(made.id)->awake());
    EXPECT_EQ(h.where(), at(1, 0));
}

TEST(OutlineHistory, KeepsAHundredEntriesAndDropsRedoOnANewEdit)
{
    OutlineHarness h;
    h.set("- [ ] a\n");
    for (int i = 0; i < 101; ++i)
        h.state->edits().toggleDone(h.id(0));
    EXPECT_EQ(h.state->history().undoDepth(), OutlineHistory::historyLimit);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(h.state->history().unundo(false)) << i;
    EXPECT_FALSE(h.state->history().unundo(false));
    EXPECT_EQ(h.text(), "- [x] a\n"); // the oldest edit was dropped

    EXPECT_TRUE(h.state->history().unundo(true));
    h.state->edits().toggleDone(h.id(0));
    EXPECT_FALSE(h.state->history().unundo(true));

    h.state->setDate(h.date);
    EXPECT_GT(h.state->history().undoDepth(), 0);
    h.state->setDate(h.date.addDays(1));
    EXPECT_EQ(h.state->history().undoDepth(), 0);
    EXPECT_EQ(h.state->history().redoDepth(), 0);
}

// Every structural edit, undone and redone, on a short and a long day: the
// rows come back exactly (ids, texts, marks, depths), and what a step keeps
// follows the edit, not the day's length.
QString exactRows(const QList<Item> &items)
{
    QString out;
    for (const Item &i : items)
        out += QStringLiteral("%1 %2%3%4 %5\n").arg(i.id).arg(i.depth).arg(i.done).arg(i.note).arg(i.text);
    return out;
}

TEST(OutlineHistory, StepsRestoreExactlyAndKeepOnlyWhatTheEditChanged)
{
    struct Case
    {
        const char *name;
        std::function<void(OutlineHarness &, int)> edit; // the argument: the index of "alpha"
    };
    QString many;
    for (int i = 0; i < 50; ++i)
        many += QStringLiteral("- [ ] pasted %1\n").arg(i);
    const Case cases[] = {
        {"split", [](OutlineHarness &h, int k) { h.caret(k, 2); h.press(k, Key::enter); }},
        {"join", [](OutlineHarness &h, int k) { h.caret(k + 2, 0); h.press(k + 2, Key::backspace); }},
        {"indent", [](OutlineHarness &h, int k) { h.caret(k + 2); h.press(k + 2, Key::tab); }},
        {"outdent", [](OutlineHarness &h, int k) { h.caret(k + 1); h.press(k + 1, Key::tab, false, true); }},
        {"paste", [&many](OutlineHarness &h, int k) { h.caret(k); h.clip = many; h.press(k, Key::v, true); }},
        {"delete", [](OutlineHarness &h, int k) { h.state->selection().select(k + 1, k + 3); h.pressRows(Key::backspace); }},
        {"move", [](OutlineHarness &h, int k) { h.caret(k + 3); h.press(k + 3, Key::up, true, true); }},
        {"tick", [](OutlineHarness &h, int k) { h.state->edits().toggleDone(h.id(k + 3)); }},
    };
    for (const Case &c : cases) {
        qsizetype keptShort = -1;
        for (const int pad : {3, 400}) {
            OutlineHarness h;
            QString list;
            for (int i = 0; i < pad; ++i)
                list += QStringLiteral("- [ ] before %1\n").arg(i);
            list += QStringLiteral("- [ ] alpha\n  - [x] beta\n- gamma\n- [ ] delta\n");
            for (int i = 0; i < pad; ++i)
                list += QStringLiteral("- [ ] after %1\n").arg(i);
            h.set(list);
            h.caret(pad);
            const QString before = exactRows(h.items());
            c.edit(h, pad);
            const QString after = exactRows(h.items());
            ASSERT_NE(before, after) << c.name << " " << pad;
            const qsizetype kept = h.state->history().kept();
            for (int round = 0; round < 2; ++round) {
                ASSERT_TRUE(h.state->history().unundo(false)) << c.name;
                EXPECT_EQ(exactRows(h.items()), before) << c.name << " " << pad;
                ASSERT_TRUE(h.state->history().unundo(true)) << c.name;
                EXPECT_EQ(exactRows(h.items()), after) << c.name << " " << pad;
            }
            EXPECT_EQ(h.state->history().kept(), kept) << c.name;
            if (keptShort < 0)
                keptShort = kept;
            else
                EXPECT_EQ(kept, keptShort) << c.name << ": the step grew with the day";
        }
    }
}

TEST(OutlineHistory, UndoInARowBelongsToTheFieldUntilAStructuralEdit)
{
    OutlineHarness h;
    h.set("- [ ] a\n- [ ] b\n");
    h.caret(1, 1);
    EXPECT_EQ(h.press(1, Key::tab), KeyResult::handled);
    EXPECT_EQ(h.text(), "- [ ] a\n  - [ ] b\n");
    h.type(1, "bc");
    EXPECT_EQ(h.press(1, Key::z, true), KeyResult::ignored); // typing disarmed it
    h.press(1, Key::tab, false, true);
    EXPECT_EQ(h.press(1, Key::z, true), KeyResult::handled);
    EXPECT_EQ(h.text(), "- [ ] a\n  - [ ] bc\n");
    EXPECT_EQ(h.where(), at(1, 2)); // the end of the row that had the caret
    EXPECT_EQ(h.press(1, Key::z, true, true), KeyResult::handled);
    EXPECT_EQ(h.text(), "- [ ] a\n- [ ] bc\n");
}

TEST(OutlineHistory, UndoingThePasteThatMadeTheCaretRowGoesToTheGhostRow)
{
    OutlineHarness h;
    h.set("- [ ] a\n");
    h.caret(-1);
    h.clip = QStringLiteral("x\ny\n");
    h.press(-1, Key::v, true);
    EXPECT_EQ(h.where(), at(2, 1));
    h.press(2, Key::z, true);
    EXPECT_EQ(h.text(), "- [ ] a\n");
    EXPECT_EQ(h.where(), at(-1, 0));
}

TEST(OutlineKeys, EnterSplitsOrOutdents)
{
    OutlineHarness h;
    h.set("- buy milk\n");
    h.caret(0, 3);
    h.press(0, Key::enter);
    EXPECT_EQ(h.text(), "- buy\n-  milk\n");
    EXPECT_EQ(h.row(0).text(), "buy");
    EXPECT_EQ(h.where(), at(1, 0));

    h.set("- [ ] a\n  - [ ] b\n    - [ ] \n");
    h.caret(2);
    h.press(2, Key::enter);
    EXPECT_EQ(h.items()[2].depth, 1);
    h.press(2, Key::enter);
    EXPECT_EQ(h.items()[2].depth, 0);
    h.press(2, Key::enter);
    EXPECT_EQ(h.text(), "- [ ] a\n  - [ ] b\n- [ ] \n- [ ] \n");
    EXPECT_EQ(h.where(), at(3, 0));

    // At the end of a row with children: its first child.
    h.set("- [ ] a\n  - [ ] b\n");
    h.caret(0);
    h.press(0, Key::enter);
    EXPECT_EQ(h.text(), "- [ ] a\n  - [ ] \n  - [ ] b\n");
    // With text selected: a split at the selection's base, nothing deleted.
    h.set("- [x] abcd\n");
    h.row(0).setValue(TextValue{"abcd", 3, 1});
    h.press(0, Key::enter);
    EXPECT_EQ(h.text(), "- [x] abc\n- [ ] d\n");
}

TEST(OutlineKeys, BackspaceAtTheStart)
{
    struct Case
    {
        const char *before;
        int row;
        const char *after;
        Where caret;
        KeyResult result;
    };
    const Case cases[] = {
        {"- [ ] a\n- [ ] b\n- [ ] c\n- [ ] \n", 3, "- [ ] a\n- [ ] b\n- [ ] c\n", at(2, 1), KeyResult::handled},
        {"- [ ] \n- [ ] b\n", 0, "- [ ] b\n", at(-1, 0), KeyResult::handled},
        {"- [ ] a\n  - [ ] b\n", 1, "- [ ] a\n- [ ] b\n", at(1, 0), KeyResult::handled},
        {"- [x] ab\n- cd\n  - [ ] e\n", 1, "- [x] abcd\n  - [ ] e\n", at(0, 2), KeyResult::handled},
        {"- [ ] a\n", 0, "- [ ] a\n", at(0, 0), KeyResult::ignored},
    };
    for (const Case &c : cases) {
        OutlineHarness h;
        h.set(c.before);
        h.caret(c.row, 0);
        EXPECT_EQ(h.press(c.row, Key::backspace), c.result) << c.before;
        EXPECT_EQ(h.text(), c.after) << c.before;
        EXPECT_EQ(h.where(), c.caret) << c.before;
        if (c.caret && c.caret->first >= 0) {
            EXPECT_EQ(h.row(c.caret->first).text(), h.items()[c.caret->first].text);
        }
    }
}

TEST(OutlineKeys, MovingRowsWithTheirSubtrees)
{
    OutlineHarness h;
    h.set("- [ ] a\n  - [ ] a1\n  - [ ] a2\n  - [ ] a3\n- [ ] b\n  - [ ] b1\n");
    h.caret(4, 1);
    h.press(4, Key::up, true, true);
    EXPECT_EQ(h.text(), "- [ ] b\n  - [ ] b1\n- [ ] a\n  - [ ] a1\n  - [ ] a2\n  - [ ] a3\n");
    EXPECT_EQ(h.where(), at(0, 1));
    // A first child stays; the refusal still records an entry.
    h.caret(1);
    const int depth = h.state->history().undoDepth();
    EXPECT_EQ(h.press(1, Key::up, true, true), KeyResult::handled);
    EXPECT_EQ(h.items()[1].text, "b1");
    EXPECT_EQ(h.state->history().undoDepth(), depth + 1);
}

TEST(OutlineKeys, UpAndDownLeaveTheRow)
{
    OutlineHarness h;
    h.set("- [ ] abc\n- [ ] de\n");
    h.caret(0, 3);
    h.press(0, Key::up);
    EXPECT_EQ(h.where(), at(0, 3));
    h.press(0, Key::down);
    EXPECT_EQ(h.where(), at(1, 2)); // the column, as far as the text allows
    h.press(1, Key::down);
    EXPECT_EQ(h.where(), at(-1, 0));
    h.press(-1, Key::up);
    EXPECT_EQ(h.where(), at(1, 2));
}

TEST(OutlineKeys, ShiftArrowsSelectRowsFromTheTextsEdges)
{
    OutlineHarness h;
    h.set("- [ ] r1\n- [ ] r2\n- [ ] r3\n- [ ] r4\n- [ ] r5\n");
    h.caret(1, 1);
    EXPECT_EQ(h.press(1, Key::down, false, true), KeyResult::ignored); // not at the end yet
    h.caret(1);
    EXPECT_EQ(h.press(1, Key::down, false, true), KeyResult::handled);
    EXPECT_EQ(h.state->selection().range(), std::make_pair(1, 2));
    EXPECT_TRUE(h.rows);
    EXPECT_EQ(h.where(), std::nullopt);
    h.pressRows(Key::down, false, true);
    EXPECT_EQ(h.state->selection().range(), std::make_pair(1, 3));
    h.pressRows(Key::up, false, true);
    EXPECT_EQ(h.state->selection().range(), std::make_pair(1, 2));

    struct Case
    {
        Key key;
        Where caret;
    };
    for (const Case &c : {Case{Key::escape, at(2, 2)}, Case{Key::up, at(1, 0)}, Case{Key::down, at(3, 2)}}) {
        h.state->selection().select(1, c.key == Key::escape ? 2 : 3);
        h.settle();
        h.pressRows(c.key);
        EXPECT_FALSE(h.state->selection().range());
        EXPECT_EQ(h.where(), c.caret);
    }

    // Mod+A: the row's text first, then every row; in the empty ghost row every row at once.
    h.caret(0, 1);
    EXPECT_EQ(h.press(0, Key::a, true), KeyResult::ignored);
    h.row(0).setSelection(0, 2);
    EXPECT_EQ(h.press(0, Key::a, true), KeyResult::handled);
    EXPECT_EQ(h.state->selection().range(), std::make_pair(0, 4));
    h.caret(-1);
    EXPECT_FALSE(h.state->selection().range()); // the rows lost the focus
    EXPECT_EQ(h.press(-1, Key::a, true), KeyResult::handled);
    EXPECT_EQ(h.state->selection().range(), std::make_pair(0, 4));
}

TEST(OutlineKeys, SelectedRowsTickAndShiftTogether)
{
    OutlineHarness h;
    h.set("- [x] a\n- [ ] b\n- [x] c\n- n\n");
    h.state->selection().select(0, 3);
    h.pressRows(Key::enter, true);
    EXPECT_EQ(h.text(), "- [x] a\n- [x] b\n- [x] c\n- n\n");
    h.pressRows(Key::enter, true);
    EXPECT_EQ(h.text(), "- [ ] a\n- [ ] b\n- [ ] c\n- n\n");

    struct Case
    {
        bool shift;
        const char *after;
    };
    const char *before = "- [ ] p\n  - [ ] a\n    - [ ] b\n    - [ ] c\n      - [ ] kid\n";
    for (const Case &c : {Case{true, "- [ ] p\n- [ ] a\n  - [ ] b\n  - [ ] c\n      - [ ] kid\n"},
                          Case{false, "- [ ] p\n  - [ ] a\n    - [ ] b\n    - [ ] c\n      - [ ] kid\n"}}) {
        h.set(before);
        h.state->selection().select(1, 3);
        h.pressRows(Key::tab, false, c.shift);
        // formatItems writes relative depth; compare depths directly.
        QList<int> depths;
        for (const Item &i : h.items())
            depths << i.depth;
        const QList<Item> want = parseItems(c.after);
        QList<int> wanted;
        for (const Item &i : want)
            wanted << i.depth;
        EXPECT_EQ(depths, wanted) << c.shift;
        EXPECT_EQ(h.state->selection().range(), std::make_pair(1, 3));
    }
    // Tab goes one deeper when the row above is at least as deep.
    h.set("- [ ] p\n  - [ ] q\n  - [ ] a\n    - [ ] b\n");
    h.state->selection().select(2, 3);
    h.pressRows(Key::tab);
    EXPECT_EQ(h.items()[2].depth, 2);
    EXPECT_EQ(h.items()[3].depth, 3);
}

TEST(OutlinePaste, IntoTheTextOrAsRows)
{
    struct Case
    {
        const char *before;
        int row;      // -1: the ghost row
        int caretAt;  // -1: end
        const char *clip;
        const char *after;
        Where caret;
    };
    const Case cases[] = {
        {"- [ ] buy bread\n", 0, 4, "milk ", "- [ ] buy milk bread\n", at(0, 9)},
        {"- [ ] buy\n- [ ] c\n", 0, 1, "milk\n", "- [ ] buy\n- [ ] milk\n- [ ] c\n", at(1, 4)},
        {"- [ ] a\n  - [ ] b\n    - [ ] \n", 2, -1, "- x\n  - [x] y\n- z\n",
         "- [ ] a\n  - [ ] b\n    - x\n      - [x] y\n    - z\n", at(4, 1)},
        {"- [ ] a\n  - [ ] b\n    - [ ] c\n", 2, -1, "x\ny\n", "- [ ] a\n  - [ ] b\n    - [ ] c\n    - [ ] x\n    - [ ] y\n",
         at(4, 1)},
        {"- [ ] a\n  - [ ] b\n", -1, -1, "x\n  y\n", "- [ ] a\n  - [ ] b\n- [ ] x\n  - [ ] y\n", at(3, 1)},
        {"- [ ] a\n", 0, 0, "- [x] done\n", "- [ ] a\n- [x] done\n", at(1, 4)},
        // Pasted as text, the line's bullet converts the to-do into a note.
        {"- [ ] a\n", 0, 0, "- [x] b", "- [x] ba\n", at(0, 0)},
    };
    for (const Case &c : cases) {
        OutlineHarness h;
        h.set(c.before);
        h.caret(c.row, c.caretAt < 0 ? std::optional<int>() : c.caretAt);
        h.clip = QString::fromUtf8(c.clip);
        const int entries = h.state->history().undoDepth();
        h.press(c.row, Key::v, true);
        EXPECT_EQ(h.text(), c.after) << c.clip;
        const int recorded = QString::fromUtf8(c.clip).endsWith(u'\n') ? 1 : 0;
        EXPECT_EQ(h.state->history().undoDepth(), entries + recorded) << c.clip;
        EXPECT_EQ(h.where(), c.caret) << c.clip;
    }
}

TEST(OutlinePaste, OverSelectedRowsIsOneUndoStep)
{
    OutlineHarness h;
    h.set("- [ ] p\n  - [ ] a\n  - [ ] b\n  - [x] c\n  - d\n- [ ] q\n");
    const QString before = h.text();
    h.state->selection().select(1, 4);
    h.clip = QStringLiteral("- [ ] x\n- [ ] y\n");
    h.pressRows(Key::v, true);
    EXPECT_EQ(h.text(), "- [ ] p\n  - [ ] x\n  - [ ] y\n- [ ] q\n");
    EXPECT_FALSE(h.state->selection().range());
    h.press(2, Key::z, true);
    EXPECT_EQ(h.text(), before);
    EXPECT_EQ(h.state->selection().range(), std::make_pair(1, 4));
}

TEST(OutlinePaste, ALateClipboardFindsItsRowsByIdOrDrops)
{
    OutlineHarness h;
    h.lateClipboard = true;
    h.set("- [ ] a\n- [ ] b\n- [ ] c\n- [ ] d\n");
    h.state->selection().select(2, 3);
    h.pressRows(Key::v, true);
    // Meanwhile a row above went away: the selected rows are found where they are now.
    h.items().removeAt(0);
    h.reads.back()(QStringLiteral("x\n"));
    h.settle();
    EXPECT_EQ(h.text(), "- [ ] b\n- [ ] x\n");

    h.set("- [ ] a\n- [ ] b\n- [ ] c\n");
    h.state->selection().select(1, 2);
    h.pressRows(Key::v, true);
    h.items().removeAt(2);
    h.reads.back()(QStringLiteral("x\n"));
    h.settle();
    EXPECT_EQ(h.text(), "- [ ] a\n- [ ] b\n"); // a target is gone: nothing pasted, nothing else removed

    h.caret(1);
    h.press(1, Key::v, true);
    h.items().removeAt(1);
    h.reads.back()(QStringLiteral("y\n"));
    EXPECT_EQ(h.text(), "- [ ] a\n");
}

// Nested lines around where one frame's part of a long paste ends.
QString longPasteText(int lines)
{
    QString text;
    const int edge = OutlineEdits::pasteLinesPerTurn;
    for (int i = 0; i < lines; ++i) {
        const bool nested = i % 3 == 1 || (i > edge - 10 && i < edge + 30);
        text += QStringLiteral("%1line %2\n").arg(nested ? QString(2 + 2 * (i % 2), u' ') : QString()).arg(i);
    }
    return text;
}

// A paste of many lines is read a part a frame; its first part lands with
// the key and the rest as it is read, all of it one undo step; its rows are
// built a bounded number a frame, and the caret ends on the last of them.
TEST(OutlinePaste, ALongPasteLandsAsItIsReadAsOneStep)
{
    OutlineHarness h;
    h.set("- [ ] first\n- [ ] last\n");
    h.caret(0);
    const QString before = h.text();
    const int lines = 3 * OutlineEdits::pasteLinesPerTurn + 10;
    h.clip = longPasteText(lines);
    const QList<Item> expected = parseItems(*h.clip);
    ASSERT_EQ(expected.size(), lines);
    const int entries = h.state->history().undoDepth();
    size_t shown = h.built.size();
    const auto frame = [&] {
        h.frame();
        EXPECT_LE(h.built.size(), shown + OutlineState::mostMade);
        shown = h.built.size();
    };
    h.state->key(h.row(0), KeyPress{Key::v, true, false});
    ASSERT_TRUE(h.state->edits().pasting());
    EXPECT_GT(h.items().size(), 2);
    EXPECT_LT(h.items().size(), lines / 2);
    EXPECT_EQ(h.items()[0].text, "first");
    EXPECT_EQ(h.items().back().text, "last");
    EXPECT_EQ(h.state->history().undoDepth(), entries + 1);
    int frames = 0;
    for (; h.state->edits().pasting() && frames < 50; ++frames) {
        frame();
        EXPECT_EQ(h.state->history().undoDepth(), entries + 1);
    }
    EXPECT_LE(frames, 5);
    ASSERT_EQ(h.items().size(), lines + 2);
    for (int k = 0; k < lines; ++k) {
        ASSERT_EQ(h.items()[k + 1].text, expected[k].text) << k;
        ASSERT_EQ(h.items()[k + 1].depth, expected[k].depth) << k;
    }
    EXPECT_EQ(h.items().back().text, "last");

    for (int f = 0; f < 50 && h.built.size() < size_t(lines + 3); ++f)
        frame();
    h.settle();
    ASSERT_EQ(h.built.size(), size_t(lines + 3));
    EXPECT_EQ(h.where(), at(lines, int(h.items()[lines].text.size())));

    const QString after = h.text();
    h.press(lines, Key::z, true);
    EXPECT_EQ(h.text(), before);
    h.press(0, Key::z, true, true);
    EXPECT_EQ(h.text(), after);
}

// Undo while a long paste is still landing takes all of it back, and redo
// brings all of it: the rows still to come land first, in the same step.
TEST(OutlinePaste, UndoAmidALongPasteTakesAllOfItBack)
{
    OutlineHarness h;
    h.set("- [ ] first\n");
    h.caret(0);
    const QString before = h.text();
    const int lines = 2 * OutlineEdits::pasteLinesPerTurn + 5;
    h.clip = longPasteText(lines);
    h.state->key(h.row(0), KeyPress{Key::v, true, false});
    ASSERT_TRUE(h.state->edits().pasteLanding());
    ASSERT_LT(h.items().size(), lines + 1);
    h.press(0, Key::z, true);
    EXPECT_FALSE(h.state->edits().pasting());
    EXPECT_EQ(h.text(), before);
    h.press(0, Key::z, true, true);
    EXPECT_EQ(h.text(), before + formatItems(parseItems(*h.clip)));
}

// On screen, the row pasted into going takes the focus from the rows, and
// a focus leaving the rows lands the pastes still being read. Amid a part's
// own landing the paste goes on in its parts, and lands whole and once.
TEST(OutlinePaste, ALandingThatTakesTheFocusFromTheRowsGoesOnInParts)
{
    OutlineHarness h;
    h.set("- [ ] todo\n- [ ] \n");
    h.caret(1);
    const int lines = 2 * OutlineEdits::pasteLinesPerTurn + 5;
    h.clip = longPasteText(lines);
    int finishes = 0;
    h.rebuilt = [&] {
        if (h.state->edits().pasting()) {
            ++finishes;
            h.state->edits().finishPastes();
        }
    };
    h.state->key(h.row(1), KeyPress{Key::v, true, false});
    EXPECT_GE(finishes, 1);
    h.rebuilt = nullptr;
    h.settle();
    EXPECT_FALSE(h.state->edits().pasting());
    EXPECT_EQ(h.text(), "- [ ] todo\n" + formatItems(parseItems(*h.clip)));
}

// Type a to-do, press Return, paste a long list: the Store is handed the
// paste's first part with the key and saves it at once, each part read after
// lands once the one before is saved, and a second Store on the same file (a
// start after a crash) finds the first rows, in order and once each, long
// before the paste is all on the day. In the end the file holds exactly the
// to-do and the pasted rows, in order, once each.
TEST(OutlinePaste, ALongPasteReachesTheDiskAsItIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int lines = 3 * OutlineEdits::pasteLinesPerTurn + 10;
    QStringList pasted;
    for (int i = 0; i < lines; ++i)
        pasted << QStringLiteral("line %1").arg(i);
    const auto onDisk = [&] {
        ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0))};
        Store other(dir.path(), QString(), {}, clock);
        QStringList texts;
        for (const Item &item : other.day(QDate(2026, 3, 4)).items)
            texts << item.text;
        return texts;
    };
    OutlineHarness h(dir.path());
    h.settle();
    h.caret(-1);
    h.type(-1, "todo");
    h.settle();
    h.press(0, Key::enter);
    ASSERT_EQ(h.items().size(), 2);
    h.clip = pasted.join(u'\n') + u'\n';

    // A turn of the event loop: the Store's timers and what its thread committed.
    const auto turn = [&] {
        h.clock.advance(Store::kSliceGapMs);
        h.store.db().finishAside();
        QCoreApplication::processEvents();
    };
    h.state->key(h.row(1), KeyPress{Key::v, true, false});
    ASSERT_TRUE(h.state->edits().pasting());
    for (int i = 0; i < 4; ++i)
        turn();
    const QStringList early = onDisk();
    ASSERT_GE(early.size(), 1 + Store::kSliceRows);
    EXPECT_EQ(early, QStringList{"todo"} + pasted.first(early.size() - 1));
    EXPECT_TRUE(h.state->edits().pasting());
    EXPECT_LT(h.items().size(), lines / 2);

    for (int i = 0; i < 2000 && (h.state->edits().pasting() || !h.frames.empty()); ++i) {
        turn();
        h.frame();
    }
    ASSERT_FALSE(h.state->edits().pasting());
    h.clock.advance(Store::kLongestWaitMs);
    for (int i = 0; i < 200; ++i)
        turn();
    EXPECT_EQ(onDisk(), QStringList{"todo"} + pasted);
}

// On a slow machine the parts follow the clock, not a count: a part that
// read or made its rows for its share of the frame stops there, and the
// paste still lands whole, nested as in the text, as one undo step.
TEST(OutlinePaste, ALongPasteOnASlowMachineIsReadAndBuiltInPartsOfTime)
{
    OutlineHarness h;
    h.set("- [ ] first\n");
    h.caret(0);
    const QString before = h.text();
    const int lines = 3 * OutlineEdits::pasteLinesPerTurn;
    h.clip = longPasteText(lines);
    const QList<Item> expected = parseItems(*h.clip);
    // Every look at the clock finds two milliseconds gone.
    h.clock.setReadCost(2);
    h.state->key(h.row(0), KeyPress{Key::v, true, false});
    int frames = 0;
    for (; h.state->edits().pasting() && frames < 100; ++frames)
        h.frame();
    // Without the clock: one part with the key, two after it.
    EXPECT_GE(frames, 5);
    ASSERT_EQ(h.items().size(), lines + 1);
    for (int k = 0; k < lines; ++k)
        ASSERT_EQ(h.items()[k + 1].depth, expected[k].depth) << k;

    size_t shown = h.built.size();
    size_t most = 0;
    for (int f = 0; f < 200 && h.built.size() < size_t(lines + 2); ++f) {
        h.frame();
        most = std::max(most, h.built.size() - shown);
        shown = h.built.size();
    }
    ASSERT_EQ(h.built.size(), size_t(lines + 2));
    EXPECT_LE(most, size_t(OutlineState::partMs * OutlineState::clockEvery));
    h.settle();
    EXPECT_EQ(h.where(), at(lines, int(h.items()[lines].text.size())));
    h.clock.setReadCost(0);
    h.press(lines, Key::z, true);
    EXPECT_EQ(h.text(), before);
}

// On a slow machine no part of a long paste holds the frame longer than a
// part's time, its landing included: the landing waits for a part of its
// own, and builds only a few rows in it.
TEST(OutlinePaste, ALongPastesLandingOnASlowMachineIsAPartOfItsOwn)
{
    OutlineHarness h;
    h.set("- [ ] first\n");
    h.caret(0);
    const QString before = h.text();
    const int lines = 3 * OutlineEdits::pasteLinesPerTurn;
    h.clip = longPasteText(lines);
    // Every look at the clock finds a millisecond gone.
    h.clock.setReadCost(1);
    qint64 longest = 0;
    qint64 landing = -1;
    size_t builtAtLanding = 0;
    const auto timed = [&](const std::function<void()> &work) {
        const bool landed = h.items().size() > 1;
        const qint64 from = h.clock.nowMs();
        work();
        const qint64 took = h.clock.nowMs() - from;
        longest = std::max(longest, took);
        if (!landed && h.items().size() > 1) {
            landing = took;
            builtAtLanding = h.built.size();
        }
    };
    timed([&] { h.state->key(h.row(0), KeyPress{Key::v, true, false}); });
    for (int f = 0; f < 300 && (h.built.size() < size_t(lines + 2) || !h.frames.empty()); ++f) {
        timed([&] { h.rebuild(); });
        std::vector<std::function<void()>> work;
        work.swap(h.frames);
        for (auto &w : work)
            timed(w);
    }
    ASSERT_EQ(h.items().size(), lines + 1);
    ASSERT_EQ(h.built.size(), size_t(lines + 2));
    // A part may overrun by the reads that end it.
    EXPECT_LE(longest, OutlineState::partMs + 3);
    ASSERT_GE(landing, 0);
    // The rows then land in a part of their own, with a build of a few rows:
    // the landing's other work (the undo step, the page, placing and painting
    // the rows) is not on this clock.
    EXPECT_LE(landing, OutlineState::partMs);
    EXPECT_LE(builtAtLanding, size_t((OutlineState::landingPartMs + 2) * OutlineState::clockEvery));
    h.clock.setReadCost(0);
    h.press(lines, Key::z, true);
    EXPECT_EQ(h.text(), before);
}

// The outline going, or turning to another day, while a long paste is still
// being read: the paste reaches the day it was made on, and is saved.
TEST(OutlinePaste, ALongPasteStillBeingReadIsKeptWhenTheOutlineGoes)
{
    for (const bool turn : {false, true}) {
        OutlineHarness h;
        h.set("- [ ] first\n");
        h.caret(0);
        const int lines = 2 * OutlineEdits::pasteLinesPerTurn + 5;
        h.clip = longPasteText(lines);
        h.state->key(h.row(0), KeyPress{Key::v, true, false});
        ASSERT_TRUE(h.state->edits().pasting());
        ASSERT_LT(h.items().size(), lines + 1);
        if (turn)
            h.state->setDate(h.date.addDays(1));
        else
            h.state.reset();
        ASSERT_EQ(h.items().size(), lines + 1) << turn;
        EXPECT_EQ(h.items()[0].text, "first");
        EXPECT_EQ(h.items().back().text, QStringLiteral("line %1").arg(lines - 1));
        const quint64 written = h.store.rowsWritten();
        h.clock.advance(Store::kLongestWaitMs + 1);
        for (int i = 0; i < 40; ++i)
            h.clock.advance(Store::kSliceGapMs);
        EXPECT_EQ(h.store.rowsWritten() - written, quint64(lines + 1)) << turn;
    }
}

TEST(OutlinePaste, CopyAndCutWriteListText)
{
    OutlineHarness h;
    h.set("- [ ] a\n  - [x] b\n    - n\n- [ ] c\n");
    h.state->selection().select(1, 2);
    h.pressRows(Key::c, true);
    EXPECT_EQ(h.written, "- [x] b\n  - n\n");
    EXPECT_EQ(h.state->selection().range(), std::make_pair(1, 2));
    h.pressRows(Key::x, true);
    EXPECT_EQ(h.text(), "- [ ] a\n- [ ] c\n");
    EXPECT_EQ(h.state->history().undoDepth(), 1);
}

TEST(OutlineBuild, LongDaysAreBuiltInBatches)
{
    OutlineHarness h;
    for (int i = 0; i < 250; ++i)
        h.items().append(Item(QString::number(i)));
    std::vector<size_t> shown;
    for (int f = 0; f < 6; ++f) {
        h.rebuild();
        shown.push_back(h.built.size());
        std::vector<std::function<void()>> work;
        work.swap(h.frames);
        for (auto &w : work)
            w();
    }
    EXPECT_EQ(shown, (std::vector<size_t>{40, 100, 160, 220, 251, 251}));
    EXPECT_TRUE(h.built.back().ghost);
    h.items().append(Item(QStringLiteral("late")));
    h.rebuild();
    EXPECT_EQ(h.built.size(), 252u);
    EXPECT_TRUE(h.frames.empty());
}

// A batch that was due when the day shrank to fit must not grow the limit past
// every row: it overflowed and the next build threw.
TEST(OutlineBuild, ABatchDueAfterTheDayShrankKeepsEveryRow)
{
    OutlineHarness h;
    for (int i = 0; i < 250; ++i)
        h.items().append(Item(QString::number(i)));
    h.rebuild();
    ASSERT_EQ(h.frames.size(), 1u);
    h.items().resize(8);
    h.rebuild();
    for (int f = 0; f < 3; ++f) {
        std::vector<std::function<void()>> work;
        work.swap(h.frames);
        for (auto &w : work)
            w();
        h.rebuild();
    }
    EXPECT_EQ(h.built.size(), 9u);
    EXPECT_TRUE(h.built.back().ghost);
    EXPECT_EQ(h.state->builtLimit(), OutlineState::everyRow);
}

// A change notice builds again only the rows the change touched: rows before
// and after it are compared, not looked up or made, and stay as built.
TEST(OutlineBuild, ANoticeBuildsOnlyTheRowsThatChanged)
{
    OutlineHarness h;
    for (int i = 0; i < 3000; ++i)
        h.items().append(Item(QStringLiteral("row %1").arg(i)));
    for (int f = 0; f < 40 && h.built.size() < 3001; ++f)
        h.frame();
    ASSERT_EQ(h.built.size(), 3001u);
    struct Case
    {
        const char *what;
        std::function<void()> change;
        size_t visited;
    };
    const Case cases[] = {
        {"nothing", [] {}, 0},
        {"typed into a row", [&] { h.type(1500, QStringLiteral("typed")); }, 0},
        {"a text changed by another hand", [&] { h.items()[2999].text = QStringLiteral("other"); }, 1},
        {"a row ticked", [&] { h.items()[7].done = true; }, 1},
        {"a row added", [&] { h.items().insert(1000, Item(QStringLiteral("new"))); }, 1},
        {"rows taken off", [&] { h.state->edits().deleteRows(10, 19, false); }, 0},
        {"a row indented", [&] { h.items()[2000].depth = 1; }, 1},
    };
    for (const Case &c : cases) {
        c.change();
        h.rebuild();
        EXPECT_EQ(h.state->rowsVisited(), c.visited) << c.what;
        const QList<Item> &items = h.items();
        ASSERT_EQ(h.built.size(), size_t(items.size() + 1)) << c.what;
        for (int i = 0; i < items.size(); ++i) {
            const BuiltRow &b = h.built[size_t(i)];
            ASSERT_TRUE(b.row->id() == items[i].id && b.index == i && b.row->builtAt() == i &&
                        b.row->text() == items[i].text && b.depth == items[i].depth && b.done == items[i].done)
                << c.what << " at " << i;
        }
        EXPECT_TRUE(h.built.back().ghost && h.built.back().index == items.size()) << c.what;
    }
}

TEST(OutlineBuild, SelectedBlockAndTextSync)
{
    OutlineHarness h;
    h.set("- [ ] a\n- [ ] b\n- [ ] c\n- [ ] d\n");
    h.state->selection().select(1, 3);
    h.settle();
    const auto &b = h.built;
    EXPECT_FALSE(b[0].selected);
    EXPECT_TRUE(b[1].selected && b[1].roundTop && !b[1].roundBottom);
    EXPECT_TRUE(b[2].selected && !b[2].roundTop && !b[2].roundBottom);
    EXPECT_TRUE(b[3].selected && !b[3].roundTop && b[3].roundBottom);
    EXPECT_FALSE(b[4].hint);

    // A text changed elsewhere shows with the caret kept, clamped to the new length.
    h.row(0).setValue(TextValue::caret("a", 1));
    h.items()[0].text = QStringLiteral("abc");
    h.settle();
    EXPECT_EQ(h.row(0).value(), TextValue::caret("abc", 1));
    h.row(1).setValue(TextValue::caret("b", 1));
    h.items()[1].text = QString();
    h.settle();
    EXPECT_EQ(h.row(1).value(), TextValue::caret("", 0));
}

} // namespace
