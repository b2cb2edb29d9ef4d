#pragma once

#include "core/json_fwd.h"

#include <QString>

namespace ovrin {

class Clock;
class Store;
class ToolEdits;

} // namespace ovrin

namespace ovrin::tool {

// The to-do tools: add_todo, check_todo and edit_todo, which finds a row by
// its words and rewords, checks, moves or removes it with its sub-items.
class TodoTools
{
public:
    TodoTools(Store &store, Clock &clock, ToolEdits &edits);

    QString addTodo(const Json &args);
    QString checkTodo(const Json &args);
    QString editTodo(const Json &args);

private:
    Store &store;
    Clock &clock;
    ToolEdits &edits;
};

} // namespace ovrin::tool
