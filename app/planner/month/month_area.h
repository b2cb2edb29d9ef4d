#pragma once

#include "planner/month/month_model.h"

#include "kit/arranged_widget.h"

#include <QPointer>
#include <QWidget>

namespace ovrin {

// The month page's grid area: the small or the wide grid by the width left
// to it, and the day's peek beside the grid when the area is wide enough,
// else below it.
class MonthArea : public ArrangedWidget
{
public:
    // wide may be null (compact pages); peek may be null (no panel).
    MonthArea(QWidget *small, QWidget *wide, QWidget *peek, bool compact, QWidget *parent = nullptr);
    GridPlan plan() const { return gridPlan(width(), peek != nullptr, compact); }
    // Another day's peek in the place of the one shown.
    void setPeek(QWidget *fresh);

    QSize sizeHint() const override;

private:
    double arrange(int width, bool apply) const override;

    QPointer<QWidget> small;
    QPointer<QWidget> wide;
    QPointer<QWidget> peek;
    bool compact;
};

} // namespace ovrin
