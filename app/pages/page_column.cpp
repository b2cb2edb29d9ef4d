/*
 * Places body and side by hand, without a layout. arrange works out both geometries for a width
 * and either applies them or only returns the height, so heightForWidth and resizeEvent follow one
 * rule. At rowAt or wider, the side card sits at the right edge and the body takes the rest less
 * the gap; narrower, the two stack with below px between them.
 */
#include "pages/page_column.h"

#include <QEvent>
#include <cmath>

namespace ovrin {

BodyAndSide::BodyAndSide(QWidget *b, QWidget *s, double r, double sw, double g, double bl, QWidget *parent)
    : QWidget(parent), body(b), side(s), rowAt(r), sideWidth(sw), gapPx(g), below(bl)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    body->setParent(this);
    side->setParent(this);
}

QSize BodyAndSide::sizeHint() const
{
    return QSize(int(rowAt), heightForWidth(int(rowAt)));
}

int BodyAndSide::heightForWidth(int width) const
{
    return int(std::ceil(arrange(width, false)));
}

void BodyAndSide::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

bool BodyAndSide::event(QEvent *e)
{
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(e);
}

double BodyAndSide::arrange(int width, bool apply) const
{
    if (width >= rowAt) {
        // For example, a width of 900, a side of 280 and a gap of 24 leave the body 596 wide.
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
