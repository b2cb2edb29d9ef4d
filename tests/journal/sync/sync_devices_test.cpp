// Two computers of one account, each with its own journal and Sync, through
// the fake service and through the real server on SQLite and on PostgreSQL.

#include "journal/sample/demo.h"
#include "journal/sync/sync_account.h"
#include "journal/sync_testing.h"
#include "l10n/l10n.h"
#include "support/env.h"
#include "support/printers.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::test;


namespace {

const QDate kDay(2025, 1, 8);

class TwoDevices : public TwoDeviceSync, public ::testing::WithParamInterface<Served>
{
protected:
    TwoDevices() : TwoDeviceSync(QDateTime(kDay, QTime(10, 0)), GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(Services, TwoDevices, ::testing::Values(Served::fake, Served::sqlite, Served::postgres),
                         ServedNames());

TEST_P(TwoDevices, EditsAndDeletionsReachTheOtherDevice)
{
    edit(a, [](Day &day) { day.items.append(Item(QStringLiteral("buy milk"))); });
    clock.advance(Sync::kSoonMs);
    // Nothing advances b's clock: the live nudge alone makes it pull.
    ASSERT_TRUE(waitFor([&] { return texts(b) == QStringList{QStringLiteral("buy milk")}; }));

    const QString id = *a.store.day(kDay).items[0].uid;

    edit(b, [](Day &day) { day.items[0].done = true; });
    clock.advance(Sync::kSoonMs);
    ASSERT_TRUE(waitFor([&] { return item(a, id).value_or(DbRow{})["done"] == 1; }));
    // a wrote this week moments ago, so its screen takes the change once the week settles.
    clock.advance(Store::kSettleMs);
    EXPECT_TRUE(a.store.day(kDay).items.value(0).done);

    edit(a, [](Day &day) { day.items.clear(); });
    clock.advance(Sync::kSoonMs);
    ASSERT_TRUE(waitFor([&] { return item(b, id).value_or(DbRow{})["deleted"] == 1; }));
    clock.advance(Store::kSettleMs);
    EXPECT_TRUE(texts(b).isEmpty());
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    EXPECT_EQ(item(a, id).value_or(DbRow{})["deleted"], 1);
    EXPECT_EQ(item(b, id).value_or(DbRow{})["deleted"], 1);
}

TEST_P(TwoDevices, ConcurrentEditsOfOneRowEndEqualByStamp)
{
    edit(a, [](Day &day) { day.items.append(Item(QStringLiteral("draft"))); });
    clock.advance(Sync::kSoonMs);
    ASSERT_TRUE(waitFor([&] { return texts(b) == QStringList{QStringLiteral("draft")} && settled(); }));
    const QString id = *b.store.day(kDay).items[0].uid;

    // Both change the same row before either hears of the other.
    edit(a, [](Day &day) { day.items[0].text = QStringLiteral("from desk"); });
    edit(b, [](Day &day) { day.items[0].text = QStringLiteral("from laptop"); });
    const DbRow ra = *item(a, id);
    const DbRow rb = *item(b, id);
    ASSERT_NE(ra["hlc"], rb["hlc"]);
    const DbRow winner = ra["hlc"].toString() > rb["hlc"].toString() ? ra : rb;

    clock.advance(Sync::kSoonMs);
    ASSERT_TRUE(waitFor([&] {
        return settled() && item(a, id).value_or(DbRow{})["hlc"] == winner["hlc"]
               && item(b, id).value_or(DbRow{})["hlc"] == winner["hlc"];
    }));
    for (Device *d : {&a, &b}) {
        const DbRow r = *item(*d, id);
        EXPECT_EQ(r["text"], winner["text"]);
        EXPECT_EQ(r["dirty"], 0);
    }
    // The screens show the same once the edited weeks settle.
    clock.advance(Store::kSettleMs);
    EXPECT_EQ(texts(a), QStringList{winner["text"].toString()});
    EXPECT_EQ(texts(b), QStringList{winner["text"].toString()});
}

TEST_P(TwoDevices, WordsBothAddedToTheWeekNoteWhileApartAreKeptOnBoth)
{
    const QString start = QStringLiteral("shared start.");
    const QString laptop = QStringLiteral(" Laptop wrote this offline.");
    const QString desktop = QStringLiteral(" Desktop wrote this offline.");
    const QString more = QStringLiteral(" And more.");
    const auto note = [&](Device &d) {
        return d.store.db().row(QStringLiteral("notes"), week.toString()).value_or(DbRow{});
    };
    const auto write = [&](Device &d, const QString &text) {
        d.store.week(week).text = text;
        d.store.typed(week);
        d.store.save();
    };
    write(a, start);
    clock.advance(Sync::kSoonMs);
    ASSERT_TRUE(waitFor([&] { return note(b)["text"] == start && settled(); })) << service->log();

    // Apart: each adds a sentence before hearing of the other, a first, b's stamp the later.
    write(a, start + laptop);
    write(b, start + desktop);
    clock.advance(Sync::kSoonMs);
    const auto agreed = [&](const QStringList &words) {
        const QString text = note(a)["text"].toString();
        return settled() && note(b)["text"] == text && note(a)["dirty"] == 0 && note(b)["dirty"] == 0
               && std::all_of(words.cbegin(), words.cend(), [&](const QString &w) { return text.contains(w); });
    };
    ASSERT_TRUE(waitFor([&] { return agreed({start, laptop, desktop}); }))
        << qPrintable(note(a)["text"].toString()) << " / " << qPrintable(note(b)["text"].toString());
    EXPECT_EQ(note(a)["text"].toString().size(), start.size() + laptop.size() + desktop.size());
    // The open weeks, each edited moments ago, show the merged text at once.
    EXPECT_EQ(a.store.week(week).text, note(a)["text"].toString());
    EXPECT_EQ(b.store.week(week).text, note(b)["text"].toString());

    // Typing on where the merged text shows writes none of the older text back.
    write(a, a.store.week(week).text + more);
    clock.advance(Sync::kSoonMs);
    ASSERT_TRUE(waitFor([&] { return agreed({start, laptop, desktop, more}); }))
        << qPrintable(note(a)["text"].toString()) << " / " << qPrintable(note(b)["text"].toString());
    clock.advance(Store::kSettleMs);
    EXPECT_EQ(a.store.week(week).text, b.store.week(week).text);
}

// Without a keyring the token ends with the program: the quit signs the
// device out on the server too, so that the account keeps no device nobody
// holds, and the other computer stays signed in.
TEST_P(TwoDevices, AQuitThatCannotKeepTheTokenSignsTheDeviceOutOnTheServer)
{
    const QString desk = *a.storedToken();
    const QString laptop = *b.storedToken();
    a.sync->signOutAtQuit();
    ServiceClient client(service->url());
    EXPECT_EQ(client.call("GET", QStringLiteral("/v1/me"), desk).status, 401);
    const ServerAnswer list = client.call("GET", QStringLiteral("/v1/tokens"), laptop);
    ASSERT_EQ(list.status, 200);
    QStringList names;
    for (const Json &d : list.json().value("tokens", Json::array()))
        names << jsonString(d["name"]);
    EXPECT_FALSE(names.contains(QStringLiteral("Ovrin on desk"))) << service->log();
    EXPECT_TRUE(names.contains(QStringLiteral("Ovrin on laptop")));

    // Nothing more goes out from the computer that quit.
    edit(a, [](Day &day) { day.items.append(Item(QStringLiteral("after the quit"))); });
    clock.advance(Sync::kPeriodMs);
    pumpFor(100);
    EXPECT_TRUE(texts(b).isEmpty());
}

} // namespace

namespace {

// A computer as the program sets one up: its settings file follows its
// journal, and so does its sample.
struct Computer
{
    Computer(TestService &service, ManualClock &clock, const QString &name, const QString &file, bool signedIn = true)
        : device(service, clock, clock, signedIn, name), settings(Settings::at(file))
    {
        settings->attach(device.store);
        QObject::connect(&device.store, &Notifier::changed, settings.get(),
                         [s = settings.get()] { s->readSynced(); });
        Demo::follow(device.store);
        Demo::followSignIns(device.store, *device.sync, clock);
    }

