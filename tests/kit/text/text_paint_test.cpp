#include "kit/text/i18n.h"
#include "kit/text/line_breaks.h"
#include "kit/text/text_paint.h"

#include <QImage>
#include <QPicture>
#include <cmath>
#include <gtest/gtest.h>
#include <malloc.h>

using namespace ovrin;

TEST(TextPaint, LinesAreTheStyleLineHeightTall)
{
    const TextStyle s = t(16, 600);
    EXPECT_DOUBLE_EQ(measureText("One", s).height(), 20);
    EXPECT_DOUBLE_EQ(measureText("One\nTwo", s).height(), 40);
    EXPECT_DOUBLE_EQ(measureText("One", s.withHeight(1.0)).height(), 16);
    // Wrapping at the width the text asked for never breaks it.
    const double w = measureText("kcal this week", s).width();
    EXPECT_DOUBLE_EQ(measureText("kcal this week", s, w).height(), 20);
    EXPECT_GE(measureText("kcal this week", s, w / 2).height(), 40);
}

TEST(TextPaint, MaxLinesAndEllipsisCutTheText)
{
    const TextStyle s = t(13, 600);
    const QString longText = "A long caption that does not fit its box and must be cut somewhere";
    const TextOptions two{.maxLines = 2, .wrap = true, .ellipsis = true};
    EXPECT_DOUBLE_EQ(measureText(longText, s, 80, two).height(), std::ceil(2 * s.lineHeight()));
    const QSizeF one = measureText(longText, s, 120, TextOptions{.maxLines = 1, .wrap = false, .ellipsis = true});
    EXPECT_LE(one.width(), 120);
    EXPECT_DOUBLE_EQ(one.height(), std::ceil(s.lineHeight()));
}

TEST(TextPaint, ShrinkToFitScalesDownInsteadOfCutting)
{
    const TextStyle s = t(40, 800);
    QImage img(60, 50, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintText(p, QRectF(0, 0, 60, 50), "12,500 kcal", s, TextOptions{.wrap = false, .shrinkToFit = true});
    p.end();
    // Ink reaches the right part of the box, and nothing was cut at its edge.
    int rightmost = -1;
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 50; ++y)
            if (qAlpha(img.pixel(x, y)) > 0)
                rightmost = std::max(rightmost, x);
    EXPECT_GT(rightmost, 45);
    EXPECT_LT(rightmost, 60);
}

namespace {

// The text cut at every offset where a line may end.
QStringList pieces(const QString &text)
{
    QStringList out;
    qsizetype from = 0;
    for (qsizetype at : lineBreaks(text)) {
        out << text.mid(from, at - from);
        from = at;
    }
    return out;
}

} // namespace

