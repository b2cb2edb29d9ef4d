#include "core/json.h"
#include "journal/grammar/markdown.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/controls/pager.h"
#include "kit/controls/pills.h"
#include "kit/motion/motion.h"
#include "kit/text/note_field.h"
#include "kit/theme.h"
#include "planner/day_picker.h"
#include "planner/outline/outline.h"
#include "planner/week/week_day_button.h"
#include "planner/week/week_day_card.h"
#include "planner/week/week_header.h"
#include "planner/week/week_note.h"
#include "planner/week/week_side.h"
#include "planner/week/week_view.h"
#include "shell/page_area.h"
#include "support/image_bytes.h"
#include "support/page_test.h"
#include "support/printers.h"
#include "support/still_layers.h"
#include "support/widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

const QDate kWednesday(2026, 3, 4);

struct WeekPage : test::PageTest
{
    std::unique_ptr<WeekView> page;

    WeekPage() : PageTest(QDateTime(kWednesday, QTime(9, 0))) { AnimationDriver::instance().setClock(&clock); }
    ~WeekPage() override
    {
        page.reset();
        AnimationDriver::instance().setClock(nullptr);
    }

    void open(int width)
    {
        page = std::make_unique<WeekView>(context);
        QObject::connect(&nav, &Notifier::changed, page.get(), [this] { page->rebuild(); });
        QObject::connect(&store, &Notifier::changed, page.get(), [this] { page->rebuild(); });
        page->resize(width, 1400);
        page->show();
        QApplication::processEvents();
    }

    void click(QWidget *w, QPoint at = {})
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    }
};

} // namespace

TEST_F(WeekPage, HeadersCompareWithLastWeek)
{
    store.day(kWednesday.addDays(-9)).items = parseItems("- [x] a\n- [x] b\n- [x] c\n"); // last Monday
    store.day(kWednesday.addDays(-3)).items = parseItems("- [x] later\n");               // last Sunday
    store.day(kWednesday).items = parseItems("- [x] a\n- [ ] b\n");
    open(1000);
    ASSERT_FALSE(page->isCompact());
    // Monday to Wednesday of last week: 3 done against this week's 1.
    EXPECT_EQ(page->header()->diffPill()->shownText(), QStringLiteral("-2 vs last week"));

    store.day(kWednesday.addDays(1)).items = parseItems("- [x] a\n- [x] b\n");
    store.changed(WeekId::of(kWednesday));
    EXPECT_EQ(page->header()->diffPill()->shownText(), QStringLiteral("+0 vs last week"));

    page->resize(500, 1400);
    QApplication::processEvents();
    ASSERT_TRUE(page->isCompact());
    EXPECT_EQ(page->compactHeader()->vsLine(), QStringLiteral("+0 vs last week"));
    EXPECT_EQ(page->compactHeader()->vsColor(), QColor::fromRgba(0xFF0B5A35));
    // The title opens the day picker with the to-dos' chips, whatever layer was
    // last chosen elsewhere; opening it changes nothing yet.
    nav.go(Screen::week, kWednesday, Layer::food);
    click(page->compactHeader()->titleButton());
    QApplication::processEvents();
    EXPECT_EQ(nav.date(), kWednesday);
    DayPicker *picker = test::firstOf<DayPicker>(page.get());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->chipLayer(), Layer::todos);
}

TEST_F(WeekPage, EveryControlSelectsThroughNav)
{
    open(1000);
    DayCard *card = page->dayCard();
    Outline *outline = card->outline();
    const QString week = page->header()->numberLine();

    click(page->dayButton(4));
    EXPECT_EQ(nav.date(), QDate(2026, 3, 6));
    // Another day of the week: the same header, strip and card, a fresh outline.
    EXPECT_EQ(page->dayCard(), card);
    EXPECT_EQ(page->dayCard()->outline()->state().date(), QDate(2026, 3, 6));
    EXPECT_EQ(page->dayCard()->outline(), outline);
    EXPECT_EQ(page->header()->numberLine(), week);
    EXPECT_TRUE(page->dayButton(4)->look().selected);
    EXPECT_TRUE(page->dayButton(2)->look().today);

    click(page->header()->pager()->nextButton());
    EXPECT_EQ(nav.date(), QDate(2026, 3, 13));
    click(page->header()->pager()->todayButton());
    EXPECT_EQ(nav.date(), kWednesday);
    click(page->header()->pager()->previousButton());
    EXPECT_EQ(nav.date(), QDate(2026, 2, 25));

    click(page->trainingCard());
    EXPECT_EQ(nav.screen(), Screen::training);
    EXPECT_EQ(nav.date(), QDate(2026, 2, 25));
}

TEST_F(WeekPage, BannerOnlyWhenEveryToDoIsDone)
{
    QString many;
    for (int i = 0; i < 200; ++i)
        many += i ? QStringLiteral("- [x] t\n") : QStringLiteral("- [ ] t\n");
    store.day(kWednesday).items = parseItems(many);
    store.day(kWednesday.addDays(1)).items = parseItems("- [x] a\n- [x] b\n- [x] c\n- [x] d\n");
    open(1000);
    EXPECT_FALSE(page->dayCard()->bannerShown());
    nav.setDate(kWednesday.addDays(1));
    EXPECT_TRUE(page->dayCard()->bannerShown());
}

