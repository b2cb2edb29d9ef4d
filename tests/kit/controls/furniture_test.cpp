/*
 * Checks the kit's smaller controls and pictures through what they expose: sizes, rects, pixel
 * colours, texts, tooltips, accessibility roles and states, and the places their animations reach.
 * Tests that animate use FurnitureTest, which points the shared AnimationDriver at a ManualClock,
 * so each clock.advance moves running animations forward by that many milliseconds and a slide can
 * be read mid-way or settled. Other tests build widgets and read them at once, with no clock
 * involved. Layout tests rely on Block, whose size hint is fixed, so every expected coordinate can
 * be summed from known sizes.
 */
#include "core/clock.h"
#include "kit/controls/holder.h"
#include "kit/controls/layer_switch.h"
#include "kit/controls/page_back.h"
#include "kit/controls/page_header.h"
#include "kit/controls/pager.h"
#include "kit/controls/pills.h"
#include "kit/controls/press.h"
#include "kit/controls/seg.h"
#include "kit/controls/ticks.h"
#include "kit/controls/toggle.h"
#include "kit/fold.h"
#include "kit/motion/motion.h"
#include "kit/pictures/date_sticker.h"
#include "kit/pictures/svg_icon.h"
#include "kit/text/cmd.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// A plain block of a fixed size.
class Block : public QWidget
{
public:
    // Keeps the requested size so sizeHint can hand it to layouts unchanged, which lets the header
    // and float tests add up exact pixel positions.
    Block(int w, int h) : size(w, h) {}
    QSize sizeHint() const override { return size; }
    // Named like QWidget::size(), so inside Block this field hides that function.
    QSize size;
};

// Fixture for tests whose results depend on animation time or on the chosen language.
class FurnitureTest : public ::testing::Test
{
protected:
    // Without this the driver would run on real time, and the knob, float and thumb checks after
    // clock.advance would depend on how fast the test ran.
    void SetUp() override { AnimationDriver::instance().setClock(&clock); }
    void TearDown() override
    {
        // Detached before the fixture, and its clock with it, is destroyed, so the shared driver
        // never keeps pointing at a dead clock.
        AnimationDriver::instance().setClock(nullptr);
        // Puts English back so tests that follow see the English texts they compare against.
        useLanguage(englishLanguage());
    }
    // The DateSticker test's first and third stickers are dated the same day as this clock, which
    // is why only they count as today.
    ManualClock clock{QDateTime(QDate(2025, 3, 5), QTime(9, 0))};
};

} // namespace

TEST(StrokeIcon, SvgTextForm)
{
    // The width 3 is written with one decimal and the colour as lowercase hex with no alpha.
    EXPECT_EQ(strokeIconSvg(icons::chevronLeft, 3, palette::ink),
              "<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"#1e1b2e\" stroke-width=\"3.0\" "
              "stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"m15 18-6-6 6-6\"/></svg>");
    // An empty path still gives the full wrapper, and the 0x80 alpha of the colour is dropped from
    // the stroke.
    EXPECT_TRUE(strokeIconSvg("", 2.4, QColor::fromRgba(0x80FFD43B)).contains("stroke=\"#ffd43b\" stroke-width=\"2.4\""));
    Flame flame(32);
    // The height is kept and the width follows the picture's proportions, so a flame 32 high is 23
    // wide.
    EXPECT_EQ(flame.sizeHint(), QSize(23, 32)); // 22.588… wide
    // The same picture at the same size is rendered once.
    const int before = svgCacheSize();
    // Two identical requests must add just one cache entry; a second entry would mean the picture
    // was rendered twice.
    svgPixmap(sparkleSvg("#FFD43B"), {17, 17}, 1);
    svgPixmap(sparkleSvg("#FFD43B"), {17, 17}, 1);
    EXPECT_EQ(svgCacheSize(), before + 1);
}

