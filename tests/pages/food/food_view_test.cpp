#include "core/clock.h"
#include "core/json.h"
#include "journal/grammar/food_estimate.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/sheets/note_sheet.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/note_area.h"
#include "kit/text/note_field.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "pages/food/food_model.h"
#include "pages/food/food_view.h"
#include "pages/food/meal_card.h"
#include "pages/food/meal_card_parts.h"
#include "pages/quick_drafts.h"
#include "shell/page_area.h"
#include "support/page_test.h"
#include "support/printers.h"
#include "support/widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <functional>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

class FoodViewTest : public test::PageTest
{
protected:
    FoodViewTest() : PageTest(QDateTime(QDate(2026, 3, 31), QTime(9, 0))) { nav.go(Screen::food, today); }

    FoodView &open(const QString &food = {}, int width = 1000)
    {
        set(today, food);
        window.resize(width, 900);
        view = new FoodView(context, &window);
        view->resize(width, 900);
        window.show();
        for (Notifier *n : std::initializer_list<Notifier *>{&store, &nav, settings.get()})
            QObject::connect(n, &Notifier::changed, view, [this] { view->rebuild(); });
        settle();
        return *view;
    }

    void set(const QDate &date, const QString &food)
    {
        store.day(date).food = food;
        store.changed(WeekId::of(date));
    }

    static void settle() { test::settleEvents(3); }

    QString food() { return store.day(today).food; }

    // The window takes part in focus as in a session: fields get focus-in and
    // focus-out events, and clicks go through the window's own routing.
    void activate() { ASSERT_TRUE(test::activate(&window)); }

    // Types into the field that has the focus, then leaves it as Tab does.
    static void typeAndLeave(const char *text)
    {
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }

    // The × of row i of the card.
    static QWidget *removeButton(MealCard *c, int i)
    {
        return test::firstOf<MealIconButton>(c->rowText(i)->parentWidget());
    }

    MealCard *cardAt(int firstLine)
    {
        for (MealCard *c : view->cards())
            if (c->meal().firstLine == firstLine)
                return c;
        return nullptr;
    }

    MealCard *card(int i) { return view->cards().value(i); }

    // As the shell holds its pages: the page area fills the window, and the
    // page is rebuilt on every change of the store.
    void openInArea(const QString &food, QSize size)
    {
        set(today, food);
        area = new PageArea(context, makers, &window);
        QObject::connect(&store, &Notifier::changed, area, [this] { area->refresh(); });
        window.resize(size);
        area->resize(size);
        window.show();
        activate();
        settleLayouts();
        view = dynamic_cast<FoodView *>(area->page());
        ASSERT_TRUE(view);
    }

    // As a kill and a new start: the journal and "drafts.json" as they were
    // at that moment, under a new page. The old page goes first, and what
    // it writes as it goes is thrown away.
    // `lost`: the journal as the kill left it, when it took the last change.
    void restart(const std::optional<QString> &lost = std::nullopt)
    {
        const QString journal = lost.value_or(food());
        const QString drafts = dir.filePath("drafts.json");
        QuickDrafts::settle(); // the kill comes after the write under way
        const std::optional<QByteArray> kept = readFile(drafts);
        if (QWidget *f = QApplication::focusWidget())
            f->clearFocus();
        settle();
        delete view;
        view = nullptr;
        settle();
        QFile::remove(drafts);
        if (kept) {
            ASSERT_TRUE(writeFileAtomic(drafts, *kept));
        }
        open(journal);
    }

    // One key every 200 ms, as a person types.
    void typeSlowly(const QString &text)
    {
        for (const QChar c : text) {
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            clock.advance(200);
        }
    }

    // A layout passes a change up one level of widgets per turn of the event loop.
    void settleLayouts()
    {
        for (int i = 0; i < 4; ++i)
            settle();
    }

    const QDate today{2026, 3, 31};
    // Outlives the window, whose page area holds on to it.
    const ShellSlots::PageMakerMap makers{{Screen::food, [](ShellContext &c) -> Page * { return new FoodView(c); }}};
    QWidget window;
    FoodView *view = nullptr;
    PageArea *area = nullptr;
};

} // namespace

// Text the field's face lacks (Japanese) is set in a fallback face with a
// taller box; the line still stands on the baseline Latin text stands on.
TEST(CardField, TextInAFallbackFaceKeepsTheBaselineOfLatinText)
{
    // The lowest row of ink under the leading "xx", inside the border.
    const auto baseline = [](const QString &text, bool numeric) {
        CardField field(text, QStringLiteral("Item"), {}, numeric);
        field.resize(240, 36);
        QImage shot(field.size(), QImage::Format_ARGB32);
        shot.fill(Qt::white);
        field.render(&shot);
        const int advance = QFontMetrics(field.font()).horizontalAdvance(QStringLiteral("xx"));
        const int left = numeric ? (field.width() - QFontMetrics(field.font()).horizontalAdvance(text)) / 2 : 8;
        int lowest = -1;
        for (int y = 6; y < shot.height() - 6; ++y)
            for (int x = std::max(left, 6); x < left + advance; ++x)
                if (qGray(shot.pixel(x, y)) < 128)
                    lowest = y;
        return lowest;
    };
    for (const bool numeric : {false, true}) {
        const int latin = baseline(QStringLiteral("xxxx"), numeric);
        ASSERT_GT(latin, 0);
        EXPECT_EQ(baseline(QStringLiteral("xx卵卵"), numeric), latin) << numeric;
        EXPECT_EQ(baseline(QStringLiteral("xxトースト"), numeric), latin) << numeric;
    }
}

TEST_F(FoodViewTest, EmptyDayOffersFourMealsAndAddingOneOpensItsEditor)
{
    FoodView &v = open("Breakfast\n1 egg");
    EXPECT_EQ(v.addButtons().size(), 3u);
    ASSERT_EQ(v.cards().size(), 1);
    EXPECT_TRUE(card(0)->isVisible());
    EXPECT_GT(card(0)->height(), 40);

    v.addMeal(MealKey::lunch);
    settle();
    EXPECT_EQ(food(), "Breakfast\n1 egg\nLunch");
    ASSERT_EQ(v.cards().size(), 2);
    MealCard *lunch = card(1);
    EXPECT_TRUE(lunch->editing());
    EXPECT_EQ(window.focusWidget(), lunch->addField());

    // Leaving it empty takes the heading away again.
    lunch->finish();
    settle();
    EXPECT_EQ(food(), "Breakfast\n1 egg");

    set(today, "");
    settle();
    EXPECT_EQ(v.addButtons().size(), 4u);
    EXPECT_TRUE(v.cards().isEmpty());
    EXPECT_NE(v.nothingLogged(), nullptr);
    EXPECT_EQ(v.nutrition(), nullptr);
}

