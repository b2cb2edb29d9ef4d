#include "journal/db/text_merge.h"

#include "l10n/l10n.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

struct MergeCase
{
    const char *what;
    const char *base;
    const char *ours;
    const char *theirs;
    const char *merged;
    bool marked;
};

} // namespace

TEST(TextMerge, KeepsWhatEachSideWrote)
{
    setL10n(lookupAppLocalizations({"en"}));
    const MergeCase cases[] = {
        {"both append to one line", "shared start.", "shared start. Laptop wrote this offline.",
         "shared start. Desktop wrote this offline.",
         "shared start. Laptop wrote this offline. Desktop wrote this offline.", false},
        {"different words of one long line",
         "Call the plumber on Monday, buy bread and milk, then write to Anna about the trip.",
         "Call the plumber on Tuesday, buy bread and milk, then write to Anna about the trip.",
         "Call the plumber on Monday, buy bread and oat milk, then write to Anna about the holiday.",
         "Call the plumber on Tuesday, buy bread and oat milk, then write to Anna about the holiday.", false},
        {"the same words changed both ways", "Meet at the station.", "Meet at the harbour.",
         "Meet at the airport.", "Meet at the [changed on two devices: harbour / airport].", true},
        {"one side unchanged", "plan the week", "plan the week", "plan the whole week", "plan the whole week",
         false},
        {"the other side unchanged", "plan the week", "plan the busy week", "plan the week", "plan the busy week",
         false},
        {"both made the same change", "a b", "a c", "a c", "a c", false},
        {"a deletion beside an edit elsewhere", "one two three four", "one three four", "one two three five",
         "one three five", false},
        {"words deleted on one side and rewritten on the other", "buy red apples today", "buy today",
         "buy green apples today", "buy green apples today", false},
        {"lines changed on each side", "first\nsecond\nthird", "first!\nsecond\nthird", "first\nsecond\nthird?",
         "first!\nsecond\nthird?", false},
        {"text without spaces", "今日は公園に行った。", "今日は図書館に行った。", "昨日は公園に行った。",
         "昨日は図書館に行った。", false},
        {"text without spaces, both appending", "会议准备好了。", "会议准备好了。我会带电脑。",
         "会议准备好了。他会带投影仪。", "会议准备好了。我会带电脑。他会带投影仪。", false},
        {"an addition that came back grown", "plan", "plan. Laptop", "plan. Laptop. Desktop",
         "plan. Laptop. Desktop", false},
        {"words that look like conflict markers", "x", "x\n<<<<<<< mine", "x\n>>>>>>> yours",
         "x\n<<<<<<< mine\n>>>>>>> yours", false},
    };
    const auto q = [](const char *utf8) { return QString::fromUtf8(utf8); };
    for (const MergeCase &c : cases) {
        const TextMerge m = mergeText(q(c.base), q(c.ours), q(c.theirs));
        EXPECT_EQ(m.text, q(c.merged)) << c.what;
        EXPECT_EQ(m.marked, c.marked) << c.what;
    }
}
