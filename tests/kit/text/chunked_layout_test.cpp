#include "kit/text/chunked_layout.h"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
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

std::vector<Shown> laidAfresh(const QString &text)
{
    ChunkedLayout t;
    t.update(text, QFont(), kWidth, kLine);
    return linesOf(t, text);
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

bool hasLongLine(const QString &text)
{
    for (const QStringView line : QStringView(text).split(u'\n'))
        if (line.size() > ChunkedLayout::chunkChars)
            return true;
    return false;
}

} // namespace

TEST(ChunkedLayout, AShortTextIsLaidOutAsOneLayout)
{
    const QString text = QStringLiteral("buy oats and milk for the week, then call the garage about the tyres\n\nand a note");
    ChunkedLayout t;
    t.update(text, QFont(), kWidth, kLine);
    QString shown = text;
    shown.replace(u'\n', QChar::LineSeparator);
    QTextLayout one(shown, QFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    one.setTextOption(option);
    one.beginLayout();
    std::vector<Shown> want;
    for (QTextLine l = one.createLine(); l.isValid(); l = one.createLine()) {
        l.setLineWidth(kWidth);
        const bool broken = shown.at(l.textStart() + l.textLength() - 1) == QChar::LineSeparator;
        want.push_back({l.textStart(), l.textLength() - (broken ? 1 : 0),
                        want.size() * kLine + (kLine - l.ascent() - l.descent()) / 2});
    }
    one.endLayout();
    EXPECT_EQ(linesOf(t, text), want);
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
            switch (edit % 4) {
            case 0: text.insert(at, u'x'); break;
            case 1: text.insert(at, u'\n'); break;
            case 2: text.remove(std::min(at, int(text.size()) - 1), 1); break;
            case 3: text.insert(at, QStringLiteral("pasted words\nand a line ")); break;
            }
            const int before = t.layouts();
            t.update(text, QFont(), kWidth, kLine);
            // A change lays out the chunk it lands in, and what it cuts off.
            EXPECT_LE(t.layouts() - before, 3) << "edit " << edit;
            // Lines of the text longer than a chunk end early where a chunk
            // ends, wherever earlier edits left that; others are as laid out anew.
            if (hasLongLine(text))
                expectCovers(t, text);
            else
                ASSERT_EQ(linesOf(t, text), laidAfresh(text)) << "edit " << edit;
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
        expectCovers(t, text);
    }
}
