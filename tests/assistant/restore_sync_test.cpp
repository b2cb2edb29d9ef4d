// Undo of a reply on one computer, seen by another through the service: the
// rows the reply removed come back as the same rows, not as new ones.

#include "support/printers.h"

#include "assistant/journal_tools.h"
#include "journal/sync_testing.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::test;

namespace {

// The day all items live on; the clock starts at noon on it.
const QDate kDay(2026, 3, 5);

class RestoreAcrossDevices : public TwoDeviceSync
{
protected:
    RestoreAcrossDevices() : TwoDeviceSync(QDateTime(kDay, QTime(12, 0))) {}

    // Lists each item's uid on the fixture's day, or an empty string where there is none, so that
    // order and identity can be compared across devices.
    QStringList uids(Device &d)
    {
        QStringList out;
        for (const Item &i : d.store.day(day).items)
            out << i.uid.value_or(QString());
        return out;
    }

    // Reads the deleted column of the item's row on that device.
    static QVariant deleted(Device &d, const QString &id)
    {
        return item(d, id).value_or(DbRow{}).value(QStringLiteral("deleted"));
    }

    // Counts every row in items, tombstones included, so a restore that inserted a new row would
    // show 3.
    static qsizetype itemRows(Device &d)
    {
        return d.store.db().database().query(QStringLiteral("SELECT id FROM items")).size();
    }
};

} // namespace

TEST_F(RestoreAcrossDevices, UndoneRemovalComesBackAsTheSameRow)
{
    edit(a, [](Day &d) { d.items = {Item(QStringLiteral("Buy milk")), Item(QStringLiteral("Call Anna"))}; });
    const QStringList ids = uids(a);
    // Advancing by kSoonMs lets the scheduled sync run, and waitFor then polls until b holds the
    // same uids.
    clock.advance(Sync::kSoonMs);
    ASSERT_TRUE(waitFor([&] { return uids(b) == ids && settled(); }));

    QTemporaryDir dir;
    const auto settings = Settings::at(dir.filePath(QStringLiteral("settings.json")));
    JournalTools tools{a.store, *settings, clock};
    tools.begin();
    const ToolResult removed =
        tools.run(QStringLiteral("edit_todo"), Json::parse(R"({"date":"2026-03-05","item":"milk","remove":true})"));
    ASSERT_FALSE(removed.error) << removed.text.toStdString();
    // The snapshot of the day before the removal, which restore later puts back.
    const DaysBefore was = tools.before();
    a.store.save();
    ASSERT_EQ(deleted(a, ids[0]), 1);
    clock.advance(Sync::kSoonMs);
    ASSERT_TRUE(waitFor([&] { return deleted(b, ids[0]) == 1 && settled(); }));

    // The restore writes the removed row back under its original uid and clears its deleted flag
    // instead of inserting a row.
    ToolEdits::restore(a.store, was);
    a.store.save();
    EXPECT_EQ(uids(a), ids);
    EXPECT_EQ(deleted(a, ids[0]), 0);
    EXPECT_EQ(itemRows(a), 2); // no new row beside the tombstone

    clock.advance(Sync::kSoonMs);
    ASSERT_TRUE(waitFor([&] { return deleted(b, ids[0]) == 0 && settled(); }));
    clock.advance(Store::kSettleMs);
    EXPECT_EQ(texts(b), (QStringList{QStringLiteral("Buy milk"), QStringLiteral("Call Anna")}));
    EXPECT_EQ(uids(b), ids);
    EXPECT_EQ(itemRows(b), 2);

    // A second save after the undo writes nothing more.
    a.store.changed(week);
    a.store.save();
    EXPECT_TRUE(a.store.db().dirty().empty());
}
