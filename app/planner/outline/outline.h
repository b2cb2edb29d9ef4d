#pragma once

#include "planner/outline/outline_clipboard.h"
#include "planner/outline/outline_field.h"
#include "planner/outline/outline_menu.h"
#include "planner/outline/outline_state.h"

#include <QDate>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ovrin {

class Store;
class CarryBox;
class OutlineGrip;
class OutlinePointer;

// The editable outline of one day: a column of painted rows over an
// OutlineState, padded left and right by `gutter`. The state decides; this
// widget shows the rows, forwards keys and focus, and runs the state's
// after-frame work once the rows have been painted.
class Outline : public QWidget, private OutlinePort, private FrameScheduler
{
public:
    Outline(Store &store, double gutter, const QDate &day, QWidget *parent = nullptr);
    ~Outline() override;

    OutlineState &state() { return model; }
    double gutter() const { return gutterWidth; }
    // Shows another day; the history belongs to the date it was made on.
    void setDay(const QDate &day);
    // The page that holds the outline calls this on every Store notification.
    void refresh() { rebuild(); }

    // The fields shown, top to bottom (the ghost row last once every row is built).
    const std::vector<RowField *> &fields() const { return order; }
    RowField *fieldOf(int itemId) const;
    OutlineGrip *grip() const { return handle; }
    // The colour the outline lies on, which its rows paint beneath them so
    // that a row repaints alone (a key, a blink); none: rows are see-through.
    void setRowFill(const QColor &color);
    OutlineMenu *menu() const { return rowMenu; }
    CarryBox *carryBox() const { return offerBox; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void rebuild() override;
    bool onScreen() const override;
    void focusRow(OutlineRow &row) override;
    void focusRows() override;
    void afterFrame(std::function<void()> work) override;
    bool showMenu(int first, int last) override;
    void hideMenu() override;
    void haptic() override;

    void offerCarry();
    QList<double> rowHeights() const;

    void place();
    void placeGrip();
    void flush();
    int innerWidth(int width) const;

    double gutterWidth;
    QColor rowFill;
    OutlineClipboard clipboard;
    OutlineState model;
    OutlineGrip *handle = nullptr;
    QPointer<OutlineMenu> rowMenu;
    CarryBox *offerBox = nullptr;
    bool gripWasShown = false;

    std::unique_ptr<OutlinePointer> pointer;
    std::unordered_map<OutlineRow *, RowField *> byRow;
    std::vector<RowField *> order;
    std::vector<QPointF> offsets; // (shift, lift) of each field in `order`
    std::vector<std::function<void()>> pending;
    QTimer fallback;
    bool flushQueued = false;
    bool building = false;
    bool again = false;
    bool closing = false;
    int placedHeight = 0;
};

} // namespace ovrin
