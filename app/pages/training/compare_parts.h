#pragma once

// Painted pieces of the comparison: pills, a flowing row, the day cards.

#include "kit/arranged_widget.h"
#include "kit/text/text_style.h"

#include <QColor>
#include <QWidget>
#include <vector>

namespace ovrin {

// A rounded pill of text: chips, deltas, bubbles and extent pills.
class Pill : public QWidget
{
public:
    Pill(const QString &text, const TextStyle &style, const QColor &fill, double radius, double border = 0,
         QSize minimum = {}, QWidget *parent = nullptr);
    const QString &text() const { return label; }
    const QColor &fill() const { return colour; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString label;
    TextStyle style;
    QColor colour;
    double radius;
    double border;
    QSize minimum;
};

// Children in runs, left- or right-aligned.
class Flow : public ArrangedWidget
{
public:
    Flow(double spacing, double runSpacing, Qt::Alignment align = Qt::AlignLeft, QWidget *parent = nullptr);
    void add(QWidget *w);
    const std::vector<QWidget *> &items() const { return children; }
    QSize sizeHint() const override;

private:
    double arrange(int width, bool apply) const override;
    double spacing;
    double runSpacing;
    Qt::Alignment align;
    std::vector<QWidget *> children;
};

// The two day cards, tilted apart, with the round badge between them.
class DayPair : public QWidget
{
public:
    struct Day
    {
        QString title;
        QString date;
        QString weekday;
        QString minutes; // empty when none
    };
    DayPair(Day earlier, Day later, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(400, 118); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return 118; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Day a;
    Day b;
};

} // namespace ovrin
