#include "kit/text/chunked_layout.h"

#include "core/text.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <utility>

namespace ovrin {

namespace {
// How far past a chunk's length a long line is searched for a place to cut.
constexpr int cutReach = 200;
// How much of the next chunk a chunk's layout holds, to see where its last line ends.
constexpr int lookAhead = 200;
// Chunks laid out already that an edit lays out again for its line to run on,
// and that idle time does per chunk it flows on.
constexpr int editRelayouts = 2;
constexpr int idleRelayouts = 4;

// Where text from `from` (a character's start) up to `to` has the weight of
// `weight` characters: `to` when it weighs less.
int reachOf(const QString &text, int from, int to, int weight)
{
    int at = from;
    for (int w = 0; at < to && w < weight;) {
        const bool heavy = text.at(at).isHighSurrogate() && at + 1 < to && text.at(at + 1).isLowSurrogate();
        w += heavy ? ChunkedLayout::heavyWeight : 1;
        at += heavy ? 2 : 1;
    }
    return at;
}

// Where a line longer than a chunk is cut: near `aim`, where a line may wrap,
// else between two characters as shown; never inside one (an emoji's two
// halves, a letter and its marks, a flag), which the layouts on either side
// would draw as broken pieces and the caret could stop in.
int cutAt(const QString &text, int from, int aim, int lineEnd)
{
    const int reach = std::min(lineEnd, aim + cutReach);
    // Most often a space between two words.
    for (int i = aim; i + 1 < reach; ++i)
        if (text.at(i).isSpace() && text.at(i - 1).isLetterOrNumber() && text.at(i + 1).isLetterOrNumber())
            return i + 1;
    // The rules look back (flags pair up from the start of their run), and
    // `from` is where a character starts.
    const QStringView window = QStringView(text).mid(from, reach - from);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, window.data(), window.size());
    QTextBoundaryFinder wraps(QTextBoundaryFinder::Line, window.data(), window.size());
    int firstCharacter = -1;
    for (int i = aim - from; i < window.size(); ++i) {
        characters.setPosition(i);
        if (!characters.isAtBoundary())
            continue;
        wraps.setPosition(i);
        if (wraps.isAtBoundary())
            return from + i;
        if (firstCharacter < 0)
            firstCharacter = i;
    }
    if (firstCharacter >= 0)
        return from + firstCharacter;
    if (reach == lineEnd)
        return lineEnd;
    // One character longer than the reach (a letter under a heap of marks):
    // not inside a code point at least.
    return TextValue::whole(text, aim, true);
}
} // namespace

int ChunkedLayout::weightOf(QStringView text)
{
    int w = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool heavy = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        w += heavy ? heavyWeight : 1;
        i += heavy ? 1 : 0;
    }
    return w;
}

void ChunkedLayout::cut(const QString &text, int from, int to, std::vector<Chunk> &out) const
{
    int at = from;
    // The next line break found, kept while it lies ahead: a long line would
    // otherwise be searched to its end once per chunk.
    int nextBreak = -2;
    for (;;) {
        Chunk chunk;
        chunk.start = at;
        int lineStart = at;
        // Where the chunk's length, and half as much again, reach; a chunk
        // of heavy characters still holds a few lines, so that its last line
        // can pass on to the next chunk and leave lines behind.
        const int fewLines = 4 * int(std::ceil(width / std::max(1.0, charWidth)));
        const int full = std::max(reachOf(text, at, to, chunkChars),
                                  TextValue::whole(text, std::min(to, at + fewLines), true));
        const int longer = reachOf(text, full, to, chunkChars / 2);
        for (;;) {
            if (nextBreak != -1 && nextBreak < lineStart)
                nextBreak = int(text.indexOf(u'\n', lineStart));
            int lineEnd = nextBreak;
            if (lineEnd < 0 || lineEnd > to)
                lineEnd = to;
            if (lineEnd > full) {
                if (lineStart > at) {
                    // The chunk ends with the whole lines it has.
                    chunk.length = lineStart - 1 - at;
                    chunk.breakAfter = true;
                    at = lineStart;
                } else if (lineEnd > longer) {
                    // A long line alone.
                    const int end = cutAt(text, at, full, lineEnd);
                    chunk.length = end - at;
                    at = end;
                } else {
                    // The rest of a long line, kept whole: a piece shorter than
                    // a line could not pass its line on to the next chunk.
                    chunk.length = lineEnd - at;
                    chunk.breakAfter = lineEnd < text.size() && text.at(lineEnd) == u'\n';
                    at = lineEnd + 1;
                    out.push_back(std::move(chunk));
                    if (lineEnd == to)
                        return;
                    break;
                }
                out.push_back(std::move(chunk));
                break;
            }
            if (lineEnd == to) {
                chunk.length = to - at;
                chunk.breakAfter = to < text.size() && text.at(to) == u'\n';
                out.push_back(std::move(chunk));
                return;
            }
            lineStart = lineEnd + 1;
        }
    }
}

