/*
 * Exports a journal held in memory through the store: Markdown by week, and CSV. Weeks come from
 * both saved and pending edits. The returned count and the files on disk show which weeks are
 * written and which are left out.
 */
#include "journal/transfer/export.h"

#include "core/json.h"
#include "journal/grammar/markdown.h"
#include "journal/store/store.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

struct Fixture
{
    ManualClock clock{QDateTime(QDate(2025, 1, 15), QTime(9, 0))};
    Store store{QString(), QString(), {}, clock};
    QTemporaryDir tmp;
    QString out(const QString &name) const { return QDir(tmp.path()).filePath(name); }
};

} // namespace

TEST(ExportMarkdown, AnEmptyJournalCreatesNothing)
{
    Fixture f;
    EXPECT_EQ(exportMarkdown(f.store, f.out("Ovrin 2025-01-15")), 0);
    EXPECT_FALSE(QFileInfo::exists(f.out("Ovrin 2025-01-15")));
}

TEST(ExportMarkdown, WeeksGoToTheFolderOfTheirMondaysYearWithPendingEdits)
{
    Fixture f;
    // The week of Monday 30 December 2024 ends in January 2025.
    f.store.day(QDate(2025, 1, 2)).items.append(Item("New year", {}));
    f.store.changed(WeekId(2024, 53));
    f.store.week(WeekId(2025, 2)).text = "second week";
    f.store.changed(WeekId(2025, 2));
    // A cleared note alone does not make a week worth exporting.
    f.store.week(WeekId(2025, 3)).text = "soon gone";
    f.store.changed(WeekId(2025, 3));
    f.store.save();
    // Saving an empty note over the earlier text leaves week 3 with nothing to write, so it has no
    // file and the count stays at 2.
    f.store.week(WeekId(2025, 3)).text = "";
    f.store.changed(WeekId(2025, 3));
    f.store.save();
    // Typed just now, not yet saved.
    f.store.day(QDate(2025, 1, 14)).training = "Run 5k";
    // The training text is only marked as typed and never saved, yet it shows up in both the
    // Markdown and the CSV, so export reads pending edits.
    f.store.typed(WeekId(2025, 2));

    const QString dir = f.out("Ovrin 2025-01-15");
    // Two weeks: 2024-W53, which holds 2 January, and 2025-W02. The empty week 3 adds nothing.
    EXPECT_EQ(exportMarkdown(f.store, dir), 2);
    EXPECT_EQ(readFile(dir + "/2024/2024-W53.md"), formatWeek(f.store.week(WeekId(2024, 53))).toUtf8());
    EXPECT_EQ(readFile(dir + "/2025/2025-W02.md"),
              QByteArray("# Week 2/52\n\n## Notes\nsecond week\n\n## 2025-01-14 Tue\n### Training\nRun 5k\n"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/2025/2025-W03.md"));

    exportCsv(f.store, f.out("csv"));
    EXPECT_TRUE(readFile(f.out("csv/training.csv")).value().startsWith("date,text,id\r\n2025-01-14,Run 5k,"));
    EXPECT_EQ(readFile(f.out("csv/notes.csv")), QByteArray("week,text\r\n2025-W02,second week\r\n"));
}
