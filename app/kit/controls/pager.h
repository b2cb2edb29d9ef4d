#pragma once

#include "kit/controls/press.h"

#include <QWidget>
#include <functional>

namespace ovrin {

class TextLabel;

// A white big key around a bold 18-pixel `chevron`, for stepping back or on.
Press *stepButton(const QString &chevron, std::function<void()> onTap);

// Previous, Today and Next for a page that steps by `unit` ("day", "week",
// "month", "year" or "twelveWeeks").
class Pager : public QWidget
{
public:
    Pager(const QString &unit, std::function<void()> onPrevious, std::function<void()> onToday,
          std::function<void()> onNext, QWidget *parent = nullptr);
    Press *previousButton() const { return previous; }
    Press *todayButton() const { return today; }
    Press *nextButton() const { return next; }

protected:
    void changeEvent(QEvent *) override;

private:
    void retranslate();
    QString unit;
    Press *previous;
    Press *today;
    Press *next;
    TextLabel *todayText;
};

} // namespace ovrin