// Lines end where the UI language allows: Japanese and Chinese between
// words, never inside a verb and its ending, nor between a number and its word.
TEST(TextPaint, LinesBreakWhereTheLanguageAllows)
{
    struct Case
    {
        const char *language;
        const char *text;
        std::vector<const char *> whole; // never cut inside
        size_t atLeast;                  // pieces the text still has
    };
    const Case cases[] = {
        {"ja", "今日は何を食べましたか？食事。", {"食事。", "食べましたか？"}, 3},
        {"ja", "トレーニング連続記録 · 最高22日", {"最高22日", "連続"}, 3},
        {"ja", "どのくらい体を動かしますか？", {"動かしますか？", "どのくらい"}, 3},
        {"ja", "あなたです。顔をのせましょう。", {"のせましょう。", "です。"}, 2},
        {"ja", "自分のスコアは、自分でつけよう。", {"つけよう。", "スコアは、"}, 4},
        {"ja", "仕事、トレーニング、食事。選んでください。", {"トレーニング、", "ください。", "選んで"}, 4},
        {"ja", "食べたもの、やったことを教えてください。写真を送ってもかまいません。", {"ください。", "かまいません。"}, 4},
        {"ja", "Ovrinでの1週間がどんなふうに見えるかをお見せしています。", {"1週間", "Ovrinでの", "お見せ"}, 2},
        {"zh-Hans", "记录每天的饮食和训练", {"饮食", "训练", "记录"}, 3},
        {"zh-Hant", "最高紀錄22天", {"紀錄22天"}, 1},
        {"de", "Trainingsserie · Rekord 22", {"Rekord 22"}, 2},
        {"de", "Serie: 22 Tage am Stück", {"22 Tage"}, 3},
        {"en", "kcal this week", {}, 3},
    };
    for (const Case &c : cases) {
        useLanguage(resolveLanguage(c.language));
        const QString text = QString::fromUtf8(c.text);
        const QStringList cut = pieces(text);
        SCOPED_TRACE(c.language + std::string(": ") + cut.join(u'|').toStdString());
        EXPECT_EQ(cut.join(QString()), text);
        EXPECT_GE(size_t(cut.size()), c.atLeast);
        for (const char *w : c.whole) {
            const QString word = QString::fromUtf8(w);
            const qsizetype at = text.indexOf(word);
            ASSERT_GE(at, 0) << w;
            qsizetype end = 0;
            for (const QString &piece : cut) {
                end += piece.size();
                EXPECT_FALSE(end > at && end < at + word.size()) << "cut inside " << w;
            }
        }
    }
    useLanguage(englishLanguage());
}

TEST(TextPaint, WrappedLinesKeepANumberWithItsWord)
{
    useLanguage(resolveLanguage("de"));
    const TextStyle s = t(16, 800);
    const QString caption = QStringLiteral("Trainingsserie · Rekord 22");
    // Room for all but the number: the number takes its word along.
    const double room = measureText(QStringLiteral("Trainingsserie · Rekord"), s).width() + 2;
    EXPECT_EQ(textLines(caption, s, room), (QStringList{QString::fromUtf8("Trainingsserie ·"), "Rekord 22"}));
    EXPECT_DOUBLE_EQ(measureText(caption, s, room).height(), 2 * s.lineHeight());

    useLanguage(resolveLanguage("ja"));
    const QString heading = QString::fromUtf8("今日は何を食べましたか？食事。");
    const double narrow = measureText(QString::fromUtf8("今日は何を食べましたか？食"), s).width() + 1;
    EXPECT_EQ(textLines(heading, s, narrow),
              (QStringList{QString::fromUtf8("今日は何を食べましたか？"), QString::fromUtf8("食事。")}));

    // A phrase wider than the line is cut inside, but closing punctuation
    // stays with the character before it.
    const QString phrase = QString::fromUtf8("食事。");
    const double tight = measureText(QString::fromUtf8("食事"), s).width() + 1;
    const QStringList cut = textLines(phrase, s, tight);
    EXPECT_EQ(cut.join(QString()), phrase);
    for (const QString &line : cut)
        EXPECT_FALSE(line.startsWith(QString::fromUtf8("。"))) << cut.join(u'|').toStdString();

    // A word wider than the line is still cut, between characters.
    useLanguage(englishLanguage());
    const QStringList lines = textLines(QStringLiteral("Supercalifragilistic"), s, 60);
    EXPECT_GT(lines.size(), 1);
    EXPECT_EQ(lines.join(QString()), QStringLiteral("Supercalifragilistic"));
    for (const QString &line : lines)
        EXPECT_LE(measureText(line, s).width(), 60 + 1) << line.toStdString();
}

