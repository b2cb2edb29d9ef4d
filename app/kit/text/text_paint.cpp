#include "kit/text/text_paint.h"

#include "kit/accessibility.h"
#include "kit/kit_accessibility.h"
#include "kit/text/i18n.h"
#include "kit/text/line_breaks.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QHash>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <memory>

namespace ovrin {

namespace {

class KeptTexts;

struct Laid
{
    struct Line
    {
        QString text;
        double width;
        // The line shaped, as drawText would shape it, for the font and direction it was
        // last painted in, with the glyphs placed from the start of its baseline: shaping
        // is most of what drawing a short text costs, and a page paints its texts again
        // and again (each frame of a motion, each card over another).
        mutable QList<QGlyphRun> glyphs;
        mutable QFont shapedFont;
        mutable Qt::LayoutDirection shapedDirection = Qt::LayoutDirectionAuto;
    };
    std::vector<Line> lines;
    double width = 0;
    // What the lines hold, and their glyphs as they are shaped (bytes, estimated).
    qsizetype bytes = 0;
    mutable qsizetype glyphBytes = 0;
    // The kept texts that hold it, while it is among them, and whether as a long one
    // (counted apart, by number).
    mutable KeptTexts *keptIn = nullptr;
    mutable bool keptLong = false;
};

// Heap bytes of a string's characters and of an allocation's bookkeeping, as the
// kept texts count them.
qsizetype textBytes(const QString &s)
{
    return s.isEmpty() ? 0 : s.size() * qsizetype(sizeof(QChar)) + 32;
}

qsizetype glyphBytes(const QList<QGlyphRun> &runs)
{
    // Each run holds its glyphs' indexes and places and a face; the list its runs.
    constexpr qsizetype kRun = 192;
    qsizetype n = runs.isEmpty() ? 0 : 32;
    for (const QGlyphRun &run : runs)
        n += kRun + run.glyphIndexes().size() * qsizetype(sizeof(quint32))
            + run.positions().size() * qsizetype(sizeof(QPointF));
    return n;
}

// A line's width without the blanks it ends in.
double trimmedWidth(const QString &para, qsizetype from, qsizetype to, const QFontMetricsF &fm)
{
    while (to > from && para[to - 1].isSpace())
        --to;
    return fm.horizontalAdvance(para.mid(from, to - from));
}

// Fills each line with as much as fits up to a break the UI language allows
// (lineBreaks). A piece wider than a whole line is cut where the line breaker
// still allows (so closing punctuation stays with the character before it),
// and only where even that does not fit, between characters.
void breakLines(const QString &para, const QFontMetricsF &fm, double maxWidth,
                std::vector<std::pair<qsizetype, qsizetype>> &ranges, std::vector<double> &natural)
{
    const std::vector<qsizetype> breaks = lineBreaks(para);
    std::vector<qsizetype> inside;
    qsizetype start = 0;
    // The farthest of `offsets` after `start` that fits the line, or -1.
    const auto fill = [&](const std::vector<qsizetype> &offsets, double &width) {
        qsizetype end = -1;
        for (auto b = std::upper_bound(offsets.begin(), offsets.end(), start); b != offsets.end(); ++b) {
            const double w = trimmedWidth(para, start, *b, fm);
            if (w > maxWidth)
                break;
            end = *b;
            width = w;
        }
        return end;
    };
    while (start < para.size()) {
        double width = 0;
        qsizetype end = fill(breaks, width);
        if (end < 0) {
            if (inside.empty())
                inside = lastResortBreaks(para);
            end = fill(inside, width);
        }
        if (end < 0) {
            // Not even that fits: as many characters as do, at least one.
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, para);
            graphemes.setPosition(start);
            end = graphemes.toNextBoundary();
            width = trimmedWidth(para, start, end, fm);
            for (qsizetype b = graphemes.toNextBoundary(); b > 0; b = graphemes.toNextBoundary()) {
                const double w = trimmedWidth(para, start, b, fm);
                if (w > maxWidth)
                    break;
                end = b;
                width = w;
            }
        }
        ranges.emplace_back(start, end - start);
        natural.push_back(width);
        start = end;
    }
}

// No label is wider than this: an unwrapped line measured for its natural width
// is laid out no further than such a label could show.
constexpr double widestLine = 8192;

std::atomic<qsizetype> laidChars = 0;

// The most characters `lines` lines of `width` show, generously: four times what
// characters of average width fill, and some. Beyond it a text is cut before it
// is shaped, so that a megabyte's name costs what the head shown of it does.
qsizetype mostShown(const QFontMetricsF &fm, double width, qsizetype lines)
{
    return std::max<qsizetype>(lines, 1) * (4 * qsizetype(width / std::max(1.0, fm.averageCharWidth())) + 64);
}

// The head of `para` that `lines` lines of `width` could show, with "…" for the
// rest; the whole when even that head would fit them (characters far narrower
// than the average), so that what fits is never cut.
QString shownHead(QStringView para, const QFontMetricsF &fm, double width, qsizetype lines)
{
    const qsizetype most = mostShown(fm, width, lines);
    if (para.size() <= most)
        return para.toString();
    QString head = para.left(most).toString();
    if (head.back().isHighSurrogate())
        head.chop(1);
    laidChars += head.size();
    return fm.horizontalAdvance(head) > width * double(lines) ? head + QChar(0x2026) : para.toString();
}

// Breaks text into the lines it shows; the last allowed line is elided when cut.
Laid layOut(const QString &text, const TextStyle &style, double maxWidth, const TextOptions &o)
{
    Laid out;
    const QFont font = style.font();
    const QFontMetricsF fm(font);
    const bool bounded = o.wrap && maxWidth > 0;
    // Views, not copies: of a long paragraph cut at the width only its head is copied.
    const QList<QStringView> paragraphs = QStringView(text).split(u'\n');
    bool cut = false;
    // How wide an unbroken line is shown: elided at the width, or whole (as
    // wide as a label can be).
    const double lineWidth = !o.wrap && o.ellipsis && maxWidth > 0 ? maxWidth : widestLine;
    for (qsizetype pi = 0; pi < paragraphs.size() && !cut; ++pi) {
        QString para;
        if (!bounded)
            para = shownHead(paragraphs[pi], fm, lineWidth, 1);
        else if (o.maxLines > 0)
            para = shownHead(paragraphs[pi], fm, maxWidth, o.maxLines - qsizetype(out.lines.size()));
        else
            para = paragraphs[pi].toString();
        laidChars += para.size();
        std::vector<std::pair<qsizetype, qsizetype>> ranges;
        std::vector<double> natural;
        if (bounded) {
            breakLines(para, fm, maxWidth, ranges, natural);
        } else {
            QTextLayout layout(para, font);
            QTextOption to;
            to.setWrapMode(QTextOption::NoWrap);
            layout.setTextOption(to);
            layout.beginLayout();
            for (;;) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(1e7);
                ranges.emplace_back(line.textStart(), line.textLength());
                natural.push_back(line.naturalTextWidth());
            }
            layout.endLayout();
        }
        if (ranges.empty()) {
            ranges.emplace_back(0, 0);
            natural.push_back(0);
        }
        for (size_t li = 0; li < ranges.size(); ++li) {
            const bool lastAllowed = o.maxLines > 0 && int(out.lines.size()) == o.maxLines - 1;
            const bool more = li + 1 < ranges.size() || pi + 1 < paragraphs.size();
            QString s = para.mid(ranges[li].first, ranges[li].second);
            // The layout's own width, so measuring and breaking agree.
            double w = natural[li];
            bool elided = false;
            if (lastAllowed && more) {
                elided = true;
                cut = true;
                if (o.ellipsis) {
                    const double w = maxWidth > 0 ? maxWidth : fm.horizontalAdvance(s);
                    // What follows is elided into the line: no more of it than one line shows.
                    const qsizetype most = mostShown(fm, w, 1);
                    QString rest = para.mid(ranges[li].first);
                    for (qsizetype k = pi + 1; k < paragraphs.size() && rest.size() <= most; ++k) {
                        rest += u' ';
                        rest += paragraphs[k].left(most);
                    }
                    if (rest.size() > most)
                        rest = shownHead(rest, fm, w, 1);
                    s = fm.elidedText(rest.simplified(), Qt::ElideRight, w);
                    if (!s.endsWith(QChar(0x2026))) {
                        const QString dotted = s.trimmed() + QChar(0x2026);
                        s = fm.horizontalAdvance(dotted) <= w ? dotted : fm.elidedText(dotted, Qt::ElideRight, w);
                    }
                }
            } else if (!o.wrap && o.ellipsis && maxWidth > 0 && w > maxWidth) {
                s = fm.elidedText(s, Qt::ElideRight, maxWidth);
                elided = true;
            }
            while (s.endsWith(u' ') && bounded)
                s.chop(1);
            if (elided)
                w = fm.horizontalAdvance(s);
            out.bytes += qsizetype(sizeof(Laid::Line)) + textBytes(s);
            out.lines.push_back({s, w});
            out.width = std::max(out.width, w);
            if (cut)
                break;
        }
    }
    return out;
}

