#include "pages/quick_drafts.h"

#include "core/answer_limits.h"
#include "core/json.h"
#include "journal/settings.h"
#include "platform/secret_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

QStringList logged;
void capture(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    logged << msg;
}

struct Drafts : ::testing::Test
{
    QTemporaryDir dir;
    MemorySecretStore secrets;
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath("Pendrel/settings.json"), &secrets);
    QString folder = dir.filePath("Pendrel");
    QString file = dir.filePath("Pendrel/drafts.json");
    const QDate monday{2025, 6, 9}, tuesday{2025, 6, 10}, wednesday{2025, 6, 11};

    void SetUp() override { settings->save(); }
    // Puts a file where the folder was, keeping the folder aside; and back.
    void block() { ASSERT_TRUE(QDir().rename(folder, folder + ".aside") && writeFileAtomic(folder, "")); }
    void unblock() { ASSERT_TRUE(QFile::remove(folder) && QDir().rename(folder + ".aside", folder)); }
};

} // namespace

TEST_F(Drafts, DraftsThatCannotBeWrittenStayForTheRunAndTheSettingsSayWhy)
{
    block();
    QuickDrafts(*settings, "food").put(monday, "Apple 95kcal");
    QuickDrafts(*settings, "training").put(tuesday, "Squat 10 10");
    ASSERT_TRUE(settings->draftsFailure());
    EXPECT_EQ(settings->draftsFailure()->kind, FileFailure::Kind::notAFolder);

    // Pages made anew, as after a change of page or day, find what was left.
    QuickDrafts food(*settings, "food");
    EXPECT_EQ(food.get(monday), "Apple 95kcal");
    EXPECT_EQ(food.get(tuesday), std::nullopt);
    EXPECT_EQ(QuickDrafts(*settings, "training").get(tuesday), "Squat 10 10");
    food.put(monday, std::nullopt); // saved meanwhile
    EXPECT_EQ(QuickDrafts(*settings, "food").get(monday), std::nullopt);

    // The first write that gets through takes every kept draft to the file.
    unblock();
    food.put(wednesday, "Pear 60kcal");
    EXPECT_EQ(settings->draftsFailure(), std::nullopt);
    const std::optional<Json> onDisk = parseJson(readFile(file).value_or(""));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->dump(), R"({"training":{"2025-06-10":"Squat 10 10"},"food":{"2025-06-11":"Pear 60kcal"}})");
}

TEST_F(Drafts, AFileOverTheCapIsNeitherReadNorReplaced)
{
    Json big = Json::object();
    big["food"]["2025-06-09"] = std::string(limits::draftsFileBytes, 'x');
    const QByteArray bytes = dumpJson(big, 2);
    ASSERT_TRUE(writeFileAtomic(file, bytes));

    logged.clear();
    const QtMessageHandler before = qInstallMessageHandler(capture);
    QuickDrafts food(*settings, "food");
    EXPECT_EQ(food.get(monday), std::nullopt);
    EXPECT_EQ(food.get(monday), std::nullopt);
    food.put(tuesday, "Pear 60kcal");
    food.put(wednesday, "Plum 30kcal");
    qInstallMessageHandler(before);
    EXPECT_EQ(logged.filter("drafts:").size(), 1) << logged.join('\n').toStdString();

    EXPECT_EQ(readFile(file), bytes) << "the user's file is left as it is";
    ASSERT_TRUE(settings->draftsFailure());
    EXPECT_EQ(settings->draftsFailure()->kind, FileFailure::Kind::tooBig);
    EXPECT_EQ(settings->draftsFailure()->cause(),
              "The file " + QDir::toNativeSeparators(file) + " is larger than 8 MB; Ovrin leaves it untouched.");
    EXPECT_EQ(QuickDrafts(*settings, "food").get(tuesday), "Pear 60kcal") << "kept in memory";
}