TEST(Ticks, ColoursByPositionAgainstTheCurrentTick)
{
    Ticks ticks(5, 3);
    // Ticks are 3 wide with 2-pixel gaps, so the first three start at 0, 5 and 10; the current
    // third is 6 wide and 18 tall, which puts the fourth at 10 + 6 + 2 = 18, 3 wide and 10 tall
    // from y 8.
    EXPECT_EQ(ticks.tickRect(3), QRectF(10, 0, 6, 18));
    EXPECT_EQ(ticks.tickRect(4), QRectF(18, 8, 3, 10));
    EXPECT_EQ(ticks.sizeHint(), QSize(4 * 3 + 6 + 5 * 2, 18)); // every tick then a 2-pixel gap
    ticks.resize(ticks.sizeHint());
    const QImage img = ticks.grab().toImage();
    // Point (1, 15) lies in the first tick, (13, 9) in the current one and (19, 15) in the fourth.
    EXPECT_EQ(img.pixel(1, 15), palette::ink.rgba());    // before the current one
    EXPECT_EQ(img.pixel(13, 9), palette::orange.rgba()); // the current one
    EXPECT_EQ(img.pixel(19, 15), palette::line.rgba());  // after it

    // Current index 0 leaves every tick in the line colour, while 9, beyond the four ticks, inks
    // them all.
    Ticks none(4, 0), past(4, 9);
    none.resize(none.sizeHint());
    past.resize(past.sizeHint());
    EXPECT_EQ(none.grab().toImage().pixel(1, 15), palette::line.rgba());
    const QImage all = past.grab().toImage();
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(all.pixel(int(past.tickRect(n).center().x()), 15), palette::ink.rgba());
}

TEST(DiffPill, SignAndColours)
{
    struct Case
    {
        int value;
        const char *text;
        QColor fill;
    } cases[] = {{0, "+0", palette::paleGreen}, {4, "+4", palette::paleGreen}, {-3, "-3", palette::paleOrange}};
    for (const Case &c : cases) {
        // The lambda builds the shown text around the signed number.
        DiffPill pill(c.value, [](const QString &n) { return n + " vs last week"; });
        EXPECT_EQ(pill.numberText(), c.text);
        EXPECT_EQ(pill.shownText(), QString(c.text) + " vs last week");
        EXPECT_EQ(pill.fill(), c.fill);
    }
}

TEST_F(FurnitureTest, ToggleAsksAndSlidesWhenTheCallerChangesIt)
{
    std::vector<bool> asked;
    Toggle toggle(false, [&](bool v) { asked.push_back(v); }, "Start at login");
    toggle.resize(toggle.sizeHint());
    EXPECT_EQ(toggle.accessibleName(), "Start at login");
    // Off, the knob sits 5 pixels in; after setValue(true) and 400 ms it rests at 27.
    EXPECT_DOUBLE_EQ(toggle.knobX(), 5);
    // The click only reports the wanted value to the callback; the shown value changes through
    // setValue.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_EQ(asked, std::vector<bool>{true});
    EXPECT_FALSE(toggle.value()); // the toggle never changes itself
    toggle.setValue(true);
    clock.advance(400);
    EXPECT_DOUBLE_EQ(toggle.knobX(), 27);
    EXPECT_EQ(toggle.trackColor(), palette::violet);
}

TEST(Compact, BelowSixHundred)
{
    // The bound is exclusive: 600 is not compact and 599.5 is.
    EXPECT_FALSE(compact(600.0));
    EXPECT_TRUE(compact(599.5));
    QWidget window;
    window.resize(599, 400);
    auto *child = new QWidget(&window);
    // The child has no size of its own, so the window's 599 width decides.
    EXPECT_TRUE(compact(child));
    window.resize(600, 400);
    EXPECT_FALSE(compact(child));
    // cmdKey builds the platform's command shortcut, equal here to the sequence "Ctrl+T".
    EXPECT_EQ(cmdKey(Qt::Key_T), QKeySequence("Ctrl+T"));
}

