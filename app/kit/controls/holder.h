#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace ovrin {

// Keeps one child at its own size and tells its owner when that child's
// layout asks for another size, so the owner can grow or shrink with it
// rather than clip it. The child it held before is left to the caller.
class Holder : public QWidget
{
public:
    explicit Holder(std::function<void()> onLayoutRequest, QWidget *parent = nullptr);

    void hold(QWidget *w);
    QWidget *current() const { return child; }

protected:
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *e) override;

private:
    QPointer<QWidget> child;
    std::function<void()> layoutRequested;
};

} // namespace ovrin
