#include "pages/food/meal_card_parts.h"
#include "pages/trends/trend_parts.h"

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Counts the presses its children leave to it.
class Parent : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

} // namespace

// A badge or tile given a tap takes the click; one without leaves the press
// to its parent and shows no hand.
TEST(OptionalTap, TapsOnlyWhenGivenOne)
{
    struct Case
    {
        const char *what;
        std::function<QWidget *(std::function<void()>, QWidget *)> make;
    };
    const Case cases[] = {
        {"kcal badge",
         [](std::function<void()> tap, QWidget *parent) { return new KcalBadge(std::nullopt, 13, tap, parent); }},
        {"trend tile",
         [](std::function<void()> tap, QWidget *parent) {
             return new TrendTile(QStringLiteral("4"), QStringLiteral("days"), Qt::white, false, tap, parent);
         }},
    };
    for (const Case &c : cases) {
        for (const bool withTap : {true, false}) {
            Parent parent;
            parent.resize(300, 200);
            int taps = 0;
            QWidget *w = c.make(withTap ? std::function<void()>([&taps] { ++taps; }) : std::function<void()>(), &parent);
            w->resize(w->sizeHint());
            parent.show();
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
            EXPECT_EQ(taps, withTap ? 1 : 0) << c.what;
            if (!withTap) {
                EXPECT_EQ(parent.presses, 1) << c.what;
            }
            EXPECT_EQ(w->cursor().shape(), withTap ? Qt::PointingHandCursor : Qt::ArrowCursor) << c.what;
        }
    }
}
