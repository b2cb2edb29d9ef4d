/*
 * Stacks widgets and fixed gaps in the order they were added, and one pass over that list both
 * measures and places them.
 */
#include "kit/column.h"

#include <cmath>

namespace ovrin {

int heightAt(const QWidget *w, int width)
{
    if (w->isHidden())
        return 0;
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

Column::Column(QWidget *parent) : ArrangedWidget(QSizePolicy::Preferred, parent) {}

void Column::add(QWidget *w, bool left)
{
    w->setParent(this);
    items.push_back({w, 0, left});
}

void Column::gap(double px)
{
    // A null widget marks a gap entry, which arrange adds to y and otherwise skips.
    items.push_back({nullptr, px, false});
}

QSize Column::sizeHint() const
{
    int w = 0;
    for (const Entry &e : items)
        if (e.widget)
            w = std::max(w, e.widget->sizeHint().width());
    return QSize(w, heightForWidth(w));
}

double Column::arrange(int width, bool apply) const
{
    double y = 0;
    for (const Entry &e : items) {
        if (!e.widget) {
            y += e.gap;
            continue;
        }
        const int w = e.left ? std::min(width, e.widget->sizeHint().width()) : width;
        const int h = heightAt(e.widget, w);
        if (apply)
            e.widget->setGeometry(0, int(std::round(y)), w, h);
        y += h;
    }
    return y;
}

} // namespace ovrin
