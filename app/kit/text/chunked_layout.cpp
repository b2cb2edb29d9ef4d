#include "kit/text/chunked_layout.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace ovrin {

namespace {
// How far past a chunk's length a long line is searched for a space to cut after.
constexpr int cutReach = 200;
} // namespace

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
        for (;;) {
            if (nextBreak != -1 && nextBreak < lineStart)
                nextBreak = int(text.indexOf(u'\n', lineStart));
            int lineEnd = nextBreak;
            if (lineEnd < 0 || lineEnd > to)
                lineEnd = to;
            if (lineEnd - at > chunkChars) {
                if (lineStart > at) {
                    // The chunk ends with the whole lines it has.
                    chunk.length = lineStart - 1 - at;
                    chunk.breakAfter = true;
                    at = lineStart;
                } else {
                    // A long line alone: cut after a space near the chunk's length.
                    int end = at + chunkChars;
                    for (int i = end; i < std::min(lineEnd, end + cutReach); ++i)
                        if (text.at(i).isSpace()) {
                            end = i + 1;
                            break;
                        }
                    chunk.length = end - at;
                    at = end;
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

void ChunkedLayout::layOut(Chunk &chunk, const QString &text) const
{
    // A line break inside the chunk breaks the line; the offsets stay the same.
    QString shown = text.mid(chunk.start, chunk.length);
    shown.replace(u'\n', QChar::LineSeparator);
    chunk.layout = std::make_unique<QTextLayout>(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    chunk.layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    if (colours)
        formats = colours(QStringView(text).mid(chunk.start, chunk.length));
    if (composeStart >= 0 && composeEnd > chunk.start && composeStart < chunk.end()) {
        QTextLayout::FormatRange underline;
        underline.start = std::max(composeStart, chunk.start) - chunk.start;
        underline.length = std::min(composeEnd, chunk.end()) - chunk.start - underline.start;
        underline.format.setFontUnderline(true);
        formats.append(underline);
    }
    if (!formats.isEmpty())
        chunk.layout->setFormats(formats);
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
    ++laidChunks;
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

void ChunkedLayout::update(const QString &text, const QFont &f, double w, double lh, int cs, int ce)
{
    const bool sameLook = !stale && !chunks.empty() && f == font && w == width && lh == lineHeight;
    if (sameLook && text == laid && cs == composeStart && ce == composeEnd)
        return;
    const int oldStart = composeStart, oldEnd = composeEnd;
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
        cut(text, 0, int(text.size()), chunks);
        charWidth = QFontMetricsF(font).averageCharWidth();
        const bool eager = chunks.size() <= size_t(eagerChunks);
        for (Chunk &p : chunks) {
            if (eager)
                layOut(p, text);
            else
                p.estimate = estimateLines(p, text);
        }
    } else {
        // What changed, in the old text's offsets: all between the common
        // start and the common end, and both composing ranges.
        const int oldLen = int(laid.size()), newLen = int(text.size());
        const int common = std::min(oldLen, newLen);
        const int pre = int(std::mismatch(laid.cbegin(), laid.cbegin() + common, text.cbegin()).first - laid.cbegin());
        const int suf = int(std::mismatch(laid.crbegin(), laid.crbegin() + (common - pre), text.crbegin()).first -
                            laid.crbegin());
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
        const int first = chunkAt(lo, false);
        const int last = std::max(first, chunkAt(hi, true));
        std::vector<Chunk> middle;
        cut(text, chunks[first].start, chunks[last].end() + delta, middle);
        for (Chunk &p : middle)
            layOut(p, text);
        for (size_t i = last + 1; i < chunks.size(); ++i)
            chunks[i].start += delta;
        chunks.erase(chunks.begin() + first, chunks.begin() + last + 1);
        chunks.insert(chunks.begin() + first, std::make_move_iterator(middle.begin()),
                      std::make_move_iterator(middle.end()));
    }
    laid = text;
    countLines();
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
    Chunk &p = chunks[index];
    if (!p.layout) {
        layOut(p, laid);
        countLines();
    }
    return p;
}

bool ChunkedLayout::pending() const
{
    return std::any_of(chunks.begin(), chunks.end(), [](const Chunk &p) { return !p.layout; });
}

bool ChunkedLayout::layOutMore(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    bool changed = false;
    for (Chunk &p : chunks) {
        if (p.layout)
            continue;
        if (clock.elapsed() >= budgetMs) {
            if (changed)
                countLines();
            return true;
        }
        layOut(p, laid);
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
        return {p.layout->lineAt(i - p.firstLine), p.start, p.firstLine * lineHeight, i};
    }
}

ChunkedLayout::Line ChunkedLayout::lineForTextPosition(int at) const
{
    if (chunks.empty())
        return {};
    const Chunk &p = ready(chunkAt(at, true));
    const QTextLine l = p.layout->lineForTextPosition(std::clamp(at - p.start, 0, p.length));
    return {l, p.start, p.firstLine * lineHeight, p.firstLine + (l.isValid() ? l.lineNumber() : 0)};
}

int ChunkedLayout::previousCursorPosition(int at, QTextLayout::CursorMode mode) const
{
    if (chunks.empty())
        return at;
    const int i = chunkAt(at, true);
    const Chunk &p = ready(i);
    if (at > p.start)
        return p.start + p.layout->previousCursorPosition(std::min(at - p.start, p.length), mode);
    if (i == 0)
        return 0;
    const Chunk &before = ready(i - 1);
    if (before.breakAfter)
        return at - 1;
    return before.start + before.layout->previousCursorPosition(before.length, mode);
}

int ChunkedLayout::nextCursorPosition(int at, QTextLayout::CursorMode mode) const
{
    if (chunks.empty())
        return at;
    const Chunk &p = ready(chunkAt(at, true));
    if (at < p.end())
        return p.start + p.layout->nextCursorPosition(std::max(0, at - p.start), mode);
    return p.breakAfter ? at + 1 : at;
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
        const QPointF at(origin.x(), top);
        p.layout->draw(painter, at, local, clip);
    }
}

} // namespace ovrin
