#pragma once

#include "kit/motion/motion.h"
#include "kit/pictures/sticker.h"

#include <QColor>
#include <functional>
#include <utility>

namespace ovrin {

// A strip of equal segments with a sliding thumb behind the chosen one.
// Choices are indices 0 … count−1; the caller owns the value and passes the
// new one back through setValue.
class Seg : public Sticker
{
public:
    using Label = std::function<QString(int)>;
    using Colors = std::function<std::pair<QColor, QColor>(int)>; // thumb fill, text colour

    Seg(int count, int value, Label label, std::function<void(int)> onChanged, Colors colors,
        QWidget *parent = nullptr);
    void setValue(int value);
    int value() const { return chosen; }
    // What a reader calls the whole switch, worked out when asked.
    void setNamedBy(std::function<QString()> name);
    int count() const { return n; }
    // The rectangle of segment i inside the strip's row, in Seg coordinates.
    QRectF segmentRect(int i) const;
    // The thumb's current rectangle in Seg coordinates.
    QRectF thumbRect() const;
    double thumbAlignment() const;

protected:
    bool event(QEvent *) override;

private:
    class Row;
    Row *row;
    int n;
    int chosen;
    Label label;
    std::function<void(int)> changed;
    Colors colors;
};

} // namespace ovrin
