// The journal at the machine's edges, as the user meets them in the window:
// a disk that fills up while they type, a quit while a word is composed.
#include "journey.h"

#include "kit/text/note_field.h"
#include "planner/outline/outline.h"
#include "planner/outline/outline_field.h"
#include "planner/week/week_day_card.h"
#include "planner/week/week_note.h"
#include "planner/week/week_view.h"
#include "shell/save_banner.h"
#include "support/fake_message_boxes.h"

#include <QInputMethodEvent>

using namespace ovrin;
using ovrin::test::Journey;

namespace {

// Every new outline row now needs more room than the database may take: each
// save fails with SQLite's own "database or disk is full".
void fillTheDisk(Db &db)
{
    sql::Connection &c = db.database();
    c.exec("CREATE TABLE ballast(b BLOB); CREATE TRIGGER ballast BEFORE INSERT ON items BEGIN "
           "INSERT INTO ballast VALUES (zeroblob(262144)); END;");
    const int pages = c.query("PRAGMA page_count")[0].toMap().value("page_count").toInt();
    c.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
}

void freeTheDisk(Db &db)
{
    db.database().exec("DROP TRIGGER ballast; PRAGMA max_page_count = 1073741823;");
}

} // namespace

TEST_F(Journey, AFullDiskIsSaidInTheWindowAndQuittingAsksFirst)
{
    start();
    test::FakeMessageBoxes boxes;
    fillTheDisk(services().store->db());
    click(pageAs<WeekView>()->dayCard()->outline()->fields().back());
    type("Buy milk");
    settle(Store::kSaveMs + 300);

    SaveBanner *banner = app().saveBanner();
    ASSERT_TRUE(banner->isVisible()) << "the window says that saving fails";
    EXPECT_EQ(banner->text(), "Ovrin can't save your journal. The disk is full. Your text is kept and is saved as "
                              "soon as that works again.");

    EXPECT_EQ(quitByKey(), std::nullopt) << "the user chose to stay";
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].title, "Quit without saving?");
    EXPECT_TRUE(banner->isVisible());

    // Room again: the kept text is saved, the line goes and a quit just quits.
    freeTheDisk(services().store->db());
    EXPECT_EQ(quitByKey(), 0);
    EXPECT_EQ(boxes.shown.size(), 1);
    EXPECT_FALSE(banner->isVisible());
    auto saved = reopen();
    ASSERT_EQ(saved->day(today).items.size(), 1);
    EXPECT_EQ(saved->day(today).items[0].text, "Buy milk");
}

TEST_F(Journey, QuittingWhileTheDiskIsFullCanGiveUpTheEdits)
{
    start();
    test::FakeMessageBoxes boxes;
    boxes.proceed = true;
    fillTheDisk(services().store->db());
    click(pageAs<WeekView>()->dayCard()->outline()->fields().back());
    type("Buy milk");
    EXPECT_EQ(quitByKey(), 0) << "quit and lose the edits, as chosen";
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].answers, (QStringList{"Stay", "Quit and lose edits"}));
    auto saved = reopen();
    EXPECT_TRUE(saved->day(today).items.isEmpty());
    EXPECT_EQ(saved->db().database().query("PRAGMA integrity_check")[0].toMap().value("integrity_check"), "ok");
}

// Ctrl+Q quits while an input method composes the next word, and what it
// committed in the same event as that word's start is saved.
TEST_F(Journey, CtrlQQuitsWhileAWordIsComposedAndKeepsWhatWasCommitted)
{
    const struct
    {
        const char *what;
        std::function<QWidget *(WeekView &)> field;
    } fields[] = {
        {"a to-do row", [](WeekView &w) -> QWidget * { return w.dayCard()->outline()->fields().back(); }},
        {"the week note", [](WeekView &w) -> QWidget * { return w.note()->field(); }},
    };
    for (const auto &f : fields) {
        SCOPED_TRACE(f.what);
        start();
        QWidget *field = f.field(*pageAs<WeekView>());
        click(field);
        ASSERT_EQ(QApplication::focusWidget(), field);
        QInputMethodEvent both(QStringLiteral("にほ"), {});
        both.setCommitString(QStringLiteral("日本"));
        QApplication::sendEvent(field, &both);
        EXPECT_EQ(quitByKey(), 0);
        auto saved = reopen();
        const QString held = std::string(f.what) == "the week note" ? saved->week(WeekId::of(today)).text
                             : saved->day(today).items.isEmpty() ? QString()
                                                                  : saved->day(today).items[0].text;
        EXPECT_EQ(held, "日本");
    }
}
