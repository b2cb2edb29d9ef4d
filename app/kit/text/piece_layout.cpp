/*
 * Splits a text into pieces of about pieceChars characters, cut at line breaks or, inside a long
 * line, after a space, and gives each piece its own QTextLayout. An edit then re-lays only the
 * pieces it touches, and pieces out of sight can wait with an estimated line count. update chooses
 * between a full recut and a partial one, cut makes the pieces, layOut shapes one, and countLines
 * gives each piece its first line number in the whole text. Queries lay pieces out on demand
 * through ready, which recounts, so line numbers may shift after any query; layOutMore lays out
 * the rest within a time budget.
 */
#include "kit/text/piece_layout.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace ovrin {

namespace {
// How far past a piece's length a long line is searched for a space to cut after.
constexpr int cutReach = 200;
} // namespace

// Pieces stay sorted by start. With a pieceChars of 4, "ab\ncdef\ng" gives [0,2) and [3,7), both
// with breakAfter, then [8,9) without: the newline after a piece belongs to neither piece.
void PieceLayout::cut(const QString &text, int from, int to, std::vector<Piece> &out) const
{
    int at = from;
    // The next line break found, kept while it lies ahead: a long line would
    // otherwise be searched to its end once per piece.
    int nextBreak = -2;
    // Each pass of the outer loop makes one piece from `at`; the inner loop adds whole lines until
    // the next one would take it past pieceChars or the range ends.
    for (;;) {
        Piece piece;
        piece.start = at;
        int lineStart = at;
        for (;;) {
            // -2 means not searched yet; -1 means no newline remains, so the search is never
            // repeated.
            if (nextBreak != -1 && nextBreak < lineStart)
                nextBreak = int(text.indexOf(u'\n', lineStart));
            int lineEnd = nextBreak;
            if (lineEnd < 0 || lineEnd > to)
                lineEnd = to;
            if (lineEnd - at > pieceChars) {
                if (lineStart > at) {
                    // The piece ends with the whole lines it has.
                    piece.length = lineStart - 1 - at;
                    piece.breakAfter = true;
                    at = lineStart;
                } else {
                    // A long line alone: cut after a space near the piece's length.
                    int end = at + pieceChars;
                    // The space stays in the piece; with none before the line's end or within
                    // cutReach, the cut falls at exactly pieceChars, possibly inside a word.
                    for (int i = end; i < std::min(lineEnd, end + cutReach); ++i)
                        if (text.at(i).isSpace()) {
                            end = i + 1;
                            break;
                        }
                    piece.length = end - at;
                    at = end;
                }
                out.push_back(std::move(piece));
                break;
            }
            if (lineEnd == to) {
                piece.length = to - at;
                // A range that stops right at a newline (as update's recut range does before an
                // untouched piece) still marks the break.
                piece.breakAfter = to < text.size() && text.at(to) == u'\n';
                out.push_back(std::move(piece));
                return;
            }
            lineStart = lineEnd + 1;
        }
    }
}

