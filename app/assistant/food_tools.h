#pragma once

#include "core/json_fwd.h"

#include <QString>

namespace ovrin {

class Clock;
class Settings;
class Store;
class ToolEdits;

} // namespace ovrin

namespace ovrin::tool {

// The food tools: log_food adds items to a meal, edit_food changes, moves or
// removes one. Both answer with the day's totals against the user's goals.
class FoodTools
{
public:
    FoodTools(Store &store, const Settings &settings, Clock &clock, ToolEdits &edits);

    QString logFood(const Json &args);
    QString editFood(const Json &args);

private:
    Store &store;
    const Settings &settings;
    Clock &clock;
    ToolEdits &edits;
};

} // namespace ovrin::tool
