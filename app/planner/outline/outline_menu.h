#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace ovrin {

class OutlineMenuButton;

// The small toolbar over selected rows: one text button per action. It sits
// on the window's content, above `top` (global) when there is room and
// below `bottom` otherwise. A press anywhere outside it and outside `keep`
// runs `outside`.
class OutlineMenu : public QWidget
{
public:
    static constexpr double radius = 10;

    struct Action
    {
        QString label;
        std::function<void()> run;
    };

    OutlineMenu(QWidget *window, std::vector<Action> actions, std::function<void()> outside, QWidget *keep);
    ~OutlineMenu() override;

    void anchor(const QPoint &top, const QPoint &bottom);
    const std::vector<Action> &actions() const { return items; }
    // The button of action `i`, in the menu's coordinates.
    QRect buttonRect(int i) const;
    OutlineMenuButton *button(int i) const { return buttons[i]; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    // Touch taps the action under the finger; the buttons take the mouse.
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    int actionAt(const QPoint &p) const;
    void trigger(int i);

    std::vector<Action> items;
    std::vector<OutlineMenuButton *> buttons;
    std::function<void()> outside;
    QPointer<QWidget> keep;
    int down = -1; // the action a touch went down on
};

} // namespace ovrin
