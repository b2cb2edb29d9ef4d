// What the user typed survives the ways out of where it was typed: another
// page, a language switch, the window closing, a quit, a journal change
// landing before a save.
#include "kit/text/note_field.h"
#include "journey.h"

#include "kit/controls/clickable.h"

#include "core/json.h"
#include "journal/grammar/food.h"
#include "kit/controls/press.h"
#include "kit/sheets/note_sheet.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/note_area.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "pages/food/food_view.h"
#include "pages/food/meal_card.h"
#include "pages/training/training_view.h"
#include "planner/outline/outline.h"
#include "planner/outline/outline_field.h"
#include "planner/week/week_day_card.h"
#include "planner/week/week_side.h"
#include "planner/week/week_view.h"
#include "settings/settings_page.h"
#include "settings/settings_page_parts.h"
#include "shell/caption_bar.h"
#include "shell/fake_window.h"
#include "shell/save_banner.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

using namespace ovrin;
using ovrin::test::Journey;
using ovrin::test::rowTexts;
using ovrin::test::named;

namespace {

// Passed with key() for the app shortcuts these tests press, such as Ctrl+1 for the week page,
// Ctrl+, for Settings, Ctrl+W and Ctrl+Return.
constexpr auto ctrl = Qt::ControlModifier;

// Reduces a day's food text to its item names, meal by meal in parse order, so checks ignore
// amounts and kcal. For example, "Lunch\nSoup 250kcal" with "1 apple" added is expected to give
// {"Soup", "apple"}.
QStringList names(const QString &food)
{
    QStringList out;
    for (const Meal &meal : parseFood(food).meals)
        for (const FoodItem &i : meal.items)
            out << i.name;
    return out;
}

// Fixture whose helpers reach today's food or training page from the week page and drive that
// page's quick sheet. overlay() and pending() ask whichever of the two views is current and fall
// back to null or false on any other page, so callers must be on one of them.
class KeptText : public Journey
{
protected:
    // The food or training page of today, opened from the week page.
    void openPage(Screen screen)
    {
        // Works only from the week page, since pageAs returns null elsewhere. An ASSERT inside a
        // void helper returns from the helper alone, so the calling test goes on and fails on its
        // later checks.
        WeekView *week = pageAs<WeekView>();
        ASSERT_TRUE(week);
        click(screen == Screen::food ? week->foodCard() : week->trainingCard());
        ASSERT_EQ(services().nav->screen(), screen);
        settle();
    }
    QuickButton *quickButton() const { return ovrin::test::find<QuickButton>(page()); }
    QuickOverlay *overlay() const
    {
        if (auto *food = pageAs<FoodView>())
            return food->overlay();
        if (auto *training = pageAs<TrainingView>())
            return training->overlay();
        return nullptr;
    }
    bool pending() const
    {
        if (auto *food = pageAs<FoodView>())
            return food->pending();
        if (auto *training = pageAs<TrainingView>())
            return training->pending();
        return false;
    }
    // Opens the page's quick sheet by its pencil key; the sheet's field takes the typing.
    NoteField *openSheet()
    {
        // Uses EXPECT plus an early null return instead of ASSERT, because gtest's ASSERT cannot
        // return a value from a function that returns a pointer.
        QuickButton *button = quickButton();
        EXPECT_TRUE(button);
        if (!button)
            return nullptr;
        click(button->press());
        // Waits 400 ms so the sheet can finish coming in before the overlay state and the focus
        // are read.
        settle(400);
        QuickOverlay *o = overlay();
        EXPECT_TRUE(o && o->isShowing());
        if (!o || !o->isShowing())
            return nullptr;
        // The sheet is expected to hand focus to its NoteField. On failure, the message names the
        // widget that holds focus instead.
        auto *field = dynamic_cast<NoteField *>(QApplication::focusWidget());
        EXPECT_TRUE(field) << focusName().toStdString();
        return field;
    }
    // Today with a meal and an exercise, the page of `screen` and its sheet
    // open: the sheet's field, focused.
    NoteField *startInSheet(Screen screen)
    {
        // Seeds both texts so one start serves either screen. Later checks compare the stored day
        // against these exact strings.
        seedToday([&](Day &d) {
            d.food = "Lunch\nSoup 250kcal";
            d.training = "Squat 10 10";
        });
        start();
        openPage(screen);
        return openSheet();
    }
    // The sheet's key that opens the large editor, once the sheet has swung in.
    QWidget *enlargeKey()
    {
        QWidget *key = nullptr;
        // Polls up to 40 times with 50 ms settles, about two seconds, because the key is only
        // found once the sheet has swung in. It returns null if the key never appears. The key is
        // looked up by its localized name.
        for (int i = 0; i < 40 && !key; ++i) {
            key = named(overlay()->noteSheet(), l10n().noteEnlarge());
            if (!key)
                settle(50);
        }
        return key;
    }
    QString dayText(Store &store, Screen screen) const
    {
        // Reads from whichever store it is given, so it serves both the live store and the one
        // reopen() returns after a quit.
        return screen == Screen::food ? store.day(today).food : store.day(today).training;
    }
};

// The two pages that carry a quick sheet. The sheet tests run each case once per page.
const Screen sheetPages[] = {Screen::food, Screen::training};

const char *nameOf(Screen s)
{
    return s == Screen::food ? "food" : "training";
}

} // namespace

