#pragma once

#include "kit/controls/clickable.h"
#include "kit/motion/motion.h"
#include "shell/photo.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

namespace ovrin {

namespace chatIcons {
inline const QString pencil = QStringLiteral("<path d=\"M12 20h9M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4Z\"/>");
inline const QString cross = QStringLiteral("<path d=\"M18 6 6 18M6 6l12 12\"/>");
inline const QString camera = QStringLiteral(
    "<path d=\"M14.5 4h-5L7 7H4a2 2 0 0 0-2 2v9a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2V9a2 2 0 0 0-2-2h-3z\"/>"
    "<circle cx=\"12\" cy=\"13\" r=\"3.5\"/>");
inline const QString arrowUp = QStringLiteral("<path d=\"M12 19V5M5 12l7-7 7 7\"/>");
inline const QString undo = QStringLiteral("<path d=\"M9 14 4 9l5-5\"/><path d=\"M4 9h10.5a5.5 5.5 0 0 1 0 11H11\"/>");
} // namespace chatIcons

// A round stroke icon that acts on a click; its tooltip is also its name for
// assistive technology.
class IconButton : public Clickable
{
public:
    IconButton(const QString &path, double size, std::function<void()> onTap, QWidget *parent = nullptr);
    void setLabel(const QString &text);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString path;
    double iconSize;
};

// The round send key: violet when something can go out, pale otherwise.
class SendKey : public Clickable
{
public:
    explicit SendKey(std::function<void()> onTap, QWidget *parent = nullptr);
    void setReady(bool ready);
    QColor fill() const { return colour.target(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Animated<QColor> colour;
};

// The link under the reply that Undo would put back.
class UndoLink : public Clickable
{
public:
    explicit UndoLink(std::function<void()> onTap, QWidget *parent = nullptr);
};

// A picture of a photo, cropped to cover its box with rounded corners.
class PhotoPicture : public QWidget
{
public:
    PhotoPicture(const PhotoData &photo, QSize box, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage image;
};

// The box a sent photo is shown in: its shape, at most 180 on a side.
QSize photoBox(const PhotoData &photo);

// A rounded bubble around selectable plain text.
QWidget *textBubble(const QString &text, const QColor &fill, const QColor &ink, const QColor &border);

// The panel's colour: behind the header, and fading out over the top of the
// list (clicks go through the fade).
class PanelHeader : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override;
};
class ListFade : public QWidget
{
public:
    explicit ListFade(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

// The white box around the composer's row.
class ComposerBox : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override;
};

// A row holding child at its left or right end.
QWidget *hugRow(QWidget *child, bool right);

} // namespace ovrin
