#pragma once

// The training page's body with a fixed-width side card beside it or below it.

#include "shell/column.h"

#include <QWidget>

namespace ovrin {

// The body filling a row with the side card `sideWidth` to its right, or,
// narrower than `rowAt`, the side card `below` px under the body.
class BodyAndSide : public QWidget
{
public:
    BodyAndSide(QWidget *body, QWidget *side, double rowAt, double sideWidth, double gap, double below,
                QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *e) override;

private:
    double arrange(int width, bool apply) const;
    QWidget *body;
    QWidget *side;
    double rowAt, sideWidth, gapPx, below;
};

} // namespace ovrin
