// Two computers of one account type into one outline with the keys, before
// either hears of the other, through the fake service and the real server on
// SQLite and on PostgreSQL: every row stays under the row it was typed under,
// on both, and again once each program starts anew on its journal.

#include "journal/sync_testing.h"
#include "planner/outline/outline_state.h"
#include "support/printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::test;
using Key = KeyPress::Key;

namespace {

const QDate kDay(2025, 1, 8);

// The outline's screen side, no widgets: takes the focus where the state asks
// and runs the frames' work at once.
class Typist : public OutlinePort, public FrameScheduler, public Clipboard
{
public:
    Typist(Store &store, const QDate &date) : state(store, date, *this, *this, *this) { settle(); }
    ~Typist() override { focused = nullptr; }

    void rebuild() override { state.build(); }
    bool onScreen() const override { return true; }
    void focusRow(OutlineRow &row) override
    {
        if (focused && focused != &row)
            state.rowFocusChanged(*focused, false);
        focused = &row;
        state.rowFocusChanged(row, true);
    }
    void focusRows() override {}
    bool showMenu(int, int) override { return false; }
    void hideMenu() override {}
    void haptic() override {}
    void afterFrame(std::function<void()> work) override { frames.push_back(std::move(work)); }
    void read(std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
    void write(const QString &) override {}

    // The caret at the end of the row showing `text`, or in the empty row below the last.
    void click(const QString &text = {})
    {
        int id = OutlineRow::ghostId;
        for (const Item &item : state.items())
            if (!text.isEmpty() && item.text == text)
                id = item.id;
        state.focus(id, int(text.size()));
        settle();
    }
    void type(const QString &text)
    {
        ASSERT_NE(focused, nullptr);
        focused->setValue(TextValue::caret(text, int(text.size())));
        settle();
    }
    void press(Key key, bool shift = false)
    {
        ASSERT_NE(focused, nullptr);
        state.key(*focused, KeyPress{key, false, shift});
        settle();
    }

private:
    void settle()
    {
        for (int i = 0; i < 20 && !frames.empty(); ++i) {
            state.build();
            std::vector<std::function<void()>> work;
            work.swap(frames);
            for (auto &w : work)
                w();
        }
        state.build();
    }

    std::vector<std::function<void()>> frames;
    OutlineRow *focused = nullptr;
    OutlineState state; // last: it reports to the members above while it goes
};

// A computer with its journal in a folder of its own, so that it can start anew on it.
class Computer
{
public:
    Computer(TestService &service, ManualClock &clock, const QString &name) : service(service), clock(clock), name(name)
    {
        secrets.set(QStringLiteral("Ovrin"), syncTokenAccount(), service.addDevice(kEmail, name));
        open();
    }

    Store &store() { return *journal; }
    Sync &sync() { return *syncing; }
    Typist &on(const QDate &date)
    {
        if (!typist || typistDate != date) {
            typist.reset();
            typist = std::make_unique<Typist>(*journal, date);
            typistDate = date;
        }
        return *typist;
    }
    void restart()
    {
        typist.reset();
        syncing.reset();
        journal.reset();
        open();
    }

private:
    void open()
    {
        journal = std::make_unique<Store>(dir.path(), QString(), Store::FirstRun{}, clock);
        syncing = std::make_unique<Sync>(name, Sync::tokenReader(secrets), [this] { return service.url(); }, *journal,
                                         Sync::tokenWriter(secrets), clock);
    }

    TestService &service;
    ManualClock &clock;
    QString name;
    QTemporaryDir dir;
    MemorySecretStore secrets;
    std::unique_ptr<Store> journal;
    std::unique_ptr<Sync> syncing;
    std::unique_ptr<Typist> typist;
    QDate typistDate;
};

class OutlineOnTwoComputers : public ::testing::TestWithParam<Served>
{
protected:
    OutlineOnTwoComputers() : service(makeService(GetParam())) {}

    void SetUp() override
    {
        ASSERT_EQ(service->problem(), QString());
        a = std::make_unique<Computer>(*service, clock, QStringLiteral("Ovrin on desk"));
        b = std::make_unique<Computer>(*service, clock, QStringLiteral("Ovrin on laptop"));
    }

    // Both run until they hold the same rows: with the clock standing still
    // between, each computer types as though the other were out of reach.
    bool exchange()
    {
        for (int round = 0; round < 8; ++round) {
            clock.advance(Store::kSettleMs);
            for (Computer *c : {a.get(), b.get()}) {
                bool done = false;
                c->sync().now([&done] { done = true; });
                if (!waitFor([&done] { return done; }))
                    return false;
            }
            if (rowsOf(a->store().db()) == rowsOf(b->store().db()) && a->sync().state() == SyncState::idle
                && b->sync().state() == SyncState::idle)
                break;
        }
        clock.advance(Store::kSettleMs);
        return rowsOf(a->store().db()) == rowsOf(b->store().db());
    }

    // The day as an outline, two spaces a level.
    static QString shape(Store &store, const QDate &date)
    {
        QString out;
        for (const Item &item : store.day(date).items)
            out += QString(item.depth * 2, u' ') + item.text + u'\n';
        return out;
    }

