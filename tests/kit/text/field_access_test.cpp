// What a screen reader is told as a field's value changes, in the reader's
// offsets: what an input method is still composing is no text yet, and a
// character is never split in two.
#include "kit/text/field_access.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Builds a value whose caret is collapsed at `caret`, with both selection ends there, and whose
// composing span runs from `from` to `to`: the part an input method has not yet committed.
TextValue composing(const QString &text, int caret, int from, int to)
{
    return {text, caret, caret, from, to};
}

} // namespace

TEST(ReaderText, EachEditIsToldAsWhatItChanged)
{
    struct Case
    {
        const char *what;
        TextValue before, after;
        ReaderTextChange told;
    };
    // Each of these emoji is two UTF-16 units, and the two share their first half. A unit-by-unit
    // diff would see only the second half change, but the cases expect whole characters to be
    // removed and inserted.
    const QString smile = QStringLiteral("😀"), grin = QStringLiteral("😃");
    const std::vector<Case> cases = {
        {"a key typed", TextValue::caret("Buy", 3), TextValue::caret("Buyx", 4),
         {.text = true, .at = 3, .inserted = "x", .caret = true, .caretAt = 4}},
        {"Backspace", TextValue::caret("Buy", 3), TextValue::caret("Bu", 2),
         {.text = true, .at = 2, .removed = "y", .caret = true, .caretAt = 2}},
        {"a selection typed over", {"Buy milk", 4, 8}, TextValue::caret("Buy eggs", 8),
         {.text = true, .at = 4, .removed = "milk", .inserted = "eggs", .caret = true, .caretAt = 8, .selection = true,
          .selectionStart = 8, .selectionEnd = 8}},
        {"the caret moved", TextValue::caret("Buy", 0), TextValue::caret("Buy", 3), {.caret = true, .caretAt = 3}},
        {"a selection made", TextValue::caret("Buy", 0), {"Buy", 0, 3},
         {.caret = true, .caretAt = 3, .selection = true, .selectionStart = 0, .selectionEnd = 3}},
        {"an input method composing: nothing yet", TextValue::caret("Buy", 3), composing("Buyか", 4, 3, 4),
         {.caretAt = 3}},
        {"what it composed, committed", composing("Buyか", 4, 3, 4), TextValue::caret("Buy家", 4),
         {.text = true, .at = 3, .inserted = "家", .caret = true, .caretAt = 4}},
        {"a character of two halves, deleted", TextValue::caret("a" + smile, 3), TextValue::caret("a", 1),
         {.text = true, .at = 1, .removed = smile, .caret = true, .caretAt = 1}},
        {"one of two halves alike, replaced whole", TextValue::caret(smile, 2), TextValue::caret(grin, 2),
         {.text = true, .at = 0, .removed = smile, .inserted = grin, .caret = true, .caretAt = 2}},
        {"a text set anew, no caret", TextValue{"milk"}, TextValue{"eggs"},
         {.text = true, .at = 0, .removed = "milk", .inserted = "eggs", .caretAt = 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readerChange(c.before, c.after), c.told);
        // The edit known beforehand, as a long note's are, tells the same.
        if (c.told.text && !c.before.composing() && !c.after.composing()) {
            // With no composing text, reader offsets equal value offsets, so the expected change
            // can serve as the splice. For the selection typed over, that splice is {4, 4, 4}.
            const TextSplice splice{c.told.at, int(c.told.removed.size()), int(c.told.inserted.size())};
            EXPECT_EQ(readerChange(c.before, c.after, &splice), c.told);
        }
    }
}

TEST(ReaderText, OffsetsSkipWhatIsStillComposed)
{
    // The value is "Buyかな milk", ten units long. "かな" at 3 to 5 is still composing, and the caret
    // sits at its end.
    const TextValue v = composing("Buyかな milk", 5, 3, 5);
    EXPECT_EQ(readerText::of(v), "Buy milk");
    // Offsets inside the composing span or at its end fall to its start, 3. Later offsets shift
    // left by the span's length, 2, so 10 becomes 8.
    const std::pair<int, int> offsets[] = {{0, 0}, {3, 3}, {4, 3}, {5, 3}, {6, 4}, {10, 8}};
    for (const auto &[value, reader] : offsets)
        EXPECT_EQ(readerText::toReader(v, value), reader) << value;
    // Reader offset 3 maps to the span's start rather than its end. Offset 4 lands after the two
    // skipped units, at 6, and 99 is clamped to the text's length, 10.
    EXPECT_EQ(readerText::fromReader(v, 3), 3);
    EXPECT_EQ(readerText::fromReader(v, 4), 6);
    EXPECT_EQ(readerText::fromReader(v, 99), 10);
}
