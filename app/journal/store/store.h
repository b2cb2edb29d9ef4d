#pragma once

#include "core/clock.h"
#include "core/notifier.h"
#include "journal/db/db.h"
#include "journal/rows/ids.h"
#include "journal/rows/model.h"
#include "journal/store/active_days.h"
#include "journal/store/day_figures.h"
#include "journal/store/day_readings.h"
#include "journal/store/storage_failure.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ovrin {

// The journal's week cache and the one road by which edits made on screens
// reach the database. Screens change the cached Day, Item and Week objects in
// place and then call typed() or changed(); each dirty week is saved 600 ms
// after the last change as a diff against what the database holds, so rows
// that did not change keep their stamps and are not pushed again.
//
// References from day() and week() stay valid until the week is dropped from
// the cache, which is always followed by a notification: rebuild from day()
// and week() on every changed(). The cache keeps the weeks last read, up to
// kCachedWeeks of them beside the ones still being edited, so its size does
// not follow the journal's: it is trimmed on every change and by trim(), which
// the screens call as the user moves between pages and periods. A week holds
// its rows as the database has them only once it is edited; a week that was
// only read is what the database holds.
class Store : public Notifier
{
public:
    // Runs the first-run import; called once per database, only while no import is
    // recorded and every synced table is empty.
    using FirstRun = std::function<void(Store &store, const QString &journalDir)>;

    static constexpr qint64 kNotifyMs = 300;
    static constexpr qint64 kSaveMs = 600;
    // The longest an edit waits for its save, from the first change not yet saved: a
    // crash during typing that never pauses loses at most this much.
    static constexpr qint64 kLongestWaitMs = 2000;
    static constexpr qint64 kSettleMs = 8000;
    // A save started by a timer that failed is tried again after this long.
    static constexpr qint64 kRetryMs = 5000;
    // The most rows a save started by a timer writes in one go: a larger change (a
    // long paste, its undo, a day's food or training of many lines) is written in
    // slices kSliceGapMs apart, so that the UI thread is never held long. Each slice
    // commits (a long one on the journal's thread), so that a crash amid a long save
    // keeps what the slices before it wrote; the week stays dirty until the last.
    static constexpr qsizetype kSliceRows = 800;
    // The wait between two slices: not zero, so that the loop blocks once and
    // what waits for it (keys, a frame) is not held behind the whole series.
    static constexpr qint64 kSliceGapMs = 2;
    // A week note or to-do row at least this long is written, by a save started by a
    // timer, on the journal's own thread: converting and writing it would hold the UI thread.
    static constexpr qsizetype kAsideChars = 256 * 1024;
    // A day's food text at least this long is read into rows, for a save started by a
    // timer, on a thread of its own: the grammar over 1 MB holds the UI thread for
    // a quarter of a second. The save writes the rest meanwhile and the food after.
    static constexpr qsizetype kParseAsideChars = 64 * 1024;
    // A week of this many to-do rows, or of this much text in them, has them read
    // for its first edit as soon as it is read (keepRows()); a smaller one reads
    // them at that edit, in a few ms. So do a week's food and training lines, by
    // the same measures.
    static constexpr qsizetype kKeepRows = 2000;
    static constexpr qsizetype kKeepChars = 256 * 1024;
    // More than a year page shows, so that reading a screen's weeks drops none of them.
    static constexpr size_t kCachedWeeks = 80;

    // Opens "ovrin.db" in dataDir (created when missing), or a database in memory when
    // dataDir is empty. Database failures reach the caller.
    Store(const QString &dataDir, const QString &journalDir, FirstRun firstRun = {}, Clock &clock = Clock::system(),
          QObject *parent = nullptr);
    ~Store() override;

