// Keyboard focus along the paths a user takes: the shortcuts from the first
// frame and after every sheet, and the chat panel taking and giving back the
// typing.
#include "journey.h"

#include "assistant/ui/chat_button.h"
#include "assistant/ui/chat_panel.h"
#include "kit/sheets/note_sheet.h"
#include "kit/text/note_field.h"
#include "kit/sheets/quick_box.h"
#include "pages/food/food_view.h"
#include "pages/training/training_view.h"
#include "planner/week/week_note.h"
#include "planner/week/week_side.h"
#include "planner/week/week_view.h"
#include "shell/caption_bar.h"
#include "shell/chat_slot.h"

#include <QTextEdit>

using namespace ovrin;
using ovrin::test::Journey;

namespace {

constexpr auto ctrl = Qt::ControlModifier;

} // namespace

TEST_F(Journey, ShortcutsWorkFromTheFirstFrameAndAfterEverySheet)
{
    start();
    Nav &nav = *services().nav;
    // Before any click.
    for (const auto &[k, screen] : {std::pair{Qt::Key_2, Screen::month}, {Qt::Key_Comma, Screen::settings},
                                   {Qt::Key_3, Screen::year}, {Qt::Key_4, Screen::trends}, {Qt::Key_1, Screen::week}}) {
        key(k, ctrl);
        EXPECT_EQ(nav.screen(), screen) << "Ctrl+" << QKeySequence(k).toString().toStdString() << " with "
                                        << focusName().toStdString();
    }

    // Each sheet: open it from its page, close it with Escape, then a shortcut.
    struct Sheet
    {
        const char *page;
        std::function<QWidget *(WeekView &)> card;
        std::function<QuickOverlay *(Page &)> overlay;
    };
    const Sheet sheets[] = {
        {"food", [](WeekView &w) { return w.foodCard(); },
         [](Page &p) { return dynamic_cast<FoodView &>(p).overlay(); }},
        {"training", [](WeekView &w) { return w.trainingCard(); },
         [](Page &p) { return dynamic_cast<TrainingView &>(p).overlay(); }},
    };
    for (const Sheet &s : sheets) {
        SCOPED_TRACE(s.page);
        key(Qt::Key_1, ctrl);
        ASSERT_EQ(nav.screen(), Screen::week);
        click(s.card(*pageAs<WeekView>()));
        ASSERT_NE(nav.screen(), Screen::week);
        settle();
        click(ovrin::test::find<QuickButton>(page()));
        QuickOverlay *overlay = s.overlay(*page());
        ASSERT_TRUE(ovrin::test::waitFor([&] { return overlay->isShowing(); }));
        settle(400);
        key(Qt::Key_Escape);
        ASSERT_TRUE(ovrin::test::waitFor([&] { return !overlay->isShowing(); })) << focusName().toStdString();
        settle();
        key(Qt::Key_2, ctrl);
        EXPECT_EQ(nav.screen(), Screen::month) << "after the sheet, with " << focusName().toStdString();
    }
}

TEST_F(Journey, ChatPanelTakesTheTypingAndGivesTheShortcutsBack)
{
    start();
    // A look at the month first: the week page is made anew, after the panel.
    key(Qt::Key_2, ctrl);
    key(Qt::Key_1, ctrl);
    NoteField *note = pageAs<WeekView>()->note()->field();
    click(note);
    type("Plan");
    // The panel is made when the chat first opens.
    ChatPanel *panel = nullptr;

    struct Opener
    {
        const char *name;
        std::function<void()> open;
    };
    const Opener openers[] = {
        {"the chat button, pressed while the week note has the focus",
         [&] { click(ovrin::test::find<ChatButton>(&shell())); }},
        {"Ctrl+J", [&] { key(Qt::Key_J, ctrl); }},
    };
    QString typed;
    for (const Opener &o : openers) {
        SCOPED_TRACE(o.name);
        o.open();
        ASSERT_TRUE(app().chatOpen());
        settle(800); // the panel has come in
        panel = ovrin::test::find<ChatPanel>(&shell());
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->field()->hasFocus()) << focusName().toStdString();
        type("hi");
        typed += "hi";
        EXPECT_EQ(panel->field()->toPlainText(), typed) << "typing goes into the message field";

        key(Qt::Key_Escape);
        EXPECT_FALSE(app().chatOpen());
        settle(300);
        EXPECT_FALSE(note->hasFocus()) << "the week note does not catch what follows";
        type("x");
        EXPECT_EQ(note->toPlainText(), "Plan");
    }
    key(Qt::Key_J, ctrl);
    EXPECT_TRUE(app().chatOpen()) << "Ctrl+J after Escape, without a click";
}

// A week note far longer than the window: after Ctrl+End and Ctrl+Home the
// caret's line stands clear of the caption bar laid over the page's top.
TEST_F(Journey, TheCaretOfALongWeekNoteLandsBelowTheCaptionBar)
{
    seed([&](Store &s) {
        QStringList lines;
        for (int i = 0; i < 300; ++i)
            lines << QStringLiteral("line %1 of the week's plans").arg(i);
        s.week(WeekId::of(today)).text = lines.join(u'\n');
        s.changed(WeekId::of(today));
    });
    start();
    auto *week = pageAs<WeekView>();
    ASSERT_TRUE(week && week->note());
    NoteField *field = week->note()->field();
    click(field, QPoint(20, 20));
    key(Qt::Key_End, ctrl);
    settle(100);
    key(Qt::Key_Home, ctrl);
    settle(100);
    const QRect caret(field->mapTo(&app(), field->cursorRect().topLeft()), field->cursorRect().size());
    EXPECT_GE(caret.top(), CaptionBar::height) << "the caret's line is not under the caption bar";
    EXPECT_LT(caret.top(), CaptionBar::height + 60);
}
