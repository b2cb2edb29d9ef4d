// Two computers of one account, each with its own journal and Sync, through
// the fake service and through the real server on SQLite and on PostgreSQL.

#include "support/printers.h"
#include "sync_testing.h"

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

} // namespace
