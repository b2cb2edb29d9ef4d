#pragma once

#include "planner/year/year_model.h"

#include <QTransform>
#include <QWidget>
#include <functional>
#include <optional>

namespace ovrin {

// One month of the year page: its name and summary, and a grid of day dots
// for the layer. Hovering a day names it in the summary's place; a click on
// a day or on the month's name runs the card's actions. The current month's
// card is yellow and turned by a degree, and still takes the pointer where
// it is seen. For the keyboard each card is one stop of Tab whose days the
// arrows walk, on into the neighbouring months; Up from the first week
// stands on the month's name. Space or Return opens what the keyboard stands
// on, as a click does.
class MonthCard : public QWidget
{
public:
    using OpenDay = std::function<void(const QDate &)>;

    MonthCard(const YearStats &stats, int month, Layer layer, const QDate &today, std::function<void()> openMonth,
              OpenDay openDay, QWidget *parent = nullptr);

    int month() const { return monthNumber; }
    bool isCurrent() const { return current; }
    const QList<Dot> &dots() const { return dotList; }
    std::optional<int> hoveredDay() const { return hovered; }
    bool headerHovered() const { return headerHover; }
    // The text beside the month's name: the hovered day, else the summary.
    QString headerText() const;
    // Where the keyboard stands: a day's index, or none on the month's name.
    std::optional<int> keyDay() const { return onName ? std::nullopt : std::optional<int>(cursorDay()); }
    // The day the keyboard is to stand on, for a walk that comes from a neighbouring month.
    void standOn(int dayIndex);

    // The card within the widget, before it is turned.
    QRectF cardRect() const;
    // The grid's top-left corner and the header row, in card coordinates.
    QPointF gridOrigin() const;
    QRectF headerRect() const;
    // From card coordinates to the widget's, through the turn.
    QTransform tiltTransform() const;

    // Room the widget keeps around the card for the turned corners and the drop.
    static QMarginsF bleed();
    static double cardHeight();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void leaveEvent(QEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    int cursorDay() const;
    // The card of the month `step` before or after, among the page's cards.
    MonthCard *neighbour(int step) const;
    QPointF toCard(const QPointF &widgetPoint) const;
    std::optional<int> dayUnder(const QPointF &cardPoint) const;
    void hoverAt(const QPointF &widgetPoint);
    double border() const;
    double inset() const;

    int monthNumber;
    int lead;
    bool current;
    QDate todayDate;
    QList<YearDay> days;
    QList<Dot> dotList;
    QString summary;
    std::function<void()> openMonth;
    OpenDay openDay;
    std::optional<int> hovered;
    bool headerHover = false;
    std::optional<int> cursor; // the day the keyboard stands on; none: today, else the 1st
    bool onName = false;
    enum class Pressed { nothing, header, grid } pressed = Pressed::nothing;
};

} // namespace ovrin
