/*
 * Checks the sticker card, the press button and the check mark by measuring geometry and grabbing
 * pixels. A Sticker wraps one content widget in padding, an outline and an optional tilt. When it
 * is turned, or set to paint its content, it draws the child itself and does not show it. Its
 * outline is a separate masked child widget that repaints only along the edge. A Press moves its
 * face by an offset that animates on KitTest's manual clock: up by the lift on hover and down to
 * the depth while held. It fires its action only on a release that ends a press that was never
 * broken.
 */
#include "core/clock.h"
#include "kit/controls/press.h"
#include "kit/motion/motion.h"
#include "kit/pictures/check_mark.h"
#include "kit/pictures/sticker.h"
#include "kit/text/text_paint.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Content of a fixed size, so the sizes built around it can be computed exactly.
QWidget *box(int w, int h)
{
    auto *b = new QWidget;
    b->setFixedSize(w, h);
    return b;
}

// Animations run on a manual clock that starts at 1000 and is advanced by hand; it is detached
// afterwards because the driver is shared.
class KitTest : public ::testing::Test
{
protected:
    void SetUp() override { AnimationDriver::instance().setClock(&clock); }
    void TearDown() override { AnimationDriver::instance().setClock(nullptr); }
    ManualClock clock{1000};
};

} // namespace

TEST(Sticker, ContentSitsInsidePaddingAndOutline)
{
    // Without exact, the child sits padding plus outline in (4+2 = 6), which makes the card 50+12
    // = 62 wide; with exact, only the padding counts, giving 4 in and 58 wide.
    struct Case
    {
        bool exact;
        double want;
    } cases[] = {{false, 6}, {true, 4}};
    for (const Case &c : cases) {
        Sticker s(box(50, 20));
        s.setPadding(QMarginsF(4, 4, 4, 4));
        s.setOutlineWidth(2);
        s.setExact(c.exact);
        s.resize(s.sizeHint());
        const QRectF card = s.cardRect();
        EXPECT_DOUBLE_EQ(s.child()->geometry().left() - card.left(), c.want);
        EXPECT_DOUBLE_EQ(s.child()->geometry().top() - card.top(), c.want);
        EXPECT_DOUBLE_EQ(card.width(), 50 + 2 * c.want);
    }
}

TEST(Sticker, TiltTurnsTheCardClockwiseAndZeroIsNoTransform)
{
    Sticker s(box(40, 40));
    s.setFill(palette::yellow);
    // A zero tilt must give the identity, so an untilted card is drawn without any transform.
    s.setTilt(0);
    EXPECT_TRUE(s.tiltTransform().isIdentity());
    s.setTilt(4);
    const QTransform t = s.tiltTransform();
    EXPECT_FALSE(t.isIdentity());
    // Clockwise on screen (y down): the top-right corner moves down.
    const QPointF corner = s.cardRect().topRight();
    EXPECT_GT(t.map(corner).y(), corner.y());
    // atan2 of m12 over m11 recovers the rotation angle, which must be the 4 degrees that were
    // set.
    EXPECT_NEAR(std::atan2(t.m12(), t.m11()) * 180 / 3.14159, 4, 1e-9);
    // The turned card is painted; the child widget is not shown itself.
    EXPECT_FALSE(s.child()->isVisibleTo(&s));
}

TEST(Sticker, OutlineIsPaintedOverContentReachingTheEdge)
{
    auto *fill = new QWidget;
    fill->setAutoFillBackground(true);
    QPalette pal;
    pal.setColor(QPalette::Window, palette::yellow);
    fill->setPalette(pal);
    fill->setFixedSize(60, 40);
    Sticker s(fill);
    // Exact with radius 10: the content fills the card, so row 0 shows the outline over it, the
    // middle is yellow, and (1,1) lies outside the rounded corner.
    s.setExact(true);
    s.setRadius(10);
    s.resize(s.sizeHint());
    const QImage img = s.grab().toImage();
    EXPECT_EQ(img.pixel(30, 0), palette::ink.rgba());   // outline over the content
    EXPECT_EQ(img.pixel(30, 20), palette::yellow.rgba());
    EXPECT_NE(img.pixel(1, 1), palette::yellow.rgba()); // clipped at the rounded corner
}

