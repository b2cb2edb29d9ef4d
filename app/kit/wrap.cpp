/*
 * Lays out children in insertion order, filling runs from left to right and starting a new run
 * when the next child's preferred width would pass the given width. arrange does both jobs: with
 * apply false it only measures and returns the height that width needs, and with apply true it
 * also places every child. sizeHint asks for a single run that holds everything, and
 * minimumSizeHint asks for the width of the widest child.
 */
#include "kit/wrap.h"

#include "kit/widget_size.h"

#include <cmath>

namespace ovrin {

Wrap::Wrap(double s, double r, QWidget *parent)
    : ArrangedWidget(QSizePolicy::Preferred, parent), spacing(s), runSpacing(r)
{
}

void Wrap::addWidget(QWidget *w)
{
    w->setParent(this);
    w->show();
    children.push_back(w);
    updateGeometry();
}

void Wrap::clear()
{
    for (QWidget *w : children)
        w->deleteLater();
    children.clear();
    updateGeometry();
}

double Wrap::arrange(int width, bool apply) const
{
    double x = 0, y = 0, run = 0;
    bool first = true;
    for (QWidget *w : children) {
        if (w->isHidden() && !apply)
            continue;
        const QSize s = preferredSize(w);
        // The first child of a run stays on it even when it is wider than width, and its width is
        // then clamped when placed. For example, with width 100, spacing 8 and children 60 and 50
        // wide, the second child would start at 68 and end at 118, so it opens a new run.
        if (!first && x + s.width() > width) {
            y += run + runSpacing;
            x = 0;
            run = 0;
        }
        if (apply)
            w->setGeometry(int(x), int(y), std::min(s.width(), int(width)), s.height());
        x += s.width() + spacing;
        run = std::max<double>(run, s.height());
        first = false;
    }
    return y + run;
}

QSize Wrap::sizeHint() const
{
    double w = 0, h = 0;
    for (QWidget *c : children) {
        const QSize s = preferredSize(c);
        w += s.width() + (w > 0 ? spacing : 0);
        h = std::max<double>(h, s.height());
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize Wrap::minimumSizeHint() const
{
    int w = 0;
    for (QWidget *c : children)
        w = std::max(w, preferredSize(c).width());
    return QSize(w, heightForWidth(w));
}

} // namespace ovrin
