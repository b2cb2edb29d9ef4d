// Three computers of one account edit their journals at random while the
// service drops connections, fails, answers too late, replays pull pages and
// serves small pages. Once the faults stop and every device has run, all of
// them and the service hold the same rows, and of every row the write with the
// newest stamp is the one left. The real server, on SQLite and on PostgreSQL,
// meets the same devices without scripted faults; their clocks still cut
// requests short now and then. `make soak` runs many more seeds.

#include "journal/sync_testing.h"
#include "support/printers.h"

#include <gtest/gtest.h>
#include <random>

using namespace ovrin;
using namespace ovrin::test;

namespace {

const QDate kDay(2025, 1, 8);
const QList<QDate> kDates = {kDay, kDay.addDays(1), kDay.addDays(7)};
constexpr int kSteps = 600; // about half of them edits

// One run of each device in turn: a run that waits on an answer that never
// comes ends when the clock passes its time-out.
template <typename Devices>
void runEach(Devices &devices, ManualClock &clock)
{
    for (auto &d : devices) {
        bool done = false;
        d->sync->now([&done] { done = true; });
        for (int i = 0; i < 4 && !waitFor([&done] { return done; }, 200); ++i)
            clock.advance(Sync::kAnswerMs + 1);
    }
}

class Simulation
{
public:
    Simulation(unsigned seed, Served served) : service(makeService(served)), fake(service->fake()), rng(seed)
    {
        for (const char *name : {"Ovrin on desk", "Ovrin on laptop", "Ovrin on tablet"}) {
            devices.push_back(std::make_unique<Device>(*service, clock, clock, true, QString::fromLatin1(name)));
            Device *d = devices.back().get();
            // Every local write passes through here before any push can clear its dirty flag.
            auto next = d->store.onWrote;
            d->store.onWrote = [this, d, next] {
                record(*d);
                if (next)
                    next();
            };
            tokens.append("Bearer " + d->storedToken().value_or(QString()).toUtf8());
        }
        if (fake) {
            fake->pageLimit = std::array{0, 2, 7}[pick(3)];
            fake->faults = [this](const ServiceRequest &r) { return fault(r); };
        }
        for (auto &d : devices)
            d->sync->start();
    }

    void run()
    {
        for (int step = 0; step < kSteps; ++step) {
            const int roll = pick(100);
            if (roll < 50)
                edit(*devices[pick(3)]);
            else if (roll < 75)
                spin(1 + pick(5));
            else if (roll < 95)
                clock.advance(std::array<qint64, 6>{100, 600, Sync::kSoonMs, 5000, Sync::kOpenMs + 1,
                                                    Sync::kAnswerMs + 1}[pick(6)]);
            else
                devices[pick(3)]->sync->now();
        }
        if (fake)
            fake->faults = nullptr;
        heal();
    }

    FailOnQtWarning failedTwice;
    ManualClock clock{QDateTime(kDay, QTime(10, 0))};
    std::unique_ptr<TestService> service;
    FakeService *fake; // scripts the faults; none on the real server
    std::vector<std::unique_ptr<Device>> devices;
    QMap<QString, Json> newest; // "table/id" -> the write with the greatest stamp
    int edits = 0;

    // What still differs, for the failure message; empty once all agree.
    std::string difference()
    {
        const Rows first = rowsOf(devices[0]->store.db());
        const Rows served = servedRows();
        std::string out;
        const auto compare = [&](const QString &who, const Rows &rows) {
            for (auto it = first.cbegin(); it != first.cend(); ++it)
                if (rows.value(it.key()) != it.value())
                    out += who.toStdString() + " " + it.key().toStdString() + ": " + rows.value(it.key()).toStdString()
                           + " vs desk " + it.value().toStdString() + "\n";
            for (auto it = rows.cbegin(); it != rows.cend(); ++it)
                if (!first.contains(it.key()))
                    out += who.toStdString() + " only: " + it.value().toStdString() + "\n";
        };
        compare(QStringLiteral("service"), served);
        for (auto &d : devices) {
            compare(d->sync->name(), rowsOf(d->store.db()));
            if (d->sync->state() != SyncState::idle)
                out += d->sync->name().toStdString() + " state " + std::to_string(int(d->sync->state())) + " "
                       + d->sync->message().value_or(QString()).toStdString() + "\n";
            for (const QString &k : rowsOf(d->store.db(), QStringLiteral(" WHERE dirty = 1")).keys())
                out += d->sync->name().toStdString() + " dirty " + k.toStdString() + "\n";
        }
        return out;
    }

