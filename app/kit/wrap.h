#pragma once

#include "kit/arranged_widget.h"

#include <QWidget>
#include <vector>

namespace ovrin {

// Lays its children out left to right, starting a new run when the next
// one does not fit; each child keeps its own size.
class Wrap : public ArrangedWidget
{
public:
    Wrap(double spacing, double runSpacing, QWidget *parent = nullptr);
    void addWidget(QWidget *w);
    void clear();
    const std::vector<QWidget *> &items() const { return children; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    double arrange(int width, bool apply) const override;
    double spacing;
    double runSpacing;
    std::vector<QWidget *> children;
};

} // namespace ovrin
