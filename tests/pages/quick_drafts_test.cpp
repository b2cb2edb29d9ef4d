#include "pages/quick_drafts.h"

#include "core/answer_limits.h"
#include "core/clock.h"
#include "core/json.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/text/note_field.h"
#include "pages/food/food_sheet.h"
#include "pages/food/food_view.h"
#include "pages/training/training_view.h"
#include "platform/secret_store.h"
#include "support/page_test.h"
#include "support/widgets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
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
    // The drafts file as compact JSON, or "" when it cannot be read.
    std::string onDisk() const
    {
        const std::optional<Json> json = parseJson(readFile(file).value_or(""));
        return json ? json->dump() : std::string();
    }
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
    food.flush();
    EXPECT_EQ(settings->draftsFailure(), std::nullopt);
    EXPECT_EQ(onDisk(), R"({"training":{"2025-06-10":"Squat 10 10"},"food":{"2025-06-11":"Pear 60kcal"}})");
}

// A draft turned away while the disk was full reaches the file when its page
// goes (as at quit) once there is room again, with no new key to carry it.
TEST_F(Drafts, DraftsKeptForTheRunAreWrittenWhenThePageGoes)
{
    block();
    {
        QuickDrafts food(*settings, "food");
        food.put(monday, "Apple 95kcal");
        food.flush();
        ASSERT_TRUE(settings->draftsFailure());
        unblock();
    }
    EXPECT_EQ(settings->draftsFailure(), std::nullopt);
    EXPECT_EQ(onDisk(), R"({"food":{"2025-06-09":"Apple 95kcal"}})");
}

// While the file cannot be written the kept drafts are tried again now and
// then: once there is room they reach it, and the window stops saying they
// cannot, with no new key typed.
TEST_F(Drafts, KeptDraftsAreTriedAgainUntilTheyAreWritten)
{
    ManualClock clock;
    QuickDrafts food(*settings, "food", clock);
    block();
    food.put(monday, "Apple 95kcal");
    QuickDrafts::settle();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(settings->draftsFailure());

    clock.advance(Store::kRetryMs);
    QuickDrafts::settle();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(settings->draftsFailure()) << "still no room";

    unblock();
    clock.advance(Store::kRetryMs);
    QuickDrafts::settle();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(settings->draftsFailure(), std::nullopt);
    EXPECT_EQ(onDisk(), R"({"food":{"2025-06-09":"Apple 95kcal"}})");
}

// Writes go to a worker: a long draft sent again and again, and another
// page's drafts between, still land in the order given, and pages that go
// (as at quit) leave everything they were given on disk.
TEST_F(Drafts, WritesLandInTheOrderGivenAndAreAllOnDiskWhenThePagesGo)
{
    ManualClock clock;
    const QString longText(1 << 20, u'a');
    {
        QuickDrafts food(*settings, "food", clock);
        QuickDrafts training(*settings, "training", clock);
        for (int i = 0; i < 12; ++i) {
            food.typed(monday, longText + QString::number(i));
            clock.advance(Store::kSaveMs); // on its way to the file
            training.put(tuesday, QString::number(i));
        }
        food.typed(wednesday, "Plum 30kcal"); // still waiting for its pause
        training.put(wednesday, "Squat 10 10");
        training.put(wednesday, std::nullopt);
    }
    const std::optional<Json> onDisk = parseJson(readFile(file).value_or(""));
    ASSERT_TRUE(onDisk);
    ASSERT_TRUE(onDisk->contains("food") && (*onDisk)["food"].contains("2025-06-09"));
    EXPECT_EQ(jsonString((*onDisk)["food"]["2025-06-09"]), longText + "11");
    EXPECT_EQ((*onDisk)["food"]["2025-06-11"], "Plum 30kcal");
    EXPECT_EQ((*onDisk)["training"].dump(), R"({"2025-06-10":"11"})");

    // A failure met by a write on the worker reaches the settings through the
    // event loop, no flush needed.
    block();
    QuickDrafts food(*settings, "food", clock);
    food.typed(monday, "Apple 95kcal");
    clock.advance(Store::kSaveMs);
    QuickDrafts::settle();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(settings->draftsFailure());
    EXPECT_EQ(settings->draftsFailure()->kind, FileFailure::Kind::notAFolder);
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
    food.flush();
    qInstallMessageHandler(before);
    EXPECT_EQ(logged.filter("drafts:").size(), 1) << logged.join('\n').toStdString();

    EXPECT_EQ(readFile(file), bytes) << "the user's file is left as it is";
    ASSERT_TRUE(settings->draftsFailure());
    EXPECT_EQ(settings->draftsFailure()->kind, FileFailure::Kind::tooBig);
    EXPECT_EQ(settings->draftsFailure()->cause(),
              "The file " + QDir::toNativeSeparators(file) + " is larger than 8 MB; Ovrin leaves it untouched.");
    EXPECT_EQ(QuickDrafts(*settings, "food").get(tuesday), "Pear 60kcal") << "kept in memory";
}

