#pragma once

#include "kit/arranged_widget.h"

#include <QPointer>
#include <QWidget>
#include <vector>

namespace ovrin {

class DateSticker;

// A page's head: an optional calendar sticker, then the title with its rows;
// the actions sit beside the title when its column is at least 520 wide, else
// below the rows.
class PageHeader : public ArrangedWidget
{
public:
    PageHeader(DateSticker *sticker, QWidget *title, std::vector<QWidget *> rows, std::vector<QWidget *> actions,
               QWidget *parent = nullptr);

    static constexpr double wideAt = 520;
    // Whether the title column of a header `width` wide is wide.
    bool wideFor(double width) const;
    bool isWide() const { return wideFor(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    double arrange(int width, bool apply) const override;
    double columnWidth(double width) const;
    QSizeF actionsSize() const;

    QPointer<DateSticker> sticker;
    QPointer<QWidget> title;
    std::vector<QPointer<QWidget>> rows;
    std::vector<QPointer<QWidget>> actions;
};

} // namespace ovrin