    Store &store() { return device.store; }
    // Sample and typed rows alike: what is left of them.
    QStringList liveTexts()
    {
        QStringList out;
        for (const char *sql : {"SELECT text FROM items WHERE deleted = 0", "SELECT name AS text FROM food WHERE deleted = 0",
                                "SELECT text FROM training WHERE deleted = 0", "SELECT text FROM notes WHERE deleted = 0"})
            for (const QVariant &row : store().db().database().query(QString::fromLatin1(sql)))
                out << row.toMap().value("text").toString();
        out.sort();
        return out;
    }

    Device device;
    std::unique_ptr<Settings> settings;
};

class Joining : public ::testing::TestWithParam<Served>
{
protected:
    Joining() : service(makeService(GetParam())) {}

    void SetUp() override { ASSERT_EQ(service->problem(), QString()); }

    std::unique_ptr<Computer> computer(const char *name, const char *file, bool signedIn = true)
    {
        return std::make_unique<Computer>(*service, clock, QString::fromLatin1(name), dir.filePath(file), signedIn);
    }

    // Every computer runs, three times over: what one sent, and what that
    // made the others write, reaches all.
    void exchange(std::initializer_list<Computer *> all)
    {
        for (int round = 0; round < 3; ++round)
            for (Computer *c : all) {
                ASSERT_TRUE(c->device.runNow());
                ASSERT_EQ(c->device.sync->state(), SyncState::idle) << c->device.sync->message().value_or("").toStdString();
            }
    }

