/*
 * Tests the three-way text merge and its helpers with table-driven cases. mergeText gets a common
 * base and two edited versions, and must return the combined text plus whether it inserted a
 * conflict mark. changesBetween must report each edit as offset, removed count and inserted count.
 * keepsChanges must tell whether a later version still carries the edits made from base to
 * changed. Expected marks are localized strings, so the tests set a catalog or loop over every
 * supported one.
 */
#include "journal/db/text_merge.h"

#include "l10n/l10n.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace ovrin {
// Defined inside ovrin so gtest finds it by argument-dependent lookup. A failing vector comparison
// then prints readable entries such as {at 2, -2, +3} instead of raw bytes.
void PrintTo(const TextChange &c, std::ostream *os)
{
    *os << "{at " << c.at << ", -" << c.removed << ", +" << c.inserted << "}";
}
} // namespace ovrin

namespace {

// One row of the merge table: the three inputs, the exact expected text, and whether a fresh
// conflict mark is expected. The what string is streamed on failure to name the row.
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
    // The expected marks below are English text, so the English catalog must be installed before
    // any merge runs.
    setL10n(lookupAppLocalizations({"en"}));
    // Where both sides add at one spot, ours comes first. For example, both append after "shared
    // start." and the laptop sentence precedes the desktop one. Cases whose base or theirs already
    // holds a mark expect no new mark, only the typed words folded into it.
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
        {"a word being typed against the next when the other's words come to the same place", "Base1 Base2",
         "SlowwoBase1 Base2", "Bquick0 Base1 Base2", "Bquick0 SlowwoBase1 Base2", false},
        {"the same, the word being typed on the other side", "Base1 Base2", "Bquick0 Base1 Base2",
         "SlowwoBase1 Base2", "Bquick0 SlowwoBase1 Base2", false},
        {"a word typed on at the end of another where the other side adds after it", "plan", "planning",
         "plan today", "planning today", false},
        {"two words finished inside what was two words glued", "AnBnX Y", "An015 BnX Y", "AnBn021 X Y",
         "An015 Bn021 X Y", false},
        {"both add at one place, one addition holding the other", "Rent:", "Rent: paid", "Rent: not paid",
         "Rent: paid not paid", false},
        {"both add the same words at one place, spaced differently", "Rent:", "Rent: paid", "Rent: paid ",
         "Rent: paid", false},
        {"both add at the start and at the end", "middle", "A1 middle A2", "B1 middle B2", "A1 B1 middle A2 B2",
         false},
        {"an addition beside a replacement", "Meet at the station.", "Meet at the harbour.",
         "Meet at the station at noon.", "Meet at the harbour at noon.", false},
        {"a mark going round with the words its side typed since", "Meet at the airport.",
         "Meet at the airport today.", "Meet at the [changed on two devices: harbour / airport].",
         "Meet at the [changed on two devices: harbour / airport today].", false},
        {"a mark going round to a side whose base is older", "Meet at the station.",
         "Meet at the airport today.", "Meet at the [changed on two devices: harbour / airport].",
         "Meet at the [changed on two devices: harbour / airport today].", false},
        {"a mark of another language going round", "Treffen am Bahnhof.", "Treffen am Flughafen heute.",
         "Treffen am [auf zwei Geräten geändert: Hafen / Flughafen].",
         "Treffen am [auf zwei Geräten geändert: Hafen / Flughafen heute].", false},
        {"words deleted on one side beside words the other added", "buy red apples today", "buy today",
         "buy red apples and pears today", "buy and pears today", false},
        {"words that look like conflict markers", "x", "x\n<<<<<<< mine", "x\n>>>>>>> yours",
         "x\n<<<<<<< mine\n>>>>>>> yours", false},
    };
    // Converts from UTF-8 explicitly because several cases hold non-ASCII text, such as the
    // Japanese and Chinese lines.
    const auto q = [](const char *utf8) { return QString::fromUtf8(utf8); };
    for (const MergeCase &c : cases) {
        // Text and flag are checked separately. Only the "same words changed both ways" row
        // expects marked to be true, even where the merged text contains a bracketed mark.
        const TextMerge m = mergeText(q(c.base), q(c.ours), q(c.theirs));
        EXPECT_EQ(m.text, q(c.merged)) << c.what;
        EXPECT_EQ(m.marked, c.marked) << c.what;
    }
}

