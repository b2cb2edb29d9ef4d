/*
 * Tests the journal import from the week files in a folder and its first-run wiring.
 * importWeekFiles walks a folder and hands each accepted week file's id and text to a callback,
 * and the tests check that a throwing callback leaves the database empty. firstRunImport records
 * the time of a finished decision under the meta key "imported" so it runs once per database.
 * legacyJournalDir picks or fills the older folder, Store runs an import hook on its first start,
 * and keysAfter hands out new sort keys. The helpers scope temporary folders, environment
 * variables and the Qt message handler to one test.
 */
#include "journal/transfer/import.h"

#include "core/answer_limits.h"
#include "core/clock.h"
#include "core/json.h"
#include "journal/db/db.h"
#include "journal/grammar/markdown.h"
#include "journal/rows/ids.h"
#include "journal/store/first_run.h"
#include "journal/store/store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using namespace ovrin;

namespace {

// Creates the parent folders before the atomic write; a failed ASSERT here returns only from this
// helper, and the calling test is marked failed and goes on.
void writeText(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(writeFileAtomic(path, bytes));
}

std::unique_ptr<Db> memoryDb()
{
    return Db::open(QStringLiteral(":memory:"));
}

// Keeps an environment variable set for the test's length.
class EnvVar
{
public:
    // Records whether the variable was set, and its old value, before changing it; a null QString
    // unsets the variable instead of setting it to empty.
    EnvVar(const char *name, const QString &value) : name(name), had(qEnvironmentVariableIsSet(name)), old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }
    // Restores exactly the earlier state, unsetting the variable if it had been absent, so later
    // tests see the environment unchanged.
    ~EnvVar()
    {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }

private:
    const char *name;
    bool had;
    QByteArray old;
};

// Global because qInstallMessageHandler takes a plain function pointer, which cannot capture a
// local list.
QStringList logged;

void capture(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    logged << msg;
}

// Sends messages to `logged` while it lives.
class CaptureMessages
{
public:
    // Remembers the handler it replaces and empties `logged`, so each instance counts only its own
    // messages.
    CaptureMessages() : previous(qInstallMessageHandler(capture)) { logged.clear(); }
    ~CaptureMessages() { qInstallMessageHandler(previous); }
    // Copying is deleted so the previous handler is put back by one destructor only.
    CaptureMessages(const CaptureMessages &) = delete;
    CaptureMessages &operator=(const CaptureMessages &) = delete;

private:
    QtMessageHandler previous;
};

// The weeks of the files importWeekFiles hands on, with the outline rows of each.
std::multiset<std::pair<std::string, std::string>> importedWeeks(Db &db, const QString &dir)
{
    std::multiset<std::pair<std::string, std::string>> seen;
    // A multiset keeps two files of the same week as two entries; each entry joins that file's
    // outline rows with commas, e.g. ("2024-W05", "Work,report").
    importWeekFiles(db, dir, [&](const WeekId &id, const QString &text) {
        QStringList rows;
        for (const Day &d : parseWeek(id, text).days)
            for (const Item &i : d.items)
                rows << i.text;
        seen.emplace(id.toString().toStdString(), rows.join(u',').toStdString());
    });
    return seen;
}

} // namespace

