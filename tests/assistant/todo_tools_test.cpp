/*
 * Tests the to-do tools add_todo, check_todo and edit_todo through ToolsTest. setItems fills a day
 * with rows from row(text, depth, done, note), and texts() reads them back with two spaces of
 * indentation per depth level. Each test calls tools.begin(), then checks the answer text, the
 * Change recorded in tools.changes() and the day snapshots in tools.before(). Matching is by words
 * of the row text, and rows with sub-rows are moved and removed together with them.
 */
#include "core/json.h"
#include "tools_testing.h"

using namespace ovrin;
using namespace ovrin::test;

using TodoTools = ToolsTest;

TEST_F(TodoTools, AddTodoUnderATopic)
{
    setItems(kToday, {row("Work"), row("email Bob", 1), row("Home")});
    tools.begin();
    // Topic work stuff finds the Work heading, and the new row goes at depth 1 after Work's last
    // child, before Home.
    EXPECT_EQ(ok("add_todo", R"({"text":"ship it","topic":"work stuff"})"),
              "Added \"ship it\" under Work on 2026-03-05.");
    EXPECT_EQ(texts(), QStringList({"Work", "  email Bob", "  ship it", "Home"}));
    // The Change fields in order: kind, verb, title, date, lines, then before and detail, both
    // empty for an add.
    EXPECT_EQ(tools.changes().back(),
              (Change{ChangeKind::todo, "added", "Work", kToday, {"ship it"}, std::nullopt, std::nullopt}));

    // Without a topic the row goes to the top level, and note true records the change with kind
    // note.
    EXPECT_EQ(ok("add_todo", R"({"text":"water plants","note":true})"), "Added \"water plants\" to 2026-03-05.");
    EXPECT_TRUE(day().items.back().note);
    EXPECT_EQ(day().items.back().depth, 0);
    EXPECT_EQ(tools.changes().back().kind, ChangeKind::note);
    EXPECT_EQ(error("add_todo", R"({"topic":"Work"})"), "text is needed");
}

TEST_F(TodoTools, AddTodoCreatesTheTopicAsTheUserLastWroteIt)
{
    setItems(QDate(2026, 3, 2), {row("Project X"), row("draft", 1)});
    setItems(kToday, {row("Groceries")});
    tools.begin();
    // Project X exists only on an earlier day, so the new topic is written with that spelling, not
    // the lowercase request. garden, seen nowhere, keeps the text as given.
    EXPECT_EQ(ok("add_todo", R"({"text":"review","topic":"project x"})"),
              "Added \"review\" under Project X on 2026-03-05.");
    EXPECT_EQ(texts(), QStringList({"Groceries", "Project X", "  review"}));
    EXPECT_FALSE(day().items[1].note);
    EXPECT_EQ(tools.changes().back().title, "Project X");

    ok("add_todo", R"({"text":"paint","topic":"garden"})");
    EXPECT_EQ(texts().mid(3), QStringList({"garden", "  paint"}));
}

