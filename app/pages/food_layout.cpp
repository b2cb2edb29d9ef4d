/*
 * Three hand-placed containers, each sized height-for-width: FoodColumn stacks children with a
 * gap, CardGrid deals them round-robin into equal-width columns, and SideBySide gives a main
 * widget the leftover width beside a fixed-width side. FoodColumn and CardGrid each measure (apply
 * false) and place (apply true) with one arrange pass, so the height they report matches where
 * children land. A child's layout request updates the container's own geometry and places the
 * children again.
 */
#include "pages/food_layout.h"

#include <QEvent>
#include <algorithm>

namespace ovrin {

// Uses heightForWidth when the widget supports it and returns a non-negative value; otherwise
// falls back to the height of its sizeHint.
int heightFor(const QWidget *w, int width)
{
    if (w->hasHeightForWidth()) {
        const int h = w->heightForWidth(width);
        if (h >= 0)
            return h;
    }
    return w->sizeHint().height();
}

namespace {

void fixedHeightPolicy(QWidget *w)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A fixed vertical policy with height-for-width makes parent layouts ask heightForWidth at the
    // width they give.
    policy.setHeightForWidth(true);
    w->setSizePolicy(policy);
}

// A child's size change reaches its arrangement as a layout request.
bool relayout(QWidget *self, QEvent *e, const std::function<void()> &apply)
{
    if (e->type() == QEvent::LayoutRequest) {
        // Tells this container's parent that its height may have changed, then places the children
        // at the current width.
        self->updateGeometry();
        apply();
        return true;
    }
    return false;
}

} // namespace

FoodColumn::FoodColumn(int g, QWidget *parent) : QWidget(parent), gap(g)
{
    fixedHeightPolicy(this);
}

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
    // The hint is as wide as the widest child and as tall as the stack at that width.
    return QSize(w, heightForWidth(w));
}

int FoodColumn::heightForWidth(int width) const
{
    return arrange(width, false);
}

int FoodColumn::arrange(int width, bool apply) const
{
    int y = 0;
    bool first = true;
    for (const auto &i : items) {
        if (!i)
            continue;
        // The gap goes only between items, never above the first.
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

void FoodColumn::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

bool FoodColumn::event(QEvent *e)
{
    relayout(this, e, [this] { arrange(width(), true); });
    return QWidget::event(e);
}

CardGrid::CardGrid(int c, int g, QWidget *parent) : QWidget(parent), columns(std::max(1, c)), gap(g)
{
    fixedHeightPolicy(this);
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

int CardGrid::heightForWidth(int width) const
{
    return arrange(width, false);
}

int CardGrid::arrange(int width, bool apply) const
{
    // At width 660 with 2 columns and a gap of 20, each card is (660 − 20) / 2 = 320 wide; item 0
    // goes to column 0, item 1 to column 1, item 2 below item 0.
    const int w = (width - (columns - 1) * gap) / columns;
    std::vector<int> y(size_t(columns), 0);
    for (size_t j = 0; j < items.size(); ++j) {
        QWidget *i = items[j];
        if (!i)
            continue;
        const size_t c = j % size_t(columns);
        // A gap goes above a card only when its column already has height.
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

void CardGrid::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

bool CardGrid::event(QEvent *e)
{
    relayout(this, e, [this] { arrange(width(), true); });
    return QWidget::event(e);
}

SideBySide::SideBySide(QWidget *m, QWidget *s, int sw, int g, QWidget *parent)
    : QWidget(parent), main(m), side(s), sideWidth(sw), gap(g)
{
    fixedHeightPolicy(this);
    main->setParent(this);
    side->setParent(this);
}

QSize SideBySide::sizeHint() const
{
    const int w = main->sizeHint().width() + gap + sideWidth;
    return QSize(w, heightForWidth(w));
}

int SideBySide::heightForWidth(int width) const
{
    // The main widget gets whatever is left after the gap and the side, never less than 0.
    const int mw = std::max(0, width - gap - sideWidth);
    return std::max(heightFor(main, mw), heightFor(side, sideWidth));
}

void SideBySide::resizeEvent(QResizeEvent *)
{
    const int mw = std::max(0, width() - gap - sideWidth);
    main->setGeometry(0, 0, mw, heightFor(main, mw));
    side->setGeometry(mw + gap, 0, sideWidth, heightFor(side, sideWidth));
}

bool SideBySide::event(QEvent *e)
{
    // Reuses resizeEvent to place both children; it ignores its event argument, so null is passed.
    relayout(this, e, [this] { resizeEvent(nullptr); });
    return QWidget::event(e);
}

} // namespace ovrin
