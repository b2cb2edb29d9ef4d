#pragma once

#include "core/json_fwd.h"

#include <QString>

namespace ovrin {

class Clock;
class Store;
class ToolEdits;

} // namespace ovrin

namespace ovrin::tool {

// The training tools: log_training, edit_training for one exercise,
// move_training for a whole day, rename_exercise over a range of days. Lines
// are written the way the user types them, so they read back the same.
class TrainingTools
{
public:
    TrainingTools(Store &store, Clock &clock, ToolEdits &edits);

    QString logTraining(const Json &args);
    QString editTraining(const Json &args);
    QString moveTraining(const Json &args);
    QString renameExercise(const Json &args);

private:
    Store &store;
    Clock &clock;
    ToolEdits &edits;
};

} // namespace ovrin::tool
