#include "core/clock.h"
#include "core/json.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/controls/pager.h"
#include "kit/controls/toggle.h"
#include "kit/motion/motion.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/highlight.h"
#include "kit/text/note_area.h"
#include "kit/text/note_field.h"
#include "pages/quick_drafts.h"
#include "pages/training/celebration.h"
#include "pages/training/compare_view.h"
#include "pages/training/exercise_card.h"
#include "pages/training/exercise_parts.h"
#include "pages/training/set_bubble.h"
#include "pages/training/training_header.h"
#include "pages/training/training_view.h"
#include "support/page_test.h"
#include "support/printers.h"
#include "support/widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace ovrin {
namespace {

class TrainingViewTest : public test::PageTest
{
protected:
    TrainingViewTest() : PageTest(QDateTime(QDate(2026, 3, 31), QTime(9, 0)))
    {
        AnimationDriver::instance().setClock(&clock);
        nav.go(Screen::training, today);
        window.resize(1100, 900);
    }
    ~TrainingViewTest() override
    {
        view.reset();
        AnimationDriver::instance().setClock(nullptr);
        setReducedMotion(false);
    }

    void set(const QString &training, const QDate &date = QDate(2026, 3, 31))
    {
        store.day(date).training = training;
        store.changed(WeekId::of(date));
    }
    std::string text(const QDate &date = QDate(2026, 3, 31)) { return store.day(date).training.toStdString(); }

    TrainingView &open(const QString &training)
    {
        set(training);
        view = std::make_unique<TrainingView>(context, &window);
        view->resize(1100, 900);
        window.show();
        view->show();
        for (Notifier *n : std::initializer_list<Notifier *>{&store, &nav})
            QObject::connect(n, &Notifier::changed, view.get(), [this] { view->rebuild(); });
        settle();
        return *view;
    }

    static void settle() { test::settleEvents(3); }

    ExerciseCard &card(int i = 0) { return *view->cards().at(i); }
    // Opens a card's editor and lets it lay out.
    void edit(int i = 0)
    {
        card(i).startEdit(std::nullopt);
        settle();
    }
    void type(const QString &field, const QString &text) { card().field(field)->setText(text); }

    void tap(int bubble, int cardIndex = 0)
    {
        SetBubbles *b = card(cardIndex).bubbles();
        ASSERT_TRUE(b->isVisible());
        ASSERT_LT(bubble, b->count());
        QTest::mouseClick(b, Qt::LeftButton, {}, b->bubbleRect(bubble).center().toPoint());
        settle();
    }

    void press(QWidget *w)
    {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }

