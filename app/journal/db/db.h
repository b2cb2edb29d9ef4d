#pragma once

#include "core/json_fwd.h"
#include "core/sqlite.h"
#include "journal/db/journal_thread.h"
#include "journal/rows/ids.h"
#include "journal/rows/tables.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ovrin {

using DbRow = QVariantMap;

// The journal database: five synced tables and the local meta table on the
// process's one SQLite connection. Every local write is stamped by the clock
// and marked dirty; deletions are tombstones so they can be synchronised.
class Db
{
public:
    static std::unique_ptr<Db> open(const QString &path, Hlc::WallClock wall = {});
    // Builds over an open connection; `wall` is the clock's time source (ms since epoch).
    explicit Db(std::unique_ptr<sql::Connection> database, Hlc::WallClock wall = {});
    ~Db();

    std::optional<QString> meta(const QString &key);
    void setMeta(const QString &key, const QString &value);

    std::optional<DbRow> row(const QString &table, const QString &id);
    // The live rows dated from … to, in order; only `columns` of them when given.
    QList<DbRow> rows(const QString &table, const QString &from, const QString &to, const QStringList &columns = {});
    // A to-do row as a week shows it: what rows() gives of it, decoded alike.
    struct ShownItem
    {
        QString id;
        QString date; // null unless the date is text
        QString text;
        qint64 depth = 0;
        bool done = false;
        bool note = false;
    };
    // rows(items, from, to) for a week shown, without a map per row: the day of
    // 100,000 rows is read while the person waits.
    std::vector<ShownItem> shownItems(const QString &from, const QString &to);
    // rows(table, from, to, columns) for a week shown, without a map per row: `take`
    // meets each row with a text date in turn, its date and the columns' values in
    // the order asked for (valid while it runs). A day of 100,000 food or training
    // lines is read while the person waits.
    void shownLines(const QString &table, const QString &from, const QString &to, const QStringList &columns,
                    const std::function<void(const QString &date, const QVariant *values)> &take);
    // A to-do row as a save compares it: its columns typed, when each holds the kind
    // a save writes (text, integers).
    struct StoredItem
    {
        bool typed = false;
        QString date; // null unless the date is text, typed or not
        QString id;
        QString sort;
        QString text;
        qint64 depth = 0;
        qint64 done = 0;
        qint64 note = 0;
    };
    // Fills `row` from columns id, (date), sort, text, depth, done, note of `st` when each
    // holds the kind a save writes; false, and `row` as it was, otherwise.
    static bool typedColumns(sqlite3_stmt *st, StoredItem &row);
    // rows(items, from, to) whole, for the snapshot a week's first edit takes: `take`
    // meets each row in turn, and `whole()` gives it as rows() does while `take` runs,
    // so that a row's map is built only where one is needed.
    void storedItems(const QString &from, const QString &to,
                     const std::function<void(const StoredItem &, const std::function<DbRow()> &whole)> &take);
    // Where the dated rows (to-do, food, training) stand, for a reader that keeps what
    // it read and trusts it later only if rowsKept(): none while a write may still land
    // or roll back (a transaction, a write on the journal's thread) or when writes
    // cannot be followed.
    struct RowsMark
    {
        quint64 written = 0;
        qint64 version = 0;
    };
    std::optional<RowsMark> rowsMark();
    // Whether, since `mark`, no row of `tables` dated one of `dates` was written on this
    // connection, by whatever statement, and no other connection wrote anything.
    bool rowsKept(const RowsMark &mark, const QStringList &tables, const QStringList &dates);
    // Once no reader keeps rows: writes are no longer followed, until the next mark.
    void stopFollowingRows();
    bool followsRows() const { return rowsFollowed; }
    // The rows of `st` as rows() gives them, each with every column of the statement.
    static QList<DbRow> rowsOf(sql::Statement &st);
    // The database's file, for a connection of another thread; empty in memory.
    QByteArray file() const;
    // transaction() that does not wait for the disk at its commit, for what the journal has
    // again should a power cut take it back: rows the service holds, the flags of rows it
    // took, what is worked out from the rows. Such a cut loses it whole, never in part.
    void lazyTransaction(const std::function<void()> &body);
    // Runs `body` in a transaction of its own. One left open by openTransaction() is
    // first finished through onOpenMet; should it still be open, this fails.
    void transaction(const std::function<void()> &body);
    // A transaction that outlasts one call, for a write too long for one stretch of
    // the UI thread: `body` runs in the one left open by the last call (or a new one),
    // which lands on disk whole at commitOpen() or not at all. A throw rolls it back,
    // with all that the earlier calls wrote. While it is open, the connection's other
    // transactions, dirty() and outgoing() call onOpenMet first, so that neither another
    // writer's work nor a push is bound to rows that may still roll back.
    void openTransaction(const std::function<void()> &body);
    // Commits it. With `failed` given, and a journal thread that may share this
    // connection, the commit (for a long write, a sync of the whole log) is made on
    // that thread: it is done once finishAside() returns, and a failure rolls it back
    // and reaches `failed`, on that thread. Otherwise it is made here, and a failure
    // rolls back and throws.
    void commitOpen(std::function<void(const std::exception &)> failed = {});
    // Whether writes handed to the journal's thread are still being made.
    bool asideBusy() const { return checkpointer && checkpointer->working(); }
    bool transactionOpen() const { return opened; }
    std::function<void()> onOpenMet;
    void put(const QString &table, const DbRow &row);
    // put() for a very long text: the row is stamped now and written on the journal's
    // thread once the current transaction commits (at once outside one), so that this
    // thread does not wait for it; dropped if the transaction rolls back, or if a put()
    // or deleteRow() of the same row in that transaction overtakes it. A failure
    // reaches `failed`, on that thread. Every transaction, and a write that meets it,
    // waits for it first.
    void putAside(const QString &table, const DbRow &row, std::function<void(const std::exception &)> failed);
    // Waits until every write put aside has been made.
    void finishAside();
    // Runs `then` once every write handed to the journal's thread so far has been made
    // (or has failed, and told so): here and now when none waits, else on that thread.
    void afterAside(std::function<void()> then);
    // put() under a stamp below all that the clock gives: a value nobody chose
    // fills a gap, any stamped write of any device replaces it, and of two
    // fill-ins the earlier stays.
    void fillIn(const QString &table, const DbRow &row);
    // Whether the stamp is one fillIn() gives: nobody has written the row since.
    static bool filledIn(const QString &stamp);
    // Whether the stamp was given by this database's clock.
    bool stampedHere(const QString &stamp) const;
    void deleteRow(const QString &table, const QString &id);
    // Removes a row outright, leaving no tombstone to send: only for a row no
    // account of this device's has been sent.
    void discard(const QString &table, const QString &id);
    void dropMeta(const QString &key);

