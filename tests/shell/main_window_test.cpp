/*
 * Tests drive the App window through its shell context, checking onboarding, saving before hide
 * and quit, save and read failure banners, quit questions, shortcuts, remembered scroll offsets,
 * pop-over sizing, chat panel motion and how the caption bar is stacked. The fixture puts the
 * manual clock into the animation driver before any App exists, so motions and timed saves move
 * only when a test calls clock.advance. The fake host window records each call it gets as a string
 * in events, so tests can check the order of calls. Tests adjust settings, nav or parts before
 * make(), so the App is built with them.
 */
#include "blur_field.h"
#include "core/clock.h"
#include "core/json.h"
#include "fake_window.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/motion/motion.h"
#include "kit/theme.h"
#include "shell/caption_bar.h"
#include "shell/chat_slot.h"
#include "shell/main_window.h"
#include "shell/page_area.h"
#include "shell/placeholders.h"
#include "shell/save_banner.h"
#include "support/widgets.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// A tall page that counts its rebuilds.
class TallPage : public Page
{
public:
    // Reset to zero and then checked for exactly two, one rebuild per Store change and one per Nav
    // change.
    int rebuilds = 0;
    // 3000 px is far taller than the 860 px window, so the scroll area can be moved to 500 and
    // stay there.
    QSize sizeHint() const override { return {600, 3000}; }
    void rebuild() override { ++rebuilds; }
};

// A page that counts the times it is painted, and where.
class PaintedPage : public Page
{
public:
    // Counts and regions add up over every paint event; the motion helper resets only paints
    // before each run.
    int paints = 0;
    QRegion painted;
    // 800 px fits inside the window, so the page is drawn in full under the chat panel.
    QSize sizeHint() const override { return {600, 800}; }

protected:
    // Draws nothing; it only records that a paint happened and which region it covered.
    void paintEvent(QPaintEvent *e) override
    {
        ++paints;
        painted += e->region();
    }
};

// A view whose click runs `act` and notes whether it outlived it.
class Clickable : public Page
{
public:
    // Runs on mouse release and may switch the screen or close the pop-over, which removes this
    // view from the window while it is still handling its own event.
    std::function<void()> act;
    bool survived = false;
    // Feeds sizeHint; PopoverViewIsAsTallAsItAsks raises it to 420 and calls updateGeometry to ask
    // for the new height.
    int tall = 300;
    QSize sizeHint() const override { return {300, tall}; }

protected:
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // A QPointer turns null if its widget is destroyed, so checking it after act() shows
        // whether the view was deleted during its own click.
        QPointer<QWidget> self(this);
        act();
        survived = !self.isNull();
    }
};

class AppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This is set before make() builds any App, so every animation the App starts reads the
        // manual clock rather than real time.
        AnimationDriver::instance().setClock(&clock);
        // make() then shows the shell straight away; the onboarding tests set this back to false
        // first.
        settings->onboarded = true;
        // Recorded in events so WindowEventsReloadAndSync can see that focus asks for a sync.
        sync.soon = [this] { events << "sync.soon"; };
        // On "hide" the row count for the week of 2025-06-09 to 2025-06-15 is taken at that
        // moment, so a test can prove the typed row was already saved before the window went away.
        host.window.onCall = [this](const QString &call) {
            events << call;
            if (call == "hide")
                savedWhenHidden = store.db().rows("items", "2025-06-09", "2025-06-15").size();
        };
    }
    void TearDown() override
    {
        // The App goes first, while the clock and motion settings it may still use are as the test
        // left them; only then is the global state reset, so the next test starts with motion on
        // and no manual clock.
        app.reset();
        setReducedMotion(false);
        AnimationDriver::instance().setClock(nullptr);
    }

    App &make()
    {
        // ShellContext holds the fixture's store, settings, nav and sync; app is declared as the
        // last member, so it is destroyed before any of them.
        app = std::make_unique<App>(ShellContext{store, *settings, nav, sync}, parts);
        // Several expectations rest on this size; for example, the pop-over is centred at x =
        // (1280 - 360) / 2 = 460.
        app->resize(1280, 860);
        app->show();
        // Runs pending layout and posted events, so the widgets are in place before the test looks
        // at them.
        QApplication::processEvents();
        return *app;
    }

    void typeSomething()
    {
        // 2025-06-15 is a Sunday, and tests find the item in the row range 2025-06-09 to
        // 2025-06-15.
        store.day(QDate(2025, 6, 15)).items.append(Item(QStringLiteral("call the bank")));
        // Tells the store the week changed; tests then see the row reach the database only after
        // kSaveMs, or at a close or quit.
        store.changed(WeekId::of(QDate(2025, 6, 15)));
    }

    test::HostFakes host;
    QTemporaryDir dir;
    // The clock starts at 9:00 on 2025-06-15, which becomes the date Nav and the store treat as
    // today.
    ManualClock clock{QDateTime(QDate(2025, 6, 15), QTime(9, 0))};
    Store store{QString(), QString(), {}, clock};
    // A real file in the temporary folder, so a save can be checked with QFile::exists.
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath("settings.json"));
    Nav nav{clock, {}, [](const QString &) {}};
    SyncLink sync;
    // Factories for pages, pop-over, onboarding, tray and updater; tests fill them in before
    // make() so the App uses them.
    ShellSlots parts;
    QStringList events;
    // Stays at -1 until a hide call arrives.
    qsizetype savedWhenHidden = -1;
    // Last member, so it is destroyed before the store, settings and nav it refers to.
    std::unique_ptr<App> app;
};

} // namespace