    const QDate today{2026, 3, 31};
    QWidget window;
    std::unique_ptr<TrainingView> view;
};

TEST_F(TrainingViewTest, BubbleTapsTickUpToAndUntickBackTo)
{
    open(u"Squat | 10 10 10"_qs);
    tap(2);
    EXPECT_EQ(text(), "Squat 10x3");
    clock.advance(400);
    tap(0);
    EXPECT_EQ(text(), "Squat | 10x3");
    clock.advance(400);
    tap(2);
    clock.advance(400);
    tap(1);
    EXPECT_EQ(text(), "Squat 10 | 10 10");
}

// The copy list made again (each visit of its tab) reads no earlier day
// whose text is as it was, and reads one that changed anew.
TEST_F(TrainingViewTest, TheCopyListReadsOnlyEarlierDaysThatChanged)
{
    const QDate today(2026, 3, 31);
    QString longDay;
    for (int i = 0; i < 200; ++i)
        longDay += u"Squat 5 5 5\n"_qs;
    for (int n = 1; n <= 12; ++n)
        set(n == 1 ? longDay : u"Bench 10"_qs, today.addDays(-n));
    store.save();
    TrainingView &v = open(u"Squat 5"_qs);
    v.openSheet();
    settle();
    const auto visit = [&] {
        v.setTab(QuickTab::copy);
        settle();
        auto *box = dynamic_cast<CopyBox *>(v.quickBox()->copyView());
        const size_t rows = box ? box->rows().size() : 0;
        v.setTab(QuickTab::text);
        settle();
        return rows;
    };
    ASSERT_EQ(visit(), 12u);
    int parsed = trainingParses();
    EXPECT_EQ(visit(), 12u);
    EXPECT_EQ(trainingParses(), parsed);

    set(u"Row 5"_qs, today.addDays(-1));
    store.save();
    settle();
    parsed = trainingParses();
    EXPECT_EQ(visit(), 12u);
    EXPECT_LE(trainingParses() - parsed, 1);
}

TEST_F(TrainingViewTest, DoubleTapRestoresAndOpensThatField)
{
    open(u"Squat | 10 10 10"_qs);
    tap(1);
    EXPECT_EQ(text(), "Squat 10 10 | 10");
    clock.advance(200);
    tap(1);
    EXPECT_EQ(text(), "Squat | 10x3");
    EXPECT_TRUE(card().editing());
    EXPECT_TRUE(card().field(u"r1"_qs));
}

TEST_F(TrainingViewTest, TypedWeightAppliesToItsRun)
{
    open(u"Row 20kg 12 10 25kg 8"_qs);
    edit();
    ASSERT_TRUE(card().field(u"k0"_qs));
    ASSERT_TRUE(card().field(u"k2"_qs));
    EXPECT_FALSE(card().field(u"k1"_qs));
    type(u"k0"_qs, u"22"_qs);
    press(card().doneButton());
    EXPECT_EQ(text(), "Row 22kg 12 10 25kg 8");
    EXPECT_FALSE(card().editing());

    // A press outside the card commits too.
    edit();
    type(u"r2"_qs, u"9"_qs);
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(2, 2));
    settle();
    EXPECT_EQ(text(), "Row 22kg 12 10 25kg 9");
    EXPECT_FALSE(card().editing());
}

// A set written "reps@kg" carries its weight to no other set: editing or ticking
// one set must not give the set after it that weight.
TEST_F(TrainingViewTest, EditsKeepASetWithoutWeightUnweighted)
{
    open(u"Curl 10@12.5 8"_qs);
    edit();
    ASSERT_TRUE(card().field(u"r0"_qs));
    EXPECT_FALSE(card().field(u"k1"_qs));
    type(u"r0"_qs, u"11"_qs);
    press(card().doneButton());
    EXPECT_EQ(text(), "Curl 11@12.5 8");
    clock.advance(400);
    tap(1); // all were done: unticks the second
    EXPECT_EQ(text(), "Curl 11@12.5 | 8");
}

TEST_F(TrainingViewTest, AddSetCopiesTheLastOrStartsAtTen)
{
    open(u"Plank\nRow 8 10"_qs);
    press(card(0).addButton());
    EXPECT_EQ(text(), "Plank 10\nRow 8 10");
    EXPECT_TRUE(card(0).editing());
    edit(1);
    press(card(1).addButton());
    EXPECT_EQ(text(), "Plank 10\nRow 8 10 10");
}

TEST_F(TrainingViewTest, DeleteAsksAgainWithinFourSeconds)
{
    open(u"Squat 10\nBench 8"_qs);
    edit();
    press(card().deleteButton());
    EXPECT_TRUE(card().confirmingDelete());
    clock.advance(ExerciseCard::confirmMs);
    settle();
    EXPECT_FALSE(card().confirmingDelete());
    EXPECT_EQ(text(), "Squat 10\nBench 8");
    press(card().deleteButton());
    press(card().deleteButton());
    EXPECT_EQ(text(), "Bench 8");
}

// A text changed behind the page (by sync, say) moves the exercise down a
// line; the card's tap must land on its own line, not on the one now there.
TEST_F(TrainingViewTest, StaleCardWritesToItsExerciseOnly)
{
    open(u"Squat | 10 10\nBench | 8"_qs);
    store.day(today).training = u"Row 5\nSquat | 10 10\nBench | 8"_qs;
    tap(0);
    EXPECT_EQ(text(), "Row 5\nSquat 10 | 10\nBench | 8");
    // Gone altogether: nothing is written.
    open(u"Squat | 10 10"_qs);
    store.day(today).training = u"Row 5"_qs;
    tap(0);
    EXPECT_EQ(text(), "Row 5");
}

