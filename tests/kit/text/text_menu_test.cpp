/*
 * Tests the context menu of a NoteField, opened by a right click or by the menu key. It checks
 * which of the seven items are enabled for a given text, clipboard and undo history, and that each
 * item leaves the field and clipboard as its shown key does. It also checks that a right click
 * outside the selection moves the caret and that no menu opens while input is being composed. The
 * fixture places fields in a shown window and opens menus by sending a QContextMenuEvent. It finds
 * the menu as the field's child and finds each item by its localized label.
 */
#include "core/clock.h"
#include "kit/text/note_field.h"
#include "l10n/l10n.h"
#include "support/printers.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <array>
#include <functional>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// The order here is the order of the labels in label() and of the seven flags in enabled() and the
// cases, which index by Item(i).
enum Item { undo, redo, cut, copy, paste, erase, selectAll };

QString label(Item item)
{
    const AppLocalizations &l = l10n();
    // Labels are read from the current localization on each call, so matching follows the active
    // language.
    const QString labels[] = {l.textMenuUndo(),  l.textMenuRedo(),   l.textMenuCut(),      l.textMenuCopy(),
                              l.textMenuPaste(), l.textMenuDelete(), l.textMenuSelectAll()};
    return labels[item];
}

void setClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

class TextMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(500, 300);
        window.show();
    }

    NoteField *field(const QString &text = {})
    {
        // Each field is a child of the window and lives until the window goes. Earlier fields in a
        // test stay alive beside it.
        auto *f = new NoteField(&window, clock);
        f->setGeometry(0, 0, 400, 200);
        f->setPlainText(text);
        f->show();
        return f;
    }

    // A right click at the place of `offset`; without one, the menu key.
    QMenu *open(NoteField *f, std::optional<int> offset = {})
    {
        QPoint at = f->cursorRect().center();
        // The caret is moved only to find the point under offset; the old selection is then
        // restored. That way, any caret move comes from the field's own handling of the click.
        if (offset) {
            const TextValue keep = f->value();
            f->setCaret(*offset);
            at = f->cursorRect().center();
            f->select(keep.base, keep.extent);
        }
        // Menus from earlier opens are deleted first, because findChild would otherwise return a
        // stale menu. A QPointer that is already null makes the delete a no-op.
        for (const QPointer<QMenu> &m : std::exchange(menus, {}))
            delete m.data();
        // The reason matters: only the Mouse reason carries a click position that may move the
        // caret.
        QContextMenuEvent e(offset ? QContextMenuEvent::Mouse : QContextMenuEvent::Keyboard, at, f->mapToGlobal(at));
        QApplication::sendEvent(f, &e);
        // Null when the field shows no menu, as while composing.
        QMenu *menu = f->findChild<QMenu *>();
        menus.append(menu);
        return menu;
    }

    static QAction *action(QMenu *menu, Item item)
    {
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && a->text().section(u'\t', 0, 0) == label(item))
                return a;
        return nullptr;
    }

    // The key the menu shows beside an item, as the desktop's own fields show it.
    static QKeySequence shortcut(QMenu *menu, Item item)
    {
        const QString text = action(menu, item)->text();
        // Without a tab the sequence is empty, which is what the Delete case expects.
        return text.contains(u'\t') ? QKeySequence(text.section(u'\t', 1), QKeySequence::NativeText) : QKeySequence();
    }

    static std::array<bool, 7> enabled(QMenu *menu)
    {
        std::array<bool, 7> on{};
        for (int i = 0; i < 7; ++i) {
            QAction *a = action(menu, Item(i));
            // An item the menu lacks counts as disabled.
            on[i] = a && a->isEnabled();
        }
        return on;
    }

    // Chooses the item as a click would and lets the menu go.
    static void choose(QMenu *menu, Item item)
    {
        action(menu, item)->trigger();
        menu->close();
        QApplication::processEvents();
        // processEvents does not run deletions posted outside an event loop, so they are flushed
        // explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void TearDown() override
    {
        // Menus already destroyed read as null through their QPointer.
        for (const QPointer<QMenu> &m : menus)
            delete m.data();
    }

    ManualClock clock{1000};
    QWidget window;
    QList<QPointer<QMenu>> menus;
};

