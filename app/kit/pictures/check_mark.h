#pragma once

#include <QWidget>

namespace ovrin {

// The white tick drawn in checked boxes; the picture depends on its size only.
class CheckMark : public QWidget
{
public:
    explicit CheckMark(double size = 24, QWidget *parent = nullptr);
    void setMarkSize(double size);
    double markSize() const { return side; }
    QSize sizeHint() const override;
    static void paint(QPainter &p, const QRectF &square);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double side;
};

} // namespace ovrin