TEST_F(FoodViewTest, CardsFollowTheTextOrderAndTheWidth)
{
    FoodView &v = open("1 apple\nLunch\n1 soup\nLunch\n2 eggs", 1000);
    ASSERT_EQ(v.cards().size(), 3);
    EXPECT_EQ(food::cardKey(card(0)->meal()), "1-lunch");
    EXPECT_EQ(food::cardKey(card(1)->meal()), "3-lunch");
    EXPECT_EQ(card(2)->meal().key, MealKey::other);
    EXPECT_EQ(v.columns(), 2);
    EXPECT_TRUE(v.stripBeside());
    // Never "other" among the meals offered.
    EXPECT_EQ(v.addButtons().size(), 3u);

    window.resize(700, 900);
    view->resize(700, 900);
    settle();
    EXPECT_FALSE(v.stripBeside());
    EXPECT_EQ(v.columns(), 2);
    window.resize(500, 900);
    view->resize(500, 900);
    settle();
    EXPECT_EQ(v.columns(), 1);
}

TEST_F(FoodViewTest, AddFieldWritesTheEstimateAndKeepsTheFocus)
{
    open("Breakfast\n1 egg 70kcal");
    MealCard *c = card(0);
    c->startAt(1);
    settle();
    ASSERT_EQ(window.focusWidget(), c->addField());
    QTest::keyClicks(c->addField(), "1 banana");
    QTest::keyClick(c->addField(), Qt::Key_Return);
    settle();
    const FoodItem banana = parseFood(food()).meals[0].items.value(1);
    EXPECT_EQ(banana.name, "banana");
    EXPECT_EQ(banana.kcal, estimate("1", "banana"));
    EXPECT_TRUE(banana.macros.has_value());
    EXPECT_EQ(card(0), c);
    EXPECT_TRUE(c->editing());
    EXPECT_EQ(window.focusWidget(), c->addField());
}

TEST_F(FoodViewTest, KcalFieldsAndDoneWriteOnlyWhatChanged)
{
    open("Lunch\n1 apple 95kcal");
    int notified = 0;
    QObject::connect(&store, &Notifier::changed, [&] { ++notified; });
    MealCard *c = card(0);
    c->startAt(0);
    settle();
    c->finish();
    settle();
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(food(), "Lunch\n1 apple 95kcal");

    c = card(0);
    c->startAt(0, true);
    settle();
    ASSERT_EQ(window.focusWidget(), c->rowKcal(0));
    c->rowKcal(0)->setText("149.6");
    c->finish();
    settle();
    EXPECT_EQ(parseFood(food()).meals[0].items[0].kcal, 150);

    c = card(0);
    c->startAt(0, true);
    settle();
    c->rowKcal(0)->setText("abc");
    c->finish();
    settle();
    EXPECT_EQ(parseFood(food()).meals[0].items[0].kcal, 150);
}

TEST_F(FoodViewTest, DeleteAsksOnceAndForgetsAfterFourSeconds)
{
    open("Breakfast\n1 egg\nLunch\n1 apple");
    MealCard *lunch = card(1);
    lunch->startAt(0);
    settle();
    lunch->askDelete();
    EXPECT_TRUE(lunch->confirming());
    clock.advance(4000);
    EXPECT_FALSE(lunch->confirming());
    lunch->confirmDelete();
    settle();
    EXPECT_EQ(food(), "Breakfast\n1 egg\nLunch\n1 apple");

    lunch->askDelete();
    clock.advance(3000);
    lunch->confirmDelete();
    settle();
    EXPECT_EQ(food(), "Breakfast\n1 egg");
}

TEST_F(FoodViewTest, UnsavedEditorTextMakesTheCardsWait)
{
    FoodView &v = open("Lunch\n1 apple");
    card(0)->startAt(0);
    settle();
    v.quickSheet().open();
    settle();
    NoteField *field = v.quickSheet().quickBox()->note()->area()->field();
    // Escape with nothing pending is not the editor's: it reaches the sheet, which closes.
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_TRUE(v.overlay()->isShowing());
    EXPECT_TRUE(v.overlay()->noteSheet()->isClosing());
    v.quickSheet().close();
    v.quickSheet().open();
    settle();
    field = v.quickSheet().quickBox()->note()->area()->field();

    field->setPlainText("Lunch: 1 apple, 2 eggs");
    settle();
    EXPECT_TRUE(v.pending());
    EXPECT_FALSE(card(0)->editing());
    card(0)->startAt(0);
    EXPECT_FALSE(card(0)->editing());

    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    settle();
    EXPECT_EQ(food(), "Lunch: 1 apple, 2 eggs");
    EXPECT_FALSE(v.pending());
    EXPECT_EQ(field->toPlainText(), "Lunch\n1 apple\n2 eggs");
}

TEST_F(FoodViewTest, TextAnInputMethodConfirmsIsADraftWithItsDot)
{
    // "朝食⏎りんご" with りんご confirmed last: nothing follows the commit.
    struct Case
    {
        const char *what;
        std::vector<QString> composed;
        bool selectAll;
        QString want;
        // The next word, begun in the same event as the commit.
        QString next = {};
    };
    const Case cases[] = {
        {"preedit then commit", {"りんご"}, false, "朝食\nりんご"},
        {"commit alone", {}, false, "朝食\nりんご"},
        {"commit over a selection", {"りんご"}, true, "りんご"},
        {"commit with the next word composing", {"りんご"}, false, "朝食\nりんご", "み"},
    };
    FoodView &v = open("");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        v.quickSheet().open();
        settle();
        NoteField *field = v.quickSheet().quickBox()->note()->area()->field();
        field->setFocus();
        field->setPlainText(QStringLiteral("朝食\n"));
        settle();
        if (c.selectAll)
            field->selectAll();
        else
            field->setCaret(int(field->toPlainText().size()));
        for (const QString &preedit : c.composed) {
            QInputMethodEvent compose(preedit, {});
            QApplication::sendEvent(field, &compose);
        }
        QInputMethodEvent commit(c.next, {});
        commit.setCommitString(QStringLiteral("りんご"));
        QApplication::sendEvent(field, &commit);
        settle();
        EXPECT_TRUE(v.pending());
        EXPECT_TRUE(v.quickSheet().quickBox()->dirty()) << "the unsaved-edit dot";
        EXPECT_EQ(field->toPlainText(), c.want + c.next);
        QInputMethodEvent dropped;
        QApplication::sendEvent(field, &dropped);
        EXPECT_EQ(field->toPlainText(), c.want);
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
        settle();
        EXPECT_EQ(food(), c.want);
        set(today, "");
        settle();
    }
}

