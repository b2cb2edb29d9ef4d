#pragma once

#include "kit/layer.h"

#include <QDate>
#include <QFuture>
#include <QWidget>

namespace ovrin {

class DayParseCache;
class MonthGrid;
class Nav;
class PhoneSheet;
class Press;
class Store;
class TextLabel;

// The sheet's content: a month with arrows that page through months without
// touching Nav, the grid of that month with the layer's chips, and Today.
// Picking a day sets Nav's date and closes the sheet.
class DayPicker : public QWidget
{
public:
    DayPicker(Store &store, Nav &nav, Layer layer, int kcalGoal, PhoneSheet *sheet, DayParseCache *cache = nullptr,
              QWidget *parent = nullptr);
    const QDate &month() const { return shown; }
    Layer chipLayer() const { return layer; }
    void step(int step);
    void pick(const QDate &date);

    MonthGrid *grid() const { return monthGrid; }
    Press *previousButton() const { return previous; }
    Press *nextButton() const { return next; }
    Press *todayButton() const { return today; }
    TextLabel *title() const { return titleLabel; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void showMonth();

    Nav &nav;
    Layer layer;
    int kcalGoal;
    PhoneSheet *sheet;
    QDate shown;
    MonthGrid *monthGrid;
    Press *previous;
    Press *next;
    Press *today;
    TextLabel *titleLabel;
};

// Opens the day picker over context's window, starting at Nav's month. The
// future ends when the sheet has closed, picked or dismissed.
QFuture<void> showDayPicker(QWidget *context, int kcalGoal, Layer layer, Nav &nav, Store &store,
                            DayParseCache *cache = nullptr);

} // namespace ovrin
