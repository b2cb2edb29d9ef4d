// POST /v1/import with the four files the app's CSV export writes.

#include "journal/db/db.h"
#include "journal/transfer/export.h"
#include "server_testing.h"

#include <QDir>
#include <QFile>

using namespace ovrin;
using namespace ovrin::test;

namespace {

// Fixture for the import endpoint. exported() builds real CSV text through the app's own exporter,
// import() posts it, and counts() and find() shape what the tests compare against.
class ImportApi : public ServerTest
{
protected:
    // The export of a small journal, as the app writes it.
    QMap<QString, QString> exported()
    {
        // The rows cover awkward CSV cases: a comma and quotes in one text, a newline in another,
        // a null fat value, and a note whose id is a week rather than a generated id.
        const QString folder = dir.filePath(QStringLiteral("export"));
        auto db = Db::open(dir.filePath(QStringLiteral("journal.db")));
        const QString day = QStringLiteral("2025-01-08");
        db->put(QStringLiteral("items"), {{"id", "01JA"}, {"date", day}, {"sort", "V"}, {"depth", 0},
                                          {"text", "buy milk, \"oat\""}, {"done", 1}, {"note", 0}});
        db->put(QStringLiteral("items"), {{"id", "01JB"}, {"date", day}, {"sort", "l"}, {"depth", 1},
                                          {"text", "two\nlines"}, {"done", 0}, {"note", 1}});
        db->put(QStringLiteral("food"), {{"id", "01FA"}, {"date", day}, {"meal", "Breakfast"}, {"sort", "V"}, {"qty", "1"},
                                         {"name", "porridge"}, {"kcal", 350}, {"protein", 12.0}, {"carbs", 57.5},
                                         {"fat", QVariant()}, {"fiber", 8.0}});
        db->put(QStringLiteral("training"), {{"id", "01TA"}, {"date", day}, {"sort", "V"}, {"text", "run 5 km"}});
        db->put(QStringLiteral("notes"), {{"id", "2025-W02"}, {"text", "a good week"}});
        // The loop reads back the four file names. It uses EXPECT_TRUE rather than ASSERT_TRUE
        // because gtest's ASSERT macros only compile in functions that return void.
        writeCsvFiles(*db, folder);
        QMap<QString, QString> files;
        for (const char *name : {"todos.csv", "food.csv", "training.csv", "notes.csv"}) {
            QFile f(QDir(folder).filePath(QLatin1String(name)));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            files.insert(QLatin1String(name), QString::fromUtf8(f.readAll()));
        }
        return files;
    }
    Answer import(const QByteArray &token, const QMap<QString, QString> &files, bool dryRun)
    {
        // Each file becomes one {name, csv} object in the body's files array. dry_run=1 asks the
        // server to check and count without storing, as the first test confirms through
        // everything().
        Json list = Json::array();
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            list.push_back(Json{{"name", it.key().toStdString()}, {"csv", it.value().toStdString()}});
        return call("POST", dryRun ? QStringLiteral("/v1/import?dry_run=1") : QStringLiteral("/v1/import"), token,
                    dumpJson(Json{{"files", list}}));
    }
    static Json counts(int todos, int food, int training, int notes)
    {
        return Json{{"todos", todos}, {"food", food}, {"training", training}, {"notes", notes}};
    }
    // A linear search by id. The pointer it returns points into rows, so it is only usable while
    // that vector lives.
    static const Json *find(const std::vector<Json> &rows, const char *id)
    {
        for (const Json &r : rows)
            if (r["id"] == id)
                return &r;
        return nullptr;
    }
};

TEST_P(ImportApi, AnExportComesBackAddedThenReplaced)
{
    const QByteArray token = device(account(QStringLiteral("me@example.com")));
    // A row already there on that day: new rows go after it.
    ASSERT_EQ(push(token, Json::array({[] {
                  // A row with sort "z", pushed before the import, shows where imported rows are
                  // placed relative to existing ones.
                  Json r = itemRow("01JZ", stamp(1), "already there");
                  r["sort"] = "z";
                  return r;
              }()})).status,
              200);
    const QMap<QString, QString> files = exported();

    const Answer dry = import(token, files, true);
    ASSERT_EQ(dry.status, 200) << dry.body.constData();
    EXPECT_EQ(dry.json()["ok"], true);
    EXPECT_EQ(dry.json()["errors"], Json::array());
    EXPECT_EQ(dry.json()["added"], counts(2, 1, 1, 1));
    EXPECT_EQ(dry.json()["replaced"], counts(0, 0, 0, 0));
    EXPECT_EQ(everything(token).size(), 1u);

    const Answer real = import(token, files, false);
    ASSERT_EQ(real.status, 200);
    EXPECT_EQ(real.json()["added"], counts(2, 1, 1, 1));
    const std::vector<Json> rows = everything(token);
    // Six rows: the one pushed earlier plus the five imported.
    ASSERT_EQ(rows.size(), 6u);
    const Json &milk = *find(rows, "01JA");
    EXPECT_EQ(milk["text"], "buy milk, \"oat\"");
    EXPECT_EQ(milk["done"], 1);
    EXPECT_EQ(milk["date"], "2025-01-08");
    EXPECT_EQ((*find(rows, "01JB"))["text"], "two\nlines");
    // The export wrote sorts "V" and "l", but the import gives new keys. Milk lands after the
    // existing "z", and 01JB lands after milk, which keeps the export's order.
    EXPECT_GT(milk["sort"].get<std::string>(), std::string("z"));
    EXPECT_LT(milk["sort"].get<std::string>(), (*find(rows, "01JB"))["sort"].get<std::string>());
    const Json &porridge = *find(rows, "01FA");
    EXPECT_EQ(porridge["kcal"], 350);
    EXPECT_EQ(porridge["protein"], 12.0);
    EXPECT_EQ(porridge["carbs"], 57.5);
    // The empty fat field comes back as JSON null, not as 0.
    EXPECT_TRUE(porridge["fat"].is_null());
    EXPECT_EQ((*find(rows, "2025-W02"))["text"], "a good week");
    // The note keeps its week id as its row id and is stored in the notes table.
    EXPECT_EQ((*find(rows, "2025-W02"))["table"], "notes");

    // Again, with one line changed: the same rows are replaced, in their places.
    QMap<QString, QString> changed = files;
    // Only the training text changes, yet the import below reports all five rows as replaced, not
    // just the edited one.
    changed[QStringLiteral("training.csv")].replace(QStringLiteral("run 5 km"), QStringLiteral("run 10 km"));
    const Answer again = import(token, changed, false);
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.json()["added"], counts(0, 0, 0, 0));
    EXPECT_EQ(again.json()["replaced"], counts(2, 1, 1, 1));
    const std::vector<Json> after = everything(token);
    ASSERT_EQ(after.size(), 6u);
    EXPECT_EQ((*find(after, "01TA"))["text"], "run 10 km");
    // A replaced row keeps its sort key. Its hlc grows, so the replacement is newer than the row
    // it overwrote.
    EXPECT_EQ((*find(after, "01JA"))["sort"], milk["sort"]);
    EXPECT_GT((*find(after, "01JA"))["hlc"].get<std::string>(), milk["hlc"].get<std::string>());
}