    // A day's food or training text whose rows are written in parts, each committed: from
    // the first part to the last, the day is this text (readers take it in place of the
    // rows, which hold old and new together), and its rows wait to be pushed.
    struct UnfinishedDay
    {
        QString table;
        QString date;
        QString source;
    };
    // Records the text, or the newer one, in the open transaction.
    void holdDay(const QString &table, const QString &date, const QString &source);
    // The last part is in: with it, the day's rows go out.
    void releaseDay(const QString &table, const QString &date);
    // Those dated from … to; every one when `from` is null.
    std::vector<UnfinishedDay> unfinishedDays(const QString &from = QString(), const QString &to = QString());

    QSet<QString> dates();
    QSet<QString> noteWeeks();
    void markAllDirty();
    bool empty();

    // Sync rows. A wire row is a JSON object: "table", "id", the data columns in
    // table order, "hlc", "deleted"; an edited week note's also its "base" (withBase()).
    static constexpr int kBatch = 500;
    // At most kBatch wire rows of dirty rows, tables in order; without the week notes
    // when `notes` is false.
    std::vector<Json> dirty(bool notes = true);
    static Json wireRow(const QString &table, const DbRow &row);
    // Clears the dirty flag of each accepted row whose stamp has not moved since it was collected.
    void pushed(const std::vector<Json> &rows);

    // Every row, tombstones included, goes to the service once more, from the next push on:
    // a walk over the tables in order and each table by id, a batch at a time. Only its
    // position is written, now and as each batch is accepted, so that a sign-in with a
    // long journal does not rewrite it whole and a walk cut short goes on where it stood.
    void pushEverything();
    // What the next push sends: the next rows of that walk while it lasts, else dirty().
    // With `notes` false, a week note with an edit to send is held back: an edit is
    // sent after a pull, which merges it with the note's text on the service.
    struct Outgoing
    {
        std::vector<Json> rows;
        std::optional<QString> walked; // the walk's position once these rows are accepted; "" at its end
    };
    Outgoing outgoing(bool notes = true);
    // What the service's answer to a push says it wrote of the batch.
    enum class Written { unknown, all, none };
    // pushed(batch.rows) and the walk's new position, in one transaction. The week notes
    // the service wrote are what it holds, each the base of the next merge of its note.
    void pushed(const Outgoing &batch, Written written = Written::unknown);

