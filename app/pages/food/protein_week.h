#pragma once

#include <QDate>
#include <QList>
#include <QWidget>

namespace ovrin {

class Store;

// The protein of the selected day's week, Monday to Sunday, as bars against
// a dashed goal line.
class ProteinWeek : public QWidget
{
public:
    static constexpr double chartHeight = 120;
    ProteinWeek(Store &store, const QDate &date, int goal, QWidget *parent = nullptr);
    const QList<double> &protein() const { return days; }
    double top() const { return chartTop; }
    // The bar of day i (0 = Monday) in widget coordinates, and its tooltip.
    QRectF barRect(int i) const;
    QString tooltip(int i) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(200, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *) override;

private:
    double chartTopY() const;
    QDate monday;
    QDate selected;
    int goal;
    QList<double> days;
    QList<bool> logged;
    QList<bool> reading; // the day is still being read
    double chartTop = 0;
};

// The strip on its white card.
QWidget *proteinWeekCard(Store &store, const QDate &date, int goal);

} // namespace ovrin
