#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace ovrin {

// Keeps one child at its own size and tells its owner when that child's
// layout asks for another size, so the owner can grow or shrink with it
// rather than clip it.
class Holder : public QWidget
{
public:
    explicit Holder(std::function<void()> onLayoutRequest, QWidget *parent = nullptr);

    // Holds and shows fresh (or nothing) in the place of the child held
    // before, which goes as dropChild() drops it.
    void replace(QWidget *fresh);
    QWidget *current() const { return child; }

protected:
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *e) override;

private:
    QPointer<QWidget> child;
    std::function<void()> layoutRequested;
};

// Hides a child that a new one replaces and deletes it later. A child's
// destruction marks its area to be painted again: taken out of its parent
// first, its deferred deletion does not have the parent painted a second
// time just after the new child was.
void dropChild(QWidget *old);

} // namespace ovrin
