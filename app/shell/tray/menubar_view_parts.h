#pragma once

// The pop-over's pieces: the ring of done to-dos, a row's check box and the
// two summary cards.

#include "kit/controls/clickable.h"
#include "kit/motion/motion.h"
#include "shell/tray/menubar_view_model.h"

#include <QWidget>
#include <functional>

namespace ovrin {

struct TextOptions;

// One line, cut with an ellipsis, centred on its height: every line of the pop-over.
TextOptions oneLine();

// Done against total to-dos: a violet slice on a pale disc, the count in the middle.
class TodayRing : public QWidget
{
public:
    explicit TodayRing(QWidget *parent = nullptr);
    void setCounts(int done, int total);
    double progress() const { return shown.target(); }
    QSize sizeHint() const override;

    static constexpr double diameter = 52;
    static constexpr double drop = 3;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int done = 0;
    int total = 0;
    bool first = true;
    Animated<double> shown;
};

// A to-do's check box; tilts a little when checked and shrinks while pressed.
class TodayCheck : public Clickable
{
public:
    TodayCheck(bool checked, const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
    bool checked() const { return on; }
    QSize sizeHint() const override { return QSize(int(side), int(side + 2)); }

    static constexpr double side = 20;

protected:
    void paintEvent(QPaintEvent *) override;
    void stateChanged() override;

private:
    bool on;
    Animated<double> fill;
    Animated<double> turn;
    Animated<double> scale;
};

// A summary card: an optional bar behind a title, a subtitle and a body line.
class TodayCardView : public Clickable
{
public:
    TodayCardView(std::function<void()> onTap, QWidget *parent = nullptr);
    void setCard(const TodayCard &card);
    const TodayCard &card() const { return shownCard; }
    QColor barColor() const { return shownCard.bar; }
    QSize sizeHint() const override;
    // Both cards of the row are as tall as the taller one.
    int contentHeight(int width) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void stateChanged() override { rise.set(hovered() ? 1 : 0); }

private:
    TodayCard shownCard;
    bool hasCard = false;
    Animated<double> bar;
    Animated<double> rise;
};

} // namespace ovrin
