#pragma once

#include "assistant/change.h"
#include "assistant/food_tools.h"
#include "assistant/reading_tools.h"
#include "assistant/todo_tools.h"
#include "assistant/tool_edits.h"
#include "assistant/tool_error.h"
#include "assistant/training_tools.h"
#include "core/clock.h"
#include "core/json_fwd.h"

#include <QList>
#include <QString>

namespace ovrin {

class Settings;
class Store;

struct ToolResult
{
    bool error = false;
    QString text;
};

// The executor behind the assistant's journal tools: it runs a tool by name on
// the family that owns it. Every change goes through the Store as a screen's
// edit would, is recorded as one Change and can be undone: before a reply
// changes a day for the first time the day is copied (see ToolEdits).
//
// Call begin() once per reply before its first run(). A tool checks all of its
// arguments and loads every day it will write before its first change, so a
// failed call, a ToolError or a database failure alike, leaves the journal,
// the snapshots and the change list as they were.
class JournalTools
{
public:
    JournalTools(Store &store, Settings &settings, Clock &clock = Clock::system());

    void begin();
    // Runs the tool `name` with the model's argument object (anything else counts as no
    // arguments). ToolError comes back as an error result; any other failure, such as
    // the database's, is thrown to the caller.
    ToolResult run(const QString &name, const Json &args);

    const QList<Change> &changes() const { return edits.changes(); }
    // A copy of the snapshots: each changed day as it was before the reply.
    DaysBefore before() const { return edits.before(); }

private:
    ToolEdits edits;
    tool::FoodTools food;
    tool::TodoTools todos;
    tool::TrainingTools training;
    tool::ReadingTools reading;
};

} // namespace ovrin