// Pages paint the same texts again on every frame of their motion and measure them again
// on every layout: the lines are broken once per text, font, width, options and
// language (where a line may end follows the UI language).
struct LaidKey
{
    QString text;
    QString language;
    QFont font;
    double maxWidth;
    int maxLines;
    bool wrap;
    bool ellipsis;
    bool operator==(const LaidKey &) const = default;
};

size_t qHash(const LaidKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.language, k.font, k.maxWidth, k.maxLines, k.wrap, k.ellipsis);
}

// The texts laid out last, the one used longest ago given up first: as many as the
// pages a person goes back and forth between show (a page's texts take 50 to 250 KB
// with their glyphs), so that browsing a long journal holds no more than that. A long
// text (a megabyte's meal item) would push out all the others, and measuring it again
// on every layout is what keeping it saves: the last few are kept apart, by count.
class KeptTexts
{
public:
    static constexpr qsizetype kBound = 1024 * 1024;
    static constexpr qsizetype kLong = kBound / 4;
    static constexpr size_t kLongTexts = 4;

    ~KeptTexts()
    {
        for (const auto *list : {&order, &longOrder})
            for (const Entry &e : *list)
                e.laid->keptIn = nullptr;
    }

    std::shared_ptr<const Laid> find(const LaidKey &key)
    {
        const auto it = at.constFind(key);
        if (it == at.cend())
            return {};
        std::list<Entry> &list = (*it)->isLong ? longOrder : order;
        list.splice(list.begin(), list, *it);
        return (*it)->laid;
    }

