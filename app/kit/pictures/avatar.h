#pragma once

#include "kit/motion/motion.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace ovrin {

// Which picture an avatar shows: the drawn avatar file, else the photo still
// waiting to be sent, else the default character. A path that is empty or
// names no file counts as absent.
enum class AvatarPicture { drawn, waiting, character };
AvatarPicture avatarPicture(const QString &file, const QString &photo);

// The smallest rectangle holding every pixel with alpha above 23; none when
// the picture is fully transparent.
std::optional<QRect> visibleBounds(const QImage &image);

// Where a figure pops out of its circle in a box: the circle stands on the
// box's bottom edge; the figure (its visible part `bounds`) is at most 1.2
// diameters wide and the box's height tall, centred on the circle and
// standing on its bottom. Below the circle's middle it is cut to the circle.
struct PopOutGeometry
{
    QRectF circle;
    QRectF figure;
    QPainterPath clip;
};
PopOutGeometry popOutGeometry(const QSizeF &box, double diameter, const QSizeF &bounds);

// A figure popping out of a lavender circle, loaded once (later loads come
// from a new pop-out). Until it is loaded, or when it cannot be, only the
// circle shows. `load` runs on a worker thread, and the picture is decoded
// there; a figure already decoded under `key` shows at once.
class PopOut : public QWidget
{
public:
    PopOut(const QString &key, std::function<QByteArray()> load, double size, QWidget *parent = nullptr);
    bool loaded() const { return !image.isNull(); }
    std::optional<QRect> figureBounds() const { return bounds; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double side;
    QImage image;
    std::optional<QRect> bounds;
};

// How many pictures the avatars have decoded on the UI thread: none, they are
// decoded on a worker (for tests).
int avatarDecodesOnUiThread();

// The user's round avatar, `size` wide and 1.35 × size high. Call refresh()
// when the files may have changed; it looks at them again.
class Avatar : public QWidget
{
public:
    Avatar(const QString &asset, double size, const QString &file = {}, const QString &photo = {},
           QWidget *parent = nullptr);
    void refresh();
    AvatarPicture showing() const { return shown; }
    PopOut *popOut() const { return figure; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QString asset;
    double side;
    QString file;
    QString photo;
    AvatarPicture shown = AvatarPicture::character;
    QString popKey;
    QPointer<PopOut> figure;
    QImage photoImage;
    QString photoKey;
    QString photoAsked; // the photo being decoded, shown once it is
};

// The choice between the two default characters, "m" and "f".
class DefaultAvatarPicker : public QWidget
{
public:
    DefaultAvatarPicker(const QString &value, std::function<void(const QString &)> onPick, double size = 44,
                        QWidget *parent = nullptr);
    void setValue(const QString &value);
    QWidget *choice(const QString &key) const;

private:
    std::vector<QWidget *> choices;
};

} // namespace ovrin