TEST_F(KeptText, ATypedKcalTargetOutlivesAJournalChangeBeforeItsSave)
{
    start();
    // Ctrl+, leads to the Settings page; the assert below stops the test if it does not.
    key(Qt::Key_Comma, ctrl);
    auto *settingsPage = pageAs<SettingsPage>();
    ASSERT_TRUE(settingsPage);
    click(settingsPage->kcalField()->edit());
    // Selects the old value so the typing replaces it instead of adding to it.
    key(Qt::Key_A, ctrl);
    type("1850");
    // An assistant's reply lands within the field's pending save.
    Store &store = *services().store;
    // Adding a row and announcing the week change mimics an outside journal change arriving while
    // the kcal field's save is still waiting.
    store.day(today).items.append(Item(QStringLiteral("Call mum")));
    store.changed(WeekId::of(today));
    settle(100);
    // Neither the goal nor the field's text may be reset by that change, both before and after the
    // field's own save.
    EXPECT_EQ(services().settings->kcalGoal, 1850);
    EXPECT_EQ(pageAs<SettingsPage>()->kcalField()->edit()->text(), "1850");
    settle(700); // the field's save
    EXPECT_EQ(services().settings->kcalGoal, 1850);

    // A zero exit code counts as a clean quit. reopen() then gives a store over what the run
    // wrote.
    EXPECT_EQ(quitByKey(), 0);
    std::unique_ptr<Store> saved = reopen();
    // The settings are read again from the file and attached to the reopened database, so both the
    // file and the synced row must carry 1850.
    auto settings = Settings::at(tmp.filePath("appdata/Pendrel/settings.json"));
    settings->attach(saved->db());
    EXPECT_EQ(settings->kcalGoal, 1850) << "settings.json and the synced row";
    EXPECT_EQ(rowTexts(saved->day(today)), QStringList({"Call mum"}));
}

TEST_F(KeptText, TextInTheMealCardsNewItemFieldIsKeptOnEveryWayOut)
{
    // Each case pairs a label for SCOPED_TRACE with the action that leaves the field while "1
    // apple" is still being typed.
    struct Case
    {
        const char *way;
        std::function<void()> leave;
    };
    // The "a quit" case leaves by doing nothing here; the Ctrl+Q after the case's action is its
    // way out.
    const Case cases[] = {
        {"a page by shortcut", [&] { key(Qt::Key_1, ctrl); }},
        {"a language switch", [&] { services().settings->setLanguage(QStringLiteral("ja")); }},
        {"the window closing",
         [&] {
             key(Qt::Key_W, ctrl);
             // The test hides the window itself after Ctrl+W. The kSaveMs + 100 wait then gives
             // the store's save time to run.
             window()->hide(); // what the host's window does after the close's save
             settle(Store::kSaveMs + 100);
         }},
        {"a quit", [] {}},
    };
    // Each case seeds, starts and reopens on its own, so no case carries a run over to the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.way);
        seedToday([](Day &d) { d.food = "Lunch\nSoup 250kcal"; });
        start();
        openPage(Screen::food);
        // QList::value returns null when there is no first card, so the assert catches an empty
        // page instead of dereferencing.
        MealCard *card = pageAs<FoodView>()->cards().value(0);
        ASSERT_TRUE(card);
        // The meal's edit key is found by its localized name, built from the meal's title.
        click(named(card, l10n().foodEditMeal(mealTitle(card->meal()))));
        settle();
        ASSERT_TRUE(card->editing());
        click(card->addField());
        type("1 apple");
        c.leave();
        settle(100);
        // Every case except the window closing leaves the window shown, so Ctrl+Q ends those runs;
        // the hidden window skips it.
        if (window()->isVisible()) {
            EXPECT_EQ(quitByKey(), 0);
        }
        // The seeded Soup and the typed apple must both be in the reopened day.
        EXPECT_EQ(names(reopen()->day(today).food), QStringList({"Soup", "apple"}));
    }
}

