#pragma once

#include <QColor>
#include <QWidget>
#include <array>

namespace ovrin {

class WindowKey;

// The window's own caption bar, 32 high: a drag area over the free width, then
// minimise, maximise (restore while maximised) and close in the light scheme.
// Dragging moves the window; a double click maximises or restores it.
class CaptionBar : public QWidget
{
public:
    static constexpr int height = 32;
    static constexpr int buttonWidth = 46;
    enum class Button { minimize, maximize, close };

    explicit CaptionBar(QWidget *parent = nullptr);

    void setFill(const QColor &c);
    const QColor &fill() const { return fillColor; }
    // Asks the window again whether it is maximised (after window events).
    void refreshMaximized();
    bool maximized() const { return isMax; }
    QRect buttonRect(Button b) const;
    QWidget *button(Button b) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;

private:
    void toggleMaximized();

    QColor fillColor;
    bool isMax = false;
    std::array<WindowKey *, 3> keys{};
};

} // namespace ovrin