    void keep(LaidKey key, std::shared_ptr<const Laid> laid)
    {
        // The key's text may be the only copy left once its widget is gone.
        const qsizetype keyBytes = kEntry + textBytes(key.text) + textBytes(key.language);
        const bool isLong = keyBytes + laid->bytes > kLong;
        laid->keptIn = this;
        laid->keptLong = isLong;
        std::list<Entry> &list = isLong ? longOrder : order;
        list.push_front({key, std::move(laid), keyBytes, isLong});
        at.insert(std::move(key), list.begin());
        if (!isLong)
            total += list.front().bytes();
        trim();
    }

    // A kept text's glyphs were shaped, or shaped again.
    void grew(const Laid &laid, qsizetype bytes)
    {
        if (laid.keptIn != this || laid.keptLong || bytes == 0)
            return;
        total += bytes;
        trim();
    }

    // The ordinary texts against their bound in bytes; the long ones by count beside them.
    KeptUse use() const { return {qsizetype(order.size()), total, kBound}; }
    KeptUse longUse() const { return {qsizetype(longOrder.size()), 0, qsizetype(kLongTexts)}; }

    void clear()
    {
        while (!order.empty())
            drop(order);
        while (!longOrder.empty())
            drop(longOrder);
    }

private:
    // A kept text's own share: its place in the list and the index, its key's fields
    // and the shared block that holds its lines.
    static constexpr qsizetype kEntry = 256;

    struct Entry
    {
        LaidKey key;
        std::shared_ptr<const Laid> laid;
        qsizetype keyBytes;
        bool isLong;
        qsizetype bytes() const { return keyBytes + laid->bytes + laid->glyphBytes; }
    };

    void trim()
    {
        while (total > kBound && !order.empty())
            drop(order);
        while (longOrder.size() > kLongTexts)
            drop(longOrder);
    }

    void drop(std::list<Entry> &list)
    {
        const Entry &last = list.back();
        if (!last.isLong)
            total -= last.bytes();
        // A label painting it keeps it; its glyphs no longer count here.
        last.laid->keptIn = nullptr;
        at.remove(last.key);
        list.pop_back();
    }

    std::list<Entry> order, longOrder; // the text used last first
    QHash<LaidKey, std::list<Entry>::iterator> at;
    qsizetype total = 0;
};

KeptTexts &keptTexts()
{
    thread_local KeptTexts kept;
    return kept;
}

