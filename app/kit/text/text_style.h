#pragma once

#include "kit/theme.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

namespace ovrin {

// The app's text styles are values made on every build.
struct TextStyle
{
    double size = 14;
    int weight = 400;
    QColor color = palette::ink;
    double height = 1.25;        // line height as a multiple of size
    double letterSpacing = 0;    // logical pixels after every glyph
    QStringList fallback;        // font families tried after the app's face

    TextStyle withColor(const QColor &c) const { auto s = *this; s.color = c; return s; }
    TextStyle withHeight(double h) const { auto s = *this; s.height = h; return s; }
    TextStyle withSpacing(double px) const { auto s = *this; s.letterSpacing = px; return s; }
    TextStyle withSize(double px) const { auto s = *this; s.size = px; return s; }

    QFont font() const;
    // The line box: size × height.
    double lineHeight() const { return size * height; }
    bool operator==(const TextStyle &) const = default;
};

// The style every text is drawn in: the app's face at `weight`, line height
// 1.25 × size with the leading split evenly above and below.
TextStyle t(double size, int weight = 400, const QColor &color = palette::ink);

// The family names tried for glyphs the app's face lacks, by the UI language.
QStringList fontFallback();

// Makes the current language's fallback faces take effect in text drawn
// from now on. Qt keeps each font with the fallback faces of its first use
// (and tells apart lists of equal length poorly), so after a language change
// Japanese could keep the Chinese forms; emptying its cache ends that.
void refreshFontFallbacks();

// The family name of the app's face once registered.
QString appFontFamily();

// Registers every font file of the assets' font folder. Returns the number of
// faces added; safe to call more than once.
int registerAppFonts();
// The font folder: beside the program under data/quillet_assets, else the source tree.
QString fontsDir();

} // namespace ovrin