    // None of the reads below raise: what the database cannot give is left out, the
    // cause is kept in readFailure() and listeners hear of it. A week that cannot be
    // read whole shows what could be read and is never written (see save()).
    Day &day(const QDate &date);
    Week &week(const WeekId &id);
    // Every week that holds journal data, earliest first.
    QList<WeekId> weeks();
    // The Julian day numbers of the days whose training counts for the streak (trained on,
    // or a rest day), ascending; cached weeks count as they stand, unsaved edits included.
    std::vector<qint64> activeDays();
    // A copy of the week as it stands: the cached one, unsaved edits included, or else
    // the database's, read without entering the cache. For walks over many weeks.
    Week peek(const WeekId &id);
    // The figures of each day from … to, in order, of the days as peek() has them:
    // cached weeks are worked out as they stand, the others are read from the
    // figures kept in the database. Nothing enters the cache. A day still being read
    // (session()) comes as DayFigures::reading.
    QList<DayFigures> figures(const QDate &from, const QDate &to);
    // What the grammar reads in the day's training and food, read once per change of
    // the text however often it is asked for. A long text is read on a thread of its
    // own: none until it is in, and listeners are notified then.
    std::shared_ptr<const Session> session(const Day &day);
    std::shared_ptr<const FoodDay> foodDay(const Day &day);
    // figuresOf() the day from session() and foodDay().
    DayFigures dayFigures(const Day &day);
    // Waits for the days still being read and takes them in.
    void finishReadings() { readings->finish(); }

    // A keystroke: notifies 300 ms after the last one. `countsStand` vouches that
    // no row's done, note or blankness changed, so the days keep their tally().
    void typed(const WeekId &id, bool countsStand = false);
    void changed(const WeekId &id); // any other edit: notifies now
    // A long change handed over in parts (a long paste as it is read): what is
    // dirty is saved once the event loop has waited, not after a pause, so that a
    // crash amid the change keeps the parts handed over so far.
    void saveSoon();
    // Writes every dirty week in one transaction (a save started by a timer writes a
    // long change in slices, see kSliceRows; this writes all that is left of one). On
    // failure nothing of it is written, the weeks stay dirty, a retry is scheduled and
    // the error reaches the caller. Edits
    // to a week that could not be read are not written over the rows it could not
    // show: they stay in memory, and save() raises once the others are written.
    void save();
    // Runs `then`, on this thread, once every edit of the week made so far is written
    // and committed (at once when none waits); never once `context` is gone. A page
    // drops what it keeps of an edit then, and not before: a crash amid a long save
    // must find it.
    void whenSaved(const WeekId &id, QObject *context, std::function<void()> then);
    // Why saving fails, while edits exist only in memory; cleared by the first save
    // that gets through. Listeners are notified when it starts, changes or clears.
    const std::optional<StorageFailure> &saveFailure() const { return failure; }
    // Why part of the journal could not be read; cleared once every week left out
    // has been read whole. Listeners are notified when it starts, changes or clears.
    const std::optional<StorageFailure> &readFailure() const { return unread; }
    // Rows were written straight to the database (call after their transaction has
    // committed): change keys are dates in isoDate form and "notes:" followed by a
    // week's text form.
    void wrote(const QSet<QString> &keys);
    // Drops weeks that pulled rows changed while the user was busy in them.
    void reload();
    // Drops the weeks read longest ago beyond kCachedWeeks, never one being edited
    // or waiting for a reload, and notifies when it dropped any; whether it did.
    bool trim();

    // A read-only query of a page or tool on the journal's database; none when it
    // fails, whose cause is then kept as readFailure().
    std::optional<QVariantList> query(const QString &sql, const QVariantList &args = {});

    Db &db() { return *database; }
    Clock &clock() const { return time; }
    size_t cachedWeeks() const { return cache.size(); }

    // Called after every save that wrote and after wrote().
    std::function<void()> onWrote;