TEST_F(TrainingViewTest, TickWaveTimesPopsHopsAndStamp)
{
    open(u"Squat | 10 10 10\nBench | 8"_qs);
    tap(2);
    for (int i = 0; i < 3; ++i) {
        const SetBubbles::Look look = card().bubbles()->look(i);
        EXPECT_NE(look.popWave, 0);
        EXPECT_EQ(look.popDelayMs, i * 50);
        EXPECT_EQ(look.hopDelayMs, 360 + i * 70);
    }
    ASSERT_TRUE(card().stamp());
    EXPECT_EQ(card().stamp()->value(), 0);
    clock.advance(100);
    EXPECT_TRUE(card().bubbles()->popping(2));
    clock.advance(400);
    EXPECT_TRUE(card().bubbles()->hopping(2));
    clock.advance(190);
    EXPECT_EQ(card().stamp()->value(), 0);
    clock.advance(100);
    EXPECT_GT(card().stamp()->value(), 0);
    EXPECT_LT(card().stamp()->value(), 1);
}

TEST_F(TrainingViewTest, ReducedMotionShowsTheStampAtRestAndNoCat)
{
    setReducedMotion(true);
    open(u"Squat | 10 10 10"_qs);
    tap(2);
    EXPECT_FALSE(card().bubbles()->popping(0));
    clock.advance(700);
    EXPECT_FALSE(card().bubbles()->hopping(0));
    ASSERT_TRUE(card().stamp());
    EXPECT_EQ(card().stamp()->value(), 1);
    EXPECT_TRUE(TrainingView::cheered(today));
    EXPECT_TRUE(test::childrenOf<SunriseCat>(&window).empty());
}

TEST_F(TrainingViewTest, CatRisesOncePerDayAndLeavesByItself)
{
    const QDate day(2026, 3, 30);
    nav.setDate(day);
    set(u"Walk | 40min"_qs, day);
    view = std::make_unique<TrainingView>(context, &window);
    window.show();
    QObject::connect(&store, &Notifier::changed, view.get(), [this] { view->rebuild(); });
    settle();
    tap(0);
    EXPECT_EQ(test::childrenOf<SunriseCat>(&window).size(), 1u);
    clock.advance(4880);
    settle();
    EXPECT_EQ(test::childrenOf<SunriseCat>(&window).size(), 1u);
    clock.advance(40); // 4.9 s and the frame that ends it
    settle();
    EXPECT_TRUE(test::childrenOf<SunriseCat>(&window).empty());
    // Unticking and ticking again the same day: no second cat.
    clock.advance(400);
    tap(0);
    clock.advance(400);
    tap(0);
    EXPECT_TRUE(test::childrenOf<SunriseCat>(&window).empty());
}

TEST_F(TrainingViewTest, EmptyNoteSwitchesRest)
{
    TrainingView &v = open(QString());
    ASSERT_TRUE(v.emptyNote());
    EXPECT_FALSE(v.emptyNote()->restSwitch()->value());
    press(v.emptyNote()->restSwitch());
    EXPECT_EQ(text(), "Rest");
    ASSERT_TRUE(v.emptyNote());
    EXPECT_TRUE(v.emptyNote()->restSwitch()->value());
    press(v.emptyNote()->restSwitch());
    EXPECT_EQ(text(), "");
}

TEST_F(TrainingViewTest, UnsavedTextLocksTheCardsUntilSaved)
{
    TrainingView &v = open(u"Squat | 10"_qs);
    v.editor()->setText(u"Squat | 10\nBench 8  "_qs);
    settle();
    EXPECT_TRUE(v.pending());
    EXPECT_TRUE(card().locked());
    tap(0);
    EXPECT_EQ(text(), "Squat | 10");
    v.save();
    settle();
    EXPECT_EQ(text(), "Squat | 10\nBench 8");
    EXPECT_FALSE(v.pending());
    EXPECT_FALSE(card().locked());
    // Another day puts what was typed aside, and its day brings it back.
    v.editor()->setText(u"draft"_qs);
    settle();
    nav.setDate(today.addDays(-1));
    settle();
    EXPECT_FALSE(v.typed());
    nav.setDate(today);
    settle();
    EXPECT_EQ(v.typed(), u"draft"_qs);
}

