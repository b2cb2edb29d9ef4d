/*
 * Feeds Qt's height-for-width query, resizes and children's layout requests into the one arrange
 * pass: measuring for the query and placing for the rest.
 */
#include "kit/arranged_widget.h"

#include <QEvent>
#include <cmath>

namespace ovrin {

ArrangedWidget::ArrangedWidget(QSizePolicy::Policy vertical, QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, vertical);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ArrangedWidget::heightForWidth(int width) const
{
    // Rounds up so a fractional height never clips the last child.
    return int(std::ceil(arrange(width, false)));
}

void ArrangedWidget::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

bool ArrangedWidget::event(QEvent *e)
{
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(e);
}

} // namespace ovrin
