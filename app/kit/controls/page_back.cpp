#include "kit/controls/page_back.h"

#include "kit/pictures/svg_icon.h"

namespace ovrin {

PageBack::PageBack(const QString &label, std::function<void()> onTap, QWidget *parent)
    : Press(new StrokeIcon(icons::chevronLeft, 20, 3, palette::ink), std::move(onTap), parent)
{
    setFill(palette::white);
    setRadius(20);
    setDepth(2);
    setLift(1);
    setDropColor(palette::ink);
    setBoxHeight(40);
    // 44 wide: a 40-wide content area inside the outline.
    setPadding(QMarginsF(10, 0, 10, 0));
    setAccessibleName(label);
}

} // namespace ovrin
