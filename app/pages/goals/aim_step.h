#pragma once

#include "planner/content_page.h"

#include <vector>

namespace ovrin {

class GoalsCard;
class GoalsDraft;
class NumberRow;
class PickCard;

// Activity and aim for the computed targets, or, in exact mode, the typed
// kcal and protein; the goals card under it shows what would be saved. It has
// no frame of its own. Its parts change in place on every draft change, so
// a number being typed keeps its field; only a switch of mode rebuilds it.
class AimStep : public ContentColumn
{
public:
    explicit AimStep(GoalsDraft &draft, QWidget *parent = nullptr);

    GoalsCard *card() const { return goalsCard; }
    NumberRow *kcalRow() const { return kcal; }
    NumberRow *proteinRow() const { return protein; }
    const std::vector<PickCard *> &activityCards() const { return activities; }
    const std::vector<PickCard *> &aimCards() const { return aims; }
    bool showsExact() const { return builtExact; }

private:
    void build();
    void follow();

    GoalsDraft &draft;
    LaterBuild modeSwitch;
    GoalsCard *goalsCard = nullptr;
    NumberRow *kcal = nullptr;
    NumberRow *protein = nullptr;
    std::vector<PickCard *> activities;
    std::vector<PickCard *> aims;
    bool builtExact = false;
};

} // namespace ovrin
