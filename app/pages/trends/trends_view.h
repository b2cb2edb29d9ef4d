#pragma once

#include "planner/content_page.h"

#include <QPointer>

namespace ovrin {

class DoneBars;
class FoodWeeks;
class Pager;
class TextLabel;
class Topics;
class TrainingWeeks;
class TrendCard;
class TrendColumn;

// Twelve weeks of the journal at a glance, ending with the week of the date
// Nav shows. It keeps nothing of the journal: every build reads the twelve
// weeks afresh. The cards outlive builds so that their bars move to new
// figures; builds run once the event that asked for them is done, so a tap
// never deletes the widget it is delivered to.
class TrendsView : public ContentPage
{
public:
    explicit TrendsView(ShellContext &context, QWidget *parent = nullptr);

    bool isCompact() const { return compactLayout; }
    TextLabel *subtitle() const { return subtitleLabel; }
    Pager *pager() const { return weekPager; }
    QWidget *backButton() const { return back; }
    DoneBars *done() const { return doneBars; }
    TrainingWeeks *training() const { return trainingWeeks; }
    FoodWeeks *food() const { return foodWeeks; }
    Topics *topics() const { return topicsCard; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void build() override;
    QWidget *makeHeader(const QString &subtitleText);

    ShellContext &context;
    TrendColumn *column;
    QWidget *header = nullptr;
    TrendCard *cards[4] = {};
    DoneBars *doneBars;
    TrainingWeeks *trainingWeeks;
    FoodWeeks *foodWeeks;
    Topics *topicsCard;
    TextLabel *subtitleLabel = nullptr;
    Pager *weekPager = nullptr;
    QWidget *back = nullptr;
    bool compactLayout = false;
};

} // namespace ovrin