TEST(Import, ReadsWeekFilesAtAnyDepthAndSkipsTheRest)
{
    QTemporaryDir tmp;
    const QDir root(tmp.path());
    // Accepted: a prefix before the year and any depth of folders.
    writeText(root.filePath("a/foo2024-W05.md"), "# Week 5/52\n## 2024-01-29 Mon\n- [ ] one\n");
    writeText(root.filePath("b/deeper/2024-W05.md"), "## 2024-01-30 Tue\n### Food\neggs\n");
    // Rejected: the week number needs two digits.
    writeText(root.filePath("2024-W5.md"), "## 2024-01-29 Mon\n- ignored\n");
    // Rejected: the name must end in .md.
    writeText(root.filePath("2024-W06.md.txt"), "## 2024-02-05 Mon\n- ignored\n");
    // Skipped: its bytes are not valid text.
    writeText(root.filePath("2024-W07.md"), "## 2024-02-12 Mon\n- \xff\xfe broken\n");
    // Accepted, with the byte-order mark kept out of the text.
    writeText(root.filePath("2025-W01.md"), "\xef\xbb\xbf## Notes\nnew year\n");
    // A link back to the root must not make the walk read anything twice or loop.
    ASSERT_TRUE(QFile::link(tmp.path(), root.filePath("b/loop")));

    auto db = memoryDb();
    std::multiset<std::pair<std::string, std::string>> seen;
    // Joins the week text, item texts and food of each file into one string, so the first W05 file
    // gives "one" (its heading adds nothing) and the second gives "eggs" from its Food section.
    const int n = importWeekFiles(*db, tmp.path(), [&](const WeekId &id, const QString &text) {
        const Week w = parseWeek(id, text);
        QString what = w.text;
        for (const Day &d : w.days) {
            for (const Item &i : d.items)
                what += i.text;
            what += d.food;
        }
        seen.emplace(w.id.toString().toStdString(), what.toStdString());
    });
    // Three files are accepted: the two W05 files and 2025-W01.
    EXPECT_EQ(n, 3);
    const std::multiset<std::pair<std::string, std::string>> expected = {
        {"2024-W05", "one"}, {"2024-W05", "eggs"}, {"2025-W01", "new year"}};
    EXPECT_EQ(seen, expected);

    // A missing folder imports nothing, and the FAIL in the callback proves that the callback is
    // never called.
    EXPECT_EQ(importWeekFiles(*db, root.filePath("missing"), [](const WeekId &, const QString &) { FAIL(); }), 0);
}

TEST(Import, TheWalkNeverLeavesTheJournalFolder)
{
    QTemporaryDir journal, outside;
    const QDir root(journal.path()), away(outside.path());
    writeText(root.filePath("2024-W05.md"), "## 2024-01-29 Mon\n- [ ] mine\n");
    writeText(root.filePath("sub/2024-W06.md"), "## 2024-02-05 Mon\n- [ ] also mine\n");
    writeText(away.filePath("2024-W09.md"), "## 2024-02-26 Mon\n- [ ] private\n");
    writeText(away.filePath("deeper/2024-W10.md"), "## 2024-03-04 Mon\n- [ ] private too\n");
    // Links out of the folder, to a folder and to a file, one by a path that
    // only passes through the journal on its way out.
    ASSERT_TRUE(QFile::link(outside.path(), root.filePath("out")));
    // A file link whose target lies outside the folder.
    ASSERT_TRUE(QFile::link(away.filePath("2024-W09.md"), root.filePath("2024-W11.md")));
    // Its path text starts inside the journal, but it resolves through `out` to a folder outside
    // it.
    ASSERT_TRUE(QFile::link(root.filePath("sub/../out/deeper"), root.filePath("sub/through")));
    // Links inside it are followed once: the folder and file they name are read once.
    ASSERT_TRUE(QFile::link(root.filePath("sub"), root.filePath("again")));
    ASSERT_TRUE(QFile::link(root.filePath("2024-W05.md"), root.filePath("copy-2024-W05.md")));
    // A link from a subfolder back up to the root, which must not cause a second reading.
    ASSERT_TRUE(QFile::link(journal.path(), root.filePath("sub/up")));

    auto db = memoryDb();
    CaptureMessages messages;
    const std::multiset<std::pair<std::string, std::string>> expected = {{"2024-W05", "mine"},
                                                                          {"2024-W06", "also mine"}};
    EXPECT_EQ(importedWeeks(*db, journal.path()), expected);
    // One message for each of the three links that point out of the folder: out, 2024-W11.md and
    // sub/through.
    EXPECT_EQ(logged.filter("link out of").size(), 3) << logged.join('\n').toStdString();
}

