/*
 * Tests the tray in four parts: placePopover and findNativeWindow as plain functions, Tray driven
 * through FakeTrayFacility and a fake window with a manual clock, the single-instance socket
 * TrayInstance, and App's close path. Tray actions run one after another through serial. Their
 * waits are timed by the clock, so tests advance it with settle instead of sleeping. Hooks log
 * lines, record install and exit as events, and make each frame finish at once. Save failures are
 * set up with an SQL trigger that aborts inserts into items.
 */
#include "core/clock.h"
#include "core/json.h"
#include "fake_tray.h"
#include "journal/settings/settings.h"
#include "journal/store/storage_failure.h"
#include "journal/store/store.h"
#include "kit/text/i18n.h"
#include "kit/theme.h"
#include "shell/blur_field.h"
#include "shell/fake_window.h"
#include "shell/main_window.h"
#include "shell/nav.h"
#include "shell/tray/tray.h"
#include "shell/tray/tray_place.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>
#include <stdexcept>

#include "shell/tray/tray_instance.h"
#include "support/printers.h"

using namespace ovrin;

namespace {

// Builds a display from its origin and size; work, when given, is the work area within it.
TrayDisplay display(double x, double y, double w, double h, std::optional<QRectF> work = std::nullopt)
{
    return {QPointF(x, y), QSizeF(w, h), work};
}

} // namespace

TEST(TrayPlace, PutsThePopoverBesideTheIconOrInTheWorkAreaCorner)
{
    // A 1920×1080 display whose work area ends at 1040, 40 px above its bottom edge.
    const QList<TrayDisplay> fullHd = {display(0, 0, 1920, 1080, QRectF(0, 0, 1920, 1040))};
    struct Case
    {
        const char *what;
        std::optional<QRectF> icon;
        QList<TrayDisplay> displays;
        std::optional<TrayDisplay> primary;
        QRectF want;
        QString line;
    };
    // Bottom taskbar: keeping the right edge 8 px inside 1920 gives left 1920 − 8 − 360 = 1552,
    // and a bottom 6 px above the icon gives 1050 − 6 = 1044, so the top is 524. Top taskbar: 4 +
    // 24 + 6 = 34.
    const Case cases[] = {
        {"taskbar at the bottom: above the icon, 8 px inside the right edge", QRectF(1800, 1050, 24, 24), fullHd,
         fullHd[0], QRectF(1552, 524, 360, 520), "tray: icon 1800,1050 24x24 → popover (1552,524)–(1912,1044)"},
        {"taskbar at the top: 6 px below the icon", QRectF(1800, 4, 24, 24), fullHd, fullHd[0],
         QRectF(1552, 34, 360, 520), "tray: icon 1800,4 24x24 → popover (1552,34)–(1912,554)"},
        {"narrow display: 8 px inside its left edge", QRectF(100, 700, 24, 24), {display(0, 0, 300, 800)},
         std::nullopt, QRectF(8, 174, 360, 520), "tray: icon 100,700 24x24 → popover (8,174)–(368,694)"},
        {"icon on no display: unclamped, below", QRectF(3000.5, 10, 25, 20), fullHd, fullHd[0],
         QRectF(2833, 36, 360, 520), "tray: icon 3000.5,10 25x20 → popover (2833,36)–(3193,556)"},
        {"no icon: top right of the work area", std::nullopt, fullHd, fullHd[0], QRectF(1548, 6, 360, 520),
         "tray: no icon bounds → popover (1548,6)–(1908,526)"},
        {"zero-sized icon, no primary: the first display", QRectF(5, 5, 0, 0), fullHd, std::nullopt,
         QRectF(1548, 6, 360, 520), "tray: no icon bounds → popover (1548,6)–(1908,526)"},
        {"no display at all: the normal window's right edge", std::nullopt, {}, std::nullopt,
         QRectF(1040, 100, 360, 520), "tray: no icon bounds → popover (1040,100)–(1400,620)"},
    };
    for (const Case &c : cases) {
        // On no display the pop-over is centred on the icon, 3000.5 + 12.5 − 180 = 2833, and
        // placed 10 + 20 + 6 = 36 below it. On the narrow display the left is clamped to 8, and
        // 700 − 6 − 520 gives 174.
        const PopoverPlacement p = placePopover(QSizeF(360, 520), c.icon, c.displays, c.primary,
                                                QRectF(100, 100, 1300, 860));
        // Without usable icon bounds, the right edge is 12 px inside the work area (1908) with the
        // top at 6. Without any display, the right edge is the normal window's 100 + 1300 = 1400
        // and the top is its 100.
        EXPECT_EQ(p.rect, c.want) << c.what;
        // The log line records the icon's bounds, or that there were none, and the pop-over's
        // corners.
        EXPECT_EQ(p.debugLine, c.line) << c.what;
    }
}

