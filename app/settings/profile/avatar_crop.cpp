/*
 * Lets the user frame an avatar photo in a square and cuts that square out as a JPEG.
 * `pickAvatarPhoto` gets a photo and hands it to `cropAvatarPhoto`, which turns it upright off the
 * GUI thread and opens an `AvatarCrop` card in an `UpdateModal`. The card's `CropViewport` keeps
 * the zoom and shift of the photo relative to its square. On "use", `cropRect` maps that state
 * back to photo pixels and `cropPhoto` cuts them on a worker thread. Every path ends in a single
 * call to the caller's `done`: a photo, nothing, or an error.
 */
#include "avatar_crop.h"

#include "core/ai_error.h"
#include "kit/controls/big_button.h"
#include "kit/controls/press.h"
#include "kit/palette.h"
#include "kit/sheets/update_modal.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"

#include <QBuffer>
#include <QGestureEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <memory>

namespace ovrin {

namespace {

constexpr int cardWidth = 440;
constexpr int cardMargin = 16;
constexpr double viewportRadius = 14;
constexpr double ringInset = 6;
constexpr double ringStroke = 3;
// Each 1/8 degree multiplies the zoom by this, so one 120-unit wheel notch zooms by 1.0015^120 ≈
// 1.197.
constexpr double wheelStep = 1.0015; // per 1/8 degree of wheel turn
constexpr int jpegQuality = 85;
const QColor veil = palette::withAlpha(palette::ink, 0x8C); // ink at 55 %

int roundHalfAway(double v)
{
    // std::lround rounds halves away from zero, so 2.5 becomes 3 and −2.5 becomes −3.
    return static_cast<int>(std::lround(v));
}

} // namespace

std::optional<UprightPhoto> uprightPhoto(const QByteArray &bytes)
{
    // `shrinkPhoto` does the turning upright and re-encoding; the reader below only reads the size
    // of the result from its header.
    const std::optional<QByteArray> jpeg = shrinkPhoto(bytes);
    if (!jpeg)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(*jpeg);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return UprightPhoto{*jpeg, size.width(), size.height()};
}

QByteArray cropPhoto(const QByteArray &jpeg, int x, int y, int size)
{
    const QImage image = QImage::fromData(jpeg);
    // An empty result is how callers see a failed cut; `cutOut` turns it into no photo.
    if (image.isNull() || size < 1)
        return {};
    QImage square = image.copy(x, y, size, size);
    // A square smaller than the target side is kept at its own size and never enlarged.
    if (size > avatarCropSide)
        square = square.scaled(avatarCropSide, avatarCropSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    square.save(&buffer, "JPEG", jpegQuality);
    return out;
}

QPointF initialPlacement(int width, int height, double side)
{
    if (width <= 0 || height <= 0)
        return {};
    // The shorter side is scaled to fill the viewport. For a 1000 × 2000 portrait and side 400,
    // fit is 0.4 and the photo is shown at 400 × 800. `down` is then 0.1, so the result is (0,
    // −40): the top tenth of the overflow is hidden. A 2000 × 1000 landscape gives (−200, 0),
    // centred across.
    const double fit = side / std::min(width, height);
    const double w = width * fit;
    const double h = height * fit;
    const double down = height > width ? 0.1 : 0.5;
    return {-(w - side) / 2, -(h - side) * down};
}

QRect cropRect(int width, int height, double side, double scale, QPointF translation)
{
    const int shorter = std::min(width, height);
    if (shorter <= 0 || side <= 0)
        return {};
    // Example: 1000 × 2000 photo, side 400, scale 2, translation (−100, −200). Then pixel = 0.8,
    // size = 500, left = 125 and top = 250. The clamps keep the square inside the photo even when
    // rounding pushes it past an edge.
    const double pixel = side / shorter * scale; // logical pixels per photo pixel
    const int size = std::clamp(roundHalfAway(side / pixel), 1, shorter);
    const int left = std::clamp(roundHalfAway(-translation.x() / pixel), 0, width - size);
    const int top = std::clamp(roundHalfAway(-translation.y() / pixel), 0, height - size);
    return {left, top, size, size};
}

CropViewport::CropViewport(const UprightPhoto &photo, QWidget *parent)
    : QWidget(parent), image(QImage::fromData(photo.bytes)), photoWidth(photo.width), photoHeight(photo.height)
{
    // Touch events and the pinch gesture must be asked for, or `event` never sees a QGestureEvent.
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    setCursor(Qt::OpenHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // With height-for-width on and `heightForWidth` returning w, layouts keep the viewport square.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double CropViewport::fit() const
{
    // The max with 1 avoids dividing by zero for a photo with no size.
    return placedSide / std::max(1, std::min(photoWidth, photoHeight));
}

QRect CropViewport::cut() const
{
    return cropRect(photoWidth, photoHeight, placedSide, zoom, shift);
}

void CropViewport::place(double s)
{
    // A resize to the same side keeps the user's framing.
    if (s == placedSide)
        return;
    // A new size starts over: the old framing no longer means the same square.
    placedSide = s;
    zoom = 1;
    shift = initialPlacement(photoWidth, photoHeight, s);
    update();
}

void CropViewport::keepCovered()
{
    const double w = photoWidth * fit() * zoom;
    const double h = photoHeight * fit() * zoom;
    // The shift may only run from the photo's far edge meeting the square's edge up to 0. Example:
    // side 400 and a scaled width of 800 give the range [−400, 0], so no empty strip shows inside
    // the square.
    shift.setX(std::clamp(shift.x(), std::min(0.0, placedSide - w), 0.0));
    shift.setY(std::clamp(shift.y(), std::min(0.0, placedSide - h), 0.0));
}

void CropViewport::zoomBy(double factor, QPointF anchor)
{
    if (placedSide <= 0)
        return;
    const double next = std::clamp(zoom * factor, 1.0, avatarMaxZoom);
    // Example: zoom 1, shift (0, 0), anchor (200, 200), factor 2. Then point = (200, 200) and the
    // new shift is (200, 200) − (400, 400) = (−200, −200). `keepCovered` can still move it when
    // that would uncover the square.
    const QPointF point = (anchor - shift) / zoom; // fit-scale position under the anchor
    zoom = next;
    shift = anchor - point * zoom;
    keepCovered();
    update();
}

void CropViewport::panBy(QPointF delta)
{
    shift += delta;
    keepCovered();
    update();
}

void CropViewport::resizeEvent(QResizeEvent *)
{
    // The square is the largest that fits the widget; `place` resets the framing whenever that
    // side changes.
    place(std::min(width(), height()));
}

void CropViewport::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, placedSide, placedSide);
    QPainterPath clip;
    clip.addRoundedRect(square, viewportRadius, viewportRadius);
    p.setClipPath(clip);
    p.fillRect(square, palette::paper);
    p.drawImage(QRectF(shift, QSizeF(photoWidth, photoHeight) * fit() * zoom), image);

    // The even-odd fill of the square plus the circle paints only the corners outside the circle
    // with the veil.
    const QRectF circle = square.adjusted(ringInset, ringInset, -ringInset, -ringInset);
    QPainterPath outside;
    outside.addRect(square);
    outside.addEllipse(circle);
    outside.setFillRule(Qt::OddEvenFill);
    p.fillPath(outside, veil);
    p.setPen(QPen(palette::white, ringStroke));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
}

void CropViewport::mousePressEvent(QMouseEvent *e)
{
    dragFrom = e->position();
    setCursor(Qt::ClosedHandCursor);
}

void CropViewport::mouseMoveEvent(QMouseEvent *e)
{
    // Moves without the left button held are hover and do not pan.
    if (!(e->buttons() & Qt::LeftButton))
        return;
    panBy(e->position() - dragFrom);
    dragFrom = e->position();
}

void CropViewport::wheelEvent(QWheelEvent *e)
{
    // Wheels report angle steps; devices that report only pixel deltas use those in place of
    // degrees.
    const double degrees = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->pixelDelta().y();
    zoomBy(std::pow(wheelStep, degrees), e->position());
    e->accept();
}

bool CropViewport::event(QEvent *e)
{
    // The release is handled here and still passes on to QWidget::event below, so this only
    // restores the cursor.
    if (e->type() == QEvent::MouseButtonRelease)
        setCursor(Qt::OpenHandCursor);
    if (e->type() == QEvent::NativeGesture) {
        const auto *g = static_cast<QNativeGestureEvent *>(e);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            // The native zoom gesture reports a change relative to 1, so 0.1 zooms by 1.1.
            zoomBy(1 + g->value(), g->position());
            return true;
        }
    }
    if (e->type() == QEvent::Gesture) {
        auto *g = static_cast<QGestureEvent *>(e);
        if (auto *pinch = static_cast<QPinchGesture *>(g->gesture(Qt::PinchGesture))) {
            zoomBy(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
            g->accept(pinch);
            return true;
        }
    }
    return QWidget::event(e);
}

AvatarCrop::AvatarCrop(const UprightPhoto &p, Done d, QWidget *parent) : QWidget(parent), photo(p), done(std::move(d))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new TextLabel(l10n().avatarCropTitle(), t(20, 800));
    title->setOptions({.wrap = true});
    auto *hint = new TextLabel(l10n().avatarCropHint(), t(14, 400, palette::muted));
    hint->setOptions({.wrap = true});
    view = new CropViewport(photo);
    // `done` is nulled before it is called, so a second press, or a cut finishing later, finds it
    // empty and does nothing. A cancel during a cut is ignored.
    cancel = bigButton(l10n().avatarCropCancel(), false, [this] {
        if (cutting || !done)
            return;
        std::exchange(done, nullptr)(std::nullopt);
    });
    use = bigButton(l10n().avatarCropUse(), true, [this] { cutOut(); });
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(use);
    column->addWidget(title);
    column->addSpacing(6);
    column->addWidget(hint);
    column->addSpacing(14);
    column->addWidget(view);
    column->addSpacing(16);
    column->addLayout(buttons);
}

int AvatarCrop::heightForWidth(int w) const
{
    return layout()->totalHeightForWidth(w);
}

void AvatarCrop::cutOut()
{
    // `cutting` stays set after the cut, so repeated presses of "use" start no second cut.
    if (cutting || !done)
        return;
    cutting = true;
    const QRect square = view->cut();
    // The crop runs on a worker thread. The continuation is tied to this widget, so it runs on the
    // GUI thread and is dropped if the card is gone.
    QtConcurrent::run([bytes = photo.bytes, square] {
        return cropPhoto(bytes, square.x(), square.y(), square.width());
    }).then(this, [this](const QByteArray &jpeg) {
        if (!done)
            return;
        std::exchange(done, nullptr)(jpeg.isEmpty() ? std::nullopt
                                                    : std::optional(PhotoData{jpeg, QStringLiteral("image/jpeg")}));
    });
}

void cropAvatarPhoto(QWidget *context, const PhotoData &photo, PhotoResult done)
{
    // The QPointer lets each continuation notice that the context widget was destroyed while
    // decoding and then skip `done`.
    QPointer<QWidget> screen(context);
    QtConcurrent::run([bytes = photo.bytes] { return uprightPhoto(bytes); })
        .then(context, [screen, done](const std::optional<UprightPhoto> &upright) {
            if (!screen)
                return;
            if (!upright) {
                done(std::nullopt, std::make_exception_ptr(AiError(l10n().photoUnreadable())));
                return;
            }
            // Whichever comes first, the cut or the dialog going away, answers.
            auto answered = std::make_shared<bool>(false);
            auto modal = std::make_shared<QPointer<UpdateModal>>();
            auto *crop = new AvatarCrop(*upright, [answered, modal, done](std::optional<PhotoData> cut) {
                // When the modal is already gone or closing, its `destroyed` handler answers, so
                // this callback stays silent to keep `done` single.
                if (*answered || !*modal || (*modal)->closing())
                    return; // closed by a tap outside: that answered already
                *answered = true;
                if (*modal)
                    (*modal)->dismiss();
                done(std::move(cut), nullptr);
            });
            *modal = new UpdateModal(screen, crop, cardWidth, cardMargin);
            // Closing the dialog without a cut counts as giving up: `done` gets no photo and no
            // error.
            QObject::connect(*modal, &QObject::destroyed, [answered, done, screen] {
                if (!*answered && screen)
                    done(std::nullopt, nullptr);
            });
        });
}

void pickAvatarPhoto(QWidget *context, PhotoResult done)
{
    QPointer<QWidget> screen(context);
    pickPhoto().then(context, [screen, done](QFuture<std::optional<PhotoData>> picked) {
        if (!screen)
            return;
        std::optional<PhotoData> photo;
        try {
            // `result()` rethrows an exception stored in the future; it goes to `done` as the
            // error, while no photo means the user chose nothing.
            photo = picked.result();
        } catch (...) {
            done(std::nullopt, std::current_exception());
            return;
        }
        if (!photo)
            done(std::nullopt, nullptr);
        else
            cropAvatarPhoto(screen, *photo, done);
    });
}

} // namespace ovrin