void ChunkedLayout::layOut(Chunk &chunk, const QString &text, int ahead) const
{
    // A line break inside the chunk breaks the line; the offsets stay the same.
    const int length = chunk.length + ahead;
    QString shown = text.mid(chunk.start, length);
    shown.replace(u'\n', QChar::LineSeparator);
    chunk.layout = std::make_unique<QTextLayout>(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    chunk.layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    if (colours)
        formats = colours(QStringView(text).mid(chunk.start, length));
    if (composeStart >= 0 && composeEnd > chunk.start && composeStart < chunk.start + length) {
        QTextLayout::FormatRange underline;
        underline.start = std::max(composeStart, chunk.start) - chunk.start;
        underline.length = std::min(composeEnd, chunk.start + length) - chunk.start - underline.start;
        underline.format.setFontUnderline(true);
        formats.append(underline);
    }
    if (!formats.isEmpty())
        chunk.layout->setFormats(formats);
    // Laid out to be drawn or looked at: the shaping that laying it out does is
    // kept for the draw, which would otherwise shape it again.
    if (keepLaidShapes)
        chunk.layout->setCacheEnabled(true);
    chunk.layout->beginLayout();
    const double baseline = baselineIn(font, lineHeight);
    int n = 0;
    for (;;) {
        QTextLine l = chunk.layout->createLine();
        if (!l.isValid())
            break;
        l.setLineWidth(width);
        l.setPosition(QPointF(0, n * lineHeight + baseline - l.ascent()));
        ++n;
    }
    chunk.layout->endLayout();
    chunk.ownLines = n;
    chunk.ahead = ahead;
    chunk.early = false;
    chunk.serial = ++laidChunks;
    if (keepLaidShapes)
        keptLast(chunk.serial);
}

void ChunkedLayout::lay(size_t i, int relayouts, const QDeadlineTimer &until) const
{
    for (size_t first = i;; ++i) {
        Chunk &p = chunks[i];
        if (p.layout)
            relaid = relaid < 0 ? p.start : std::min(relaid, p.start);
        const bool runsOn = !p.breakAfter && i + 1 < chunks.size() && p.length > 0;
        layOut(p, laid, runsOn ? std::min(lookAhead, chunks[i + 1].length) : 0);
        if (!runsOn)
            return;
        int own = 0;
        while (own < p.layout->lineCount() && p.layout->lineAt(own).textStart() < p.length)
            ++own;
        p.ownLines = own;
        const QTextLine last = p.layout->lineAt(own - 1);
        // Where one layout of the line would wrap at the chunk's end, the
        // next chunk starts a line already.
        if (last.textStart() + last.textLength() <= p.length)
            return;
        Chunk &next = chunks[i + 1];
        const int tail = last.textStart();
        // Past the time given, the next slice runs the line on, once one
        // chunk has been laid out again here: a line of chunks thus goes on,
        // a chunk or more at a time.
        const bool late = i > first && until.hasExpired();
        if (tail == 0 || (next.layout && (late || relayouts-- <= 0))) {
            // For now the last line stops at the chunk's end; for good when
            // it is the chunk's only line.
            layOut(p, laid, 0);
            p.early = tail > 0;
            return;
        }
        // The last line, cut short by the chunk's end, starts the next chunk.
        p.ownLines = own - 1;
        const int moved = p.length - tail;
        p.length = tail;
        next.start -= moved;
        next.length += moved;
        if (!next.layout) {
            next.estimate = estimateLines(next, laid);
            return;
        }
    }
}

double ChunkedLayout::baselineIn(const QFont &font, double lineHeight)
{
    // Even leading, as every text of the app is set, by the face's own
    // metrics: a line whose fallback face (a Japanese one) reaches higher
    // keeps the baseline of the lines around it.
    const QFontMetricsF fm(font);
    return (lineHeight - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
}

void ChunkedLayout::setColours(Colours c)
{
    colours = std::move(c);
    stale = true;
}

void ChunkedLayout::update(const QString &text, const QFont &f, double w, double lh, int cs, int ce,
                           const std::optional<TextSplice> &known)
{
    const bool sameLook = !stale && !chunks.empty() && f == font && w == width && lh == lineHeight;
    if (sameLook && text == laid && cs == composeStart && ce == composeEnd)
        return;
    const int oldStart = composeStart, oldEnd = composeEnd;
    const QString before = std::exchange(laid, text);
    font = f;
    width = w;
    lineHeight = lh;
    composeStart = cs;
    composeEnd = ce;
    if (!sameLook) {
        changeFrom = 0;
        changeTo = int(text.size());
        stale = false;
        chunks.clear();
        charWidth = QFontMetricsF(font).averageCharWidth();
        cut(text, 0, int(text.size()), chunks);
        prepare(0, chunks.size(), 0);
    } else {
        // What changed, in the old text's offsets: all between the common
        // start and the common end, and both composing ranges.
        const int oldLen = int(before.size()), newLen = int(text.size());
        const int common = std::min(oldLen, newLen);
        const bool told = known && known->fits(before, text);
        const int pre = told ? known->at : int(commonStart(before, text));
        const int suf = told ? oldLen - known->at - known->removed : int(commonEnd(before, text, common - pre));
        const int delta = newLen - oldLen;
        int lo = pre, hi = oldLen - suf;
        for (const auto &[s, e] : {std::pair(oldStart, oldEnd), std::pair(cs, ce - delta)}) {
            if (s < 0)
                continue;
            lo = std::min(lo, s);
            hi = std::max(hi, e);
        }
        lo = std::clamp(lo, 0, oldLen);
        hi = std::clamp(hi, lo, oldLen);
        changeFrom = lo;
        changeTo = std::clamp(hi + delta, lo, newLen);
        int first = chunkAt(lo, false);
        // A line that runs on from the chunk before ended where the words
        // after it sent it, which the edit may have changed.
        if (const Chunk *previous = first > 0 ? &chunks[first - 1] : nullptr;
            previous && previous->layout && lo < chunks[first].start + previous->ahead)
            --first;
        int last = std::max(first, chunkAt(hi, true));
        // Text cut out of a long line leaves its chunks short: they join the next.
        while (size_t(last + 1) < chunks.size() && !chunks[last].breakAfter &&
               weightOf(QStringView(text).mid(chunks[first].start, chunks[last].end() + delta - chunks[first].start)) <
                   chunkChars / 2)
            ++last;
        std::vector<Chunk> middle;
        cut(text, chunks[first].start, chunks[last].end() + delta, middle);
        const size_t laidOut = middle.size();
        for (size_t i = last + 1; i < chunks.size(); ++i)
            chunks[i].start += delta;
        chunks.erase(chunks.begin() + first, chunks.begin() + last + 1);
        chunks.insert(chunks.begin() + first, std::make_move_iterator(middle.begin()),
                      std::make_move_iterator(middle.end()));
        // A long paste is laid out where it is looked at, as a new text is.
        prepare(first, laidOut, editRelayouts);
    }
    countLines();
}

void ChunkedLayout::prepare(size_t from, size_t count, int relayouts) const
{
    const bool eager = count <= size_t(eagerChunks);
    for (size_t i = from; i < from + count; ++i) {
        if (eager)
            lay(i, i + 1 == from + count ? relayouts : 0);
        else
            chunks[i].estimate = estimateLines(chunks[i], laid);
    }
}

void ChunkedLayout::countLines() const
{
    lines = 0;
    for (Chunk &p : chunks) {
        p.firstLine = lines;
        lines += p.lineCount();
    }
}

int ChunkedLayout::estimateLines(const Chunk &chunk, const QString &text) const
{
    // Each line of the text in the chunk wraps at the width; an estimate is
    // all a chunk nobody looks at needs.
    const double perLine = std::max(1.0, std::floor(width / std::max(1.0, charWidth)));
    int n = 0;
    for (const QStringView line : QStringView(text).mid(chunk.start, chunk.length).split(u'\n'))
        n += std::max(1, int(std::ceil(line.size() / perLine)));
    return n;
}

const ChunkedLayout::Chunk &ChunkedLayout::ready(int index) const
{
    if (!chunks[index].layout) {
        keepLaidShapes = true;
        lay(index, 0);
        keepLaidShapes = false;
        countLines();
    }
    return chunks[index];
}

bool ChunkedLayout::pending() const
{
    return std::any_of(chunks.begin(), chunks.end(), [](const Chunk &p) { return !p.layout || p.early; });
}

bool ChunkedLayout::layOutMore(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    relaid = -1;
    bool changed = false;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].layout && !chunks[i].early)
            continue;
        if (clock.elapsed() >= budgetMs) {
            if (changed)
                countLines();
            return true;
        }
        lay(i, idleRelayouts, QDeadlineTimer(std::max<qint64>(0, budgetMs - clock.elapsed())));
        changed = true;
    }
    if (changed)
        countLines();
    return false;
}