TEST(TrayPlace, FindsTheMainWindowAmongTheNativeOnes)
{
    const QRectF bounds(100, 100, 1280, 860);
    // Window 2 is off by 0.6, 0.5 and 0.9 px in left, top and width and still matches, even though
    // its height of 10 is nowhere near 860.
    EXPECT_EQ(findNativeWindow({{1, QRectF(0, 0, 10, 10)}, {2, QRectF(100.6, 99.5, 1280.9, 10)}}, bounds).handle, 2u)
        << "within 1 px in left, top and width";
    EXPECT_EQ(findNativeWindow({{3, QRectF(0, 0, 10, 10)}}, bounds).handle, 3u) << "the only window";
    // A left off by exactly 1 px is no match, and with two windows there is no single-window
    // fallback, so the handle is 0.
    const NativeWindowMatch none = findNativeWindow({{1, QRectF(0, 0, 10, 10)}, {2, QRectF(101, 100, 1280, 860)}}, bounds);
    EXPECT_FALSE(none.handle);
    EXPECT_EQ(none.debugLine, "tray: no native window for (100,100)–(1380,960)");
}

namespace {

class TrayTest : public ::testing::Test
{
protected:
    // The tray over a week whose edit cannot be saved, and a window that stays.
    void makeWithAnEditTheDiskRefuses()
    {
        // The edit to 16 June is pending when the trigger is added, so its save aborts with "disk
        // full".
        make();
        store.day(QDate(2025, 6, 16)).items.append(Item(QStringLiteral("pay rent")));
        store.changed(WeekId::of(QDate(2025, 6, 16)));
        store.db().database().exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        // Set here so tests can see whether a quit released the window by clearing it.
        window.preventClose = true;
    }

    void SetUp() override
    {
        useLanguage(englishLanguage());
        // The window starts visible at 200,100, with the icon at the bottom right of a single
        // 1920×1080 display; the click tests' expected bounds follow from these.
        window.rect = QRect(200, 100, 1280, 860);
        window.visible = true;
        facility.icon = QRectF(1800, 1050, 24, 24);
        facility.all = {display(0, 0, 1920, 1080, QRectF(0, 0, 1920, 1040))};
        facility.primary = facility.all[0];
    }
    // Language is global; putting it back keeps a test that switched to German from leaking.
    void TearDown() override { useLanguage(englishLanguage()); }

    Tray &make(bool withWindow = true)
    {
        Tray::Hooks hooks;
        hooks.installOnQuit = [this] { events << "install"; };
        hooks.exit = [this](int code) { events << QStringLiteral("exit:%1").arg(code); };
        hooks.log = [this](const QString &line) { lines << line; };
        // Frames finish at once, so only the clock governs the tray's waits.
        hooks.frame = [](Tray::Done done) { done(); };
        hooks.quitUnsaved = quitUnsaved;
        // Without a window the tray is given null.
        tray = std::make_unique<Tray>(store, nav, facility, withWindow ? &window : nullptr, clock, hooks);
        tray->setUp();
        return *tray;
    }

    // Lets queued actions run their waits (height, settle frames).
    void settle() { clock.advance(1000); }

    // The clock is built before the store and nav that take it; tray, declared later, is destroyed
    // before them.
    ManualClock clock{QDateTime(QDate(2025, 6, 16), QTime(9, 0))};
    Store store{QString(), QString(), {}, clock};
    Nav nav{clock, {}, [](const QString &) {}};
    test::FakeWindow window;
    test::FakeTrayFacility facility;
    std::unique_ptr<Tray> tray;
    QStringList events;
    QStringList lines;
    // The hooks copy this at make, so a test must set it before calling make.
    std::function<bool(const StorageFailure &)> quitUnsaved;
};

} // namespace

