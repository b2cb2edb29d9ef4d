#pragma once

// The card that sets this week's training against last week's: fourteen day
// cells, the compare key of compact windows and the progress note.

#include "kit/arranged_widget.h"
#include "kit/controls/clickable.h"
#include "pages/training/training_week.h"

#include <QDate>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace ovrin {

class Store;

// One day of the grid; the fill tells what the day holds.
class VsCell : public Clickable
{
public:
    VsCell(const DayCell &cell, bool compact, bool selected, const QString &label, std::function<void()> onTap,
           QWidget *parent = nullptr);
    const DayCell &cell() const { return value; }
    bool selected() const { return isSelected; }
    QSize sizeHint() const override { return QSize(30, compact ? 26 : 30); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    DayCell value;
    bool compact;
    bool isSelected;
};

class WeekStrip : public ArrangedWidget
{
public:
    struct Parts
    {
        QDate date;                      // the page's day
        std::optional<QString> note;     // the progress note
        bool compact = false;
        bool comparing = false;
        std::optional<QDate> first;      // compare mode's pick
        std::function<void(const QDate &)> onCell;
        std::function<void()> onToggleCompare;
    };
    WeekStrip(Store &store, Parts parts, QWidget *parent = nullptr);
    VsCell *cell(const QDate &date) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double arrange(int width, bool apply) const override;
    Parts parts;
    QDate monday;
    std::vector<std::pair<QDate, VsCell *>> cells;
    QWidget *title;
    QWidget *compareKey = nullptr;
    QWidget *lastLabel;
    QWidget *thisLabel;
    std::vector<QWidget *> letters;
    QWidget *footer = nullptr;
};

} // namespace ovrin
