#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

namespace ovrin {

class WindowKey;

// The window's own caption bar, 32 high: a drag area over the free width, then
// minimise, maximise (restore while maximised) and close in the light scheme.
// Dragging moves the window; a double click maximises or restores it.
// The bar keeps itself above its siblings, also those added or raised later:
// the pages lay their sheets and editors over the whole window, and the
// window's keys must stay within reach above them.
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
    // Where the app's shortcuts pressed on the bar's keys go: the bar lies
    // outside what hears them.
    void setKeysTo(std::function<QWidget *()> target) { keysTo = std::move(target); }

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;

private:
    void toggleMaximized();
    void watchSiblings();
    void stayOnTop();

    QColor fillColor;
    std::function<QWidget *()> keysTo;
    bool isMax = false;
    std::array<WindowKey *, 3> keys{};
    QPointer<QWidget> watched; // the parent whose children the bar stays above
};

} // namespace ovrin
