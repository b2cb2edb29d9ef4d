#pragma once

#include "kit/controls/clickable.h"
#include "kit/motion/motion.h"

#include <QWidget>
#include <functional>

namespace ovrin {

// An on/off switch. It shows `value`; a tap asks for the other value through
// onChanged and the caller passes the new value back.
class Toggle : public Clickable
{
public:
    Toggle(bool value, std::function<void(bool)> onChanged, const QString &label = {}, QWidget *parent = nullptr);
    void setValue(bool value);
    bool value() const { return on; }
    QSize sizeHint() const override { return QSize(52, 30); }
    // The knob's current left edge in widget coordinates.
    double knobX() const { return knob.value(); }
    QColor trackColor() const { return track.value(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    static double knobFor(bool on) { return 2 + (on ? 25 : 3); }
    bool on;
    std::function<void(bool)> changed;
    Animated<QColor> track;
    Animated<QColor> knobColor;
    Animated<double> knob;
};

} // namespace ovrin