TEST_F(TrayTest, SetUpMakesTheMenuAndRelabelsOnlyOnALanguageChange)
{
    make();
    // Two items and a separator; the separator holds id 1, so Quit is item 2.
    EXPECT_EQ(facility.menu, QStringList({"Today", "-", "Quit Ovrin"}));
    EXPECT_EQ(facility.tooltip, "Ovrin");
    EXPECT_TRUE(facility.click && facility.appHandler);

    // relabel writes labels only when the language differs from the one last written: none now,
    // both after switching to German, none on a repeat.
    tray->relabel();
    EXPECT_EQ(facility.labelWrites, 0) << "same language";
    useLanguage(resolveLanguage("de"));
    tray->relabel();
    EXPECT_EQ(facility.labelWrites, 2);
    EXPECT_NE(facility.menu[0], "Today");
    EXPECT_NE(facility.menu[2], "Quit Ovrin");
    tray->relabel();
    EXPECT_EQ(facility.labelWrites, 2) << "another rebuild writes nothing";

    // dispose stops the app events with the id 7 the facility gave, and frees the icon.
    tray->dispose();
    EXPECT_TRUE(facility.calls.contains("stop:7"));
    EXPECT_TRUE(facility.calls.contains("free"));
}

// A later start is then the only way back to a minimised window.
TEST_F(TrayTest, WithoutAnIconThereIsNoMenu_ButALaterStartStillBringsTheWindowBack)
{
    // createIcon fails, so there is no menu, no click handler and no icon, but app events are
    // still heard.
    facility.iconAvailable = false;
    make();
    EXPECT_TRUE(facility.menu.isEmpty());
    EXPECT_FALSE(facility.click);
    EXPECT_FALSE(tray->hasIcon());
    ASSERT_TRUE(facility.appHandler);
    window.minimize();
    // An activated app event still brings the minimised window back.
    facility.appHandler(AppEvent::activated);
    settle();
    EXPECT_FALSE(window.minimized);
    tray->dispose();
    // With no icon made, dispose frees none but still stops the app events.
    EXPECT_FALSE(facility.calls.contains("free"));
    EXPECT_TRUE(facility.calls.contains("stop:7"));
}

// A notification area that starts after the program (an "Open at login"
// start before the panel) still gets the icon: it is made at once and docks
// when the area appears, as Qt's own icon does. Until then the window has no
// icon to come back from.
TEST_F(TrayTest, TheIconIsMadeBeforeANotificationAreaIsThere_AndCountsOnceItDocks)
{
    // The icon is made while undocked, so the menu and show happen at once; hasIcon follows the
    // facility's docked state each time it is asked.
    facility.docked = false;
    make();
    EXPECT_EQ(facility.menu.size(), 3);
    EXPECT_TRUE(facility.calls.contains("show"));
    EXPECT_FALSE(tray->hasIcon());
    facility.docked = true;
    EXPECT_TRUE(tray->hasIcon());
    tray->dispose();
    EXPECT_TRUE(facility.calls.contains("free"));
}

TEST(QtTrayFacility, MakesTheIconWhileNoNotificationAreaIsThere)
{
    // Under the offscreen platform there is no notification area, yet createIcon succeeds with
    // iconDocked false.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // offscreen: none
    const auto facility = makeQtTrayFacility();
    EXPECT_TRUE(facility->createIcon());
    EXPECT_FALSE(facility->iconDocked());
    facility->freeIcon();
}

TEST_F(TrayTest, AClickOpensAndCloses_AndTheClosingClickDoesNotReopen)
{
    make();
    // The first click opens the pop-over at the bottom-right spot the placement rules give, with
    // its minimum size lifted.
    facility.click();
    settle();
    EXPECT_TRUE(tray->popover());
    EXPECT_TRUE(nav.popover());
    EXPECT_EQ(window.rect, QRect(1552, 524, 360, 520)) << "the first open waits 400 ms, then uses 520";
    EXPECT_EQ(window.minimum, QSize(0, 0));

    // The second click dismisses it; the window takes back its bounds and its 900×600 minimum, and
    // stays visible.
    facility.click();
    settle(); // the dismiss is at 10:00:01 + its own time
    EXPECT_FALSE(tray->popover());
    EXPECT_EQ(window.rect, QRect(200, 100, 1280, 860)) << "back at its old bounds";
    EXPECT_EQ(window.minimum, QSize(900, 600));
    EXPECT_TRUE(window.visible) << "opened from a visible window, closed by a click: it comes back";

    // lastDismiss was taken when the dismiss ran, at the start of the settle above.
    clock.set(clock.nowMs() - 1000 + 300);
    facility.click();
    EXPECT_FALSE(tray->busy());
    EXPECT_FALSE(tray->popover()) << "300 ms after the dismiss";
    // At 450 ms a click opens again, so the dismiss blocks reopening for a span somewhere between
    // 300 and 450 ms.
    clock.advance(150);
    facility.click();
    settle();
    EXPECT_TRUE(tray->popover()) << "450 ms after the dismiss";
}

