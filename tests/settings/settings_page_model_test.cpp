/*
 * Tests the settings page's helpers: goal-digit cleaning, the debounced saver, journal export, and
 * removal of sample days. The fixtures use a ManualClock fixed on a morning in March 2025, a
 * temporary folder, and a Store in it. Locale tests switch the language with setL10n and set
 * English back before checking, so a failed check cannot leave a later test in German.
 */
#include "settings/settings_page_model.h"

#include "core/clock.h"
#include "journal/sample/demo.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "l10n/l10n.h"
#include "platform/secret_store.h"
#include "support/printers.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ovrin {
namespace {

TEST(GoalDigits, KeepsOnlyDigits)
{
    struct Case
    {
        const char *typed;
        const char *text;
        bool changed;
        int value;
    };
    const Case cases[] = {
        {"2a5b0", "250", true, 250}, {"2200", "2200", false, 2200}, {"", "", false, 0},
        {"kcal", "", true, 0},       {"1 400", "1400", true, 1400}, {"٣4", "4", true, 4}, // other scripts' digits are not \d
        {"99999999999", "99999999999", false, 0},                                      // does not parse
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const GoalDigits d = cleanGoalDigits(QString::fromUtf8(c.typed));
        EXPECT_EQ(d.text, QString::fromUtf8(c.text));
        EXPECT_EQ(d.changed, c.changed);
        EXPECT_EQ(d.value, c.value);
    }
    // A goal of zero is shown as an empty field.
    EXPECT_EQ(goalText(0), QString());
    EXPECT_EQ(goalText(140), QStringLiteral("140"));
}

struct SaveFixture : ::testing::Test
{
    QTemporaryDir dir;
    MemorySecretStore secrets;
    ManualClock clock{QDateTime(QDate(2025, 3, 7), QTime(9, 0))};
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath("settings.json"), &secrets);
    // Counts the changed signals, one for each write of the settings.
    QSignalSpy saves{settings.get(), &Notifier::changed};
};

TEST_F(SaveFixture, QuickKeystrokesWriteOnce500msAfterTheLast)
{
    // Each soon() restarts a 500 ms wait. The last call is at t=400 and the loop ends at t=500, so
    // +399 reaches 899 with no write and +1 reaches 900, when the single write happens.
    DebouncedSave saver(*settings, clock);
    for (int i = 0; i < 5; ++i) {
        settings->kcalGoal = 2000 + i;
        saver.soon();
        clock.advance(100);
    }
    EXPECT_EQ(saves.count(), 0);
    clock.advance(399);
    EXPECT_EQ(saves.count(), 0);
    clock.advance(1);
    EXPECT_EQ(saves.count(), 1);
    // A fresh read of the file holds 2004, the value from the last keystroke.
    EXPECT_EQ(Settings::at(settings->path, &secrets)->kcalGoal, 2004);
    clock.advance(5000);
    EXPECT_EQ(saves.count(), 1);
}

TEST_F(SaveFixture, LeavingEarlyWritesAtOnce)
{
    {
        DebouncedSave saver(*settings, clock);
        settings->proteinGoal = 150;
        saver.soon();
        clock.advance(200);
    }
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(Settings::at(settings->path, &secrets)->proteinGoal, 150);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

struct StoreFixture : ::testing::Test
{
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2025, 3, 7), QTime(9, 0))};
    Store store{QString(), dir.filePath("journal"), {}, clock};
};

TEST_F(StoreFixture, CsvExportGoesIntoADatedFolder)
{
    // The true flag asks for CSV, which adds " CSV" to the dated folder name; the four files land
    // inside it.
    const ExportResult r = exportJournal(store, dir.path(), QDate(2025, 3, 7), true);
    const QString target = QDir::toNativeSeparators(dir.filePath("Ovrin 2025-03-07 CSV"));
    ASSERT_EQ(r.target, target);
    EXPECT_EQ(r.message, QStringLiteral("Exported to ") + target);
    for (const char *f : {"todos.csv", "food.csv", "training.csv", "notes.csv"})
        EXPECT_TRUE(QFile::exists(QDir(target).filePath(f))) << f;
    EXPECT_EQ(exportFolderName(QDate(2025, 3, 7), false), QStringLiteral("Ovrin 2025-03-07"));
}

// The reason is the catalog's sentence in the person's language, not the
// export's own English words for the log.
TEST_F(StoreFixture, FailedExportSaysWhyInTheCurrentLanguage)
{
    // A plain file takes the place where the export would create its folder, which makes the
    // export fail.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = QDir::toNativeSeparators(blocker.fileName());
    struct Case
    {
        const char *language;
        QString message;
    };
    const Case cases[] = {
        {"en", "Couldn't export: There is a file at " + path + " where Ovrin needs a folder."},
        {"de", "Export fehlgeschlagen: Unter " + path + " liegt eine Datei, wo Ovrin einen Ordner braucht."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        setL10n(lookupAppLocalizations(Locale{QString::fromLatin1(c.language), {}, {}}));
        const ExportResult r = exportJournal(store, blocker.fileName(), QDate(2025, 3, 7), true);
        setL10n(lookupAppLocalizations(Locale{QStringLiteral("en"), {}, {}}));
        // A failed export returns no target, only the message.
        EXPECT_FALSE(r.target);
        EXPECT_EQ(r.message, c.message);
    }
}

TEST_F(StoreFixture, SampleDaysThatCannotGoSayWhyInTheCurrentLanguage)
{
    Demo::add(store, {.food = true, .training = true, .todos = true}, 2200, clock);
    // query_only makes the database refuse writes, so removing the sample days fails.
    store.db().database().exec(QStringLiteral("PRAGMA query_only = ON"));
    setL10n(lookupAppLocalizations(Locale{QStringLiteral("de"), {}, {}}));
    DemoRemoval row;
    // The first tap only asks; the second tries to remove and returns the reason.
    row.tapDelete(store);
    const std::optional<QString> said = row.tapDelete(store);
    setL10n(lookupAppLocalizations(Locale{QStringLiteral("en"), {}, {}}));
    EXPECT_EQ(said, QStringLiteral("Ovrin darf nicht in die Datei oder ihren Ordner schreiben."));
    EXPECT_FALSE(row.confirming()) << "the row is back, to try again";
    // Writes are allowed again, and the sample days are shown to have survived the failed attempt.
    store.db().database().exec(QStringLiteral("PRAGMA query_only = OFF"));
    EXPECT_TRUE(Demo::present(store));
}

TEST_F(StoreFixture, SampleDaysGoOnTheSecondTapOnly)
{
    Demo::add(store, {.food = true, .training = true, .todos = true}, 2200, clock);
    ASSERT_TRUE(Demo::present(store));
    DemoRemoval row;
    // The first tap returns no message and only enters the asking state.
    EXPECT_FALSE(row.tapDelete(store));
    EXPECT_TRUE(row.confirming());
    row.keep();
    EXPECT_FALSE(row.confirming());
    EXPECT_TRUE(Demo::present(store));
    row.tapDelete(store);
    // A second tap after asking removes the days and returns no message.
    EXPECT_FALSE(row.tapDelete(store));
    EXPECT_FALSE(row.confirming());
    EXPECT_FALSE(Demo::present(store));
}

} // namespace
} // namespace ovrin