void PieceLayout::layOut(Piece &piece, const QString &text) const
{
    // A line break inside the piece breaks the line; the offsets stay the same.
    QString shown = text.mid(piece.start, piece.length);
    shown.replace(u'\n', QChar::LineSeparator);
    piece.layout = std::make_unique<QTextLayout>(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    piece.layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    if (colours)
        formats = colours(QStringView(text).mid(piece.start, piece.length));
    // Only the part of the composing range inside the piece is underlined, in piece offsets:
    // composing 10..20 over a piece at 15 of length 30 gives start 0, length 5.
    if (composeStart >= 0 && composeEnd > piece.start && composeStart < piece.end()) {
        QTextLayout::FormatRange underline;
        underline.start = std::max(composeStart, piece.start) - piece.start;
        underline.length = std::min(composeEnd, piece.end()) - piece.start - underline.start;
        underline.format.setFontUnderline(true);
        formats.append(underline);
    }
    if (!formats.isEmpty())
        piece.layout->setFormats(formats);
    piece.layout->beginLayout();
    int n = 0;
    for (;;) {
        QTextLine l = piece.layout->createLine();
        if (!l.isValid())
            break;
        l.setLineWidth(width);
        // Even leading, as every text of the app is set.
        l.setPosition(QPointF(0, n * lineHeight + (lineHeight - (l.ascent() + l.descent())) / 2));
        ++n;
    }
    piece.layout->endLayout();
    ++laidPieces;
}

void PieceLayout::setColours(Colours c)
{
    colours = std::move(c);
    // stale makes the next update recut and re-lay everything, even if nothing else changed.
    stale = true;
}

void PieceLayout::update(const QString &text, const QFont &f, double w, double lh, int cs, int ce)
{
    // Same font, width and line height with something already laid allows a partial update; with
    // the text and composing range also unchanged there is nothing to do.
    const bool sameLook = !stale && !pieces.empty() && f == font && w == width && lh == lineHeight;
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
        pieces.clear();
        cut(text, 0, int(text.size()), pieces);
        charWidth = QFontMetricsF(font).averageCharWidth();
        // A text of few pieces is laid out at once; past eagerPieces each piece gets only an
        // estimate, laid out later by ready or layOutMore.
        const bool eager = pieces.size() <= size_t(eagerPieces);
        for (Piece &p : pieces) {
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
        int suf = 0;
        // The suffix stops before it overlaps the prefix. "hello world" to "hello, world" gives
        // pre 5, suf 6, delta 1: old range 5..5, changeFrom 5, changeTo 6.
        while (suf < common - pre && laid.at(oldLen - 1 - suf) == text.at(newLen - 1 - suf))
            ++suf;
        const int delta = newLen - oldLen;
        int lo = pre, hi = oldLen - suf;
        // Both composing ranges widen the change, so the old underline is cleared and the new one
        // drawn; the new end is moved back by delta into old offsets.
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
        // At a shared boundary first takes the earlier piece and last the later one, so an edit
        // right at a cut recuts both neighbours; the recut pieces are always laid out at once.
        const int first = pieceAt(lo, false);
        const int last = std::max(first, pieceAt(hi, true));
        std::vector<Piece> middle;
        cut(text, pieces[first].start, pieces[last].end() + delta, middle);
        for (Piece &p : middle)
            layOut(p, text);
        // Pieces after the range keep their layouts; only their starts move by delta.
        for (size_t i = last + 1; i < pieces.size(); ++i)
            pieces[i].start += delta;
        pieces.erase(pieces.begin() + first, pieces.begin() + last + 1);
        pieces.insert(pieces.begin() + first, std::make_move_iterator(middle.begin()),
                      std::make_move_iterator(middle.end()));
    }
    laid = text;
    countLines();
}

void PieceLayout::countLines() const
{
    lines = 0;
    // Each piece's firstLine is the number of lines before it, from real counts or estimates.
    for (Piece &p : pieces) {
        p.firstLine = lines;
        lines += p.lineCount();
    }
}

int PieceLayout::estimateLines(const Piece &piece, const QString &text) const
{
    // Each line of the text in the piece wraps at the width; an estimate is
    // all a piece nobody looks at needs.
    const double perLine = std::max(1.0, std::floor(width / std::max(1.0, charWidth)));
    int n = 0;
    for (const QStringView line : QStringView(text).mid(piece.start, piece.length).split(u'\n'))
        n += std::max(1, int(std::ceil(line.size() / perLine)));
    return n;
}

const PieceLayout::Piece &PieceLayout::ready(int index) const
{
    Piece &p = pieces[index];
    // A real count may differ from the estimate, so every later piece's first line is recomputed.
    if (!p.layout) {
        layOut(p, laid);
        countLines();
    }
    return p;
}

bool PieceLayout::pending() const
{
    return std::any_of(pieces.begin(), pieces.end(), [](const Piece &p) { return !p.layout; });
}

// True while pieces remain when the budget runs out, false once all are laid out; the budget is
// checked before each piece, so one piece may overrun it, and 0 lays out none.
bool PieceLayout::layOutMore(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    bool changed = false;
    for (Piece &p : pieces) {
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

int PieceLayout::pieceAt(int at, bool later) const
{
    // The last piece that starts at or before `at`; at a piece's very end,
    // the earlier piece unless `later`.
    auto it = std::upper_bound(pieces.begin(), pieces.end(), at, [](int a, const Piece &p) { return a < p.start; });
    int i = std::max(0, int(it - pieces.begin()) - 1);
    // Pieces cut inside a long line touch; pieces split at a newline do not. Pieces [0,100) and
    // [100,180) at 100 give 0, or 1 when later; with [0,2) and [3,7), 2 gives 0 and 3 gives 1.
    if (!later && i > 0 && pieces[i].start == at && pieces[i - 1].end() == at)
        --i;
    return i;
}

PieceLayout::Line PieceLayout::line(int i) const
{
    for (;;) {
        if (pieces.empty() || i < 0 || i >= lines)
            return {};
        auto it = std::upper_bound(pieces.begin(), pieces.end(), i,
                                   [](int a, const Piece &p) { return a < p.firstLine; });
        const Piece &p = *(it - 1);
        // Laying a piece out may change its count, and so which line is i.
        if (!p.layout) {
            ready(int(it - pieces.begin()) - 1);
            continue;
        }
        // The piece's start and top y go with the line, so callers can turn its piece-relative
        // positions into text and widget ones.
        return {p.layout->lineAt(i - p.firstLine), p.start, p.firstLine * lineHeight, i};
    }
}

PieceLayout::Line PieceLayout::lineForTextPosition(int at) const
{
    if (pieces.empty())
        return {};
    const Piece &p = ready(pieceAt(at, true));
    // An invalid line is counted as the piece's first line.
    const QTextLine l = p.layout->lineForTextPosition(std::clamp(at - p.start, 0, p.length));
    return {l, p.start, p.firstLine * lineHeight, p.firstLine + (l.isValid() ? l.lineNumber() : 0)};
}

int PieceLayout::previousCursorPosition(int at, QTextLayout::CursorMode mode) const
{
    if (pieces.empty())
        return at;
    const int i = pieceAt(at, true);
    const Piece &p = ready(i);
    if (at > p.start)
        return p.start + p.layout->previousCursorPosition(std::min(at - p.start, p.length), mode);
    if (i == 0)
        return 0;
    const Piece &before = ready(i - 1);
    // Stepping back over the newline between pieces lands on its offset, the earlier piece's end.
    if (before.breakAfter)
        return at - 1;
    // Otherwise the pieces touch inside one line, and the step is taken in the earlier piece from
    // its end.
    return before.start + before.layout->previousCursorPosition(before.length, mode);
}

int PieceLayout::nextCursorPosition(int at, QTextLayout::CursorMode mode) const
{
    if (pieces.empty())
        return at;
    const Piece &p = ready(pieceAt(at, true));
    if (at < p.end())
        return p.start + p.layout->nextCursorPosition(std::max(0, at - p.start), mode);
    // At a piece's end the caret steps over a following newline to the next piece's start; at the
    // end of the text it stays.
    return p.breakAfter ? at + 1 : at;
}

void PieceLayout::draw(QPainter *painter, const QPointF &origin, const QList<QTextLayout::FormatRange> &selections,
                   const QRectF &clip) const
{
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Laying a piece out moves the ones after it: each is placed as it comes.
        const Piece *piece = &pieces[i];
        const double top = origin.y() + piece->firstLine * lineHeight;
        const double bottom = top + piece->lineCount() * lineHeight;
        // Visibility is tested with the current, possibly estimated, counts before laying out, so
        // off-screen pieces stay unlaid; an invalid clip draws every piece.
        if (clip.isValid() && (bottom < clip.top() || top > clip.bottom()))
            continue;
        const Piece &p = ready(int(i));
        QList<QTextLayout::FormatRange> local;
        for (const QTextLayout::FormatRange &s : selections) {
            // A selection at 90 of length 20 over a piece at 100 becomes start 0, length 10.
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