TEST(TextMerge, ChangesBetweenTwoTextsStandWhereTheyWereMade)
{
    // One changesBetween case: the two texts, the position passed as its third argument, and the
    // exact list of changes expected.
    struct Case
    {
        const char *what;
        const char *before;
        const char *after;
        // Every case passes -1 except two. In "aa" to "aaa", 1 makes the inserted letter come out
        // at offset 1 rather than at another equally valid spot. "nothing changed" passes 2 and
        // still expects an empty list.
        int keep;
        // Offsets count in the before text. "a bc d" to "a XYZ d" gives {2, 2, 3}: at offset 2,
        // the two letters "bc" go out and three come in. "x" to "a x b" gives two insertions of
        // two characters, at 0 and at 1, the end of "x".
        std::vector<TextChange> changes;
    };
    const Case cases[] = {
        {"words put before a word being typed", "SlowwoBase1 Base2", "Bquick0 SlowwoBase1 Base2", -1, {{0, 0, 8}}},
        {"an insertion beginning with the letter after it goes before that letter", "Base1", "Bquick0 Base1", -1,
         {{0, 0, 8}}},
        {"letters typed into a word that repeats them stay where the caret is", "aa", "aaa", 1, {{1, 0, 1}}},
        {"text inserted at both ends", "x", "a x b", -1, {{0, 0, 2}, {1, 0, 2}}},
        {"a word finished inside two glued ones", "AnBnX Y", "An015 BnX Y", -1, {{2, 0, 4}}},
        {"a word replaced", "a bc d", "a XYZ d", -1, {{2, 2, 3}}},
        {"nothing changed", "same", "same", 2, {}},
    };
    // Vectors compare element-wise, so both order and count of the reported changes must match.
    for (const Case &c : cases)
        EXPECT_EQ(changesBetween(QString::fromUtf8(c.before), QString::fromUtf8(c.after), c.keep), c.changes)
            << c.what;
}

// Whether another device's version was made from one this device sent: taken for one
// wrongly, the sent words it lacks would be merged away; missed, they come twice.
TEST(TextMerge, AVersionMadeFromAnotherKeepsItsChanges)
{
    // keeps is the expected keepsChanges result. "a b" to "a new b" is kept by "x a new b y" but
    // not by "a b other", which lacks "new". It is also not kept by "a b xy", where the letters
    // are not in their place, or by "a xqz b", where the added word was changed afterwards.
    struct Case
    {
        const char *what;
        const char *base;
        const char *changed;
        const char *later;
        bool keeps;
    };
    const Case cases[] = {
        {"typed on elsewhere", "a b", "a new b", "x a new b y", true},
        {"a word sent half typed, finished there while more came beside it", "ABn029 X", "BnABn029 X",
         "AAn063 BnAn050 Bn029 X", true},
        {"words sent beside glued ones, more typed between them there", "An242Bn241An220 X",
         "An253 An242 Bn241An220 X", "BnAn253 Bn257 An242 Bn241 An220 X", true},
        {"a word taken out, still out", "a old b", "a b", "a b c", true},
        {"made from the base, without the words added", "a b", "a new b", "a b other", false},
        {"made from the base, with a word taken out there", "a old b", "a b", "a old b c", false},
        {"made from the base, beside a word being typed", "An05Bn029 X", "An050 Bn029 X", "An05Bn029 X Y", false},
        {"the letters added, not in their place", "a b", "a xy b", "a b xy", false},
        {"letters typed on at a word's end, the same ones in a word put after it", "An066 Bn06", "An066 Bn068",
         "An066 Bn06 An087", false},
        {"the words added, since changed there", "a b", "a xyz b", "a xqz b", false},
    };
    const auto q = [](const char *utf8) { return QString::fromUtf8(utf8); };
    // Arguments go in table order, base then changed then later. The result is whether later was
    // built on changed.
    for (const Case &c : cases)
        EXPECT_EQ(keepsChanges(q(c.base), q(c.changed), q(c.later)), c.keeps) << c.what;
}

// A mark comes back in the language of the device that made it.
TEST(TextMerge, AMarkOfAnyCatalogGoingRoundIsNotMarkedAgain)
{
    // Each supported locale builds its own mark with noteChangedBothWays and sends it back as
    // theirs. Meanwhile ours has typed "now" after "airport" in the base.
    for (const Locale &locale : supportedLocales()) {
        const QString mark = lookupAppLocalizations(locale).noteChangedBothWays(QStringLiteral("harbour"),
                                                                                 QStringLiteral("airport"));
        const TextMerge m = mergeText(QStringLiteral("Meet at the station."), QStringLiteral("Meet at the airport now."),
                                      QStringLiteral("Meet at the ") + mark + u'.');
        EXPECT_FALSE(m.marked) << locale.toString().toStdString() << ": " << m.text.toStdString();
        // Exactly one "airport" must remain. Ours' edit has to land inside the returning mark
        // rather than be added beside it a second time.
        EXPECT_EQ(m.text.count(QStringLiteral("airport")), 1) << m.text.toStdString();
    }
}
