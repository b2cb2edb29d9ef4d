/*
 * Provides fold-aware layout helpers, which here report no fold, and FoldFloat, which keeps its
 * child centred across the window's width. FoldFloat watches its top-level window for resizes and
 * recomputes a target x and width through place. It animates both values, and every animation tick
 * moves the child. The first placement jumps straight to the target, so the child does not slide
 * in from zero width. screenWidth lets descendants lay out against the float's animated width
 * instead of the window's.
 */
#include "kit/fold.h"

#include "kit/theme.h"

#include <QEvent>
#include <cmath>

namespace ovrin {

// No fold, status corner or side strip is reported: the header comes back as given, and the fold
// queries give false or nothing.
QWidget *besideStatus(QWidget *, QWidget *header) { return header; }
QWidget *statusCorner(QWidget *) { return nullptr; }
QWidget *sideStrip(QWidget *) { return nullptr; }
bool foldInUse(QWidget *) { return false; }
std::optional<std::pair<double, double>> verticalFold(QWidget *) { return std::nullopt; }

double screenWidth(const QWidget *w)
{
    // Starts at the parent, so a FoldFloat asking about itself gets the window's width rather than
    // its own. A null widget gives 0.
    for (const QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto *f = dynamic_cast<const FoldFloat *>(p))
            return f->floatWidth();
    return w ? w->window()->width() : 0;
}

bool compact(double width) { return width < theme::compactWidth; }
bool compact(const QWidget *w) { return compact(screenWidth(w)); }

namespace {
const QEasingCurve &floatCurve()
{
    // Control points with a y above 1 make the slide overshoot, then settle.
    static const QEasingCurve c = cubicCurve(0.2, 1.2, 0.3, 1.0);
    return c;
}
} // namespace

FoldFloat::FoldFloat(double mw, double m, bool full, QWidget *child, QWidget *parent)
    : QWidget(parent), maxWidth(mw), margin(m), fullHeight(full), content(child),
      x(0, theme::foldFloatMs, floatCurve()), w(0, theme::foldFloatMs, floatCurve())
{
    if (content)
        content->setParent(this);
    x.setOnTick([this] { placeChild(); });
    w.setOnTick([this] { placeChild(); });
    setAttribute(Qt::WA_NoSystemBackground);
}

std::pair<double, double> FoldFloat::place(double pane, double maxWidth, double margin)
{
    // The width is the pane less both margins, clamped to 0..maxWidth. For pane 1000, margin 24
    // and max 600, the width is 600 and x is 200.
    const double width = std::clamp(pane - 2 * margin, 0.0, maxWidth);
    return {(pane - width) / 2, width};
}

double FoldFloat::childHeight(double width) const
{
    if (!content)
        return 0;
    if (content->hasHeightForWidth())
        return content->heightForWidth(int(width));
    return content->sizeHint().height();
}

QRectF FoldFloat::childRect() const
{
    const double cw = w.value();
    // Without fullHeight, the child takes the height it wants at the current animated width,
    // capped by this widget's height, and is pinned to the bottom.
    const double ch = fullHeight ? height() : std::min<double>(height(), childHeight(cw));
    return QRectF(x.value(), height() - ch, cw, ch);
}

QSize FoldFloat::sizeHint() const
{
    const auto [px, pw] = place(window()->width(), maxWidth, margin);
    return QSize(int(std::ceil(px + pw)), int(std::ceil(childHeight(pw))));
}

// Uses the target width rather than the animated one, so layout gets the height the child will
// have once the slide ends.
int FoldFloat::heightForWidth(int) const { return int(std::ceil(childHeight(w.target()))); }

void FoldFloat::retarget()
{
    // The pane: the window, or the part left of a fold in use.
    double pane = window()->width();
    // With no fold in use, the pane is the whole window width.
    if (foldInUse(this))
        if (auto fold = verticalFold(this))
            pane = fold->first;
    const auto [nx, nw] = place(pane, maxWidth, margin);
    // The first placement jumps without animating; later placements slide.
    if (!placed) {
        placed = true;
        x.jump(nx);
        w.jump(nw);
    } else {
        x.set(nx);
        w.set(nw);
    }
    placeChild();
}

void FoldFloat::placeChild()
{
    if (content)
        content->setGeometry(childRect().toRect());
}

void FoldFloat::resizeEvent(QResizeEvent *) { retarget(); }

bool FoldFloat::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        // Show events and reparenting can change the top-level window, so the filter moves to the
        // new window. A FoldFloat that is itself the window installs no filter on itself.
        if (watchedWindow != window()) {
            if (watchedWindow)
                watchedWindow->removeEventFilter(this);
            watchedWindow = window();
            if (watchedWindow != this)
                watchedWindow->installEventFilter(this);
        }
        retarget();
        break;
    case QEvent::LayoutRequest:
        // A change in the child's layout may change its height, so the size hint is refreshed and
        // the child is placed again.
        updateGeometry();
        placeChild();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

bool FoldFloat::eventFilter(QObject *watched, QEvent *e)
{
    // The window's resizes drive retargeting even when this widget's own size stays the same.
    if (watched == watchedWindow && e->type() == QEvent::Resize)
        retarget();
    return QWidget::eventFilter(watched, e);
}

StripAccessory::StripAccessory(QWidget *child, QWidget *parent) : QWidget(parent)
{
    if (child) {
        child->setParent(this);
        child->hide();
    }
    // A fixed zero size, hidden, with a hidden child, so it takes no room in any layout.
    setFixedSize(0, 0);
    hide();
}

} // namespace ovrin