namespace {

// The real pages on a manual clock: typing in a quick sheet reaches
// "drafts.json" by the journal's rule for typed rows, with the field keeping
// the focus all along.
class TypedDrafts : public test::PageTest
{
protected:
    TypedDrafts() : PageTest(QDateTime(QDate(2026, 3, 31), QTime(9, 0))) { window.resize(1100, 900); }
    ~TypedDrafts() override { page.reset(); }

    // The page of `screen` with its sheet open: its field, focused.
    NoteField *openSheet(Screen screen)
    {
        nav.go(screen, today);
        if (screen == Screen::food) {
            auto *food = new FoodView(context, &window);
            page.reset(food);
            page->resize(window.size());
            window.show();
            food->quickSheet().open();
        } else {
            auto *training = new TrainingView(context, &window);
            page.reset(training);
            page->resize(window.size());
            window.show();
            training->openSheet();
        }
        test::settleEvents(3);
        auto *field = test::find<NoteField>(&window);
        if (field)
            field->setFocus();
        return field;
    }

    // The day's draft of `kind` as the file holds it.
    std::optional<QString> onDisk(const char *kind)
    {
        QuickDrafts::settle();
        const std::optional<Json> all = parseJson(readFile(dir.filePath("drafts.json")).value_or(""));
        if (!all || !all->contains(kind) || !(*all)[kind].contains("2026-03-31"))
            return std::nullopt;
        return jsonString((*all)[kind]["2026-03-31"]);
    }

    const QDate today{2026, 3, 31};
    QWidget window;
    std::unique_ptr<QWidget> page;
};

} // namespace

TEST_F(TypedDrafts, ADraftReachesTheFileWhileItIsTyped)
{
    test::MotionClock motions(clock);
    for (const auto &[screen, kind] : {std::pair{Screen::food, "food"}, {Screen::training, "training"}}) {
        SCOPED_TRACE(kind);
        QFile::remove(dir.filePath("drafts.json"));
        NoteField *field = openSheet(screen);
        ASSERT_TRUE(field);
        ASSERT_TRUE(field->hasFocus());

        // A key every 100 ms, never pausing: the first keys are on disk 2 s
        // after the first one.
        const QString typed = QStringLiteral("Apple 95kcal and a pear");
        for (const QChar c : typed) {
            QTest::keyClick(field, c.toLatin1());
            clock.advance(100);
        }
        const std::optional<QString> early = onDisk(kind);
        ASSERT_TRUE(early) << "written while the keys keep coming";
        EXPECT_TRUE(typed.startsWith(*early));
        EXPECT_GE(early->size(), 19);

        // A pause of 600 ms writes the rest.
        clock.advance(Store::kSaveMs);
        EXPECT_EQ(onDisk(kind), typed);
        EXPECT_TRUE(field->hasFocus()) << "no focus change wrote it";

        // Typed back to the day's text: the draft goes from the file too.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        clock.advance(Store::kSaveMs);
        EXPECT_EQ(onDisk(kind), std::nullopt);
        page.reset();
    }
}
