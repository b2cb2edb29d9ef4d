// Two computers of one person kept in step by their own ovrin-server, as that
// person does it: the server started and an account added by its command, each
// program signed in through a real browser, then typing in one and looking at
// the other. The programs run as themselves side by side on a private X
// display, keep their sign-in in a keyring on a session bus of their own, and
// open the sign-in page through the desktop's opener, which here hands it to
// a headless chromium. What the screen cannot tell is read from the journals
// and the server, and what a screen reader would read from the windows. Both
// programs start on fresh folders: A walks the first-run pages with the sample
// weeks, B joins the account from them. Skipped, with the reason, only when a
// tool is missing.
//
// OVRIN_JOURNEY_SHOTS=DIR keeps a picture of the display at each step.
// OVRIN_JOURNEY_PROGRAM and OVRIN_JOURNEY_SERVER run other programs than the
// build's, such as the installed launcher and server; OVRIN_JOURNEY_STEPS=3
// ends the journey once the edits have travelled both ways.
#include "accessible_names.h"
#include "journey.h"
#include "support/headless_browser.h"
#include "support/postgres_instance.h"
#include "support/server_process.h"
#include "support/wait_for.h"
#include "support/x_desktop.h"

#include <algorithm>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <sqlite3.h>
#if defined(OVRIN_TEST_XCB) && defined(OVRIN_TEST_DBUS)
#include <cstdlib>
#include <iostream>
#include <utility>
#include <xcb/xcb.h>
#endif

using namespace ovrin::test;
using ovrin::Json;
using ovrin::jsonString;

#if defined(OVRIN_TEST_XCB) && defined(OVRIN_TEST_DBUS)
namespace {

constexpr char kEmail[] = "sam@example.com";
constexpr char kPassword[] = "a long walk to the shops";

// Where the program's controls are in its window at its first size
// (1280 × 860), in English, on the pages the journey opens.
namespace at {
const QPoint serverField(724, 311);     // settings, signed out: the server's address
const QPoint accountRow(700, 297);      // settings, signed in: "Account", which opens the details
const QPoint secondDeviceOut(1131, 508); // account details: the sign-out button of the second device, then its yes
const QPoint firstRow(600, 448);        // week: today's first to-do, or the empty day's new row
const QPoint foodCard(1059, 448);       // week: the food card, empty or not
const QPoint foodText(1003, 129);       // food: the button that edits the day's food as text
const QPoint weekNote(1055, 633);       // week: the week's note, below an empty or a full food card
const QPoint kcalGoal(1066, 591);       // settings, signed out: the daily calories goal
const QPoint deleteSamples(1070, 767);  // settings, signed out: "Delete sample days"
const QPoint confirmDelete(1115, 766);  // the same row, asking: "Delete"
// The first-run pages.
const QPoint start(924, 525);           // hello: "let's start"
const QPoint haveAccount(817, 588);     // hello: "I already have Ovrin: sign in"
const QPoint useThese(305, 601);        // pick: keeps the three kinds
const QPoint writeItDown(305, 580);     // demo: shows the example, then goes on
const QPoint skip(1169, 67);            // body: past the goals
const QPoint notNowPhoto(178, 604);     // you: the drawn avatar
const QPoint accountServer(900, 291);   // account: the server's address, under the sign-in card
const QPoint accountSignIn(305, 548);   // account: "Sign in"
const QPoint notNowAccount(235, 604);   // account: no account
const QPoint startToday(274, 618);      // done: into the week
} // namespace at

// The titles of the notice on the main window, as the English catalog has them.
const QString kOffline = QStringLiteral("Offline");
const QString kSignedOut = QStringLiteral("Signed out of sync");
const QString kSignOut = QStringLiteral("Sign out");

// Whether a shown object is named `title`, or begins so: the sync notice is
// one button, named by its title and what follows it.
bool shows(const QStringList &names, const QString &title)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const QString &n) { return n == title || n.startsWith(title + QStringLiteral(", ")); });
}
const QString kKeepIt = QStringLiteral("Keep it");
const QString kUseThisAccount = QStringLiteral("Use this account");

const QSize kWindow(1280, 860);

QString programPath()
{
    return qEnvironmentVariable("OVRIN_JOURNEY_PROGRAM", QStringLiteral(OVRIN_EXE));
}

QString serverPath()
{
    return qEnvironmentVariable("OVRIN_JOURNEY_SERVER");
}

QImage grabScreen(const QString &display)
{
    QImage out;
    xcb_connection_t *c = xcb_connect((":" + display).toLatin1().constData(), nullptr);
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_get_image_reply_t *image =
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                              screen->width_in_pixels, screen->height_in_pixels, ~0u),
                                nullptr);
        if (image) {
            // Xvfb's 24-bit screen keeps 32 bits a pixel, blue first.
            out = QImage(xcb_get_image_data(image), screen->width_in_pixels, screen->height_in_pixels,
                         QImage::Format_RGB32)
                      .copy();
            std::free(image);
        }
    }
    xcb_disconnect(c);
    return out;
}