TEST_F(KeptText, TheAppsShortcutsWorkFromInsideTheQuickSheets)
{
    for (const Screen screen : sheetPages) {
        SCOPED_TRACE(nameOf(screen));
        start();
        openPage(screen);
        ASSERT_TRUE(openSheet());
        // Ctrl+4 from inside the sheet's field must still reach navigation instead of being taken
        // by the text field.
        key(Qt::Key_4, ctrl);
        EXPECT_EQ(services().nav->screen(), Screen::trends);
        key(Qt::Key_1, ctrl);
        settle();
        // The new page's first control, never one of its fields.
        EXPECT_TRUE(dynamic_cast<Clickable *>(QApplication::focusWidget()) && page()->isAncestorOf(QApplication::focusWidget()))
            << "the caret went on to " << focusName().toStdString();
        // The sheet is opened again to check that Ctrl+Q also escapes its field.
        openPage(screen);
        ASSERT_TRUE(openSheet());
        EXPECT_EQ(quitByKey(), 0) << "Ctrl+Q from the sheet's field";
        reopen();
    }
}

// The large editor lies over the whole window, outside the page: the app's
// shortcuts still reach the shell from it, and what it holds is kept.
TEST_F(KeptText, TheLargeEditorLetsCtrlQQuitAndKeepsItsText)
{
    for (const Screen screen : sheetPages) {
        SCOPED_TRACE(nameOf(screen));
        NoteField *small = startInSheet(screen);
        ASSERT_TRUE(small);
        QWidget *enlarge = enlargeKey();
        ASSERT_TRUE(enlarge);
        click(enlarge);
        settle(100);
        auto *large = dynamic_cast<NoteField *>(QApplication::focusWidget());
        ASSERT_TRUE(large && large != small) << focusName().toStdString();
        // Puts the caret at the end so Return starts a new line after the seeded text instead of
        // splitting it.
        large->setCaret(int(large->toPlainText().size()));
        key(Qt::Key_Return);
        type("Apple 95kcal");

        // Ctrl+3 must reach the year page, and the LargeNote must be gone or hidden with the page
        // it came from.
        key(Qt::Key_3, ctrl);
        EXPECT_EQ(services().nav->screen(), Screen::year) << "a page shortcut from the large editor";
        LargeNote *left = test::find<LargeNote>(window());
        EXPECT_FALSE(left && left->isVisible()) << "the editor went with its page";
        key(Qt::Key_1, ctrl);
        openPage(screen);
        ASSERT_TRUE(openSheet());
        click(enlargeKey());
        settle(100);
        // Focus must not be the sheet's own focus widget, which shows the large editor holds it
        // when Ctrl+Q is pressed.
        ASSERT_NE(QApplication::focusWidget(), overlay()->noteSheet()->focusWidget()) << focusName().toStdString();
        EXPECT_EQ(quitByKey(), 0) << "Ctrl+Q from the large editor";
        // The stored day still holds only the seed: the typed line went to a draft, not to the
        // journal.
        EXPECT_EQ(dayText(*reopen(), screen), screen == Screen::food ? "Lunch\nSoup 250kcal" : "Squat 10 10");

        start();
        openPage(screen);
        // On the next start the page reports a pending draft, and the sheet opens with the typed
        // line at its end.
        EXPECT_TRUE(pending()) << "the large editor's text is the sheet's draft";
        NoteField *again = openSheet();
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->toPlainText().endsWith("\nApple 95kcal")) << again->toPlainText().toStdString();
        EXPECT_EQ(quitByKey(), 0);
        reopen();
    }
}

