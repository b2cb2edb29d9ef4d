/*
 * Lays out children left to right in runs that break when the next child would pass the width.
 * arrange both measures and places: with apply false it only returns the height. sizeHint calls it
 * with width 0, which means no width limit, to measure a single unbroken run. Children deleted
 * elsewhere are skipped through their QPointer.
 */
#include "planner/year/year_wrap.h"

#include "kit/widget_size.h"

#include <cmath>

namespace ovrin {

WrapRow::WrapRow(std::vector<QWidget *> children, double s, double rs, bool sp, QWidget *parent)
    : ArrangedWidget(QSizePolicy::Preferred, parent), spacing(s), runSpacing(rs), spread(sp)
{
    for (QWidget *w : children) {
        w->setParent(this);
        items.emplace_back(w);
    }
}

double WrapRow::arrange(int width, bool apply) const
{
    struct Placed
    {
        QWidget *w;
        QSizeF size;
    };
    std::vector<std::vector<Placed>> runs(1);
    double used = 0;
    for (const auto &item : items) {
        if (!item)
            continue;
        QSizeF s = preferredSize(item);
        // A child wider than the whole width is narrowed to it, and a height-for-width child is
        // measured at that narrowed width.
        if (width > 0 && s.width() > width)
            s.setWidth(width);
        if (item->hasHeightForWidth())
            s.setHeight(item->heightForWidth(int(std::ceil(s.width()))));
        auto &run = runs.back();
        // A run always takes its first child, so an oversized child starts a run of its own rather
        // than leaving one empty.
        if (!run.empty() && width > 0 && used + spacing + s.width() > width) {
            runs.push_back({});
            used = 0;
        }
        used += (runs.back().empty() ? 0 : spacing) + s.width();
        runs.back().push_back({item, s});
    }
    double y = 0;
    bool first = true;
    for (const auto &run : runs) {
        if (run.empty())
            continue;
        double runWidth = 0, runHeight = 0;
        for (const Placed &p : run) {
            runWidth += p.size.width();
            runHeight = std::max(runHeight, p.size.height());
        }
        if (!first)
            y += runSpacing;
        first = false;
        double gap = spacing;
        if (spread && run.size() > 1)
            gap = std::max(spacing, (width - runWidth) / double(run.size() - 1));
        if (apply) {
            double x = 0;
            for (const Placed &p : run) {
                // Each child is centred vertically in the height of the tallest child in its run.
                p.w->setGeometry(QRectF(QPointF(x, y + (runHeight - p.size.height()) / 2), p.size).toRect());
                x += p.size.width() + gap;
            }
        }
        y += runHeight;
    }
    return y;
}

QSize WrapRow::sizeHint() const
{
    double w = 0;
    int n = 0;
    for (const auto &item : items)
        if (item)
            w += preferredSize(item).width() + (n++ ? spacing : 0);
    return QSize(int(std::ceil(w)), int(std::ceil(arrange(0, false))));
}

QSize WrapRow::minimumSizeHint() const
{
    // A zero minimum lets the row shrink to any width, where it wraps instead.
    return QSize(0, 0);
}

} // namespace ovrin
