#pragma once

#include "core/json.h"

#include <QDate>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class QObject;

namespace ovrin {

class Clock;
class Settings;
class Timer;

// The quick sheets' unsaved texts, one per page and day, kept in
// "drafts.json" beside "settings.json" rather than in the journal: a draft is
// not the day's text until the user saves it, yet it must outlive the page
// that holds it, a change of page or day, and the end of the process. A page
// that shows a day again finds what it left there.
//
// The file is written by one worker thread, in the order the drafts were
// given, so that a long draft costs the typing nothing and a later draft is
// never overwritten by an earlier one. Reading waits for the writes before it.
class QuickDrafts
{
public:
    // Beside the settings file; nowhere when the settings have no file.
    // Typing waits for `clock`.
    QuickDrafts(Settings &settings, QString page, Clock &clock);
    QuickDrafts(Settings &settings, QString page);
    // Writes a draft still waiting.
    ~QuickDrafts();
    QuickDrafts(const QuickDrafts &) = delete;
    QuickDrafts &operator=(const QuickDrafts &) = delete;

    std::optional<QString> get(const QDate &date) const;
    // Keeps `text` for the day, or forgets the day's draft when it is none.
    // The write happens on the worker; its outcome reaches the settings through
    // the event loop, or at flush(). When the file cannot be written (or is too
    // large to be rewritten) the drafts stay in memory for the rest of the run,
    // every page's and day's, and the settings carry why; the next write that
    // gets through takes them all to the file.
    void put(const QDate &date, const std::optional<QString> &text);
    // The draft as a key left it: put() under the journal's rule for typed
    // rows, a pause of Store::kSaveMs after the last key and never later than
    // Store::kLongestWaitMs after the first key not yet written, so that a
    // crash while typing loses no more of a draft than of a row.
    void typed(const QDate &date, const std::optional<QString> &text);
    // Writes a waiting draft now, and tries again the drafts a failed write
    // left in memory, and returns once they, and every draft given before,
    // are in the file or have failed, the settings told which.
    void flush();
    // Returns once every draft given so far, by any page, is written or has failed.
    static void settle();

    // The same for a page whose draft of a day is more than one text (a JSON
    // object or array); get() sees none where such a value is kept.
    std::optional<Json> value(const QDate &date) const;
    void putValue(const QDate &date, const std::optional<Json> &value);
    void typedValue(const QDate &date, const std::optional<Json> &value);

    // The same for a field of no day (a panel's), named `slot`.
    std::optional<QString> get(const QString &slot) const;
    void put(const QString &slot, const std::optional<QString> &text);
    void typed(const QString &slot, const std::optional<QString> &text);

    // None, a typed text (made JSON on the worker, not per key), or a value.
    using Kept = std::variant<std::monostate, QString, Json>;

private:
    std::optional<Json> valueAt(const QString &slot) const;
    void putAt(const QString &slot, Kept value);
    void typedAt(const QString &slot, Kept value);
    void sendWaiting();
    // Sends the drafts a failed write left in memory to be written again.
    void sendKept();
    void hearOutcome();

    Settings &settings;
    QString path;
    QString page;
    std::unique_ptr<Timer> timer;
    // While a write is failing, the kept drafts are tried again now and then:
    // the room may come back with no key typed to carry them.
    std::unique_ptr<Timer> retry;
    std::optional<std::pair<QString, Kept>> waiting;
    // Lives on the UI thread; the worker's outcomes are posted to it.
    std::unique_ptr<QObject> inbox;
    std::optional<qint64> writeBy;
    Clock &clock;
};

} // namespace ovrin
