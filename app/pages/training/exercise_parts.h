#pragma once

// The small pieces of an exercise card: round and pencil buttons, the number
// fields of edit mode, the weight chip, and the dashed outline several parts share.

#include "kit/controls/clickable.h"

#include <QColor>
#include <QLineEdit>
#include <QPainterPath>
#include <QWidget>
#include <functional>
#include <optional>

namespace ovrin {

// Strokes a rounded rectangle in evenly spaced dashes that close at the corners.
void paintDashed(QPainter &p, const QRectF &rect, const QColor &colour, double radius, double width, double dash,
                 double gap);
// A stroke icon (24-unit path data) painted into a square.
void paintIcon(QPainter &p, const QRectF &square, const QString &pathData, double stroke, const QColor &colour);

class RoundButton : public Clickable
{
public:
    // border 0: a dashed circle; above 0: a white disc with a solid ink ring.
    RoundButton(std::function<void()> onTap, int size, double border, const QString &tooltip,
                std::optional<QColor> hover, QWidget *parent = nullptr);
    void setIcon(const QString &pathData, double iconSize, const QColor &colour);
    void setLabel(const QString &text);
    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int side;
    double border;
    std::optional<QColor> hoverColour;
    QString icon;
    double iconSize = 16;
    QColor iconColour;
    QString label;
};

class PencilButton : public Clickable
{
public:
    PencilButton(std::function<void()> onTap, int size, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int side;
};

// A square icon key with a fill, such as the delete and its confirm.
class IconKey : public Clickable
{
public:
    IconKey(const QString &pathData, const QColor &fill, const QColor &iconColour, const QString &tooltip,
            std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString path;
    QColor fill;
    QColor iconColour;
};

// One number input of edit mode; keys and focus go to the card.
class NumberEdit : public QLineEdit
{
public:
    NumberEdit(bool decimals, int maxLength, QWidget *parent = nullptr);
    std::function<bool(QKeyEvent *)> onKey;
    std::function<void(bool focused)> onFocus;
    // Tab (next) or Shift+Tab: whether the card moved the focus itself.
    std::function<bool(bool next)> onTab;

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
};

// The round reps field with its × that drops the set.
class RepsField : public QWidget
{
public:
    RepsField(NumberEdit *edit, std::function<void()> onDrop, QWidget *parent = nullptr);
    static QSize sizeFor() { return QSize(48 + 12, 48 + 10); }
    QSize sizeHint() const override { return sizeFor(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    NumberEdit *edit;
    RoundButton *drop;
};

// The dark pill holding a weight, distance, speed, incline or minutes field.
class WeightField : public QWidget
{
public:
    WeightField(NumberEdit *edit, const QString &unit, const QString &iconPath, QWidget *parent = nullptr);
    // The size of one with this unit, with an icon or not, before it is made.
    static QSize sizeFor(const QString &unit, bool icon);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    NumberEdit *edit;
    QString unit;
    QString iconPath;
};

} // namespace ovrin
