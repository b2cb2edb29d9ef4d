#pragma once

#include "planner/year/year_model.h"

#include <QWidget>

namespace ovrin {

// How much of the year has gone by: a striped ink fill in a white bar.
// The bar is 240 wide and gives way when its row is narrower.
class YearBar : public QWidget
{
public:
    explicit YearBar(double fraction, QWidget *parent = nullptr);
    double fraction() const { return part; }
    QSize sizeHint() const override { return {240, 12}; }
    QSize minimumSizeHint() const override { return {24, 12}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double part;
};

class WrapRow;

// The dots of a layer with what they mean, then how to open a day.
WrapRow *makeYearLegend(Layer layer);

} // namespace ovrin
