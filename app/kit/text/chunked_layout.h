#pragma once

#include "kit/text/text_value.h"

#include <QDeadlineTimer>
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace ovrin {

// A row's text laid out as the field shows it: wrapped at a width, every line
// `lineHeight` high with even leading, line breaks of the text breaking the
// line. It is laid out in chunks of whole lines of the text, about
// `chunkChars` characters each, and a change lays out again only the chunks it
// touches, so that a key costs the same in a long text as in a short one. A
// character outside the basic plane (an emoji, most often) counts as
// `heavyWeight` characters, though a chunk holds a few lines at least:
// shaping a colour emoji decodes its picture to measure it, every time, which
// costs as much as shaping a couple of dozen letters, and a chunk of emoji is
// to take about as long as a chunk of letters. A text shorter than a chunk is
// laid out as one. A text of many chunks is laid
// out only where it is asked for (drawn, or a line or position looked up); the
// other chunks count the lines their characters would fill at an average width
// until `layOutMore` or a look-up lays them out.
//
// A line of the text longer than a chunk is cut where a line may wrap, never
// inside a character. Laid out, a chunk ends where its last full line does,
// and the next chunk starts there, so that the line wraps as one layout of it
// would. Where that would lay out again more than a few chunks that are laid
// out already (an edit early in a long line whose lines all move), a chunk ends
// early with a short line for now, and `layOutMore` flows the rest on.
class ChunkedLayout
{
public:
    static constexpr int chunkChars = 2000;
    static constexpr int heavyWeight = 24;
    // What `text` weighs against chunkChars.
    static int weightOf(QStringView text);
    // Texts of up to this many chunks are laid out whole at once.
    static constexpr int eagerChunks = 8;

    // One line as shown: the line of its chunk's layout, where that chunk
    // starts in the text and how far down the chunk's first line stands.
    struct Line
    {
        QTextLine line;
        int offset = 0;
        double top = 0;
        int index = 0; // among all the lines
        bool isValid() const { return line.isValid(); }
        int textStart() const { return offset + line.textStart(); }
        int textLength() const { return line.textLength(); }
        double y() const { return top + line.y(); }
        double x() const { return line.x(); }
        double ascent() const { return line.ascent(); }
        double descent() const { return line.descent(); }
        double naturalTextWidth() const { return line.naturalTextWidth(); }
        double cursorToX(int at) const { return line.cursorToX(at - offset); }
        int xToCursor(double x) const
        {
            const int at = offset + line.xToCursor(x);
            // Qt lets the caret stop inside a surrogate pair in emoji that open a run of Thai.
            return text ? TextValue::whole(*text, at) : at;
        }
        const QString *text = nullptr; // the whole text
        // Which laying out of its chunk the line is of: what was read of the
        // line (a caret's x) holds while this stays.
        int layoutSerial = 0;
    };

    // Where the baseline of every line stands, from the top of its
    // `lineHeight`: the font's, whatever faces the line falls back to.
    static double baselineIn(const QFont &font, double lineHeight);

    // Formats for a chunk's text (its line breaks still in it), with offsets
    // into that text: a grammar's colours.
    using Colours = std::function<QList<QTextLayout::FormatRange>(QStringView text)>;
    // Takes effect, for the whole text, at the next update; so does restyle().
    void setColours(Colours colours);
    void restyle() { stale = true; }

    // Lays `text` out; what is unchanged since the last time keeps its layout.
    // `composeStart`..`composeEnd` is underlined (an input method's text).
    // `known`: what changed since the text last laid out, when the editing
    // knows it (else the two texts are compared).
    void update(const QString &text, const QFont &font, double width, double lineHeight, int composeStart = -1,
                int composeEnd = -1, const std::optional<TextSplice> &known = std::nullopt);
    // The text as last laid out.
    const QString &text() const { return laid; }

    int lineCount() const { return lines; }
    // What the last update changed, in the new text's offsets: all of it when
    // it laid the text out anew.
    int changedFrom() const { return changeFrom; }
    int changedTo() const { return changeTo; }
    // The lines to paint again after an update that changed the text, first
    // and last: from the line before the change when a word may have moved up
    // to it, to the end of the last changed paragraph, which may wrap anew;
    // to the last line when the count of lines changed from `linesBefore`.
    std::pair<int, int> changedLines(int linesBefore) const;
    Line line(int i) const;
    Line lineForTextPosition(int at) const;
    int previousCursorPosition(int at, QTextLayout::CursorMode mode) const;
    int nextCursorPosition(int at, QTextLayout::CursorMode mode) const;
    // Draws the lines that meet `clip`, with `selections` in text offsets.
    void draw(QPainter *p, const QPointF &origin, const QList<QTextLayout::FormatRange> &selections,
              const QRectF &clip) const;
    // How many chunks have been laid out since the start.
    int layouts() const { return laidChunks; }
    // How many times a chunk was drawn that had to be shaped for it.
    int shapings() const { return shapedDraws; }
    // Chunks drawn last that keep their shaping for the next draw.
    static constexpr size_t keptShapes = 12;
    // Whether some chunks still count estimated lines.
    bool pending() const;
    // Lays out chunks not yet laid out, in order, for about `budgetMs`, and
    // runs on lines that end early; whether any remain.
    bool layOutMore(int budgetMs);
    // Where the last layOutMore changed lines that may have been drawn (a line
    // run on into a chunk laid out before), or -1.
    int relaidFrom() const { return relaid; }

private:
    struct Chunk
    {
        int start = 0;
        int length = 0;
        bool breakAfter = false; // a line break of the text follows it
        int firstLine = 0;
        int estimate = 1; // lines, until laid out
        std::unique_ptr<QTextLayout> layout;
        // The layout's lines that are the chunk's own: its text holds `ahead`
        // characters of the next chunk, to see where the last line ends.
        int ownLines = 0;
        int ahead = 0;
        // It ends with a short line that one layout of the line would fill.
        bool early = false;
        int serial = 0; // which laying out of all chunks' made `layout`
        int lineCount() const { return layout ? ownLines : estimate; }
        int end() const { return start + length; }
    };
    void layOut(Chunk &chunk, const QString &text, int ahead) const;
    // Lays out chunk `index` and lets its line run on into the next chunk,
    // laying out again up to `relayouts` later chunks that had been laid out,
    // and after the first of them only `until` it expires.
    void lay(size_t index, int relayouts, const QDeadlineTimer &until = QDeadlineTimer::Forever) const;
    // Chunks [from, from + count), new: laid out when they are few (the last
    // running on into up to `relayouts` laid out after it), else with their
    // lines estimated, to be laid out where they are looked at.
    void prepare(size_t from, size_t count, int relayouts) const;
    // The chunk at `index`, laid out if it was not; later chunks move.
    const Chunk &ready(int index) const;
    int estimateLines(const Chunk &chunk, const QString &text) const;
    void countLines() const;
    // Cuts text[from, to) into chunks.
    void cut(const QString &text, int from, int to, std::vector<Chunk> &out) const;
    int chunkAt(int at, bool later) const;
    // Keeps the drawn chunk's shaping, and lets the oldest kept one's go.
    void keepShaping(const Chunk &chunk) const;
    // The chunk of that serial keeps its shaping, the last of those that do.
    void keptLast(int serial) const;

    QString laid;
    Colours colours;
    bool stale = false;
    QFont font;
    double width = -1;
    double lineHeight = 0;
    int composeStart = -1;
    int composeEnd = -1;
    // Looking a line up may lay its chunk out.
    mutable std::vector<Chunk> chunks;
    mutable int lines = 0;
    mutable int laidChunks = 0;
    mutable int relaid = -1;
    mutable int shapedDraws = 0;
    // The serials of the chunks that keep their shaping, the last drawn last.
    mutable std::vector<int> shaped;
    // Chunks laid out now keep their shaping (they are about to be drawn).
    mutable bool keepLaidShapes = false;
    int changeFrom = 0;
    int changeTo = 0;
    double charWidth = 0;
};

} // namespace ovrin