    // A fresh service, and, when the account is to hold a journal, a computer
    // that wrote one to-do on `day` into it.
    std::unique_ptr<Computer> freshAccount(bool holdsAJournal, const QDate &day)
    {
        service = makeService(GetParam());
        EXPECT_EQ(service->problem(), QString());
        if (!holdsAJournal)
            return nullptr;
        auto a = computer("Ovrin on desk", "a.json");
        a->store().day(day).items.append(Item(QStringLiteral("Pay rent")));
        a->store().changed(WeekId::of(day));
        a->store().save();
        exchange({a.get()});
        return a;
    }

    // Signs in as the browser does: the service's page sends it to the program's callback.
    void signIn(Computer &c)
    {
        QList<QUrl> opened;
        std::optional<std::optional<QString>> result;
        c.device.sync->account().setUrlOpener([&opened](const QUrl &u) { opened << u; });
        c.device.sync->account().signIn([&result](const std::optional<QString> &failure) { result = failure; });
        ASSERT_EQ(opened.size(), 1);
        service->browse(opened.first(), kEmail);
        ASSERT_TRUE(confirmAccount(*c.device.sync));
        ASSERT_TRUE(waitFor([&result] { return result.has_value(); }));
        ASSERT_EQ(*result, std::nullopt);
    }

    // `c` signs in; then it and `a`, where there is one, exchange.
    void signInAndExchange(Computer &c, Computer *a)
    {
        signIn(c);
        if (a)
            exchange({&c, a});
        else
            exchange({&c});
    }

    std::optional<QString> served(const QString &table, const QString &id)
    {
        for (const Json &row : service->rows(kEmail).value_or(QList<Json>()))
            if (row["table"] == table.toStdString() && row["id"] == id.toStdString())
                return QString::fromStdString(row.value("deleted", 0) == 1 ? "deleted" : row["value"].get<std::string>());
        return std::nullopt;
    }