    FailOnQtWarning failedTwice;
    ManualClock clock{QDateTime(kDay, QTime(10, 0))};
    std::unique_ptr<TestService> service;
    std::unique_ptr<Computer> a, b;
};

INSTANTIATE_TEST_SUITE_P(Services, OutlineOnTwoComputers,
                         ::testing::Values(Served::fake, Served::sqlite, Served::postgres), ServedNames());

TEST_P(OutlineOnTwoComputers, RowsTypedApartStayUnderTheRowsTheyWereTypedUnder)
{
    // After "Q.g" (and after its own sibling, where it types one) each computer
    // presses Enter, then Tab (+1) or Shift+Tab (-1) that many times, and types its row.
    struct Typed
    {
        int steps;
        const char *text;
        bool corrects = false; // first puts right "Q.f", which it typed for "Q.g" before the exchange
        const char *sibling = nullptr; // a row typed first after "Q.g", at its depth
    };
    struct Case
    {
        const char *name;
        Typed onA, onB;
        const char *shape; // rows as they must end, on both
    } cases[] = {
        {"a child of Q beside a row two levels out", {-2, "A-after"}, {-1, "B-mid"},
         "Q\n  Q.c\n    Q.g\n  B-mid\nA-after\n"},
        {"the same, typed the other way round", {-1, "A-mid"}, {-2, "B-after"},
         "Q\n  Q.c\n    Q.g\n  A-mid\nB-after\n"},
        {"a sibling of Q.g beside a row two levels out", {-2, "A-after"}, {0, "B-g2"},
         "Q\n  Q.c\n    Q.g\n    B-g2\nA-after\n"},
        {"a child of Q.g beside a row one level out", {1, "A-child"}, {-1, "B-mid"},
         "Q\n  Q.c\n    Q.g\n      A-child\n  B-mid\n"},
        {"a child of Q beside a row two levels out, after a correction", {-2, "A-after", true}, {-1, "B-mid"},
         "Q\n  Q.c\n    Q.g\n  B-mid\nA-after\n"},
        {"a child of Q beside a row two levels out after a sibling of Q.g", {-2, "A-after", false, "Q.h"},
         {-1, "B-mid"}, "Q\n  Q.c\n    Q.g\n    Q.h\n  B-mid\nA-after\n"},
        {"the same on the computer that did not type Q.g", {-1, "A-mid"}, {-2, "B-after", false, "B-h"},
         "Q\n  Q.c\n    Q.g\n    B-h\n  A-mid\nB-after\n"},
    };
    for (const bool everyKey : {false, true}) {
        for (int n = 0; n < int(std::size(cases)); ++n) {
            const Case &c = cases[n];
            const QDate date = kDay.addDays(7 * n + (everyKey ? 1 : 0));
            SCOPED_TRACE(::testing::Message() << c.name << (everyKey ? ", saved at every key" : ", saved once typed"));
            Typist &first = a->on(date);
            first.click();
            first.type("Q");
            first.press(Key::enter);
            first.press(Key::tab);
            first.type("Q.c");
            first.press(Key::enter);
            first.press(Key::tab);
            first.type(c.onA.corrects ? "Q.f" : "Q.g");
            a->store().save();
            ASSERT_TRUE(exchange()) << service->log();

            for (auto [computer, typed] : {std::pair{a.get(), c.onA}, std::pair{b.get(), c.onB}}) {
                Typist &keys = computer->on(date);
                if (typed.corrects) {
                    keys.click("Q.f");
                    keys.type("Q.g");
                    computer->store().save();
                }
                // The other computer still shows the row as it was before the correction.
                keys.click(c.onA.corrects && computer == b.get() ? "Q.f" : "Q.g");
                if (typed.sibling) {
                    keys.press(Key::enter);
                    keys.type(QString::fromLatin1(typed.sibling));
                    if (everyKey)
                        computer->store().save();
                }
                keys.press(Key::enter);
                if (everyKey)
                    computer->store().save();
                for (int i = 0; i < std::abs(typed.steps); ++i) {
                    keys.press(Key::tab, typed.steps < 0);
                    if (everyKey)
                        computer->store().save();
                }
                keys.type(QString::fromLatin1(typed.text));
                computer->store().save();
            }
            ASSERT_TRUE(exchange()) << service->log();
            EXPECT_EQ(shape(a->store(), date), c.shape);
            EXPECT_EQ(shape(b->store(), date), c.shape);
        }
    }

    a->restart();
    b->restart();
    for (bool everyKey : {false, true})
        for (int n = 0; n < int(std::size(cases)); ++n) {
            const QDate date = kDay.addDays(7 * n + (everyKey ? 1 : 0));
            EXPECT_EQ(shape(a->store(), date), cases[n].shape) << "after a restart: " << cases[n].name;
            EXPECT_EQ(shape(b->store(), date), cases[n].shape) << "after a restart: " << cases[n].name;
        }
}

} // namespace
