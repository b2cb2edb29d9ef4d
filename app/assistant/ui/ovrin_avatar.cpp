#include "assistant/ui/ovrin_avatar.h"

#include "journal/settings/settings.h"
#include "kit/pictures/assets.h"
#include "kit/theme.h"

#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace ovrin {

namespace {

// The face pictures are read once per name; a missing file leaves the circle plain.
const QImage &faceImage(const QString &name)
{
    static QHash<QString, QImage> faces;
    auto it = faces.find(name);
    if (it == faces.end()) {
        QImage image;
        const QString file = assetFile(QStringLiteral("assets/mascot/face-") + name + QStringLiteral(".png"));
        if (!file.isEmpty()) {
            // Named as PNG, so that no other image plugin is loaded to be asked first.
            QImageReader reader(file, "png");
            reader.setAutoDetectImageFormat(false);
            image = reader.read();
        }
        it = faces.insert(name, image);
    }
    return *it;
}

// The face covers a box inset 4 % at the sides and 10 % at the top, aligned
// at its top centre, so the circle's lower edge cuts it off.
void paintFace(QPainter &p, const QString &name, const QRectF &circle)
{
    const QImage &image = faceImage(name);
    if (image.isNull())
        return;
    const double size = circle.width();
    const QRectF box = circle.adjusted(size * 0.04, size * 0.10, -size * 0.04, 0);
    const double scale = std::max(box.width() / image.width(), box.height() / image.height());
    const QSizeF drawn(image.width() * scale, image.height() * scale);
    const QRectF target(box.center().x() - drawn.width() / 2, box.top(), drawn.width(), drawn.height());
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    p.drawImage(target, image);
    p.restore();
}

} // namespace

QColor ovrinFill(const QString &colorName)
{
    if (colorName == QLatin1String("white"))
        return palette::white;
    if (colorName == QLatin1String("violet"))
        return palette::violet;
    return palette::paleViolet;
}

OvrinAvatar::OvrinAvatar(Settings &s, double size, double r, std::optional<QString> f, std::optional<QString> c,
                         QWidget *parent)
    : QWidget(parent), settings(s), diameter(size), ring(r), face(std::move(f)), color(std::move(c))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    connect(&settings, &Notifier::changed, this, qOverload<>(&QWidget::update));
}

QString OvrinAvatar::faceName() const { return face.value_or(settings.ovrinFace); }
QString OvrinAvatar::colorName() const { return color.value_or(settings.ovrinColor); }

QSize OvrinAvatar::sizeHint() const
{
    const int side = int(std::ceil(diameter));
    return QSize(side, side);
}

void OvrinAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, diameter, diameter);
    QPainterPath round;
    round.addEllipse(circle);
    p.fillPath(round, ovrinFill(colorName()));
    p.setClipPath(round);
    paintFace(p, faceName(), circle);
    p.setClipping(false);
    if (ring > 0) {
        p.setPen(QPen(palette::ink, ring));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    }
}

} // namespace ovrin
