/*
 * Draws a DateSticker of Nav's date as this tile's face, scaled to the fixed tileWidth, and opens
 * the day picker when clicked. The sticker is never shown as a child: each paint renders it into
 * an image at twice the screen's pixel ratio and draws that image scaled by the fit and the press
 * shrink. stateChanged() animates the shrink toward 0.94 while pressed and back to 1 otherwise,
 * each tick repainting.
 */
#include "planner/day_tile.h"

#include "kit/pictures/date_sticker.h"
#include "l10n/l10n.h"
#include "planner/day_picker.h"
#include "shell/nav.h"

#include <QPainter>
#include <cmath>

namespace ovrin {

namespace {

// Scale the tile shrinks to while pressed, relative to its fitted size.
constexpr double pressedScale = 0.94;
constexpr int pressMs = 100;

} // namespace

// The click action reads the tile's own store, nav, goal and layer when it runs, and opens the
// picker over this tile's window.
DayTile::DayTile(Store &s, Nav &n, int goal, Layer l, const QColor &highlight, double tilt, QWidget *parent)
    : Clickable([this] { showDayPicker(this, kcalGoal, layer, nav, store); }, parent), store(s), nav(n), kcalGoal(goal),
      layer(l),
      sticker(std::make_unique<DateSticker>(n.date(), tilt, highlight)), shrink(1.0, pressMs)
{
    sticker->setClock(&n.clock());
    // Sized once to its hint so it can be rendered before the first paint; paintEvent resizes it
    // again if the hint changes.
    sticker->resize(sticker->sizeHint());
    shrink.setOnTick([this] { update(); });
    setObjectName(QStringLiteral("day-tile"));
    setAccessibleName(l10n().dayTileLabel());
    setKeepsOtherButtons(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

DayTile::~DayTile() = default;

// Ratio that maps the sticker's natural width to tileWidth: a 110-wide sticker gives 66 / 110 =
// 0.6. A zero width falls back to 1 so nothing is divided by zero.
double DayTile::fit() const
{
    const QSize natural = sticker->sizeHint();
    return natural.width() > 0 ? tileWidth / natural.width() : 1;
}

QSize DayTile::sizeHint() const
{
    const QSize natural = sticker->sizeHint();
    // Height follows the same ratio, rounded up: a natural height of 120 at fit 0.6 gives 72.
    return QSize(int(tileWidth), int(std::ceil(natural.height() * fit())));
}

void DayTile::paintEvent(QPaintEvent *)
{
    const QSize natural = sticker->sizeHint();
    if (natural.isEmpty() || size().isEmpty())
        return;
    if (sticker->size() != natural)
        sticker->resize(natural);
    // Rendering at twice the device ratio keeps the sticker sharp after it is scaled down to the
    // tile.
    const qreal dpr = devicePixelRatioF() * 2;
    QImage image(natural * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    sticker->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fit and press shrink multiply: pressed, with fit 0.6, the sticker draws at 0.6 × 0.94 =
    // 0.564.
    const double s = fit() * shrink.value();
    const QSizeF shown(natural.width() * s, natural.height() * s);
    // Centres the scaled image, so a press pulls the sticker in from every side equally.
    const QRectF target(QPointF(width() - shown.width(), height() - shown.height()) / 2, shown);
    p.drawImage(target, image);
}

void DayTile::stateChanged()
{
    const double to = pressed() ? pressedScale : 1.0;
    // A state change that keeps the same target leaves a running animation alone instead of
    // restarting it.
    if (shrink.target() == to)
        return;
    if (reducedMotion())
        shrink.jump(to);
    else
        shrink.set(to);
    update();
}

} // namespace ovrin
