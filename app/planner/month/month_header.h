#pragma once

#include "kit/text/text_style.h"
#include "planner/month/month_model.h"

#include <QWidget>

namespace ovrin {

class Nav;
class Press;

// The month's title with the year in a lighter colour, scaled down to fit.
class MonthTitle : public QWidget
{
public:
    MonthTitle(const TitleRuns &runs, const TextStyle &style, QWidget *parent = nullptr);
    const TitleRuns &runs() const { return parts; }
    void setRuns(const TitleRuns &runs);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TitleRuns parts;
    TextStyle style;
};

// The month's days as ticks: today's tall and orange, those before it ink,
// the rest pale. Scaled down when the row is too narrow.
class WideTicks : public QWidget
{
public:
    WideTicks(int count, int current, QWidget *parent = nullptr);
    int count() const { return total; }
    int current() const { return now; }
    void set(int count, int current);
    // Tick i (1-based) at natural size.
    QRectF tickRect(int i) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int total;
    int now;
};

// The compact header's button to the trends page.
Press *trendsButton(Nav &nav, bool inStrip);

} // namespace ovrin
