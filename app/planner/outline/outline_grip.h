#pragma once

#include "kit/motion/motion.h"

#include <QPointF>
#include <QWidget>
#include <functional>

namespace ovrin {

class OutlineGripMove;

// The grip beside the selected rows or the row being edited: pressing it
// turns the caret row into a selection, dragging it moves the block. Mouse
// and touch both count; a touch has to travel further before it moves rows.
// Not a Clickable: it acts on the press itself, and the drag and release
// that follow count wherever the pointer goes.
class OutlineGrip : public QWidget
{
public:
    static constexpr double mouseSlop = 1;
    static constexpr double touchSlop = 18;
    static constexpr int popMs = 550;

    // `heights` gives the rows' heights at the start of a move.
    OutlineGrip(OutlineGripMove &rows, std::function<QList<double>()> heights, std::function<bool()> compact,
                QWidget *parent = nullptr);

    double iconSize() const;
    // Shown anew: the icon pops in.
    void appear();
    double scale() const { return pop.value(); }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void press(const QPointF &global);
    void drag(const QPointF &global, double slop);
    void release();

    OutlineGripMove &rows;
    std::function<QList<double>()> heights;
    std::function<bool()> compact;
    Animated<double> pop;
    bool down = false;
    bool accepted = false;
    QPointF pressed;
    QPointF last;
};

} // namespace ovrin