TEST_P(ImportApi, ALineThatCannotBeReadRefusesTheWholeImport)
{
    const QByteArray token = device(account(QStringLiteral("me@example.com")));
    const QMap<QString, QString> files = exported();
    // Each case swaps one bad file into an otherwise valid export (or adds one under a new name);
    // what is only the trace label, and says is a fragment that the first error message must
    // contain.
    struct Case
    {
        const char *what;
        QString file;
        QString csv;
        const char *says;
    };
    const QString todos = files[QStringLiteral("todos.csv")];
    const Case cases[] = {
        {"a file of another name", QStringLiteral("diary.csv"), QStringLiteral("a\r\n"), "diary.csv isn't one of"},
        {"a date that is no day", QStringLiteral("todos.csv"), QString(todos).replace(QStringLiteral("2025-01-08"), QStringLiteral("2025-13-08")),
         "todos.csv, line 2: date isn't valid."},
        {"a missing column", QStringLiteral("training.csv"), QStringLiteral("date,id\r\n2025-01-08,x\r\n"),
         "training.csv: the column text is missing."},
        {"an unknown column", QStringLiteral("notes.csv"), QStringLiteral("week,text,mood\r\n"), "mood isn't a column"},
        {"a quote that never ends", QStringLiteral("training.csv"), QStringLiteral("date,text,id\r\n2025-01-08,\"run,x\r\n"),
         "training.csv, line 2: a quoted field doesn't end."},
        {"an id twice", QStringLiteral("training.csv"), QStringLiteral("date,text,id\r\n2025-01-08,a,X\r\n2025-01-09,b,X\r\n"),
         "training.csv, line 3: this id is on an earlier line too."},
        {"kcal as words", QStringLiteral("food.csv"),
         QStringLiteral("date,meal,qty,name,kcal,protein,carbs,fat,fiber,id\r\n2025-01-08,,,egg,lots,,,,,\r\n"), "kcal isn't valid"},
        {"a week that is no week", QStringLiteral("notes.csv"), QStringLiteral("week,text\r\n2025-W54,x\r\n"), "week isn't valid"},
        {"too few fields", QStringLiteral("training.csv"), QStringLiteral("date,text,id\r\n2025-01-08\r\n"), "don't match the header"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QMap<QString, QString> bad = files;
        bad.insert(c.file, c.csv);
        // Dry and real runs must both refuse with 400 and the same kind of message, so a dry run
        // predicts the real outcome.
        for (bool dryRun : {true, false}) {
            const Answer a = import(token, bad, dryRun);
            EXPECT_EQ(a.status, 400);
            EXPECT_EQ(a.json()["ok"], false);
            ASSERT_FALSE(a.json()["errors"].empty());
            EXPECT_TRUE(QString::fromStdString(a.json()["errors"][0].get<std::string>()).contains(QLatin1String(c.says)))
                << a.json()["errors"][0];
        }
        // After the real run nothing is stored at all. One bad file stops the other, valid files
        // from being imported too.
        EXPECT_TRUE(everything(token).empty());
    }
    // Lines the export would write without an id get one.
    const Answer noIds = import(token, {{QStringLiteral("training.csv"), QStringLiteral("date,text\r\n2025-01-08,swim\r\n")}}, false);
    // A file with no id column is accepted, unlike the missing text column above.
    EXPECT_EQ(noIds.status, 200);
    const std::vector<Json> rows = everything(token);
    ASSERT_EQ(rows.size(), 1u);
    // The server generates a 26-character id for the row.
    EXPECT_EQ(rows[0]["id"].get<std::string>().size(), 26u);
}

OVRIN_SERVER_SUITE(ImportApi);

} // namespace
