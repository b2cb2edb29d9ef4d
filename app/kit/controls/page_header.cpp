/*
 * Lays out a page header by hand: an optional sticker on the left, and to its right a column
 * holding the title and then the rows. The actions sit beside the title when the column is wide,
 * or below the rows otherwise. arrange computes the total height and, when apply is set, also
 * places each child; sizeHint calls it at a fixed width of 720 without placing anything. Children
 * are held by QPointer, so any that have been deleted are skipped.
 */
#include "kit/controls/page_header.h"

#include "kit/pictures/date_sticker.h"

#include <cmath>

namespace ovrin {

namespace {
constexpr double stickerGap = 22, actionGap = 10, titleActionsGap = 16, rowsGap = 12, rowGap = 8, actionsBelowGap = 14;

// The height of `w` laid out at `width`: heightForWidth when the widget supports it, otherwise its
// hinted height.
double heightAt(const QWidget *w, double width)
{
    if (w->hasHeightForWidth())
        return w->heightForWidth(int(width));
    return w->sizeHint().height();
}
} // namespace

// Not a fixed height: a layout would cap the header at its hint's height,
// measured at the hint's width, and a narrow header, whose actions go below
// the rows, is taller than that.
PageHeader::PageHeader(DateSticker *s, QWidget *t, std::vector<QWidget *> r, std::vector<QWidget *> a, QWidget *parent)
    : ArrangedWidget(QSizePolicy::Preferred, parent), sticker(s), title(t)
{
    for (QWidget *w : r)
        rows.emplace_back(w);
    for (QWidget *w : a)
        actions.emplace_back(w);
    for (QWidget *w : std::initializer_list<QWidget *>{s, t})
        if (w)
            w->setParent(this);
    for (QWidget *w : r)
        w->setParent(this);
    for (QWidget *w : a)
        w->setParent(this);
}

double PageHeader::columnWidth(double width) const
{
    if (!sticker)
        return width;
    // The sticker's widget reaches beyond its card; the gap is counted from the card.
    const double sw = sticker->sizeHint().width();
    // Example: a 100-wide sticker hint with a right bleed of 6, in a header 720 wide, leaves 720 -
    // 100 - (22 - 6) = 604 for the column.
    return width - sw - (stickerGap - sticker->bleed().right());
}

bool PageHeader::wideFor(double width) const { return columnWidth(width) >= wideAt; }

QSizeF PageHeader::actionsSize() const
{
    double w = 0, h = 0;
    int n = 0;
    for (const auto &a : actions)
        if (a) {
            const QSize s = a->sizeHint();
            // The gap is added only between actions, so two 40-wide actions give a width of 90.
            w += s.width() + (n++ ? actionGap : 0);
            h = std::max<double>(h, s.height());
        }
    return QSizeF(w, h);
}

double PageHeader::arrange(int width, bool apply) const
{
    // The clamp at zero keeps a header narrower than the sticker from giving the column a negative
    // width; cx is the column's left edge.
    const double cw = std::max(0.0, columnWidth(width));
    const double cx = width - cw;
    const bool wide = cw >= wideAt;
    const bool hasActions = std::any_of(actions.begin(), actions.end(), [](const auto &a) { return bool(a); });
    const QSizeF as = actionsSize();

    auto placeActions = [&](double x, double y, double rowH) {
        for (const auto &a : actions)
            if (a) {
                const QSize s = a->sizeHint();
                a->setGeometry(QRectF(x, y + (rowH - s.height()) / 2, s.width(), s.height()).toRect());
                x += s.width() + actionGap;
            }
    };

    double y = 0;
    if (wide && hasActions) {
        // In a wide row the title gets the width the actions and their gap leave. The row is as
        // tall as the taller of the two, and each is centred in it.
        const double tw = std::max(0.0, cw - titleActionsGap - as.width());
        const double th = title ? heightAt(title, tw) : 0;
        const double rowH = std::max(th, as.height());
        if (apply) {
            if (title)
                title->setGeometry(QRectF(cx, (rowH - th) / 2, tw, th).toRect());
            placeActions(cx + tw + titleActionsGap, 0, rowH);
        }
        y = rowH;
    } else {
        const double th = title ? heightAt(title, cw) : 0;
        if (apply && title)
            title->setGeometry(QRectF(cx, 0, cw, th).toRect());
        y = th;
    }
    bool first = true;
    for (const auto &r : rows) {
        if (!r)
            continue;
        // The first row sits rowsGap below the title, and each later row sits rowGap below the one
        // before.
        y += first ? rowsGap : rowGap;
        first = false;
        const double rh = heightAt(r, cw);
        if (apply)
            r->setGeometry(QRectF(cx, y, cw, rh).toRect());
        y += rh;
    }
    if (!wide && hasActions) {
        y += actionsBelowGap;
        if (apply)
            placeActions(cx, y, as.height());
        y += as.height();
    }
    double total = y;
    if (sticker) {
        const double sh = sticker->sizeHint().height();
        total = std::max(total, sh);
        if (apply) {
            sticker->setGeometry(QRectF(0, (total - sh) / 2, sticker->sizeHint().width(), sh).toRect());
            // The column is centred against the sticker when the sticker is taller.
            const double shift = (total - y) / 2;
            if (shift > 0) {
                // Moves every direct child except the sticker, which shifts the title, rows and
                // actions placed above down together.
                for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                    if (w != sticker)
                        w->move(w->x(), w->y() + int(std::round(shift)));
            }
        }
    }
    return std::ceil(total);
}

QSize PageHeader::sizeHint() const
{
    const double w = 720;
    return QSize(int(w), int(arrange(w, false)));
}

QSize PageHeader::minimumSizeHint() const { return QSize(0, 0); }

} // namespace ovrin