TEST_F(FoodViewTest, CopyingAMealJoinsTheSameMeal)
{
    const QDate monday(2026, 3, 30);
    set(monday, "Lunch\n1 soup");
    set(today.addDays(1), "Dinner\n1 pizza");
    store.save();
    FoodView &v = open("Lunch\n1 apple");
    v.quickSheet().setTab(QuickTab::copy);
    v.quickSheet().open();
    settle();
    auto *box = dynamic_cast<CopyBox *>(v.quickSheet().quickBox()->copyView());
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->rows().size(), 1u);
    QTest::mouseClick(box->rows()[0], Qt::LeftButton);
    settle();
    EXPECT_EQ(food(), "Lunch\n1 apple\n1 soup");
    EXPECT_EQ(box->message(), "Copied Lunch from Mon, Mar 30.");
    v.quickSheet().setTab(QuickTab::text);
}

// The copy list made again (each visit of its tab) reads no earlier day
// whose text is as it was, however long, and reads one that changed anew.
TEST_F(FoodViewTest, TheCopyListReadsOnlyEarlierDaysThatChanged)
{
    QString longDay = u"Lunch\n"_qs;
    for (int i = 0; i < 200; ++i)
        longDay += u"1 apple 95kcal\n"_qs;
    for (int n = 1; n <= 14; ++n)
        set(today.addDays(-n), n == 1 ? longDay : u"Dinner\n1 soup"_qs);
    store.save();
    FoodView &v = open("Lunch\n1 apple");
    v.quickSheet().open();
    settle();
    const auto visit = [&] {
        v.quickSheet().setTab(QuickTab::copy);
        settle();
        auto *box = dynamic_cast<CopyBox *>(v.quickSheet().quickBox()->copyView());
        const size_t rows = box ? box->rows().size() : 0;
        v.quickSheet().setTab(QuickTab::text);
        settle();
        return rows;
    };
    ASSERT_EQ(visit(), 14u);
    int parsed = foodParses();
    EXPECT_EQ(visit(), 14u);
    EXPECT_EQ(foodParses(), parsed);

    set(today.addDays(-1), u"Dinner\n1 pizza"_qs);
    set(today.addDays(-2), u""_qs);
    store.save();
    settle();
    parsed = foodParses();
    EXPECT_EQ(visit(), 13u);
    EXPECT_LE(foodParses() - parsed, 2);
}

TEST_F(FoodViewTest, NarrowPagesGiveWrappedTextItsHeight)
{
    FoodView &v = open("", 300);
    QWidget *frame = v.nothingLogged();
    ASSERT_NE(frame, nullptr);
    EXPECT_GT(frame->heightForWidth(frame->width()), 70); // two lines or more at this width
    EXPECT_EQ(frame->height(), frame->heightForWidth(frame->width()));
}

TEST_F(FoodViewTest, ACardWritesOnlyItsMealAfterTheTextChangedElsewhere)
{
    open("Breakfast\n1 egg\nLunch\n1 apple 95kcal");
    MealCard *lunch = card(1);
    lunch->startAt(0, true);
    settle();
    // The assistant adds a line above the lunch; the card has not been rebuilt yet.
    store.day(today).food = "Breakfast\n1 egg\n1 toast\nLunch\n1 apple 95kcal";
    lunch->rowKcal(0)->setText("120");
    lunch->finish();
    settle();
    EXPECT_TRUE(food().startsWith("Breakfast\n1 egg\n1 toast\nLunch\n1 apple 120kcal")) << food().toStdString();
}

TEST_F(FoodViewTest, AnotherDayPutsTheDraftAsideButKeepsTheTab)
{
    FoodView &v = open("Lunch\n1 apple");
    v.quickSheet().open();
    settle();
    v.quickSheet().quickBox()->note()->area()->field()->setPlainText("Lunch\n1 pear");
    settle();
    v.quickSheet().setTab(QuickTab::copy);
    ASSERT_TRUE(v.pending());
    nav.setDate(today.addDays(-1));
    settle();
    EXPECT_FALSE(v.pending());
    EXPECT_FALSE(v.overlay()->isShowing());
    EXPECT_EQ(v.quickSheet().tab(), QuickTab::copy);
    EXPECT_EQ(store.day(today).food, "Lunch\n1 apple");
    nav.setDate(today);
    settle();
    EXPECT_TRUE(v.pending()) << "the draft is back with its day";
    v.quickSheet().setTab(QuickTab::text);
}

TEST_F(FoodViewTest, TabWalksTheEditorInReadingOrder)
{
    open("Lunch\n1 apple 95kcal");
    MealCard *c = card(0);
    c->startAt(1);
    settle();
    QTest::keyClicks(c->addField(), "1 pear");
    QTest::keyClick(c->addField(), Qt::Key_Return);
    settle();
    ASSERT_EQ(c->rowCount(), 2);
    // Each row's fields and its remove key, the add field, then the card's keys.
    const std::vector<QWidget *> order{c->rowText(0),
                                       c->rowKcal(0),
                                       test::named(c, l10n().foodDeleteItem("apple")),
                                       c->rowText(1),
                                       c->rowKcal(1),
                                       test::named(c, l10n().foodDeleteItem("pear")),
                                       c->addField(),
                                       test::named(c, l10n().foodDeleteMeal()),
                                       test::named(c, l10n().foodDone())};
    order[0]->setFocus();
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
        settle();
        EXPECT_EQ(window.focusWidget(), order[i + 1]) << i;
    }
}