// A key in a row of a long day leaves the week's tally as counted, unless
// the row turns blank, gets text again or becomes a note: then the figures
// are counted anew and match the rows.
TEST_F(WeekPage, KeysInARowCountTheDayOnlyWhenTheRowsStateChanges)
{
    QString rows = QStringLiteral("- [ ] a\n- [x] b\n");
    for (int i = 0; i < 1000; ++i)
        rows += QStringLiteral("- [ ] t\n");
    store.day(kWednesday).items = parseItems(rows);
    open(1000);
    Outline *outline = page->dayCard()->outline();
    const auto rowId = [&](int i) { return store.day(kWednesday).items[i].id; };

    struct Case
    {
        const char *what;
        int row;
        int offset;
        QString keys; // '\b' is a Backspace
        Counts shown;
        bool counted;
    };
    const Case cases[] = {
        {"text added", 0, 1, u"x"_qs, {1, 1002}, false},
        {"blank", 0, 2, u"\b\b"_qs, {1, 1001}, true},
        {"text again", 0, 0, u"y"_qs, {1, 1002}, true},
        {"only spaces added", 0, 1, u"  "_qs, {1, 1002}, false},
        {"a done row blank", 1, 1, u"\b"_qs, {0, 1001}, true},
        {"a note", 0, 0, u"- "_qs, {0, 1000}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int id = rowId(c.row);
        outline->state().focus(id, c.offset);
        QApplication::processEvents();
        RowField *field = outline->fieldOf(id);
        ASSERT_TRUE(field);
        const qint64 before = rowsCounted();
        for (const QChar k : c.keys) {
            if (k == u'\b')
                QTest::keyClick(field, Qt::Key_Backspace);
            else
                QTest::keyClicks(field, QString(k));
        }
        clock.advance(Store::kNotifyMs);
        QApplication::processEvents();
        EXPECT_EQ(rowsCounted() > before, c.counted);
        EXPECT_EQ(page->dayButton(2)->look().counts, c.shown);
        EXPECT_EQ(store.day(kWednesday).counts(), c.shown);
    }
}

TEST_F(WeekPage, SideCardsFollowTheSelectedDay)
{
    store.day(kWednesday).training = QStringLiteral("Rest");
    store.day(kWednesday.addDays(1)).food = QStringLiteral("Lunch\nsoup 4400kcal\n");
    open(1000);
    EXPECT_EQ(page->trainingCard()->kind(), SideCard::Kind::rest);
    EXPECT_EQ(page->foodCard()->kind(), SideCard::Kind::emptyFood);
    // Side by side from 820 wide, under the card below that.
    EXPECT_TRUE(page->body()->sideBySide());
    EXPECT_EQ(page->trainingCard()->parentWidget()->width(), 340);

    nav.setDate(kWednesday.addDays(1));
    EXPECT_EQ(page->trainingCard()->kind(), SideCard::Kind::emptyTraining);
    EXPECT_EQ(page->foodCard()->kind(), SideCard::Kind::food);
    EXPECT_DOUBLE_EQ(page->foodCard()->fillLevel(), 1); // twice the goal, clamped, at once on first show

    page->resize(800, 1400);
    QApplication::processEvents();
    EXPECT_FALSE(page->body()->sideBySide());
    click(page->foodCard(), page->foodCard()->cardRect().center().toPoint());
    EXPECT_EQ(nav.screen(), Screen::food);
    EXPECT_EQ(nav.date(), kWednesday.addDays(1));
}

TEST_F(WeekPage, WeekNoteWritesTheWeekAndShowsNewerText)
{
    const WeekId id = WeekId::of(kWednesday);
    store.week(id).text = QStringLiteral("plan");
    open(1000);
    NoteField *field = page->note()->field();
    EXPECT_EQ(field->toPlainText(), QStringLiteral("plan"));

    field->setFocus();
    field->setCaret(4);
    QTest::keyClicks(field, QStringLiteral(" more"));
    EXPECT_EQ(store.week(id).text, QStringLiteral("plan more"));

    // A composing input method writes nothing until it commits.
    QInputMethodEvent compose(QStringLiteral("にほ"), {});
    QApplication::sendEvent(field, &compose);
    EXPECT_EQ(store.week(id).text, QStringLiteral("plan more"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(field, &commit);
    EXPECT_EQ(store.week(id).text, QStringLiteral("plan more日本"));

    // Newer text shows in the field even while the user is in it.
    store.week(id).text = QStringLiteral("from another device");
    store.changed(id);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("from another device"));
    EXPECT_EQ(store.week(id).text, QStringLiteral("from another device"));

    // Another week gets its own note.
    nav.setDate(kWednesday.addDays(7));
    EXPECT_EQ(page->note()->week(), id.add(1));
    EXPECT_TRUE(page->note()->field()->toPlainText().isEmpty());
}

TEST_F(WeekPage, APulledWeekNoteShowsInTheOpenNoteAndKeepsWhatIsBeingTyped)
{
    const WeekId id = WeekId::of(kWednesday);
    const auto pulled = [&](const char *text, int at) {
        const Json row = {{"table", "notes"},
                          {"id", id.toString().toStdString()},
                          {"text", text},
                          {"hlc", QStringLiteral("1772600000000-%1-otherdevic").arg(at, 4, 10, QLatin1Char('0')).toStdString()},
                          {"deleted", 0}};
        store.db().pull({row});
    };
    pulled("shared start.", 1);
    open(1000);
    NoteField *field = page->note()->field();
    ASSERT_EQ(field->toPlainText(), QStringLiteral("shared start."));
    field->setFocus();
    field->setCaret(int(field->toPlainText().size()));
    QTest::keyClicks(field, QStringLiteral(" Laptop"));

    // Another device's words arrive while the person types: both show, the caret stays
    // after what they typed, and typing goes on there.
    pulled("shared start. Desktop wrote this.", 2);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("shared start. Laptop Desktop wrote this."));
    QTest::keyClicks(field, QStringLiteral(" wrote this."));
    const QString both = QStringLiteral("shared start. Laptop wrote this. Desktop wrote this.");
    EXPECT_EQ(field->toPlainText(), both);
    EXPECT_EQ(store.week(id).text, both);
    store.save();
    EXPECT_EQ(store.db().row(QStringLiteral("notes"), id.toString()).value_or(DbRow{}).value("text"), both);
}

TEST_F(WeekPage, AWordBeingTypedWhenAPullComesStaysWholeAndUndoGoesOn)
{
    const WeekId id = WeekId::of(kWednesday);
    const auto pulled = [&](const char *text, int at) {
        store.db().pull({Json{{"table", "notes"},
                              {"id", id.toString().toStdString()},
                              {"text", text},
                              {"hlc", QStringLiteral("1772600000000-%1-otherdevic")
                                          .arg(at, 4, 10, QLatin1Char('0'))
                                          .toStdString()},
                              {"deleted", 0}}});
    };
    pulled("Base1 Base2", 1);
    open(1000);
    NoteField *field = page->note()->field();
    field->setFocus();
    field->setCaret(0);
    QTest::keyClicks(field, QStringLiteral("Slowwo"));
    ASSERT_EQ(field->toPlainText(), QStringLiteral("SlowwoBase1 Base2"));

    // The other computer's word lands where the word is being typed: before it, the
    // caret still in it, so the space goes after the word.
    pulled("Bquick0 Base1 Base2", 2);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Bquick0 SlowwoBase1 Base2"));
    QTest::keyClicks(field, QStringLiteral("rd0 "));
    const QString typed = QStringLiteral("Bquick0 Slowword0 Base1 Base2");
    EXPECT_EQ(field->toPlainText(), typed);
    EXPECT_EQ(store.week(id).text, typed);

    // Undo takes back the person's own typing, step by step, never the other's words.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Bquick0 SlowwoBase1 Base2"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Bquick0 Base1 Base2"));
    EXPECT_EQ(store.week(id).text, QStringLiteral("Bquick0 Base1 Base2"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(field->toPlainText(), typed);
    EXPECT_EQ(store.week(id).text, typed);
}

TEST_F(WeekPage, TextAnInputMethodConfirmsIsWrittenWithoutAnotherKey)
{
    // A converted word is shown as it will be committed: the commit leaves
    // the field's text as it was, and only its being composed ends.
    struct Case
    {
        const char *what;
        std::vector<QString> composed;
        int selectFrom, selectTo;
        QString want;
        // The next word, begun in the same event as the commit.
        QString next = {};
    };
    const Case cases[] = {
        {"preedit, conversion, then commit", {"にほん", "日本"}, 4, 4, "plan日本"},
        {"commit with the next word composing", {"にほん"}, 4, 4, "plan日本", "ご"},
        {"commit over a selection with the next word composing", {}, 0, 4, "日本", "ご"},
        {"commit alone", {}, 4, 4, "plan日本"},
        {"commit over a selection", {"日本"}, 0, 4, "日本"},
        {"commit over a selection, nothing composed", {}, 0, 4, "日本"},
    };
    const WeekId id = WeekId::of(kWednesday);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store.week(id).text = QStringLiteral("plan");
        open(1000);
        NoteField *field = page->note()->field();
        field->setFocus();
        field->select(c.selectFrom, c.selectTo);
        for (const QString &preedit : c.composed) {
            QInputMethodEvent compose(preedit, {});
            QApplication::sendEvent(field, &compose);
        }
        EXPECT_EQ(store.week(id).text, QStringLiteral("plan"));
        QInputMethodEvent commit(c.next, {});
        commit.setCommitString(QStringLiteral("日本"));
        QApplication::sendEvent(field, &commit);
        EXPECT_EQ(field->toPlainText(), c.want + c.next);
        EXPECT_EQ(store.week(id).text, c.want);
        page.reset();
    }
}

TEST_F(WeekPage, APasteInTheWeekNoteIsPlainTextAtTheNotesLineHeight)
{
    const WeekId id = WeekId::of(kWednesday);
    open(1000);
    NoteField *field = page->note()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("plan"));
    QTest::keyClick(field, Qt::Key_Return);
    auto *rich = new QMimeData;
    rich->setHtml(QStringLiteral(R"(<p style="line-height:100%;font-size:30pt"><b>gym</b></p><p>rest</p>)"));
    rich->setText(QStringLiteral("gym\nrest"));
    QApplication::clipboard()->setMimeData(rich);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(store.week(id).text, QStringLiteral("plan\ngym\nrest"));

    // Typed, pasted and loaded text all stand at the note's own line height.
    const auto lineTops = [](NoteField *f) {
        std::vector<int> out;
        for (const QString &word : {QStringLiteral("plan"), QStringLiteral("gym"), QStringLiteral("rest")}) {
            f->setCaret(int(f->toPlainText().indexOf(word)));
            out.push_back(f->cursorRect().top());
        }
        return out;
    };
    const std::vector<int> pasted = lineTops(field);
    EXPECT_EQ(pasted[1] - pasted[0], 24); // 15 px at 160 %
    EXPECT_EQ(pasted[2] - pasted[1], 24);
    field->clearFocus();
    nav.setDate(kWednesday.addDays(7));
    nav.setDate(kWednesday);
    EXPECT_EQ(page->note()->field()->toPlainText(), QStringLiteral("plan\ngym\nrest"));
    EXPECT_EQ(lineTops(page->note()->field()), pasted);
}

TEST_F(WeekPage, ALongWeekNoteIsLaidOutOnlyWhereItIsShownAndEdited)
{
    // Laying the note's text out whole froze the page on a long note, at
    // open and on every key. 3,000 lines are about 40 chunks.
    const WeekId id = WeekId::of(kWednesday);
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("call the garage, line %1\n").arg(i);
    store.week(id).text = text;
    open(1000);
    page->grab();
    WeekNoteView *note = page->note();
    EXPECT_LE(note->layouts(), 8); // what is shown, at the widths the page settles through
    NoteField *field = note->field();
    field->setFocus();
    for (int key = 0; key < 5; ++key) {
        const int before = note->layouts();
        QTest::keyClick(field, Qt::Key_X);
        page->grab();
        EXPECT_LE(note->layouts() - before, 1) << "key " << key;
    }
    EXPECT_TRUE(store.week(id).text.startsWith("xxxxxcall the garage, line 0\n"));
    // Idle time lays the rest out; the note then stands as tall as its text.
    for (int i = 0; i < 2000 && field->layouts() < 40; ++i)
        QApplication::processEvents();
    EXPECT_EQ(field->height(), int(std::ceil(field->contentHeight(field->width()))));
}

// A note costs what shows of it: scrolled through the page and typed in, a note
// of 300 lines paints and lays out about what one of 40 does, both reaching past
// the window. Its kept picture of the shapes, drawn whole in idle time and again
// after each step of the page, cost the note's whole length every time.
TEST_F(WeekPage, ALongWeekNotePaintsAndLaysOutOnlyWhatShowsOfIt)
{
    const ShellSlots::PageMakerMap makers{{Screen::week, [](ShellContext &c) -> Page * { return new WeekView(c); }}};
    const auto run = [&](int lines) {
        QString text;
        for (int i = 0; i < lines; ++i)
            text += QStringLiteral("line %1: call the garage\n").arg(i + 1);
        store.week(WeekId::of(kWednesday)).text = text;
        PageArea area(context, makers);
        area.resize(1280, 860);
        area.QWidget::show();
        QApplication::setActiveWindow(&area);
        QApplication::processEvents();
        auto *view = dynamic_cast<WeekView *>(area.page());
        WeekNoteView *note = view->note();
        NoteField *field = note->field();
        QScrollBar *bar = area.scrollArea()->verticalScrollBar();
        bar->setValue(note->mapTo(area.scrollArea()->widget(), QPoint()).y());
        // Each step, then what idle time does after it.
        const auto settle = [&] {
            QApplication::processEvents();
            note->keepLayer();
            QApplication::processEvents();
        };
        settle();
        const qint64 painted = WeekNoteView::shapeArea();
        const int laid = field->layouts();
        for (int step = 0; step < 5; ++step) {
            bar->setValue(bar->value() + 60);
            settle();
        }
        bar->setValue(note->mapTo(area.scrollArea()->widget(), QPoint()).y());
        settle();
        field->setFocus();
        for (int key = 0; key < 5; ++key) {
            QTest::keyClick(field, Qt::Key_X);
            settle();
        }
        return std::pair(WeekNoteView::shapeArea() - painted, field->layouts() - laid);
    };
    const auto [shortArea, shortLaid] = run(40);
    const auto [longArea, longLaid] = run(300);
    EXPECT_GT(shortArea, 0);
    EXPECT_LE(longArea, shortArea * 3 / 2);
    EXPECT_LE(longLaid, shortLaid + 2);
}

TEST_F(WeekPage, AVeryTallWeekNoteLiesUnderItsTextFromEndToEnd)
{
    // Turned about its centre, a note 70,000 px tall had its ends 700 px to the side.
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("call the garage, line %1\n").arg(i);
    store.week(WeekId::of(kWednesday)).text = text;
    QWidget window;
    window.resize(400, 600);
    auto *note = new WeekNoteView(store, WeekId::of(kWednesday), &window);
    note->resize(340, note->heightForWidth(340));
    ASSERT_GT(note->height(), 70000);
    window.show();
    NoteField *field = note->field();
    for (const int y : {0, field->height() / 2, field->height() - 1}) {
        const QPoint at = field->mapTo(note, QPoint(2, y));
        const QImage strip = note->grab(QRect(at - QPoint(0, 8), QSize(4, 16))).toImage();
        EXPECT_EQ(strip.pixelColor(1, 8), palette::paleYellow) << y;
    }
}

TEST_F(WeekPage, TypingInTheWeekNoteKeepsTheCaretOnScreen)
{
    const ShellSlots::PageMakerMap makers{{Screen::week, [](ShellContext &c) -> Page * { return new WeekView(c); }}};
    PageArea area(context, makers);
    area.resize(1100, 600);
    area.QWidget::show();
    QApplication::setActiveWindow(&area);
    QApplication::processEvents();
    auto *view = dynamic_cast<WeekView *>(area.page());
    ASSERT_TRUE(view);
    NoteField *field = view->note()->field();
    field->setFocus();
    QWidget *shown = area.scrollArea()->viewport();
    for (int line = 0; line < 30; ++line) {
        QTest::keyClicks(field, QStringLiteral("line %1").arg(line));
        QTest::keyClick(field, Qt::Key_Return);
        const QRect caret(field->mapTo(shown, field->cursorRect().topLeft()), field->cursorRect().size());
        ASSERT_TRUE(shown->rect().contains(caret)) << "line " << line << ": caret at " << caret.y();
    }
    EXPECT_GT(area.scrollOffset(), 0);

    // A long paste: the page follows the caret to its end at once.
    QApplication::clipboard()->setText(QStringLiteral("oats milk ").repeated(20000));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    const QRect caret(field->mapTo(shown, field->cursorRect().topLeft()), field->cursorRect().size());
    EXPECT_TRUE(shown->rect().contains(caret)) << "caret at " << caret.y();
}

TEST_F(WeekPage, ADragHeldBelowTheWeekNoteScrollsThePageOnUntilLetGo)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("call the garage, line %1\n").arg(i);
    store.week(WeekId::of(kWednesday)).text = text;
    const ShellSlots::PageMakerMap makers{{Screen::week, [](ShellContext &c) -> Page * { return new WeekView(c); }}};
    PageArea area(context, makers);
    area.resize(1100, 600);
    area.QWidget::show();
    QApplication::setActiveWindow(&area);
    QApplication::processEvents();
    auto *view = dynamic_cast<WeekView *>(area.page());
    ASSERT_TRUE(view);
    NoteField *field = view->note()->field();
    QWidget *shown = area.scrollArea()->viewport();
    area.scrollArea()->ensureWidgetVisible(field, 0, 0);
    const QPoint top = field->mapFrom(shown, QPoint(0, 0));
    QTest::mousePress(field, Qt::LeftButton, {}, QPoint(5, std::max(0, top.y()) + 10));
    const int base = field->value().base;
    // Held still 20 px below the page's view: the field's own edge is far below.
    const QPoint below(5, field->mapFrom(shown, QPoint(0, shown->height() + 20)).y());
    QTest::mouseMove(field, below);
    const int startOffset = area.scrollOffset();
    int lastOffset = startOffset;
    int lastCaret = field->caret();
    for (int step = 0; step < 4; ++step) {
        clock.advance(250);
        EXPECT_GT(area.scrollOffset(), lastOffset + 10 * 24) << "a line every 12 ms, this far out; step " << step;
        EXPECT_GT(field->caret(), lastCaret) << step;
        lastOffset = area.scrollOffset();
        lastCaret = field->caret();
        const QRect caret(field->mapTo(shown, field->cursorRect().topLeft()), field->cursorRect().size());
        EXPECT_TRUE(shown->rect().contains(caret)) << "caret at " << caret.y();
    }
    EXPECT_EQ(field->value().base, base);
    // Let go, it stays.
    QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(5, field->mapFrom(shown, QPoint(0, shown->height() + 20)).y()));
    const TextValue released = field->value();
    clock.advance(1000);
    EXPECT_EQ(area.scrollOffset(), lastOffset);
    EXPECT_EQ(field->value(), released);
}

