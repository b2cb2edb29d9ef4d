#include "kit/text/text_style.h"

#include "kit/text/i18n.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <cmath>

#ifndef OVRIN_SOURCE_ASSETS
#define OVRIN_SOURCE_ASSETS ""
#endif

namespace ovrin {

namespace {

QString registeredFamily;

#ifdef _WIN32
// The named fallbacks are the desktop's own CJK faces on the other systems;
// these are the same scripts' faces found on Windows.
QStringList localFallback(const QStringList &named)
{
    const QString &code = language().code;
    QStringList local = named;
    if (code == u"ja")
        local += {"Yu Gothic UI", "Meiryo UI", "Noto Sans CJK JP"};
    else if (code == u"zh-Hant")
        local += {"Microsoft JhengHei UI", "Noto Sans CJK TC"};
    else if (code == u"ko")
        local += {"Malgun Gothic", "Noto Sans CJK KR"};
    else if (code != u"ru" && code != u"uk")
        local += {"Microsoft YaHei UI", "Noto Sans CJK SC"};
    return local;
}
#else
// The named fallbacks are other systems' faces. Here each stands for the Noto
// CJK face of the same glyph forms, so Japanese gets Japanese kanji rather
// than whichever CJK face the font configuration would pick first.
QStringList localFallback(const QStringList &named)
{
    static const QHash<QString, QString> noto = {
        {"Hiragino Sans", "Noto Sans CJK JP"},      {"Hiragino Sans GB", "Noto Sans CJK SC"},
        {"PingFang SC", "Noto Sans CJK SC"},        {"PingFang TC", "Noto Sans CJK TC"},
        {"Apple SD Gothic Neo", "Noto Sans CJK KR"},
    };
    // The app's face has no Cyrillic; this one has static faces in the
    // weights the app draws (300 to 800), so Cyrillic is not set heavier
    // than the Latin around it.
    QStringList local{QStringLiteral("Open Sans")};
    for (const QString &family : named) {
        const QString mapped = noto.value(family, family);
        if (!local.contains(mapped))
            local += mapped;
    }
    return local;
}
#endif

QStringList fallbackFor(const QString &code)
{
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

} // namespace

QStringList fontFallback()
{
    // Every text style asks, on every paint: the list is shared, not built each time.
    thread_local QString code;
    thread_local QStringList list;
    if (list.isEmpty() || code != language().code) {
        code = language().code;
        list = fallbackFor(code);
    }
    return list;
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

namespace {

QFont makeFont(const TextStyle &style)
{
    QFont f;
    QStringList families{appFontFamily()};
    families += localFallback(style.fallback);
    f.setFamilies(families);
    if (style.size == std::floor(style.size) && style.size > 0)
        f.setPixelSize(int(style.size));
    else
        f.setPointSizeF(std::max(1.0, style.size) * 72.0 / 96.0);
    f.setWeight(QFont::Weight(std::clamp(style.weight, 1, 1000)));
    if (style.letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

struct FontKey
{
    QString family;
    QString language;
    QStringList fallback;
    double size;
    int weight;
    double letterSpacing;
    bool operator==(const FontKey &) const = default;
};

size_t qHash(const FontKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.family, k.language, k.fallback, k.size, k.weight, k.letterSpacing);
}

} // namespace

QFont TextStyle::font() const
{
    // A font made anew finds its faces again when first drawn or measured; texts are
    // drawn on every frame, so one font per look is kept and that is done once.
    constexpr qsizetype kKept = 512;
    thread_local QHash<FontKey, QFont> made;
    FontKey key{appFontFamily(), language().code, fallback, size, weight, letterSpacing};
    if (const auto it = made.constFind(key); it != made.cend())
        return *it;
    if (made.size() >= kKept)
        made.clear();
    return *made.insert(std::move(key), makeFont(*this));
}

void refreshFontFallbacks()
{
    static QStringList applied;
    const QStringList now = localFallback(fontFallback());
    if (now == applied)
        return;
    applied = now;
    // Qt empties its font cache whenever an application font comes or goes.
    const QString dir = fontsDir();
    const QFileInfoList files = dir.isEmpty() ? QFileInfoList()
                                              : QDir(dir).entryInfoList({"*.ttf", "*.otf"}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        return;
    const int id = QFontDatabase::addApplicationFont(files.front().absoluteFilePath());
    if (id >= 0)
        QFontDatabase::removeApplicationFont(id);
}

QString appFontFamily()
{
    return registeredFamily.isEmpty() ? QStringLiteral("Bricolage Grotesque") : registeredFamily;
}

QString fontsDir()
{
    const QString app = QCoreApplication::applicationDirPath();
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
    static int added = -1;
    if (added >= 0)
        return added;
    added = 0;
    const QString dir = fontsDir();
    if (dir.isEmpty())
        return 0;
    for (const QFileInfo &fi : QDir(dir).entryInfoList({"*.ttf", "*.otf"}, QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(fi.absoluteFilePath());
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