// A meal typed on one line becomes an item per piece, each with its own
// figures, in the rows and in the day; an item's field typed over keeps the
// first piece in its place and puts the rest right after it.
TEST_F(FoodViewTest, AMealOnOneLineBecomesAnItemPerPiece)
{
    const QString lunch = "Lunch\n1 tea\n1 cake 180kcal";
    const auto est = [](const QString &qty, const QString &name) {
        const std::optional<int> k = estimate(qty, name);
        return FoodItem{qty, name, k, estimateMacros(name, k)};
    };
    const QList<FoodItem> meal{est("2", "eggs"), est("", "toast with butter"), est("", "coffee")};
    const FoodItem tea{"1", "tea", std::nullopt, std::nullopt};
    const FoodItem cake{"1", "cake", 180, std::nullopt};
    const struct
    {
        const char *how;
        std::function<void(MealCard *)> type;
        QList<FoodItem> items;
    } cases[] = {
        {"Enter in the add field",
         [](MealCard *c) {
             c->startAt(2);
             settle();
             QTest::keyClicks(c->addField(), "2 eggs, toast with butter, coffee");
             QTest::keyClick(c->addField(), Qt::Key_Return);
         },
         QList<FoodItem>{tea, cake} + meal},
        {"Tab out of an item's row",
         [](MealCard *c) {
             c->startAt(0);
             settle();
             ASSERT_EQ(QApplication::focusWidget(), c->rowText(0));
             c->rowText(0)->selectAll();
             typeAndLeave("2 eggs, toast with butter, coffee");
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // out of the row
         },
         meal + QList<FoodItem>{cake}},
        // The field keeps the focus while another row goes: read again
        // later, its line must not add its pieces twice.
        {"another row's cross while the field has the focus",
         [](MealCard *c) {
             c->startAt(0);
             settle();
             c->rowText(0)->selectAll();
             QTest::keyClicks(c->rowText(0), "2 eggs, toast with butter, coffee");
             QWidget *cross = removeButton(c, 1);
             QTest::mouseClick(cross, Qt::LeftButton, {}, cross->rect().center());
             settle();
             ASSERT_EQ(QApplication::focusWidget(), c->rowText(0));
             c->rowKcal(0)->setFocus();
         },
         meal},
    };
    open(lunch);
    activate();
    for (const auto &c : cases) {
        set(today, lunch);
        settle();
        MealCard *m = card(0);
        c.type(m);
        settle();
        EXPECT_EQ(parseFood(food()).meals.value(0).items, c.items) << c.how;
        ASSERT_EQ(m->rowCount(), c.items.size()) << c.how;
        for (int i = 0; i < m->rowCount(); ++i)
            EXPECT_EQ(m->rowText(i)->text(), meal::editText(c.items[i])) << c.how << " " << i;
        m->finish();
        settle();
        EXPECT_EQ(parseFood(food()).meals.value(0).items, c.items) << c.how;
    }
}

TEST_F(FoodViewTest, AnItemsCrossRemovesOnlyThatItemWhateverHoldsTheFocus)
{
    const QString dinner = "Dinner\n1 soup 300kcal\n1 bread 200kcal\n1 cake 180kcal";
    const struct
    {
        const char *focus;
        std::function<QWidget *(MealCard *)> field;
    } cases[] = {
        {"its own text field", [](MealCard *c) { return c->rowText(1); }},
        {"its own kcal field", [](MealCard *c) { return c->rowKcal(1); }},
        {"another row's text field", [](MealCard *c) { return c->rowText(0); }},
        {"the add field", [](MealCard *c) { return c->addField(); }},
    };
    open(dinner);
    activate();
    for (const auto &c : cases) {
        set(today, dinner);
        settle();
        MealCard *m = card(0);
        m->startAt(0);
        settle();
        QWidget *field = c.field(m);
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        settle();
        ASSERT_EQ(QApplication::focusWidget(), field) << c.focus;
        QWidget *cross = removeButton(m, 1);
        ASSERT_TRUE(cross);
        // A hand lets go a while after it pressed: what the press queued runs
        // first, and a widget let go of waits for the event loop to go.
        QTest::mousePress(cross, Qt::LeftButton, {}, cross->rect().center());
        QCoreApplication::processEvents();
        QTest::mouseRelease(cross, Qt::LeftButton, {}, cross->rect().center());
        settle();
        EXPECT_EQ(food(), "Dinner\n1 soup 300kcal\n1 cake 180kcal") << c.focus;
        ASSERT_EQ(card(0), m) << c.focus;
        EXPECT_TRUE(m->editing()) << c.focus;
        EXPECT_EQ(m->rowCount(), 2) << c.focus;
        m->finish();
        settle();
    }

    // A × whose editor closed under it (its row is gone) writes nothing.
    set(today, dinner);
    settle();
    card(0)->startAt(0);
    settle();
    auto *cross = dynamic_cast<MealIconButton *>(removeButton(card(0), 1));
    ASSERT_TRUE(cross);
    card(0)->finish();
    cross->click();
    settle();
    EXPECT_EQ(food(), dinner);
}

TEST_F(FoodViewTest, LeavingAFieldWritesOnceAndOnlyItsOwnMeal)
{
    // Twins: the same heading and items twice, another meal between them.
    const QString twins = "Snack\n1 bar 150kcal\nDinner\n1 soup 300kcal\nSnack\n1 bar 150kcal";
    open(twins);
    activate();
    int writes = 0;
    QObject::connect(&store, &Notifier::changed, [&] { ++writes; });
    MealCard *first = cardAt(0);
    ASSERT_TRUE(first);
    first->startAt(0, true);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), first->rowKcal(0));
    typeAndLeave("180");
    settle();
    EXPECT_EQ(food(), "Snack\n1 bar 180kcal\nDinner\n1 soup 300kcal\nSnack\n1 bar 150kcal");
    EXPECT_EQ(writes, 1);
}

TEST_F(FoodViewTest, OneLeaveIsOneCommit)
{
    window.show();
    activate();
    int reports = 0;
    auto *c = new MealCard(parseFood("Lunch\n1 apple 95kcal").meals[0], false, false,
                           [&](const std::optional<QList<FoodItem>> &) { ++reports; }, clock, &window);
    c->resize(400, 300);
    c->show();
    c->startAt(0, true);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), c->rowKcal(0));
    typeAndLeave("120");
    settle();
    EXPECT_EQ(reports, 1);
}

TEST_F(FoodViewTest, OpeningTheEditorKeepsThePageWindowActive)
{
    open("Lunch\n1 apple 95kcal");
    activate();
    // Any top-level window that shows while the editor opens takes the activation.
    const test::ShownWindows shown(&window);
    card(0)->startAt(0);
    settle();
    EXPECT_TRUE(shown.empty()) << shown.text();
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_EQ(QApplication::focusWidget(), card(0)->rowText(0));
}

TEST_F(FoodViewTest, AnOpeningEditorScrollsItselfIntoView)
{
    set(today, "Breakfast\n1 egg 70kcal\nLunch\n1 soup 300kcal\nDinner\n1 pasta 600kcal\n1 salad 90kcal");
    // As the shell holds its pages: a column in a scrolling view.
    QScrollArea area(&window);
    area.setWidgetResizable(true);
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    view = new FoodView(context, holder);
    column->addWidget(view);
    area.setWidget(holder);
    QObject::connect(&store, &Notifier::changed, view, [this] { view->rebuild(); });
    window.resize(500, 500);
    area.resize(500, 500);
    window.show();
    settle();
    MealCard *dinner = view->cards().value(2);
    ASSERT_TRUE(dinner);
    ASSERT_EQ(dinner->meal().key, MealKey::dinner);
    // The card's bottom edge stands on the view's bottom edge.
    QScrollBar *bar = area.verticalScrollBar();
    const int bottom = dinner->mapTo(holder, QPoint(0, dinner->height())).y();
    bar->setValue(bottom - area.viewport()->height());
    ASSERT_EQ(dinner->mapTo(area.viewport(), QPoint(0, dinner->height())).y(), area.viewport()->height());

    dinner->startAt(0);
    settle();
    ASSERT_TRUE(dinner->editing());
    EXPECT_LE(dinner->mapTo(area.viewport(), QPoint(0, dinner->height())).y(), area.viewport()->height());
    EXPECT_GE(dinner->mapTo(area.viewport(), QPoint(0, 0)).y(), 0);
}