TEST_F(TrainingViewTest, KeysInTheSheetLeaveThePageBehindAsBuilt)
{
    // The first key, which makes something wait, included: over a long day a
    // rebuild then held that key for half a second.
    TrainingView &v = open(u"Squat | 10\nWalk 45min"_qs);
    const QPointer<ExerciseCard> first = v.cards().at(0);
    const QPointer<TimePill> pill = v.timePill();
    const QPointer<WeekStrip> strip = v.strip();
    // The card's keys fade and stop taking the mouse; the card keeps its pieces.
    const QPointer<QWidget> pencil = card().pencilButton();
    ASSERT_TRUE(pill && strip && v.quickButton() && pencil);
    const auto keysTakeTheMouse = [&] { return !pencil->parentWidget()->testAttribute(Qt::WA_TransparentForMouseEvents); };
    EXPECT_FALSE(v.quickButton()->dirty());
    EXPECT_TRUE(keysTakeTheMouse());
    for (const QString &typed :
         {u"Squat | 10\nWalk 45min\nB"_qs, u"Squat | 10\nWalk 45min\nBe"_qs, u"Squat | 10\nWalk 45min\nBen"_qs}) {
        v.editor()->setText(typed);
        settle();
        EXPECT_TRUE(v.pending());
        EXPECT_TRUE(card().locked());
        EXPECT_TRUE(v.quickButton()->dirty());
        ASSERT_EQ(card().pencilButton(), pencil.data());
        EXPECT_FALSE(keysTakeTheMouse());
        // Faded by painting: an effect drew the keys again into a picture
        // on each frame of the sheet's keys growing in.
        for (const QWidget *w : v.findChildren<QWidget *>())
            EXPECT_FALSE(w->graphicsEffect()) << w->metaObject()->className();
    }
    EXPECT_EQ(v.typed(), u"Squat | 10\nWalk 45min\nBen"_qs);
    EXPECT_EQ(v.timePill(), pill.data());
    EXPECT_EQ(v.strip(), strip.data());
    EXPECT_EQ(v.cards().at(0), first.data());
    // Typed back to the day's text: nothing waits, and the page shows it.
    v.editor()->setText(u"Squat | 10\nWalk 45min"_qs);
    settle();
    EXPECT_FALSE(v.pending());
    EXPECT_FALSE(card().locked());
    EXPECT_FALSE(v.quickButton()->dirty());
    EXPECT_EQ(v.timePill(), pill.data());
    EXPECT_EQ(v.cards().at(0), first.data());
    ASSERT_EQ(card().pencilButton(), pencil.data());
    EXPECT_TRUE(keysTakeTheMouse());
}

