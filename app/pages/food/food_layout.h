#pragma once

#include "kit/arranged_widget.h"

#include <QPointer>
#include <QWidget>
#include <vector>

namespace ovrin {

// The food page's own arrangements. Each child is as tall as it asks to be
// for the width it gets, so wrapped text and wrapped rows never get clipped.

// Children one under another with a fixed gap.
class FoodColumn : public ArrangedWidget
{
public:
    explicit FoodColumn(int gap, QWidget *parent = nullptr);
    void add(QWidget *w);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

private:
    double arrange(int width, bool apply) const override;
    int gap;
    std::vector<QPointer<QWidget>> items;
};

// Cards in `columns` columns, the j-th card in column j mod columns, so two
// columns read left, right, left, right.
class CardGrid : public ArrangedWidget
{
public:
    CardGrid(int columns, int gap, QWidget *parent = nullptr);
    void add(QWidget *w);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

private:
    double arrange(int width, bool apply) const override;
    int columns;
    int gap;
    std::vector<QPointer<QWidget>> items;
};

// A flexible main part with a fixed-width side part to its right.
class SideBySide : public ArrangedWidget
{
public:
    SideBySide(QWidget *main, QWidget *side, int sideWidth, int gap, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

private:
    double arrange(int width, bool apply) const override;
    QPointer<QWidget> main;
    QPointer<QWidget> side;
    int sideWidth;
    int gap;
};

// The height `w` asks for at `width`, hidden or not.
int heightFor(const QWidget *w, int width);

} // namespace ovrin
