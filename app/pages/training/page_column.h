#pragma once

// The training page's body with a fixed-width side card beside it or below it.

#include "kit/column.h"

#include <QWidget>

namespace ovrin {

// The body filling a row with the side card `sideWidth` to its right, or,
// narrower than `rowAt`, the side card `below` px under the body.
class BodyAndSide : public ArrangedWidget
{
public:
    BodyAndSide(QWidget *body, QWidget *side, double rowAt, double sideWidth, double gap, double below,
                QWidget *parent = nullptr);
    QSize sizeHint() const override;

private:
    double arrange(int width, bool apply) const override;
    QWidget *body;
    QWidget *side;
    double rowAt, sideWidth, gapPx, below;
};

} // namespace ovrin
