#pragma once

#include "kit/arranged_widget.h"
#include "kit/controls/clickable.h"
#include "kit/palette.h"
#include "kit/text/text_style.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <vector>

class QPainter;

namespace ovrin {

class Sticker;
class TextLabel;
struct TrendWeek;

// Pieces every card of the trends page shares.
namespace trend {

inline constexpr int weeks = 12;
inline const QColor shade = palette::paleYellow;
inline const QColor dashed = palette::dashViolet;

// The gap between week columns.
double columnGap(bool compact);
// n equal columns across `width` from `left`, `gap` apart.
std::vector<QRectF> columns(double left, double width, double gap, int n = weeks);

// The highlight behind the newest week's column.
void paintNowShade(QPainter &p, const QRectF &column);
// A dashed line 2 px thick along the top of `r`: 5 px dashes every 9 px.
void paintGoalLine(QPainter &p, const QRectF &r, const QColor &color);
// The dashed outline of a planned box.
void paintDashedBox(QPainter &p, const QRectF &r);
// The week numbers under a chart, one per column.
void paintWeekNums(QPainter &p, const std::vector<QRectF> &columns, double top, const QList<TrendWeek> &weeks,
                   bool compact);
double weekNumsHeight(bool compact);
// A one-line text centred in `r`, scaled down to fit its width.
void paintFitted(QPainter &p, const QRectF &r, const QString &text, const TextStyle &style);

// Tooltip text shown as plain text whatever it holds.
QString plainTip(const QString &text);

} // namespace trend

// Children one under another at the column's width, with fixed gaps.
class TrendColumn : public ArrangedWidget
{
public:
    explicit TrendColumn(QWidget *parent = nullptr);
    void add(QWidget *w, double gapBefore = 0);
    // Puts `fresh` where `old` stood and deletes `old`.
    void replace(QWidget *old, QWidget *fresh);
    void clear();

    QSize sizeHint() const override;

private:
    double arrange(int width, bool apply) const override;
    struct Entry
    {
        QWidget *widget;
        double gap;
    };
    std::vector<Entry> items;
};

// A coloured stat box: the value over its caption; with an action it takes clicks.
class TrendTile : public Clickable
{
public:
    TrendTile(const QString &value, const QString &caption, const QColor &fill, bool compact,
              std::function<void()> onTap = {}, QWidget *parent = nullptr);
    QString value() const { return valueText; }
    QString caption() const { return captionText; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TextStyle valueStyle() const;
    QString valueText;
    QString captionText;
    QColor fill;
    bool compact;
};

// A chart heading in its colour followed by a caption, 12 px apart; the
// caption goes under the heading, wrapped, when both do not fit on a line.
class HeadingLine : public QWidget
{
public:
    explicit HeadingLine(const QColor &color, QWidget *parent = nullptr);
    void setTexts(const QString &heading, const QString &caption);
    const QString &heading() const { return headingText; }
    const QString &caption() const { return captionText; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double place(double width, QPainter *p) const;
    QColor color;
    QString headingText;
    QString captionText;
};

// A white card with a title above its content.
class TrendCard : public ArrangedWidget
{
public:
    TrendCard(const QString &title, QWidget *content, QWidget *parent = nullptr);
    void setCompact(bool compact);
    void setTitle(const QString &title);
    QWidget *content() const { return body; }

    QSize sizeHint() const override;

private:
    double arrange(int width, bool apply) const override;
    Sticker *sticker;
    TextLabel *titleLabel;
    QWidget *body;
};

// A painted chart of week columns whose parts answer tooltips and taps.
class WeekChart : public QWidget
{
public:
    explicit WeekChart(QWidget *parent = nullptr);

    struct Spot
    {
        QRectF rect;
        QString tip;
        std::function<void()> tap; // empty: takes no tap
    };
    // The spot at `pos`, last one listed winning; null when none.
    const Spot *spotAt(const QPointF &pos) const;
    const std::vector<Spot> &spots() const { return spotList; }

    bool hasHeightForWidth() const override { return true; }

protected:
    // Lists the spots for the current size.
    virtual std::vector<Spot> layoutSpots() const = 0;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    // Call after the data changed.
    void relist();

private:
    std::vector<Spot> spotList;
    int pressedSpot = -1;
};

} // namespace ovrin