TEST(TextPaint, ATextMeasuredAgainAnswersForItsOwnStyleWidthAndOptions)
{
    // Each case is measured right after the others, so an answer kept for one of
    // them would show up as another's.
    const QString text = "A caption long enough to wrap in a narrow box";
    const TextStyle s = t(14);
    const struct
    {
        const char *name;
        TextStyle style;
        double width;
        TextOptions options;
    } cases[] = {
        {"wide", s, 0, {}},
        {"narrow", s, 90, {}},
        {"bigger", s.withSize(20), 0, {}},
        {"bolder", t(14, 800), 0, {}},
        {"spaced", s.withSpacing(2), 0, {}},
        {"two lines", s, 90, TextOptions{.maxLines = 2, .ellipsis = true}},
        {"cut on one line", s, 90, TextOptions{.wrap = false, .ellipsis = true}},
    };
    std::vector<QSizeF> first;
    for (const auto &c : cases)
        first.push_back(measureText(text, c.style, c.width, c.options));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(measureText(text, cases[i].style, cases[i].width, cases[i].options), first[i]);
        if (i > 0) {
            EXPECT_NE(first[i], first[0]);
        }
    }
    EXPECT_EQ(measureText("another text", s).height(), first[0].height());
    EXPECT_LT(measureText("another text", s).width(), first[0].width());
}

// Where a line may end follows the UI language, so a text measured in one
// language is broken again in the next.
TEST(TextPaint, AMeasuredTextIsBrokenAgainInAnotherLanguage)
{
    const TextStyle s = t(16, 800);
    const QString heading = QString::fromUtf8("今日は何を食べましたか？食事。");
    const double narrow = measureText(QString::fromUtf8("今日は何を食べましたか？食"), s).width() + 1;
    useLanguage(englishLanguage());
    const double anywhere = measureText(heading, s, narrow).width();
    useLanguage(resolveLanguage("ja"));
    const double byPhrase = measureText(heading, s, narrow).width();
    useLanguage(englishLanguage());
    EXPECT_LT(byPhrase, anywhere);
}

TEST(TextPaint, ALabelPaintsOnlyTheLinesOfThePartPainted)
{
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("oats milk %1\n").arg(i);
    TextLabel label(text, t(14));
    label.setOptions({.wrap = true});
    label.resize(400, label.heightForWidth(400));
    const int line = int(std::ceil(t(14).lineHeight()));
    // A picture records every line drawn, shown or not.
    const auto recorded = [&](const QRegion &part) {
        QPicture picture;
        label.render(&picture, QPoint(), part);
        return picture.size();
    };
    const uint twoLines = recorded(QRegion(0, 10 * line, 400, 2 * line));
    const uint all = recorded(QRegion(label.rect()));
    EXPECT_LT(twoLines * 50, all);
    // Nor those beside a strip of it, as the edge of a card moving over the
    // page leaves to be painted.
    const uint beside = recorded(QRegion(300, 0, 20, label.height()));
    EXPECT_LT(beside * 50, all);
}

TEST(TextPaint, ALongUnbrokenLineIsElidedAsAShortOneIs)
{
    QString text;
    while (text.size() < 1'000'000)
        text += QStringLiteral("oats milk ");
    const TextOptions cut{.maxLines = 1, .wrap = false, .ellipsis = true};
    const QStringList lines = textLines(text, t(14), 300, cut);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines, textLines(text.left(200), t(14), 300, cut));
    EXPECT_TRUE(lines[0].endsWith(QChar(0x2026)));
    EXPECT_LE(measureText(text, t(14), 300, cut).width(), 300);
}