// The quick sheets and the large editor lie over the whole window; the caption
// bar stays above them. A click at the centre of a window key, routed by the
// window as a real one, reaches the window, and the sheet with its draft stays
// (the close, as Ctrl+W, keeps the draft for the next start).
TEST_F(KeptText, TheWindowKeysTakeClicksOverTheQuickSheetsAndTheLargeEditor)
{
    // Pairs each caption button with the call name the host window records for it.
    struct Key
    {
        CaptionBar::Button button;
        const char *call;
    };
    const Key keys[] = {{CaptionBar::Button::minimize, "minimize"},
                        {CaptionBar::Button::maximize, "maximize"},
                        {CaptionBar::Button::close, "close"}};
    // Four rounds: each page, with the typing left in the small sheet or in the large editor.
    for (const Screen screen : sheetPages)
        for (const bool large : {false, true}) {
            SCOPED_TRACE(std::string(nameOf(screen)) + (large ? ", large editor" : ", sheet"));
            // host records the window's calls and its visible and minimized state, and the checks
            // below read them.
            test::HostFakes host;
            NoteField *field = startInSheet(screen);
            ASSERT_TRUE(field);
            field->setCaret(int(field->toPlainText().size()));
            key(Qt::Key_Return);
            type("Apple 95kcal");
            if (large) {
                QWidget *enlarge = enlargeKey();
                ASSERT_TRUE(enlarge);
                click(enlarge);
                settle(100);
                ASSERT_TRUE(test::find<LargeNote>(window()) && test::find<LargeNote>(window())->isVisible());
            }
            ASSERT_TRUE(host.window.visible);
            CaptionBar *bar = app().captionBar();
            for (const Key &k : keys) {
                SCOPED_TRACE(k.call);
                // The click point is the button's centre mapped into window coordinates. childAt
                // must find the button itself there, not a sheet or editor lying over it.
                const QPoint at = bar->mapTo(window(), bar->buttonRect(k.button).center());
                QWidget *under = window()->childAt(at);
                EXPECT_EQ(under, bar->button(k.button))
                    << "the key lies under " << (under ? test::typeName(under).toStdString() : "nothing");
                host.window.calls.clear();
                // The click goes in through the window handle, so Qt routes it by position as a
                // real press would, instead of delivering it straight to the button.
                QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
                settle(300);
                // The calls were cleared just before, so value(0) is the first call this click
                // made. It is an empty string when the click made none.
                EXPECT_EQ(host.window.calls.value(0), k.call);
                EXPECT_TRUE(overlay()->isShowing()) << "the sheet stays open";
                EXPECT_TRUE(pending());
            }
            // Passes when, after the three keys, the window ended hidden or minimized.
            EXPECT_TRUE(!host.window.visible || host.window.minimized) << "the close leaves the window in view";
            EXPECT_EQ(quitByKey(), 0);
            reopen();

            start();
            openPage(screen);
            EXPECT_TRUE(pending()) << "the draft is pending again";
            NoteField *again = openSheet();
            ASSERT_TRUE(again);
            EXPECT_TRUE(again->toPlainText().endsWith("\nApple 95kcal")) << again->toPlainText().toStdString();
            // Saved, so that the next round starts without a draft.
            key(Qt::Key_Return, ctrl);
            settle(100);
            EXPECT_FALSE(pending());
            EXPECT_EQ(quitByKey(), 0);
            reopen();
        }
}