// One statement on a journal, read as another program reads it; each row's
// columns joined by "|".
QStringList readJournal(const QString &file, const char *sql, const QString &arg = {})
{
    QStringList out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            const QByteArray bound = arg.toUtf8();
            if (!arg.isNull())
                sqlite3_bind_text(st, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) {
                QStringList columns;
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
                out << columns.join('|');
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// Runs a tool to its end; its standard output, trimmed.
QString runTool(const QProcessEnvironment &env, const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// What every run shares: the display with its window manager, a session bus
// with an unlocked keyring on it, the browser, and the desktop's URL opener,
// which writes each address it is given to a file the journey reads.
struct Desktop
{
    QTemporaryDir dir;
    XDesktop desk;
    QProcess bus;
    QProcess keyring;
    HeadlessBrowser browser;
    QString busAddress;
    QString failure;

    QString opened() const { return dir.filePath("opened"); }
    QString bin() const { return dir.filePath("bin"); }

    ~Desktop()
    {
        browser.stop();
        XDesktop::stop(keyring);
        XDesktop::stop(bus);
    }

    bool start()
    {
        // Two windows side by side.
        if (!desk.start(QStringLiteral("2560x900x24")))
            return fail("Xvfb did not start");
        QDir().mkpath(dir.filePath("wm"));
        if (!desk.startWindowManager(dir.filePath("wm")))
            return fail("openbox did not start: " + desk.wmSaid.toUtf8());

        busAddress = QStringLiteral("unix:path=") + dir.filePath("bus");
        // The accessibility bus it starts on demand keeps its socket in these folders.
        QProcessEnvironment busEnv = QProcessEnvironment::systemEnvironment();
        QDir().mkpath(dir.filePath("bus-home/run"));
        QFile::setPermissions(dir.filePath("bus-home/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        busEnv.insert("HOME", dir.filePath("bus-home"));
        busEnv.insert("XDG_RUNTIME_DIR", dir.filePath("bus-home/run"));
        busEnv.insert("DISPLAY", ":" + desk.display);
        bus.setProcessEnvironment(busEnv);
        bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--nopidfile", "--print-address=1",
                                                  "--address=" + busAddress});
        if (!bus.waitForStarted(5000) || !waitFor([&] { return bus.canReadLine(); }, 10000))
            return fail("dbus-daemon did not start: " + bus.readAllStandardError());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        env.insert("HOME", dir.filePath("keyring"));
        env.insert("XDG_DATA_HOME", dir.filePath("keyring/data"));
        // Its control socket goes in a runtime folder of its own.
        const QString run = dir.filePath("keyring/run");
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", run);
        keyring.setProcessEnvironment(env);
        // --unlock reads the login keyring's password from standard input and
        // makes that keyring, unlocked and the default, where there is none.
        keyring.start(QStringLiteral("gnome-keyring-daemon"), {"--foreground", "--components=secrets", "--unlock"});
        if (!keyring.waitForStarted(5000))
            return fail("gnome-keyring-daemon did not start");
        keyring.write("journey\n");
        keyring.closeWriteChannel();
        const bool owned = waitFor(
            [&] {
                pumpFor(50);
                return runTool(env, "dbus-send",
                               {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"})
                    .contains("boolean true");
            },
            15000);
        if (!owned)
            return fail("the keyring never took the secret service's name: " + keyring.readAllStandardError());

        if (!browser.start())
            return fail(browser.error().toUtf8());

        QDir().mkpath(bin());
        QFile opener(QDir(bin()).filePath("xdg-open"));
        if (!opener.open(QIODevice::WriteOnly))
            return fail("cannot write the URL opener");
        opener.write("#!/bin/sh\n# The desktop's opener: the journey opens the address in its browser.\nprintf '%s\\n' \"$1\" >> '"
                     + opened().toUtf8() + "'\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return true;
    }

    bool fail(const QByteArray &why)
    {
        failure = QString::fromUtf8(why);
        return false;
    }

    // The addresses opened so far.
    QStringList openedUrls() const
    {
        QFile f(opened());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // The sign-in token a program keeps for its journal in `dataDir`; empty when none.
    QString tokenOf(const QString &dataDir)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        return runTool(env, "secret-tool", {"lookup", "service", "Ovrin", "account", "sync:" + dataDir});
    }
};

// One computer: the program with its own folders, at its place on the display.
struct Computer
{
    Desktop &desktop;
    const char *name;
    QPoint place;
    QTemporaryDir home;
    QProcess app;
    QString window;

    // A program past its first run, or one installed a moment ago.
    Computer(Desktop &d, const char *n, QPoint p, bool firstRun = false) : desktop(d), name(n), place(p)
    {
        writeSettings(home, "en");
        if (firstRun) {
            auto settings = ovrin::Settings::at(settingsFile());
            settings->onboarded = false;
            settings->save();
        }
    }
    ~Computer() { XDesktop::stop(app); }

    XDesktop &desk() { return desktop.desk; }
    QString dataDir() const { return home.filePath("data"); }
    QString journal() const { return home.filePath("data/ovrin.db"); }
    QString settingsFile() const { return home.filePath("appdata/Pendrel/settings.json"); }

    void launch()
    {
        QProcessEnvironment env = withHome(desk().env, home);
        env.remove("QUILLET_TEST"); // the real keyring, not the tests' none
        env.insert("DBUS_SESSION_BUS_ADDRESS", desktop.busAddress);
        env.insert("PATH", desktop.bin() + ":" + env.value("PATH"));
        QDir().mkpath(home.filePath("run"));
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        app.setProcessEnvironment(env);
        app.start(programPath(), {});
    }

    // Waits for the main window and puts it at its place.
    bool shown()
    {
        if (!app.waitForStarted(5000))
            return false;
        const qint64 pid = app.processId();
        window.clear();
        const bool found = waitFor(
            [&] {
                pumpFor(50);
                for (const auto &w : desk().windows("Ovrin", true))
                    if (w.bounds.size() == kWindow && desk().run({"getwindowpid", w.id}).trimmed().toLongLong() == pid)
                        window = w.id;
                return !window.isEmpty();
            },
            60000);
        if (!found)
            return false;
        desk().run({"windowmove", "--sync", window, QString::number(place.x()), QString::number(place.y())});
        activate();
        return true;
    }

    void activate() { desk().run({"windowactivate", "--sync", window}); }
    void key(const QString &keys) { desk().run({"key", "--clearmodifiers", keys}); }
    void type(const QString &text) { desk().run({"type", "--delay", "15", text}); }
    void click(QPoint p)
    {
        desk().run({"mousemove", "--window", window, QString::number(p.x()), QString::number(p.y()), "click", "1"});
    }

    // Waits until the window's picture holds still (a page has slid in).
    void settle()
    {
        QImage last;
        waitFor(
            [&] {
                pumpFor(120);
                QImage now = grabScreen(desk().display).copy(QRect(place, kWindow));
                return !std::exchange(last, now).isNull() && last == now;
            },
            8000);
    }

    // The outline row holding the cursor: its text selected and cleared, then the row itself.
    void deleteRow()
    {
        key("ctrl+a");
        key("BackSpace");
        key("BackSpace");
    }

    // From the week: the day's food as text on the food page, `text` typed at
    // its end and saved, then back to the week.
    void addFood(const QString &text)
    {
        click(at::foodCard);
        settle();
        click(at::foodText);
        settle();
        key("ctrl+End");
        const QStringList lines = text.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                key("Return");
            type(lines[i]);
        }
        key("ctrl+Return"); // saves; Escape would drop what is not saved
        key("Escape");
        key("ctrl+1");
        settle();
    }

    void addToWeekNote(const QString &text)
    {
        click(at::weekNote);
        key("ctrl+End");
        type(text);
    }

    // Ctrl+Q, and the program's end.
    bool quit()
    {
        activate();
        key("ctrl+q");
        const bool ended = app.waitForFinished(15000);
        if (!ended)
            XDesktop::stop(app);
        return ended && app.exitCode() == 0;
    }

    QString errors() { return QString::fromUtf8(app.readAllStandardError().right(3000)); }

    QStringList todos(const QDate &day) const
    {
        return readJournal(journal(), "SELECT text, done FROM items WHERE date = ? AND deleted = 0 ORDER BY sort, id",
                           day.toString(Qt::ISODate));
    }
    QStringList food(const QDate &day) const
    {
        return readJournal(journal(), "SELECT meal, name, kcal FROM food WHERE date = ? AND deleted = 0 ORDER BY sort",
                           day.toString(Qt::ISODate));
    }
    // The journey writes one week's note, this week's.
    QString weekNote() const { return readJournal(journal(), "SELECT text FROM notes WHERE deleted = 0").join('\n'); }
    // Today's to-dos as text and depth, in the order the week shows them.
    QStringList outline(const QDate &day) const
    {
        return readJournal(journal(), "SELECT text, depth FROM items WHERE date = ? AND deleted = 0 ORDER BY sort, id",
                           day.toString(Qt::ISODate));
    }
    // The to-dos typed here and not sent yet.
    QStringList unsent() const
    {
        return readJournal(journal(), "SELECT text FROM items WHERE dirty = 1 AND deleted = 0 ORDER BY sort");
    }
    // What is left of a sample: every to-do, food row, training row or week
    // note the journey did not write (it writes to-dos and food for today only,
    // and this week's note).
    QStringList foreignRows(const QDate &today) const
    {
        const QString day = today.toString(Qt::ISODate);
        QStringList out = readJournal(journal(), "SELECT 'to-do ' || date || ' ' || text FROM items WHERE deleted = 0 AND date <> ?", day)
                          + readJournal(journal(), "SELECT 'food ' || date || ' ' || name FROM food WHERE deleted = 0 AND date <> ?", day)
                          + readJournal(journal(), "SELECT 'training ' || date || ' ' || text FROM training WHERE deleted = 0");
        for (const QString &note : readJournal(journal(), "SELECT text FROM notes WHERE deleted = 0"))
            if (!note.startsWith("Errands week"))
                out << "note " + note;
        return out;
    }
    // A synced setting as the journal holds it (JSON text).
    QString setting(const QString &id) const
    {
        return readJournal(journal(), "SELECT value FROM settings WHERE id = ? AND deleted = 0", id).join(',');
    }
    // A field of settings.json.
    QString settingsField(const char *key) const
    {
        QFile f(settingsFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QJsonValue v = QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String(key));
        return v.isDouble() ? QString::number(v.toInt()) : v.toString();
    }
    // What a screen reader reads from the program's windows; why it cannot, instead, when it cannot.
    QStringList shownNames()
    {
        QString error;
        const QStringList names = shownAccessibleNames(desktop.busAddress, app.processId(), &error);
        return error.isEmpty() ? names : QStringList{"(" + error + ")"};
    }
    // Clicks the shown object that a screen reader reads as `name`.
    bool clickNamed(const QString &named)
    {
        std::optional<QRect> place;
        const bool found = waitFor(
            [&] {
                pumpFor(50);
                place = shownAccessiblePlace(desktop.busAddress, app.processId(), named);
                return place.has_value();
            },
            15000);
        if (found)
            desk().run({"mousemove", QString::number(place->center().x()), QString::number(place->center().y()), "click", "1"});
        return found;
    }
    // From today's first row: past the `rows` the day holds, then `lines` as
    // new rows, a leading tab indenting its row under the one above.
    void appendRows(int rows, const QStringList &lines)
    {
        click(at::firstRow);
        for (int i = 1; i < rows; ++i)
            key("Down");
        key("End");
        for (const QString &line : lines) {
            key("Return");
            if (line.startsWith('\t'))
                key("Tab");
            type(line.mid(line.startsWith('\t') ? 1 : 0));
        }
    }
};

// The account's rows on the server; for settings, "id=value".
QStringList serverSettings(ServerProcess &server, const QString &token)
{
    QStringList out;
    QString cursor = "0";
    for (int page = 0; page < 100; ++page) {
        const Json answer = server.client().call("GET", "/v1/sync?since=" + cursor, token).json();
        for (const Json &row : answer.value("rows", Json::array()))
            if (jsonString(row.value("table", Json(""))) == "settings" && row.value("deleted", Json(0)) != Json(1)
                && row.value("deleted", Json(0)) != Json(true))
                out << jsonString(row["id"]) + "=" + jsonString(row.value("value", Json("")));
        if (!answer.value("more", false))
            break;
        cursor = jsonString(answer["cursor"]);
    }
    return out;
}

// Whether `rows` holds `run` one after another.
bool together(const QStringList &rows, const QStringList &run)
{
    const qsizetype at = rows.indexOf(run.first());
    return at >= 0 && rows.mid(at, run.size()) == run;
}

// Waits up to `ms` for `check` to hold, polling the journals.
bool soon(const std::function<bool()> &check, int ms)
{
    return waitFor(
        [&] {
            if (check())
                return true;
            pumpFor(100);
            return false;
        },
        ms);
}

class TwoComputers : public ::testing::TestWithParam<const char *>
{
protected:
    static void SetUpTestSuite()
    {
        if (const QString tool = missingTool({"Xvfb", "openbox", "xdotool", "chromium", "dbus-daemon", "dbus-send",
                                              "gnome-keyring-daemon", "secret-tool"});
            !tool.isEmpty()) {
            skipped = tool + " is not installed (scripts/install-deps installs it)";
            return;
        }
        // The session bus starts the accessibility bus from here when asked for it.
        if (!QFile::exists("/usr/share/dbus-1/services/org.a11y.Bus.service")) {
            skipped = "at-spi2-core is not installed (scripts/install-deps installs it)";
            return;
        }
        desktop = new Desktop;
        if (!desktop->start())
            failure = desktop->failure;
    }

    static void TearDownTestSuite()
    {
        delete desktop;
        desktop = nullptr;
    }

    void SetUp() override
    {
        if (!skipped.isEmpty())
            GTEST_SKIP() << skipped.toStdString();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        shots = qEnvironmentVariable("OVRIN_JOURNEY_SHOTS");
    }

    // Keeps a picture of the display where OVRIN_JOURNEY_SHOTS names a folder.
    void shot(const char *what)
    {
        if (shots.isEmpty())
            return;
        QDir().mkpath(shots);
        grabScreen(desktop->desk.display)
            .save(QDir(shots).filePath(QStringLiteral("%1-%2-%3.png").arg(GetParam()).arg(++shotCount, 2, 10, QLatin1Char('0')).arg(what)));
    }

    // Signs `c` in as a person does: the settings page, the server's address,
    // the sign-in page in the browser. The token then sits in the keyring.
    void signIn(Computer &c, const ServerProcess &server)
    {
        SCOPED_TRACE(c.name);
        const int before = int(desktop->openedUrls().size());
        c.activate();
        c.key("ctrl+comma");
        c.settle();
        c.click(at::serverField);
        c.key("ctrl+a");
        c.type(server.url());
        c.key("Return");
        ASSERT_NO_FATAL_FAILURE(finishSignIn(c, before));
    }

    // The sign-in page that `c` opened (after the `before` addresses opened
    // earlier), walked in the browser.
    void finishSignIn(Computer &c, int before)
    {
        ASSERT_TRUE(soon([&] { return desktop->openedUrls().size() > before; }, 15000))
            << "the program opens the sign-in page: " << c.errors().toStdString();
        // What the opener is handed, on a command line any user may read: the
        // program's own one-time address, with no state and no challenge in it.
        const QUrl page(desktop->openedUrls().last());
        EXPECT_EQ(page.host(), "127.0.0.1") << page.toString().toStdString();
        EXPECT_FALSE(page.hasQuery()) << page.toString().toStdString();
        const QString port = QString::number(page.port());

        HeadlessBrowser &browser = desktop->browser;
        ASSERT_TRUE(browser.open(page)) << browser.error().toStdString();
        ASSERT_TRUE(browser.waitUntil("document.readyState === 'complete' && !!document.querySelector('input[name=password]')"))
            << browser.error().toStdString();
        ASSERT_TRUE(browser.typeInto("input[name=email]", kEmail)) << browser.error().toStdString();
        ASSERT_TRUE(browser.typeInto("input[name=password]", kPassword)) << browser.error().toStdString();
        ASSERT_TRUE(browser.evaluate("document.querySelector('input[name=password]').form.querySelector('button').click(), true"))
            << browser.error().toStdString();
        ASSERT_TRUE(browser.waitUntil(QStringLiteral("location.href.startsWith('http://127.0.0.1:%1/callback?') && "
                                                     "document.readyState === 'complete'")
                                          .arg(port)))
            << browser.error().toStdString() << "\n" << browser.text().toStdString();
        EXPECT_TRUE(browser.text().contains("Signed in to Ovrin")) << browser.text().toStdString();
        // The program shows the account and server it reached; nothing is kept or sent before the yes.
        ASSERT_TRUE(soon([&] { return c.shownNames().join('\n').contains(kEmail); }, 10000))
            << c.shownNames().join(" | ").toStdString();
        EXPECT_TRUE(desktop->tokenOf(c.dataDir()).isEmpty()) << "nothing kept before the yes";
        shot("account-asked");
        ASSERT_TRUE(c.clickNamed(kUseThisAccount)) << c.shownNames().join(" | ").toStdString();
        EXPECT_TRUE(soon([&] { return !desktop->tokenOf(c.dataDir()).isEmpty(); }, 10000))
            << "the program keeps its sign-in in the keyring: " << c.errors().toStdString();
    }

    // The browser's history after the sign-ins, read from a copy of its file as
    // any program on the machine could: no address in it, and no piece of
    // one, is a key the server takes.
    void historyHoldsNoKey(ServerProcess &server)
    {
        const QString history = desktop->browser.profilePath() + "/Default/History";
        QTemporaryDir dir;
        const QString copy = dir.filePath("History");
        QStringList urls;
        QByteArray bytes;
        // The browser writes a visit down some seconds after it.
        const bool read = soon(
            [&] {
                for (const QString suffix : {"", "-wal"}) {
                    QFile::remove(copy + suffix);
                    QFile::copy(history + suffix, copy + suffix);
                }
                urls = readJournal(copy, "SELECT url FROM urls");
                QFile file(copy);
                bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                return urls.filter("/callback?code=").size() >= 2;
            },
            30000);
        ASSERT_TRUE(read) << "both callbacks are in the history:\n" << urls.join('\n').toStdString();

        // Every run of token characters, in the addresses decoded and in the
        // file as it lies on disk; a run longer than a token, each token-long stretch of it.
        QSet<QString> pieces;
        static const QRegularExpression run("[A-Za-z0-9_-]{20,}");
        const auto collect = [&](const QString &text) {
            for (auto m = run.globalMatch(text); m.hasNext();) {
                const QString r = m.next().captured();
                pieces.insert(r);
                for (qsizetype i = 0; r.size() > 43 && i + 43 <= r.size(); ++i)
                    pieces.insert(r.mid(i, 43));
            }
        };
        for (const QString &u : urls)
            collect(QUrl::fromPercentEncoding(u.toUtf8()));
        collect(QString::fromLatin1(bytes));
        ASSERT_FALSE(pieces.isEmpty());
        for (const QString &piece : pieces)
            EXPECT_EQ(server.client().call("GET", "/v1/me", piece).status, 401) << piece.toStdString();
    }

    // The devices the server lists for the account of `token`, "*" after the caller's.
    QStringList devices(ServerProcess &server, const QString &token)
    {
        const ServerAnswer a = server.client().call("GET", "/v1/tokens", token);
        QStringList out;
        const Json list = a.json().value("tokens", Json::array());
        for (const Json &d : list)
            out << jsonString(d["name"]) + (d.value("current", false) ? "*" : "");
        return out;
    }

    // The first-run pages of a fresh program, walked with what they offer
    // (the three kinds, the sample weeks), without an account.
    void firstRun(Computer &c)
    {
        SCOPED_TRACE(c.name);
        for (QPoint p : {at::start, at::useThese, at::writeItDown, at::writeItDown, at::skip, at::notNowPhoto,
                         at::notNowAccount, at::startToday}) {
            c.settle();
            c.click(p);
        }
        c.settle();
    }

    // A fresh program joining the account from its first page: "I already
    // have Ovrin: sign in", the server's address, the browser, into the week.
    void joinFromFirstRun(Computer &c, const ServerProcess &server)
    {
        SCOPED_TRACE(c.name);
        const int before = int(desktop->openedUrls().size());
        c.activate();
        c.settle();
        c.click(at::haveAccount);
        c.settle();
        c.click(at::accountServer);
        c.type(server.url());
        c.click(at::accountSignIn);
        ASSERT_NO_FATAL_FAILURE(finishSignIn(c, before));
        c.settle();
        shot("b-joined");
        // The step says as whom; its key, now "Next", goes on to the last.
        c.click(at::accountSignIn);
        c.settle();
        c.click(at::startToday);
        c.settle();
    }

    void journey(ServerProcess &server);

    static inline Desktop *desktop = nullptr;
    static inline QString skipped;
    static inline QString failure;
    QString shots;
    int shotCount = 0;
    const QDate today = QDate::currentDate();
};

void TwoComputers::journey(ServerProcess &server)
{
    QElapsedTimer wall;
    wall.start();
    // 1. The server, and the person's account added by its command.
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ASSERT_TRUE(server.addUser(kEmail, kPassword)) << server.log().toStdString();

    // 2. A, new: the first-run pages with the sample weeks, which Settings
    // then deletes; a goal of its own, a to-do, and the sign-in.
    Computer a(*desktop, "A", {0, 0}, true);
    a.launch();
    ASSERT_TRUE(a.shown()) << a.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(firstRun(a));
    EXPECT_TRUE(soon([&] { return !a.foreignRows(today).isEmpty(); }, 10000)) << "the sample weeks are in A";
    shot("a-samples");
    a.key("ctrl+comma");
    a.settle();
    a.click(at::kcalGoal);
    a.key("ctrl+a");
    a.type("1800");
    a.key("Tab");
    a.click(at::deleteSamples);
    a.settle();
    a.click(at::confirmDelete);
    EXPECT_TRUE(soon([&] { return a.foreignRows(today).isEmpty() && a.todos(today).isEmpty(); }, 10000))
        << "A deleted its samples: " << a.foreignRows(today).mid(0, 5).join(", ").toStdString();
    EXPECT_TRUE(soon([&] { return a.setting("kcalGoal") == "1800" && a.settingsField("kcalGoal") == "1800"; }, 10000))
        << a.setting("kcalGoal").toStdString();
    a.key("ctrl+1");
    a.settle();
    a.click(at::firstRow);
    a.type("Pay rent");
    EXPECT_TRUE(soon([&] { return a.todos(today) == QStringList{"Pay rent|0"}; }, 5000))
        << a.todos(today).join(", ").toStdString();
    ASSERT_NO_FATAL_FAILURE(signIn(a, server));
    const QString tokenA = desktop->tokenOf(a.dataDir());

    // 3. B, installed now, joins from its first page; it finds the journal there.
    Computer b(*desktop, "B", {1280, 0}, true);
    b.launch();
    ASSERT_TRUE(b.shown()) << b.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(joinFromFirstRun(b, server));
    shot("signed-in");
    ASSERT_NO_FATAL_FAILURE(historyHoldsNoKey(server));
    EXPECT_EQ(devices(server, tokenA).size(), 2);
    EXPECT_TRUE(soon([&] { return b.todos(today) == QStringList{"Pay rent|0"}; }, 10000))
        << "B holds " << b.todos(today).join(", ").toStdString();

    // 4. A to-do typed in A shows in B within 5 s, through the live socket.
    a.activate();
    a.key("ctrl+1");
    b.activate();
    b.key("ctrl+1");
    b.settle();
    a.activate();
    a.settle();
    a.appendRows(1, {"Buy oat milk"});
    QElapsedTimer typed;
    typed.start();
    EXPECT_TRUE(soon([&] { return b.todos(today) == QStringList{"Pay rent|0", "Buy oat milk|0"}; }, 5000))
        << "B after " << typed.elapsed() << " ms: " << b.todos(today).join(", ").toStdString();
    std::cout << "[          ] the to-do reached B after " << typed.elapsed() << " ms" << std::endl;
    shot("todo-in-both");

    // From A: two more, then a tick, an edit, a deletion, a food line and the week's note.
    a.key("Return");
    a.type("Call the bank");
    a.key("Return");
    a.type("Water the plants");
    a.key("Up");
    a.key("Up");
    a.key("ctrl+Return");
    a.key("Down");
    a.key("End");
    a.type(" at 9");
    a.key("Down");
    a.deleteRow();
    a.addFood("Breakfast\nOats 300kcal");
    a.addToWeekNote("Errands week");
    const QStringList fromA{"Pay rent|0", "Buy oat milk|1", "Call the bank at 9|0"};
    EXPECT_TRUE(soon([&] { return a.todos(today) == fromA; }, 5000)) << a.todos(today).join(", ").toStdString();
    EXPECT_TRUE(soon(
        [&] {
            return b.todos(today) == fromA && b.food(today) == QStringList{"Breakfast|Oats|300"}
                   && b.weekNote() == "Errands week";
        },
        10000))
        << "B holds " << b.todos(today).join(", ").toStdString() << " / " << b.food(today).join(", ").toStdString()
        << " / " << b.weekNote().toStdString();
    shot("from-a");

    // From B: the tick taken back, an edit, a deletion, a food line and more of the note.
    b.activate();
    b.settle();
    b.click(at::firstRow);
    b.key("Down");
    b.key("ctrl+Return");
    b.key("End");
    b.type(" and bread");
    b.key("Down");
    b.deleteRow();
    b.addFood("\nCoffee 5kcal");
    b.addToWeekNote(" and rest");
    const QStringList fromB{"Pay rent|0", "Buy oat milk and bread|0"};
    const QStringList food{"Breakfast|Oats|300", "Breakfast|Coffee|5"};
    EXPECT_TRUE(soon(
        [&] {
            return a.todos(today) == fromB && a.food(today) == food && a.weekNote() == "Errands week and rest";
        },
        10000))
        << "A holds " << a.todos(today).join(", ").toStdString() << " / " << a.food(today).join(", ").toStdString()
        << " / " << a.weekNote().toStdString();
    EXPECT_EQ(b.todos(today), fromB);
    shot("from-b");

    // What B brought along: no sample (B never saw that choice, and A deleted
    // its own), and none of its untouched defaults over A's goal.
    for (Computer *c : {&a, &b}) {
        EXPECT_EQ(c->foreignRows(today), QStringList{}) << c->name << " holds sample rows";
        EXPECT_EQ(c->setting("kcalGoal"), "1800") << c->name << "'s journal";
        EXPECT_TRUE(soon([&] { return c->settingsField("kcalGoal") == "1800"; }, 5000))
            << c->name << "'s settings.json: " << c->settingsField("kcalGoal").toStdString();
    }
    EXPECT_TRUE(serverSettings(server, tokenA).contains("kcalGoal=1800"))
        << serverSettings(server, tokenA).join(", ").toStdString();
    if (qEnvironmentVariableIntValue("OVRIN_JOURNEY_STEPS") == 3) {
        EXPECT_TRUE(a.quit()) << a.errors().toStdString();
        EXPECT_TRUE(b.quit()) << b.errors().toStdString();
        std::cout << "[          ] steps 1 to 4 took " << wall.elapsed() << " ms" << std::endl;
        return;
    }

    // 5. The server stops while both show the week. B says so where the
    // person types, and keeps what is typed for later; A starts again while
    // the server is down. Both type into today: B three to-dos, A one with
    // two indented under it; both edit the same to-do, B later than A.
    const QStringList fromLaptop{"Laptop: plan trip|0", "book train|1", "book hotel|1"};
    const QStringList fromDesk{"Pack the bags|0", "Print the tickets|0", "Charge the camera|0"};
    for (Computer *c : {&a, &b}) {
        c->activate();
        c->key("ctrl+1");
        c->settle();
    }
    server.stop();
    EXPECT_TRUE(a.quit()) << a.errors().toStdString();
    a.launch();
    ASSERT_TRUE(a.shown()) << a.errors().toStdString();
    EXPECT_EQ(a.setting("kcalGoal"), "1800") << "A after its restart";
    EXPECT_EQ(a.settingsField("kcalGoal"), "1800") << "A after its restart";
    a.settle();
    a.click(at::firstRow);
    a.key("ctrl+a");
    a.type("Pay rent today");
    a.appendRows(2, {"Laptop: plan trip", "\tbook train", "book hotel"});
    b.activate();
    b.settle();
    b.click(at::firstRow);
    b.key("ctrl+a");
    b.type("Pay rent by Friday");
    b.appendRows(2, {"Pack the bags", "Print the tickets", "Charge the camera"});
    EXPECT_TRUE(soon([&] { return shows(b.shownNames(), kOffline); }, 20000))
        << "B shows the trouble on the week: " << b.shownNames().join(" | ").toStdString();
    EXPECT_TRUE(soon([&] { return together(b.unsent(), {"Pack the bags", "Print the tickets", "Charge the camera"}); }, 5000))
        << "B keeps them unsent: " << b.unsent().join(", ").toStdString();
    EXPECT_TRUE(soon([&] { return together(a.outline(today), fromLaptop); }, 5000)) << a.outline(today).join(", ").toStdString();
    shot("offline-edits");
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    // Each computer's run stays together in its typed order, every child under
    // its parent, on both and in the same order.
    for (Computer *c : {&a, &b}) {
        EXPECT_TRUE(soon(
            [&] {
                const QStringList rows = c->outline(today);
                return rows.size() == 8 && rows.first() == "Pay rent by Friday|0" && together(rows, fromLaptop)
                       && together(rows, fromDesk) && c->food(today) == food && c->weekNote() == "Errands week and rest";
            },
            60000))
            << c->name << " holds " << c->outline(today).join(", ").toStdString() << " / "
            << c->food(today).join(", ").toStdString() << " / " << c->weekNote().toStdString();
    }
    EXPECT_EQ(a.outline(today), b.outline(today));
    EXPECT_TRUE(soon([&] { return b.unsent().isEmpty() && !shows(b.shownNames(), kOffline); }, 20000))
        << "B sent " << b.unsent().join(", ").toStdString() << "; it shows " << b.shownNames().join(" | ").toStdString();
    if (!shots.isEmpty()) {
        // A week edited in the last few seconds takes pulled rows once its
        // edits have settled; the picture is of what shows then.
        pumpFor(int(ovrin::Store::kSettleMs) + 1000);
        shot("after-restart");
    }

    // 6. A's account panel lists both devices; signing B out from there ends
    // B's sign-in. B, on its week, says so, keeps what is typed there, and
    // sends it once it signs in again.
    a.activate();
    a.key("ctrl+comma");
    a.settle();
    a.click(at::accountRow);
    EXPECT_EQ(devices(server, tokenA).size(), 2);
    // The panel asks the server for its list; B's sign-out key is there once
    // two keys say "Sign out" (B's and the panel's own).
    EXPECT_TRUE(soon([&] { return a.shownNames().count(kSignOut) == 2; }, 15000))
        << "A lists both devices: " << a.shownNames().join(" | ").toStdString();
    a.settle();
    shot("devices");
    const QString tokenB = desktop->tokenOf(b.dataDir());
    ASSERT_FALSE(tokenB.isEmpty());
    // It asks first; the yes sits where the key was. On a loaded machine a
    // click was twice seen to change nothing, or to end the question without
    // signing B out (not explained; what A shows then is written out). The
    // question and its answer are waited for, and the steps tried again.
    const auto asking = [&] { return a.shownNames().contains(kKeepIt); };
    const auto bOut = [&] { return devices(server, tokenA).size() == 1; };
    bool asked = false;
    for (int tries = 0; tries < 3 && !bOut(); ++tries) {
        if (!asking()) {
            a.click(at::secondDeviceOut);
            if (!soon(asking, 5000)) {
                std::cout << "[          ] no question after the click: " << a.shownNames().join(" | ").toStdString() << "\n";
                continue;
            }
        }
        if (!std::exchange(asked, true)) {
            shot("devices-asks");
            EXPECT_EQ(devices(server, tokenA).size(), 2) << "nothing happens before the yes";
        }
        a.click(at::secondDeviceOut);
        if (!soon(bOut, 5000))
            std::cout << "[          ] B still listed after the yes: " << a.shownNames().join(" | ").toStdString() << "\n";
    }
    EXPECT_TRUE(asked) << "A asks before signing B out";
    EXPECT_TRUE(soon(bOut, 10000)) << devices(server, tokenA).join(", ").toStdString();
    EXPECT_EQ(server.client().call("GET", "/v1/me", tokenB).status, 401);
    b.activate();
    b.settle();
    b.appendRows(8, {"Ring the plumber"});
    EXPECT_TRUE(soon([&] { return desktop->tokenOf(b.dataDir()).isEmpty(); }, 15000))
        << "B forgets its sign-in: " << b.errors().toStdString();
    EXPECT_TRUE(soon([&] { return shows(b.shownNames(), kSignedOut); }, 10000))
        << "B shows it is signed out on the week: " << b.shownNames().join(" | ").toStdString();
    // The row is saved a moment after its last key; until then it may hold less of its text.
    EXPECT_TRUE(soon([&] { return b.unsent() == QStringList{"Ring the plumber"}; }, 10000))
        << "B keeps the row unsent: " << b.unsent().join(", ").toStdString();
    shot("b-signed-out");
    EXPECT_FALSE(desktop->tokenOf(a.dataDir()).isEmpty()) << "A stays signed in";
    ASSERT_NO_FATAL_FAILURE(signIn(b, server));
    EXPECT_TRUE(soon([&] { return a.todos(today).contains("Ring the plumber|0"); }, 15000))
        << "A holds " << a.todos(today).join(", ").toStdString();
    EXPECT_TRUE(soon([&] { return b.unsent().isEmpty(); }, 10000)) << b.unsent().join(", ").toStdString();

    EXPECT_TRUE(a.quit()) << a.errors().toStdString();
    EXPECT_TRUE(b.quit()) << b.errors().toStdString();
    std::cout << "[          ] the journey took " << wall.elapsed() << " ms" << std::endl;
}

TEST_P(TwoComputers, StayInStepThroughTheirOwnServer)
{
    if (QString(GetParam()) == "SQLite") {
        ServerProcess server({}, serverPath());
        journey(server);
    } else {
        const QString database = freshPostgresUrl();
        ASSERT_FALSE(database.isEmpty());
        ServerProcess server(database, serverPath());
        journey(server);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, TwoComputers, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
#else
TEST(TwoComputers, StayInStepThroughTheirOwnServer)
{
    GTEST_SKIP() << "built without xcb, which reads the display back, or Qt D-Bus, which reads the accessibility bus";
}
#endif