    bool converged()
    {
        const Rows first = rowsOf(devices[0]->store.db());
        const Rows served = servedRows();
        if (served != first)
            return false;
        for (auto &d : devices) {
            if (d->sync->state() != SyncState::idle || !rowsOf(d->store.db(), QStringLiteral(" WHERE dirty = 1")).isEmpty()
                || rowsOf(d->store.db()) != first)
                return false;
        }
        return true;
    }

private:
    Rows servedRows()
    {
        Rows out;
        for (const Json &row : service->rows(kEmail).value_or(QList<Json>()))
            out.insert(keyOf(row), dumpJson(row));
        return out;
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    QString text()
    {
        static const QStringList words = {"milk", "call Anna", "Zahnarzt", "牛乳", "run 5k", "écrire", "plan"};
        return words[pick(int(words.size()))] + QStringLiteral(" %1").arg(++edits);
    }

    void spin(int rounds)
    {
        for (int i = 0; i < rounds; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    void record(Device &d)
    {
        const Rows dirty = rowsOf(d.store.db(), QStringLiteral(" WHERE dirty = 1"));
        for (auto it = dirty.cbegin(); it != dirty.cend(); ++it) {
            const Json wire = parseJson(it.value()).value();
            auto known = newest.find(it.key());
            if (known == newest.end() || known->at("hlc") < wire["hlc"])
                newest.insert(it.key(), wire);
            else if (known->at("hlc") == wire["hlc"] && *known != wire)
                ADD_FAILURE() << "one stamp, two writes: " << it.value().toStdString();
        }
    }

    void edit(Device &d)
    {
        const QDate date = kDates[pick(int(kDates.size()))];
        const WeekId week = WeekId::of(date);
        QList<Item> &items = d.store.day(date).items;
        const int roll = pick(10);
        if (roll < 4 || items.isEmpty())
            items.insert(pick(int(items.size()) + 1), Item(text()));
        else if (roll < 6)
            items[pick(int(items.size()))].text = text();
        else if (roll < 8)
            items[pick(int(items.size()))].done ^= true;
        else if (roll < 9)
            items.removeAt(pick(int(items.size())));
        else
            d.store.week(week).text = text();
        d.store.changed(week);
        d.store.save();
    }

    FakeService::Fault fault(const ServiceRequest &r)
    {
        using Fault = FakeService::Fault;
        // Now and then the pushing device writes again while its push is in flight.
        if (r.method == "POST" && pick(100) < 15) {
            const qsizetype who = tokens.indexOf(r.authorization);
            if (who >= 0)
                edit(*devices[size_t(who)]);
        }
        const int roll = pick(100);
        if (roll < 4)
            return Fault::drop;
        if (roll < 8)
            return Fault::fail;
        if (roll < 12)
            return Fault::failAfter;
        if (roll < 16)
            return Fault::hold;
        if (roll < 24)
            return Fault::replay;
        return Fault::none;
    }

    // Without faults, runs every device in turn until all agree: a run that
    // waits on an answer that never comes ends when the clock passes its time-out.
    void heal()
    {
        for (int round = 0; round < 12 && !converged(); ++round) {
            clock.advance(Store::kSettleMs);
            runEach(devices, clock);
        }
    }

    std::mt19937 rng;
    QList<QByteArray> tokens; // authorization headers, in device order
};

std::vector<unsigned> seeds()
{
    // `make soak` asks for many seeds; `make test` runs a few fixed ones.
    const int many = qEnvironmentVariableIntValue("OVRIN_SOAK_SEEDS");
    if (many <= 0)
        return {1, 2, 3};
    std::vector<unsigned> out;
    for (int s = 1; s <= many; ++s)
        out.push_back(unsigned(s));
    return out;
}

void simulate(Served served)
{
    for (const unsigned seed : seeds()) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Simulation sim(seed, served);
        ASSERT_EQ(sim.service->problem(), QString());
        sim.run();
        ASSERT_TRUE(sim.converged()) << sim.difference() << sim.service->log();
        EXPECT_GT(sim.edits, 100);
        for (auto &d : sim.devices) {
            const Rows held = rowsOf(d->store.db());
            for (auto it = sim.newest.cbegin(); it != sim.newest.cend(); ++it)
                // A week note two devices changed is merged rather than won by its stamp;
                // converged() holds it the same everywhere.
                if (!it.key().startsWith(QStringLiteral("notes/"))) {
                    EXPECT_EQ(held.value(it.key()), dumpJson(it.value())) << d->sync->name().toStdString();
                }
        }
        // Screens follow once the edited weeks settle.
        sim.clock.advance(Store::kSettleMs);
        for (const QDate &date : kDates) {
            QStringList shown[3];
            for (int i = 0; i < 3; ++i)
                for (const Item &item : sim.devices[size_t(i)]->store.day(date).items)
                    shown[i] << item.text + (item.done ? QStringLiteral(" ✓") : QString());
            EXPECT_EQ(shown[0], shown[1]) << isoDate(date).toStdString();
            EXPECT_EQ(shown[0], shown[2]) << isoDate(date).toStdString();
        }
    }
}

} // namespace

TEST(SyncSimulation, ThreeDevicesConvergeOnTheNewestWrites)
{
    simulate(Served::fake);
}

class SyncSimulationOnTheServer : public ::testing::TestWithParam<Served>
{
};

INSTANTIATE_TEST_SUITE_P(Stores, SyncSimulationOnTheServer, ::testing::Values(Served::sqlite, Served::postgres),
                         ServedNames());

TEST_P(SyncSimulationOnTheServer, ThreeDevicesConvergeOnTheNewestWrites)
{
    simulate(GetParam());
}

namespace {

// Computers of one account type into one day, each a row per save, before they
// hear of each other: first offline, then while live. Rows are named by their
// place: "A.1" belongs under "A".
class SameDay
{
public:
    SameDay(int count, Served served) : service(makeService(served))
    {
        for (int i = 0; i < count; ++i)
            devices.push_back(
                std::make_unique<Device>(*service, clock, clock, true, QStringLiteral("Ovrin %1").arg(i)));
    }