TEST_F(KeptText, AQuickSheetDraftIsStillPendingAfterEveryWayOut)
{
    struct Case
    {
        const char *way;
        // When true, the sheet is shut by a click on its backdrop before the case's way out.
        bool closeSheetFirst;
        std::function<void(Screen)> leave;
    };
    const Case cases[] = {
        // Closed by a tap on the backdrop, which keeps the draft; then Ctrl+Q.
        {"a quit after the sheet closed", true, [](Screen) {}},
        {"a quit from inside the sheet", false, [](Screen) {}},
        {"another page and back, then a quit", false,
         [&](Screen screen) {
             // Ctrl+2 goes to another page and Ctrl+1 returns to the week page, from where the
             // sheet's page is opened again.
             key(Qt::Key_2, ctrl);
             key(Qt::Key_1, ctrl);
             openPage(screen);
         }},
    };
    for (const Screen screen : sheetPages)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(nameOf(screen)) + ": " + c.way);
            NoteField *field = startInSheet(screen);
            ASSERT_TRUE(field);
            field->setCaret(int(field->toPlainText().size()));
            key(Qt::Key_Return);
            type("Apple 95kcal");
            ASSERT_TRUE(pending());
            if (c.closeSheetFirst) {
                // The backdrop's corner below the caption bar, which lies over the sheet.
                NoteSheet *sheet = overlay()->noteSheet();
                // Clicks 4 px inside the sheet's left edge and 4 px below the caption bar's
                // height, so the click lands on the backdrop and not on the bar above it.
                click(sheet, QPoint(4, CaptionBar::height + 4));
                settle(400);
                ASSERT_FALSE(overlay()->isShowing());
                // The pencil's dirty flag shows the draft outlived the sheet's close.
                ASSERT_TRUE(quickButton() && quickButton()->dirty());
            }
            c.leave(screen);
            EXPECT_EQ(quitByKey(), 0);
            // Read right after the quit, so it shows what the run wrote to the journal.
            const QString stored = dayText(*reopen(), screen);

            start();
            openPage(screen);
            EXPECT_TRUE(pending()) << "the draft is pending again";
            ASSERT_TRUE(quickButton());
            EXPECT_TRUE(quickButton()->dirty()) << "the pencil shows its dot";
            NoteField *again = openSheet();
            ASSERT_TRUE(again);
            // The seed plus the typed line after a newline, since the caret was set at the end
            // before Return.
            const QString typed = screen == Screen::food ? "Lunch\nSoup 250kcal\nApple 95kcal" : "Squat 10 10\nApple 95kcal";
            EXPECT_EQ(again->toPlainText(), typed);
            EXPECT_EQ(stored, screen == Screen::food ? "Lunch\nSoup 250kcal" : "Squat 10 10")
                << "the journal keeps its text until the draft is saved";
            // Saved now, the draft is the day's text and nothing is pending after a restart.
            key(Qt::Key_Return, ctrl);
            settle(100);
            EXPECT_FALSE(pending());
            EXPECT_EQ(quitByKey(), 0);
            reopen();
            // A second restart after the save must show nothing pending, so the save also cleared
            // the kept draft.
            start();
            openPage(screen);
            EXPECT_FALSE(pending());
            EXPECT_EQ(quitByKey(), 0);
            reopen();
        }
}

// A file where the settings folder belongs: the drafts cannot reach the disk.
// They stay, dot and text, through every page and day change of the run, and
// the window says why.
TEST_F(KeptText, ADraftThatCannotBeWrittenStaysForTheRunAndTheWindowSaysWhy)
{
    // The folder the settings live in. After start() it is renamed aside and replaced by an empty
    // file of the same name, so nothing can be written under it.
    const QString folder = tmp.filePath("appdata/Pendrel");
    for (const Screen screen : sheetPages) {
        SCOPED_TRACE(nameOf(screen));
        seedToday([&](Day &d) {
            d.food = "Lunch\nSoup 250kcal";
            d.training = "Squat 10 10";
        });
        start();
        ASSERT_TRUE(QDir().rename(folder, folder + ".aside") && writeFileAtomic(folder, ""));
        openPage(screen);
        NoteField *field = openSheet();
        ASSERT_TRUE(field);
        field->setCaret(int(field->toPlainText().size()));
        key(Qt::Key_Return);
        type("Apple 95kcal");
        // The whole draft, seed included, kept to compare after the page and day changes.
        const QString typed = field->toPlainText();

        key(Qt::Key_2, ctrl);
        key(Qt::Key_1, ctrl);
        openPage(screen);
        // Stepping to yesterday and back changes the shown day, which the draft must also outlive.
        services().nav->setDate(today.addDays(-1));
        settle();
        services().nav->setDate(today);
        settle();
        EXPECT_TRUE(pending()) << "the draft is pending again";
        ASSERT_TRUE(quickButton());
        EXPECT_TRUE(quickButton()->dirty()) << "the pencil shows its dot";
        NoteField *again = openSheet();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->toPlainText(), typed);
        SaveBanner *banner = app().saveBanner();
        EXPECT_TRUE(banner->isVisible());
        // The path in the message uses the platform's separators.
        EXPECT_EQ(banner->text(), "Ovrin can't store your drafts. There is a file at " +
                                      QDir::toNativeSeparators(folder) +
                                      " where Ovrin needs a folder. They are kept until Ovrin closes.");

        EXPECT_EQ(quitByKey(), 0);
        reopen();
        // Removes the file and restores the folder, so the next round and later tests find it
        // again.
        ASSERT_TRUE(QFile::remove(folder) && QDir().rename(folder + ".aside", folder));
    }
}

