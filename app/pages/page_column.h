#pragma once

// Layout helpers of the training page: children one under another, and a body
// with a fixed-width side card beside it or below it.

#include <QWidget>
#include <vector>

namespace ovrin {

int heightAt(const QWidget *w, int width);

// Children one under another, each as wide as the column and as tall as it
// asks for that width; `left` keeps a child at its own width.
class Column : public QWidget
{
public:
    explicit Column(QWidget *parent = nullptr);
    void add(QWidget *w, bool left = false);
    void gap(double px);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *e) override;

private:
    struct Entry
    {
        QWidget *widget;
        double gap;
        bool left;
    };
    double arrange(int width, bool apply) const;
    std::vector<Entry> items;
};

// The body filling a row with the side card `sideWidth` to its right, or,
// narrower than `rowAt`, the side card `below` px under the body.
class BodyAndSide : public QWidget
{
public:
    BodyAndSide(QWidget *body, QWidget *side, double rowAt, double sideWidth, double gap, double below,
                QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *e) override;

private:
    double arrange(int width, bool apply) const;
    QWidget *body;
    QWidget *side;
    double rowAt, sideWidth, gapPx, below;
};

} // namespace ovrin