    // Applies pulled rows last-writer-wins in one transaction, but for a week note whose
    // text holds words the service has not shown back yet: that is merged with the pulled
    // text against the note's base, the text last pulled (mergeText), and the merge,
    // stamped anew, is sent in its place. A base moves only with what is pulled: a text
    // this device sent may be replaced on the service before anyone pulled it. Returns the change keys in the
    // order first met; onPulled hears them after the commit. A malformed row of a synced table
    // (no text stamp, id or date, or a null where the schema forbids it) fails the whole page.
    // `cursor`, when given, is stored as the pull cursor in the same transaction.
    QStringList pull(const std::vector<Json> &rows, const std::optional<QString> &cursor = std::nullopt);
    // The same page applied a slice at a time, so that a long one does not hold the UI thread:
    // checkPulled() fails it for any row pull() would refuse before anything of it is written,
    // and passes each stamp to the clock, so that a write made between two slices is stamped
    // after every row of the page. pull(rows, from, until, cursor) then applies rows from `from`
    // on, in a transaction of its own, until `until` has passed (one row at least), and returns
    // where it stopped; `cursor` is stored only with the page's last row, so that a page cut
    // short is pulled again whole. onPulled hears each slice's keys after its commit.
    void checkPulled(const std::vector<Json> &rows);
    size_t pull(const std::vector<Json> &rows, size_t from, const QDeadlineTimer &until,
                const std::optional<QString> &cursor);

    sql::Connection &database() { return *conn; }
    Hlc &clock() { return hlc; }
    // That of a database file; none in memory.
    JournalThread *journalThread() { return checkpointer.get(); }

    std::function<void(const QSet<QString> &)> onPulled;

private:
    void putStamped(const QString &table, const DbRow &row, const QString &stamp);
    void handAside();
    void meetOpen();
    void rollBack();
    void clearDirty(const std::vector<Json> &rows);
    void setNoteBase(const QString &id, const QString &text, const QString &stamp);
    // The notes among `rows` are on the service as sent: whatever replaces one there
    // is made from it.
    void served(const std::vector<Json> &rows);
    // The notes among `rows` were not written: the service holds another version.
    void refused(const std::vector<Json> &rows);
    // An edited week note goes up with the stamp of the version it was made from, its
    // base ("" for none): the service writes it only over that version, so that a text
    // sent meanwhile by another device is pulled and merged rather than lost.
    void withBase(Json &wire);
    // A pulled week note met by words of this device's the service has not shown back:
    // merged, then whether the row changed; none when it is applied as any row.
    std::optional<bool> mergePulledNote(const QString &id, const QString &stamp, const Json &row);
    void applyPulled(const Json &row, QStringList &keys, QSet<QString> &seen);
    // The data columns of each synced table that may not be null.
    const QHash<QString, QStringList> &requiredColumns();
    std::optional<QHash<QString, QStringList>> required;

    void followRowWrites();
    bool followRows();
    qint64 dataVersion();

    // Before conn: the connection's triggers report to it until it closes.
    struct RowWrites;
    std::unique_ptr<RowWrites> rowWrites; // none when writes cannot be followed
    std::unique_ptr<sql::Connection> conn;
    Hlc hlc;
    // After conn, so that it stops before the connection closes.
    std::unique_ptr<JournalThread> checkpointer;
    // Put aside in the open transaction: the jobs handed over once it commits, each
    // with the row it writes.
    struct Aside
    {
        QString table;
        QString id;
        JournalThread::Job job;
    };
    std::vector<Aside> aside;
    // A later write of a row still put aside in the open transaction replaces it.
    void overtakeAside(const QString &table, const QString &id);
    // A week note sent that the service may or may not have written (its answer was lost,
    // or says only that some rows of the batch were not): the service writes a note only
    // over its base, so at most one of those sent over one base is there, and whatever
    // replaced it there was made from it. Oldest first, by id; a pull of the note or an
    // answer that tells settles them all.
    struct Sent
    {
        QString text;
        QString stamp;
        QString base;
    };
    QHash<QString, std::vector<Sent>> unconfirmed;
    // The text a pulled note of another device's was made from: the latest version this
    // device sent over the note's base, stamped between it and the pulled one, whose
    // changes the pulled text keeps (that device typed on from it); else the base.
    static QString madeFrom(const std::vector<Sent> &sent, const QString &base, const QString &baseStamp, const QString &theirs,
                     const QString &stamp);
    Outgoing nextOutgoing(bool notes);
    bool opened = false; // by openTransaction()
    bool rowsFollowed = false; // the triggers stand
};

} // namespace ovrin
