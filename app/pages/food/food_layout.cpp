/*
 * Lays out the food page's children in a column, a card grid or a main part with a fixed side
 * part. Each arrange() call asks every child for its height at the width it gets, returns the
 * total height, and moves the children only when `apply` is set. Children are held in QPointers,
 * so a deleted child is skipped instead of read.
 */
#include "pages/food/food_layout.h"

#include <algorithm>

namespace ovrin {

int heightFor(const QWidget *w, int width)
{
    if (w->hasHeightForWidth()) {
        // heightForWidth() returns a negative value when the widget has no answer, so the size
        // hint's height is used then.
        const int h = w->heightForWidth(width);
        if (h >= 0)
            return h;
    }
    return w->sizeHint().height();
}

FoodColumn::FoodColumn(int g, QWidget *parent) : ArrangedWidget(QSizePolicy::Fixed, parent), gap(g) {}

void FoodColumn::add(QWidget *w)
{
    w->setParent(this);
    items.emplace_back(w);
}

QSize FoodColumn::sizeHint() const
{
    int w = 0;
    for (const auto &i : items)
        if (i)
            w = std::max(w, i->sizeHint().width());
    // The column is as wide as its widest child and as tall as its arrangement at that width.
    return QSize(w, heightForWidth(w));
}

double FoodColumn::arrange(int width, bool apply) const
{
    int y = 0;
    bool first = true;
    for (const auto &i : items) {
        if (!i)
            continue;
        // The gap goes only between children still alive, so a deleted child leaves no double gap.
        if (!first)
            y += gap;
        first = false;
        const int h = heightFor(i, width);
        if (apply)
            i->setGeometry(0, y, width, h);
        y += h;
    }
    return y;
}

CardGrid::CardGrid(int c, int g, QWidget *parent)
    : ArrangedWidget(QSizePolicy::Fixed, parent), columns(std::max(1, c)), gap(g)
{
}

void CardGrid::add(QWidget *w)
{
    w->setParent(this);
    items.emplace_back(w);
}

QSize CardGrid::sizeHint() const
{
    return QSize(320 * columns, heightForWidth(320 * columns));
}

double CardGrid::arrange(int width, bool apply) const
{
    // Example: width 656, two columns, gap 16 gives cards 320 wide, placed at x 0 and 336.
    const int w = (width - (columns - 1) * gap) / columns;
    std::vector<int> y(size_t(columns), 0);
    for (size_t j = 0; j < items.size(); ++j) {
        QWidget *i = items[j];
        if (!i)
            continue;
        // The column comes from the position in the list, deleted cards included, so removing one
        // card does not shift the others between columns.
        const size_t c = j % size_t(columns);
        // No gap goes above the first card of a column, nor after a card of zero height at the
        // top.
        if (y[c] > 0)
            y[c] += gap;
        const int h = heightFor(i, w);
        if (apply)
            i->setGeometry(int(c) * (w + gap), y[c], w, h);
        y[c] += h;
    }
    // The grid is as tall as its tallest column.
    return *std::max_element(y.begin(), y.end());
}

SideBySide::SideBySide(QWidget *m, QWidget *s, int sw, int g, QWidget *parent)
    : ArrangedWidget(QSizePolicy::Fixed, parent), main(m), side(s), sideWidth(sw), gap(g)
{
    main->setParent(this);
    side->setParent(this);
}

QSize SideBySide::sizeHint() const
{
    const int w = main->sizeHint().width() + gap + sideWidth;
    return QSize(w, heightForWidth(w));
}

double SideBySide::arrange(int width, bool apply) const
{
    // The main part gets what is left after the gap and the side part, never below zero; the side
    // part keeps its width even when the total is narrower.
    const int mw = std::max(0, width - gap - sideWidth);
    const int mh = heightFor(main, mw);
    const int sh = heightFor(side, sideWidth);
    if (apply) {
        main->setGeometry(0, 0, mw, mh);
        side->setGeometry(mw + gap, 0, sideWidth, sh);
    }
    return std::max(mh, sh);
}

} // namespace ovrin
