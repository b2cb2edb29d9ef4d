#pragma once

#include "journal/rows/model.h"

#include <QWidget>
#include <functional>

namespace ovrin {

class Clock;
class DateSticker;
class DiffPill;
class Pager;
class PageHeader;
class TextLabel;
class Ticks;

// The week's ticks, shrunk (never grown) to the width they are given.
class FitTicks : public QWidget
{
public:
    explicit FitTicks(QWidget *parent = nullptr);
    ~FitTicks() override;
    void set(int count, int current);
    const Ticks &ticks() const { return *inner; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Ticks *inner;
};

// What both headers show of the week.
struct WeekHeading
{
    QDate date;  // Nav.date
    QDate today;
    WeekId week;
    int done = 0;
    int vsLastWeek = 0;
};

// The wide header: date sticker, range, week number, done count against last
// week, and the pager.
class WeekHeader : public QWidget
{
public:
    struct Actions
    {
        std::function<void()> previous;
        std::function<void()> today;
        std::function<void()> next;
    };
    WeekHeader(const Actions &actions, const Clock &clock, QWidget *parent = nullptr);
    void show(const WeekHeading &heading);
    const WeekHeading &heading() const { return shown; }
    DiffPill *diffPill() const { return diff; }
    Pager *pager() const { return steps; }
    QString numberLine() const;

protected:
    void changeEvent(QEvent *) override;

private:
    void retext();
    WeekHeading shown;
    DateSticker *sticker;
    TextLabel *title;
    FitTicks *ticks;
    TextLabel *number;
    TextLabel *doneCount;
    DiffPill *diff;
    Pager *steps;
    PageHeader *header;
};

// The compact header: the range as a title that will open the day picker,
// the ticks, and one line with the week number and the signed difference.
class CompactWeekHeader : public QWidget
{
public:
    explicit CompactWeekHeader(std::function<void()> onTitle, QWidget *parent = nullptr);
    void show(const WeekHeading &heading);
    QString numberLine() const;
    QString vsLine() const;
    QColor vsColor() const;
    QWidget *titleButton() const { return titleBox; }

protected:
    void changeEvent(QEvent *) override;

private:
    void retext();
    WeekHeading shown;
    QWidget *titleBox;
    TextLabel *title;
    FitTicks *ticks;
    TextLabel *number;
    TextLabel *vs;
};

} // namespace ovrin
