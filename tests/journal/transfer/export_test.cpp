/*
 * Checks the CSV export at the database level. csvField turns single values into fields.
 * writeCsvFiles writes four files with CRLF lines and a header even when there are no rows. Only
 * live rows are exported, in the order shown. A folder that cannot be created makes writeCsvFiles
 * throw ExportError.
 */
#include "journal/transfer/export.h"

#include "core/json.h"
#include "journal/db/db.h"

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace ovrin;

namespace {

std::string fileText(const QString &path)
{
    // A missing file compares as "<missing>", so a failed expectation shows that the file is
    // absent rather than an empty string.
    return readFile(path).value_or("<missing>").toStdString();
}

} // namespace

TEST(Csv, FieldsFollowTheirValues)
{
    const struct
    {
        QVariant value;
        const char *text;
    } cases[] = {
        {QVariant(), ""},
        {QVariant::fromValue(nullptr), ""},
        {20.0, "20"},
        {57.5, "57.5"},
        {-3.0, "-3"},
        {0.1, "0.1"},
        {std::nan(""), ""},
        {std::numeric_limits<double>::infinity(), ""},
        {qlonglong(380), "380"},
        {QStringLiteral("plain"), "plain"},
        {QStringLiteral("a, b"), "\"a, b\""},
        {QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\""},
        {QStringLiteral("two\nlines"), "\"two\nlines\""},
        {QStringLiteral("cr\r"), "\"cr\r\""},
        {QStringLiteral(""), ""},
    };
    // The value's text goes into the failure message. NaN, infinity and null print as empty, and
    // whole doubles drop their ".0": 20.0 gives "20". Quotes are doubled inside a quoted field.
    for (const auto &c : cases)
        EXPECT_EQ(csvField(c.value).toStdString(), c.text) << c.value.toString().toStdString();
}

TEST(Csv, AnEmptyJournalGivesFourHeaderLines)
{
    QTemporaryDir tmp;
    auto db = Db::open(":memory:");
    const QString dir = QDir(tmp.path()).filePath("Ovrin 2025-01-06 CSV/nested");
    // The target is two levels deep inside the temporary folder, so writeCsvFiles must create the
    // missing folders itself.
    writeCsvFiles(*db, dir);
    EXPECT_EQ(fileText(dir + "/todos.csv"), "date,depth,text,done,note,id\r\n");
    EXPECT_EQ(fileText(dir + "/food.csv"), "date,meal,qty,name,kcal,protein,carbs,fat,fiber,id\r\n");
    EXPECT_EQ(fileText(dir + "/training.csv"), "date,text,id\r\n");
    EXPECT_EQ(fileText(dir + "/notes.csv"), "week,text\r\n");
}

TEST(Csv, LiveRowsInTheirOrder)
{
    QTemporaryDir tmp;
    auto db = Db::open(":memory:");
    db->put("items", {{"id", "B"}, {"date", "2025-01-06"}, {"sort", "V"}, {"depth", 1}, {"text", "milk, eggs"},
                      {"done", true}, {"note", false}});
    db->put("items", {{"id", "A"}, {"date", "2025-01-06"}, {"sort", "V"}, {"depth", 0}, {"text", "Shop"},
                      {"done", false}, {"note", true}});
    db->put("items", {{"id", "C"}, {"date", "2025-01-05"}, {"sort", "z"}, {"depth", 0}, {"text", "gone"},
                      {"done", false}, {"note", false}});
    db->deleteRow("items", "C");
    db->put("food", {{"id", "F1"}, {"date", "2025-01-06"}, {"meal", "Lunch"}, {"sort", "V"}, {"qty", "1"},
                     {"name", "Soup"}, {"kcal", 400}, {"protein", 20.0}, {"carbs", 57.5}, {"fat", QVariant()},
                     {"fiber", QVariant()}});
    db->put("food", {{"id", "F2"}, {"date", "2025-01-06"}, {"meal", "Lunch"}, {"sort", "W"}, {"qty", ""},
                     {"name", "Tea"}, {"kcal", QVariant()}, {"protein", QVariant()}, {"carbs", QVariant()},
                     {"fat", QVariant()}, {"fiber", QVariant()}});
    db->put("training", {{"id", "T1"}, {"date", "2025-01-07"}, {"sort", "V"}, {"text", "Squat 5x5"}});
    db->put("notes", {{"id", "2025-W02"}, {"text", "second \"week\""}});
    db->put("notes", {{"id", "2025-W01"}, {"text", ""}});
    // Neither of these appears in the output. The settings table has no CSV file, and notes.csv
    // leaves out 2025-W01 because its text is empty.
    db->put("settings", {{"id", "kcalGoal"}, {"value", "2200"}});

    writeCsvFiles(*db, tmp.path());
    const QDir dir(tmp.path());
    EXPECT_EQ(fileText(dir.filePath("todos.csv")), "date,depth,text,done,note,id\r\n"
                                                   "2025-01-06,0,Shop,0,1,A\r\n"
                                                   "2025-01-06,1,\"milk, eggs\",1,0,B\r\n");
    // Null nutrient columns stay empty. The double 20.0 prints as "20", and an empty qty gives an
    // empty field.
    EXPECT_EQ(fileText(dir.filePath("food.csv")), "date,meal,qty,name,kcal,protein,carbs,fat,fiber,id\r\n"
                                                  "2025-01-06,Lunch,1,Soup,400,20,57.5,,,F1\r\n"
                                                  "2025-01-06,Lunch,,Tea,,,,,,F2\r\n");
    EXPECT_EQ(fileText(dir.filePath("training.csv")), "date,text,id\r\n2025-01-07,Squat 5x5,T1\r\n");
    // Each note's id becomes its week column, and the quotes in its text are doubled inside a
    // quoted field.
    EXPECT_EQ(fileText(dir.filePath("notes.csv")), "week,text\r\n2025-W02,\"second \"\"week\"\"\"\r\n");
}

TEST(Csv, AFolderThatCannotBeMadeIsAnError)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(writeFileAtomic(QDir(tmp.path()).filePath("file"), "x"));
    auto db = Db::open(":memory:");
    // A plain file sits where a parent folder is needed, so the folder cannot be made and
    // writeCsvFiles throws ExportError.
    EXPECT_THROW(writeCsvFiles(*db, QDir(tmp.path()).filePath("file/sub")), ExportError);
}
