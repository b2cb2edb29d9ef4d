/*
 * Renders SVG markup into pixmaps cached by markup, pixel size and pixel ratio, builds the markup
 * for line icons, the sparkle and the flame, and shows it in fixed-size widgets that mouse events
 * pass through. SvgPicture holds markup and a logical size, and each paint of non-empty markup
 * centres the picture and fetches it through svgPixmap, so repaints at one size and ratio reuse
 * one rendering. StrokeIcon, Sparkle and Flame only build markup and a size for SvgPicture.
 */
#include "kit/pictures/svg_icon.h"

#include "core/text.h"

#include <QCache>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace ovrin {

namespace {

// Keyed by device pixels, not logical size; the ratio is kept in hundredths, so 1.25 becomes 125.
struct Key
{
    QString svg;
    int w, h, dpr;
    bool operator==(const Key &) const = default;
};

size_t qHash(const Key &k, size_t seed = 0) { return qHashMulti(seed, k.svg, k.w, k.h, k.dpr); }

// Each entry costs four bytes per pixel, so the limit is 4 MiB of pixels: a 48 × 48 pixmap costs
// 9216.
QCache<Key, QPixmap> &cache()
{
    // Icons are small; a few hundred cover every screen.
    static QCache<Key, QPixmap> c(4 * 1024 * 1024);
    return c;
}

} // namespace

QPixmap svgPixmap(const QString &svg, const QSizeF &size, qreal dpr)
{
    // Rounded up so the pixmap covers fractional sizes: 10.3 wide at ratio 1.5 gives 16 pixels.
    const int pw = int(std::ceil(size.width() * dpr)), ph = int(std::ceil(size.height() * dpr));
    const Key key{svg, pw, ph, int(std::round(dpr * 100))};
    if (QPixmap *hit = cache().object(key))
        return *hit;
    // At least 1 × 1 so a zero size still yields a valid pixmap.
    QPixmap pm(std::max(1, pw), std::max(1, ph));
    pm.fill(Qt::transparent);
    {
        QSvgRenderer renderer(svg.toUtf8());
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Markup that fails to parse leaves a transparent pixmap, which is cached like any other.
        if (renderer.isValid())
            renderer.render(&p, QRectF(0, 0, pw, ph));
    }
    // Set after painting, so the renderer drew in device pixels while the result reports the
    // logical size.
    pm.setDevicePixelRatio(dpr);
    cache().insert(key, new QPixmap(pm), std::max(1, pw * ph * 4));
    return pm;
}

int svgCacheSize() { return int(cache().count()); }

QString decimalText(double v)
{
    QString s = shortestNumber(v);
    // Text already holding a point, an exponent or the letters n or i is left as is; 3 becomes
    // "3.0".
    if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n') && !s.contains(u'i'))
        s += QStringLiteral(".0");
    return s;
}

QString strokeIconSvg(const QString &path, double width, const QColor &color)
{
    // The alpha is masked off and the rest padded to six lower-case hex digits: rgb(0, 10, 255)
    // gives "#000aff".
    const QString hex = QStringLiteral("#%1").arg(color.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toLower();
    return QStringLiteral("<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"") + hex + QStringLiteral("\" stroke-width=\"")
        + decimalText(width) + QStringLiteral("\" stroke-linecap=\"round\" stroke-linejoin=\"round\">") + path
        + QStringLiteral("</svg>");
}

QString sparkleSvg(const QString &stroke)
{
    return QStringLiteral("<svg viewBox=\"0 0 24 24\" fill=\"") + palette::yellow.name() + QStringLiteral("\" stroke=\"") + stroke
        + QStringLiteral("\" stroke-width=\"1.5\" stroke-linejoin=\"round\"><path d=\"M12 2l2.2 6.2L20 10l-5.8 "
                         "1.8L12 18l-2.2-6.2L4 10l5.8-1.8Z\"/><path d=\"M19 15l.9 2.1L22 18l-2.1.9L19 21l-.9-2.1L16 "
                         "18l2.1-.9Z\"/></svg>");
}

QString flameSvg()
{
    // The view box crops to the flame's 12 × 17 bounds, which Flame's width follows.
    return QStringLiteral("<svg viewBox=\"6 1 12 17\" fill=\"") + palette::flame.name() + QStringLiteral("\" stroke=\"")
        + palette::brown.name()
        + QStringLiteral("\" stroke-width=\"1.3\" "
                          "stroke-linejoin=\"round\"><path d=\"M12 2s5 5 5 10a5 5 0 0 1-10 0c0-2 1-4 2-5 0 2 1 3 2 "
                          "3 0-3-1-5 1-8Z\"/></svg>");
}

SvgPicture::SvgPicture(const QString &svg, QSizeF size, QWidget *parent)
    : QWidget(parent), markup(svg), pictureSize(size)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SvgPicture::setSvg(const QString &svg)
{
    if (svg == markup)
        return;
    markup = svg;
    update();
}

void SvgPicture::setPictureSize(QSizeF size)
{
    // sizeHint follows pictureSize, so the layout must be told.
    pictureSize = size;
    updateGeometry();
    update();
}

QSize SvgPicture::sizeHint() const
{
    return QSize(int(std::ceil(pictureSize.width())), int(std::ceil(pictureSize.height())));
}

void SvgPicture::paintEvent(QPaintEvent *)
{
    if (markup.isEmpty())
        return;
    QPainter p(this);
    const QRectF target((width() - pictureSize.width()) / 2, (height() - pictureSize.height()) / 2,
                        pictureSize.width(), pictureSize.height());
    // The pixmap carries the device ratio, so drawing at the top-left fills exactly the logical
    // target.
    p.drawPixmap(target.topLeft(), svgPixmap(markup, pictureSize, devicePixelRatioF()));
}

StrokeIcon::StrokeIcon(const QString &path, double size, double width, const QColor &color, QWidget *parent)
    : SvgPicture(strokeIconSvg(path, width, color), QSizeF(size, size), parent)
{
}

Sparkle::Sparkle(double size, const QString &stroke, QWidget *parent)
    : SvgPicture(sparkleSvg(stroke), QSizeF(size, size), parent)
{
}

// A flame 17 high is 12 wide.
Flame::Flame(double size, QWidget *parent) : SvgPicture(flameSvg(), QSizeF(size * 12 / 17, size), parent) {}

} // namespace ovrin