TEST(Import, AWeekFileLargerThanTheLimitIsSkippedWithOneLogLine)
{
    QTemporaryDir journal;
    const QDir root(journal.path());
    const QByteArray head = "## Notes\n";
    // Exactly weekFileBytes bytes long, so it is still read.
    writeText(root.filePath("2024-W05.md"), head + QByteArray(limits::weekFileBytes - head.size(), 'x'));
    // One byte over the limit, so it is skipped.
    writeText(root.filePath("2024-W06.md"), head + QByteArray(limits::weekFileBytes - head.size() + 1, 'y'));

    auto db = memoryDb();
    CaptureMessages messages;
    std::set<std::string> weeks;
    const int n = importWeekFiles(*db, journal.path(), [&](const WeekId &id, const QString &text) {
        weeks.insert(id.toString().toStdString());
        // Every byte is ASCII, so the text has one character per byte and its length equals the
        // limit.
        EXPECT_EQ(text.size(), limits::weekFileBytes);
    });
    EXPECT_EQ(n, 1);
    EXPECT_EQ(weeks, std::set<std::string>{"2024-W05"});
    ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    // The single log line names the file that was skipped.
    EXPECT_TRUE(logged[0].contains(root.filePath("2024-W06.md"))) << logged[0].toStdString();
}

TEST(Import, AFailingWeekRollsTheWholeImportBack)
{
    QTemporaryDir tmp;
    // Empty files are still week files; each call writes one notes row.
    writeText(QDir(tmp.path()).filePath("2024-W01.md"), "");
    writeText(QDir(tmp.path()).filePath("2024-W02.md"), "");
    auto db = memoryDb();
    int calls = 0;
    EXPECT_THROW(importWeekFiles(*db, tmp.path(),
                                 [&](const WeekId &id, const QString &) {
                                     // The first week's row is written before the second call
                                     // throws.
                                     db->put("notes", {{"id", id.toString()}, {"text", "x"}});
                                     if (++calls == 2)
                                         throw std::runtime_error("disk full");
                                 }),
                 std::runtime_error);
    // The first week's row is gone as well, so every write of the import is undone together, and
    // the exception still reaches the caller.
    EXPECT_TRUE(db->empty());
}

TEST(Import, FirstRunDecisionIsMadeOncePerDatabase)
{
    ManualClock clock(QDateTime(QDate(2025, 1, 6), QTime(9, 30, 5, 120)));
    int imports = 0;
    auto import = [&](const QString &dir) {
        EXPECT_EQ(dir, "journal");
        ++imports;
    };

    auto fresh = memoryDb();
    firstRunImport(*fresh, "journal", import, clock);
    EXPECT_EQ(imports, 1);
    // The clock's time, stored with milliseconds: 09:30:05.120 becomes "2025-01-06T09:30:05.120".
    EXPECT_EQ(fresh->meta("imported"), "2025-01-06T09:30:05.120");
    firstRunImport(*fresh, "journal", import, clock);
    EXPECT_EQ(imports, 1);

    // Rows restored from elsewhere, even only their tombstones, are never imported into.
    auto tombstones = memoryDb();
    tombstones->put("training", {{"id", "t1"}, {"date", "2025-01-06"}, {"sort", "V"}, {"text", "Run"}});
    tombstones->deleteRow("training", "t1");
    firstRunImport(*tombstones, "journal", import, clock);
    EXPECT_EQ(imports, 1);
    // The decision not to import is still recorded, so it is not taken again.
    EXPECT_TRUE(tombstones->meta("imported"));

    // A failed import leaves no record, so the next start tries again; start-up goes on.
    auto failing = memoryDb();
    // The exception is swallowed so start-up goes on, and the time is not recorded.
    EXPECT_NO_THROW(firstRunImport(
        *failing, "journal", [](const QString &) { throw std::runtime_error("locked"); }, clock));
    EXPECT_FALSE(failing->meta("imported"));
    firstRunImport(*failing, "journal", import, clock);
    // The second call retries and runs the import, so the count goes from 1 to 2.
    EXPECT_EQ(imports, 2);
}

