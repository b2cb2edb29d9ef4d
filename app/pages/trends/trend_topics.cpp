/*
 * Draws a grid of bubbles, one row per recurring topic and one column per week, each sized and
 * filled by how many days the topic came up that week, with a pill at the row's end holding the
 * topic's total. setTopics stores the weeks and the (key, spelling) pairs, keeps one pair of
 * animated values per cell in looks, indexed topic × week count + week, and retarget gives each
 * the size and colour it should reach. paintEvent reads the current animated values, while bubble
 * reports the target ones.
 */
#include "pages/trends/trend_topics.h"

#include "journal/rows/model.h"
#include "kit/palette.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "kit/wrap.h"
#include "l10n/l10n.h"
#include "pages/trends/trend_figures.h"

#include <QPainter>
#include <cmath>

namespace ovrin {

namespace {

const QColor headingColor = palette::deepViolet;
const QColor badgeFill = palette::lavender;
constexpr int bubbleMs = 250;

} // namespace

TopicsChart::TopicsChart(QWidget *parent) : WeekChart(parent) {}

int TopicsChart::days(int topic, int week) const
{
    // Looks the topic up by its key, the pair's first member; a key absent from that week's counts
    // gives 0.
    return weeks[week].topicDays.count(topics[topic].first);
}

int TopicsChart::total(int topic) const
{
    int sum = 0;
    for (int i = 0; i < weeks.size(); ++i)
        sum += days(topic, i);
    return sum;
}

void TopicsChart::setTopics(const QList<TrendWeek> &w, const QList<std::pair<QString, QString>> &t, bool c)
{
    // Bubbles grow from where they were only while the same topics stay in
    // the same rows; a new list starts afresh.
    const bool same = topics == t && !weeks.isEmpty();
    weeks = w;
    topics = t;
    compact = c;
    // A new list gets one Look per cell, starting at diameter 0 in the line colour, but retarget
    // is then told to jump, so new bubbles appear at full size at once.
    if (!same) {
        looks.clear();
        for (int k = 0; k < topics.size() * weeks.size(); ++k) {
            Look look{std::make_unique<Animated<double>>(0.0, bubbleMs, QEasingCurve(QEasingCurve::OutCubic)),
                      std::make_unique<Animated<QColor>>(palette::line, bubbleMs,
                                                         QEasingCurve(QEasingCurve::OutCubic))};
            look.size->setOnTick([this] { update(); });
            look.fill->setOnTick([this] { update(); });
            looks.push_back(std::move(look));
        }
    }
    // Jumps when the list changed or motion is reduced; otherwise each bubble moves from its
    // current size and colour to the new target over bubbleMs.
    retarget(!same || reducedMotion());
    relist();
}

std::vector<QRectF> TopicsChart::weekColumns(double width) const
{
    // Columns begin after the label and one gap and leave room for the badge and a second gap: not
    // compact at width 600, they span 600 − 160 − 44 − 20 = 376 from x 170.
    return trend::columns(labelWidth() + gap(), width - labelWidth() - badgeWidth - 2 * gap(), gap());
}

void TopicsChart::retarget(bool jump)
{
    const auto cols = weekColumns(width() > 0 ? width() : 600);
    for (int t = 0; t < topics.size(); ++t) {
        for (int i = 0; i < weeks.size(); ++i) {
            const int c = days(t, i);
            // The largest diameter a cell allows is the column width or the row height less 2,
            // whichever is smaller, so a compact row of 30 caps bubbles at 28.
            const double m = std::min(cols[i].width(), rowHeight() - 2);
            Look &look = looks[t * weeks.size() + i];
            const double d = bubbleDiameter(c, m);
            const QColor fill = bubbleFill(c);
            if (jump) {
                look.size->jump(d);
                look.fill->jump(fill);
            } else {
                look.size->set(d);
                look.fill->set(fill);
            }
        }
    }
}

// Retargets with a jump, so a resize snaps bubbles to the new width rather than animating them.
void TopicsChart::resizeEvent(QResizeEvent *e)
{
    // Bubble sizes follow the column width.
    retarget(true);
    WeekChart::resizeEvent(e);
}

QRectF TopicsChart::bubble(int topic, int week) const
{
    const QRectF col = weekColumns(width())[week];
    const double d = looks[topic * weeks.size() + week].size->target();
    const QPointF c(col.center().x(), rowTop(topic) + rowHeight() / 2);
    return QRectF(c.x() - d / 2, c.y() - d / 2, d, d);
}

QSize TopicsChart::sizeHint() const
{
    return QSize(600, heightForWidth(600));
}

int TopicsChart::heightForWidth(int) const
{
    // The width plays no part. Three non-compact rows take 3 × 34 + 2 × 4 = 110, plus 2 and the
    // week numbers; with no topics the max stops the gap term going to −4.
    return int(std::ceil(topics.size() * rowHeight() + std::max(0.0, (topics.size() - 1) * rowGap) + 2 +
                         trend::weekNumsHeight(compact)));
}

std::vector<WeekChart::Spot> TopicsChart::layoutSpots() const
{
    std::vector<Spot> spots;
    const auto cols = weekColumns(width());
    for (int t = 0; t < topics.size(); ++t) {
        // Each row gets a label spot whose tooltip is the full spelling, which painting may cut
        // with an ellipsis, then one spot per week cell; none has a tap.
        spots.push_back({QRectF(0, rowTop(t), labelWidth(), rowHeight()), topics[t].second, {}});
        for (int i = 0; i < weeks.size(); ++i) {
            const int week = WeekId::of(weeks[i].monday).week;
            spots.push_back({QRectF(cols[i].left(), rowTop(t), cols[i].width(), rowHeight()),
                             l10n().trendsTooltip(topics[t].second, l10n().trendsTopicDays(days(t, i), week)),
                             {}});
        }
    }
    return spots;
}

void TopicsChart::paintEvent(QPaintEvent *)
{
    if (topics.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto cols = weekColumns(width());
    const double rowsHeight = topics.size() * rowHeight() + (topics.size() - 1) * rowGap;
    trend::paintNowShade(p, QRectF(cols.back().left(), 0, cols.back().width(), rowsHeight));

    // Built before the loop because inside it the int t hides the style function t.
    const TextStyle label = t(compact ? 13 : 14, 800);
    const TextStyle badge = microStyle(headingColor);
    for (int t = 0; t < topics.size(); ++t) {
        const double top = rowTop(t);
        paintText(p, QRectF(0, top, labelWidth(), rowHeight()), topics[t].second, label,
                  {.align = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false, .ellipsis = true});
        for (int i = 0; i < weeks.size(); ++i) {
            const Look &look = looks[t * weeks.size() + i];
            const double d = look.size->value();
            const QPointF c(cols[i].center().x(), top + rowHeight() / 2);
            const int n = days(t, i);
            if (n > 0) {
                p.setPen(QPen(palette::ink, 1.5));
                p.setBrush(look.fill->value());
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(palette::line);
            }
            p.drawEllipse(c, d / 2, d / 2);
            // The count is drawn only in bubbles whose target is at least 20 across; testing the
            // target shows it from the start of growth. Up to 3 days it is ink, from 4 white.
            if (n > 0 && look.size->target() >= 20)
                paintText(p, QRectF(c.x() - d / 2, c.y() - d / 2, d, d), QString::number(n),
                          microStyle(n < 4 ? palette::ink : palette::white),
                          {.align = Qt::AlignCenter, .maxLines = 1, .wrap = false});
        }
        const QString text = l10n().trendsDaysShort(total(t));
        const QSizeF size = measureText(text, badge, 0, {.wrap = false});
        // The pill hugs the right edge, 12 wider and 6 taller than its text, centred in the row:
        // text 14 high in a 34 row puts it 7 below the row top.
        const QRectF pill(width() - size.width() - 12, top + (rowHeight() - size.height() - 6) / 2,
                          size.width() + 12, size.height() + 6);
        p.setPen(Qt::NoPen);
        p.setBrush(badgeFill);
        p.drawRoundedRect(pill, 8, 8);
        paintText(p, pill, text, badge, {.align = Qt::AlignCenter, .maxLines = 1, .wrap = false});
    }
    trend::paintWeekNums(p, cols, rowsHeight + 2, weeks, compact);
}

Topics::Topics(QWidget *parent) : TrendColumn(parent)
{
    empty = new TextLabel({}, t(15, 600, palette::muted));
    empty->setOptions({.wrap = true});
    heading = new HeadingLine(headingColor);
    bubbles = new TopicsChart;
    add(empty);
    add(heading);
    add(bubbles, 12);
}

void Topics::setTopics(const QList<TrendWeek> &weeks, const QList<std::pair<QString, QString>> &topics, bool compact)
{
    const bool nothing = topics.isEmpty();
    empty->setText(l10n().trendsNoTopics());
    empty->setVisible(nothing);
    heading->setVisible(!nothing);
    bubbles->setVisible(!nothing);
    heading->setTexts(l10n().trendsDaysEachWeek(), l10n().trendsTopicsLegend());
    bubbles->setTopics(weeks, topics, compact);
    updateGeometry();
}

} // namespace ovrin
