#pragma once

#include "kit/arranged_widget.h"

#include <QWidget>
#include <vector>

namespace ovrin {

// A widget's height at a width: for that width when it has one, else its
// hint; nothing for a hidden widget.
int heightAt(const QWidget *w, int width);

// Children one under another, each as wide as the column and as tall as it
// asks for that width; `left` keeps a child at its own width.
class Column : public ArrangedWidget
{
public:
    explicit Column(QWidget *parent = nullptr);
    void add(QWidget *w, bool left = false);
    void gap(double px);
    QSize sizeHint() const override;

private:
    struct Entry
    {
        QWidget *widget;
        double gap;
        bool left;
    };
    double arrange(int width, bool apply) const override;
    std::vector<Entry> items;
};

} // namespace ovrin
