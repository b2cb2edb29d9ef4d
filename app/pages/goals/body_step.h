#pragma once

#include "planner/content_page.h"

namespace ovrin {

class GoalsDraft;
class PickCard;
class StepperRow;

// Sex, age, height and weight for the computed targets. It has no frame of
// its own, so the goals page and the first-run flow can both hold it; it
// follows every change of the draft.
class BodyStep : public ContentColumn
{
public:
    static constexpr int minAge = 14, maxAge = 90;
    static constexpr int minHeight = 130, maxHeight = 220;
    static constexpr int minWeight = 35, maxWeight = 200;

    explicit BodyStep(GoalsDraft &draft, QWidget *parent = nullptr);

    PickCard *maleCard() const { return male; }
    PickCard *femaleCard() const { return female; }
    StepperRow *ageRow() const { return age; }
    StepperRow *heightRow() const { return heightStepper; }
    StepperRow *weightRow() const { return weight; }

private:
    void build();

    GoalsDraft &draft;
    LaterBuild later;
    PickCard *male = nullptr;
    PickCard *female = nullptr;
    StepperRow *age = nullptr;
    StepperRow *heightStepper = nullptr;
    StepperRow *weight = nullptr;
};

} // namespace ovrin
