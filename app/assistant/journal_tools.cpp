/*
 * Runs a journal tool by name: a fixed table maps each tool name to the family method behind it.
 * Every family shares the one ToolEdits that snapshots days and records changes. A ToolError
 * thrown anywhere in a tool becomes an error result for the model.
 */
#include "assistant/journal_tools.h"

#include "assistant/tool_args.h"
#include "core/json.h"

#include <QPair>

namespace ovrin {

// Members are built in declaration order with edits first, so each family receives a ToolEdits
// that already exists.
JournalTools::JournalTools(Store &store, Settings &settings, Clock &clock)
    : edits(store), food(store, settings, clock, edits), todos(store, clock, edits), training(store, clock, edits),
      reading(store, settings, clock)
{
}

void JournalTools::begin()
{
    edits.begin();
}

ToolResult JournalTools::run(const QString &name, const Json &givenArgs)
{
    using Tool = QString (*)(JournalTools &, const Json &);
    static const QList<QPair<QString, Tool>> tools{
        {QStringLiteral("log_food"), [](JournalTools &t, const Json &a) { return t.food.logFood(a); }},
        {QStringLiteral("edit_food"), [](JournalTools &t, const Json &a) { return t.food.editFood(a); }},
        {QStringLiteral("add_todo"), [](JournalTools &t, const Json &a) { return t.todos.addTodo(a); }},
        {QStringLiteral("check_todo"), [](JournalTools &t, const Json &a) { return t.todos.checkTodo(a); }},
        {QStringLiteral("edit_todo"), [](JournalTools &t, const Json &a) { return t.todos.editTodo(a); }},
        {QStringLiteral("log_training"), [](JournalTools &t, const Json &a) { return t.training.logTraining(a); }},
        {QStringLiteral("edit_training"), [](JournalTools &t, const Json &a) { return t.training.editTraining(a); }},
        {QStringLiteral("move_training"), [](JournalTools &t, const Json &a) { return t.training.moveTraining(a); }},
        {QStringLiteral("rename_exercise"),
         [](JournalTools &t, const Json &a) { return t.training.renameExercise(a); }},
        {QStringLiteral("get_day"), [](JournalTools &t, const Json &a) { return t.reading.getDay(a); }},
        {QStringLiteral("get_range"), [](JournalTools &t, const Json &a) { return t.reading.getRange(a); }},
        {QStringLiteral("search"), [](JournalTools &t, const Json &a) { return t.reading.search(a); }},
    };
    // Any non-object, such as null or an array, becomes an empty object, so tools see all their
    // arguments as absent.
    const Json args = givenArgs.is_object() ? givenArgs : Json::object();
    try {
        for (const auto &[toolName, tool] : tools)
            if (toolName == name)
                return {false, tool(*this, args)};
        // An unknown name takes the same ToolError path, so the model gets an error text instead
        // of an exception.
        tool::fail(QStringLiteral("There's no tool called ") + name + u'.');
    } catch (const ToolError &e) {
        return {true, e.message()};
    }
}

} // namespace ovrin