// Shared rather than copied: a long text's lines, copied on every paint of
// every frame, cost more than drawing the few of them shown.
std::shared_ptr<const Laid> laidOut(const QString &text, const TextStyle &style, double maxWidth,
                                    const TextOptions &o)
{
    LaidKey key{text, language().code, style.font(), maxWidth, o.maxLines, o.wrap, o.ellipsis};
    if (auto found = keptTexts().find(key))
        return found;
    auto laid = std::make_shared<const Laid>(layOut(text, style, maxWidth, o));
    keptTexts().keep(std::move(key), laid);
    return laid;
}

} // namespace

QSizeF measureText(const QString &text, const TextStyle &style, double maxWidth, const TextOptions &options)
{
    const std::shared_ptr<const Laid> held = laidOut(text, style, maxWidth, options);
    const Laid &laid = *held;
    double w = std::ceil(laid.width);
    if (options.shrinkToFit && maxWidth > 0)
        w = std::min(w, maxWidth);
    return QSizeF(w, std::ceil(laid.lines.size() * style.lineHeight()));
}

KeptUse keptTextUse() { return keptTexts().use(); }

KeptUse keptLongTextUse() { return keptTexts().longUse(); }

void forgetKeptTexts() { keptTexts().clear(); }

qsizetype laidOutChars()
{
    return laidChars.load();
}

QStringList textLines(const QString &text, const TextStyle &style, double maxWidth, const TextOptions &options)
{
    QStringList out;
    for (const Laid::Line &line : layOut(text, style, maxWidth, options).lines)
        out << line.text;
    return out;
}