    // Rows written by saves since the Store was made, tombstones included.
    quint64 rowsWritten() const { return rowsSaved; }

private:
    // An items row as the save compares it, beside the row itself: a save walks
    // these rather than looking up each row's columns.
    struct SavedItem
    {
        QString uid;
        QString text;
        QString sort;
        int depth = 0;
        bool done = false;
        bool note = false;
        // The row's columns hold exactly these values and a usable sort key;
        // otherwise the row is compared column by column.
        bool plain = false;
    };
    // The writes that bring the middle of an items slot (between the rows kept at its
    // ends) to the items, planned once and made a part at a time while the week is not
    // edited meanwhile: the rows no item keeps first, then the items in order.
    struct ItemsPlan
    {
        quint64 edits = 0; // the week's edits it was planned after
        qsizetype head = 0, oldEnd = 0, stop = 0, n = 0, m = 0;
        bool whole = true; // whether the items up to `stop` are all of the change
        QList<qsizetype> matchAt; // per item from head, the old row it keeps, or -1
        QList<QString> sorts;
        QList<bool> mayRevive;     // per item: it names a row this slot no longer holds
        QList<qsizetype> deletes;  // old rows no item keeps
        qsizetype deleted = 0;
        QSet<QString> revived;
        QList<DbRow> rows; // the middle as far as it is written
        QList<SavedItem> marks;
    };
    // What a save knows of an items slot beyond its rows.
    struct ItemsState
    {
        // The saved sort keys rise strictly, as every save leaves them; rows read
        // from the database are checked.
        bool rising = false;
        // The keys still to give a long insertion that is written in slices.
        QString lower; // the key of the row the next slice goes after
        QString upper;
        qsizetype left = 0;
        std::optional<KeyRun> keys;
        std::optional<ItemsPlan> plan;
    };
    // The writes that bring a food or training slot to the rows read from `source`,
    // planned once and made a slice at a time: each row is built (and a new one's id
    // drawn) only as its slice writes it.
    struct LinesPlan
    {
        QString source;
        QList<DbRow> rows;        // as read from `source`
        QList<DbRow> old;         // the slot before the change
        QList<qsizetype> matchAt; // per row, the old row it keeps, or -1
        KeyPlan sorts;            // per row, made as the rows are written
        QStringList deletes;      // ids of old rows no row keeps, deleted after the rows
        QList<DbRow> out;         // the slot as far as the rows are written
        qsizetype deleted = 0;
    };
    struct Snapshot
    {
        QHash<QString, ItemsState> states; // by items slot
        // By food and training slot: the text its rows were last written from, and
        // the writes still to make of a long change.
        QHash<QString, QString> sources;
        QHash<QString, LinesPlan> plans;
        // In an items slot, a row whose SavedItem is plain may be left empty: the
        // SavedItem holds all a save compares of it.
        QHash<QString, QList<DbRow>> rows;
        QHash<QString, QList<SavedItem>> items; // beside each items slot, row for row
        // By food and training slot: the text recorded on disk as the day's while its
        // rows are written in parts (Db::holdDay()).
        QHash<QString, QString> unfinished;
    };
    // The to-do rows, or the food and training rows, of a week in the snapshot's
    // form, read just after the week, and where the rows stood before that read: the
    // first edit takes them in place of reading a day of 100,000 rows itself, each
    // kind once the database vouches that none of its rows was written since.
    struct KeptRows
    {
        Db::RowsMark mark;
        bool hasItems = false;
        QHash<QString, QList<DbRow>> rows; // by items slot
        QHash<QString, QList<SavedItem>> items;
        bool hasLines = false;
        QHash<QString, QList<DbRow>> lines; // by food and training slot
    };
    // KeptRows being read on a thread of their own.
    struct PendingRows
    {
        std::mutex lock;
        std::condition_variable ready;
        bool done = false;
        std::unique_ptr<KeptRows> rows; // none when they could not be kept
    };
    // A day's food being read into rows on a thread of its own.
    struct PendingFood
    {
        std::mutex lock;
        std::condition_variable ready;
        bool done = false;
        QString text;
        QList<DbRow> rows;
    };
    // The threads still reading KeptRows or food: the Store waits for them as it goes.
    struct Keepers
    {
        std::mutex lock;
        std::condition_variable idle;
        int running = 0;
    };
    struct Cached
    {
        std::unique_ptr<Week> week;
        quint64 used = 0; // when last read, in reads since start
        std::shared_ptr<PendingRows> kept;
    };