// The first item with macros brings the nutrition panel up above the open
// card. Whichever way the item goes in, the card stays where it is on screen,
// so the next click lands on what was under the pointer. The blank room a
// short page needs for that goes once the user scrolls back up.
TEST_F(FoodViewTest, TheNutritionPanelComingUpMovesNothingUnderThePointer)
{
    openInArea({}, QSize(1060, 820));
    QScrollBar *bar = area->scrollArea()->verticalScrollBar();
    auto spot = [this](const QWidget *w) { return w->mapTo(&window, w->rect().center()); };
    auto under = [this](QPoint p, const QWidget *w) {
        QWidget *hit = window.childAt(p);
        return hit && (hit == w || w->isAncestorOf(hit));
    };
    auto clickAt = [&](QPoint p) {
        QWidget *hit = window.childAt(p);
        ASSERT_TRUE(hit);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&window, p));
        settleLayouts();
    };
    const struct
    {
        const char *how;
        std::function<void(MealCard *)> enter;
        bool staysOpen;
    } cases[] = {
        {"Enter in the add field", [](MealCard *c) { QTest::keyClick(c->addField(), Qt::Key_Return); }, true},
        {"a click on Done", [&](MealCard *c) { clickAt(spot(test::named(c, "Done"))); }, false},
        {"a click beside the card", [&](MealCard *c) { clickAt(c->mapTo(&window, QPoint(c->width() + 40, 20))); },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        set(today, "Breakfast\n1 tea 5kcal");
        settleLayouts();
        ASSERT_EQ(view->nutrition(), nullptr);
        MealCard *card = view->cards().value(0);
        ASSERT_TRUE(card);
        clickAt(spot(test::named(card, "Edit Breakfast")));
        ASSERT_TRUE(card->editing());
        clickAt(spot(card->addField()));
        ASSERT_EQ(QApplication::focusWidget(), card->addField());
        const QPoint top = card->mapTo(&window, QPoint(0, 0));
        const QPoint teaSpot = spot(card->rowText(0));
        QWidget *cross = test::named(card, "Delete tea");
        ASSERT_TRUE(cross);
        const QPoint crossSpot = spot(cross);

        QTest::keyClicks(card->addField(), "1 banana");
        c.enter(card);
        settleLayouts();
        ASSERT_GT(parseFood(food()).macros.protein, 0) << food().toStdString();
        ASSERT_NE(view->nutrition(), nullptr);
        ASSERT_EQ(view->cards().value(0), card);
        EXPECT_EQ(card->editing(), c.staysOpen);
        EXPECT_EQ(card->mapTo(&window, QPoint(0, 0)), top);
        if (c.staysOpen) {
            EXPECT_TRUE(under(teaSpot, card->rowText(0)));
            EXPECT_TRUE(under(crossSpot, cross));
            EXPECT_EQ(QApplication::focusWidget(), card->addField());
            card->finish();
            settleLayouts();
            EXPECT_EQ(card->mapTo(&window, QPoint(0, 0)), top) << "closing the editor";
        }

        // The page fits the view: back at the top, nothing is left to scroll.
        bar->setValue(0);
        settleLayouts();
        EXPECT_EQ(bar->maximum(), 0);
    }
}

TEST_F(FoodViewTest, ThePageGrowsAndShrinksWithAnOpenEditor)
{
    // Taller than the view, with the protein strip below the last card.
    openInArea("Breakfast\n1 egg 70kcal\nLunch\n1 soup 300kcal\nDinner\n1 pasta 600kcal\n1 salad 90kcal",
               QSize(600, 500));
    const int closed = view->height();
    MealCard *dinner = cardAt(4);
    ASSERT_TRUE(dinner);
    dinner->startAt(0);
    settleLayouts();
    ASSERT_TRUE(dinner->editing());
    EXPECT_GT(view->height(), closed);
    EXPECT_EQ(view->height(), view->heightForWidth(view->width())) << "nothing below the editor is cut off";
    // Closed unchanged: nothing is written, so no rebuild tells the page.
    dinner->finish();
    settleLayouts();
    EXPECT_EQ(view->height(), closed);
}

