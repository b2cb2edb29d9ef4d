#include "kit/text/idle_slices.h"
#include "support/wait_for.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>

using namespace ovrin;

// Fields laying out at once take turns, one slice each, and a field that is
// gone runs nothing.
TEST(IdleSlices, FieldsTakeTurnsAndAGoneOneRunsNothing)
{
    QObject a, b;
    auto gone = std::make_unique<QObject>();
    QString order;
    std::function<void(QObject *, QChar, int)> slice = [&](QObject *owner, QChar name, int left) {
        IdleSlices::instance().request(owner, [&, owner, name, left] {
            order += name;
            if (left > 1)
                slice(owner, name, left - 1);
        });
    };
    slice(&a, u'a', 3);
    slice(&b, u'b', 3);
    slice(gone.get(), u'x', 1);
    // Asking again while waiting changes nothing.
    slice(&a, u'a', 3);
    gone.reset();
    ASSERT_TRUE(test::waitFor([] { return !IdleSlices::instance().busy(); }));
    EXPECT_EQ(order, "ababab");
}