int ChunkedLayout::chunkAt(int at, bool later) const
{
    // The last chunk that starts at or before `at`; at a chunk's very end,
    // the earlier chunk unless `later`.
    auto it = std::upper_bound(chunks.begin(), chunks.end(), at, [](int a, const Chunk &p) { return a < p.start; });
    int i = std::max(0, int(it - chunks.begin()) - 1);
    if (!later && i > 0 && chunks[i].start == at && chunks[i - 1].end() == at)
        --i;
    return i;
}

std::pair<int, int> ChunkedLayout::changedLines(int linesBefore) const
{
    const Line first = lineForTextPosition(changeFrom);
    int top = first.isValid() ? first.index : 0;
    if (first.isValid() && first.textStart() > 0 && laid.at(first.textStart() - 1) != u'\n')
        top = std::max(0, top - 1);
    const int last = std::max(top, lines - 1);
    if (lines != linesBefore)
        return {top, last};
    // A paragraph's end is looked for only this far: past it, every line
    // below is painted.
    constexpr int reach = 4096;
    const int n = int(laid.size());
    const qsizetype breakAt = QStringView(laid).mid(changeTo, std::min(reach, n - changeTo)).indexOf(u'\n');
    if (breakAt < 0 && n - changeTo > reach)
        return {top, last};
    const Line end = lineForTextPosition(breakAt < 0 ? n : changeTo + int(breakAt));
    return {top, end.isValid() ? std::max(top, end.index) : last};
}

