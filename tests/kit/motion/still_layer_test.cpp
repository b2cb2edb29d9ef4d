#include "kit/motion/still_layer.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

TEST(StillLayer, AWidgetFarLargerThanItsWindowPaintsLive)
{
    // A note grown with a very long text asked for an image of hundreds of megabytes.
    for (const auto &[height, layered] : {std::pair{300, true}, std::pair{20000, false}}) {
        QWidget window;
        window.resize(400, 300);
        auto *child = new QWidget(&window);
        child->setGeometry(0, 0, 400, height);
        window.show();
        QApplication::processEvents();
        StillLayer layer;
        int drawn = 0;
        layer.frame(*child, true, 1, [&drawn](QPainter &) { ++drawn; });
        EXPECT_EQ(drawn > 0, layered) << height;
    }
}

} // namespace