TEST(Import, LegacyFolderIsFilledFromItsOlderName)
{
    QTemporaryDir home;
    const QDir docs(QDir(home.path()).filePath("Documents"));
    writeText(docs.filePath("Pendrel/2024/2024-W05.md"), "week five");
    writeText(docs.filePath("Pendrel/top.md"), "top");

    // Unsetting the data-folder variable makes the lookup fall back to the folder under HOME.
    const EnvVar noDataDir("PENDREL_DIR", QString());
    const EnvVar homeVar("HOME", home.path());
    // Copies the older folder under its new name, keeping the subfolders, and returns the new
    // path.
    const QString dir = legacyJournalDir();
    EXPECT_EQ(dir, docs.filePath("Pendrel-quillet-poc"));
    EXPECT_EQ(readFile(QDir(dir).filePath("2024/2024-W05.md")), QByteArray("week five"));
    EXPECT_EQ(readFile(QDir(dir).filePath("top.md")), QByteArray("top"));

    // Once the folder exists it is left as it is.
    writeText(docs.filePath("Pendrel/later.md"), "later");
    // The folder already exists, so nothing is copied again.
    EXPECT_EQ(legacyJournalDir(), dir);
    EXPECT_FALSE(QFileInfo::exists(QDir(dir).filePath("later.md")));

    // When the variable is set, its value is returned as it is.
    const EnvVar dataDir("PENDREL_DIR", "/data/here");
    EXPECT_EQ(legacyJournalDir(), "/data/here");
}