// Of a long text a label lays out only what it can show: a megabyte's name,
// measured for its natural width, cut into a few lines or followed by
// thousands of others, costs what its head does, and shows the same head.
TEST(TextPaint, ALongTextIsLaidOutNoFurtherThanItCanBeShown)
{
    QString line;
    while (line.size() < 1'000'000)
        line += QStringLiteral("oats milk ");
    const QString lines = QStringLiteral("rye bread\n").repeated(100'000);
    struct Case
    {
        const char *what;
        const QString &text;
        double width;
        TextOptions options;
    };
    const Case cases[] = {
        {"natural width", line, 0, {.wrap = false}},
        {"a one-line label's natural width", line, 0, {.maxLines = 1, .wrap = false, .ellipsis = true}},
        {"wrapped into two lines", line, 300, {.maxLines = 2, .wrap = true, .ellipsis = true}},
        {"wrapped into three lines, cut", line, 300, {.maxLines = 3, .wrap = true}},
        {"many lines on one", lines, 300, {.maxLines = 1, .wrap = false, .ellipsis = true}},
        {"many lines on two", lines + line, 300, {.maxLines = 2, .wrap = true, .ellipsis = true}},
    };
    for (const Case &c : cases) {
        const qsizetype before = laidOutChars();
        const QSizeF size = measureText(c.text, t(14), c.width, c.options);
        EXPECT_LT(laidOutChars() - before, 40'000) << c.what;
        // Shown as a text of a tenth of its length is.
        const QString tenth = c.text.left(c.text.size() / 10);
        EXPECT_EQ(textLines(c.text, t(14), c.width, c.options), textLines(tenth, t(14), c.width, c.options)) << c.what;
        EXPECT_EQ(size, measureText(tenth, t(14), c.width, c.options)) << c.what;
    }
    // So does a label asked for its size, as layouts ask again and again.
    TextLabel label(line + QStringLiteral(" tail"), t(15, 600));
    label.setOptions({.maxLines = 1, .wrap = false, .ellipsis = true});
    const qsizetype before = laidOutChars();
    for (int i = 0; i < 5; ++i)
        label.sizeHint();
    EXPECT_LT(laidOutChars() - before, 40'000);
}

TEST(TextPaint, ALabelKeepsItsLinesOnlyWhileItsTextWidthStyleAndLanguageStand)
{
    // A label keeps the lines it painted last (finding them among all
    // texts hashed a megabyte's name on every frame of a motion over it).
    const auto shot = [](const TextLabel &label) {
        QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        const_cast<TextLabel &>(label).render(&image);
        return image;
    };
    const auto fresh = [&](const QString &text, const TextStyle &style, const TextOptions &o, int width) {
        TextLabel label(text, style);
        label.setOptions(o);
        label.resize(width, 60);
        return shot(label);
    };
    const TextOptions wrapped{.wrap = true};
    const QString text = QStringLiteral("今日は何を食べましたか？食事。oats milk and more");
    TextLabel label(text, t(14));
    label.setOptions(wrapped);
    label.resize(180, 60);
    shot(label);
    label.setText(QStringLiteral("rye bread, two eggs and tea"));
    EXPECT_EQ(shot(label), fresh(label.text(), t(14), wrapped, 180));
    label.resize(120, 60);
    EXPECT_EQ(shot(label), fresh(label.text(), t(14), wrapped, 120));
    label.setStyle(t(16, 800));
    EXPECT_EQ(shot(label), fresh(label.text(), t(16, 800), wrapped, 120));
    label.setOptions({.maxLines = 1, .wrap = false, .ellipsis = true});
    EXPECT_EQ(shot(label), fresh(label.text(), t(16, 800), {.maxLines = 1, .wrap = false, .ellipsis = true}, 120));
    label.setText(text);
    label.setOptions(wrapped);
    const QImage english = shot(label);
    useLanguage(resolveLanguage("ja"));
    const QImage japanese = shot(label);
    EXPECT_NE(japanese, english) << "broken by phrase";
    EXPECT_EQ(japanese, fresh(text, label.style(), wrapped, 120));
    useLanguage(englishLanguage());
    EXPECT_EQ(shot(label), english);
}

// Equal but for a rounding: the first time a face rasterises a glyph at a size,
// its edge may come out one step off the same glyph taken from Qt's glyph cache.
static bool sameButForRounding(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1
                || std::abs(qBlue(p) - qBlue(q)) > 1 || std::abs(qAlpha(p) - qAlpha(q)) > 1)
                return false;
        }
    return true;
}

// Lines are shaped once and drawn from their glyphs; what that draws must be what
// drawing the line's text draws, pixel for pixel: in every script, where a fallback
// face fills in, at fractional places, scaled, right to left and struck through.
TEST(TextPaint, ALineDrawnFromItsGlyphsLooksAsItsTextDrawn)
{
    const QStringList texts = {"AVATAR Toast, Wave 1,250 kcal", "Grüße aus Köln – ﬁne",  "コーヒーと卵 2個",
                               "Прогулка 30 мин",               "abc שלום 123 عربي", "tab\there 🍳"};
    const TextStyle styles[] = {t(14), t(12, 600), t(15, 800, palette::muted), t(22, 200).withHeight(1.0)};
    const QPointF places[] = {{0, 0}, {3.3, 7.7}, {10.5, 2.25}};
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft})
        for (const double scale : {1.0, 1.5})
            for (const TextStyle &style : styles)
                for (const QPointF &at : places)
                    for (const bool struck : {false, true})
                        for (const QString &text : texts) {
                            const double lineH = style.lineHeight();
                            const QRectF box(at, QSizeF(2000, lineH));
                            const auto paint = [&](const std::function<void(QPainter &)> &draw) {
                                QImage img(520, 100, QImage::Format_ARGB32_Premultiplied);
                                img.fill(Qt::white);
                                QPainter p(&img);
                                p.setLayoutDirection(direction);
                                p.scale(scale, scale);
                                draw(p);
                                return img;
                            };
                            const QImage drawn = paint([&](QPainter &p) {
                                paintText(p, box, text, style, {.wrap = false, .struck = struck});
                            });
                            const QImage reference = paint([&](QPainter &p) {
                                QFont font = style.font();
                                font.setStrikeOut(struck);
                                const QFontMetricsF fm(font);
                                p.setFont(font);
                                p.setPen(style.color);
                                p.translate(at);
                                p.drawText(QPointF(0, (lineH - (fm.ascent() + fm.descent())) / 2 + fm.ascent()), text);
                            });
                            EXPECT_TRUE(sameButForRounding(drawn, reference)) << text.toStdString() << " at " << at.x() << "," << at.y()
                                                 << " scale " << scale << " size " << style.size << " struck " << struck
                                                 << " direction " << direction;
                        }
}

