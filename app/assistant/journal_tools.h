#pragma once

#include "assistant/change.h"
#include "core/clock.h"
#include "core/json.h"
#include "journal/model.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <stdexcept>

namespace ovrin {

class Settings;
class Store;

// A problem with a tool's arguments or with the journal that the model can
// correct; the message is English and goes back to the model.
class ToolError : public std::runtime_error
{
public:
    explicit ToolError(const QString &message) : std::runtime_error(message.toStdString()), msg(message) {}
    QString message() const { return msg; }

private:
    QString msg;
};

struct ToolDefinition
{
    QString description;
    QString name;
    Json schema;        // the JSON Schema of the arguments, keys in the order the providers are sent
    bool write = false; // can change the journal; not sent to the model
};

struct ToolResult
{
    bool error = false;
    QString text;
};

// A day as it was before a reply first changed it.
struct DayBefore
{
    QString food;
    QList<Item> items;
    QString training;
};

// Days in the order the reply first changed them, at most one entry per day.
using DaysBefore = QList<QPair<QDate, DayBefore>>;

// The executor behind the assistant's journal tools. Every change goes through
// the Store as a screen's edit would, is recorded as one Change and can be
// undone: before a reply changes a day for the first time the day is copied,
// and restore() puts the copies back.
//
// Call begin() once per reply before its first run(). A tool checks all of its
// arguments and loads every day it will write before its first change, so a
// failed call, a ToolError or a database failure alike, leaves the journal,
// the snapshots and the change list as they were.
class JournalTools
{
public:
    JournalTools(Store &store, Settings &settings, Clock &clock = Clock::system());

    // The twelve tools, in the order every request lists them.
    static const QList<ToolDefinition> &toolDefinitions();

    void begin();
    // Runs the tool `name` with the model's argument object (anything else counts as no
    // arguments). ToolError comes back as an error result; any other failure, such as
    // the database's, is thrown to the caller.
    ToolResult run(const QString &name, const Json &args);

    const QList<Change> &changes() const { return changeList; }
    // A copy of the snapshots: each changed day as it was before the reply.
    DaysBefore before() const;
    // Puts such days back and saves them like any edit; the copies stay untouched,
    // so the same record can be restored again. Rows keep their ids and uids.
    static void restore(Store &store, const DaysBefore &before);

    // 150, 0.5, 1.25, 2.33: at most two decimals, none for whole numbers.
    static QString fmtAmount(double value);
    // The day as the model reads it; "" when the chosen parts are all empty.
    static QString dayMarkdown(const Day &day, bool todos = true, bool food = true, bool training = true);

private:
    QString logFood(const Json &args);
    QString editFood(const Json &args);
    QString addTodo(const Json &args);
    QString checkTodo(const Json &args);
    QString editTodo(const Json &args);
    QString logTraining(const Json &args);
    QString editTraining(const Json &args);
    QString moveTraining(const Json &args);
    QString renameExercise(const Json &args);
    QString getDay(const Json &args);
    QString getRange(const Json &args);
    QString search(const Json &args);

    QDate today() const;
    QDate dateArg(const Json &args, const char *key, const QString &label = QStringLiteral("date")) const;
    Day &touch(const QDate &date);
    void changed(const QDate &date);
    QString totalsLine(const QDate &date);
    void setFood(const QDate &date, const QList<QVariantMap> &rows);
    void setTraining(const QDate &date, const QStringList &lines);

    Store &store;
    Settings &settings;
    Clock &clock;
    DaysBefore snapshots;
    QList<Change> changeList;
};

} // namespace ovrin