TEST_F(WeekPage, CompactPagesStepByAFling)
{
    open(500);
    ASSERT_TRUE(page->isCompact());
    QWidget *strip = page->dayButton(3);
    auto drag = [&](double dx, qint64 ms) {
        const QPointF from = strip->rect().center();
        const QPointF to = from + QPointF(dx, 0);
        QMouseEvent press(QEvent::MouseButtonPress, from, strip->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(strip, &press);
        clock.advance(ms);
        QMouseEvent move(QEvent::MouseMove, to, strip->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(strip, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, strip->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(strip, &release);
    };
    drag(120, 60); // to the right, fast: the week before
    EXPECT_EQ(nav.date(), kWednesday.addDays(-7));
    drag(-120, 60);
    drag(-120, 60);
    EXPECT_EQ(nav.date(), kWednesday.addDays(7));
    drag(-120, 1000); // too slow, however far
    EXPECT_EQ(nav.date(), kWednesday.addDays(7));
}

TEST_F(WeekPage, ProgressShowsAtOnceThenBouncesToChanges)
{
    store.day(kWednesday).items = parseItems("- [x] a\n- [ ] b\n");
    open(1000);
    DayButton *today = page->dayButton(2);
    EXPECT_DOUBLE_EQ(today->barLevel(), 0.5);
    EXPECT_DOUBLE_EQ(page->dayCard()->progress()->level(), 0.5);

    store.day(kWednesday).items[1].done = true;
    store.changed(WeekId::of(kWednesday));
    EXPECT_DOUBLE_EQ(today->barLevel(), 0.5);
    double highest = 0;
    bool between = false;
    for (int ms = 0; ms < Bounce::durationMs + 50; ms += 10) {
        clock.advance(10);
        highest = std::max(highest, today->barLevel());
        between = between || (today->barLevel() > 0.5 && today->barLevel() < 1);
        EXPECT_GE(today->barLevel(), 0.5);
    }
    EXPECT_TRUE(between);
    EXPECT_DOUBLE_EQ(today->barLevel(), 1);
    EXPECT_LE(highest, 1); // the overshoot is clamped
    EXPECT_DOUBLE_EQ(page->dayCard()->progress()->level(), 1);
}

// A frame of the day's progress repaints the band its fill's end moved through, not
// the whole bar (nor the card beneath it), and what reaches the screen is what a
// whole repaint gives.
TEST_F(WeekPage, ProgressFramesRepaintOnlyTheFillsEnd)
{
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(600, 40);
    auto *bar = new DayProgress(&window);
    bar->setGeometry(10, 10, 534, 14);
    bar->setPercent(20);
    window.show();
    QApplication::processEvents();

    struct Count : QObject
    {
        std::vector<QRect> painted;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                painted.push_back(static_cast<QPaintEvent *>(e)->region().boundingRect());
            return false;
        }
    } count;
    bar->installEventFilter(&count);
    const auto shown = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
    bar->setPercent(80);
    QApplication::processEvents();
    ASSERT_EQ(count.painted.size(), 1u);
    EXPECT_EQ(count.painted[0], bar->rect()); // a new figure: the whole bar once
    for (int ms = 0; ms < Bounce::durationMs + 50; ms += 16) {
        count.painted.clear();
        clock.advance(16);
        QApplication::processEvents();
        const QImage frame = shown();
        for (const QRect &r : count.painted)
            EXPECT_LT(r.width(), bar->width() / 2) << ms;
        bar->repaint();
        EXPECT_TRUE(frame == shown()) << ms;
    }
    EXPECT_DOUBLE_EQ(bar->level(), 0.8);
}

// While the bars move, the boxes, texts and what lies beneath are copied from a
// layer drawn once per motion; every frame must look as the live paint does,
// also when the week changes or a box is hovered mid-motion.
TEST_F(WeekPage, MovingBarsLookAsPaintedLive)
{
    store.day(kWednesday).items = parseItems("- [x] a\n- [ ] b\n- [ ] c\n");
    store.day(kWednesday.addDays(-7)).items = parseItems("- [x] a\n- [ ] b\n");
    open(1000);
    const auto sameAsLive = [this](const char *when) {
        const auto [layered, live] = test::layeredAndLive(page.get());
        EXPECT_TRUE(layered == live) << when;
    };
    const auto toggle = [this](int item) {
        bool &done = store.day(kWednesday).items[item].done;
        done = !done;
        store.changed(WeekId::of(kWednesday));
    };
    toggle(1);
    for (int step : {20, 40, 40}) {
        clock.advance(step);
        sameAsLive("mid-motion");
    }
    toggle(2); // new figures while the bars still move
    clock.advance(30);
    sameAsLive("after a change mid-motion");
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(page->dayButton(2), &enter);
    clock.advance(30);
    sameAsLive("while hovered");
    clock.advance(Bounce::durationMs);
    EXPECT_DOUBLE_EQ(page->dayButton(2)->barLevel(), 1);
    sameAsLive("at rest");

    // A tap mid-motion selects its day as ever.
    toggle(0);
    clock.advance(30);
    click(page->dayButton(0));
    EXPECT_EQ(nav.date(), kWednesday.addDays(-2));
    clock.advance(30);
    sameAsLive("after a tap mid-motion");
}

// A step to another week changes every box and side card at once: the frame that
// first shows the week paints them live, and the layers for their motion are drawn
// over the motion's next frames, a few each, not added to that first one (the next
// frame often runs on from it without the event loop waiting between them).
TEST_F(WeekPage, AStepsFirstFrameDrawsNoLayers)
{
    for (int i = 0; i < 7; ++i)
        store.day(kWednesday.addDays(i - 2)).items = parseItems("- [x] a\n- [ ] b\n");
    store.day(kWednesday).food = QStringLiteral("Lunch\nsoup 1100kcal\n");
    store.day(kWednesday).training = QStringLiteral("Squat 3x5 100kg\n");
    open(1000);
    clock.advance(2000);
    const int before = StillLayer::drawn();
    nav.setDate(kWednesday.addDays(-7));
    const QPoint first = page->dayButton(0)->mapTo(page.get(), QPoint());
    const QPoint last = page->dayButton(6)->mapTo(page.get(), QPoint(page->dayButton(6)->width(), page->dayButton(6)->height()));
    const auto [layered, live] = test::layeredAndLive(page.get(), QRect(first, last));
    EXPECT_EQ(StillLayer::drawn(), before) << "drawn before the first frame";
    EXPECT_TRUE(layered == live);
    clock.advance(16);
    page->grab();
    EXPECT_GT(StillLayer::drawn(), before) << "layers from the motion's next frame";
    EXPECT_LE(StillLayer::drawn(), before + 3) << "a few layers a frame";
    for (int frame = 0; frame < 4; ++frame) {
        clock.advance(16);
        page->grab();
    }
    EXPECT_GE(StillLayer::drawn(), before + 7) << "each box's layer within the motion's next frames";
    const auto [layeredLater, liveLater] = test::layeredAndLive(page.get(), QRect(first, last));
    EXPECT_TRUE(layeredLater == liveLater);
}

// The side cards' fills: the face beneath and the texts over the moving fill are
// drawn once per motion. What lies over the fill is blended from its own layer,
// which may round an edge pixel by one step.
TEST_F(WeekPage, MovingSideFillsLookAsPaintedLive)
{
    store.day(kWednesday).food = QStringLiteral("Lunch\nsoup 1100kcal\n");
    store.day(kWednesday).training = QStringLiteral("Squat 3x5 100kg\n");
    store.day(kWednesday.addDays(1)).food = QStringLiteral("Lunch\nsoup 1700kcal\nbread 100kcal\n");
    store.day(kWednesday.addDays(1)).training = QStringLiteral("Squat 3x5 100kg\nBench 3x5 60kg\n");
    open(1000);
    ASSERT_EQ(page->foodCard()->kind(), SideCard::Kind::food);
    // The side column only: the date sticker's own turn is not at stake here.
    QWidget *column = page->foodCard()->parentWidget();
    const QRect side(column->mapTo(page.get(), QPoint()), column->size());
    const auto sameAsLive = [&](const char *when) {
        const auto [layered, live] = test::layeredAndLive(page.get(), side);
        EXPECT_LE(test::largestDifference(layered, live), 1) << when;
    };
    nav.setDate(kWednesday.addDays(1));
    const double from = page->foodCard()->fillLevel();
    for (int step : {20, 60, 60}) {
        clock.advance(step);
        sameAsLive("mid-motion");
    }
    EXPECT_GT(page->foodCard()->fillLevel(), from);
    EXPECT_LT(page->foodCard()->fillLevel(), 1);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(page->foodCard(), &enter);
    clock.advance(30);
    sameAsLive("while lifting");
    clock.advance(1000);
    sameAsLive("at rest");
}

// While the fill moves, its wavy edge and outline are drawn once per card size and
// colour (at most once for each place within a pixel the edge stands on), not on
// every frame.
TEST_F(WeekPage, SideFillEdgeDrawnOncePerSize)
{
    store.day(kWednesday).food = QStringLiteral("Lunch\nsoup 600kcal\n");
    store.day(kWednesday.addDays(1)).food = QStringLiteral("Lunch\nsoup 1700kcal\n");
    open(1000);
    SideCard *card = page->foodCard();
    ASSERT_EQ(card->kind(), SideCard::Kind::food);
    int drawn = 0, frames = 0;
    for (const QDate day : {kWednesday.addDays(1), kWednesday, kWednesday.addDays(1)}) {
        nav.setDate(day);
        const int before = card->edgePaints();
        for (int ms = 16; ms < 300; ms += 16, ++frames) {
            clock.advance(16);
            card->repaint();
        }
        drawn += card->edgePaints() - before;
        clock.advance(1000);
    }
    EXPECT_GT(card->fillLevel(), 0);
    EXPECT_LT(card->fillLevel(), 1);
    EXPECT_GE(drawn, 1); // the edge is a wave: there is a goal
    EXPECT_LE(drawn, SideCard::edgePhases) << frames << " frames";
}

// A widget whose layer is current is opaque, so Qt paints nothing beneath it: what
// reaches the screen on each frame, also when a hover lift, another week or a new
// width comes between frames, must be what it is without layers.
TEST_F(WeekPage, FramesOnScreenLookAsPaintedLive)
{
    store.day(kWednesday).items = parseItems("- [x] a\n- [ ] b\n");
    store.day(kWednesday).food = QStringLiteral("Lunch\nsoup 1100kcal\n");
    store.day(kWednesday.addDays(-7)).items = parseItems("- [x] a\n- [x] b\n- [ ] c\n");
    store.day(kWednesday.addDays(-7)).food = QStringLiteral("Lunch\nsoup 1900kcal\n");
    // The strip and the side column as they reach the screen at each moment of one run.
    const auto run = [this](bool layered) {
        const test::StillLayersUsed used(layered);
        nav.setDate(kWednesday);
        open(1000);
        clock.advance(2000);
        std::vector<QImage> frames;
        const auto shot = [&] {
            QApplication::processEvents();
            const QImage shown = page->screen()->grabWindow(page->winId()).toImage();
            QWidget *column = page->foodCard()->parentWidget();
            frames.push_back(shown.copy(QRect(column->mapTo(page.get(), QPoint()), column->size())));
            const QPoint first = page->dayButton(0)->mapTo(page.get(), QPoint());
            frames.push_back(shown.copy(QRect(first, page->dayButton(6)->mapTo(page.get(), QPoint()) - first +
                                                          QPoint(page->dayButton(6)->width(), page->dayButton(6)->height()))));
        };
        nav.setDate(kWednesday.addDays(-7));
        for (int step : {20, 40, 40}) {
            clock.advance(step);
            shot();
        }
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(page->dayButton(1), &enter);
        QApplication::sendEvent(page->foodCard(), &enter);
        shot(); // hovered before the next frame
        clock.advance(30);
        shot();
        nav.setDate(kWednesday);
        clock.advance(40);
        shot();
        page->resize(1100, 1400); // every box moves and grows between frames
        shot();
        clock.advance(20);
        shot();
        clock.advance(1000);
        shot();
        page.reset();
        return frames;
    };
    const std::vector<QImage> layered = run(true), live = run(false);
    ASSERT_EQ(layered.size(), live.size());
    for (size_t i = 0; i < layered.size(); ++i)
        EXPECT_LE(test::largestDifference(layered[i], live[i]), 1) << "shot " << i / 2 << (i % 2 ? ", strip" : ", side");
}

// The week note's shapes are copied from a layer shared by the notes of every week:
// on the screen the note looks as painted live, for another week's note in the same
// place and after the note grows or moves.
TEST_F(WeekPage, WeekNoteFromItsLayerLooksAsPaintedLive)
{
    const WeekId next = WeekId::of(kWednesday).add(1);
    const auto run = [&](bool layered) {
        const test::StillLayersUsed used(layered);
        store.week(next).text.clear();
        store.day(kWednesday.addDays(7)).food.clear();
        nav.setDate(kWednesday);
        open(1000);
        std::vector<QImage> frames;
        std::vector<bool> copied;
        const auto shot = [&] {
            QApplication::processEvents();
            const QImage shown = page->screen()->grabWindow(page->winId()).toImage();
            WeekNoteView *note = page->note();
            frames.push_back(shown.copy(QRect(note->mapTo(page.get(), QPoint()), note->size())));
            copied.push_back(note->testAttribute(Qt::WA_OpaquePaintEvent));
        };
        const auto keep = [&] {
            page->note()->keepLayer();
            page->note()->update();
            shot();
        };
        shot();
        keep();
        nav.setDate(kWednesday.addDays(7)); // a new note in the same place
        shot();
        keep();
        store.week(next).text = QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8");
        store.changed(next); // it grows
        shot();
        keep();
        store.day(kWednesday.addDays(7)).food = QStringLiteral("Lunch\nsoup 1100kcal\nbread 200kcal\n");
        store.changed(next); // the food card above it changes: it may move
        shot();
        keep();
        page.reset();
        return std::pair(frames, copied);
    };
    const auto [layered, copied] = run(true);
    const auto [live, none] = run(false);
    ASSERT_EQ(layered.size(), live.size());
    for (size_t i = 0; i < layered.size(); ++i)
        EXPECT_TRUE(layered[i] == live[i]) << i;
    EXPECT_EQ(copied, (std::vector<bool>{false, true, true, true, false, true, false, true}));
    EXPECT_EQ(none, std::vector<bool>(8, false));
}

// The page is as tall as its content at the width it is shown at: neither
// the columns stacked as at a narrow width, nor a long row's lines guessed at
// another width, leave room to scroll past its end.
TEST_F(WeekPage, ThePageEndsWhereItsContentDoes)
{
    const ShellSlots::PageMakerMap makers{{Screen::week, [](ShellContext &c) -> Page * { return new WeekView(c); }}};
    PageArea area(context, makers);
    area.resize(1300, 800);
    area.QWidget::show();
    QApplication::setActiveWindow(&area);
    QApplication::processEvents();
    auto *view = dynamic_cast<WeekView *>(area.page());
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->body()->sideBySide());
    const auto settleLayout = [] {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    };
    const auto expectEndsAtContent = [&](const char *when) {
        settleLayout();
        QWidget *content = area.scrollArea()->widget();
        const QWidget *shown = area.scrollArea()->viewport();
        EXPECT_EQ(content->height(), std::max(shown->height(), content->heightForWidth(shown->width()))) << when;
    };
    expectEndsAtContent("an empty week");

    Outline *outline = view->dayCard()->outline();
    QTest::mouseClick(outline->fieldOf(OutlineRow::ghostId), Qt::LeftButton, {}, QPoint(80, 15));
    QApplication::clipboard()->setText(QStringLiteral("oats milk ").repeated(20'000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    for (int i = 0; i < 100 && outline->state().edits().pasting(); ++i) {
        QApplication::processEvents();
        clock.advance(theme::frameMs);
    }
    expectEndsAtContent("a long row pasted");
}
