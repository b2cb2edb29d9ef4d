/*
 * Builds the JSON schemas and descriptions for the twelve tools the model may call, and hands them
 * out as one shared list. build assembles each tool with define, whose schema comes from object
 * for the arguments and prop for each property. Small helpers such as dateProp, meals, units and
 * setObject supply the pieces that several tools repeat, so their wording and enums stay the same.
 * Nine tools are marked write; the three readers, get_day, get_range and search, are not.
 * toolDefinitions builds the list once and returns the same list on every call.
 */
#include "assistant/tool_definitions.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace ovrin {

namespace {

using Prop = std::pair<std::string, Json>;

// Property keys come in the order type, enum, minItems, minimum,
// exclusiveMinimum, items, description; callers pass them in that order.
Json prop(Json type, std::initializer_list<std::pair<const char *, Json>> extra = {}, const char *description = nullptr)
{
    // type is usually one JSON type name, but it may be an array of names: edit_training passes
    // ["integer", "null"] and ["number", "null"] to allow null.
    Json p = Json::object();
    p["type"] = std::move(type);
    // A key in extra that was already set, type included, is overwritten by the later value.
    for (const auto &[key, value] : extra)
        p[key] = value;
    // A null description leaves the key out entirely instead of writing an empty one.
    if (description)
        p["description"] = description;
    return p;
}

Json object(std::initializer_list<Prop> properties, std::initializer_list<const char *> required = {})
{
    Json o = Json::object();
    o["type"] = "object";
    Json props = Json::object();
    for (const auto &[key, value] : properties)
        props[key] = value;
    o["properties"] = std::move(props);
    // With no required names, the schema has no required key at all, as in log_training and
    // get_day, where every argument is optional; properties is written even when it is empty.
    if (required.size() > 0) {
        Json req = Json::array();
        for (const char *r : required)
            req.push_back(r);
        o["required"] = std::move(req);
    }
    return o;
}

// Every date argument made by dateProp shares this description; move_training, rename_exercise and
// get_range write their own descriptions for from and to.
const char *const kDate = "The day, YYYY-MM-DD. Leave it out for today. Work out dates like 'yesterday' from today's date.";

Json dateProp()
{
    return prop("string", {}, kDate);
}

Json meals()
{
    // 'none' is the value for food outside any meal; log_food uses this list for meal, and
    // edit_food uses it for both meal and move_to.
    return Json::array({"breakfast", "lunch", "dinner", "snack", "none"});
}

Json units()
{
    // The empty string is a real choice that means a plain count, such as 2 eggs, so it must stay
    // in the list.
    return Json::array({"", "g", "kg", "ml", "l", "cup", "bowl", "slice", "pcs", "tbsp", "tsp", "scoop", "oz"});
}

Json setObject()
{
    // Only reps is required. kg has an exclusive minimum of 0, so a bodyweight set leaves kg out
    // instead of sending zero. log_training and edit_training both use this set shape.
    return object({{"reps", prop("integer", {{"minimum", 1}})},
                   {"kg", prop("number", {{"exclusiveMinimum", 0}}, "The weight; leave it out for bodyweight.")},
                   {"done", prop("boolean", {}, "False when the set is still to do. Done sets come first.")}},
                  {"reps"});
}

ToolDefinition define(const char *name, bool write, const char *description, Json schema)
{
    // The braces fill ToolDefinition's members in declaration order, so this order must match the
    // struct: description first, then name, schema and the write flag. The name is read as Latin-1
    // and the description as UTF-8.
    return {QString::fromUtf8(description), QString::fromLatin1(name), std::move(schema), write};
}

QList<ToolDefinition> build()
{
    // Tools go into the list in the order written here, and the shared list keeps that order.
    QList<ToolDefinition> tools;
    // meal and items are required, and items must hold at least one entry. Each entry needs only a
    // name; amount and the macros are optional numbers, and kcal is an integer.
    tools << define(
        "log_food", true,
        "Saves what the user ate to their food journal: a meal they describe, or one you estimated from a photo. Give "
        "each item with your best estimate of its calories and grams of protein, carbs and fat (and fiber when you "
        "know it); the user can correct them. Items join the meal if the day already has it. Answers with the day's "
        "totals against the user's goals.",
        object({{"date", dateProp()},
                {"meal", prop("string", {{"enum", meals()}}, "The meal; 'none' for food that isn't part of one.")},
                {"items",
                 prop("array",
                      {{"minItems", 1},
                       {"items",
                        object({{"name", prop("string", {},
                                              "Just the food, in the user's language: 'beef noodles', 'chicken breast'.")},
                                {"amount", prop("number", {},
                                                "How much, as a number: 150, 0.5, 2. Leave it out when there is no "
                                                "sensible amount.")},
                                {"unit", prop("string", {{"enum", units()}}, "The amount's unit; '' for a count (2 eggs).")},
                                {"kcal", prop("integer", {}, "Calories.")},
                                {"protein", prop("number", {}, "Grams of protein.")},
                                {"carbs", prop("number", {}, "Grams of carbohydrate.")},
                                {"fat", prop("number", {}, "Grams of fat.")},
                                {"fiber", prop("number", {}, "Grams of fiber.")}},
                               {"name"})}})}},
               {"meal", "items"}));
    // Only item is required. meal here narrows which item is meant, while move_to uses the same
    // meal names to say where the item goes.
    tools << define(
        "edit_food", true,
        "Changes or removes one food item on a day: to fix its calories, macros, amount or name, move it to another "
        "meal, or delete it. Find the item by its name (read the day with get_day first). Give only the fields that "
        "change. Answers with the day's totals against the user's goals.",
        object({{"date", dateProp()},
                {"item", prop("string", {}, "The item as the day has it, or enough of its name to find it.")},
                {"meal", prop("string", {{"enum", meals()}}, "The meal it is in now, when the name alone is ambiguous.")},
                {"remove", prop("boolean", {}, "True to delete the item.")},
                {"name", prop("string", {}, "A new name: just the food.")},
                {"amount", prop("number", {}, "A new amount, as a number; with unit.")},
                {"unit", prop("string", {{"enum", units()}}, "The new amount's unit; '' for a count.")},
                {"kcal", prop("integer", {}, "New calories.")},
                {"protein", prop("number", {}, "New grams of protein.")},
                {"carbs", prop("number", {}, "New grams of carbohydrate.")},
                {"fat", prop("number", {}, "New grams of fat.")},
                {"fiber", prop("number", {}, "New grams of fiber.")},
                {"move_to", prop("string", {{"enum", meals()}}, "The meal to move it to.")}},
               {"item"}));
    // Only text is required; note set to true makes the row a bullet with nothing to check off.
    tools << define(
        "add_todo", true,
        "Adds a to-do to a day. Give a topic (a heading such as a project's name) to put it under that topic; the day "
        "gets the topic if it doesn't have it yet. Without a topic it goes at the top level.",
        object({{"date", dateProp()},
                {"text", prop("string", {}, "The to-do, short, in the words the user used.")},
                {"topic", prop("string", {},
                               "The topic to put it under, if the user named one or it clearly belongs to one they use.")},
                {"note", prop("boolean", {}, "True for a bullet with nothing to check off.")}},
               {"text"}));
    // done is optional; its description tells the model that leaving it out means true.
    tools << define("check_todo", true,
                    "Checks off (or, with done false, unchecks) the to-do on a day that best matches the text.",
                    object({{"date", dateProp()},
                            {"text", prop("string", {}, "The to-do, or enough of its words to find it.")},
                            {"done", prop("boolean", {}, "False to uncheck it. Defaults to true.")}},
                           {"text"}));
    // Unlike edit_food, move_to here is a free date string rather than a meal enum, and the schema
    // does not check its form.
    tools << define(
        "edit_todo", true,
        "Changes or removes one row of a day's to-dos (a to-do, a note or a topic): to reword it, check or uncheck it, "
        "make it a note or a to-do, move it to another day, or delete it. Find it by its text (read the day with "
        "get_day first). Give only what changes. Its sub-items go with it when it is moved or removed.",
        object({{"date", dateProp()},
                {"item", prop("string", {}, "The row as the day has it, or enough of its words to find it.")},
                {"remove", prop("boolean", {}, "True to delete it, with its sub-items.")},
                {"text", prop("string", {}, "New text.")},
                {"done", prop("boolean", {}, "True to check it off, false to uncheck it.")},
                {"note", prop("boolean", {}, "True to make it a bullet with nothing to check off, false to make it a to-do.")},
                {"move_to", prop("string", {}, "The day to move it to, YYYY-MM-DD; it goes at the end of that day.")}},
               {"item"}));
    // No argument is required, so a call may set just kind, minutes or rest. exercises has no
    // minItems, and kind is limited to the eight listed session names.
    tools << define(
        "log_training", true,
        "Saves a workout to the training journal: its exercises, each with its sets (reps, and kg when weighted), or a "
        "time or distance for one with no sets (\"walk\" 40 minutes, \"run\" 5 km). Each is written as a line the way "
        "the user types them (\"Pull-ups 10 8 6 5\").\nDone or planned: everything is done unless marked done: false. "
        "Log what the user did as done. For a plan, mark the sets still to do done: false; the done sets come first. A "
        "walk or run with no sets is planned with the exercise's done: false.\nkind names the session, minutes is how "
        "long the whole session took, rest marks a rest day; each replaces the day's own. A rest day is only \"rest\", "
        "and a day with exercises can't be one until they're removed or moved (move_training). Use the user's own "
        "words for exercise names. To change exercises already there, use edit_training.",
        object({{"date", dateProp()},
                {"exercises",
                 prop("array",
                      {{"items",
                        object({{"name", prop("string", {}, "The exercise in the user's words, without numbers.")},
                                {"sets", prop("array", {{"items", setObject()}})},
                                {"minutes", prop("integer", {{"minimum", 1}}, "How long it took, for a walk, a run or a ride.")},
                                {"km", prop("number", {{"exclusiveMinimum", 0}}, "How far, in km.")},
                                {"done", prop("boolean", {}, "False when all of it is still to do: a plan.")}},
                               {"name"})}},
                      "The exercises, in order.")},
                {"kind", prop("string",
                              {{"enum", Json::array({"Leg day", "Push day", "Pull day", "Upper body", "Full body", "Core",
                                                     "Cardio", "Mobility"})}},
                              "What the session trains, when it's clear.")},
                {"minutes", prop("integer", {{"minimum", 1}}, "How long the whole session took.")},
                {"rest", prop("boolean", {}, "True for a rest day, with no exercises.")}}));
    // minutes and km take a type list that includes null, so the model can send null to clear
    // them. Only exercise is required, and sets reuses setObject.
    tools << define(
        "edit_training", true,
        "Changes or removes one exercise on a day: to fix its sets, time or distance, rename it, mark it done or still "
        "to do, or delete it. Find it by its name as the day has it (read the day with get_day first). Give only what "
        "changes. sets replaces all of its sets, each done unless marked done: false; done alone marks the whole "
        "exercise done (true) or still to do (false). In a day as get_day shows it, a line without a \"|\" is done; "
        "what comes after a \"|\" is still to do (\"Pull-ups 10 8 | 6 5\" has two sets done, \"Walk | 40min\" is "
        "planned). To rename an exercise across many days, use rename_exercise.",
        object({{"date", dateProp()},
                {"exercise", prop("string", {}, "The exercise as the day has it: its name.")},
                {"remove", prop("boolean", {}, "True to delete the exercise.")},
                {"name", prop("string", {}, "A new name.")},
                {"sets", prop("array", {{"items", setObject()}}, "All of its sets, in order, replacing the ones there.")},
                {"minutes", prop(Json::array({"integer", "null"}), {{"minimum", 1}},
                                 "A new time in minutes; null removes it.")},
                {"km", prop(Json::array({"number", "null"}), {{"exclusiveMinimum", 0}},
                            "A new distance in km; null removes it.")},
                {"done", prop("boolean", {}, "True: all of it is done. False: all of it is still to do.")}},
               {"exercise"}));
    // Only to is required. from does not use dateProp; it carries its own text saying that leaving
    // it out means today.
    tools << define(
        "move_training", true,
        "Moves a day's training to another day, every line as it is, as when a planned session is put off to "
        "tomorrow. The first day is left with nothing. If the other day already has exercises, it says so and moves "
        "nothing, unless after is true: then the moved exercises go after its own.",
        object({{"from", prop("string", {}, "The day it's on, YYYY-MM-DD. Leave it out for today.")},
                {"to", prop("string", {}, "The day to move it to, YYYY-MM-DD.")},
                {"after", prop("boolean", {}, "True to put it after the exercises the other day already has.")}},
               {"to"}));
    // All four arguments are required, so the date span and both names must always be given.
    tools << define(
        "rename_exercise", true,
        "Renames an exercise on every day from one date to another, keeping its numbers: to unify names, such as "
        "'pullups' and 'pull ups' both to 'Pull-ups'. Call it once for each old name. Answers with each line it "
        "changed.",
        object({{"from", prop("string", {}, "The first day, YYYY-MM-DD.")},
                {"to", prop("string", {}, "The last day, YYYY-MM-DD.")},
                {"name", prop("string", {}, "The name as it is written now, ignoring case.")},
                {"new_name", prop("string", {}, "The name to write instead.")}},
               {"from", "to", "name", "new_name"}));
    // The only argument is the optional date, so a call with no arguments asks for today, per the
    // shared date description.
    tools << define("get_day", false,
                    "Reads a day from the journal: its to-dos (with what's done), training and food, and the food's "
                    "totals against the user's goals.",
                    object({{"date", dateProp()}}));
    // from and to are both required. what is an optional enum naming the parts of a day, and its
    // description says it defaults to all.
    tools << define(
        "get_range", false,
        "Reads the days from one date to another (up to 92 days), for questions like 'how much protein did I eat this "
        "week' or 'how often did I train this month'. Answers with each day and the averages.",
        object({{"from", prop("string", {}, "The first day, YYYY-MM-DD.")},
                {"to", prop("string", {}, "The last day, YYYY-MM-DD.")},
                {"what", prop("string", {{"enum", Json::array({"all", "todos", "food", "training"})}},
                              "Only this part of each day. Defaults to all.")}},
               {"from", "to"}));
    // The schema sets no minimum or maximum for limit; the default of 20 and the cap of 100 appear
    // only in the description.
    tools << define("search", false,
                    "Finds to-dos, food, training and notes in the journal that contain some words, newest first.",
                    object({{"query", prop("string", {}, "Words to look for.")},
                            {"limit", prop("integer", {}, "At most this many (default 20, at most 100).")}},
                           {"query"}));
    return tools;
}

} // namespace

const QList<ToolDefinition> &toolDefinitions()
{
    // A function-local static is built once, on the first call, and C++ runs that initialization
    // only once even when threads call together; every later call returns a reference to the same
    // list.
    static const QList<ToolDefinition> tools = build();
    return tools;
}

} // namespace ovrin