TEST_F(TrayTest, ABlurredDismissHidesTheAppToTheTray)
{
    make();
    tray->open();
    settle();
    window.calls.clear();
    // A dismiss caused by a blur hides the window, keeps it off the taskbar and asks the facility
    // to hide the app.
    tray->dismiss(true);
    settle();
    EXPECT_FALSE(window.visible);
    EXPECT_TRUE(window.skipTaskbar);
    EXPECT_TRUE(facility.calls.contains("hideApp"));
    EXPECT_FALSE(nav.popover());
}

TEST_F(TrayTest, TheFirstHeightReportEndsTheWait_LaterOnesResizeFromHalfAPixel)
{
    make();
    tray->open();
    clock.advance(10);
    EXPECT_TRUE(tray->busy()) << "waiting for the view's height";
    // At 480 tall, keeping the bottom at 1044 gives a top of 564.
    tray->fit(QSizeF(360, 480));
    clock.advance(100);
    EXPECT_FALSE(tray->busy()) << "the report ended the wait";
    EXPECT_EQ(window.rect, QRect(1552, 564, 360, 480));

    tray->fit(QSizeF(360, 520));
    EXPECT_EQ(window.rect, QRect(1552, 564, 360, 520)) << "grows downwards, keeping its top";
    window.calls.clear();
    // 519.6 rounds to the 520 already set, so no bounds call is made; 519.4 rounds to 519 and
    // resizes.
    tray->fit(QSizeF(360, 519.6));
    EXPECT_FALSE(window.calls.contains("bounds")) << "less than half a pixel";
    tray->fit(QSizeF(360, 519.4));
    EXPECT_EQ(window.rect, QRect(1552, 564, 360, 519)) << "whole pixels, same left and top";
}

TEST_F(TrayTest, AThrowingActionPrintsOneLineAndTheQueueGoesOn)
{
    make();
    bool second = false;
    // The throw is caught, its message is logged with the "tray: " prefix, and the next queued
    // action still runs.
    tray->serial([](Tray::Done) { throw std::runtime_error("boom"); });
    tray->serial([&](Tray::Done done) { second = true; done(); });
    EXPECT_EQ(lines, QStringList({"tray: boom"}));
    EXPECT_TRUE(second);

    // A window call that fails in a later step of an action.
    tray->open();
    lines.clear();
    // The fake window throws on each bounds call, which open makes during settle; the error is
    // logged and the queue is not left busy.
    window.onCall = [](const QString &call) {
        if (call == "bounds")
            throw std::runtime_error("window gone");
    };
    settle();
    EXPECT_TRUE(lines.contains("tray: window gone"));
    EXPECT_FALSE(tray->busy());
}

TEST_F(TrayTest, MenuAndActivationBringTheWindowBack)
{
    make();
    tray->open();
    settle();
    nav.go(Screen::month, QDate(2025, 1, 1));
    // Today closes the pop-over, shows the week of today's date and puts the window back at its
    // bounds.
    facility.itemHandlers[0](); // "Today"
    settle();
    EXPECT_FALSE(tray->popover());
    EXPECT_EQ(nav.screen(), Screen::week);
    EXPECT_EQ(nav.date(), QDate(2025, 6, 16));
    EXPECT_EQ(window.rect, QRect(200, 100, 1280, 860));

    window.visible = false;
    // A hidden window is shown again and returns to the taskbar.
    facility.appHandler(AppEvent::activated);
    settle();
    EXPECT_TRUE(window.visible);
    EXPECT_FALSE(window.skipTaskbar);

    // Shown but minimised, or under other windows: it comes back, on top and active.
    for (const bool minimised : {true, false}) {
        SCOPED_TRACE(minimised ? "minimised" : "covered");
        if (minimised)
            window.minimize();
        window.calls.clear();
        facility.appHandler(AppEvent::activated);
        settle();
        EXPECT_TRUE(window.visible);
        EXPECT_FALSE(window.minimized);
        // The last call on the window is focus, and restore comes only for the minimised one.
        EXPECT_EQ(window.calls.value(window.calls.size() - 1), "focus") << window.calls.join(' ').toStdString();
        EXPECT_EQ(window.calls.contains("restore"), minimised);
    }
}