// A frame that repaints the middle of a card (a chart's motion) leaves the outline
// above it alone; a repaint at the edge still draws it, and the card looks the same
// as with an outline that paints everywhere.
TEST(Sticker, OutlinePaintsOnlyAlongTheEdge)
{
    struct Case
    {
        double width, radius, drop;
        bool exact;
    };
    for (const Case c : {Case{2, 16, 0, false}, Case{3, 10, 4, true}, Case{2.5, 0, 3, false}, Case{0, 18, 0, false}}) {
        SCOPED_TRACE(c.width);
        auto *fill = new QWidget;
        fill->setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, palette::yellow);
        fill->setPalette(pal);
        fill->setFixedSize(200, 120);
        Sticker s(fill);
        s.setOutlineWidth(c.width);
        s.setRadius(c.radius);
        s.setDrop(c.drop);
        s.setExact(c.exact);
        s.resize(s.sizeHint());
        s.show();
        QApplication::processEvents();
        QWidget *outline = nullptr;
        // The sticker's only direct children here are the content and the outline, so the child
        // that is not the content is the outline.
        for (QWidget *w : s.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w != fill)
                outline = w;
        ASSERT_NE(outline, nullptr);

        // Counts the paint events that reach the outline, and returns false so each one is still
        // painted.
        struct Count : QObject
        {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } count;
        outline->installEventFilter(&count);
        // A repaint well inside the 200×120 content (x 20–180, y 20–100) misses the outline's
        // region, while an 8-row strip along the top hits it once.
        fill->repaint(QRect(20, 20, 160, 80));
        EXPECT_EQ(count.paints, 0);
        fill->repaint(QRect(0, 0, 200, 8));
        EXPECT_EQ(count.paints, 1);
        outline->removeEventFilter(&count);

        // Grabs taken with and without the outline's mask must match, so the mask limits only
        // where it paints and never how the card looks.
        const QImage masked = s.grab().toImage();
        outline->clearMask();
        EXPECT_EQ(masked, s.grab().toImage());
    }
}

