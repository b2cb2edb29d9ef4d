#pragma once

#include "kit/motion/motion.h"
#include "pages/trends/trend_parts.h"

#include <memory>
#include <utility>

namespace ovrin {

class TextLabel;

// For each recurring topic, a bubble per week sized by the days it came up.
class TopicsChart : public WeekChart
{
public:
    explicit TopicsChart(QWidget *parent = nullptr);
    void setTopics(const QList<TrendWeek> &weeks, const QList<std::pair<QString, QString>> &topics, bool compact);
    // Days topic t came up in week i, and over all twelve weeks.
    int days(int topic, int week) const;
    int total(int topic) const;
    // The bubble of topic t in week i once its motion has ended.
    QRectF bubble(int topic, int week) const;

    QSize sizeHint() const override;
    int heightForWidth(int w) const override;

protected:
    std::vector<Spot> layoutSpots() const override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    double labelWidth() const { return compact ? 84 : 160; }
    double rowHeight() const { return compact ? 30 : 34; }
    double gap() const { return compact ? 3 : 10; }
    static constexpr double badgeWidth = 44;
    static constexpr double rowGap = 4;
    std::vector<QRectF> weekColumns(double width) const;
    double rowTop(int topic) const { return topic * (rowHeight() + rowGap); }
    void retarget(bool jump);

    QList<TrendWeek> weeks;
    QList<std::pair<QString, QString>> topics;
    bool compact = false;
    struct Look
    {
        std::unique_ptr<Animated<double>> size;
        std::unique_ptr<Animated<QColor>> fill;
    };
    std::vector<Look> looks; // topic × week, by row
};

// The "Recurring topics" card's content.
class Topics : public TrendColumn
{
public:
    explicit Topics(QWidget *parent = nullptr);
    void setTopics(const QList<TrendWeek> &weeks, const QList<std::pair<QString, QString>> &topics, bool compact);
    TopicsChart *chart() const { return bubbles; }
    TextLabel *emptyText() const { return empty; }

private:
    TextLabel *empty;
    HeadingLine *heading;
    TopicsChart *bubbles;
};

} // namespace ovrin