    // Types `text` at `depth` after the row `after` ("" for the end), with its
    // training line, and saves.
    void type(int who, const QString &text, int depth = 0, const QString &after = {})
    {
        Day &day = devices[size_t(who)]->store.day(kDay);
        qsizetype at = day.items.size();
        for (qsizetype i = 0; i < day.items.size(); ++i)
            if (day.items[i].text == after)
                at = i + 1;
        Item item(text);
        item.depth = depth;
        day.items.insert(at, item);
        day.training += (day.training.isEmpty() ? QString() : QStringLiteral("\n")) + text + QStringLiteral(" lunges");
        devices[size_t(who)]->store.changed(WeekId::of(kDay));
        devices[size_t(who)]->store.save();
        authors.insert(text, who);
    }

    // Syncs until every device holds the same rows; each device's own rows, as
    // it showed them, must come back in that order.
    bool converge()
    {
        QList<QStringList> before;
        for (size_t i = 0; i < devices.size(); ++i)
            before << own(i, int(i));
        if (!online)
            for (auto &d : devices)
                d->sync->start();
        online = true;
        for (int round = 0; round < 12; ++round) {
            clock.advance(Store::kSettleMs);
            runEach(devices, clock);
            if (agree())
                break;
        }
        clock.advance(Store::kSettleMs);
        for (size_t i = 0; i < devices.size(); ++i)
            EXPECT_EQ(own(0, int(i)), before[qsizetype(i)]) << "device " << i;
        return agree();
    }