TEST_F(KeptText, LinesPastedIntoTheEmptyRowBecomeOneToDoEach)
{
    struct Case
    {
        const char *day;
        QStringList before;
    };
    const Case cases[] = {
        {"an empty day", {}},
        {"a day with a to-do", {"Buy milk"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.day);
        seedToday([&](Day &d) {
            // Clears first, so "an empty day" has no rows whatever the seed held before.
            d.items.clear();
            for (const QString &t : c.before)
                d.items.append(Item(t));
        });
        start();
        Outline *outline = pageAs<WeekView>()->dayCard()->outline();
        // The last field is taken as the empty row at the end of the outline, where the paste
        // goes.
        click(outline->fields().back());
        // Three lines with a trailing newline. The expected result has exactly three new rows, so
        // the final empty line adds none.
        QGuiApplication::clipboard()->setText(QStringLiteral("alpha one\nbeta two\ngamma three\n"));
        key(Qt::Key_V, ctrl);
        settle(100);
        EXPECT_EQ(quitByKey(), 0);
        // The pasted rows come after any existing ones, in the order pasted.
        EXPECT_EQ(rowTexts(reopen()->day(today)), c.before + QStringList({"alpha one", "beta two", "gamma three"}));
    }
}

// Lines typed in a sheet at the window's first size: each key of the sheet takes
// a click at its centre as the window routes it, and the key that saves puts the
// lines in the day.
TEST_F(KeptText, EveryKeyOfTheSheetsTakesAClickAtItsCentre)
{
    for (const Screen screen : sheetPages) {
        SCOPED_TRACE(nameOf(screen));
        start();
        openPage(screen);
        NoteField *field = openSheet();
        ASSERT_TRUE(field);
        const QStringList lines = screen == Screen::food
            ? QStringList{"Pear 60kcal", "Bread 120kcal", "Tea 2kcal", "Cheese 110kcal", "Plum 30kcal"}
            : QStringList{"Lunge 10 10", "Row 12 12", "Press 8 8", "Curl 10 10", "Plank 60s"};
        for (const QString &line : lines) {
            // Presses Return between lines but not before the first, so the field holds the five
            // lines joined by newlines.
            if (line != lines.first())
                key(Qt::Key_Return);
            type(line);
        }
        settle(400);
        const QString save = screen == Screen::food ? l10n().foodUpdateMeals() : l10n().trainingUpdateCards();
        QWidget *saveKey = nullptr;
        // Each visible Press in the sheet must be what childAt finds at its centre, either itself
        // or one of its children, so nothing covers a key.
        for (Press *k : ovrin::test::childrenOf<Press>(overlay()->noteSheet())) {
            if (!k->isVisible())
                continue;
            const QPoint centre = k->mapTo(window(), k->rect().center());
            QWidget *under = window()->childAt(centre);
            EXPECT_TRUE(under && (under == k || k->isAncestorOf(under)))
                << "a key at " << centre.x() << "," << centre.y() << " lies under "
                << (under ? under->metaObject()->className() : "nothing");
            // The save key is the Press whose TextLabel shows the page's update text. If several
            // match, the last one found is kept.
            for (TextLabel *label : ovrin::test::childrenOf<TextLabel>(k))
                if (label->text() == save)
                    saveKey = k;
        }
        ASSERT_TRUE(saveKey);
        QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          saveKey->mapTo(window(), saveKey->rect().center()));
        // Waits out the store's save time, then checks the live store's day text for every typed
        // line.
        settle(Store::kSaveMs + 100);
        for (const QString &line : lines)
            EXPECT_TRUE(dayText(*services().store, screen).contains(line)) << line.toStdString();
        EXPECT_EQ(quitByKey(), 0);
    }
}
