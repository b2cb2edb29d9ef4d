#pragma once

#include "core/json_fwd.h"
#include "journal/rows/model.h"

#include <QString>

namespace ovrin {

class Clock;
class Settings;
class Store;

} // namespace ovrin

namespace ovrin::tool {

// The tools that only read the journal: get_day, get_range and search.
class ReadingTools
{
public:
    ReadingTools(Store &store, const Settings &settings, Clock &clock);

    QString getDay(const Json &args);
    QString getRange(const Json &args);
    QString search(const Json &args);

    // The day as the model reads it; "" when the chosen parts are all empty.
    static QString dayMarkdown(const Day &day, bool todos = true, bool food = true, bool training = true);

private:
    Store &store;
    const Settings &settings;
    Clock &clock;
};

} // namespace ovrin::tool