TEST_F(FurnitureTest, FoldFloatCentresAndSlidesToNewPlaces)
{
    // place returns the left and the width: at 1000 the 480 column is centred at (1000 − 480) / 2
    // = 260.
    EXPECT_EQ(FoldFloat::place(1000, 480, 12), std::make_pair(260.0, 480.0));
    // At 400 the column no longer fits, so it fills the width less a 12 margin on each side: left
    // 12, width 400 − 24 = 376.
    EXPECT_EQ(FoldFloat::place(400, 480, 12), std::make_pair(12.0, 376.0));
    // At 20 the margins exceed the width, and the width is held at 0 rather than going negative.
    EXPECT_EQ(FoldFloat::place(20, 480, 12).second, 0.0);

    QWidget window;
    window.resize(1000, 700);
    auto *content = new Block(100, 120);
    auto *f = new FoldFloat(480, 12, false, content, &window);
    f->setGeometry(window.rect());
    window.show();
    EXPECT_DOUBLE_EQ(f->floatX(), 260); // the first place is taken at once
    // The content takes the float's left and width and sits on the bottom edge, at 700 − 120 =
    // 580.
    EXPECT_EQ(content->geometry(), QRect(260, 580, 480, 120));
    EXPECT_TRUE(compact(content)); // the child sees the float's width

    window.resize(400, 700);
    f->setGeometry(window.rect());
    EXPECT_DOUBLE_EQ(f->floatX(), 260); // sliding …
    // 600 ms is enough for the slide to end at the narrow place computed above.
    clock.advance(600);
    EXPECT_DOUBLE_EQ(f->floatX(), 12);
    EXPECT_DOUBLE_EQ(f->floatWidth(), 376);
    EXPECT_EQ(besideStatus(&window, f), f);
}

TEST(PageHeader, ActionsBesideTheTitleFromAColumnOf520)
{
    // Checks both sides of the 520 threshold.
    for (int width : {520, 519}) {
        auto *title = new Block(200, 60);
        auto *row = new Block(100, 20);
        auto *action = new Block(46, 46);
        PageHeader header(nullptr, title, {row}, {action});
        header.resize(width, header.heightForWidth(width));
        header.show();
        const bool wide = width >= 520;
        EXPECT_EQ(header.isWide(), wide);
        if (wide) {
            EXPECT_EQ(action->geometry().left(), width - 46);
            EXPECT_LT(action->geometry().top(), row->geometry().top());
            // Wide, the action is set at the right edge above the row, so the height is just title
            // 60, gap 12 and row 20.
            EXPECT_EQ(header.height(), 60 + 12 + 20);
        } else {
            EXPECT_EQ(action->geometry().left(), 0);
            // Narrow, the action drops below the title and row, 14 pixels past their 92, at the
            // left edge.
            EXPECT_EQ(action->geometry().top(), 60 + 12 + 20 + 14);
        }
    }
}

TEST_F(FurnitureTest, DateStickerStripShowsTodayInTheHighlight)
{
    // A sticker on the clock's day takes the given colour as its strip, with white text on violet
    // and ink text on mint.
    DateSticker today(QDate(2025, 3, 5), -5, palette::violet);
    today.setClock(&clock);
    EXPECT_EQ(today.stripFill(), palette::violet);
    EXPECT_EQ(today.stripText(), palette::white);
    DateSticker food(QDate(2025, 3, 5), 4, palette::mint);
    food.setClock(&clock);
    EXPECT_EQ(food.stripFill(), palette::mint);
    EXPECT_EQ(food.stripText(), palette::ink);
    DateSticker other(QDate(2025, 3, 4), -5, palette::violet);
    other.setClock(&clock);
    // A day other than the clock's keeps a white strip whatever colour it was given.
    EXPECT_EQ(other.stripFill(), palette::white);
    today.resize(today.sizeHint());
    EXPECT_DOUBLE_EQ(today.cardRect().width(), 88);
    // Strip 6 + 17.5 + 4 above its 2-pixel line, day 6 + 44, weekday 2 + 16.25, 10 below.
    EXPECT_DOUBLE_EQ(today.cardRect().height(), 108);
    // A roomy layout leaves the page at its size.
    QWidget wide;
    auto *rowLayout = new QHBoxLayout(&wide);
    auto *inRow = new DateSticker(QDate(2025, 3, 5), 0, palette::violet);
    rowLayout->addWidget(inRow);
    wide.resize(400, 300);
    wide.show();
    // Inside a layout given 400 by 300 the card keeps the 88 by 108 it has at its size hint.
    EXPECT_DOUBLE_EQ(inRow->cardRect().width(), 88);
    EXPECT_DOUBLE_EQ(inRow->cardRect().height(), 108);
}

