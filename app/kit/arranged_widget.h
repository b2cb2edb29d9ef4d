#pragma once

#include <QWidget>

namespace ovrin {

// A widget that places its own children. One `arrange` both measures (apply
// false) and places (apply true), so the height a parent is told and the
// places the children get cannot drift apart. A child that changes its size
// posts a layout request, which tells the parent and places them anew.
class ArrangedWidget : public QWidget
{
public:
    // Height follows width; `vertical` is how the parent may stretch it.
    explicit ArrangedWidget(QSizePolicy::Policy vertical = QSizePolicy::Preferred, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    // The height the children take at `width`; with `apply` they are put there.
    virtual double arrange(int width, bool apply) const = 0;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *e) override;
};

} // namespace ovrin
