#include "kit/reveal.h"

#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace ovrin;

// A strip laid over the top of the window (its caption buttons) hides what
// scrolls under it: a point brought into view lands below the strip, and the
// view's bottom edge is kept as before.
TEST(Reveal, APointLandsClearOfWhatCoversTheViewsTop)
{
    QWidget window;
    window.resize(400, 300);
    auto *scroll = new QScrollArea(&window);
    scroll->setGeometry(0, 0, 400, 300);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    page->resize(380, 3000);
    scroll->setWidget(page);
    window.show();
    const auto shownAt = [&](int y) { return page->mapTo(scroll->viewport(), QPoint(0, y)).y(); };

    struct Case
    {
        const char *name;
        int covered;
        int point;
        int wantTop; // the point's least distance from the view's top
    };
    const Case cases[] = {
        {"nothing over the view", 0, 1010, 20},
        {"a strip over the view", 32, 1010, 52},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setCoveredTop(&window, c.covered);
        scroll->verticalScrollBar()->setValue(1500);
        revealInScroll(page, QPoint(10, c.point), 0, 20);
        EXPECT_EQ(shownAt(c.point), c.wantTop);
    }

    // Under a view that starts below the strip, the strip covers nothing of it.
    setCoveredTop(&window, 32);
    scroll->setGeometry(0, 40, 400, 260);
    scroll->verticalScrollBar()->setValue(1500);
    revealInScroll(page, QPoint(10, 1010), 0, 20);
    EXPECT_EQ(shownAt(1010), 20);

    // The bottom edge as before.
    scroll->verticalScrollBar()->setValue(0);
    revealInScroll(page, QPoint(10, 1010), 0, 20);
    EXPECT_EQ(shownAt(1010), 260 - 20);
}
