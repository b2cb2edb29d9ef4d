#pragma once

#include "journal/model.h"
#include "kit/motion/motion.h"
#include "kit/motion/still_layer.h"
#include "planner/week/week_bounce.h"

#include <QWidget>
#include <functional>

namespace ovrin {

// One day of the week strip: weekday, day of the month, the share done with
// last week's same weekday marked, and (wide) a short label.
class DayButton : public QWidget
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
    bool hovered() const { return hover; }
    // The progress strip's bar as a fraction of the strip, as painted now.
    double barLevel() const { return bar.value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    QRectF boxRect() const;
    // The strip the bar moves in.
    QRectF stripRect() const;
    bool barOnly() const;
    quint64 stillKey() const;
    void frame();
    void paintLayer(QPainter &p, StillLayer::Part part) const;
    std::function<void(const QDate &)> tap;
    Look shown;
    bool hover = false;
    Animated<double> lift;
    Bounce bar;
    StillLayer still;
    quint64 generation = 0;
};

} // namespace ovrin