TEST_F(AppTest, OnboardingGatesTheShellUntilItEnds)
{
    settings->onboarded = false;
    // The month screen is chosen before onboarding, and the later check shows that ending
    // onboarding still lands on the week.
    nav.go(Screen::month);
    App &a = make();
    ASSERT_TRUE(a.onboarding());
    EXPECT_FALSE(a.shell());
    // The caption bar's fill is fully transparent while onboarding shows and becomes paper once
    // the shell is there.
    EXPECT_EQ(a.captionBar()->fill().alpha(), 0) << "transparent over onboarding";

    auto *flow = dynamic_cast<OnboardingPlaceholder *>(a.onboarding());
    ASSERT_TRUE(flow);
    // Ends the placeholder flow; processEvents lets the App swap onboarding for the shell before
    // the checks.
    flow->finish();
    QApplication::processEvents();
    EXPECT_TRUE(settings->onboarded);
    EXPECT_TRUE(QFile::exists(settings->path)) << "the choice is saved";
    ASSERT_TRUE(a.shell());
    EXPECT_FALSE(a.onboarding());
    EXPECT_EQ(nav.screen(), Screen::week);
    EXPECT_EQ(a.captionBar()->fill(), palette::paper);
}

TEST_F(AppTest, OnboardingWithOwnAiLandsOnSettings)
{
    settings->onboarded = false;
    std::function<void(bool)> finish;
    // Captures the done callback, so the test decides when onboarding ends and which way.
    parts.onboarding = [&](ShellContext &, std::function<void(bool)> done) {
        finish = done;
        return new QWidget;
    };
    App &a = make();
    settings->onboarded = true;
    // Passing true ends onboarding on the settings screen instead of the week; notify() sends out
    // the settings change.
    finish(true);
    settings->notify();
    EXPECT_EQ(nav.screen(), Screen::settings);
    EXPECT_TRUE(a.shell());
}

TEST_F(AppTest, CloseSavesFirstThenHidesToTheTray)
{
    make();
    // With preventClose the fake window does not close; the App is expected to hide to the tray
    // instead.
    host.window.preventClose = true;
    typeSomething();
    host.window.close();
    EXPECT_EQ(savedWhenHidden, 1) << "the row is in the database before the window hides";
    EXPECT_FALSE(host.window.visible);
    EXPECT_TRUE(host.window.skipTaskbar);
    // From the hide call onward exactly two calls follow in order: hide, then skipTaskbar:1.
    EXPECT_EQ(events.mid(events.indexOf("hide")), (QStringList{"hide", "skipTaskbar:1"}));
}

TEST_F(AppTest, FailedSaveKeepsTheWindowAndSaysSo)
{
    App &a = make();
    QStringList reported;
    a.reportSaveFailure = [&](const QString &m) { reported << m; };
    host.window.visible = true;
    host.window.preventClose = true;
    typeSomething();
    // With the items table gone, the next save fails.
    store.db().database().exec(QStringLiteral("DROP TABLE items"));
    host.window.close();
    EXPECT_EQ(reported.size(), 1);
    EXPECT_TRUE(host.window.visible);
    EXPECT_FALSE(events.contains("hide"));
    // A quit over a failed save reports again and shows one question; the fake box does not
    // proceed, so the app stays.
    a.quit();
    EXPECT_EQ(reported.size(), 2) << "quitting reports too";
    EXPECT_EQ(host.boxes.shown.size(), 1) << "and asks; staying keeps the app running";
}

