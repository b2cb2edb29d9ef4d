#include "kit/text/chunked_layout.h"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

constexpr double kWidth = 300;
constexpr double kLine = 24;

struct Shown
{
    int start, length;
    double y;
    bool operator==(const Shown &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Shown &l)
{
    return out << "{" << l.start << "+" << l.length << " at " << l.y << "}";
}

// The lines shown, each without the line break that ends it.
std::vector<Shown> linesOf(const ChunkedLayout &t, const QString &text)
{
    std::vector<Shown> out;
    for (int i = 0; i < t.lineCount(); ++i) {
        const ChunkedLayout::Line l = t.line(i);
        int length = l.textLength();
        if (length > 0 && text.at(l.textStart() + length - 1) == u'\n')
            --length;
        out.push_back({l.textStart(), length, l.y()});
    }
    return out;
}

QString words(int chars, QChar breakEvery = u' ', int every = 0)
{
    QString s;
    int i = 0;
    while (s.size() < chars) {
        s += QStringLiteral("oats ");
        if (every && ++i % every == 0)
            s += breakEvery;
    }
    s.truncate(chars);
    return s;
}

// Every character on one line, in order, one line height apart.
void expectCovers(const ChunkedLayout &t, const QString &text)
{
    const std::vector<Shown> lines = linesOf(t, text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().start, 0);
    for (size_t i = 1; i < lines.size(); ++i) {
        const int end = lines[i - 1].start + lines[i - 1].length;
        const bool broken = end < text.size() && text.at(end) == u'\n';
        ASSERT_EQ(lines[i].start, end + (broken ? 1 : 0)) << "line " << i;
        ASSERT_DOUBLE_EQ(lines[i].y - lines[i - 1].y, kLine) << "line " << i;
    }
    EXPECT_EQ(lines.back().start + lines.back().length, text.size());
}

// The lines of the text as one layout of each of its lines wraps them: every
// line from its start, as far as it fills the width. (One QTextLayout of a
// line longer than 4,096 characters wraps a character early where it splits
// its runs of text, which the chunks need not copy.)
std::vector<Shown> oneLayout(const QString &text)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const double baseline = ChunkedLayout::baselineIn(QFont(), kLine);
    std::vector<Shown> want;
    int offset = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        int at = 0;
        do {
            QTextLayout rest(line.mid(at, 400).toString(), QFont());
            rest.setTextOption(option);
            rest.beginLayout();
            QTextLine l = rest.createLine();
            l.setLineWidth(kWidth);
            rest.endLayout();
            want.push_back({offset + at, l.textLength(), want.size() * kLine + baseline - l.ascent()});
            at += l.textLength();
        } while (at < line.size());
        offset += int(line.size()) + 1;
    }
    return want;
}

// Where two sets of lines first differ, if they do.
::testing::AssertionResult sameLines(const std::vector<Shown> &got, const std::vector<Shown> &want)
{
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        if (i >= got.size() || i >= want.size())
            return ::testing::AssertionFailure() << got.size() << " lines, not " << want.size();
        if (!(got[i] == want[i]))
            return ::testing::AssertionFailure() << "line " << i << " is " << got[i] << ", not " << want[i];
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(ChunkedLayout, AShortTextIsLaidOutAsOneLayout)
{
    const QString text = QStringLiteral("buy oats and milk for the week, then call the garage about the tyres\n\nand a note");
    ChunkedLayout t;
    t.update(text, QFont(), kWidth, kLine);
    EXPECT_TRUE(sameLines(linesOf(t, text), oneLayout(text)));
}

TEST(ChunkedLayout, ALongLineWrapsAcrossItsChunksAsOneLayoutAndKeepsCharactersWhole)
{
    // No spaces to cut after: emoji, a letter with its mark, flags,
    // ideographs, one long word.
    const QString units[] = {QString::fromUcs4(U"\U0001F600"), QStringLiteral("e\u0301"),
                             QString::fromUcs4(U"\U0001F1EF\U0001F1F5"), QStringLiteral("日本語"),
                             QStringLiteral("x")};
    for (const QString &unit : units) {
        const QString text = QStringLiteral("x") + unit.repeated(5 * ChunkedLayout::chunkChars / int(unit.size()));
        SCOPED_TRACE(text.left(4).toStdString());
        for (const bool eager : {true, false}) {
            ChunkedLayout t;
            t.update(eager ? text.left(4 * ChunkedLayout::chunkChars) : text, QFont(), kWidth, kLine);
            const QString &shown = eager ? text.left(4 * ChunkedLayout::chunkChars) : text;
            EXPECT_TRUE(sameLines(linesOf(t, shown), oneLayout(shown))) << (eager ? "at once" : "lazily");
            // The caret steps over each character whole.
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, shown);
            for (int at = 0; at < shown.size();) {
                const int next = t.nextCursorPosition(at, QTextLayout::SkipCharacters);
                characters.setPosition(at);
                ASSERT_EQ(next, characters.toNextBoundary()) << at;
                ASSERT_EQ(t.previousCursorPosition(next, QTextLayout::SkipCharacters), at) << next;
                at = next;
            }
        }
    }
}