namespace {

// The runs of glyphs drawText(QPointF, line.text) draws with this font and direction,
// placed relative to the start of the baseline; `grown` gains the bytes they add.
const QList<QGlyphRun> &shaped(const Laid::Line &line, const QFont &font, Qt::LayoutDirection direction,
                               qsizetype &grown)
{
    if (line.shapedDirection == direction && line.shapedFont == font)
        return line.glyphs;
    grown -= glyphBytes(line.glyphs);
    QTextLayout layout(line.text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine one = layout.createLine();
    if (one.isValid())
        one.setLineWidth(1e7);
    layout.endLayout();
    QList<QGlyphRun> runs = layout.glyphRuns();
    const QPointF origin(0, one.isValid() ? one.ascent() : 0);
    for (QGlyphRun &run : runs) {
        QList<QPointF> at = run.positions();
        for (QPointF &pos : at)
            pos -= origin;
        run.setPositions(at);
    }
    line.glyphs = std::move(runs);
    line.shapedFont = font;
    line.shapedDirection = direction;
    grown += glyphBytes(line.glyphs);
    return line.glyphs;
}

// Text whose lines shaped once draw the same as drawText: one paragraph, one line, drawn
// without decorations, whose lines drawText would draw otherwise.
bool drawsShaped(const QFont &font)
{
    return !font.strikeOut() && !font.underline() && !font.overline();
}

void paintLaid(QPainter &p, const QRectF &rect, const Laid &laid, const TextStyle &style, const TextOptions &o,
               double scale)
{
    const double avail = rect.width() / scale;
    QFont font = style.font();
    font.setStrikeOut(o.struck);
    const QFontMetricsF fm(font);
    const double lineH = style.lineHeight();
    // Even leading: the space beyond the glyphs' ascent and descent is split.
    const double baselineInLine = (lineH - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
    const double total = laid.lines.size() * lineH;

    p.save();
    p.setFont(font);
    p.setPen(style.color);
    p.translate(rect.topLeft());
    p.scale(scale, scale);
    const double boxH = rect.height() / scale;
    double y = 0;
    if (o.align & Qt::AlignVCenter)
        y = (boxH - total) / 2;
    else if (o.align & Qt::AlignBottom)
        y = boxH - total;
    // Only the lines in the part being painted: a long text (a meal's item
    // of a megabyte) is shaped anew for every line drawn, and so is a line
    // beside a thin strip of it (the edge of a card moving over a page).
    const QRectF painting = p.clipBoundingRect();
    const bool clipped = p.hasClipping() && !painting.isEmpty();
    // Glyphs may reach past their advances (italics, a wide accent).
    const double overhang = fm.height();
    const bool shapedOnce = drawsShaped(font);
    qsizetype grown = 0;
    for (const auto &line : laid.lines) {
        if (clipped && (y + lineH < painting.top() || y > painting.bottom())) {
            y += lineH;
            continue;
        }
        double x = 0;
        if (o.align & Qt::AlignHCenter)
            x = (avail - line.width) / 2;
        else if (o.align & Qt::AlignRight)
            x = avail - line.width;
        if (!clipped || (x + line.width + overhang >= painting.left() && x - overhang <= painting.right())) {
            if (shapedOnce) {
                for (const QGlyphRun &run : shaped(line, font, p.layoutDirection(), grown))
                    p.drawGlyphRun(QPointF(x, y + baselineInLine), run);
            } else {
                p.drawText(QPointF(x, y + baselineInLine), line.text);
            }
        }
        y += lineH;
    }
    p.restore();
    if (grown != 0) {
        laid.glyphBytes += grown;
        keptTexts().grew(laid, grown);
    }
}

} // namespace

void paintText(QPainter &p, const QRectF &rect, const QString &text, const TextStyle &style, const TextOptions &options)
{
    TextOptions o = options;
    double scale = 1;
    if (o.shrinkToFit) {
        const QSizeF natural = measureText(text, style, 0, TextOptions{.wrap = false});
        if (natural.width() > rect.width() && rect.width() > 0)
            scale = rect.width() / natural.width();
        o.wrap = false;
    }
    const std::shared_ptr<const Laid> held = laidOut(text, style, rect.width() / scale, o);
    paintLaid(p, rect, *held, style, o, scale);
}

TextLabel::TextLabel(const QString &text, const TextStyle &style, QWidget *parent)
    : QWidget(parent), content(text), textStyle(style)
{
    installKitAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    opts.wrap = false;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TextLabel::setText(const QString &text)
{
    if (text == content)
        return;
    content = text;
    laid.reset();
    measured.reset();
    updateGeometry();
    update();
    if (readerListens() && accessibleName().isEmpty()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        sendToReader(changed);
    }
}

void TextLabel::setStyle(const TextStyle &style)
{
    if (style == textStyle)
        return;
    textStyle = style;
    laid.reset();
    measured.reset();
    updateGeometry();
    update();
}

void TextLabel::setColor(const QColor &c)
{
    if (c == textStyle.color)
        return;
    textStyle.color = c;
    update();
}

void TextLabel::setOptions(const TextOptions &options)
{
    opts = options;
    laid.reset();
    measured.reset();
    QSizePolicy sp = sizePolicy();
    sp.setHeightForWidth(opts.wrap);
    setSizePolicy(sp);
    updateGeometry();
    update();
}

TextLabel::Measured &TextLabel::measures() const
{
    // Its own sizes kept: finding them among all texts' hashes the whole text,
    // and layouts ask a label for its size again and again.
    const QFont font = textStyle.font();
    if (!measured || measured->language != language().code || measured->font != font)
        measured = Measured{language().code, font, {}, -1, 0};
    return *measured;
}

QSize TextLabel::sizeHint() const
{
    Measured &m = measures();
    if (!m.natural)
        m.natural = measureText(content, textStyle, 0, TextOptions{.maxLines = opts.maxLines, .wrap = false}).toSize();
    return *m.natural;
}

QSize TextLabel::minimumSizeHint() const
{
    if (opts.ellipsis || opts.shrinkToFit || opts.wrap)
        return QSize(0, int(std::ceil(textStyle.lineHeight())));
    return sizeHint();
}

bool TextLabel::hasHeightForWidth() const { return opts.wrap; }

int TextLabel::heightForWidth(int width) const
{
    Measured &m = measures();
    if (m.width != width) {
        m.width = width;
        m.height = int(measureText(content, textStyle, width, opts).height());
    }
    return m.height;
}

void TextLabel::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(e->rect());
    if (opts.shrinkToFit) {
        paintText(p, QRectF(rect()), content, textStyle, opts);
        return;
    }
    // Its own lines kept: finding them among all texts' hashes the whole
    // text on every paint, as a megabyte's name is painted on each frame of
    // a motion over it.
    const double w = width();
    const QFont font = textStyle.font(); // follows the face chosen
    if (!laid || laidWidth != w || laidLanguage != language().code || laidFont != font) {
        laid = laidOut(content, textStyle, w, opts);
        laidWidth = w;
        laidLanguage = language().code;
        laidFont = font;
    }
    paintLaid(p, QRectF(rect()), *std::static_pointer_cast<const Laid>(laid), textStyle, opts, 1);
}

} // namespace ovrin