TEST_F(TrayTest, QuitSavesInstallsAndEnds_AFailedSaveKeepsItRunning)
{
    makeWithAnEditTheDiskRefuses();
    // The save fails, so the quit stops: one "save failed" line, no install or exit, and the
    // window still held.
    facility.appHandler(AppEvent::quitRequested);
    EXPECT_TRUE(events.isEmpty()) << "no install, no exit";
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("save failed: ")) << lines[0].toStdString();
    EXPECT_TRUE(window.preventClose);

    store.db().database().exec("DROP TRIGGER refuse");
    // With the trigger gone the save succeeds: install runs before exit 0, the window is released
    // and hidden, and the edit is one row.
    facility.itemHandlers[2](); // "Quit Ovrin"
    EXPECT_EQ(events, QStringList({"install", "exit:0"}));
    EXPECT_FALSE(window.preventClose);
    EXPECT_FALSE(window.visible) << "the window stood while the program was torn down";
    EXPECT_EQ(store.db().rows("items", "2025-06-16", "2025-06-16").size(), 1);
}

TEST_F(TrayTest, AQuitThatCannotSaveAsksWhetherToLoseTheEdits)
{
    QStringList asked;
    bool loseThem = false;
    // quitUnsaved receives the failure; its answer decides whether to quit without saving.
    quitUnsaved = [&](const StorageFailure &failure) {
        asked << failure.cause();
        return loseThem;
    };
    makeWithAnEditTheDiskRefuses();
    facility.itemHandlers[2](); // "Quit Ovrin"
    // The cause wraps the database's own message.
    EXPECT_EQ(asked, QStringList{"The database reported: disk full"});
    EXPECT_TRUE(events.isEmpty()) << "staying: no install, no exit";
    EXPECT_TRUE(window.preventClose);

    loseThem = true;
    // Agreeing to lose the edits exits with 0 but skips install.
    facility.appHandler(AppEvent::quitRequested);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(events, QStringList{"exit:0"}) << "ends without starting an update";
    EXPECT_FALSE(window.preventClose);
}

// A signal while the quit's question is open ends the program at once: no
// second question, and what can be saved is saved.
TEST_F(TrayTest, ASignalWhileTheQuitQuestionIsOpenEndsTheProgram)
{
    int asked = 0;
    // On the first question the test plays a signal: a quit, then a disk that works again, then
    // end. The answer false comes after end has already run.
    quitUnsaved = [&](const StorageFailure &) {
        if (++asked == 1) {
            tray->quit();
            store.db().database().exec("DROP TRIGGER refuse");
            tray->end();
        }
        return false;
    };
    makeWithAnEditTheDiskRefuses();
    facility.itemHandlers[2](); // "Quit Ovrin"
    // The signal's quit asks no second question; end saves, so install and exit follow.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(events, QStringList({"install", "exit:0"})) << "saved by the end, so a ready update starts too";
    EXPECT_FALSE(window.preventClose);
    EXPECT_EQ(store.db().rows("items", "2025-06-16", "2025-06-16").size(), 1);
}