TEST_F(TrainingViewTest, AnEmptyDaysRestSwitchWaitsWithThePageWhileSomethingIsTyped)
{
    TrainingView &v = open(QString());
    const QPointer<EmptyNote> note = v.emptyNote();
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->restEnabled());
    v.editor()->setText(u"Squat | 10"_qs);
    settle();
    ASSERT_TRUE(v.pending());
    EXPECT_EQ(v.emptyNote(), note.data());
    EXPECT_FALSE(note->restEnabled());
    EXPECT_TRUE(note->restSwitch()->parentWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));
    for (const QWidget *w : note->findChildren<QWidget *>())
        EXPECT_FALSE(w->graphicsEffect()) << w->metaObject()->className();
    v.editor()->setText(QString());
    settle();
    EXPECT_TRUE(note->restEnabled());
    EXPECT_FALSE(note->restSwitch()->parentWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(TrainingViewTest, TimePillWritesOnlyAChange)
{
    TrainingView &v = open(u"Walk 45min"_qs);
    ASSERT_TRUE(v.timePill());
    v.timePill()->startEdit();
    v.timePill()->finish();
    settle();
    EXPECT_EQ(text(), "Walk 45min");
    v.timePill()->startEdit();
    v.timePill()->field()->setText(u"50"_qs);
    v.timePill()->finish();
    settle();
    EXPECT_EQ(text(), "Walk 45min\n50m");
    v.timePill()->startEdit();
    v.timePill()->field()->setText(u"0"_qs);
    v.timePill()->finish();
    settle();
    EXPECT_EQ(text(), "Walk 45min");
}

TEST_F(TrainingViewTest, ComparisonPutsTheEarlierDayLeft)
{
    set(u"Squat 5"_qs, today.addDays(-8));
    open(u"squat 5"_qs);
    bool closed = false;
    showCompare(view.get(), store, today, today.addDays(-8), [&] { closed = true; });
    settle();
    const auto views = test::childrenOf<CompareView>(&window);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0]->earlier(), today.addDays(-8));
    EXPECT_EQ(views[0]->later(), today);
    QTest::keyClick(views[0]->parentWidget()->parentWidget()->parentWidget(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(closed);
}

// The engine deletes the page's window as the app quits, while a field of an
// open card may still hold the focus and the text typed into it.
TEST_F(TrainingViewTest, DestroyingTheWindowWhileACardEditsIsQuiet)
{
    set(u"Squat 10 10"_qs);
    auto [top, page] = inOwnWindow<TrainingView>({1100, 900});
    ASSERT_TRUE(test::activate(top.get()));
    settle();
    ExerciseCard *c = page->cards().at(0);
    c->startEdit(0);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), c->field(u"r0"_qs));
    QTest::keyClicks(QApplication::focusWidget(), "12");
    top.reset();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    // What the field held was committed as it lost the focus.
    EXPECT_EQ(text(), "Squat 12 10");
}

// A day of hundreds of exercises makes the cards the view shows, and the
// rest as they scroll into view, so that opening the page or a key in its
// sheet never makes a card per line.
// A first line of thousands of characters is a heading of two lines at most:
// the pencil, the date and the pager stay at the top of the page.
TEST_F(TrainingViewTest, ALongFirstLineLeavesTheHeaderInReach)
{
    QString line;
    while (line.size() < 2000)
        line += u"Very long warm up walk around the park "_qs;
    open(line + u"\nSquat | 10 10"_qs);
    const auto top = [this](QWidget *w) { return w ? w->mapTo(view.get(), QPoint()).y() : -1; };
    QWidget *pager = nullptr;
    QWidget *pencil = nullptr;
    for (QWidget *w : view->findChildren<QWidget *>()) {
        if (!pager && dynamic_cast<Pager *>(w))
            pager = w;
        if (!pencil && dynamic_cast<QuickButton *>(w))
            pencil = w;
    }
    ASSERT_TRUE(pager && pencil);
    EXPECT_GE(top(pager), 0);
    EXPECT_LT(top(pager), 400);
    EXPECT_LT(top(pencil), 400);
    EXPECT_LT(top(&card()), 700);
}

TEST_F(TrainingViewTest, ALongDayMakesItsCardsAsTheyComeIntoView)
{
    constexpr int exercises = 400;
    QStringList lines;
    for (int i = 0; i < exercises; ++i)
        lines << u"Squat | 10 10"_qs;
    set(lines.join(u'\n'));
    auto *area = new QScrollArea(&window);
    area->setWidgetResizable(true);
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    view = std::make_unique<TrainingView>(context, holder);
    column->addWidget(view.get());
    area->setWidget(holder);
    area->resize(1100, 900);
    QObject::connect(&store, &Notifier::changed, view.get(), [this] { view->rebuild(); });
    window.show();
    settle();
    const auto made = [this] {
        const QList<QWidget *> all = view->findChildren<QWidget *>();
        return std::count_if(all.begin(), all.end(), [](QWidget *w) { return dynamic_cast<ExerciseCard *>(w); });
    };
    // The view shows four or five cards.
    EXPECT_LE(made(), 40);

    // A key in the sheet builds the page again, with no more cards, and
    // without reading the day again, as it did not change.
    const int parsed = trainingParses();
    view->editor()->setText(lines.join(u'\n') + u"\nB"_qs);
    settle();
    ASSERT_TRUE(view->pending());
    EXPECT_LE(made(), 40);
    EXPECT_EQ(trainingParses(), parsed);

    QScrollBar *bar = area->verticalScrollBar();
    for (int round = 0; round < 100 && view->cards().size() < size_t(exercises); ++round) {
        bar->setValue(bar->maximum());
        settle();
    }
    ASSERT_EQ(view->cards().size(), size_t(exercises));
    EXPECT_EQ(card(exercises - 1).exercise().firstLine, exercises - 1);
    EXPECT_TRUE(card(exercises - 1).locked());
    EXPECT_EQ(made(), exercises);
}

