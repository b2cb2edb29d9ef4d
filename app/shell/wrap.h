#pragma once

#include <QWidget>
#include <vector>

namespace ovrin {

// Lays its children out left to right, starting a new run when the next
// one does not fit; each child keeps its own size.
class Wrap : public QWidget
{
public:
    Wrap(double spacing, double runSpacing, QWidget *parent = nullptr);
    void addWidget(QWidget *w);
    void clear();
    const std::vector<QWidget *> &items() const { return children; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;

private:
    double arrange(double width, bool apply) const;
    double spacing;
    double runSpacing;
    std::vector<QWidget *> children;
};

} // namespace ovrin
