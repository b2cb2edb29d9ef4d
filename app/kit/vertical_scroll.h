#pragma once

#include <QScrollArea>

namespace ovrin {

// Scrolls its content up and down only: the content always takes the
// viewport's width (so wrapped text wraps there) and its height for that
// width. Transparent; the page shows through. With a height cap its hint is
// the content's height up to the cap.
class VerticalScroll : public QScrollArea
{
public:
    explicit VerticalScroll(QWidget *content, int maxHeight = QWIDGETSIZE_MAX, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    int contentHeight(int width) const;
    void fit();
    int cap;
};

// Gives the view's vertical scroll bar the app's look: a thin rounded handle
// on no track, without arrow keys, in place of the platform's own bar.
void useInkScrollBar(QAbstractScrollArea *area);

// The nearest scrolling view whose content holds `w`; none outside one.
QScrollArea *scrollerOf(const QWidget *w);

} // namespace ovrin
