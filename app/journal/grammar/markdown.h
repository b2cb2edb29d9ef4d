#pragma once

#include "journal/rows/model.h"

#include <QList>
#include <QString>
#include <functional>

namespace ovrin {

// List text: outline rows as markdown list lines with check boxes. The
// writer indents two spaces per level above the shallowest row; the reader
// never fails and turns plain lines into to-dos.
QString formatItems(const QList<Item> &items);
QList<Item> parseItems(const QString &text);

// The markdown week file: heading, week note, then per day its outline,
// training text and food text. The reader takes the week from the caller
// (the file name), never from the text, and never fails.
QString formatWeek(const Week &week);
Week parseWeek(const WeekId &id, const QString &text);
// The same reader, handing each outline row to `row` with its day's index
// (Monday 0) as it is read; the week it returns holds no rows. Rows come as
// written: their depths are not yet normalised.
Week parseWeek(const WeekId &id, const QString &text, const std::function<void(int day, Item &&row)> &row);

} // namespace ovrin