    // Every row sits under the row it was typed under, on every device.
    std::string misplaced()
    {
        std::string out;
        for (auto &d : devices) {
            const QList<Item> &items = d->store.day(kDay).items;
            for (qsizetype i = 0; i < items.size(); ++i) {
                QString parent;
                for (qsizetype k = i - 1; k >= 0 && parent.isNull(); --k)
                    if (items[k].depth < items[i].depth)
                        parent = items[k].text;
                const qsizetype dot = items[i].text.lastIndexOf(u'.');
                if (parent.isNull() ? dot >= 0 : parent != items[i].text.left(dot))
                    out += items[i].text.toStdString() + " under " + parent.toStdString() + "\n";
            }
        }
        if (!out.empty())
            out += shown(0).join(u' ').toStdString();
        return out;
    }

    // Each device's rows and training lines form one block, in its typed order.
    std::string apart(const QList<QStringList> &typed)
    {
        std::string out;
        const QStringList rows = shown(0);
        QStringList lines = devices[0]->store.day(kDay).training.split(u'\n');
        for (QString &line : lines)
            line.chop(QStringLiteral(" lunges").size());
        for (qsizetype i = 0; i < typed.size(); ++i) {
            const QString block = typed[i].join(u' ');
            if (!rows.join(u' ').contains(block) || !lines.join(u' ').contains(block))
                out += "device " + std::to_string(i) + " apart: " + rows.join(u' ').toStdString() + " / "
                       + lines.join(u' ').toStdString() + "\n";
        }
        return out;
    }

    FailOnQtWarning failedTwice;
    ManualClock clock{QDateTime(kDay, QTime(10, 0))};
    std::unique_ptr<TestService> service;
    std::vector<std::unique_ptr<Device>> devices;

private:
    QStringList shown(size_t who)
    {
        QStringList out;
        for (const Item &i : devices[who]->store.day(kDay).items)
            out << i.text;
        return out;
    }

    // The rows device `author` typed, in the order device `on` shows them.
    QStringList own(size_t on, int author)
    {
        QStringList out;
        for (const Item &i : devices[on]->store.day(kDay).items)
            if (authors.value(i.text, -1) == author)
                out << i.text;
        return out;
    }

    bool agree()
    {
        for (auto &d : devices)
            if (rowsOf(d->store.db()) != rowsOf(devices[0]->store.db()) || d->sync->state() != SyncState::idle)
                return false;
        return true;
    }

    QHash<QString, int> authors;
    bool online = false;
};

} // namespace

class SameDayOnDevices : public ::testing::TestWithParam<Served>
{
};

INSTANTIATE_TEST_SUITE_P(Stores, SameDayOnDevices, ::testing::Values(Served::fake, Served::sqlite, Served::postgres),
                         ServedNames());

TEST_P(SameDayOnDevices, RowsTypedAtOnceKeepTheirPlaceUnderTheirParents)
{
    for (const int count : {2, 3}) {
        SCOPED_TRACE(::testing::Message() << count << " devices");
        SameDay sim(count, GetParam());
        ASSERT_EQ(sim.service->problem(), QString());
        sim.type(0, "A");
        sim.type(0, "A.1", 1);
        sim.type(0, "A.2", 1);
        for (const char *t : {"B1", "B2", "B3"})
            sim.type(1, t);
        if (count == 3) {
            sim.type(2, "C");
            sim.type(2, "C.1", 1);
            sim.type(2, "C.1.1", 2);
        }
        ASSERT_TRUE(sim.converge()) << sim.service->log();
        EXPECT_EQ(sim.misplaced(), "");
        QList<QStringList> typed = {{"A", "A.1", "A.2"}, {"B1", "B2", "B3"}};
        if (count == 3)
            typed.append({"C", "C.1", "C.1.1"});
        EXPECT_EQ(sim.apart(typed), "");

        // Live now: each adds beside or under rows the others typed.
        sim.type(0, "A.3", 1, "A.2");
        sim.type(1, "A.b", 1, "A");
        sim.type(1, "B4", 0, "B3");
        if (count == 3) {
            sim.type(2, "B1.c", 1, "B1");
            sim.type(2, "C2", 0, "C.1.1");
        }
        ASSERT_TRUE(sim.converge()) << sim.service->log();
        EXPECT_EQ(sim.misplaced(), "");
    }
}