// As the app quits, the engine deletes the window while a field may still
// hold the focus and what was typed into it.
TEST_F(FoodViewTest, DestroyingTheWindowWhileACardEditsKeepsWhatWasTyped)
{
    const struct
    {
        const char *name;
        int row;
        bool kcal;
        const char *keys;
        QList<std::optional<int>> kcals;
    } cases[] = {
        {"a kcal field", 0, true, "120", {120}},
        {"the add field", 1, false, "1 pear 60kcal", {95, 60}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        set(today, "Lunch\n1 apple 95kcal");
        auto [top, page] = inOwnWindow<FoodView>({1000, 900});
        ASSERT_TRUE(test::activate(top.get()));
        settle();
        MealCard *card = page->cards().value(0);
        ASSERT_TRUE(card);
        card->startAt(c.row, c.kcal);
        settle();
        ASSERT_EQ(QApplication::focusWidget(), c.kcal ? card->rowKcal(c.row) : card->addField());
        QTest::keyClicks(QApplication::focusWidget(), c.keys);
        top.reset();
        settle();
        QList<std::optional<int>> kcals;
        for (const FoodItem &item : parseFood(food()).meals.value(0).items)
            kcals.append(item.kcal);
        EXPECT_EQ(kcals, c.kcals) << food().toStdString();
    }
}

// Seven seconds of typing in a card's editor, then a kill: at most the
// last two seconds are gone, and the rest is back in the field it was typed
// in, with the focus, ready to go on.
TEST_F(FoodViewTest, TypingInACardOutlivesAKill)
{
    const QString words = QStringLiteral(" and two slices of rye bread"); // 28 keys, 5.6 s
    struct Case
    {
        const char *name;
        std::function<QLineEdit *()> field; // opens the editor, gives its field
        QString before;
        int card;
        std::optional<QString> lost = std::nullopt;
    };
    const Case cases[] = {
        {"the add field of a meal just added",
         [this] {
             view->addMeal(MealKey::lunch);
             settle();
             MealCard *lunch = cardAt(2);
             return lunch ? lunch->addField() : nullptr;
         },
         QStringLiteral("1 apple"), 1},
        {"the add field of a meal whose heading the kill took",
         [this] {
             view->addMeal(MealKey::lunch);
             settle();
             MealCard *lunch = cardAt(2);
             return lunch ? lunch->addField() : nullptr;
         },
         QStringLiteral("1 apple"), 1, QStringLiteral("Breakfast\n1 egg")},
        {"an item's text",
         [this] {
             card(0)->startAt(0);
             settle();
             return card(0)->rowText(0);
         },
         QStringLiteral("1 egg"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir.filePath("drafts.json"));
        open("Breakfast\n1 egg");
        activate();
        QLineEdit *field = c.field();
        ASSERT_TRUE(field);
        ASSERT_EQ(QApplication::focusWidget(), field);
        if (field->text().isEmpty())
            typeSlowly(QStringLiteral("1 apple"));
        typeSlowly(words);
        const QString typed = c.before + words;
        ASSERT_EQ(field->text(), typed);

        restart(c.lost);
        settle();
        MealCard *edited = card(c.card);
        ASSERT_TRUE(edited);
        settle();
        ASSERT_TRUE(edited->editing());
        auto *back = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_TRUE(back);
        EXPECT_TRUE(edited->isAncestorOf(back));
        EXPECT_TRUE(typed.startsWith(back->text())) << back->text().toStdString();
        EXPECT_GE(back->text().size(), typed.size() - 10) << "no more than 2 s of keys lost";

        // Left, it is written into the meal, and nothing is kept any more.
        const QString restored = back->text().trimmed();
        edited->finish();
        settle();
        EXPECT_TRUE(food().contains(restored)) << food().toStdString();
        clock.advance(Store::kLongestWaitMs);
        QuickDrafts::settle();
        EXPECT_FALSE(readFile(dir.filePath("drafts.json")).value_or("").contains("meals"));
        delete view;
        view = nullptr;
        settle();
    }
}

// A meal that moves down while its editor is open (a line added above it
// elsewhere) gets a new card: what was typed in the old one carries over, on
// screen and on disk.
TEST_F(FoodViewTest, TypingCarriesOverToTheCardOfAMealThatMoved)
{
    open("Breakfast\n1 egg\nLunch\n1 apple");
    activate();
    MealCard *lunch = cardAt(2);
    ASSERT_TRUE(lunch);
    lunch->startAt(1);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), lunch->addField());
    QTest::keyClicks(lunch->addField(), "1 pear");

    set(today, "Breakfast\n1 egg\n1 toast\nLunch\n1 apple");
    settleLayouts();
    MealCard *moved = cardAt(3);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->editing());
    EXPECT_EQ(moved->addField()->text(), "1 pear");
    clock.advance(Store::kLongestWaitMs);
    QuickDrafts::settle();
    EXPECT_TRUE(readFile(dir.filePath("drafts.json")).value_or("").contains("1 pear"));
}

// A key in the sheet over the page repaints the lines it changed in the note,
// and a blink the caret: never the page's cards beneath the sheet.
TEST_F(FoodViewTest, TypingInTheSheetRepaintsTheChangedLinesAloneAndABlinkTheCaret)
{
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(40);
    setReducedMotion(true);
    QString food;
    for (const char *meal : {"Breakfast", "Lunch", "Dinner", "Snack"}) {
        food += QString::fromLatin1(meal) + u'\n';
        for (int i = 1; i <= 4; ++i)
            food += QStringLiteral("%1 apple 95kcal P1 C25 F0\n").arg(i);
    }
    openInArea(food.trimmed(), QSize(560, 900));
    view->quickSheet().open();
    settleLayouts();
    NoteField *field = view->quickSheet().quickBox()->note()->area()->field();
    field->setFocus();
    field->setCaret(int(field->toPlainText().size()));
    // The first key makes a draft, for which the cards wait.
    QTest::keyClick(field, Qt::Key_Space);
    settleLayouts();

    test::Paints paints;
    const int lines = int(field->contentHeight(field->width()));
    bool sawWrap = false;
    for (const char key : QByteArrayLiteral("and more words that wrap")) {
        if (!key)
            break;
        paints.clear();
        QTest::keyClick(field, key);
        settleLayouts();
        const bool wrapped = int(field->contentHeight(field->width())) != lines;
        sawWrap = sawWrap || wrapped;
        if (!wrapped) {
            EXPECT_EQ(paints.types(), QStringList{"ovrin::NoteField"}) << key;
            // The last line, and the one above it to which a word may move back.
            EXPECT_LE(paints.region(field).boundingRect().height(), 2 * 24 + 2) << key;
        }
        // A wrap grows the sheet once: nothing beneath it is painted again after.
        EXPECT_LE(paints.count("ovrin::MealCard"), int(view->cards().size())) << key;
    }
    EXPECT_TRUE(sawWrap);
    paints.clear();
    QTest::qWait(100);
    EXPECT_EQ(paints.types(), QStringList{"ovrin::NoteField"});
    EXPECT_TRUE(field->cursorRect().adjusted(-2, -2, 2, 2).contains(paints.region(field).boundingRect()));
    setReducedMotion(false);
    QApplication::setCursorFlashTime(flash);
}

// The editor of a long meal makes the rows in view, and the others as they
// scroll into view or as the focus goes there; what it writes keeps every item.
TEST_F(FoodViewTest, ALongMealsEditorMakesItsRowsAsTheyComeIntoView)
{
    constexpr int items = 400;
    QStringList lines{u"Breakfast"_qs};
    for (int i = 0; i < items; ++i)
        lines << u"1 apple 2kcal"_qs;
    openInArea(lines.join(u'\n'), QSize(1060, 820));
    MealCard *meal = card(0);
    ASSERT_TRUE(meal);
    const auto fields = [meal] { return meal->findChildren<QLineEdit *>().size(); };
    meal->startAt(0);
    settleLayouts();
    ASSERT_TRUE(meal->editing());
    EXPECT_LE(fields(), 200);
    EXPECT_EQ(QApplication::focusWidget(), meal->rowText(0));

    // Enter walks on past the rows made.
    const int made = meal->rowCount();
    ASSERT_LT(made, items);
    meal->rowKcal(made - 1)->setFocus();
    QTest::keyClick(meal->rowKcal(made - 1), Qt::Key_Return);
    settleLayouts();
    ASSERT_GT(meal->rowCount(), made);
    EXPECT_EQ(QApplication::focusWidget(), meal->rowText(made));
    QScrollBar *bar = area->scrollArea()->verticalScrollBar();
    for (int round = 0; round < 100 && meal->rowCount() < items; ++round) {
        bar->setValue(bar->maximum());
        settle();
    }
    EXPECT_EQ(meal->rowCount(), items);
    ASSERT_TRUE(meal->editing());

    meal->rowText(0)->setText(u"1 pear 3kcal"_qs);
    meal->finish();
    settleLayouts();
    QStringList expected = lines;
    expected[1] = u"1 pear 3kcal"_qs;
    EXPECT_EQ(food(), expected.join(u'\n'));

    // Opened at an item far down: its row is made and takes the focus.
    meal = card(0);
    meal->startAt(300);
    settleLayouts();
    ASSERT_GT(meal->rowCount(), 300);
    EXPECT_EQ(QApplication::focusWidget(), meal->rowText(300));
    EXPECT_LT(meal->rowCount(), items);
}

