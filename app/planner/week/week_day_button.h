#pragma once

#include "journal/rows/model.h"
#include "kit/controls/clickable.h"
#include "kit/motion/motion.h"
#include "kit/motion/still_layer.h"
#include "planner/week/week_bounce.h"

#include <QWidget>
#include <functional>

namespace ovrin {

// One day of the week strip: weekday, day of the month, the share done with
// last week's same weekday marked, and (wide) a short label.
class DayButton : public Clickable
{
public:
    struct Look
    {
        QDate date;
        Counts counts;
        Counts lastWeek;
        QString label;
        bool today = false;
        bool selected = false;
        bool compact = false;
        bool operator==(const Look &) const = default;
    };

    explicit DayButton(std::function<void(const QDate &)> onTap, QWidget *parent = nullptr);
    void setLook(const Look &look);
    const Look &look() const { return shown; }
    // The progress strip's bar as a fraction of the strip, as painted now.
    double barLevel() const { return bar.value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void stateChanged() override;

private:
    QRectF boxRect() const;
    // The strip the bar moves in.
    QRectF stripRect() const;
    bool barOnly() const;
    quint64 stillKey() const;
    void frame();
    void paintLayer(QPainter &p, StillLayer::Part part) const;
    Look shown;
    Animated<double> lift;
    Bounce bar;
    StillLayer still;
    quint64 generation = 0;
    bool showing = false; // within setLook
};

} // namespace ovrin