TEST_F(TodoTools, CheckTodoPicksTheBestMatch)
{
    struct Case
    {
        const char *words;
        const char *checked; // the row checked off, or "" for none
    };
    const Case cases[] = {
        {"milk", "Milk for Anna"},                 // both contain it; the open one wins
        {"buy milk", "Buy milk"},                  // the exact text, done or not
        {"call dentist tomorrow", "Call the dentist"}, // two of three words
        {"call mom", "Call the dentist"},          // one of two words is enough
        {"pay rent now", ""},
        {"read", ""},                              // a note is never a to-do
    };
    // Each case resets the rows and the change list, so a match does not depend on earlier cases.
    for (const Case &c : cases) {
        setItems(kToday, {row("Buy milk", 0, true), row("Milk for Anna"), row("Call the dentist"),
                          row("read a book", 0, false, true)});
        tools.begin();
        const std::string args = std::string(R"({"text":")") + c.words + R"("})";
        const ToolResult r = tools.run("check_todo", Json::parse(args));
        // An empty expected row means no match; the error lists only the open to-dos and leaves
        // out the done row and the note.
        if (!*c.checked) {
            EXPECT_TRUE(r.error) << c.words;
            EXPECT_EQ(r.text, QStringLiteral("No to-do on 2026-03-05 matches \"") + c.words
                                  + "\". Open ones:\n- Milk for Anna\n- Call the dentist");
            continue;
        }
        EXPECT_EQ(r.text, QStringLiteral("Checked off \"") + c.checked + "\" on 2026-03-05.") << c.words;
        QStringList done;
        for (const Item &it : day().items)
            if (it.done)
                done << it.text;
        EXPECT_TRUE(done.contains(c.checked)) << c.words;
    }
}

TEST_F(TodoTools, UncheckingAnOpenRowStillCounts)
{
    setItems(kToday, {row("Call the dentist")});
    tools.begin();
    // Unchecking a row that is already open still records a change and a before snapshot.
    EXPECT_EQ(ok("check_todo", R"({"text":"dentist","done":false})"), "Unchecked \"Call the dentist\" on 2026-03-05.");
    EXPECT_EQ(tools.changes().back().verb, "unchecked");
    EXPECT_EQ(tools.before().size(), 1);
}

TEST_F(TodoTools, EditTodoFindsOneRow)
{
    setItems(kToday, {row("Shop"), row("Buy milk", 1), row("Buy bread", 1)});
    tools.begin();
    // Matching ignores case, and the query is echoed in lowercase; sub-rows are listed with their
    // indentation.
    EXPECT_EQ(error("edit_todo", R"({"item":"BUY","done":true})"),
              "\"buy\" matches more than one row on 2026-03-05; give more of its words:\n  - Buy milk\n  - Buy bread");
    EXPECT_EQ(error("edit_todo", R"({"item":"cheese","done":true})"),
              "No to-do on 2026-03-05 matches \"cheese\". The day has:\n- Shop\n  - Buy milk\n  - Buy bread");
    // Moving a row to the date it is already on counts as no change.
    EXPECT_EQ(error("edit_todo", R"({"item":"milk","move_to":"2026-03-05"})"),
              "Nothing to change: give text, done, note, move_to, or remove");
    EXPECT_EQ(error("edit_todo", R"({"item":"milk","done":"yes"})"), "done must be true or false");
    EXPECT_EQ(error("edit_todo", R"({"item":"milk","text":""})"), "text is needed");
    // None of the refused edits recorded a change.
    EXPECT_TRUE(tools.changes().isEmpty());

    EXPECT_EQ(ok("edit_todo", R"({"item":"milk","done":true})"), "Changed to \"Buy milk\" (done), on 2026-03-05.");
    EXPECT_EQ(tools.changes().back().verb, "checked");

    // Making the row a note clears done.
    EXPECT_EQ(ok("edit_todo", R"({"item":"buy milk","note":true})"), "Changed to \"Buy milk\" (note), on 2026-03-05.");
    EXPECT_TRUE(day().items[1].note);
    EXPECT_FALSE(day().items[1].done);
    EXPECT_EQ(tools.changes().back(),
              (Change{ChangeKind::note, "changed", "", kToday, {"Buy milk"}, std::nullopt, QString("now a note")}));

    // A text edit keeps the old text in before.
    ok("edit_todo", R"({"item":"bread","text":"Buy rye bread"})");
    EXPECT_EQ(tools.changes().back().before, "Buy bread");
    EXPECT_EQ(tools.changes().back().verb, "changed");
}

TEST_F(TodoTools, EditTodoMovesAndRemovesWholeBlocks)
{
    // Friday is in another week, so the move touches two weeks and before holds two days.
    const QDate friday(2026, 3, 13); // another week
    setItems(kToday, {row("Errands"), row("Trip"), row("pack", 1), row("socks", 2), row("book", 1), row("Call")});
    setItems(friday, {row("Gym")});
    const int tripId = day().items[1].id;
    tools.begin();
    // Trip moves with all three of its descendants, goes after Gym and keeps its id on the new
    // day.
    EXPECT_EQ(ok("edit_todo", R"({"item":"trip","move_to":"2026-03-13"})"),
              "Changed to \"Trip\" (to do), moved and its 3 sub-items to 2026-03-13.");
    EXPECT_EQ(texts(), QStringList({"Errands", "Call"}));
    EXPECT_EQ(texts(friday), QStringList({"Gym", "Trip", "  pack", "    socks", "  book"}));
    EXPECT_EQ(day(friday).items[1].id, tripId);
    EXPECT_EQ(tools.changes().back(), (Change{ChangeKind::todo, "moved", "", friday, {"Trip"}, std::nullopt,
                                              QString("from 2026-03-05")}));
    EXPECT_EQ(tools.before().size(), 2);

    // A sub-row moves re-based to the top level.
    ok("edit_todo", R"({"date":"2026-03-13","item":"pack","move_to":"2026-03-05"})");
    // pack goes from depth 1 to 0 and socks from 2 to 1, so they keep their depth relative to each
    // other.
    EXPECT_EQ(texts(), QStringList({"Errands", "Call", "pack", "  socks"}));

    // Removing a row removes its sub-rows too, and lines lists them all.
    EXPECT_EQ(ok("edit_todo", R"({"item":"pack","remove":true})"),
              "Removed \"pack\" and its 1 sub-item from 2026-03-05.");
    EXPECT_EQ(tools.changes().back().lines, QStringList({"pack", "socks"}));
    EXPECT_EQ(texts(), QStringList({"Errands", "Call"}));
}
