// The chat panel floats over the page: with it open, nothing of the page's
// header shows in the gap between the caption bar and the panel's top edge.
#include "journey.h"

#include "kit/controls/page_header.h"
#include "kit/controls/press.h"
#include "kit/motion/motion.h"
#include "shell/caption_bar.h"
#include "shell/chat_slot.h"
#include "shell/page_area.h"

using namespace ovrin;
using ovrin::test::Journey;

TEST_F(Journey, TheOpenChatHidesThePageHeaderAboveItsTopEdge)
{
    // Turns reduced motion on for the whole test, so the panel opens and closes without animation.
    // The destructor turns it off again when the test returns, an ASSERT's early return included.
    struct StillMotion
    {
        StillMotion() { setReducedMotion(true); }
        ~StillMotion() { setReducedMotion(false); }
    } still;
    start();
    // Two window sizes times three screens gives six cases. Each case opens the panel, checks it
    // and closes it.
    const QSize sizes[] = {{1600, 1000}, {900, 600}};
    const Screen screens[] = {Screen::week, Screen::food, Screen::training};
    int looked = 0;
    for (const QSize size : sizes)
        for (const Screen screen : screens) {
            SCOPED_TRACE(testing::Message() << size.width() << " " << screenName(screen).toStdString());
            root->resize(size);
            services().nav->go(screen);
            settle();
            // Ctrl+J opens the panel. The same key pressed after the checks closes it, so the next
            // case starts with the panel shut.
            key(Qt::Key_J, Qt::ControlModifier);
            settle();
            auto *slot = test::find<ChatSlot>(&shell());
            ASSERT_TRUE(slot && slot->isOpen() && slot->isVisible());
            // cardRect is in the slot's own coordinates. Adding the slot's place in the window
            // puts it where the grabbed image has it: a slot at (300, 40) with its card at (10,
            // 20) gives a card at (310, 60).
            const QPoint at = slot->mapTo(window(), QPoint(0, 0));
            const QRect card = slot->cardRect().translated(at);
            // The strip runs from the caption bar's bottom edge down to the card's top edge,
            // across the card's width. A card top 28 pixels below the caption bar gives a strip 28
            // rows high.
            const QRect gap(card.left(), CaptionBar::height, card.width(), card.top() - CaptionBar::height);
            const QImage shot = window()->grab().toImage();
            auto *header = test::find<PageHeader>(page());
            ASSERT_TRUE(header);
            for (Press *k : test::childrenOf<Press>(header)) {
                if (!k->isVisibleTo(window()))
                    continue;
                // Only the part of a key inside the strip is checked. Keys wholly outside it are
                // skipped and do not count toward looked.
                const QRect seen = QRect(k->mapTo(window(), QPoint(0, 0)), k->size()) & gap;
                if (seen.isEmpty())
                    continue;
                ++looked;
                // A key's ink outline is dark; the paper and the card's soft shadow are not.
                int dark = 0;
                // QRect's bottom() and right() are inclusive, hence the <= in both loops.
                for (int y = seen.top(); y <= seen.bottom(); ++y)
                    for (int x = seen.left(); x <= seen.right(); ++x)
                        dark += QColor(shot.pixel(x, y)).lightness() < 128;
                EXPECT_EQ(dark, 0) << "a header key shows above the chat panel at " << seen.x() << "," << seen.y();
            }
            key(Qt::Key_J, Qt::ControlModifier);
            settle();
        }
    // Without this check the test could pass while checking nothing, if no visible header key ever
    // fell inside the strip.
    EXPECT_GT(looked, 0) << "no header key lies in the gap above the panel; the check saw nothing";
}
