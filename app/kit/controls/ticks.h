#pragma once

#include <QWidget>

namespace ovrin {

// A row of small ticks numbered 1 … count: the current one a tall orange bar,
// those before it ink, those after it pale.
class Ticks : public QWidget
{
public:
    Ticks(int count, int current, QWidget *parent = nullptr);
    void setCount(int count);
    void setCurrent(int current);
    int count() const { return total; }
    int current() const { return now; }
    QSize sizeHint() const override;
    // The rectangle of tick number n (1-based) in widget coordinates.
    QRectF tickRect(int n) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int total;
    int now;
};

} // namespace ovrin
