#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace ovrin {

// A row's text laid out as the field shows it: wrapped at a width, every line
// `lineHeight` high with even leading, line breaks of the text breaking the
// line. It is laid out in chunks of whole lines of the text, about
// `chunkChars` characters each (a longer line is cut after a space), and a
// change lays out again only the chunks it touches, so that a key costs the
// same in a long text as in a short one. A text shorter than a chunk is laid
// out as one. A text of many chunks is laid out only where it is asked for
// (drawn, or a line or position looked up); the other chunks count the lines
// their characters would fill at an average width until `layOutMore` or a
// look-up lays them out.
class ChunkedLayout
{
public:
    static constexpr int chunkChars = 2000;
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
        int xToCursor(double x) const { return offset + line.xToCursor(x); }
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
    void update(const QString &text, const QFont &font, double width, double lineHeight, int composeStart = -1,
                int composeEnd = -1);

    int lineCount() const { return lines; }
    // What the last update changed, in the new text's offsets: all of it when
    // it laid the text out anew.
    int changedFrom() const { return changeFrom; }
    int changedTo() const { return changeTo; }
    Line line(int i) const;
    Line lineForTextPosition(int at) const;
    int previousCursorPosition(int at, QTextLayout::CursorMode mode) const;
    int nextCursorPosition(int at, QTextLayout::CursorMode mode) const;
    // Draws the lines that meet `clip`, with `selections` in text offsets.
    void draw(QPainter *p, const QPointF &origin, const QList<QTextLayout::FormatRange> &selections,
              const QRectF &clip) const;
    // How many chunks have been laid out since the start.
    int layouts() const { return laidChunks; }
    // Whether some chunks still count estimated lines.
    bool pending() const;
    // Lays out chunks not yet laid out, in order, for about `budgetMs`;
    // whether any remain.
    bool layOutMore(int budgetMs);

private:
    struct Chunk
    {
        int start = 0;
        int length = 0;
        bool breakAfter = false; // a line break of the text follows it
        int firstLine = 0;
        int estimate = 1; // lines, until laid out
        std::unique_ptr<QTextLayout> layout;
        int lineCount() const { return layout ? layout->lineCount() : estimate; }
        int end() const { return start + length; }
    };
    void layOut(Chunk &chunk, const QString &text) const;
    // The chunk at `index`, laid out if it was not; later chunks move.
    const Chunk &ready(int index) const;
    int estimateLines(const Chunk &chunk, const QString &text) const;
    void countLines() const;
    // Cuts text[from, to) into chunks.
    void cut(const QString &text, int from, int to, std::vector<Chunk> &out) const;
    int chunkAt(int at, bool later) const;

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
    int changeFrom = 0;
    int changeTo = 0;
    double charWidth = 0;
};

} // namespace ovrin