// A file where the settings folder belongs: onboarding would come back at
// every start. The window says so from the first step, still after the end of
// onboarding, and no longer once a save gets through.
TEST_F(AppTest, SettingsThatCannotBeWrittenAreSaidOnTheCard)
{
    // A plain file is written where the settings folder must go, so settings.json inside it can
    // never be written.
    const QString folder = dir.filePath("Pendrel");
    ASSERT_TRUE(writeFileAtomic(folder, ""));
    settings = Settings::at(dir.filePath("Pendrel/settings.json"));
    // The settings cannot be read from there, so onboarding is not marked done and the App opens
    // on it.
    ASSERT_FALSE(settings->onboarded);
    App &a = make();
    ASSERT_TRUE(a.onboarding());
    // The path in the message uses the platform's native separators, as a user would type it.
    const QString said = "Ovrin can't save your settings. There is a file at " + QDir::toNativeSeparators(folder) +
                         " where Ovrin needs a folder. Your changes are kept until Ovrin closes.";
    EXPECT_TRUE(a.saveBanner()->isVisible());
    EXPECT_EQ(a.saveBanner()->text(), said);

    auto *flow = dynamic_cast<OnboardingPlaceholder *>(a.onboarding());
    ASSERT_TRUE(flow);
    flow->finish();
    QApplication::processEvents();
    ASSERT_TRUE(a.shell()) << "onboarded for this run";
    EXPECT_TRUE(a.saveBanner()->isVisible());
    EXPECT_EQ(a.saveBanner()->text(), said);

    // With the file gone, the save that setName triggers can create the folder; the banner hides,
    // and a fresh read shows onboarding saved.
    ASSERT_TRUE(QFile::remove(folder));
    settings->setName(QStringLiteral("Bo"));
    EXPECT_FALSE(a.saveBanner()->isVisible());
    EXPECT_TRUE(Settings::at(settings->path)->onboarded);
}

// A full disk: the window says why while saves fail, and a quit asks before it
// gives up the unsaved edits.
TEST_F(AppTest, WhileSavesFailTheWindowSaysSoAndAQuitAsks)
{
    bool quitting = false;
    // Stands in for starting an installer; it must not run while the journal cannot be saved.
    parts.updater.installOnQuit = [&] { quitting = true; };
    App &a = make();
    a.reportSaveFailure = [](const QString &) {};
    ASSERT_TRUE(a.saveBanner());
    EXPECT_FALSE(a.saveBanner()->isVisible());

    // Caps the database at its current page count, so it cannot grow and the 20000-character item
    // fails to save.
    const int pages = store.db().database().query("PRAGMA page_count")[0].toMap().value("page_count").toInt();
    store.db().database().exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    store.day(QDate(2025, 6, 15)).items.append(Item(QString(20000, u'x')));
    store.changed(WeekId::of(QDate(2025, 6, 15)));
    // Moves time by one save delay so the store's scheduled save runs and fails.
    clock.advance(Store::kSaveMs);
    EXPECT_TRUE(a.saveBanner()->isVisible());
    EXPECT_EQ(a.saveBanner()->text(), "Ovrin can't save your journal. The disk is full. Your text is kept and is saved "
                                      "as soon as that works again.");
    // The banner must lie whole within the window's rect, not be cut off at an edge.
    EXPECT_TRUE(a.rect().contains(a.saveBanner()->geometry())) << "whole, inside the window";

    a.quit();
    ASSERT_EQ(host.boxes.shown.size(), 1);
    EXPECT_EQ(host.boxes.shown[0].title, "Quit without saving?");
    EXPECT_EQ(host.boxes.shown[0].text, "Ovrin can't save your journal. The disk is full. If you quit now, the edits "
                                        "that aren't saved yet are lost.");
    EXPECT_EQ(host.boxes.shown[0].answers, (QStringList{"Stay", "Quit and lose edits"}));
    EXPECT_FALSE(quitting);

    // Answering quit a second time still shows the question and does not start the update.
    host.boxes.proceed = true;
    a.quit();
    EXPECT_EQ(host.boxes.shown.size(), 2);
    EXPECT_FALSE(quitting) << "an update does not start over a journal that could not be saved";

    // Lifts the cap; after kRetryMs the store retries, the row lands, and the next quit asks
    // nothing and lets the update start.
    store.db().database().exec("PRAGMA max_page_count = 1073741823");
    clock.advance(Store::kRetryMs);
    EXPECT_FALSE(a.saveBanner()->isVisible()) << "gone once a save gets through";
    EXPECT_EQ(store.db().rows("items", "2025-06-09", "2025-06-15").size(), 1);
    a.quit();
    EXPECT_EQ(host.boxes.shown.size(), 2) << "nothing to ask once saved";
    EXPECT_TRUE(quitting);
}