ChunkedLayout::Line ChunkedLayout::line(int i) const
{
    for (;;) {
        if (chunks.empty() || i < 0 || i >= lines)
            return {};
        auto it = std::upper_bound(chunks.begin(), chunks.end(), i,
                                   [](int a, const Chunk &p) { return a < p.firstLine; });
        const Chunk &p = *(it - 1);
        // Laying a chunk out may change its count, and so which line is i.
        if (!p.layout) {
            ready(int(it - chunks.begin()) - 1);
            continue;
        }
        return {p.layout->lineAt(i - p.firstLine), p.start, p.firstLine * lineHeight, i, &laid, p.serial};
    }
}

ChunkedLayout::Line ChunkedLayout::lineForTextPosition(int at) const
{
    if (chunks.empty())
        return {};
    const Chunk &p = ready(chunkAt(at, true));
    const QTextLine l = p.layout->lineForTextPosition(std::clamp(at - p.start, 0, p.length));
    return {l, p.start, p.firstLine * lineHeight, p.firstLine + (l.isValid() ? l.lineNumber() : 0), &laid, p.serial};
}

int ChunkedLayout::previousCursorPosition(int at, QTextLayout::CursorMode mode) const
{
    if (chunks.empty())
        return at;
    // A word that runs on across a chunk's edge does not stop there.
    const bool words = mode == QTextLayout::SkipWords;
    for (int i = chunkAt(at, true);; at = chunks[--i].end()) {
        const Chunk &p = ready(i);
        if (at > p.start) {
            int to = p.layout->previousCursorPosition(std::min(at - p.start, p.length), mode);
            // Words may stop inside a character (a mark on a space); the caret does not.
            if (!p.layout->isValidCursorPosition(to))
                to = p.layout->previousCursorPosition(to, QTextLayout::SkipCharacters);
            // Nor inside a surrogate pair, where Qt stops in emoji that open a run of Thai.
            to = TextValue::whole(laid, to + p.start);
            if (to > p.start || !words || i == 0 || chunks[i - 1].breakAfter)
                return to;
        } else if (i == 0) {
            return 0;
        } else if (chunks[i - 1].breakAfter) {
            return at - 1;
        }
    }
}

