/*
 * Lays out a body and a side card that it reparents: side by side once the width reaches rowAt,
 * stacked otherwise.
 */
#include "pages/training/page_column.h"

#include <algorithm>

namespace ovrin {

BodyAndSide::BodyAndSide(QWidget *b, QWidget *s, double r, double sw, double g, double bl, QWidget *parent)
    : ArrangedWidget(QSizePolicy::Preferred, parent), body(b), side(s), rowAt(r), sideWidth(sw), gapPx(g), below(bl)
{
    body->setParent(this);
    side->setParent(this);
}

QSize BodyAndSide::sizeHint() const
{
    // Asks for rowAt as its width, so the preferred layout is the row.
    return QSize(int(rowAt), heightForWidth(int(rowAt)));
}

double BodyAndSide::arrange(int width, bool apply) const
{
    // With apply false it only measures. Example: rowAt 800, side 300, gap 20 and width 900 give a
    // 580 px body and the side at x 600.
    if (width >= rowAt) {
        const int bw = int(width - sideWidth - gapPx);
        const int bh = heightAt(body, bw), sh = heightAt(side, int(sideWidth));
        if (apply) {
            body->setGeometry(0, 0, bw, bh);
            side->setGeometry(int(width - sideWidth), 0, int(sideWidth), sh);
        }
        return std::max(bh, sh);
    }
    const int bh = heightAt(body, width), sh = heightAt(side, width);
    if (apply) {
        body->setGeometry(0, 0, width, bh);
        side->setGeometry(0, int(bh + below), width, sh);
    }
    return bh + below + sh;
}

} // namespace ovrin
