#pragma once

#include "shell/photo.h"

#include <QByteArray>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

namespace ovrin {

class Press;

// A photo turned upright and re-encoded, with its size in pixels.
struct UprightPhoto
{
    QByteArray bytes;
    int width = 0;
    int height = 0;
};

// The photo as JPEG, upright by its EXIF orientation and at most
// photoLongestSide on its long side; none when the bytes are not an image.
std::optional<UprightPhoto> uprightPhoto(const QByteArray &bytes);
// The square (x, y, size) of a JPEG, reduced to 512 × 512 when larger, as JPEG.
QByteArray cropPhoto(const QByteArray &jpeg, int x, int y, int size);

inline constexpr int avatarCropSide = 512;
inline constexpr double avatarMaxZoom = 8;

// Where a photo starts in a square viewport of `side` logical pixels, as the
// translation of the photo shown at fit scale: centred across, and a portrait
// near its top so the face is in view.
QPointF initialPlacement(int width, int height, double side);
// The square of photo pixels the viewport shows at zoom `scale` (1 = fit) and
// `translation`, kept inside the photo and at least one pixel.
QRect cropRect(int width, int height, double side, double scale, QPointF translation);

// The square the user frames a photo in: drag pans, the wheel and a pinch zoom
// between 1 and 8 times the fit, and the photo always covers the square.
class CropViewport : public QWidget
{
public:
    CropViewport(const UprightPhoto &photo, QWidget *parent = nullptr);

    double scale() const { return zoom; }
    QPointF translation() const { return shift; }
    double side() const { return placedSide; }
    // Zooms by `factor` keeping the photo point under `anchor` still.
    void zoomBy(double factor, QPointF anchor);
    void panBy(QPointF delta);
    QRect cut() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }
    QSize sizeHint() const override { return {400, 400}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void wheelEvent(QWheelEvent *) override;
    bool event(QEvent *) override;

private:
    void place(double side);
    void keepCovered();
    double fit() const;

    QImage image;
    int photoWidth;
    int photoHeight;
    double placedSide = 0;
    double zoom = 1;
    QPointF shift;
    QPointF dragFrom;
    double pinchStart = 1;
};

// The crop dialog's card: title, hint, the viewport and its two buttons.
// `done` gets the cut photo, or none when cancelled; it is called once.
class AvatarCrop : public QWidget
{
public:
    using Done = std::function<void(std::optional<PhotoData>)>;
    AvatarCrop(const UprightPhoto &photo, Done done, QWidget *parent = nullptr);

    CropViewport *viewport() const { return view; }
    Press *useButton() const { return use; }
    Press *cancelButton() const { return cancel; }
    bool busy() const { return cutting; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

private:
    void cutOut();
    UprightPhoto photo;
    Done done;
    CropViewport *view;
    Press *use;
    Press *cancel;
    bool cutting = false;
};

using PhotoResult = std::function<void(std::optional<PhotoData>, std::exception_ptr)>;

// Frames `photo` in the crop dialog over context's window. `done` gets the cut
// photo, none when the user gives up, or an AiError when the photo cannot be
// read; it is not called once `context` is gone.
void cropAvatarPhoto(QWidget *context, const PhotoData &photo, PhotoResult done);
// Lets the user choose a photo, then frames it.
void pickAvatarPhoto(QWidget *context, PhotoResult done);

} // namespace ovrin