    void open(const QString &dataDir);
    void firstRun(const FirstRun &run, const QString &journalDir);
    // The week as the database holds it. Its rows take the Item.ids they had when their
    // week was dropped, else new ones.
    std::unique_ptr<Week> read(const WeekId &id, std::optional<StorageFailure> *failed = nullptr);
    // read() for a page: a failure leaves out what it could not read and is kept.
    std::unique_ptr<Week> readShown(const WeekId &id, bool keep);
    // For a week of at least kKeepRows to-do rows, or food and training lines, just
    // read: reads them again, as a save compares them, on a thread and a connection
    // of their own, for the week's first edit.
    void keepRows(const WeekId &id, Cached &entry);
    // Lets the database stop following row writes once no week keeps rows.
    void settleFollowing();
    // What the database holds of a week, as its snapshot; with `whole` false only the
    // columns a Week is built from. With `failed` given, a query that fails is left
    // out and its error kept there; otherwise the error reaches the caller. What
    // `kept` holds is taken from it and not read.
    Snapshot rowsOf(const WeekId &id, bool whole = true, std::optional<StorageFailure> *failed = nullptr,
                    KeptRows *kept = nullptr) const;
    void mark(const WeekId &id);
    void forgetTallies(const WeekId &id);
    // Writes the week's differences from the snapshot, at most `budget` rows of a long
    // insertion (see kSliceRows), and brings the snapshot up to what it wrote; whether
    // the week is written whole.
    bool write(Week &week, Snapshot &snapshot, qsizetype &budget, bool aside);
    bool writeItems(const WeekId &week, const QString &date, QList<Item> &items, QList<DbRow> &old,
                    QList<SavedItem> &saved, ItemsState &state, qsizetype &budget, bool aside);
    // Goes on with the slot's plan, at most `budget` rows; whether the items are written whole.
    bool writePlanned(const WeekId &week, const QString &date, QList<Item> &items, QList<DbRow> &old,
                      QList<SavedItem> &saved, ItemsState &state, qsizetype &budget, bool aside);
    static DbRow itemRow(const Item &item, const QString &date, const QString &sort);
    static SavedItem savedOf(const Item &item, const QString &sort);
    void putItem(const WeekId &week, const DbRow &row, qsizetype &budget, bool aside);
    // Whether other devices may know the row: it was sent (cached in `known`).
    bool sentItem(QHash<QString, bool> &known, const QString &uid);
    // The day's items slot as the disk holds it.
    void readItemsOf(const QString &date, QList<DbRow> &old, QList<SavedItem> &saved);
    static SavedItem savedItem(const DbRow &row);
    // savedItem() of a row read typed; its `row` is not looked at.
    static SavedItem typedItem(const Db::StoredItem &row);
    void save(qsizetype budget);
    // Brings a food or training slot to the rows read from `source` (`rows` gives them,
    // asked only when the slot must change), at most `budget` rows; whether it is whole.
    bool writeLines(const QString &table, const QString &date, const QString &source,
                    const std::function<QList<DbRow>()> &rows, Snapshot &snapshot, qsizetype &budget);
    bool writeLinesPart(const QString &table, const QString &date, const QString &source,
                        const std::function<QList<DbRow>()> &rows, Snapshot &snapshot, qsizetype &budget);
    // Records `source` as the day's text until its rows are all written (Db::holdDay()).
    void holdDay(Snapshot &snapshot, const QString &table, const QString &date, const QString &source);
    LinesPlan planLines(const QString &table, const QList<DbRow> &rows, const QList<DbRow> &old);
    // Whether the slot must be planned from its rows, which it needs then.
    static bool needsRows(const Snapshot &snapshot, const QString &slot, const QString &source);
    // Whether the rows of the day's food `text` are in parsedFood; a long text is read on
    // a thread (see kParseAsideChars) unless `wait`, which takes them now.
    bool foodParsed(const QString &date, const QString &text, bool wait);
    bool busy(const WeekId &id, qint64 now) const;
    // Whether the cached week is what the database holds: not edited since its last
    // save landed, and nothing pulled for it waits.
    bool settled(const WeekId &id) const;
    // The figures of the week's days, none while a day of it is being read.
    std::optional<std::array<DayFigures, 7>> weekFigures(const Week &week);
    QSet<WeekId> weeksOf(const QSet<QString> &keys) const;
    // Forgets what is kept of the week; its rows' Item.ids are kept for a read again.
    void drop(const WeekId &id);
    // drop() for a week nobody is looking at: its rows' Item.ids are forgotten too
    // unless it was edited in this run, when undo may still name them.
    void evict(const WeekId &id);
    void unload(const WeekId &id);
    bool trimIdle();
    void pulled(const QSet<QString> &keys);
    // A pulled note reaches a week being edited at once, merged with what was typed
    // there, so that its next save does not write the older text back; whether the
    // week's text changed.
    bool followNote(const WeekId &id);
    // Weeks the journal's thread could not write (a note, a row, a long save's commit): they
    // are saved again. lostOnThread() notes them, on that thread.
    bool takeLostWeeks();
    // `rows`: how many rows rowsWritten() counted for the write that failed.
    void lostOnThread(const QList<WeekId> &weeks, const std::exception &e, quint64 rows = 0);
    void settleStale();
    void saveLater();
    // The weeks a save wrote whole, with their edits then: they are on disk once the
    // journal's thread has made what it was handed.
    void settleSaved(const QList<std::pair<WeekId, quint64>> &weeks);
    void landedWeeks(const QList<std::pair<WeekId, quint64>> &weeks);
    // Weeks the last run left half written (Db::holdDay()) are read as their text and saved again.
    void finishUnfinished();
    void setFailure(std::optional<StorageFailure> now);
    // Keeps why a read failed; listeners hear of it once the current one is done.
    void readFailed(const std::exception &e);
    void setReadFailure(std::optional<StorageFailure> now);
    // trimIdle(), then notifies.
    void announce();

