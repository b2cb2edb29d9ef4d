#pragma once

#include "kit/control_keys.h"
#include "kit/motion/motion.h"

#include <QFuture>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

namespace ovrin {

class FoldFloat;

// A modal sheet rising from the bottom of the window over a barrier. The
// sheet is as tall as its content needs, up to the window, at most 480 wide;
// a tap on the barrier or Escape dismisses it with an empty result.
class PhoneSheet : public QWidget
{
public:
    // The sheet's result; the sheet closes and deletes itself.
    void close(const QVariant &result = {});
    QFuture<QVariant> result() const;
    QWidget *content() const;
    FoldFloat *floatWidget() const { return floating; }
    bool isClosing() const { return closing; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend QFuture<QVariant> showPhoneSheet(QWidget *, std::function<QWidget *(PhoneSheet &)>);
    explicit PhoneSheet(QWidget *window);
    void build(QWidget *child);
    void place();

    struct State;
    std::shared_ptr<State> state;
    FoldFloat *floating = nullptr;
    Motion rise;
    bool closing = false;
    FocusReturn opener; // takes the focus back on closing
};

// Opens the sheet over context's window; builder makes its content. The
// future ends with the value passed to PhoneSheet::close.
QFuture<QVariant> showPhoneSheet(QWidget *context, std::function<QWidget *(PhoneSheet &)> builder);

} // namespace ovrin