// A day typed as one long line is one exercise of thousands of sets. Its card
// paints the bubbles and chips rather than making a widget of each, yet every
// set stays a named check box to a reader, a stop of Tab, and ticks by keys.
TEST_F(TrainingViewTest, ACardOfThousandsOfSetsMakesAFewWidgetsAndKeepsEverySetInReach)
{
    QStringList pieces;
    for (int i = 0; i < 300; ++i)
        pieces << u"Bench press 3x8 60kg"_qs << u"Rows 4x10 40kg"_qs << u"Dips 3x12"_qs;
    open(u"Warm up | "_qs + pieces.join(u' '));
    ASSERT_TRUE(test::activate(&window));
    ASSERT_EQ(view->cards().size(), 1u);
    ExerciseCard &c = card();
    const QList<TSet> sets = c.exercise().sets;
    const int n = int(sets.size());
    ASSERT_GT(n, 2000);
    EXPECT_LT(c.findChildren<QWidget *>().size(), 30);

    SetBubbles *bubbles = c.bubbles();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(bubbles);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), n);
    for (const int i : {0, 1, n / 2, n - 1}) {
        QAccessibleInterface *set = list->child(i);
        const QString kg = sets[i].kg ? u", "_qs + fmtNum(*sets[i].kg) + u" kg"_qs : QString();
        EXPECT_EQ(set->role(), QAccessible::CheckBox) << i;
        EXPECT_EQ(set->text(QAccessible::Name), QString::number(sets[i].reps) + kg) << i;
        EXPECT_TRUE(set->state().checkable) << i;
        EXPECT_FALSE(set->state().checked) << i;
        EXPECT_TRUE(set->rect().contains(bubbles->mapToGlobal(bubbles->bubbleRect(i).center().toPoint()))) << i;
    }

    // Tab walks the sets one by one and Space ticks up to the one it stands on.
    bubbles->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bubbles, Qt::Key_Tab);
    QTest::keyClick(bubbles, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), bubbles);
    EXPECT_EQ(bubbles->keyAt(), 2);
    QTest::keyClick(bubbles, Qt::Key_Space);
    settle();
    EXPECT_EQ(card().exercise().done(), 3);
    EXPECT_TRUE(list->child(2)->state().checked);
    EXPECT_FALSE(list->child(3)->state().checked);
    // A reader ticks a set as a tap does; Shift+Tab walks back, and from the
    // first set on to what stands before them.
    clock.advance(400);
    list->child(9)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(card().exercise().done(), 10);
    QTest::keyClick(bubbles, Qt::Key_Backtab);
    EXPECT_EQ(bubbles->keyAt(), 1);
    QTest::keyClick(bubbles, Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), bubbles);
    QTest::keyClick(bubbles, Qt::Key_Backtab);
    EXPECT_NE(QApplication::focusWidget(), bubbles);

    // Ticking the last set hops every bubble one after another, but frames come
    // only while those in view move: the rest hop unseen, minutes later.
    clock.advance(400);
    list->child(n - 1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    ASSERT_EQ(card().exercise().done(), n);
    clock.advance(30'000);
    settle();
    EXPECT_EQ(AnimationDriver::instance().running(), 0);
}

// Edit mode over such a card makes the fields in view, and the one a key
// walks to as it goes; what is typed far along is written to its set alone.
TEST_F(TrainingViewTest, ALongExercisesEditModeMakesTheFieldsInViewAndTheNextAsTheKeysGo)
{
    open(u"Squat | "_qs + u"10 "_qs.repeated(3000) + u"20kg 8 8"_qs);
    ASSERT_TRUE(test::activate(&window));
    const int n = int(card().exercise().sets.size());
    ASSERT_EQ(n, 3002);
    const auto fieldsMade = [this] { return card().findChildren<NumberEdit *>().size(); };
    card().startEdit(0);
    settle();
    const qsizetype inView = fieldsMade();
    EXPECT_GT(inView, 10);
    EXPECT_LT(inView, 300);
    ASSERT_EQ(QApplication::focusWidget(), card().field(u"r0"_qs));

    // Tab and Enter walk on past the fields made, making each as they come.
    const int past = int(inView) + 5;
    for (int i = 0; i < past; ++i)
        QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Tab : Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), card().field(u"r"_qs + QString::number(past)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), card().field(u"r"_qs + QString::number(past - 1)));

    // A double tap's field far along: made alone, and what it takes is written.
    card().startEdit(n - 1);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), card().field(u"r"_qs + QString::number(n - 1)));
    EXPECT_LT(fieldsMade(), inView + 20);
    QTest::keyClicks(QApplication::focusWidget(), "12");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), card().field(u"r"_qs + QString::number(n - 2)));
    const QList<TSet> sets = parseTraining(store.day(today).training).exercises.value(0).sets;
    ASSERT_EQ(sets.size(), n);
    EXPECT_EQ(sets[n - 1].reps, 12);
    EXPECT_EQ(sets[n - 2].reps, 8);
    EXPECT_EQ(sets[0].reps, 10);
    // Leaving edit mode lets its fields go.
    card().stopEdit();
    settle();
    EXPECT_EQ(fieldsMade(), 0);
}

} // namespace
} // namespace ovrin

