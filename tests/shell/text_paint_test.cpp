/*
 * Exercises text measuring and painting. measureText sizes a text from a style, an optional wrap
 * width and options, and paintText draws it into a rectangle. Each test builds a style, then
 * checks whole-line heights, a width bound, or the pixels left in an image.
 */
#include "shell/text_paint.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

using namespace ovrin;

TEST(TextPaint, LinesAreTheStyleLineHeightTall)
{
    const TextStyle s = t(16, 600);
    // One line of this style is 20 tall and a second line adds another 20, so height counts lines
    // times the style's line height.
    EXPECT_DOUBLE_EQ(measureText("One", s).height(), 20);
    EXPECT_DOUBLE_EQ(measureText("One\nTwo", s).height(), 40);
    // With its height factor set to 1.0 the same line is 16 tall instead of 20, so the factor
    // scales each line.
    EXPECT_DOUBLE_EQ(measureText("One", s.withHeight(1.0)).height(), 16);
    // Wrapping at the width the text asked for never breaks it.
    const double w = measureText("kcal this week", s).width();
    EXPECT_DOUBLE_EQ(measureText("kcal this week", s, w).height(), 20);
    // Half that width cannot hold the words on one line, so the text wraps to at least two lines
    // (40).
    EXPECT_GE(measureText("kcal this week", s, w / 2).height(), 40);
}

TEST(TextPaint, MaxLinesAndEllipsisCutTheText)
{
    const TextStyle s = t(13, 600);
    const QString longText = "A long caption that does not fit its box and must be cut somewhere";
    const TextOptions two{.maxLines = 2, .wrap = true, .ellipsis = true};
    // Cut to two lines at width 80, the height is exactly two line heights rounded up, however
    // long the text is.
    EXPECT_DOUBLE_EQ(measureText(longText, s, 80, two).height(), std::ceil(2 * s.lineHeight()));
    // Without wrapping, one line with an ellipsis is cut to fit 120 in width and keeps one rounded
    // line height.
    const QSizeF one = measureText(longText, s, 120, TextOptions{.maxLines = 1, .wrap = false, .ellipsis = true});
    EXPECT_LE(one.width(), 120);
    EXPECT_DOUBLE_EQ(one.height(), std::ceil(s.lineHeight()));
}

TEST(TextPaint, ShrinkToFitScalesDownInsteadOfCutting)
{
    const TextStyle s = t(40, 800);
    // The 60 by 50 box starts transparent, so only painted pixels have alpha, and it is too small
    // for this text at full size.
    QImage img(60, 50, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintText(p, QRectF(0, 0, 60, 50), "12,500 kcal", s, TextOptions{.wrap = false, .shrinkToFit = true});
    p.end();
    // Ink reaches the right part of the box, and nothing was cut at its edge.
    int rightmost = -1;
    // Scans every column for the rightmost pixel with any alpha; past 45 means the shrunk text
    // still spans most of the 60-wide box.
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 50; ++y)
            if (qAlpha(img.pixel(x, y)) > 0)
                rightmost = std::max(rightmost, x);
    EXPECT_GT(rightmost, 45);
    EXPECT_LT(rightmost, 60);
}

TEST(TextPaint, ATextMeasuredAgainAnswersForItsOwnStyleWidthAndOptions)
{
    // Each case is measured right after the others, so an answer kept for one of
    // them would show up as another's.
    const QString text = "A caption long enough to wrap in a narrow box";
    const TextStyle s = t(14);
    // Each later case changes style, width or options from the "wide" case, and the loop expects
    // each to measure differently from it.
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
        if (i > 0)
            EXPECT_NE(first[i], first[0]);
    }
    // Another text in the same style gets the same one-line height but a smaller width, so a kept
    // answer is not reused across texts.
    EXPECT_EQ(measureText("another text", s).height(), first[0].height());
    EXPECT_LT(measureText("another text", s).width(), first[0].width());
}