    Clock &time;
    std::unique_ptr<Db> database;
    std::shared_ptr<Keepers> keepers = std::make_shared<Keepers>();
    std::unordered_map<WeekId, Cached> cache;
    quint64 reads = 0;
    QList<WeekId> dirty; // in the order first marked
    QHash<WeekId, qint64> editedAt;
    QSet<WeekId> stale;
    // Row id -> Item.id given in this run, for rows of weeks no longer cached (and rows
    // saved): a cached week's rows hold theirs, and a week of many rows is read
    // without an entry per row.
    QHash<QString, int> ids;
    FreshKeys freshKeys; // sort keys of the rows this device adds
    std::optional<QList<WeekId>> weekList;
    // Taken when a week is first edited: until then the database holds exactly what
    // the cached week shows, since pulls and direct writes drop the weeks they touch.
    QHash<WeekId, Snapshot> snapshots;
    // The food rows last parsed for each date and the text they came from: the grammar is
    // the costly part of a save, and most days' food has not changed since.
    QHash<QString, std::pair<QString, QList<DbRow>>> parsedFood;
    QHash<QString, std::shared_ptr<PendingFood>> parsingFood; // by date
    std::unique_ptr<ActiveDays> savedActive;
    std::unique_ptr<FigureTable> savedFigures;
    std::unique_ptr<DayReadings> readings;
    // The active flag of each cached day and the training text it was worked out from.
    QHash<QDate, std::pair<QString, bool>> cachedActive;
    std::optional<StorageFailure> failure;
    std::optional<StorageFailure> unread;
    QSet<WeekId> unreadable; // cached weeks that show only part of their rows
    // When the unsaved edits must be saved at the latest; none while all are saved.
    std::optional<qint64> saveBy;
    std::unique_ptr<Timer> saveTimer;
    std::unique_ptr<Timer> settleTimer;
    std::unique_ptr<Timer> notifyTimer;
    // Filled on the journal's thread, taken on this one.
    std::mutex lostLock;
    QHash<WeekId, StorageFailure> lostWeeks;
    quint64 lostRows = 0;
    quint64 rowsSaved = 0;
    quint64 rowsPending = 0; // by the save's transaction, until it commits
    QSet<WeekId> openWeeks;  // written by the slices of a long save, until its last
    // Per week: edits made (each typed() or changed()), and of them those known to be on
    // disk, whose rows' commits have been made.
    QHash<WeekId, quint64> edits;
    QHash<WeekId, quint64> landed;
    // The week's edits when a write of it on the journal's thread was found lost.
    QHash<WeekId, quint64> lostAt;
    struct Waiter
    {
        quint64 upTo = 0;
        QPointer<QObject> context;
        std::function<void()> then;
    };
    QHash<WeekId, std::vector<Waiter>> waiters;
};

} // namespace ovrin
