#pragma once

#include "kit/column.h"

#include <QPointer>
#include <QWidget>
#include <vector>

namespace ovrin {

// Children in a row that wraps into further rows when the width runs out;
// each child is centred in its row's height. With `spread`, the children of
// a row are pushed apart so that the first and last touch the ends.
class WrapRow : public ArrangedWidget
{
public:
    WrapRow(std::vector<QWidget *> children, double spacing, double runSpacing, bool spread = false,
            QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    double arrange(int width, bool apply) const override;

    std::vector<QPointer<QWidget>> items;
    double spacing;
    double runSpacing;
    bool spread;
};

} // namespace ovrin
