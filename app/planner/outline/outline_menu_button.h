#pragma once

#include "kit/controls/clickable.h"
#include "kit/text/text_style.h"

namespace ovrin {

// One text button of the row menu: lit under the pointer and more while
// pressed, clipped to the menu's rounded bar, with a divider on its left
// unless it is the first.
class OutlineMenuButton : public Clickable
{
public:
    OutlineMenuButton(const QString &label, bool divider, std::function<void()> onTap, QWidget *menu);

    static TextStyle labelStyle();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString label;
    bool divider;
};

} // namespace ovrin