int ChunkedLayout::nextCursorPosition(int at, QTextLayout::CursorMode mode) const
{
    if (chunks.empty())
        return at;
    const bool words = mode == QTextLayout::SkipWords;
    for (size_t i = chunkAt(at, true);; at = chunks[i++].end()) {
        const Chunk &p = ready(int(i));
        if (at >= p.end())
            return p.breakAfter ? at + 1 : at;
        int to = p.layout->nextCursorPosition(std::max(0, at - p.start), mode);
        if (!p.layout->isValidCursorPosition(to))
            to = p.layout->nextCursorPosition(to, QTextLayout::SkipCharacters);
        to = TextValue::whole(laid, to + p.start, true);
        // Where the layout's text ends, the word may go on in the next chunk.
        if (!words || to < p.start + p.length + p.ahead || p.breakAfter || i + 1 >= chunks.size())
            return to;
    }
}

void ChunkedLayout::draw(QPainter *painter, const QPointF &origin, const QList<QTextLayout::FormatRange> &selections,
                   const QRectF &clip) const
{
    for (size_t i = 0; i < chunks.size(); ++i) {
        // Laying a chunk out moves the ones after it: each is placed as it comes.
        const Chunk *chunk = &chunks[i];
        const double top = origin.y() + chunk->firstLine * lineHeight;
        const double bottom = top + chunk->lineCount() * lineHeight;
        if (clip.isValid() && (bottom < clip.top() || top > clip.bottom()))
            continue;
        const Chunk &p = ready(int(i));
        QList<QTextLayout::FormatRange> local;
        for (const QTextLayout::FormatRange &s : selections) {
            const int from = std::max(s.start, p.start), to = std::min(s.start + s.length, p.end());
            if (to <= from)
                continue;
            QTextLayout::FormatRange r = s;
            r.start = from - p.start;
            r.length = to - from;
            local.append(r);
        }
        // The chunk's own lines only: its layout may hold the next chunk's first.
        QRectF own = clip.isValid() ? clip : QRectF(origin.x() - 1e6, top, 2e6, 1e7);
        if (p.layout->lineCount() > p.ownLines) {
            const double between = (p.layout->lineAt(p.ownLines - 1).y() + p.layout->lineAt(p.ownLines).y()) / 2;
            own.setBottom(std::min(own.bottom(), top + between));
        }
        const QPointF at(origin.x(), top);
        if (own.isValid()) {
            keepShaping(p);
            p.layout->draw(painter, at, local, own);
        }
    }
}

void ChunkedLayout::keepShaping(const Chunk &chunk) const
{
    // Qt shapes a layout again for every draw unless it keeps its shaping,
    // so a caret's blink or a key would shape the lines it paints over: the
    // chunks drawn last keep theirs, and only a few, as a long text's would
    // take many times the text's own memory.
    if (chunk.layout->cacheEnabled()) {
        const auto it = std::find(shaped.begin(), shaped.end(), chunk.serial);
        if (it != shaped.end())
            std::rotate(it, it + 1, shaped.end());
        return;
    }
    ++shapedDraws;
    chunk.layout->setCacheEnabled(true);
    keptLast(chunk.serial);
}

void ChunkedLayout::keptLast(int serial) const
{
    shaped.push_back(serial);
    if (shaped.size() <= keptShapes)
        return;
    const int oldest = shaped.front();
    shaped.erase(shaped.begin());
    for (const Chunk &c : chunks) {
        if (c.layout && c.serial == oldest) {
            // A draw that meets none of its lines lets its shaping go.
            c.layout->setCacheEnabled(false);
            static QImage nowhere(1, 1, QImage::Format_ARGB32_Premultiplied);
            QPainter dropping(&nowhere);
            c.layout->draw(&dropping, QPointF(0, 0), {}, QRectF(-1e7, -1e7, 1, 1));
            break;
        }
    }
}

} // namespace ovrin