TEST_F(FurnitureTest, SegReportsEveryTapAndSlidesTheThumb)
{
    std::vector<int> taps;
    LayerSwitch seg(Layer::todos, [&](Layer l) { taps.push_back(int(l)); });
    seg.resize(seg.sizeHint());
    seg.show();
    const QRectF s0 = seg.segmentRect(0), s2 = seg.segmentRect(2);
    // All segments share one width.
    EXPECT_DOUBLE_EQ(s0.width(), s2.width());
    // The click goes to the child widget under the segment's centre, at that centre mapped into
    // the child's coordinates.
    QTest::mouseClick(seg.childAt(s2.center().toPoint()), Qt::LeftButton, {},
                      seg.childAt(s2.center().toPoint())->mapFrom(&seg, s2.center().toPoint()));
    QTest::mouseClick(seg.childAt(s0.center().toPoint()), Qt::LeftButton, {},
                      seg.childAt(s0.center().toPoint())->mapFrom(&seg, s0.center().toPoint()));
    EXPECT_EQ(taps, (std::vector<int>{2, 0})); // the chosen segment too
    seg.setLayer(Layer::food);
    clock.advance(400);
    // 400 ms into the move to the third segment the thumb has passed its target.
    EXPECT_GT(seg.thumbAlignment(), 1.0); // overshoots …
    clock.advance(500);
    EXPECT_DOUBLE_EQ(seg.thumbAlignment(), 1.0); // … and settles
    // Once settled, the thumb's right edge meets the third segment's within half a pixel.
    EXPECT_NEAR(seg.thumbRect().right(), s2.right(), 0.5);
}

TEST(Pager, TooltipsNameTheUnitAndShortcut)
{
    Pager trends("twelveWeeks", {}, {}, {});
    // The unit key yields the words in the tooltip, followed by the shortcut in brackets.
    EXPECT_EQ(trends.previousButton()->toolTip(), "Previous 12 weeks (Ctrl+[)");
    EXPECT_EQ(trends.nextButton()->toolTip(), "Next 12 weeks (Ctrl+])");
    EXPECT_EQ(trends.todayButton()->toolTip(), "Ctrl+T");
    // The button is 46 wide and 46 + 1 + 3 = 50 tall.
    EXPECT_EQ(trends.previousButton()->sizeHint().height(), 46 + 1 + 3);
    EXPECT_EQ(trends.previousButton()->sizeHint().width(), 46);
    PageBack back("Back", {});
    // The back control's hint is 44 by 43.
    EXPECT_EQ(back.sizeHint(), QSize(44, 40 + 1 + 2));
}

TEST(StatPill, CaptionColourFollowsTheFill)
{
    StatPill onWhite("12", "to-dos done");
    StatPill onMint("12", "kcal", palette::mint);
    StatPill given("12", "kcal", palette::mint, palette::ink, true, palette::deepViolet);
    // With no caption colour given, the caption is muted on white but ink on mint; the sixth
    // argument overrides both.
    EXPECT_EQ(onWhite.captionLabel()->style().color, palette::muted);
    EXPECT_EQ(onMint.captionLabel()->style().color, palette::ink);
    EXPECT_EQ(given.captionLabel()->style().color, palette::deepViolet);
    EXPECT_EQ(given.valueLabel()->style().size, 20); // compact: the number style
}