TEST(Import, TheCopyFromTheOlderFolderTakesNothingFromOutsideIt)
{
    QTemporaryDir home, outside;
    const QDir docs(QDir(home.path()).filePath("Documents"));
    writeText(docs.filePath("Pendrel/2024/2024-W05.md"), "week five");
    writeText(QDir(outside.path()).filePath("secret.txt"), "private");
    // A link to a folder outside, and a file link to a file outside; neither may be copied.
    ASSERT_TRUE(QFile::link(outside.path(), docs.filePath("Pendrel/private")));
    ASSERT_TRUE(QFile::link(QDir(outside.path()).filePath("secret.txt"), docs.filePath("Pendrel/2024/note.md")));
    // A link inside the older folder, to its 2024 subfolder.
    ASSERT_TRUE(QFile::link(docs.filePath("Pendrel/2024"), docs.filePath("Pendrel/alias")));

    const EnvVar noDataDir("PENDREL_DIR", QString());
    const EnvVar homeVar("HOME", home.path());
    CaptureMessages messages;
    const QDir copied(legacyJournalDir());
    QStringList files;
    // Hidden and System widen the listing, so no stray copied entry escapes the count.
    QDirIterator it(copied.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << copied.relativeFilePath(it.next());
    // The linked folder inside is copied once, under one of its two names.
    ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
    EXPECT_TRUE(files[0] == "2024/2024-W05.md" || files[0] == "alias/2024-W05.md") << files[0].toStdString();
    EXPECT_EQ(readFile(copied.filePath(files[0])), QByteArray("week five"));
}

TEST(Import, FirstStartImportsTheLegacyJournalIntoTheStore)
{
    QTemporaryDir data, journal;
    const QDir root(journal.path());
    // The prefix and the 2024 subfolder are both accepted, as in the walk above.
    writeText(root.filePath("2024/foo2024-W05.md"), "# Week 5/52\n\n## Notes\nplans\n\n"
                                                     "## 2024-01-29 Mon\n- Work\n  - [x] report\n\n"
                                                     "### Training\nSquat 5x5  \n\nRun 5k\n\n"
                                                     "### Food\ntea\nBreakfast: 2 eggs 150kcal, toast\n");
    writeText(root.filePath("2024-W5.md"), "## 2024-01-29 Mon\n- [ ] ignored\n");
    ManualClock clock(QDateTime(QDate(2025, 1, 6), QTime(8, 0)));
    const auto hook = [](Store &store, const QString &dir) { importMarkdown(store, dir); };
    {
        Store store(data.path(), journal.path(), hook, clock);
        EXPECT_EQ(store.weeks(), QList<WeekId>{WeekId(2024, 5)});
        const Week &w = store.week(WeekId(2024, 5));
        EXPECT_EQ(w.text, "plans");
        ASSERT_EQ(w.days[0].items.size(), 2);
        // "- Work" has no checkbox, so it becomes a note.
        EXPECT_TRUE(w.days[0].items[0].note);
        EXPECT_TRUE(w.days[0].items[1].done);
        EXPECT_EQ(w.days[0].items[1].depth, 1);
        // The trailing spaces after "Squat 5x5" and the blank line between the two lines are both
        // dropped.
        EXPECT_EQ(w.days[0].training, "Squat 5x5\nRun 5k");
        // The meal line is split at the colon and the commas: "Breakfast: 2 eggs 150kcal, toast"
        // becomes "Breakfast", "2 eggs 150kcal" and "toast".
        EXPECT_EQ(w.days[0].food, "tea\nBreakfast\n2 eggs 150kcal\ntoast");
        // New rows, dirty so the first sync pushes them.
        EXPECT_EQ(store.db().database().query("SELECT id FROM items WHERE dirty = 0").size(), 0);
    }
    // Added after the first store has closed; the second store on the same data folder does not
    // import again, so W06 stays out.
    writeText(root.filePath("2024-W06.md"), "## 2024-02-05 Mon\n- [ ] late\n");
    Store again(data.path(), journal.path(), hook, clock);
    EXPECT_EQ(again.weeks(), QList<WeekId>{WeekId(2024, 5)});
}

TEST(Import, TwoFilesOfOneWeekKeepTheirOutlinesApart)
{
    QTemporaryDir data, journal;
    const QDir root(journal.path());
    writeText(root.filePath("a/2024-W05.md"), "## 2024-01-29 Mon\n- Work\n  - [ ] report\n  - [ ] mail\n");
    writeText(root.filePath("b/2024-W05.md"), "## 2024-01-29 Mon\n- Home\n  - [ ] call\n  - [ ] shop\n");
    ManualClock clock(QDateTime(QDate(2025, 1, 6), QTime(8, 0)));
    Store store(data.path(), journal.path(), [](Store &s, const QString &dir) { importMarkdown(s, dir); }, clock);

    QStringList texts;
    for (const Item &item : store.day(QDate(2024, 1, 29)).items)
        texts << item.text;
    // Either file may come first, but each keeps its rows together and in order.
    const QStringList work = {"Work", "report", "mail"}, home = {"Home", "call", "shop"};
    // Both files give rows for the same Monday, and neither file's rows interleave with the
    // other's.
    EXPECT_TRUE(texts == work + home || texts == home + work) << texts.join(", ").toStdString();
}

TEST(Import, NewKeysFollowTheUsableKeysOfTheDay)
{
    // Pulled keys outside the digits count as missing instead of failing the import.
    const QList<QStringList> cases = {
        {},
        {QStringLiteral("V"), QStringLiteral("a~")},
        {QStringLiteral("x"), QStringLiteral("\u00e9")},
        {QStringLiteral("V0")},
        {QString(), QStringLiteral("G")},
        {QStringLiteral("zz"), QStringLiteral("~"), QStringLiteral("z z")},
    };
    for (const QStringList &stored : cases) {
        SCOPED_TRACE(stored.join(u'|').toStdString());
        auto db = memoryDb();
        QString highest;
        for (const QString &sort : stored) {
            db->put(QStringLiteral("training"),
                    {{"id", ulid()}, {"date", "2025-01-08"}, {"sort", sort}, {"text", "run"}});
            // `highest` is the greatest stored key that usableKey accepts, and stays empty when it
            // accepts none.
            if (usableKey(sort))
                highest = std::max(highest, sort);
        }
        QList<QString> keys;
        // Three new keys, all above `highest`, strictly increasing and all usable.
        ASSERT_NO_THROW(keys = keysAfter(*db, QStringLiteral("training"), QStringLiteral("2025-01-08"), 3));
        ASSERT_EQ(keys.size(), 3);
        EXPECT_GT(keys[0], highest);
        EXPECT_LT(keys[0], keys[1]);
        EXPECT_LT(keys[1], keys[2]);
        for (const QString &k : keys)
            EXPECT_TRUE(usableKey(k)) << k.toStdString();
    }
}

TEST(Import, JournalsImportedOnTwoComputersStayApartInOneDay)
{
    const QDate monday(2024, 1, 29);
    ManualClock clock(QDateTime(QDate(2025, 1, 6), QTime(8, 0)));
    const auto hook = [](Store &s, const QString &dir) { importMarkdown(s, dir); };
    QTemporaryDir desk, deskJournal, laptop, laptopJournal;
    writeText(QDir(deskJournal.path()).filePath("2024-W05.md"),
              "## 2024-01-29 Mon\n- Work\n  - [ ] report\n  - [ ] mail\n### Training\nrun\nbike\n");
    writeText(QDir(laptopJournal.path()).filePath("2024-W05.md"),
              "## 2024-01-29 Mon\n- Home\n  - [ ] call\n  - [ ] shop\n### Training\nswim\nrow\n");
    Store a(desk.path(), deskJournal.path(), hook, clock);
    Store b(laptop.path(), laptopJournal.path(), hook, clock);
    // The laptop's day holds Home, call and shop.
    ASSERT_EQ(b.day(monday).items.size(), 3);

    // The desk pulls what the laptop imported.
    std::vector<Json> rows;
    // Every row of both tables is read from the laptop and converted by Db::wireRow into the form
    // that pull takes.
    for (const QString table : {"items", "training"})
        for (const QVariant &row : b.db().database().query(QStringLiteral("SELECT * FROM ") + table))
            rows.push_back(Db::wireRow(table, row.toMap()));
    a.db().pull(rows);
    // The day is read only after Store::kSettleMs has passed on the manual clock.
    clock.advance(Store::kSettleMs);

    QStringList texts;
    QList<int> depths;
    for (const Item &item : a.day(monday).items) {
        texts << item.text;
        depths << item.depth;
    }
    const QStringList work = {"Work", "report", "mail"}, home = {"Home", "call", "shop"};
    EXPECT_TRUE(texts == work + home || texts == home + work) << texts.join(", ").toStdString();
    // Each outline keeps its own depths: a parent at 0 followed by its two children at 1.
    EXPECT_EQ(depths, (QList<int>{0, 1, 1, 0, 1, 1}));
    const QString training = a.day(monday).training;
    // The training lines stay grouped by the computer that imported them.
    EXPECT_TRUE(training == "run\nbike\nswim\nrow" || training == "swim\nrow\nrun\nbike") << training.toStdString();

    // Sample days are written the same way.
    QList<QString> keys[2];
    for (QList<QString> &k : keys) {
        auto db = memoryDb();
        db->put(QStringLiteral("training"), {{"id", "t1"}, {"date", "2025-01-08"}, {"sort", "V"}, {"text", "run"}});
        k = keysAfter(*db, QStringLiteral("training"), QStringLiteral("2025-01-08"), 3);
    }
    // Two databases with the same stored key "V" give key ranges that do not interleave, with one
    // range wholly below the other.
    EXPECT_TRUE(keys[0].last() < keys[1].first() || keys[1].last() < keys[0].first())
        << keys[0].join(u' ').toStdString() << " / " << keys[1].join(u' ').toStdString();
}