// A week the database cannot give: the window says so, shows what it can, and a
// quit asks before it gives up the edits made there.
TEST_F(AppTest, AWeekThatCannotBeReadIsSaidAndAQuitAsks)
{
    App &a = make();
    a.reportSaveFailure = [](const QString &) {};
    const WeekId earlier = WeekId::of(QDate(2025, 6, 2));
    // A note for the week of 2025-06-02, written before the table is replaced by a view that fails
    // to read.
    store.db().put("notes", {{"id", earlier.toString()}, {"text", "kept"}});
    // Reading that week's note now fails as a damaged page would.
    store.db().database().exec("ALTER TABLE notes RENAME TO kept_notes; CREATE VIEW notes AS SELECT id, text, hlc, "
                               "deleted, dirty, abs(-9223372036854775808) AS broken FROM kept_notes");
    // Loading the week reads through the failing view; whatever can be read is still returned.
    Week &week = store.week(earlier);
    // A zero advance still lets work due at the current time run, so the banner is shown.
    clock.advance(0);
    EXPECT_TRUE(a.saveBanner()->isVisible());
    EXPECT_EQ(a.saveBanner()->text(), "Ovrin can't read all of your journal. The database reported: integer overflow "
                                      "The pages show what can still be read. Edits to a week that can't be read "
                                      "whole aren't saved.");

    week.days[0].items.append(Item(QStringLiteral("typed there")));
    store.changed(earlier);
    a.quit();
    ASSERT_EQ(host.boxes.shown.size(), 1);
    EXPECT_EQ(host.boxes.shown[0].text, "Ovrin can't save your journal. The database reported: integer overflow If "
                                        "you quit now, the edits that aren't saved yet are lost.");
    // The note row under the renamed table still holds its text: the edit on the unreadable week
    // was not written over it.
    EXPECT_EQ(store.db().database().query("SELECT text FROM kept_notes")[0].toMap().value("text"), "kept");
}

// The system's request to end (a signal) while the question of a quit is open,
// over a week that cannot be read: nobody is asked twice, and the program ends
// with every week that can be saved saved.
TEST_F(AppTest, ASignalWhileTheQuitQuestionIsOpenEndsWithoutASecondQuestion)
{
    // Runs once with the question answered stay and once with quit; the signal must win both
    // times.
    for (const bool stay : {true, false}) {
        SCOPED_TRACE(stay ? "the question would be answered: stay" : "the question would be answered: quit");
        // A fresh store for each round; app.reset() at the end of the loop body destroys the App
        // before this store goes out of scope.
        Store here{QString(), QString(), {}, clock};
        app = std::make_unique<App>(ShellContext{here, *settings, nav, sync}, parts);
        App &a = *app;
        a.reportSaveFailure = [](const QString &) {};
        int ends = 0;
        // Counts requests to end the process instead of ending the test run.
        a.endProcess = [&] { ++ends; };
        host.boxes.shown.clear();
        host.boxes.proceed = !stay;

        const WeekId damaged = WeekId::of(QDate(2025, 6, 2));
        here.db().put("notes", {{"id", damaged.toString()}, {"text", "kept"}});
        here.db().database().exec("ALTER TABLE notes RENAME TO kept_notes; CREATE VIEW notes AS SELECT id, text, hlc, "
                                  "deleted, dirty, abs(-9223372036854775808) AS broken FROM kept_notes");
        // One edit on the unreadable week, which cannot be saved, and one on the week of
        // 2025-06-16, which can.
        here.week(damaged).days[0].items.append(Item(QStringLiteral("typed there")));
        here.changed(damaged);
        here.day(QDate(2025, 6, 16)).items.append(Item(QStringLiteral("pay rent")));
        here.changed(WeekId::of(QDate(2025, 6, 16)));

        // While the question box is open, a second quit comes in and then the system's request to
        // end; neither may open another question.
        host.boxes.whileOpen = [&] {
            a.quit();
            a.systemQuit();
        };
        a.quit();
        EXPECT_EQ(host.boxes.shown.size(), 1) << "one question at most";
        EXPECT_EQ(ends, 1) << "the signal ends the program, whatever the question would have said";
        EXPECT_EQ(here.db().rows("items", "2025-06-16", "2025-06-16").size(), 1) << "what can be saved is saved";
        app.reset();
    }
}

TEST_F(AppTest, QuitStartsAReadyUpdateOnceTheJournalIsSaved)
{
    QStringList saved;
    // Records the saved row count at the moment the installer would start.
    parts.updater.installOnQuit = [&] {
        saved << QString::number(store.db().rows("items", "2025-06-09", "2025-06-15").size());
    };
    App &a = make();
    a.reportSaveFailure = [](const QString &) {};
    typeSomething();
    a.quit();
    EXPECT_EQ(saved, QStringList{"1"}) << "the row is in the database before the installer starts";

    typeSomething();
    // The second round cannot be saved, so the installer callback must not run again.
    store.db().database().exec(QStringLiteral("DROP TABLE items"));
    a.quit();
    EXPECT_EQ(saved.size(), 1) << "a journal that could not be saved keeps the installer waiting";
}

TEST_F(AppTest, QuitWithoutATraySavesWhatTheFocusedFieldHolds)
{
    App &a = make();
    // The field's callback adds its text as an item on 2025-06-15; the test expects quit to bring
    // that text into the database while the field still has focus.
    auto *field = new test::BlurField(
        [&](const QString &text) {
            store.day(QDate(2025, 6, 15)).items.append(Item(text));
            store.changed(WeekId::of(QDate(2025, 6, 15)));
        },
        &a);
    field->show();
    // The window must be active for setFocus to give the field real keyboard focus.
    QApplication::setActiveWindow(&a);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&a));
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, "call the bank");
    a.quit();
    EXPECT_EQ(store.db().rows("items", "2025-06-09", "2025-06-15").size(), 1);
}

