#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace ovrin {

// The small toolbar over selected rows: one text button per action. It sits
// on the window's content, above `top` (global) when there is room and
// below `bottom` otherwise. A press anywhere outside it and outside `keep`
// runs `outside`.
class OutlineMenu : public QWidget
{
public:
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

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    int actionAt(const QPoint &p) const;
    void trigger(int i);

    std::vector<Action> items;
    std::function<void()> outside;
    QPointer<QWidget> keep;
    int hover = -1;
    int down = -1;
};

} // namespace ovrin