// The pop-over saves and reads again the weeks a pull changed while they were
// being edited; a save that fails leaves them as they stand and it opens all the same.
TEST_F(TrayTest, OpeningWhileTheJournalCannotBeSavedShowsTodayAsItStands)
{
    make();
    const QDate today(2025, 6, 16);
    store.day(today).items.append(Item(QStringLiteral("pay rent")));
    store.changed(WeekId::of(today));
    // A pulled row for 17 June falls in today's week, which also holds an unsaved edit.
    store.db().pull({Json{{"table", "items"}, {"id", "X"}, {"date", "2025-06-17"}, {"sort", "V"}, {"depth", 0},
                          {"text", "pulled"}, {"done", 0}, {"note", 0}, {"deleted", 0},
                          {"hlc", Hlc::format(1'900'000'000'000, 0, QStringLiteral("remote0000")).toStdString()}}});
    store.db().database().exec("CREATE TRIGGER refuse BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // Opening tries to save and reread that week; the save fails, yet the open completes and
    // today's edit stays in memory.
    tray->open();
    settle();
    EXPECT_TRUE(nav.popover());
    EXPECT_FALSE(tray->busy());
    EXPECT_EQ(store.day(today).items[0].text, "pay rent");
}

// Editors write what a field holds when it loses the focus; a quit from the
// tray must not save before that.
TEST_F(TrayTest, QuitSavesWhatTheFocusedFieldHolds)
{
    make();
    const QDate day(2025, 6, 16);
    // A page with a field that appends its text as an item when it loses the focus.
    QWidget page;
    auto *field = new test::BlurField(
        [&](const QString &text) {
            store.day(day).items.append(Item(text));
            store.changed(WeekId::of(day));
        },
        &page);
    page.show();
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    field->setFocus();
    QTest::keyClicks(field, "call mum");
    // The quit comes while "call mum" is typed but not yet written; the saved row shows the field
    // lost the focus before the save.
    facility.itemHandlers[2](); // "Quit Ovrin"
    EXPECT_EQ(events, QStringList({"install", "exit:0"}));
    EXPECT_EQ(store.db().rows("items", "2025-06-16", "2025-06-16").size(), 1);
}

TEST(TrayInstance, ASecondStartReachesTheFirstOnlyForTheSameUserAndFolder)
{
    QTemporaryDir dir;
    // The name depends on both the user and the folder.
    const QString name = TrayInstance::serverName("tester", dir.path());
    EXPECT_NE(name, TrayInstance::serverName("tester", dir.filePath("other")));
    EXPECT_NE(name, TrayInstance::serverName("someone", dir.path()));
    // Every way to the same folder is the same journal.
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("link")));
    EXPECT_EQ(TrayInstance::serverName("tester", dir.filePath("link")), name) << "a symbolic link";
    EXPECT_EQ(TrayInstance::serverName("tester", dir.filePath("link/../link/.")), name) << "another spelling";
    EXPECT_EQ(TrayInstance::askFirstToShow(name, 200), TrayInstance::Reply::nobody) << "nobody listens yet";

    TrayInstance first(name);
    ASSERT_TRUE(first.listening());
    int shown = 0;
    first.onActivated = [&] { ++shown; };
    // The ask runs on another thread while this one turns its event loop, which first needs in
    // order to accept the connection and answer.
    auto asked = QtConcurrent::run([name] { return TrayInstance::askFirstToShow(name, 5000); });
    while (!asked.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(asked.result(), TrayInstance::Reply::shown);
    EXPECT_EQ(shown, 1);
}

// A first program that is hung or stopped: the system still accepts the
// connection, but nobody answers.
TEST(TrayInstance, AFirstThatListensButNeverAnswersIsSilent)
{
    QTemporaryDir dir;
    const QString name = TrayInstance::serverName("tester", dir.path());
    QLocalServer hung;
    // A plain server accepts connections but never reads or writes, so after 300 ms the ask
    // reports silent rather than nobody.
    ASSERT_TRUE(hung.listen(name));
    auto asked = QtConcurrent::run([name] { return TrayInstance::askFirstToShow(name, 300); });
    while (!asked.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(asked.result(), TrayInstance::Reply::silent);
}

TEST(TrayInstance, ASocketLeftByADeadInstanceIsTakenOver)
{
    QTemporaryDir dir;
    const QString name = TrayInstance::serverName("tester", dir.path());
    // An empty file under the name in the temp folder plays the dead instance's socket; asking
    // reports nobody and first still listens.
    QFile stale(QDir(QDir::tempPath()).filePath(name));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    EXPECT_EQ(TrayInstance::askFirstToShow(name, 200), TrayInstance::Reply::nobody);
    TrayInstance first(name);
    EXPECT_TRUE(first.listening());
}

TEST(TrayShell, WithoutAnIconClosingMinimisesInsteadOfHiding)
{
    test::HostFakes host;
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2025, 6, 16), QTime(9, 0))};
    Store store{QString(), QString(), {}, clock};
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath("settings.json"));
    Nav nav{clock, {}, [](const QString &) {}};
    SyncLink sync;
    ShellSlots parts;
    bool available = false;
    // The shell reads this flag on each close request, so the test flips it between the two.
    parts.tray.available = [&] { return available; };
    App app(ShellContext{store, *settings, nav, sync}, parts);
    host.window.visible = true;
    // Without a tray the close minimises the window and leaves it visible.
    app.closeRequested();
    EXPECT_TRUE(host.window.calls.contains("minimize"));
    EXPECT_TRUE(host.window.visible) << "nothing could bring a hidden window back";

    available = true;
    // With a tray it hides the window and takes it off the taskbar.
    app.closeRequested();
    EXPECT_FALSE(host.window.visible);
    EXPECT_TRUE(host.window.skipTaskbar);
}
