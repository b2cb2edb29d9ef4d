#pragma once

#include "kit/motion/motion.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <utility>

namespace ovrin {

// Layout helpers that keep sheets and headers clear of folds, hinges and
// display cut-outs. The desktop reports none of them, so most pass through.

QWidget *besideStatus(QWidget *context, QWidget *header);
QWidget *statusCorner(QWidget *context);
QWidget *sideStrip(QWidget *context);
bool foldInUse(QWidget *context);
// The left and right edges of a vertical fold, if there is one.
std::optional<std::pair<double, double>> verticalFold(QWidget *context);

// The width layouts inside `w` should treat as the screen's: the nearest
// FoldFloat's float width, else the window's width.
double screenWidth(const QWidget *w);
// A window narrower than 600 is compact (600 itself is not).
bool compact(double width);
bool compact(const QWidget *w);

// Floats its child horizontally centred in its pane, at most maxWidth wide
// and `margin` clear of the sides, sliding with a slight overshoot when the
// pane changes. The child is placed at the bottom; with fullHeight it fills
// the height, otherwise it is as tall as it wants to be.
class FoldFloat : public QWidget
{
public:
    FoldFloat(double maxWidth, double margin, bool fullHeight, QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return content; }
    // The float's target place (x, w) for a pane of width p.
    static std::pair<double, double> place(double pane, double maxWidth, double margin);
    // The float's current left offset and width.
    double floatX() const { return x.value(); }
    double floatWidth() const { return w.value(); }
    // The child's place in this widget.
    QRectF childRect() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void retarget();
    void placeChild();
    double childHeight(double width) const;

    double maxWidth;
    double margin;
    bool fullHeight;
    QPointer<QWidget> content;
    QPointer<QWidget> watchedWindow;
    Animated<double> x;
    Animated<double> w;
    bool placed = false;
};

// Takes no space and shows nothing; its child is not shown anywhere.
class StripAccessory : public QWidget
{
public:
    explicit StripAccessory(QWidget *child, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(0, 0); }
};

} // namespace ovrin