// A meal of hundreds of items makes the rows the view shows, and the rest as
// they scroll into view, so that opening the page or a key in its sheet never
// makes a row per line; the figures count every item all the same.
TEST_F(FoodViewTest, ALongMealMakesItsRowsAsTheyComeIntoView)
{
    constexpr int items = 400;
    QStringList lines{u"Breakfast"_qs};
    for (int i = 0; i < items; ++i)
        lines << u"1 apple 2kcal"_qs;
    openInArea(lines.join(u'\n'), QSize(1060, 820));
    ASSERT_EQ(view->cards().size(), 1);
    MealCard *meal = card(0);
    const auto made = [meal] { return meal->findChildren<TextLabel *>().size(); };
    // The view shows about twenty rows.
    EXPECT_LE(made(), 100);
    EXPECT_EQ(view->kcalLine()->text(), food::header(2 * items, food::defaultKcalGoal, 0, false).line);

    // A key in the sheet builds the page again, with no more rows.
    view->quickSheet().open();
    settleLayouts();
    NoteField *field = view->quickSheet().quickBox()->note()->area()->field();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_X);
    settleLayouts();
    ASSERT_TRUE(view->quickSheet().pending());
    EXPECT_LE(made(), 100);
    view->quickSheet().close();
    settleLayouts();

    QScrollBar *bar = area->scrollArea()->verticalScrollBar();
    for (int round = 0; round < 100 && meal->itemRowsMade() < items; ++round) {
        bar->setValue(bar->maximum());
        settle();
    }
    EXPECT_EQ(meal->itemRowsMade(), items);
    EXPECT_GE(made(), items);
    // The last row stands in the view scrolled to the end.
    const QList<TextLabel *> labels = meal->findChildren<TextLabel *>();
    const TextLabel *last = labels.back();
    const int y = last->mapTo(area->scrollArea()->viewport(), QPoint(0, 0)).y();
    EXPECT_GE(y, 0);
    EXPECT_LE(y + last->height(), area->scrollArea()->viewport()->height());
}

TEST_F(FoodViewTest, AKeyThatMakesADraftLeavesThePageBehindAsBuilt)
{
    // The page behind was built anew on the first key, and dimmed its add
    // keys through an effect that drew them again on every frame of the
    // sheet's keys growing in; over a long day that held the key.
    FoodView &v = open(u"Lunch\n1 apple 95kcal\n1 pear"_qs);
    v.quickSheet().open();
    settle();
    const QPointer<TextLabel> line = v.kcalLine();
    const QPointer<MealCard> lunch = card(0);
    ASSERT_TRUE(line && lunch && v.quickButton() && !v.addButtons().empty());
    // An item's row stays: a long item's name would be laid out again.
    const auto named = [&](const QString &name) -> QPointer<TextLabel> {
        for (TextLabel *l : card(0)->findChildren<TextLabel *>())
            if (l->text() == name)
                return l;
        return nullptr;
    };
    const QPointer<TextLabel> pear = named(u"pear"_qs);
    ASSERT_TRUE(pear);
    QWidget *addKey = v.addButtons().begin()->second;
    EXPECT_FALSE(v.quickButton()->dirty());
    EXPECT_TRUE(addKey->isEnabled() && !addKey->testAttribute(Qt::WA_TransparentForMouseEvents));
    NoteField *field = v.quickSheet().quickBox()->note()->area()->field();
    field->setFocus();
    field->setCaret(int(field->toPlainText().size()));
    QTest::keyClick(field, Qt::Key_X);
    settle();
    ASSERT_TRUE(v.pending());
    EXPECT_EQ(v.kcalLine(), line.data());
    EXPECT_EQ(card(0), lunch.data());
    EXPECT_EQ(named(u"pear"_qs), pear.data());
    EXPECT_TRUE(v.quickButton()->dirty());
    EXPECT_TRUE(addKey->testAttribute(Qt::WA_TransparentForMouseEvents));
    card(0)->startAt(0);
    EXPECT_FALSE(card(0)->editing()) << "a card waits for the draft";
    for (const QWidget *w : v.findChildren<QWidget *>())
        EXPECT_FALSE(w->graphicsEffect()) << w->metaObject()->className();
    // Saved: the page shows the day as it now is.
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(v.pending());
    EXPECT_FALSE(v.quickButton()->dirty());
    card(0)->startAt(0);
    EXPECT_TRUE(card(0)->editing());
}

TEST_F(FoodViewTest, UnderTheLargeEditorAKeyThatMakesADraftMakesTheCardsWaitAtOnceAndShowsItAfterItsOwnFrame)
{
    // A card gives each item without kcal a smaller badge that takes no tap
    // while a draft waits. Made within the key that started the draft in the
    // large editor, over a long meal they held that key from the screen; they
    // come a frame later now, and the card waits at once.
    FoodView &v = open(u"Lunch\n1 apple\n1 pear 50kcal\n1 plum"_qs);
    v.quickSheet().open();
    settle();
    const auto badges = [&] {
        QList<QPointer<KcalBadge>> out;
        // KcalBadge has no meta-object of its own: findChildren<KcalBadge *> would
        // hand back every widget of the card.
        for (QWidget *w : card(0)->findChildren<QWidget *>())
            if (auto *b = dynamic_cast<KcalBadge *>(w); b && b->isVisibleTo(card(0)))
                out.append(b);
        return out;
    };
    // The badge of an item without kcal offers an estimate on a tap, unless busy.
    const auto offering = [&] {
        int n = 0;
        for (const QPointer<KcalBadge> &b : badges())
            n += b->toolTip() == l10n().foodAddEstimate();
        return n;
    };
    ASSERT_EQ(offering(), 2);
    const QList<QPointer<KcalBadge>> before = badges();
    QPointer<LargeNote> large = v.quickSheet().quickBox()->note()->enlarge();
    settle();
    ASSERT_TRUE(large && largeNoteOver(&v));
    NoteField *field = large->area()->field();
    field->setFocus();
    field->setCaret(int(field->toPlainText().size()));

    QTest::keyClick(field, Qt::Key_X);
    ASSERT_TRUE(v.pending());
    for (const QPointer<KcalBadge> &b : before)
        EXPECT_TRUE(b) << "a badge made anew within the key";
    card(0)->startAt(0);
    EXPECT_FALSE(card(0)->editing()) << "a card waits for the draft from its first key";

    EXPECT_TRUE(QTest::qWaitFor([&] { return offering() == 0; }, 2000));
    EXPECT_EQ(badges().size(), before.size());
    card(0)->startAt(0);
    EXPECT_FALSE(card(0)->editing());
    // Saved: the page shows the day as built anew, not busy.
    QTest::keyClick(field, Qt::Key_Y);
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(v.pending());
    QTest::qWait(50);
    settle();
    const QList<FoodItem> &items = card(0)->meal().items;
    EXPECT_EQ(offering(), std::count_if(items.begin(), items.end(), [](const FoodItem &i) { return !i.kcal; }));
    EXPECT_GT(offering(), 0);
}