TEST(Accessibility, BackIsAButtonAndToggleIsCheckable)
{
    PageBack back("Back", {});
    QAccessibleInterface *b = QAccessible::queryAccessibleInterface(&back);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->role(), QAccessible::Button);
    EXPECT_EQ(b->text(QAccessible::Name), "Back");
    Toggle toggle(true, {}, "Sync");
    QAccessibleInterface *t = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_TRUE(t);
    // The interface asked for once reports the new checked state after setValue, without being
    // fetched again.
    EXPECT_TRUE(t->state().checked);
    toggle.setValue(false);
    EXPECT_FALSE(t->state().checked);
    EXPECT_EQ(t->text(QAccessible::Name), "Sync");
}

// Whatever order they are made in, the kit's widgets are heard by what they
// are: a box with only a tooltip is a button named by it, a label is its
// text, and a segmented switch is a row of tabs that a reader can press.
TEST(Accessibility, KitWidgetsAreHeardByRoleNameAndState)
{
    TextLabel label("2,140");
    QAccessibleInterface *l = QAccessible::queryAccessibleInterface(&label);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->role(), QAccessible::StaticText);
    EXPECT_EQ(l->text(QAccessible::Name), "2,140");

    Press back(new TextLabel("Mar 3 – 9"), {});
    back.setTooltip("Back to the week");
    QAccessibleInterface *b = QAccessible::queryAccessibleInterface(&back);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->role(), QAccessible::Button);
    EXPECT_EQ(b->text(QAccessible::Name), "Back to the week");
    EXPECT_EQ(b->text(QAccessible::Description), "") << "the name is not read twice";
    EXPECT_EQ(b->childCount(), 0) << "what it shows is read as its name, not again as elements of its own";

    std::vector<int> taps;
    LayerSwitch seg(Layer::todos, [&](Layer layer) { taps.push_back(int(layer)); });
    seg.resize(seg.sizeHint());
    seg.show();
    QAccessibleInterface *strip = nullptr;
    // The tab strip is found by its role among the switch's children rather than by type.
    for (QWidget *w : seg.findChildren<QWidget *>())
        if (QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w); i && i->role() == QAccessible::PageTabList)
            strip = i;
    ASSERT_TRUE(strip);
    ASSERT_EQ(strip->childCount(), 3);
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface *tab = strip->child(i);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_TRUE(tab->state().selectable);
        EXPECT_EQ(bool(tab->state().selected), i == 0);
        EXPECT_EQ(strip->indexOfChild(tab), i);
        names << tab->text(QAccessible::Name);
    }
    EXPECT_EQ(names, QStringList({"To-dos", "Training", "Food"}));
    // Hit-testing the strip at a tab's centre must return that same tab.
    EXPECT_EQ(strip->childAt(strip->child(2)->rect().center().x(), strip->child(2)->rect().center().y()), strip->child(2));
    // The press action runs the same tap callback a mouse click does.
    strip->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(taps, std::vector<int>{2});
    seg.setLayer(Layer::food);
    // Selection follows setLayer, and the first tab loses it.
    EXPECT_TRUE(strip->child(2)->state().selected);
    EXPECT_FALSE(strip->child(0)->state().selected);
}

// The child a replace drops leaves the holder at once, so its deferred
// deletion does not mark the holder to be painted again.
TEST(Holder, ReplaceHoldsTheFreshChildAndDropsTheOld)
{
    Holder holder({});
    holder.resize(200, 100);
    holder.show();
    QPointer<QWidget> first = new QWidget;
    // The held child is parented to the holder, fills its whole rect and is shown.
    holder.replace(first);
    EXPECT_EQ(first->parentWidget(), &holder);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 200, 100));
    EXPECT_TRUE(first->isVisible());

    auto *second = new QWidget;
    holder.replace(second);
    EXPECT_EQ(holder.current(), second);
    EXPECT_TRUE(second->isVisible());
    ASSERT_TRUE(first);
    // The dropped child is hidden and unparented at once but still alive until deferred deletions
    // run.
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(first->parentWidget(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The QPointer clears only once the posted DeferredDelete is delivered.
    EXPECT_FALSE(first);

    // Replacing with null leaves the holder with no current child.
    holder.replace(nullptr);
    EXPECT_EQ(holder.current(), nullptr);
}
