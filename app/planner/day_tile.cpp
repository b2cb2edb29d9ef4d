#include "planner/day_tile.h"

#include "kit/pictures/date_sticker.h"
#include "l10n/l10n.h"
#include "planner/day_picker.h"
#include "shell/nav.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace ovrin {

namespace {

constexpr double pressedScale = 0.94;
constexpr int pressMs = 100;

} // namespace

DayTile::DayTile(Store &s, Nav &n, int goal, Layer l, const QColor &highlight, double tilt, QWidget *parent)
    : QWidget(parent), store(s), nav(n), kcalGoal(goal), layer(l),
      sticker(std::make_unique<DateSticker>(n.date(), tilt, highlight)), shrink(1.0, pressMs)
{
    sticker->setClock(&n.clock());
    sticker->resize(sticker->sizeHint());
    shrink.setOnTick([this] { update(); });
    setObjectName(QStringLiteral("day-tile"));
    setAccessibleName(l10n().dayTileLabel());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

DayTile::~DayTile() = default;

double DayTile::fit() const
{
    const QSize natural = sticker->sizeHint();
    return natural.width() > 0 ? tileWidth / natural.width() : 1;
}

QSize DayTile::sizeHint() const
{
    const QSize natural = sticker->sizeHint();
    return QSize(int(tileWidth), int(std::ceil(natural.height() * fit())));
}

void DayTile::paintEvent(QPaintEvent *)
{
    const QSize natural = sticker->sizeHint();
    if (sticker->size() != natural)
        sticker->resize(natural);
    const qreal dpr = devicePixelRatioF() * 2;
    QImage image(natural * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    sticker->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double s = fit() * shrink.value();
    const QSizeF shown(natural.width() * s, natural.height() * s);
    const QRectF target(QPointF(width() - shown.width(), height() - shown.height()) / 2, shown);
    p.drawImage(target, image);
}

void DayTile::setPressed(bool on)
{
    if (down == on)
        return;
    down = on;
    if (reducedMotion())
        shrink.jump(on ? pressedScale : 1.0);
    else
        shrink.set(on ? pressedScale : 1.0);
    update();
}

void DayTile::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        setPressed(true);
}

void DayTile::mouseMoveEvent(QMouseEvent *e)
{
    // Dragged off the tile, the tap is cancelled.
    if (down && !rect().contains(e->position().toPoint()))
        setPressed(false);
}

void DayTile::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const bool tapped = down && rect().contains(e->position().toPoint());
    setPressed(false);
    if (tapped)
        showDayPicker(this, kcalGoal, layer, nav, store);
}

} // namespace ovrin