TEST(ChunkedLayout, CaretStopsAcrossChunksFallBetweenCharacters)
{
    // Joined emoji wrapped one or two to a line; one word of Hangul letters
    // longer than a chunk; marks on spaces, which words stop inside of.
    const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString syllable = QStringLiteral("\u1100\u1161\u11A8");
    const QString marked =
        QStringLiteral(" \u0301") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("ab \u0301\u0302cd");
    const QString texts[] = {QStringLiteral("x") + family.repeated(700), syllable.repeated(1500), marked.repeated(500)};
    for (const QString &text : texts) {
        for (const double width : {kWidth, 40.0}) {
            ChunkedLayout t;
            t.update(text, QFont(), width, kLine);
            while (t.layOutMore(1000)) {
            }
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
            for (const QTextLayout::CursorMode mode : {QTextLayout::SkipCharacters, QTextLayout::SkipWords}) {
                for (int at = 0; at < text.size();) {
                    const int next = t.nextCursorPosition(at, mode);
                    ASSERT_GT(next, at) << width;
                    characters.setPosition(next);
                    ASSERT_TRUE(characters.isAtBoundary()) << next << " at " << width;
                    at = next;
                }
                for (int at = int(text.size()); at > 0;) {
                    const int previous = t.previousCursorPosition(at, mode);
                    ASSERT_LT(previous, at) << width;
                    characters.setPosition(previous);
                    ASSERT_TRUE(characters.isAtBoundary()) << previous << " at " << width;
                    at = previous;
                }
            }
        }
    }
    // A word stops where it ends, not where a chunk does.
    const QString word = syllable.repeated(1500);
    ChunkedLayout t;
    t.update(word, QFont(), kWidth, kLine);
    EXPECT_EQ(t.nextCursorPosition(0, QTextLayout::SkipWords), word.size());
    EXPECT_EQ(t.previousCursorPosition(int(word.size()), QTextLayout::SkipWords), 0);
}

// A Japanese fallback face reaches higher and lower than the text's own: the
// Latin letters of a mixed line stand on the same baseline as on a Latin one.
TEST(ChunkedLayout, LinesMixingScriptsKeepOneBaseline)
{
    const QString text = QStringLiteral("Tea\nTea 日本茶\n日本茶 Tea");
    ChunkedLayout t;
    t.update(text, QFont(), kWidth, kLine);
    ASSERT_EQ(t.lineCount(), 3);
    std::vector<double> baselines;
    for (int i = 0; i < t.lineCount(); ++i) {
        const ChunkedLayout::Line l = t.line(i);
        const int tea = int(text.indexOf(QStringLiteral("Tea"), l.textStart()));
        for (const QGlyphRun &run : l.line.glyphRuns(tea - l.offset, 3))
            for (const QPointF &at : run.positions())
                baselines.push_back(l.top + at.y() - i * kLine);
    }
    ASSERT_EQ(baselines.size(), 9u);
    for (double y : baselines)
        EXPECT_DOUBLE_EQ(y, baselines.front());
    EXPECT_DOUBLE_EQ(baselines.front(), ChunkedLayout::baselineIn(QFont(), kLine));
}