TEST_F(TextMenuTest, ItemsAreEnabledWhereTheyCanAct)
{
    const struct
    {
        const char *name;
        QString text;
        QString clipboard;
        std::function<void(NoteField *)> then;
        std::array<bool, 7> on; // undo, redo, cut, copy, paste, delete, select all
    } cases[] = {
        {"empty field", "", "x", {}, {0, 0, 0, 0, 1, 0, 0}},
        {"empty clipboard", "oats and milk", "", {}, {0, 0, 0, 0, 0, 0, 1}},
        {"caret in text", "oats and milk", "x", [](NoteField *f) { f->setCaret(4); }, {0, 0, 0, 0, 1, 0, 1}},
        {"selection", "oats and milk", "x", [](NoteField *f) { f->select(9, 4); }, {0, 0, 1, 1, 1, 1, 1}},
        {"all selected", "oats and milk", "x", [](NoteField *f) { f->selectAll(); }, {0, 0, 1, 1, 1, 1, 0}},
        {"after an edit",
         "oats and milk",
         "x",
         [](NoteField *f) {
             f->setCaret(13);
             QTest::keyClicks(f, "!");
         },
         {1, 0, 0, 0, 1, 0, 1}},
        {"after its undo",
         "oats and milk",
         "x",
         [](NoteField *f) {
             f->setCaret(13);
             QTest::keyClicks(f, "!");
             QTest::keyClick(f, Qt::Key_Z, Qt::ControlModifier);
         },
         {0, 1, 0, 0, 1, 0, 1}},
    };
    for (const auto &c : cases) {
        // The clipboard is set before the menu opens. An empty one leaves Paste disabled, as the
        // second case expects.
        setClipboard(c.clipboard);
        NoteField *f = field(c.text);
        if (c.then)
            c.then(f);
        const TextValue before = f->value();
        QMenu *menu = open(f);
        ASSERT_TRUE(menu) << c.name;
        EXPECT_TRUE(menu->isVisible()) << c.name;
        EXPECT_EQ(enabled(menu), c.on) << c.name;
        // The menu key has no position, so the caret and selection must stay exactly as they were.
        EXPECT_EQ(f->value(), before) << c.name << ": the menu key moves nothing";
    }
}

// The menu and the keys share one path: each item leaves the text, the
// selection, the clipboard and the undo history as the key shown beside it
// does (the platform's standard key, as the desktop's own fields show it).
TEST_F(TextMenuTest, EachItemDoesWhatItsKeyDoes)
{
    const struct
    {
        Item item;
        QKeySequence shown; // none: Delete, which shows no key
        bool undone;        // prepared with the edit undone
    } cases[] = {
        {undo, QKeySequence::Undo, false},   {redo, QKeySequence::Redo, true},
        {cut, QKeySequence::Cut, false},     {copy, QKeySequence::Copy, false},
        {paste, QKeySequence::Paste, false}, {erase, {}, false},
        {selectAll, QKeySequence::SelectAll, false},
    };
    for (const auto &c : cases) {
        // Each case builds two identical fields. A "!" is typed at offset 13, the end of the
        // 13-character text, so undo has an edit. For redo it is undone first, so redo has one
        // too.
        const auto prepared = [&] {
            NoteField *f = field("oats and milk");
            f->setCaret(13);
            QTest::keyClicks(f, "!");
            if (c.undone)
                QTest::keyClick(f, Qt::Key_Z, Qt::ControlModifier);
            f->select(9, 5);
            return f;
        };
        NoteField *byMenu = prepared();
        NoteField *byKey = prepared();
        const TextValue before = byMenu->value();

        // Both sides start from the same clipboard, so cut and copy show a change and paste
        // inserts the same text.
        setClipboard("pasted");
        QMenu *menu = open(byMenu);
        const QKeySequence key = shortcut(menu, c.item);
        EXPECT_EQ(key, c.shown) << ::label(c.item).toStdString();
        choose(menu, c.item);
        // Read before the clipboard is reset for the key side.
        const QString menuClipboard = QGuiApplication::clipboard()->text();
        setClipboard("pasted");
        // Delete shows no key, so the Delete key is pressed. Otherwise the first combination of
        // the shown sequence is pressed.
        if (key.isEmpty())
            QTest::keyClick(byKey, Qt::Key_Delete);
        else
            QTest::keyClick(byKey, key[0].key(), key[0].keyboardModifiers());
        const QString label = ::label(c.item);

        EXPECT_EQ(byMenu->value(), byKey->value()) << label.toStdString();
        EXPECT_EQ(menuClipboard, QGuiApplication::clipboard()->text()) << label.toStdString();
        // Copy leaves the value but changes the clipboard, so either change counts as acting.
        EXPECT_TRUE(byMenu->value() != before || menuClipboard != "pasted") << label.toStdString() << " did nothing";
        // Undoing both sides checks that the menu left the same undo history as the key.
        QTest::keyClick(byMenu, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(byKey, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(byMenu->value(), byKey->value()) << label.toStdString() << ", then undone";
    }
}

TEST_F(TextMenuTest, ARightClickOutsideTheSelectionMovesTheCaretThere)
{
    setClipboard("x");
    NoteField *f = field("oats and milk");
    f->select(0, 8);
    // Offset 2 lies inside the selection 0 to 8, which stays, so Cut remains enabled.
    EXPECT_TRUE(action(open(f, 2), cut)->isEnabled());
    EXPECT_EQ(f->value(), TextValue({"oats and milk", 0, 8}));

    // Offset 11 lies outside it, so the caret moves there and nothing is left to cut.
    EXPECT_FALSE(action(open(f, 11), cut)->isEnabled());
    EXPECT_EQ(f->value(), TextValue::caret("oats and milk", 11));
}

TEST_F(TextMenuTest, NoMenuWhileComposing)
{
    NoteField *f = field("oats");
    f->setCaret(4);
    // A preedit string with no attributes starts a composition of "ka" at the caret.
    QInputMethodEvent compose(QStringLiteral("ka"), {});
    QApplication::sendEvent(f, &compose);
    ASSERT_TRUE(f->value().composing());
    EXPECT_FALSE(open(f, 1));
    // The composition survives the refused menu, still shown after "oats".
    EXPECT_EQ(f->toPlainText(), "oatska");
}

} // namespace
