#pragma once

// The two-day training comparison: a modal over the window, or a bottom
// sheet in compact windows. It reads both days and changes nothing.

#include <QDate>
#include <QWidget>
#include <functional>

namespace ovrin {

class Store;

// The comparison's content for the two days, earlier one first.
class CompareView : public QWidget
{
public:
    CompareView(Store &store, const QDate &earlier, const QDate &later, bool compact, std::function<void()> onClose,
                QWidget *parent = nullptr);
    QDate earlier() const { return first; }
    QDate later() const { return second; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QDate first;
    QDate second;
    QWidget *column;
};

// Opens the comparison of a and b (in either order); closed runs once it has closed.
void showCompare(QWidget *context, Store &store, const QDate &a, const QDate &b, std::function<void()> closed);

} // namespace ovrin
