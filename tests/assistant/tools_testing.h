/*
 * Shared fixture for the assistant tool tests. It builds a journal Store, a Settings file in a
 * temporary directory and a JournalTools over both, all on a ManualClock held at noon on kToday,
 * with helpers to call tools and to read or set a day's rows. Members are initialised in
 * declaration order, so the clock and the temporary directory come before the objects built from
 * them.
 */
#pragma once

#include "core/json.h"
#include "support/printers.h"

#include "assistant/journal_tools.h"
#include "core/clock.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ovrin::test {

inline const QDate kToday(2026, 3, 5); // a Thursday

// The tools over a fresh journal in memory, on a clock that says it is kToday.
class ToolsTest : public ::testing::Test
{
protected:
    ManualClock clock{QDateTime(kToday, QTime(12, 0))};
    Store store{QString(), QString(), {}, clock};
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath(QStringLiteral("settings.json")));
    JournalTools tools{store, *settings, clock};

    ToolResult run(const char *name, const char *args)
    {
        return tools.run(QString::fromLatin1(name), Json::parse(args));
    }
    // The answer of a call that must succeed.
    QString ok(const char *name, const char *args)
    {
        const ToolResult r = run(name, args);
        EXPECT_FALSE(r.error) << name << " " << args << ": " << r.text.toStdString();
        return r.text;
    }
    // The message of a call that must fail.
    QString error(const char *name, const char *args)
    {
        const ToolResult r = run(name, args);
        EXPECT_TRUE(r.error) << name << " " << args << ": " << r.text.toStdString();
        return r.text;
    }

    // Returns the store's own Day, so tests edit a day in place through it.
    Day &day(const QDate &date = kToday) { return store.day(date); }
    void setItems(const QDate &date, const QList<Item> &items)
    {
        day(date).items = items;
        // After replacing the rows, the date's week is reported to the store as changed.
        store.changed(WeekId::of(date));
    }
    static Item row(const char *text, int depth = 0, bool done = false, bool note = false)
    {
        return Item(QString::fromUtf8(text), {.done = done, .note = note, .depth = depth});
    }
    QStringList texts(const QDate &date = kToday)
    {
        QStringList out;
        for (const Item &it : day(date).items)
            out << QString(2 * it.depth, u' ') + it.text;
        return out;
    }
};

inline QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace ovrin::test