namespace {

size_t heapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

} // namespace

// Every text laid out is kept, with its glyphs once painted, for the next layout and
// paint: walking page after page of a long journal lays out ever new ones. Past the
// bound the heap holds no more, and a long text pushes out none of the others.
TEST(TextPaint, KeptTextsHoldNoMoreThanTheirBound)
{
    QImage image(600, 40, QImage::Format_ARGB32_Premultiplied);
    const TextStyle s = t(14);
    const auto paintMany = [&](int from, int count) {
        QPainter p(&image);
        for (int i = from; i < from + count; ++i)
            paintText(p, image.rect(), QStringLiteral("Oats with milk and honey, then a walk by the river %1").arg(i), s);
    };
    paintMany(0, 50); // the font's own caches, which are not ours to bound
    forgetKeptTexts();
    const size_t start = heapBytes();
    paintMany(0, 4000);
    const KeptUse use = keptTextUse();
    EXPECT_LE(use.bytes, use.bound);
    EXPECT_GT(use.entries, 100);
    const size_t full = heapBytes();
    EXPECT_LT(double(full) - double(start), use.bound * 1.5);
    paintMany(4000, 4000);
    EXPECT_LT(double(heapBytes()) - double(full), 128 * 1024);

    // A long text is kept apart: the ordinary ones stay.
    const qsizetype kept = keptTextUse().entries;
    const KeptUse longUse = keptLongTextUse();
    for (int i = 0; i < int(longUse.bound) + 3; ++i)
        measureText(QString(300'000, QChar('a' + i)), s);
    EXPECT_EQ(keptLongTextUse().entries, longUse.bound);
    EXPECT_EQ(keptTextUse().entries, kept);
    EXPECT_LT(double(heapBytes()) - double(full), double(longUse.bound + 1) * 2 * 2 * 300'000);
    forgetKeptTexts();
}