TEST_F(AppTest, WindowEventsReloadAndSync)
{
    int dismissed = -1;
    // Stores whether dismissal came from a blur (1) or a close (0); -1 means it was never called.
    parts.tray.dismiss = [&](bool blurred) { dismissed = blurred; };
    make();
    // Gaining focus asks for a sync soon and nothing else.
    host.window.tell(WindowEvent::focus);
    EXPECT_EQ(events, QStringList{"sync.soon"});
    host.window.tell(WindowEvent::blur);
    EXPECT_EQ(dismissed, -1) << "nothing happens on focus loss in normal mode";
    // In pop-over mode a blur dismisses the pop-over, and a close dismisses it too instead of
    // hiding the window.
    nav.setPopover(true);
    host.window.tell(WindowEvent::blur);
    EXPECT_EQ(dismissed, 1);
    host.window.preventClose = true;
    host.window.close();
    EXPECT_EQ(dismissed, 0) << "a close dismisses the pop-over";
    EXPECT_FALSE(events.contains("hide"));
}

TEST_F(AppTest, ShortcutsWorkWithoutAClick)
{
    App &a = make();
    ASSERT_TRUE(a.shell());
    // The shell holds focus from the start, so shortcuts work without a click first.
    EXPECT_TRUE(a.shell()->hasFocus());
    QTest::keyClick(a.shell(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(nav.screen(), Screen::month);
    QTest::keyClick(a.shell(), Qt::Key_BracketRight, Qt::ControlModifier | Qt::ShiftModifier);
    // On the month screen this shortcut leaves the date at 2025-06-15, and the next moves it to
    // 2025-05-01.
    EXPECT_EQ(nav.date(), QDate(2025, 6, 15));
    QTest::keyClick(a.shell(), Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(nav.date(), QDate(2025, 5, 1));
    QTest::keyClick(a.shell(), Qt::Key_J, Qt::ControlModifier);
    EXPECT_TRUE(a.chatOpen());
    host.window.preventClose = true;
    // Ctrl+W goes through the same close path as the window's close, which hides to the tray.
    QTest::keyClick(a.shell(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(events.contains("close"));
    EXPECT_TRUE(events.contains("hide"));
}

TEST_F(AppTest, AShortcutTypedAheadOfTheFocusComingBackIsHeard)
{
    // A sheet closed with Escape lets go of the focus, and Ctrl+1 typed at once comes
    // before the shell takes it back: the key reaches the window.
    App &a = make();
    QApplication::setActiveWindow(&a);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&a));
    auto *field = new QLineEdit(a.shell());
    field->show();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    // Deleting the focused field leaves the application with no focus widget at all.
    delete field;
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    // As the window system hands keys on: to the focused widget, else to the window.
    const auto press = [&](int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::ControlModifier);
        QWidget *to = QApplication::focusWidget();
        QApplication::sendEvent(to ? to : a.window(), &down);
    };
    // The modifier key arrives first, as it would from a keyboard.
    press(Qt::Key_Control);
    press(Qt::Key_2);
    EXPECT_EQ(nav.screen(), Screen::month);
}

TEST_F(AppTest, EachPageKeepsItsScrollOffset)
{
    TallPage *week = nullptr;
    // The week page is a TallPage kept by pointer so its rebuilds can be read later.
    parts.pages[Screen::week] = [&](ShellContext &) { return week = new TallPage; };
    App &a = make();
    PageArea *area = a.shell()->pageArea();
    QApplication::processEvents();
    // Scrolls the week to 500; a switch to month shows offset 0, and going back to week must give
    // 500 again.
    area->scrollArea()->verticalScrollBar()->setValue(500);
    ASSERT_EQ(area->scrollOffset(), 500);
    nav.go(Screen::month);
    QApplication::processEvents();
    EXPECT_EQ(area->scrollOffset(), 0);
    // Month has no page factory here, so the App shows a placeholder titled Month.
    EXPECT_EQ(dynamic_cast<PlaceholderPage *>(area->page())->title(), QStringLiteral("Month"));
    nav.go(Screen::week);
    QApplication::processEvents();
    EXPECT_EQ(area->scrollOffset(), 500);

    week->rebuilds = 0;
    typeSomething();
    nav.setDate(QDate(2025, 6, 1));
    // One rebuild comes from the store change typeSomething makes and one from the date change.
    EXPECT_EQ(week->rebuilds, 2) << "the page shown rebuilds on Store and Nav changes";
}

TEST_F(AppTest, PagesKeepTheirPlaceWhetherShortOrTall)
{
    // A page shorter than the window and a long one sit at the same x and
    // width: the scroll bar's room does not come and go.
    parts.pages[Screen::week] = [&](ShellContext &) { return new Clickable; };
    // Week gets a 300 px page and month a 3000 px page, so only one of them needs to scroll.
    parts.pages[Screen::month] = [&](ShellContext &) { return new TallPage; };
    App &a = make();
    PageArea *area = a.shell()->pageArea();
    const QRect shortPage = QRect(area->page()->mapTo(&a, QPoint(0, 0)), area->page()->size());
    nav.go(Screen::month);
    QApplication::processEvents();
    const QRect tallPage = QRect(area->page()->mapTo(&a, QPoint(0, 0)), area->page()->size());
    EXPECT_EQ(shortPage.left(), tallPage.left());
    EXPECT_EQ(shortPage.width(), tallPage.width());
    // The scroll bar is always there, so both pages keep the same left edge and width; it must
    // also have no pixels in the platform's grey.
    EXPECT_EQ(ovrin::test::platformGreyPixels(area->scrollArea()->verticalScrollBar()), 0)
        << "the bar that is always there is drawn in the app's look";
}

TEST_F(AppTest, AViewThatSwitchesItselfAwayOutlivesItsClick)
{
    Clickable *page = nullptr;
    parts.pages[Screen::week] = [&](ShellContext &) { return page = new Clickable; };
    Clickable *pop = nullptr;
    parts.popover = [&](ShellContext &) { return pop = new Clickable; };
    App &a = make();
    ASSERT_TRUE(page);
    // Switching away to month inside the click removes the page from view while it is still
    // handling the release.
    page->act = [&] { nav.go(Screen::month); };
    QPointer<QWidget> pageAlive(page);
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(page->survived) << "the page that asked for another is not deleted under its own click";
    EXPECT_EQ(nav.screen(), Screen::month);
    EXPECT_FALSE(page->isVisible());

    nav.setPopover(true);
    ASSERT_TRUE(pop);
    // Closing the pop-over from inside its own click.
    pop->act = [&] { nav.setPopover(false); };
    QPointer<QWidget> popAlive(pop);
    QTest::mouseClick(pop, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(pop->survived) << "nor is the pop-over that asked for the window";
    EXPECT_FALSE(a.popoverView());

    // Both views were only scheduled for deletion; running deferred deletes now destroys them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pageAlive);
    EXPECT_FALSE(popAlive);
}

TEST_F(AppTest, PopoverViewIsAsTallAsItAsks)
{
    Clickable *pop = nullptr;
    parts.popover = [&](ShellContext &) { return pop = new Clickable; };
    // Pop-over mode is set before make(), so the App starts showing the pop-over instead of the
    // shell.
    nav.setPopover(true);
    App &a = make();
    ASSERT_TRUE(pop);
    // 360 px wide, centred in the 1280 px window at x = 460, at the top, and as tall as its 300 px
    // hint.
    EXPECT_EQ(pop->geometry(), QRect((1280 - 360) / 2, 0, 360, 300));
    pop->tall = 420;
    pop->updateGeometry();
    QApplication::processEvents();
    EXPECT_EQ(pop->height(), 420) << "a view that grows is given the height again";
    EXPECT_FALSE(a.shell()->isVisible());
}

TEST_F(AppTest, ChatPanelSpringsOpenAndEasesShut)
{
    App &a = make();
    ChatSlot *slot = a.shell()->chatSlot();
    EXPECT_FALSE(slot->isVisible());
    // The panel is built the first time the chat opens, not at start-up.
    EXPECT_FALSE(slot->panel()) << "the start-up does not build a panel nobody sees";

    a.toggleChat();
    // One 16 ms frame: the slot is visible and draws a snapshot while moving, but already takes
    // mouse input.
    clock.advance(16);
    EXPECT_TRUE(slot->isVisible());
    EXPECT_TRUE(slot->paintingSnapshot()) << "a picture moves, not the live panel";
    EXPECT_FALSE(slot->testAttribute(Qt::WA_TransparentForMouseEvents));
    double peak = 0;
    // 60 frames of 16 ms is 960 ms, long enough for the spring to overshoot past 1 and settle at
    // exactly 1.
    for (int i = 0; i < 60; ++i) {
        clock.advance(16);
        peak = std::max(peak, slot->motion().value());
    }
    EXPECT_GT(peak, 1.0) << "the spring overshoots";
    EXPECT_FALSE(slot->motion().moving());
    EXPECT_DOUBLE_EQ(slot->motion().value(), 1);
    EXPECT_FALSE(slot->paintingSnapshot());
    EXPECT_TRUE(slot->panel()->isVisible());

    a.toggleChat();
    // Closing makes the slot ignore the mouse at once, before any frame runs.
    EXPECT_TRUE(slot->testAttribute(Qt::WA_TransparentForMouseEvents)) << "input ignored as soon as it closes";
    // After 85 ms an ease-in closing is still above half open; by 185 ms it has stopped and the
    // slot is hidden.
    clock.advance(85);
    EXPECT_GT(slot->motion().value(), 0.5) << "ease-in: slow at first";
    clock.advance(100);
    EXPECT_FALSE(slot->motion().moving());
    EXPECT_FALSE(slot->isVisible());
}

// A frame of the chat's motion mixes blurs made before it: the panel's picture
// is blurred a few times a motion, not once a frame, and the shadow once per
// size of the card, whatever else in the window changes size.
TEST_F(AppTest, ChatMotionBlursAFewTimesAndItsShadowOncePerSize)
{
    App &a = make();
    ChatSlot *slot = a.shell()->chatSlot();
    // Each step advances one frame and paints the slot at once, so every frame would run its blurs
    // if it had any.
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance(16);
            slot->repaint();
        }
    };
    // blursRun is a running count; the tests compare differences against a value read before.
    const int start = blursRun();
    a.toggleChat();
    frames(60);
    ASSERT_FALSE(slot->motion().moving());
    const int opened = blursRun();
    // A whole opening motion may run at most five blurs: four levels of the panel picture and one
    // shadow.
    EXPECT_LE(opened - start, 5) << "the picture's four levels and the shadow";

    // Only the width changes here, and the card keeps its size, so no new blur runs.
    a.resize(1200, 860); // the card keeps its size
    QApplication::processEvents();
    slot->repaint();
    EXPECT_EQ(blursRun(), opened);
    a.resize(1200, 800);
    QApplication::processEvents();
    slot->repaint();
    // Two paints after the height change, yet exactly one more blur: the new shadow is made once
    // and reused.
    slot->repaint();
    EXPECT_EQ(blursRun(), opened + 1) << "a card of another height, its shadow once";

    const int closing = blursRun();
    a.toggleChat();
    frames(12);
    ASSERT_FALSE(slot->isVisible());
    EXPECT_LE(blursRun() - closing, 4);
}

// The page under the panel is not painted again on each frame of its motion:
// an opening copies what the window showed there, a closing draws it once.
TEST_F(AppTest, ChatMotionLeavesThePageBeneathAlone)
{
    PaintedPage *page = nullptr;
    parts.pages[Screen::week] = [&](ShellContext &) { return page = new PaintedPage; };
    App &a = make();
    ChatSlot *slot = a.shell()->chatSlot();
    ASSERT_TRUE(page);
    const auto motion = [&] {
        page->paints = 0;
        // Always runs the first frame, even if motion() does not report moving before it, then
        // stops once the motion ends or after 60 frames.
        for (int i = 0; i < 60 && (i == 0 || slot->motion().moving()); ++i) {
            clock.advance(16);
            QApplication::processEvents();
        }
        return page->paints;
    };
    a.toggleChat();
    // Opening may paint the page at most twice and closing at most three times across the whole
    // motion.
    EXPECT_LE(motion(), 2) << "opening";
    a.toggleChat();
    EXPECT_LE(motion(), 3) << "closing";
}

TEST_F(AppTest, ChatPanelClearsTheCaptionBar)
{
    // With reduced motion the card is in its final place right after the toggle, without advancing
    // the clock.
    setReducedMotion(true);
    App &a = make();
    a.toggleChat();
    ChatSlot *slot = a.shell()->chatSlot();
    const QRect card = slot->cardRect().translated(slot->mapTo(&a, QPoint(0, 0)));
    // The card starts 20 px below the caption bar's last row and ends 20 px from the right edge
    // and 26 px from the bottom.
    EXPECT_EQ(card.top(), a.captionBar()->geometry().bottom() + 1 + 20);
    EXPECT_EQ(card.right(), a.width() - 1 - 20);
    EXPECT_EQ(card.bottom(), a.height() - 1 - 26);
}

TEST_F(AppTest, ChatToggledMidMotionStartsFromWhereItIs)
{
    App &a = make();
    ChatSlot *slot = a.shell()->chatSlot();
    a.toggleChat();
    // 48 ms is three frames, partway open; the asserts keep the check away from either end.
    clock.advance(48);
    const double mid = slot->motion().value();
    ASSERT_GT(mid, 0.05);
    ASSERT_LT(mid, 0.95);
    a.toggleChat();
    // Reversing keeps the current value, so the panel does not jump, and the next frame moves it
    // toward closed.
    EXPECT_NEAR(slot->motion().value(), mid, 1e-9);
    clock.advance(16);
    EXPECT_LT(slot->motion().value(), mid);
}

TEST_F(AppTest, ReducedMotionJumps)
{
    setReducedMotion(true);
    App &a = make();
    ChatSlot *slot = a.shell()->chatSlot();
    a.toggleChat();
    // Reduced motion sets the value straight to 1 and shows the panel; closing sets 0 and hides
    // the slot.
    EXPECT_DOUBLE_EQ(slot->motion().value(), 1);
    EXPECT_TRUE(slot->panel()->isVisible());
    a.toggleChat();
    EXPECT_DOUBLE_EQ(slot->motion().value(), 0);
    EXPECT_FALSE(slot->isVisible());
}

// The pages lay sheets and editors over the whole window after the app is
// there, as children of the window or of the app, and raise them. The caption
// bar stays above them all, over the app's top edge: a click at a window key's
// centre reaches the key. It hides in pop-over mode and goes with the app.
TEST_F(AppTest, TheCaptionBarStaysAboveWhatIsLaidOverTheWindow)
{
    // Runs with the App as its own window and with the App as a child of another window.
    for (const bool framed : {false, true}) {
        SCOPED_TRACE(framed ? "the app inside a window" : "the app as the window");
        auto frame = std::make_unique<QWidget>();
        auto *a = new App(ShellContext{store, *settings, nav, sync}, parts, framed ? frame.get() : nullptr);
        // Owns the App only when it is top-level; when framed, the frame is its parent.
        std::unique_ptr<App> own(framed ? nullptr : a);
        QWidget *top = framed ? frame.get() : a;
        top->resize(1000, 700);
        if (framed)
            a->setGeometry(0, 0, 1000, 700);
        top->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(top));

        // Each overlay covers its whole parent, fills its background so it can be hit, and is
        // raised above its siblings.
        const auto overlay = [&](QWidget *parent) {
            auto *w = new QWidget(parent);
            w->setAutoFillBackground(true);
            w->setGeometry(parent->rect());
            w->show();
            w->raise();
            return w;
        };
        CaptionBar *bar = a->captionBar();
        const auto keysWithinReach = [&](const char *what) {
            for (const CaptionBar::Button b :
                 {CaptionBar::Button::minimize, CaptionBar::Button::maximize, CaptionBar::Button::close}) {
                // The point at a key's centre, mapped to the top window, must be found as that key
                // and not as an overlay.
                const QPoint at = bar->mapTo(top, bar->buttonRect(b).center());
                QWidget *under = top->childAt(at);
                EXPECT_EQ(under, bar->button(b)) << what << ": key " << int(b) << " lies under "
                                                 << (under ? under->metaObject()->className() : "nothing");
            }
        };
        QWidget *sheet = overlay(top);
        keysWithinReach("a sheet over the window");
        QWidget *dialog = overlay(a);
        keysWithinReach("a dialog over the app");
        sheet->raise();
        keysWithinReach("the sheet raised again");

        events.clear();
        host.window.preventClose = true;
        const QPoint close = bar->mapTo(top, bar->buttonRect(CaptionBar::Button::close).center());
        // Clicks through the window handle, so the click is delivered to whatever widget lies at
        // that point.
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, close);
        QApplication::processEvents();
        EXPECT_EQ(events.value(0), "close");
        EXPECT_TRUE(events.contains("hide")) << events.join(", ").toStdString();

        if (framed) {
            // The bar's geometry follows the App's new place and width in the frame's coordinates,
            // so it sits over the App's top edge.
            a->setGeometry(0, 40, 900, 600);
            EXPECT_EQ(bar->geometry(), QRect(0, 40, 900, CaptionBar::height));
        }
        nav.setPopover(true);
        EXPECT_FALSE(bar->isVisible());
        nav.setPopover(false);
        EXPECT_TRUE(bar->isVisible());

        // Deleting the App must delete the bar with it, whatever the bar's parent is.
        QPointer<CaptionBar> gone(bar);
        delete dialog;
        if (framed)
            delete a;
        else
            own.reset();
        EXPECT_FALSE(gone) << "the bar outlived the app";
    }
}

TEST_F(AppTest, CaptionBarButtons)
{
    App &a = make();
    CaptionBar *bar = a.captionBar();
    // The bar is 32 px high, and double-clicks at y 16 land inside it.
    EXPECT_EQ(bar->QWidget::height(), 32);
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(100, 16));
    EXPECT_TRUE(host.window.maximized);
    EXPECT_TRUE(bar->maximized());
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(100, 16));
    EXPECT_FALSE(bar->maximized());
    for (const CaptionBar::Button b : {CaptionBar::Button::minimize, CaptionBar::Button::maximize, CaptionBar::Button::close})
        EXPECT_EQ(bar->button(b)->geometry(), bar->buttonRect(b));
    events.clear();
    // A press on an empty part of the bar starts a drag; clicks on the three keys then record
    // minimize, maximize and close in that order.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(100, 16));
    QTest::mouseClick(bar->button(CaptionBar::Button::minimize), Qt::LeftButton);
    QTest::mouseClick(bar->button(CaptionBar::Button::maximize), Qt::LeftButton);
    QTest::mouseClick(bar->button(CaptionBar::Button::close), Qt::LeftButton);
    EXPECT_EQ(events, (QStringList{"drag", "minimize", "maximize", "close"}));
}