TEST_F(FoodViewTest, KeysInTheSheetReadTheDaysTextOnceForAllOfThem)
{
    openInArea(u"Breakfast\n1 apple 95kcal\nLunch\n2 eggs 150kcal"_qs, QSize(560, 900));
    view->quickSheet().open();
    settleLayouts();
    NoteField *field = view->quickSheet().quickBox()->note()->area()->field();
    field->setFocus();
    field->setCaret(int(field->toPlainText().size()));
    const int before = view->quickSheet().readings();
    // The page behind is built again as the first key makes a draft: it
    // parses no day, as none changed.
    const int parsed = foodParses();
    QTest::keyClicks(field, " toast");
    settleLayouts();
    EXPECT_TRUE(view->quickSheet().pending());
    EXPECT_LE(view->quickSheet().readings() - before, 1);
    EXPECT_EQ(foodParses(), parsed);
    // Typed back to the day's text: nothing waits.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(field, Qt::Key_Backspace);
    settleLayouts();
    EXPECT_FALSE(view->quickSheet().pending());
    // The day's text changed elsewhere: it is read anew.
    set(today, u"Dinner\n1 soup 200kcal"_qs);
    settleLayouts();
    QTest::keyClick(field, Qt::Key_X);
    settleLayouts();
    EXPECT_TRUE(view->quickSheet().pending());
    EXPECT_LE(view->quickSheet().readings() - before, 2);
}

// A field of the card holds an item whatever its length: one cut short would
// be written back into the day, and the keys after it dropped.
TEST_F(FoodViewTest, AnItemLongerThanALineEditsDefaultIsKeptWhole)
{
    window.show();
    activate();
    const QString longName = QStringLiteral("oats ").repeated(9'000).trimmed();
    const Meal lunch = parseFood("Lunch\n" + longName + " 300kcal").meals[0];
    auto *c = new MealCard(lunch, false, false, [](const std::optional<QList<FoodItem>> &) {}, clock, &window);
    c->resize(400, 300);
    c->show();
    c->startAt(0);
    settle();
    EXPECT_EQ(c->rowText(0)->text().size(), meal::editText(lunch.items[0]).size());

    c->startAt(1);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), c->addField());
    QApplication::clipboard()->setText(longName);
    QTest::keyClick(c->addField(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClicks(c->addField(), " x");
    EXPECT_EQ(c->addField()->text().size(), longName.size() + 2);
    EXPECT_TRUE(c->addField()->text().endsWith(" x"));
}

// Ctrl+Enter hands the text to the journal, whose long save lands in parts: the
// draft stays in "drafts.json" until the last part is in, so that a kill before it
// (here, before the first save) brings the text back as a draft at the next start.
// The large editor saves the same way.
TEST_F(FoodViewTest, ASavedTextStaysADraftOnDiskUntilItsRowsAreAllWritten)
{
    const struct
    {
        const char *name;
        bool large;
        const char *food; // one of its own, so that its save is a long one
    } cases[] = {{"the sheet", false, "rice"}, {"the large editor", true, "beans"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines{QStringLiteral("Dinner")};
        for (qsizetype i = 0; i < 2 * Store::kSliceRows + 10; ++i)
            lines << QStringLiteral("1 %1%2 100kcal").arg(QLatin1String(c.food)).arg(i);
        const QString saved = lines.join(u'\n');
        const QByteArray marker = QByteArray(c.food) + "17 ";
        const auto onDisk = [&] {
            QuickDrafts::settle();
            return readFile(dir.filePath("drafts.json")).value_or(QByteArray()).contains(marker);
        };
        QFile::remove(dir.filePath("drafts.json"));
        FoodView &v = open(QStringLiteral("Lunch\n1 apple"));
        v.quickSheet().open();
        settle();
        NoteField *field = v.quickSheet().quickBox()->note()->area()->field();
        if (c.large) {
            LargeNote *large = v.quickSheet().quickBox()->note()->enlarge();
            settle();
            ASSERT_TRUE(large);
            field = large->area()->field();
        }
        field->setPlainText(saved);
        settle();
        ASSERT_TRUE(v.pending());
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
        settle();
        ASSERT_EQ(food(), saved);
        EXPECT_TRUE(onDisk()) << "kept until its rows are written";
        clock.advance(Store::kSaveMs);
        EXPECT_TRUE(onDisk()) << "the first part is not the last";

        restart(QStringLiteral("Lunch\n1 apple"));
        EXPECT_TRUE(view->pending()) << "back as a draft";
        view->quickSheet().open();
        settle();
        EXPECT_EQ(view->quickSheet().quickBox()->note()->area()->field()->toPlainText(), saved);

        QTest::keyClick(view->quickSheet().quickBox()->note()->area()->field(), Qt::Key_Return, Qt::ControlModifier);
        settle();
        clock.advance(Store::kSaveMs);
        // The parts take turns with the fields' long layouts, on the event loop's own timer.
        for (int part = 0; part < 40; ++part) {
            clock.advance(Store::kSliceGapMs);
            QTest::qWait(2);
        }
        EXPECT_FALSE(onDisk()) << "dropped once the rows are in";
        EXPECT_FALSE(view->pending());
        delete view;
        view = nullptr;
        settle();
    }
}

// An item of a megabyte costs its card what a short one does: every label
// lays out only the head it shows, the name, its amount and the meal's tag.
TEST_F(FoodViewTest, AMegabyteItemCostsItsCardWhatAShortOneDoes)
{
    window.show();
    const auto cost = [&](const QString &words) {
        Meal lunch;
        lunch.key = MealKey::lunch;
        lunch.label = QStringLiteral("Lunch ") + words;
        lunch.items = {{words, words, 300, Macros{20, 30, 10, 2}}, {QStringLiteral("1"), words, std::nullopt, {}}};
        const qsizetype before = laidOutChars();
        auto card = std::make_unique<MealCard>(lunch, false, false, [](const std::optional<QList<FoodItem>> &) {},
                                               clock, &window);
        card->resize(400, 600);
        card->show();
        card->grab();
        return laidOutChars() - before;
    };
    const qsizetype shortOne = cost(QStringLiteral("oats"));
    EXPECT_LT(cost(QStringLiteral("oats milk ").repeated(100'000)), shortOne + 100'000);
}
