#pragma once

#include "kit/pictures/sticker.h"
#include "kit/theme.h"

#include <QDate>

namespace ovrin {

class Clock;

// A tilted calendar page: month strip, day of the month, weekday. The strip
// takes `highlight` on today's date.
class DateSticker : public Sticker
{
public:
    DateSticker(const QDate &date, double tilt, const QColor &highlight, QWidget *parent = nullptr);
    void setDate(const QDate &date);
    void setHighlight(const QColor &c);
    // Where "today" comes from; the system clock unless set.
    void setClock(const Clock *clock);
    const QDate &date() const { return day; }
    QColor stripFill() const;
    QColor stripText() const;

protected:
    bool event(QEvent *) override;

private:
    class Page;
    Page *page;
    QDate day;
    QColor highlight;
    const Clock *clock;
};

} // namespace ovrin
