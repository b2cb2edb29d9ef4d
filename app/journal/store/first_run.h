#pragma once

#include <QString>
#include <functional>

namespace ovrin {

class Clock;
class Db;

// The first-run decision, made once per database: a database that has never
// held a row gets the legacy journal imported through `importMarkdown`, and
// meta "imported" records that the decision was made. Never throws: a failed
// import is logged and left unrecorded, so the next start tries again.
void firstRunImport(Db &db, const QString &journalDir, const std::function<void(const QString &)> &importMarkdown,
                    const Clock &clock);

} // namespace ovrin
