#pragma once

#include "shell/nav.h"
#include "shell/tray/menubar_view_model.h"

#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;

namespace ovrin {

class Clock;
class Settings;
class Store;
class TextLabel;
class TodayCardView;
class TodayRing;

// The pop-over's view of today: date line with the streak, the ring, today's
// rows with working check boxes, and the training and food cards. A click
// that no control takes opens the week page; Escape closes the pop-over. It
// reports its laid-out size whenever that changes, after the event that
// changed it, so the window can follow.
class MenubarView : public QWidget
{
public:
    struct Callbacks
    {
        std::function<void(Screen)> showMain;
        std::function<void(bool blurred)> dismiss;
        std::function<void(QSizeF)> fit;
        std::function<int(Store &)> streak; // the current training streak
    };

    MenubarView(Store &store, Settings &settings, Callbacks callbacks, Clock &clock, QWidget *parent = nullptr);

    void rebuild();
    const TodaySummary &summary() const { return shown; }
    TodayRing *ring() const { return ringView; }
    TodayCardView *trainingCard() const { return training; }
    TodayCardView *foodCard() const { return food; }
    QWidget *rowList() const { return rows; }

    static constexpr int width = 360;
    static constexpr int listMaxHeight = 240;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void layoutContent();
    void makeRows(int from, int to);
    void moreRowsIfSeen();
    int listHeight() const;
    int rowsHeight() const;

    Store &store;
    Settings &settings;
    Callbacks callbacks;
    Clock &clock;
    TodaySummary shown;
    TextLabel *headerLine;
    TextLabel *todayLine;
    TodayRing *ringView;
    QScrollArea *scroll;
    QWidget *rows;
    TodayCardView *training;
    TodayCardView *food;
    std::optional<QSize> reported;
    // Rows with widgets of their own: a long day's are made a batch at a time
    // as the list is scrolled towards them.
    static constexpr int rowBatch = 60;
    int made = 0;
    bool moreAsked = false;
};

} // namespace ovrin
