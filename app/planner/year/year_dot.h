#pragma once

#include "planner/year/year_model.h"

#include <QPointF>
#include <QWidget>

class QPainter;

namespace ovrin {

// Paints one day's dot centred on a point, within a 14 × 14 square.
void paintDot(QPainter &p, const QPointF &centre, Dot dot);

// A dot on its own, as the legend shows it.
class DotIcon : public QWidget
{
public:
    explicit DotIcon(Dot dot, QWidget *parent = nullptr);
    Dot dot() const { return shown; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Dot shown;
};

} // namespace ovrin
