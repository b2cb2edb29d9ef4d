/*
 * Builds QFonts for text styles. A font's family list is the app's own family, then the style's
 * per-language fallbacks, then a second list of desktop faces for the same language.
 * registerAppFonts() loads the font files from the first fonts folder it finds, once per process,
 * and the first family it gets becomes appFontFamily(). Fonts built before that call use the
 * built-in default family name. t() is the shorthand that fills a style and its fallbacks for the
 * current language.
 */
#include "text_style.h"

#include "i18n.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <cmath>

#ifndef OVRIN_SOURCE_ASSETS
#define OVRIN_SOURCE_ASSETS ""
#endif

namespace ovrin {

namespace {

// Set only by registerAppFonts(): the first family of the first file, in name order, that loads.
QString registeredFamily;

// The named fallbacks are the desktop's own CJK faces on the other systems;
// these are the same scripts' faces found on Windows and Linux desktops.
QStringList localFallback()
{
    // Russian and Ukrainian get no fallbacks; any other code, listed or not, gets the
    // simplified-Chinese faces.
    const QString &code = language().code;
    if (code == u"ja")
        return {"Yu Gothic UI", "Meiryo UI", "Noto Sans CJK JP"};
    if (code == u"zh-Hant")
        return {"Microsoft JhengHei UI", "Noto Sans CJK TC"};
    if (code == u"ko")
        return {"Malgun Gothic", "Noto Sans CJK KR"};
    if (code == u"ru" || code == u"uk")
        return {};
    return {"Microsoft YaHei UI", "Noto Sans CJK SC"};
}

} // namespace

QStringList fontFallback()
{
    const QString &code = language().code;
    if (code == u"ja")
        return {"Hiragino Sans", "PingFang SC"};
    if (code == u"zh-Hant")
        return {"PingFang TC", "PingFang SC"};
    if (code == u"ko")
        return {"Apple SD Gothic Neo", "PingFang SC"};
    if (code == u"ru" || code == u"uk")
        return {};
    return {"PingFang SC", "Hiragino Sans GB"};
}

TextStyle t(double size, int weight, const QColor &color)
{
    TextStyle s;
    s.size = size;
    s.weight = weight;
    s.color = color;
    s.fallback = fontFallback();
    return s;
}

QFont TextStyle::font() const
{
    QFont f;
    QStringList families{appFontFamily()};
    families += fallback;
    families += localFallback();
    f.setFamilies(families);
    // A whole positive size is taken in pixels. Other sizes become points at 96 dpi, at least 1:
    // 13.5 gives 10.125 pt, and 0 gives 0.75 pt.
    if (size == std::floor(size) && size > 0)
        f.setPixelSize(int(size));
    else
        f.setPointSizeF(std::max(1.0, size) * 72.0 / 96.0);
    // Clamped to QFont's weight range of 1 to 1000.
    f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    // Spacing is left untouched at zero.
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

QString appFontFamily()
{
    return registeredFamily.isEmpty() ? QStringLiteral("Bricolage Grotesque") : registeredFamily;
}

QString fontsDir()
{
    const QString app = QCoreApplication::applicationDirPath();
    // The candidates are tried in order and the first existing folder wins. The result is empty
    // when none exists.
    const QStringList candidates = {
        app + "/data/quillet_assets/assets/fonts",
        app + "/data/quillet_assets/fonts",
        app + "/../data/quillet_assets/assets/fonts",
        QStringLiteral(OVRIN_SOURCE_ASSETS "/fonts"),
    };
    for (const QString &c : candidates)
        if (QFileInfo(c).isDir())
            return QDir(c).absolutePath();
    return {};
}

int registerAppFonts()
{
    // -1 means it has not run yet. The count is set to 0 before the scan, so later calls return
    // the same count even when no folder was found.
    static int added = -1;
    if (added >= 0)
        return added;
    added = 0;
    const QString dir = fontsDir();
    if (dir.isEmpty())
        return 0;
    for (const QFileInfo &fi : QDir(dir).entryInfoList({"*.ttf", "*.otf"}, QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(fi.absoluteFilePath());
        // Files that fail to load are skipped and not counted.
        if (id < 0)
            continue;
        ++added;
        const QStringList fams = QFontDatabase::applicationFontFamilies(id);
        if (registeredFamily.isEmpty() && !fams.isEmpty())
            registeredFamily = fams.front();
    }
    return added;
}

} // namespace ovrin