    static constexpr Demo::Kinds kAll{.food = true, .training = true, .todos = true};
    const QDate today = kDay;
    FailOnQtWarning failedTwice;
    ManualClock clock{QDateTime(kDay, QTime(10, 0))};
    QTemporaryDir dir;
    std::unique_ptr<TestService> service;
};

INSTANTIATE_TEST_SUITE_P(Services, Joining, ::testing::Values(Served::fake, Served::sqlite, Served::postgres),
                         ServedNames());

TEST_P(Joining, AFreshDeviceKeepsTheAccountsChoicesAndItsDeletedSample)
{
    ScopedEnv berlin("TZ", "Europe/Berlin");
    auto a = computer("Ovrin on desk", "a.json");
    a->device.runNow();
    Demo::offer(a->store(), a->device.sync.get(), kAll, 2200, clock);
    ASSERT_TRUE(Demo::present(a->store()));
    a->settings->kcalGoal = 1800;
    a->settings->name = QStringLiteral("Ann");
    a->settings->save();
    Demo::remove(a->store());
    a->store().day(today).items.append(Item(QStringLiteral("Pay rent")));
    a->store().changed(WeekId::of(today));
    a->store().save();
    exchange({a.get()});

    // Another computer, later and elsewhere, set up from nothing: its
    // onboarding saves its defaults, and the person asks for the sample.
    clock.advance(3600 * 1000);
    std::unique_ptr<Computer> b;
    {
        ScopedEnv tokyo("TZ", "Asia/Tokyo");
        b = computer("Ovrin on laptop", "b.json");
        b->settings->save();
        Demo::offer(b->store(), b->device.sync.get(), kAll, b->settings->kcalGoal, clock);
        b->settings->onboarded = true;
        b->settings->save();
        exchange({b.get(), a.get()});
    }

    for (Computer *c : {a.get(), b.get()}) {
        SCOPED_TRACE(c->device.sync->name().toStdString());
        EXPECT_EQ(c->liveTexts(), QStringList{QStringLiteral("Pay rent")});
        EXPECT_FALSE(Demo::present(c->store()));
        EXPECT_EQ(c->settings->kcalGoal, 1800);
        EXPECT_EQ(c->settings->name, QStringLiteral("Ann"));
        // The file says what the journal says.
        const auto reread = Settings::at(c->settings->path);
        EXPECT_EQ(reread->kcalGoal, 1800);
        EXPECT_EQ(reread->name, QStringLiteral("Ann"));
    }
    EXPECT_EQ(served("settings", "kcalGoal"), QStringLiteral("1800"));
    EXPECT_EQ(served("settings", "name"), QStringLiteral("\"Ann\""));
    EXPECT_EQ(served("settings", "timeZone"), QStringLiteral("\"Europe/Berlin\""));
    EXPECT_EQ(served("settings", "demo"), QStringLiteral("deleted"));
}

TEST_P(Joining, ASettingsEditGoesWithTheNextRunAndTheOtherFollowsIt)
{
    auto a = computer("Ovrin on desk", "a.json");
    auto b = computer("Ovrin on laptop", "b.json");
    exchange({a.get(), b.get()});

    a->settings->kcalGoal = 1900;
    a->settings->save();
    // The run that a saved edit asks for, not the periodic one.
    clock.advance(Sync::kSoonMs);
    ASSERT_TRUE(waitFor([&] { return served("settings", "kcalGoal") == QStringLiteral("1900"); }));

    ASSERT_TRUE(b->device.runNow());
    EXPECT_EQ(b->settings->kcalGoal, 1900);
    EXPECT_EQ(Settings::at(b->settings->path)->kcalGoal, 1900);
}

// A computer kept its journal alone, with the sample it was offered, and
// signs in later: its sample goes into an account only when that account
// holds no journal.
TEST_P(Joining, ASampleAddedAloneStaysOutOfAnAccountThatHoldsAJournal)
{
    for (const bool accountHoldsAJournal : {true, false}) {
        SCOPED_TRACE(accountHoldsAJournal ? "account with a journal" : "empty account");
        std::unique_ptr<Computer> a = freshAccount(accountHoldsAJournal, today);
        ASSERT_FALSE(HasFailure());

        // Later than anything of the account's: no stamp of the account's replaces it.
        clock.advance(3600 * 1000);
        auto c = computer("Ovrin on tablet", "c.json", false);
        Demo::add(c->store(), kAll, 2200, clock);
        const QStringList sample = c->liveTexts();
        ASSERT_FALSE(sample.isEmpty());
        clock.advance(1000);
        signInAndExchange(*c, a.get());

        if (a) {
            for (Computer *d : {a.get(), c.get()}) {
                SCOPED_TRACE(d->device.sync->name().toStdString());
                EXPECT_EQ(d->liveTexts(), QStringList{QStringLiteral("Pay rent")});
                EXPECT_FALSE(Demo::present(d->store()));
            }
            EXPECT_EQ(served("settings", "demo"), std::nullopt);
        } else {
            // Nothing was there: the sample the person asked for comes back, and stays removable.
            EXPECT_EQ(c->liveTexts(), sample);
            EXPECT_TRUE(Demo::present(c->store()));
            exchange({c.get()});
            EXPECT_NE(served("settings", "demo").value_or("deleted"), QStringLiteral("deleted"));
            Demo::remove(c->store());
            EXPECT_EQ(c->liveTexts(), QStringList());
        }
    }
}

// What the person did to the sample before signing in is theirs: it goes up
// once, as they left it. Only what is still the sample's waits aside, and comes
// back in its own places when the account holds nothing.
TEST_P(Joining, SampleRowsChangedAloneStayAsThePersonLeftThem)
{
    const QDate later = today.addDays(30);
    // A day's to-dos as text, done and depth, in order; its food lines as name and kcal.
    const auto shown = [](Computer &c, const QDate &day) {
        QStringList out;
        for (const QVariant &v : c.store().db().database().query(
                 "SELECT text, done, depth FROM items WHERE date = ? AND deleted = 0 ORDER BY sort", {isoDate(day)})) {
            const QVariantMap r = v.toMap();
            out << QStringLiteral("%1|%2|%3").arg(r["text"].toString(), r["done"].toString(), r["depth"].toString());
        }
        for (const QVariant &v : c.store().db().database().query(
                 "SELECT name, kcal FROM food WHERE date = ? AND deleted = 0 ORDER BY sort", {isoDate(day)}))
            out << v.toMap()["name"].toString() + QStringLiteral(" ") + v.toMap()["kcal"].toString();
        return out;
    };
    const auto servedTexts = [this] {
        QStringList out;
        for (const Json &row : service->rows(kEmail).value_or(QList<Json>()))
            if (row["table"] != "settings" && row.value("deleted", 0) == 0)
                out << QString::fromStdString(row.value("text", row.value("name", std::string())));
        out.sort();
        return out;
    };

    for (const bool accountHoldsAJournal : {true, false}) {
        SCOPED_TRACE(accountHoldsAJournal ? "account with a journal" : "empty account");
        std::unique_ptr<Computer> a = freshAccount(accountHoldsAJournal, later);
        ASSERT_FALSE(HasFailure());

        clock.advance(3600 * 1000);
        auto c = computer("Ovrin on tablet", "c.json", false);
        Demo::add(c->store(), kAll, 2200, clock);
        clock.advance(1000);
        // Today, a Wednesday: the work topic and its to-dos, then the home topic and its to-dos.
        Day &day = c->store().day(today);
        qsizetype home = 0;
        while (home < day.items.size() && day.items[home].text != l10n().demoTopicHome())
            ++home;
        ASSERT_GE(home, 3);
        const QString breakfast = day.food;
        day.items[1].done = true;
        day.items.last().text += QStringLiteral(" - urgent");
        day.food.replace(QRegularExpression(QStringLiteral("\\d+ ?kcal")), QStringLiteral("500 kcal"));
        ASSERT_NE(day.food, breakfast);
        day.items.append(Item(QStringLiteral("Call the plumber")));
        c->store().changed(WeekId::of(today));
        c->store().save();
        const QStringList before = shown(*c, today);
        const QStringList theirs = {before[0], before[1], before[home], before[before.size() - 3],
                                    before[before.size() - 2], before.last()};
        ASSERT_TRUE(before.last().endsWith(QStringLiteral(" 500")));
        const QStringList everything = c->liveTexts();

        clock.advance(1000);
        signInAndExchange(*c, a.get());

        if (a) {
            for (Computer *d : {a.get(), c.get()}) {
                SCOPED_TRACE(d->device.sync->name().toStdString());
                EXPECT_EQ(shown(*d, today), theirs);
                EXPECT_TRUE(shown(*d, today.addDays(-1)).isEmpty());
                EXPECT_FALSE(Demo::present(d->store()));
            }
            EXPECT_EQ(servedTexts(), c->liveTexts());
        } else {
            EXPECT_EQ(shown(*c, today), before);
            EXPECT_EQ(c->liveTexts(), everything);
            EXPECT_TRUE(Demo::present(c->store()));
            exchange({c.get()});
            EXPECT_EQ(servedTexts(), everything);
            // Deleting the sample now leaves the person's rows, and only theirs.
            Demo::remove(c->store());
            EXPECT_EQ(shown(*c, today), theirs);
        }
    }
}

// Two devices each added a sample before hearing of the other's; one of the
// two records wins on the service.
TEST_P(Joining, DeletingSamplesOnOneDeviceRemovesBothDevicesSamples)
{
    auto a = computer("Ovrin on desk", "a.json");
    auto b = computer("Ovrin on laptop", "b.json");
    exchange({a.get(), b.get()});
    Demo::add(a->store(), kAll, 2200, clock);
    clock.advance(1000);
    Demo::add(b->store(), kAll, 2200, clock);
    exchange({a.get(), b.get()});
    ASSERT_TRUE(Demo::present(a->store()));

    Demo::remove(a->store());
    exchange({a.get(), b.get()});
    for (Computer *c : {a.get(), b.get()}) {
        SCOPED_TRACE(c->device.sync->name().toStdString());
        EXPECT_EQ(c->liveTexts(), QStringList());
        EXPECT_FALSE(Demo::present(c->store()));
    }
}

// A sample row retyped on one computer is the person's on every computer:
// deleting the sample on the other leaves it.
TEST_P(Joining, ASampleRowRetypedOnOneDeviceOutlivesDeletingTheSampleOnTheOther)
{
    auto a = computer("Ovrin on desk", "a.json");
    auto b = computer("Ovrin on laptop", "b.json");
    exchange({a.get(), b.get()});
    Demo::add(a->store(), kAll, 2200, clock);
    exchange({a.get(), b.get()});

    clock.advance(1000);
    Day &day = b->store().day(today);
    ASSERT_FALSE(day.items.isEmpty());
    day.items[0].text += QStringLiteral(" and my own words");
    const QString retyped = day.items[0].text;
    b->store().changed(WeekId::of(today));
    b->store().save();
    exchange({b.get(), a.get()});

    Demo::remove(a->store());
    exchange({a.get(), b.get()});
    for (Computer *c : {a.get(), b.get()}) {
        SCOPED_TRACE(c->device.sync->name().toStdString());
        EXPECT_EQ(c->liveTexts(), QStringList{retyped});
        EXPECT_FALSE(Demo::present(c->store()));
    }
}

// One device deletes its sample while the other's is still on its way: the
// deletion reaches the other's rows too.
TEST_P(Joining, ADeletionMadeBeforeHearingOfTheOtherSampleRemovesItToo)
{
    auto a = computer("Ovrin on desk", "a.json");
    auto b = computer("Ovrin on laptop", "b.json");
    exchange({a.get(), b.get()});
    Demo::add(b->store(), kAll, 2200, clock);
    Demo::add(a->store(), kAll, 2200, clock);
    clock.advance(1000);
    Demo::remove(a->store());
    exchange({b.get(), a.get()});
    for (Computer *c : {a.get(), b.get()}) {
        SCOPED_TRACE(c->device.sync->name().toStdString());
        EXPECT_EQ(c->liveTexts(), QStringList());
        EXPECT_FALSE(Demo::present(c->store()));
    }
}

} // namespace