namespace ovrin {
namespace {

// Ctrl+Enter hands the text to the journal, whose long save lands in parts: the
// draft stays in "drafts.json" until the last part is in, so that a kill before it
// brings the text back as a draft at the next start.
TEST_F(TrainingViewTest, ASavedTextStaysADraftOnDiskUntilItsRowsAreAllWritten)
{
    QStringList lines;
    for (qsizetype i = 0; i < 2 * Store::kSliceRows + 10; ++i)
        lines << QStringLiteral("Squat%1 5x5").arg(i);
    const QString saved = lines.join(u'\n');
    const QString drafts = dir.filePath("drafts.json");
    const auto onDisk = [&] {
        QuickDrafts::settle();
        return readFile(drafts).value_or(QByteArray()).contains("Squat17 ");
    };
    const auto field = [&] { return view->quickBox()->note()->area()->field(); };
    TrainingView &v = open(u"Plank 60s"_qs);
    v.openSheet();
    settle();
    field()->setPlainText(saved);
    settle();
    ASSERT_TRUE(v.pending());
    QTest::keyClick(field(), Qt::Key_Return, Qt::ControlModifier);
    settle();
    ASSERT_EQ(store.day(today).training, saved);
    EXPECT_TRUE(onDisk()) << "kept until its rows are written";
    clock.advance(Store::kSaveMs);
    EXPECT_TRUE(onDisk()) << "the first part is not the last";

    // Killed now: the journal as it was, the drafts file as it is.
    QuickDrafts::settle();
    const std::optional<QByteArray> kept = readFile(drafts);
    ASSERT_TRUE(kept);
    view.reset();
    settle();
    ASSERT_TRUE(writeFileAtomic(drafts, *kept));
    open(u"Plank 60s"_qs);
    EXPECT_TRUE(view->pending()) << "back as a draft";
    EXPECT_EQ(view->typed(), saved);

    view->openSheet();
    settle();
    QTest::keyClick(field(), Qt::Key_Return, Qt::ControlModifier);
    settle();
    clock.advance(Store::kSaveMs);
    // The parts take turns with the fields' long layouts, on the event loop's own timer.
    for (int part = 0; part < 40; ++part) {
        clock.advance(Store::kSliceGapMs);
        QTest::qWait(2);
    }
    EXPECT_FALSE(onDisk()) << "dropped once the rows are in";
    EXPECT_FALSE(view->pending());
}

} // namespace
} // namespace ovrin
