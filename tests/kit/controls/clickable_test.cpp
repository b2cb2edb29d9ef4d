#include "kit/controls/clickable.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// A control whose face is its left half.
class HalfFace : public Clickable
{
public:
    using Clickable::Clickable;

protected:
    bool inside(const QPointF &pos) const override { return pos.x() < width() / 2.0 && rect().contains(pos.toPoint()); }
};

bool pressAccepted(QWidget &w, Qt::MouseButton button)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)), button, button, {});
    QCoreApplication::sendEvent(&w, &press);
    return press.isAccepted();
}

} // namespace

TEST(Clickable, PressesOfOtherButtonsReachTheParentUnlessKept)
{
    int taps = 0;
    Clickable plain([&] { ++taps; });
    plain.resize(40, 20);
    EXPECT_FALSE(pressAccepted(plain, Qt::RightButton));
    EXPECT_TRUE(pressAccepted(plain, Qt::LeftButton));
    QTest::mouseRelease(&plain, Qt::LeftButton, {}, QPoint(5, 5));

    Clickable keeping([&] { ++taps; });
    keeping.resize(40, 20);
    keeping.setKeepsOtherButtons(true);
    EXPECT_TRUE(pressAccepted(keeping, Qt::RightButton));
    EXPECT_FALSE(keeping.pressed());
    QTest::mouseRelease(&keeping, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(taps, 1);
}

TEST(Clickable, OnlyLettingGoOnTheFaceTaps)
{
    int taps = 0;
    HalfFace c([&] { ++taps; });
    c.resize(40, 20);
    c.show();
    QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(taps, 0);
    QTest::mousePress(&c, Qt::LeftButton, {}, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 10), c.mapToGlobal(QPointF(30, 10)), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&c, &move);
    // Beside the face the press ends, while the pointer is still over the widget.
    EXPECT_FALSE(c.pressed());
    EXPECT_TRUE(c.hovered());
    QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1);
}

// A tap may delete the control it came from, as a card rebuilt by its own
// key does; neither a click nor a key then touches what is gone.
TEST(Clickable, ATapMayDeleteItsControl)
{
    for (const bool byKey : {false, true}) {
        QWidget parent;
        int taps = 0;
        auto *c = new Clickable({}, &parent);
        c->setOnTap([&taps, c] {
            delete c;
            ++taps; // reads the tap's own capture after its control is gone
        });
        c->setFocusPolicy(Qt::StrongFocus);
        c->resize(40, 20);
        parent.show();
        if (byKey)
            QTest::keyClick(c, Qt::Key_Space);
        else
            QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(taps, 1) << (byKey ? "key" : "click");
        EXPECT_TRUE(parent.children().isEmpty());
    }
}
