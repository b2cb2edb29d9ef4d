#include "kit/controls/clickable.h"
#include "kit/controls/seg.h"
#include "kit/palette.h"
#include "support/widgets.h"

#include <QApplication>
#include <QLineEdit>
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

namespace {

// How many pixels of the focus ring's colour the control shows.
int ringPixels(QWidget &w)
{
    const QImage image = w.grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += QColor(image.pixel(x, y)) == palette::focusRing;
    return n;
}

} // namespace

// Every control is a stop of the Tab chain (a click leaves the focus where it
// was) and shows the one focus mark while it has the focus; keypad Enter
// presses it as Space and Return do.
TEST(Clickable, TakesTabFocusAndShowsTheMarkWhileFocused)
{
    QWidget window;
    int taps = 0;
    auto *field = new QLineEdit(&window);
    auto *c = new Clickable([&] { ++taps; }, &window);
    c->setGeometry(0, 30, 60, 30);
    window.resize(80, 80);
    window.show();
    ASSERT_TRUE(test::activate(&window));
    field->setFocus();
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(field->hasFocus()) << "a click keeps the focus in the field";
    EXPECT_EQ(ringPixels(*c), 0);
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(c->hasFocus());
    EXPECT_GT(ringPixels(*c), 60);
    for (const auto &[k, mods] : {std::pair{Qt::Key_Space, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier},
                                  {Qt::Key_Enter, Qt::KeypadModifier}})
        QTest::keyClick(c, k, mods);
    EXPECT_EQ(taps, 4);
    c->setTappable(false);
    EXPECT_EQ(c->focusPolicy(), Qt::NoFocus) << "a control that takes no tap is no stop";
}

// Inside a key group the arrows move the focus in reading order (rows first,
// then along them), and stop at the ends; elsewhere they leave the focus.
TEST(Clickable, ArrowsMoveInsideAKeyGroupOnly)
{
    QWidget window;
    auto *group = new QWidget(&window);
    Clickable::markKeyGroup(group);
    group->setGeometry(0, 0, 300, 100);
    // Made out of order: the arrows follow the places.
    auto *second = new Clickable({}, group);
    auto *first = new Clickable({}, group);
    auto *third = new Clickable({}, group);
    first->setGeometry(0, 0, 40, 20);
    second->setGeometry(50, 0, 40, 20);
    third->setGeometry(0, 40, 40, 20);
    auto *alone = new Clickable({}, &window);
    alone->setGeometry(0, 120, 40, 20);
    window.resize(300, 160);
    window.show();
    ASSERT_TRUE(test::activate(&window));
    first->setFocus(Qt::TabFocusReason);
    const std::vector<std::pair<Qt::Key, Clickable *>> steps = {
        {Qt::Key_Right, second}, {Qt::Key_Down, third}, {Qt::Key_Down, third},
        {Qt::Key_Up, second},    {Qt::Key_Left, first}, {Qt::Key_Left, first}};
    for (const auto &[k, expected] : steps) {
        QTest::keyClick(QApplication::focusWidget(), k);
        EXPECT_EQ(QApplication::focusWidget(), expected) << QKeySequence(k).toString().toStdString();
    }
    alone->setFocus(Qt::TabFocusReason);
    QTest::keyClick(alone, Qt::Key_Up);
    EXPECT_TRUE(alone->hasFocus());
}

// A segmented switch is one stop: the arrows choose the neighbour.
TEST(Seg, ArrowsChooseTheNeighbourSegment)
{
    std::vector<int> chosen;
    Seg seg(3, 0, [](int i) { return QString::number(i); }, [&](int i) { chosen.push_back(i); },
            [](int) { return std::pair{palette::violet, palette::white}; });
    seg.show();
    ASSERT_TRUE(test::activate(&seg));
    auto *row = test::firstOf<Clickable>(&seg);
    ASSERT_TRUE(row && (row->focusPolicy() & Qt::TabFocus));
    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, Qt::Key_Left); // the first holds
    QTest::keyClick(row, Qt::Key_Right);
    seg.setValue(1);
    QTest::keyClick(row, Qt::Key_Right);
    QTest::keyClick(row, Qt::Key_Space);
    EXPECT_EQ(chosen, (std::vector<int>{1, 2, 1}));
}