TEST_F(KitTest, PressRisesSinksAndSlides)
{
    int taps = 0;
    Press p(box(40, 20), [&] { ++taps; });
    p.setDepth(3);
    p.setLift(1);
    p.setPadding(QMarginsF(14, 0, 14, 0));
    p.setBoxHeight(38);
    p.resize(p.sizeHint());
    // The height adds lift and depth to the box: 38+1+3 = 42. The width is the 40 of content, 28
    // of padding and 4 more.
    EXPECT_EQ(p.sizeHint(), QSize(40 + 28 + 4, 38 + 1 + 3));
    p.show();
    // At rest the face stands on a drop as deep as the depth.
    EXPECT_DOUBLE_EQ(p.decoration().drop, 3);

    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&p, &enter);
    EXPECT_TRUE(p.hovered());
    // Hover rises linearly over 120 ms: after 64 ms the offset is −64/120 ≈ −0.533, and by 164 ms
    // it has reached −1, the lift.
    clock.advance(64);
    EXPECT_NEAR(p.offset(), -64.0 / 120, 1e-9); // linear over 120 ms
    clock.advance(100);
    EXPECT_DOUBLE_EQ(p.offset(), -1);

    QTest::mousePress(&p, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_TRUE(p.pressed());
    // Held, the face sinks to the depth (offset 3), and its drop becomes 0.
    clock.advance(200);
    EXPECT_DOUBLE_EQ(p.offset(), 3);
    EXPECT_DOUBLE_EQ(p.decoration().drop, 0); // the face sits on its drop
    QTest::mouseRelease(&p, Qt::LeftButton, {}, QPoint(30, 20));
    // The release lands inside the press, so it counts as exactly one tap.
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(p.pressed());
    EXPECT_EQ(p.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(KitTest, LeavingWhileHeldEndsThePressWithoutATap)
{
    int taps = 0;
    Press p(box(40, 20), [&] { ++taps; });
    p.resize(p.sizeHint());
    p.show();
    QTest::mousePress(&p, Qt::LeftButton, {}, QPoint(20, 12));
    EXPECT_TRUE(p.pressed());
    // A move far outside the press, with the button still held, ends the press, so the later
    // release there fires nothing.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 12), QPointF(200, 12), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&p, &move);
    EXPECT_FALSE(p.pressed());
    QTest::mouseRelease(&p, Qt::LeftButton, {}, QPoint(200, 12));
    EXPECT_EQ(taps, 0);
}

TEST_F(KitTest, PressWithoutActionStillSinksAndShowsItsTooltip)
{
    // With no action, pressing still works: the face sinks and the tooltip is set.
    Press p(box(20, 20));
    p.setTooltip("Hello");
    p.resize(p.sizeHint());
    p.show();
    QTest::mousePress(&p, Qt::LeftButton, {}, QPoint(10, 12));
    EXPECT_TRUE(p.pressed());
    QTest::mouseRelease(&p, Qt::LeftButton, {}, QPoint(10, 12));
    EXPECT_EQ(p.toolTip(), "Hello");
}

TEST(CheckMark, DrawsAWhiteTickOfItsSize)
{
    CheckMark m(24);
    EXPECT_EQ(m.sizeHint(), QSize(24, 24));
    QImage img(24, 24, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    // paint is static and draws into any rectangle: (10,17) turns fully white, and (19,19),
    // outside the tick, stays black.
    CheckMark::paint(p, QRectF(0, 0, 24, 24));
    p.end();
    EXPECT_EQ(img.pixelColor(10, 17).lightness(), 255); // the corner of the tick
    EXPECT_EQ(img.pixelColor(19, 19).lightness(), 0);
}

TEST(Sticker, TiltedCardGrowsForWrappedText)
{
    QWidget column;
    column.setFixedWidth(200);
    auto *layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto *label = new TextLabel(QStringLiteral("a caption long enough to need three or four lines in this card"),
                                t(14));
    label->setOptions({.wrap = true});
    bodyLayout->addWidget(label);
    auto *sticker = new Sticker(body);
    sticker->setPadding({18, 18, 18, 18});
    sticker->setTilt(-1.5);
    layout->addWidget(sticker);
    layout->addStretch(1);
    column.resize(200, 600);
    column.show();
    QApplication::processEvents();
    // The wrapped label must get the height its width needs, more than one line of t(14); this
    // fails if the tilted sticker gives the layout a one-line height.
    EXPECT_LE(label->width(), body->width());
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_GT(label->height(), int(t(14).lineHeight()) + 1);
}

// A turned card draws its content itself. A paint of a strip of it (a sheet's edge
// passing over it) draws only what lies under the strip, and that as a paint of the
// whole card would.
TEST(Sticker, PaintedCardDrawsOnlyThePartOfItsContentThatIsPainted)
{
    // Fills itself with its colour and counts its paints, so both the pixels and which parts
    // repainted can be checked.
    struct Part : QWidget
    {
        using QWidget::QWidget;
        int paints = 0;
        QColor colour;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            ++paints;
            QPainter(this).fillRect(rect(), colour);
        }
    };
    // 0 checks the unturned path and −1.5 the turned one; both draw the content through the
    // sticker.
    for (const double tilt : {0.0, -1.5}) {
        SCOPED_TRACE(tilt);
        auto *content = new QWidget;
        content->setFixedSize(160, 120);
        auto *top = new Part(content);
        top->setGeometry(0, 0, 160, 60);
        top->colour = palette::yellow;
        auto *bottom = new Part(content);
        bottom->setGeometry(0, 60, 160, 60);
        bottom->colour = palette::violet;
        Sticker s(content);
        s.setPaintedContent(true);
        s.setTilt(tilt);
        s.setPadding(QMarginsF(8, 8, 8, 8));
        s.resize(s.sizeHint());
        const QImage whole = s.grab().toImage();

        top->paints = bottom->paints = 0;
        // With 8 of padding, a 30-row strip reaches only the top part (content rows 0–59), so only
        // that part repaints, and the strip must match the same crop of the whole grab.
        const QRect strip(0, 0, s.width(), 30);
        const QImage part = s.grab(strip).toImage();
        EXPECT_EQ(top->paints, 1);
        EXPECT_EQ(bottom->paints, 0);
        EXPECT_EQ(part, whole.copy(strip));
    }
}