TEST(ChunkedLayout, EditsLayOutOnlyWhatTheyTouchAndMatchAFreshLayout)
{
    // One long line, many short lines, and long lines between empty ones.
    const QString texts[] = {words(60'000), words(60'000, u'\n', 2), words(60'000, u'\n', 900)};
    for (const QString &start : texts) {
        ChunkedLayout t;
        QString text = start;
        t.update(text, QFont(), kWidth, kLine);
        QRandomGenerator random(7);
        for (int edit = 0; edit < 40; ++edit) {
            const int at = random.bounded(int(text.size()) + 1);
            TextSplice splice{at, 0, 0};
            switch (edit % 4) {
            case 0:
                text.insert(at, u'x');
                splice.inserted = 1;
                break;
            case 1:
                text.insert(at, u'\n');
                splice.inserted = 1;
                break;
            case 2:
                splice = {std::min(at, int(text.size()) - 1), 1, 0};
                text.remove(splice.at, 1);
                break;
            case 3:
                text.insert(at, QStringLiteral("pasted words\nand a line "));
                splice.inserted = 24;
                break;
            }
            const int before = t.layouts();
            // Half the edits (each kind both ways) say what they changed, as the editing does.
            t.update(text, QFont(), kWidth, kLine, -1, -1, edit % 8 < 4 ? std::optional(splice) : std::nullopt);
            // A change lays out the chunk it lands in, what it cuts off, and
            // a few chunks after it that its line runs on into.
            EXPECT_LE(t.layouts() - before, 6) << "edit " << edit;
            expectCovers(t, text);
            // Idle time runs the rest of a long line on.
            if (edit % 8 == 7) {
                while (t.layOutMore(1000)) {
                }
                ASSERT_TRUE(sameLines(linesOf(t, text), oneLayout(text))) << "edit " << edit;
            }
        }
        // Caret moves cross the chunks as the text goes.
        for (int at : {0, ChunkedLayout::chunkChars, ChunkedLayout::chunkChars + 1, int(text.size())}) {
            const int next = t.nextCursorPosition(at, QTextLayout::SkipCharacters);
            EXPECT_EQ(next, std::min(at + 1, int(text.size()))) << at;
            const int previous = t.previousCursorPosition(at, QTextLayout::SkipCharacters);
            EXPECT_EQ(previous, std::max(at - 1, 0)) << at;
            const ChunkedLayout::Line l = t.lineForTextPosition(at);
            ASSERT_TRUE(l.isValid());
            EXPECT_LE(l.textStart(), at);
            EXPECT_GE(l.textStart() + l.textLength(), at);
        }
    }
}

// Shaping an emoji costs as much as shaping a couple of dozen letters: a text
// of emoji is cut into chunks of fewer characters, so that laying one out
// (what a key or a slice of idle time does) costs about what a chunk of letters
// does; its lines are still those of one layout.
TEST(ChunkedLayout, AChunkOfEmojiHoldsAboutAsMuchWorkAsAChunkOfLetters)
{
    QString emoji;
    for (int i = 0; i < 10'000; ++i)
        emoji += QString::fromUcs4(std::u32string(1, char32_t(0x1F600 + i % 80)).data(), 1);
    struct Case
    {
        const char *what;
        QString text;
        int fewest, most; // chunks
    };
    const Case cases[] = {
        {"letters", words(int(emoji.size())), 9, 11},
        {"emoji on one line", emoji, 100, 200}, // 50 to 100 emoji a chunk
    };
    for (const Case &c : cases) {
        ChunkedLayout t;
        t.update(c.text, QFont(), kWidth, kLine);
        while (t.layOutMore(1000)) {
        }
        EXPECT_GE(t.layouts(), c.fewest) << c.what;
        EXPECT_LE(t.layouts(), c.most) << c.what;
        EXPECT_TRUE(sameLines(linesOf(t, c.text), oneLayout(c.text))) << c.what;
    }
}

TEST(ChunkedLayout, ALongTextIsLaidOutWhereItIsAskedForAndTheRestLater)
{
    for (const QString &text : {words(200'000), words(200'000, u'\n', 2)}) {
        ChunkedLayout t;
        t.update(text, QFont(), kWidth, kLine);
        // Nothing is shaped to be measured; the count is an estimate.
        EXPECT_EQ(t.layouts(), 0);
        EXPECT_TRUE(t.pending());
        EXPECT_GT(t.lineCount(), 0);

        // A look-up deep in the text, or a draw of its top, lays out its own chunk alone.
        const int at = int(text.size()) / 2;
        const ChunkedLayout::Line deep = t.lineForTextPosition(at);
        ASSERT_TRUE(deep.isValid());
        EXPECT_LE(deep.textStart(), at);
        EXPECT_GE(deep.textStart() + deep.textLength(), at);
        QImage canvas(int(kWidth), 200, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&canvas);
        t.draw(&p, QPointF(), {}, QRectF(0, 0, kWidth, 200));
        p.end();
        EXPECT_LE(t.layouts(), 3);

        // Idle time lays out the rest, and the lines are those of a whole layout.
        while (t.layOutMore(1000)) {
        }
        EXPECT_FALSE(t.pending());
        EXPECT_TRUE(sameLines(linesOf(t, text), oneLayout(text)));

        // A paste as long is laid out where it is looked at, as the text was.
        const QString pasted = text.left(at) + text + text.mid(at);
        const int before = t.layouts();
        t.update(pasted, QFont(), kWidth, kLine);
        EXPECT_LE(t.layouts() - before, 2);
        EXPECT_TRUE(t.pending());
        while (t.layOutMore(1000)) {
        }
        EXPECT_TRUE(sameLines(linesOf(t, pasted), oneLayout(pasted)));
    }
}

TEST(ChunkedLayout, IdleTimeRunsOnALineIntoAChunkLaidOutFirstAndSaysSo)
{
    // The end of a long line is drawn first (the caret went there); the
    // chunks before it are laid out later and run their line on into it.
    const QString text = words(30'000);
    ChunkedLayout t;
    t.update(text, QFont(), kWidth, kLine);
    ASSERT_TRUE(t.lineForTextPosition(int(text.size())).isValid());
    bool relaid = false;
    while (t.layOutMore(1)) {
        relaid = relaid || t.relaidFrom() >= 0;
    }
    relaid = relaid || t.relaidFrom() >= 0;
    EXPECT_TRUE(relaid) << "the last chunk's lines moved";
    EXPECT_TRUE(sameLines(linesOf(t, text), oneLayout(text)));

    // Chunks laid out in order change nothing that was drawn.
    ChunkedLayout inOrder;
    inOrder.update(text, QFont(), kWidth, kLine);
    while (inOrder.layOutMore(1)) {
        EXPECT_LT(inOrder.relaidFrom(), 0);
    }
    EXPECT_LT(inOrder.relaidFrom(), 0);
}

TEST(ChunkedLayout, NoCaretStopSplitsASurrogatePairWhereQtWouldStopThere)
{
    // Qt takes every unit for a place the caret may stop in emoji that open a
    // run of Thai: inside an emoji's two halves too.
    const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString text = family.repeated(3) + QStringLiteral("\u0E01\u0E34").repeated(3);
    ChunkedLayout t;
    t.update(text, QFont(), kWidth, kLine);
    const auto inPair = [&](int at) { return at > 0 && at < text.size() && text.at(at).isLowSurrogate(); };
    for (int at = 0; at < text.size();) {
        const int next = t.nextCursorPosition(at, QTextLayout::SkipCharacters);
        ASSERT_FALSE(inPair(next)) << next;
        at = next;
    }
    for (int at = int(text.size()); at > 0;) {
        const int previous = t.previousCursorPosition(at, QTextLayout::SkipCharacters);
        ASSERT_FALSE(inPair(previous)) << previous;
        at = previous;
    }
    const ChunkedLayout::Line line = t.line(0);
    for (double x = 0; x < line.naturalTextWidth() + 10; x += 1)
        ASSERT_FALSE(inPair(line.xToCursor(x))) << x;
}

TEST(ChunkedLayout, ACaretsRepaintDrawsItsLineWithoutShapingItAgain)
{
    for (const QString &text : {words(120), words(200'000), words(200'000, u'\n', 2)}) {
        ChunkedLayout t;
        t.update(text, QFont(), kWidth, kLine);
        QImage canvas(int(kWidth), 400, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&canvas);
        t.draw(&p, QPointF(), {}, QRectF(0, 0, kWidth, 400));
        const int shown = t.shapings();
        // Laid out at once, the text is shaped again for its first draw; laid
        // out to be drawn, it keeps the shaping its layout did.
        EXPECT_EQ(shown, text.size() < ChunkedLayout::chunkChars ? 1 : 0);
        // A blink: the caret's few pixels on the second line, again and again.
        const QRectF caret(40, kLine, 4, kLine);
        for (int i = 0; i < 6; ++i)
            t.draw(&p, QPointF(), {}, caret);
        EXPECT_EQ(t.shapings(), shown) << text.size() << " characters";
    }
}

TEST(ChunkedLayout, OnlyTheChunksDrawnLastKeepTheirShaping)
{
    const QString text = words(200'000, u'\n', 2);
    ChunkedLayout t;
    t.update(text, QFont(), kWidth, kLine);
    while (t.layOutMore(1000)) {
    }
    QImage canvas(int(kWidth), 100, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    // Draws down the text, a chunk's lines apart, as a scroll through it does.
    const auto drawChunk = [&](int chunk) {
        const ChunkedLayout::Line l = t.lineForTextPosition(chunk * ChunkedLayout::chunkChars + 10);
        t.draw(&p, QPointF(0, -l.y()), {}, QRectF(0, 0, kWidth, 1));
    };
    for (int i = 0; i <= int(ChunkedLayout::keptShapes); ++i)
        drawChunk(i);
    const int scrolled = t.shapings();
    // The last ones drawn keep theirs; the first drawn let its go.
    drawChunk(int(ChunkedLayout::keptShapes));
    drawChunk(1);
    EXPECT_EQ(t.shapings(), scrolled);
    drawChunk(0);
    EXPECT_EQ(t.shapings(), scrolled + 1);
}
