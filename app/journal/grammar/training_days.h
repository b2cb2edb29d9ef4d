#pragma once

#include <QString>

namespace ovrin {

struct Day;
struct Session;

// Day tests over the training text.
bool hasTraining(const Day &day); // a session that is not rest, with an exercise or its own minutes
bool isRest(const Day &day);
bool trainedOn(const Day &day); // has training and something of it was done, not only planned
bool trainedOn(const Session &session); // the same of a parsed session
// A day with this training text is active: trained on, or a rest day. One parse.
bool activeTraining(const QString &training);

} // namespace ovrin
