#pragma once

#include "journal/rows/model.h"
#include "kit/pictures/sticker.h"
#include "planner/week/week_bounce.h"

#include <QPixmap>
#include <QWidget>

namespace ovrin {

class Outline;
class Store;
class TextLabel;

// The day card's progress bar: a striped violet fill that bounces to the share done.
class DayProgress : public QWidget
{
public:
    explicit DayProgress(QWidget *parent = nullptr);
    void setPercent(int percent);
    double level() const { return fill.value(); }
    QSize sizeHint() const override { return QSize(100, 14); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    struct End
    {
        double width = -1;
        bool edge = false;
        bool operator==(const End &) const = default;
    };
    End fillEnd() const;
    void frame();
    Bounce fill;
    End framed;
    // The stripes are drawn once per size and edge flag, not on every frame.
    QPixmap stripes;
    QSize stripesSize;
    bool stripesEdge = false;
};

// The title and subtitle of the day card: on one line, bottoms aligned, when
// both fit, else one under the other.
class DayCardTitle : public QWidget
{
public:
    DayCardTitle(double gutter, bool compact, QWidget *parent = nullptr);
    void setTexts(const QString &title, const QString &subtitle);
    bool oneLine(double width) const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double gutter;
    bool compact;
    QString title;
    QString subtitle;
};

// The selected day: title, progress, the day's outline, the all-done banner
// and, in wide windows, the keys hint.
class DayCard : public Sticker
{
public:
    DayCard(Store &store, const QDate &date, bool compact, QWidget *parent = nullptr);
    // Another date starts a fresh outline; the same date refreshes it.
    void show(const QDate &date, const QDate &today, const Counts &counts);
    ovrin::Outline *outline() const { return editor; }
    DayCardTitle *titleLine() const { return heading; }
    DayProgress *progress() const { return bar; }
    bool bannerShown() const;

protected:
    void changeEvent(QEvent *) override;

private:
    void retext();
    bool compact;
    DayCardTitle *heading;
    DayProgress *bar;
    ovrin::Outline *editor;
    QWidget *banner;
    TextLabel *hint = nullptr;
    QDate date;
    QDate today;
    Counts counts;
};

} // namespace ovrin
