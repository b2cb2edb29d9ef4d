#pragma once

#include "kit/controls/clickable.h"
#include "planner/month/month_model.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace ovrin {

class Nav;
class Store;

// The selected day in more detail than a cell can hold, for the layer: its
// to-do groups, its training's first exercises, or its meals with their kcal.
// A click anywhere on it opens the day on the layer's own page.
class DayPeek : public Clickable
{
public:
    DayPeek(Store &store, Nav &nav, const QDate &date, const QDate &today, int kcalGoal,
            DayParseCache *cache = nullptr, QWidget *parent = nullptr);

    // The texts shown, top to bottom (tests).
    QStringList texts() const;
    // How often the pieces have been made (tests).
    int piecesMade() const { return made; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    // Its look does not follow the pointer, and a paint lays out every text.
    void stateChanged() override {}

private:
    struct Piece
    {
        double gapAbove = 0;
        double height = 0;
        QString text; // what the piece says, for texts()
        std::function<void(QPainter &, const QRectF &)> paint;
    };
    // Made once: they hold what was read at the build, and measuring and painting ask for them.
    const std::vector<Piece> &pieces() const;
    void build();

    Store &store;
    Nav &nav;
    QDate date;
    QDate today;
    int goal;
    DayParseCache *cache;
    Layer layer;
    // What the pieces are made from, read once per build.
    Day day;
    ParsedDay parsed;
    mutable std::optional<std::vector<Piece>> shown;
    mutable int made = 0;
};

} // namespace ovrin
