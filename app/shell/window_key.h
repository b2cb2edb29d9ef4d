#pragma once

#include "kit/controls/clickable.h"
#include "shell/caption_bar.h"

namespace ovrin {

// One of the caption bar's window keys in the light scheme: a soft grey wash
// under the pointer, darker while pressed, and red under close.
class WindowKey : public Clickable
{
public:
    using Kind = CaptionBar::Button;

    WindowKey(Kind kind, std::function<void()> onTap, QWidget *parent = nullptr);
    // The maximise key shows restore while the window is maximised.
    void setMaximized(bool on);

protected:
    void paintEvent(QPaintEvent *) override;
    // A second click is not a second tap.
    void mouseDoubleClickEvent(QMouseEvent *) override {}
    bool event(QEvent *e) override;

private:
    void rename();

    Kind kind;
    bool maximized = false;
};

} // namespace ovrin
