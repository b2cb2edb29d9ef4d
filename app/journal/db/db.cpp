#include "db.h"

#include "core/json.h"
#include "journal/db/text_merge.h"

#include <QDateTime>
#include <QtDebug>
#include <algorithm>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ovrin {

namespace {

const char kSchema[] = R"(
CREATE TABLE IF NOT EXISTS items (
  id TEXT PRIMARY KEY,
  date TEXT NOT NULL,
  sort TEXT NOT NULL,
  depth INTEGER NOT NULL DEFAULT 0,
  text TEXT NOT NULL DEFAULT '',
  done INTEGER NOT NULL DEFAULT 0,
  note INTEGER NOT NULL DEFAULT 0,
  hlc TEXT NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 1
);
-- In the order a day is shown: a day of many rows is read without sorting them.
CREATE INDEX IF NOT EXISTS items_day ON items(date, sort, id);
CREATE TABLE IF NOT EXISTS food (
  id TEXT PRIMARY KEY,
  date TEXT NOT NULL,
  meal TEXT NOT NULL DEFAULT '',
  sort TEXT NOT NULL,
  qty TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL DEFAULT '',
  kcal INTEGER,
  protein REAL,
  carbs REAL,
  fat REAL,
  fiber REAL,
  hlc TEXT NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS food_date ON food(date);
CREATE TABLE IF NOT EXISTS training (
  id TEXT PRIMARY KEY,
  date TEXT NOT NULL,
  sort TEXT NOT NULL,
  text TEXT NOT NULL DEFAULT '',
  hlc TEXT NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS training_date ON training(date);
CREATE TABLE IF NOT EXISTS notes (
  id TEXT PRIMARY KEY,
  text TEXT NOT NULL DEFAULT '',
  hlc TEXT NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS settings (
  id TEXT PRIMARY KEY,
  value TEXT NOT NULL DEFAULT 'null',
  hlc TEXT NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
-- Local, never synced: a day's text whose rows are being written in parts, until
-- the last part is in. The day reads as this text meanwhile, after a crash too.
CREATE TABLE IF NOT EXISTS unfinished_days (
  tbl TEXT NOT NULL,
  date TEXT NOT NULL,
  source TEXT NOT NULL,
  PRIMARY KEY (tbl, date)
) WITHOUT ROWID;
)";

// The clock starts from each table's greatest stamp: an index finds it without reading every row.
const char kStampIndexes[] = R"(
CREATE INDEX IF NOT EXISTS items_hlc ON items(hlc);
CREATE INDEX IF NOT EXISTS food_hlc ON food(hlc);
CREATE INDEX IF NOT EXISTS training_hlc ON training(hlc);
CREATE INDEX IF NOT EXISTS notes_hlc ON notes(hlc);
CREATE INDEX IF NOT EXISTS settings_hlc ON settings(hlc);
)";

// Every sync run asks each table for its dirty rows, and on a synced journal almost no
// row is dirty: an index of those rows alone answers without reading the table.
const char kDirtyIndexes[] = R"(
CREATE INDEX IF NOT EXISTS items_dirty ON items(dirty) WHERE dirty = 1;
CREATE INDEX IF NOT EXISTS food_dirty ON food(dirty) WHERE dirty = 1;
CREATE INDEX IF NOT EXISTS training_dirty ON training(dirty) WHERE dirty = 1;
CREATE INDEX IF NOT EXISTS notes_dirty ON notes(dirty) WHERE dirty = 1;
CREATE INDEX IF NOT EXISTS settings_dirty ON settings(dirty) WHERE dirty = 1;
)";

// Each week note's base: the text this device last pulled (its own sent text once the
// service shows it back), against which a note both changed is merged. Local, never synced.
const char kNoteBases[] = R"(
CREATE TABLE note_bases (
  id TEXT PRIMARY KEY,
  text TEXT NOT NULL,
  hlc TEXT NOT NULL
);
-- A note with no edit waiting to be sent is what the service holds. An edit made
-- before bases were kept has none: it is sent and pulled as it was then, until a
-- pull gives it one.
INSERT INTO note_bases (id, text, hlc)
  SELECT id, CASE WHEN deleted = 0 THEN text ELSE '' END, CASE WHEN dirty = 0 THEN hlc ELSE '?' END FROM notes;
)";

// The stamp of a base nobody knows: above every stamp, so no pulled note is merged against it.
const QString kUnknownBase = QStringLiteral("?");

const QString kNotesTable = QStringLiteral("notes");

QString upsertSql(const QString &table, const QStringList &cols, int dirty)
{
    QStringList marks;
    for (int i = 0; i < cols.size() + 3; ++i)
        marks << QStringLiteral("?");
    QStringList sets;
    for (const QString &c : cols + QStringList{QStringLiteral("hlc"), QStringLiteral("deleted")})
        sets << c + QStringLiteral(" = excluded.") + c;
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (id, ") + cols.join(QStringLiteral(", "))
        + QStringLiteral(", hlc, deleted, dirty) VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(", ")
        + QString::number(dirty) + QStringLiteral(") ON CONFLICT(id) DO UPDATE SET ") + sets.join(QStringLiteral(", "))
        + QStringLiteral(", dirty = ") + QString::number(dirty);
}

bool isSynced(const QString &table)
{
    for (const auto &[name, cols] : tableColumns())
        if (name == table)
            return true;
    return false;
}

qint64 asFlag(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Double)
        return v.toDouble() == 1 ? 1 : 0;
    return 0;
}

Json jsonOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double:
        return v.toDouble();
    default:
        if (v.isNull())
            return nullptr;
        return v.toString().toStdString();
    }
}

// The value of one data column as the wire carries it.
Json wireValue(const QString &column, const QVariant &v)
{
    static const QSet<QString> texts = {"date", "sort", "text", "meal", "qty", "name", "value"};
    static const QSet<QString> reals = {"protein", "carbs", "fat", "fiber"};
    if (column == QLatin1String("done") || column == QLatin1String("note"))
        return asFlag(v);
    if (texts.contains(column))
        return v.isNull() ? std::string() : v.toString().toStdString();
    if (column == QLatin1String("depth"))
        return v.toLongLong();
    if (column == QLatin1String("kcal") && v.typeId() == QMetaType::Double && v.toDouble() == qint64(v.toDouble()))
        return qint64(v.toDouble());
    if (reals.contains(column) && (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int))
        return v.toDouble();
    return jsonOf(v);
}

// A pulled value as it is bound: bools as 1 or 0, a missing key or null as null.
QVariant boundValue(const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end())
        return {};
    const Json &v = *it;
    switch (v.type()) {
    case Json::value_t::null:
        return {};
    case Json::value_t::boolean:
        return qint64(v.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
        return qint64(v.get<qint64>());
    case Json::value_t::number_unsigned:
        return v.get<quint64>() > quint64(std::numeric_limits<qint64>::max()) ? QVariant(v.get<double>())
                                                                              : QVariant(qint64(v.get<quint64>()));
    case Json::value_t::number_float:
        return v.get<double>();
    case Json::value_t::string:
        return QString::fromStdString(v.get_ref<const std::string &>());
    default:
        return QString::fromStdString(v.dump());
    }
}

std::optional<QString> textOf(const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

// The values of upsertSql(table, ...) for a local write.
void bindRow(sql::Statement &st, const QString &table, const DbRow &row, const QString &stamp)
{
    int i = 1;
    st.bind(i++, row.value(QStringLiteral("id")));
    for (const QString &c : columnsOf(table))
        st.bind(i++, row.value(c));
    st.bind(i++, stamp);
    const QVariant del = row.value(QStringLiteral("deleted"));
    const bool deleted = del.isValid() && !del.isNull()
        && (del.typeId() == QMetaType::Bool ? del.toBool() : del.toLongLong() == 1);
    st.bind(i++, deleted ? 1 : 0);
}

class BadRow : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The date of rows read in date order: one string serves each run of a date.
class DateRunText
{
public:
    // Null for a date that is not text.
    QString of(const std::optional<QByteArrayView> &bytes)
    {
        if (!bytes)
            return QString();
        if (date.isNull() || *bytes != last) {
            last = bytes->toByteArray();
            date = QString::fromUtf8(*bytes);
        }
        return date;
    }

private:
    QByteArray last;
    QString date;
};

} // namespace

// The writes of dated rows (to-do, food, training) on the connection, by table
// and date: each write takes the next number, and each table's date keeps the
// number of its last. Told by temporary triggers, so that every statement is
// seen, whichever code runs it.
struct Db::RowWrites
{
    std::mutex lock; // the journal's thread may run a statement on the connection
    quint64 count = 0;
    // Marks taken before this can no longer be trusted (a date that could not be read).
    quint64 floor = 0;
    std::unordered_map<std::string, quint64> last; // by key(table, date)
    std::string lastKey; // the key of the write before, whose entry is at lastAt
    quint64 *lastAt = nullptr;

    static std::string key(std::string_view table, std::string_view date)
    {
        std::string out;
        out.reserve(table.size() + 1 + date.size());
        out.append(table).append(1, '\x1f').append(date);
        return out;
    }

    // (table, date...): the table's name, then the dates the row was and is at.
    static void written(sqlite3_context *context, int argc, sqlite3_value **argv)
    {
        auto *self = static_cast<RowWrites *>(sqlite3_user_data(context));
        const std::lock_guard<std::mutex> held(self->lock);
        const quint64 now = ++self->count;
        const auto *name = argc > 0 ? reinterpret_cast<const char *>(sqlite3_value_text(argv[0])) : nullptr;
        if (!name) {
            self->floor = now;
            return;
        }
        const std::string_view table(name, size_t(sqlite3_value_bytes(argv[0])));
        for (int i = 1; i < argc; ++i) {
            if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
                continue;
            const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[i]));
            if (!text) {
                self->floor = now;
                continue;
            }
            const std::string at = key(table, std::string_view(text, size_t(sqlite3_value_bytes(argv[i]))));
            // A long save or pull writes run after run of one date.
            if (!self->lastAt || self->lastKey != at) {
                self->lastKey = at;
                self->lastAt = &self->last[self->lastKey];
            }
            *self->lastAt = now;
        }
        sqlite3_result_null(context);
    }
};

std::unique_ptr<Db> Db::open(const QString &path, Hlc::WallClock wall)
{
    return std::make_unique<Db>(sql::Connection::open(path), std::move(wall));
}

Db::Db(std::unique_ptr<sql::Connection> database, Hlc::WallClock wall)
    : conn(std::move(database)),
      hlc(QString(), wall ? std::move(wall) : Hlc::WallClock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
    conn->requireWritable();
    conn->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (const char *file = sqlite3_db_filename(conn->handle(), "main"); file && *file) {
        checkpointer = std::make_unique<JournalThread>(conn->handle(), QString::fromUtf8(file));
        // A write that meets one put aside waits for it rather than failing.
        sqlite3_busy_handler(
            conn->handle(),
            [](void *self, int tries) {
                static_cast<Db *>(self)->finishAside();
                return tries < 100 ? 1 : 0;
            },
            this);
    }
    conn->exec(QString::fromLatin1(kSchema));
    {
        auto &st = conn->cached(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'note_bases'"));
        const bool known = st.step();
        st.reset();
        if (!known)
            transaction([this] { conn->exec(QString::fromLatin1(kNoteBases)); });
    }
    try {
        conn->exec(QString::fromLatin1(kStampIndexes));
        conn->exec(QString::fromLatin1(kDirtyIndexes));
        // items_day took its place.
        conn->exec(QStringLiteral("DROP INDEX IF EXISTS items_date"));
    } catch (const sql::SqlError &) {
        // A file that cannot be written opens without them; the stamps and the dirty rows
        // are then found by reading every row.
    }
    QString node = meta(QStringLiteral("node")).value_or(QString());
    if (node.isEmpty())
        node = ulid().right(10).toLower();
    setMeta(QStringLiteral("node"), node);
    hlc = Hlc(node, hlc.wallClock());
    for (const auto &[table, cols] : tableColumns()) {
        auto &st = conn->cached(QStringLiteral("SELECT max(hlc) AS h FROM ") + table);
        QVariant h;
        if (st.step())
            h = st.column(0);
        st.reset();
        if (h.typeId() != QMetaType::QString)
            continue;
        if (Hlc::wellFormed(h.toString())) {
            hlc.receive(h.toString());
            continue;
        }
        // A malformed stamp from elsewhere sorts first; the clock takes the greatest sound one.
        auto &all = conn->cached(QStringLiteral("SELECT hlc FROM ") + table + QStringLiteral(" ORDER BY hlc DESC"));
        while (all.step()) {
            const QVariant v = all.column(0);
            if (v.typeId() == QMetaType::QString && Hlc::wellFormed(v.toString())) {
                hlc.receive(v.toString());
                break;
            }
        }
        all.reset();
    }
    followRowWrites();
}

Db::~Db() = default;

void Db::followRowWrites()
{
    auto writes = std::make_unique<RowWrites>();
    if (sqlite3_create_function_v2(conn->handle(), "ovrin_row_written", -1, SQLITE_UTF8, writes.get(),
                                   &RowWrites::written, nullptr, nullptr, nullptr)
        == SQLITE_OK)
        rowWrites = std::move(writes);
}

namespace {

const char *const kFollowed[] = {"items", "food", "training"};

} // namespace

bool Db::followRows()
{
    if (!rowsFollowed) {
        QString sql;
        for (const char *name : kFollowed) {
            const QString table = QString::fromLatin1(name);
            // Only the columns a reader keeps: a push's dirty flag or a stamp alone is no change.
            QStringList columns = columnsOf(table);
            columns << QStringLiteral("id") << QStringLiteral("deleted");
            sql += QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS ovrin_%1_added AFTER INSERT ON main.%1"
                                  " BEGIN SELECT ovrin_row_written('%1', NEW.date); END;"
                                  "CREATE TEMP TRIGGER IF NOT EXISTS ovrin_%1_updated AFTER UPDATE OF %2 ON main.%1"
                                  " BEGIN SELECT ovrin_row_written('%1', OLD.date, NEW.date); END;"
                                  "CREATE TEMP TRIGGER IF NOT EXISTS ovrin_%1_removed AFTER DELETE ON main.%1"
                                  " BEGIN SELECT ovrin_row_written('%1', OLD.date); END;")
                       .arg(table, columns.join(QStringLiteral(", ")));
        }
        try {
            conn->exec(sql);
        } catch (const sql::SqlError &e) {
            // Readers then read again rather than trust what they kept.
            qWarning().noquote() << "journal: following the dated rows' writes failed:" << e.what();
            return false;
        }
        rowsFollowed = true;
    }
    // A schema change would have taken the triggers with the table.
    auto &st = conn->cached(
        QStringLiteral("SELECT count(*) FROM sqlite_temp_master WHERE type = 'trigger' AND name IN ("
                       "'ovrin_items_added', 'ovrin_items_updated', 'ovrin_items_removed',"
                       " 'ovrin_food_added', 'ovrin_food_updated', 'ovrin_food_removed',"
                       " 'ovrin_training_added', 'ovrin_training_updated', 'ovrin_training_removed')"));
    rowsFollowed = st.step() && st.integer(0) == 9;
    st.reset();
    return rowsFollowed;
}

void Db::stopFollowingRows()
{
    // The triggers make every dated row written cost about twice as much (a long
    // paste's save): they stand only while a reader keeps rows to vouch for.
    if (!rowsFollowed || opened || !sqlite3_get_autocommit(conn->handle()) || asideBusy())
        return;
    QString sql;
    for (const char *name : kFollowed)
        sql += QStringLiteral("DROP TRIGGER IF EXISTS temp.ovrin_%1_added;"
                              "DROP TRIGGER IF EXISTS temp.ovrin_%1_updated;"
                              "DROP TRIGGER IF EXISTS temp.ovrin_%1_removed;")
                   .arg(QString::fromLatin1(name));
    try {
        conn->exec(sql);
        rowsFollowed = false;
    } catch (const sql::SqlError &e) {
        qWarning().noquote() << "journal: dropping the dated rows' triggers failed:" << e.what();
    }
}

QByteArray Db::file() const
{
    const char *name = sqlite3_db_filename(conn->handle(), "main");
    return name ? QByteArray(name) : QByteArray();
}

qint64 Db::dataVersion()
{
    auto &st = conn->cached(QStringLiteral("PRAGMA data_version"));
    const qint64 version = st.step() ? st.integer(0) : -1;
    st.reset();
    return version;
}

std::optional<Db::RowsMark> Db::rowsMark()
{
    if (!rowWrites || opened || !sqlite3_get_autocommit(conn->handle()) || asideBusy() || !followRows())
        return std::nullopt;
    const qint64 version = dataVersion();
    const std::lock_guard<std::mutex> held(rowWrites->lock);
    return RowsMark{rowWrites->count, version};
}

bool Db::rowsKept(const RowsMark &mark, const QStringList &tables, const QStringList &dates)
{
    if (!rowWrites || dataVersion() != mark.version)
        return false;
    const std::lock_guard<std::mutex> held(rowWrites->lock);
    if (rowWrites->floor > mark.written)
        return false;
    for (const QString &table : tables) {
        const std::string name = table.toStdString();
        for (const QString &date : dates) {
            const auto at = rowWrites->last.find(RowWrites::key(name, date.toStdString()));
            if (at != rowWrites->last.end() && at->second > mark.written)
                return false;
        }
    }
    return true;
}

std::optional<QString> Db::meta(const QString &key)
{
    auto &st = conn->cached(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    st.bind(1, key);
    std::optional<QString> out;
    if (st.step())
        out = st.column(0).toString();
    st.reset();
    return out;
}

void Db::setMeta(const QString &key, const QString &value)
{
    conn->cached(QStringLiteral(
                     "INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value"))
        .bindAll({key, value})
        .run();
}

std::optional<DbRow> Db::row(const QString &table, const QString &id)
{
    columnsOf(table);
    auto &st = conn->cached(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"));
    st.bind(1, id);
    std::optional<DbRow> out;
    if (st.step())
        out = st.row();
    st.reset();
    return out;
}

QList<DbRow> Db::rows(const QString &table, const QString &from, const QString &to, const QStringList &columns)
{
    if (!hasDate(table))
        throw std::invalid_argument(("table has no date: " + table).toStdString());
    for (const QString &c : columns)
        if (c != u"id" && !columnsOf(table).contains(c))
            throw std::invalid_argument(("no such column: " + table + "." + c).toStdString());
    const QString list = columns.isEmpty() ? QStringLiteral("*") : columns.join(QStringLiteral(", "));
    auto &st = conn->cached(QStringLiteral("SELECT ") + list + QStringLiteral(" FROM ") + table
                            + QStringLiteral(" WHERE date >= ? AND date <= ? AND deleted = 0 ORDER BY date, sort, id"));
    st.bindAll({from, to});
    QList<DbRow> out = rowsOf(st);
    st.reset();
    return out;
}

QList<DbRow> Db::rowsOf(sql::Statement &st)
{
    QList<DbRow> out;
    // Column names in key order, shared by every row: each row is then built by appending.
    std::vector<std::pair<QString, int>> names;
    while (st.step()) {
        if (names.empty()) {
            for (int i = 0; i < st.columnCount(); ++i)
                names.emplace_back(st.columnName(i), i);
            std::sort(names.begin(), names.end());
        }
        DbRow row;
        for (const auto &[name, i] : names)
            row.insert(row.cend(), name, st.column(i));
        out.append(std::move(row));
    }
    return out;
}

std::vector<Db::ShownItem> Db::shownItems(const QString &from, const QString &to)
{
    auto &st = conn->cached(QStringLiteral("SELECT id, date, text, depth, done, note FROM items"
                                           " WHERE date >= ? AND date <= ? AND deleted = 0 ORDER BY date, sort, id"));
    st.bindAll({from, to});
    std::vector<ShownItem> out;
    DateRunText dates;
    while (st.step()) {
        ShownItem &row = out.emplace_back();
        row.id = st.text(0);
        row.date = dates.of(st.utf8(1));
        row.text = st.text(2);
        row.depth = st.integer(3);
        row.done = st.isOne(4);
        row.note = st.isOne(5);
    }
    st.reset();
    return out;
}

void Db::shownLines(const QString &table, const QString &from, const QString &to, const QStringList &columns,
                    const std::function<void(const QString &date, const QVariant *values)> &take)
{
    if (!hasDate(table))
        throw std::invalid_argument(("table has no date: " + table).toStdString());
    for (const QString &c : columns)
        if (c != u"id" && !columnsOf(table).contains(c))
            throw std::invalid_argument(("no such column: " + table + "." + c).toStdString());
    auto &st = conn->cached(QStringLiteral("SELECT date, ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                            + table + QStringLiteral(" WHERE date >= ? AND date <= ? AND deleted = 0 ORDER BY date, sort, id"));
    st.bindAll({from, to});
    std::vector<QVariant> values(size_t(columns.size()));
    DateRunText dates;
    try {
        while (st.step()) {
            const QString date = dates.of(st.utf8(0));
            if (date.isNull())
                continue;
            for (qsizetype i = 0; i < columns.size(); ++i)
                values[size_t(i)] = st.column(int(i) + 1);
            take(date, values.data());
        }
    } catch (...) {
        st.reset();
        throw;
    }
    st.reset();
}

bool Db::typedColumns(sqlite3_stmt *st, StoredItem &row)
{
    for (int i : {0, 2, 3})
        if (sqlite3_column_type(st, i) != SQLITE_TEXT)
            return false;
    for (int i : {4, 5, 6})
        if (sqlite3_column_type(st, i) != SQLITE_INTEGER)
            return false;
    const auto text = [st](int i) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    };
    row.id = text(0);
    row.sort = text(2);
    row.text = text(3);
    row.depth = sqlite3_column_int64(st, 4);
    row.done = sqlite3_column_int64(st, 5);
    row.note = sqlite3_column_int64(st, 6);
    return true;
}

void Db::storedItems(const QString &from, const QString &to,
                     const std::function<void(const StoredItem &, const std::function<DbRow()> &whole)> &take)
{
    // The typed columns first; the whole row after them, for the rows that need it.
    constexpr int kTyped = 7;
    auto &st = conn->cached(QStringLiteral("SELECT id, date, sort, text, depth, done, note, * FROM items"
                                           " WHERE date >= ? AND date <= ? AND deleted = 0 ORDER BY date, sort, id"));
    st.bindAll({from, to});
    std::vector<std::pair<QString, int>> names;
    const std::function<DbRow()> whole = [&] {
        if (names.empty()) {
            for (int i = kTyped; i < st.columnCount(); ++i)
                names.emplace_back(st.columnName(i), i);
            std::sort(names.begin(), names.end());
        }
        DbRow out;
        for (const auto &[name, i] : names)
            out.insert(out.cend(), name, st.column(i));
        return out;
    };
    StoredItem row;
    DateRunText dates;
    try {
        while (st.step()) {
            const auto bytes = st.utf8(1);
            row.date = dates.of(bytes);
            row.typed = bytes.has_value() && typedColumns(st.handle(), row);
            take(row, whole);
        }
    } catch (...) {
        st.reset();
        throw;
    }
    st.reset();
}

void Db::holdDay(const QString &table, const QString &date, const QString &source)
{
    conn->cached(QStringLiteral("INSERT INTO unfinished_days (tbl, date, source) VALUES (?, ?, ?)"
                                " ON CONFLICT (tbl, date) DO UPDATE SET source = excluded.source"))
        .bindAll({table, date, source})
        .run();
}

void Db::releaseDay(const QString &table, const QString &date)
{
    conn->cached(QStringLiteral("DELETE FROM unfinished_days WHERE tbl = ? AND date = ?")).bindAll({table, date}).run();
}

std::vector<Db::UnfinishedDay> Db::unfinishedDays(const QString &from, const QString &to)
{
    std::vector<UnfinishedDay> out;
    auto &st = from.isNull()
        ? conn->cached(QStringLiteral("SELECT tbl, date, source FROM unfinished_days"))
        : conn->cached(QStringLiteral("SELECT tbl, date, source FROM unfinished_days WHERE date >= ? AND date <= ?"));
    if (!from.isNull())
        st.bindAll({from, to});
    try {
        while (st.step())
            out.push_back({st.column(0).toString(), st.column(1).toString(), st.column(2).toString()});
    } catch (...) {
        st.reset();
        throw;
    }
    st.reset();
    return out;
}

void Db::transaction(const std::function<void()> &body)
{
    meetOpen();
    // A transaction that reads before it writes could not take the lock from a
    // write of the thread's that committed in between: it starts after them.
    finishAside();
    conn->exec(QStringLiteral("BEGIN"));
    try {
        body();
        conn->exec(QStringLiteral("COMMIT"));
    } catch (...) {
        rollBack();
        throw;
    }
    handAside();
}

void Db::openTransaction(const std::function<void()> &body)
{
    if (!opened) {
        finishAside();
        conn->exec(QStringLiteral("BEGIN"));
        opened = true;
    }
    try {
        body();
    } catch (...) {
        opened = false;
        rollBack();
        throw;
    }
}

void Db::commitOpen(std::function<void(const std::exception &)> failed)
{
    if (!opened)
        return;
    opened = false;
    // Only a connection with its own mutex may be used by two threads.
    if (failed && checkpointer && sqlite3_db_mutex(conn->handle())) {
        checkpointer->hand([writer = conn->handle(), failed = std::move(failed),
                            after = std::exchange(aside, {})](sqlite3 *own) {
            if (sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
                const sql::SqlError e(sqlite3_extended_errcode(writer), QString::fromUtf8(sqlite3_errmsg(writer)));
                // Some failed commits leave the transaction open.
                if (!sqlite3_get_autocommit(writer))
                    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
                failed(e);
                return;
            }
            for (const Aside &a : after)
                a.job(own);
        });
        return;
    }
    try {
        conn->exec(QStringLiteral("COMMIT"));
    } catch (...) {
        rollBack();
        throw;
    }
    handAside();
}

void Db::meetOpen()
{
    if (opened && onOpenMet)
        onOpenMet();
}

void Db::rollBack()
{
    aside.clear();
    try {
        conn->exec(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // The original error is the one the caller needs.
    }
}

void Db::finishAside()
{
    if (checkpointer)
        checkpointer->finishJobs();
}

void Db::afterAside(std::function<void()> then)
{
    if (!asideBusy())
        return then();
    checkpointer->afterJobs(std::move(then));
}

void Db::handAside()
{
    for (Aside &a : std::exchange(aside, {}))
        checkpointer->hand(std::move(a.job));
}

void Db::overtakeAside(const QString &table, const QString &id)
{
    // One already handed to the thread lands first, as it does before a transaction.
    if (asideBusy())
        finishAside();
    // One still held for the commit would land after this write and put back what it
    // replaces (or a row it deletes): this write stands for the row whole.
    std::erase_if(aside, [&](const Aside &a) { return a.table == table && a.id == id; });
}

void Db::putAside(const QString &table, const DbRow &row, std::function<void(const std::exception &)> failed)
{
    if (!checkpointer) {
        put(table, row);
        return;
    }
    const QString sql = upsertSql(table, columnsOf(table), 1);
    const QString id = row.value(QStringLiteral("id")).toString();
    overtakeAside(table, id);
    const QString stamp = hlc.next();
    JournalThread::Job job = [table, row, stamp, sql, failed = std::move(failed)](sqlite3 *db) {
        try {
            sqlite3_stmt *raw = nullptr;
            const QByteArray text = sql.toUtf8();
            if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &raw, nullptr) != SQLITE_OK)
                throw sql::SqlError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
            sql::Statement st(db, raw);
            bindRow(st, table, row, stamp);
            st.run();
        } catch (const std::exception &e) {
            if (failed)
                failed(e);
        }
    };
    aside.push_back({table, id, std::move(job)});
    if (sqlite3_get_autocommit(conn->handle()))
        handAside();
}

void Db::put(const QString &table, const DbRow &row)
{
    if (!aside.empty() || asideBusy())
        overtakeAside(table, row.value(QStringLiteral("id")).toString());
    putStamped(table, row, hlc.next());
}

// Below every stamp the clock gives: those passed 10^12 ms in 2001.
constexpr qint64 kFillInTop = 1000000000000;

void Db::fillIn(const QString &table, const DbRow &row)
{
    // Of two fill-ins the earlier ranks higher, so the first value filled in stays.
    constexpr qint64 top = kFillInTop;
    const qint64 seconds = std::clamp<qint64>(hlc.wallClock()() / 1000, 0, top - 1);
    putStamped(table, row, Hlc::format(top - 1 - seconds, 0, hlc.node()));
}

bool Db::filledIn(const QString &stamp)
{
    return Hlc::wellFormed(stamp) && Hlc::parse(stamp).millis < kFillInTop;
}

bool Db::stampedHere(const QString &stamp) const
{
    return Hlc::wellFormed(stamp) && stamp.mid(19) == hlc.node();
}

void Db::putStamped(const QString &table, const DbRow &row, const QString &stamp)
{
    columnsOf(table);
    static const QHash<QString, QString> sqlOf = [] {
        QHash<QString, QString> m;
        for (const auto &[t, c] : tableColumns())
            m.insert(t, upsertSql(t, c, 1));
        return m;
    }();
    auto &st = conn->cached(sqlOf.value(table));
    bindRow(st, table, row, stamp);
    st.run();
    st.reset();
}

void Db::deleteRow(const QString &table, const QString &id)
{
    columnsOf(table);
    overtakeAside(table, id);
    conn->cached(QStringLiteral("UPDATE ") + table
                 + QStringLiteral(" SET deleted = 1, hlc = ?, dirty = 1 WHERE id = ? AND deleted = 0"))
        .bindAll({hlc.next(), id})
        .run();
}

void Db::discard(const QString &table, const QString &id)
{
    columnsOf(table);
    conn->cached(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?")).bindAll({id}).run();
}

QSet<QString> Db::dates()
{
    QSet<QString> out;
    for (const char *t : {"items", "food", "training"}) {
        auto &st = conn->cached(QStringLiteral("SELECT DISTINCT date FROM ") + QLatin1String(t)
                                + QStringLiteral(" WHERE deleted = 0"));
        while (st.step())
            out.insert(st.column(0).toString());
        st.reset();
    }
    return out;
}

QSet<QString> Db::noteWeeks()
{
    QSet<QString> out;
    auto &st = conn->cached(QStringLiteral("SELECT id FROM notes WHERE deleted = 0 AND text != ''"));
    while (st.step())
        out.insert(st.column(0).toString());
    st.reset();
    return out;
}

void Db::markAllDirty()
{
    for (const auto &[table, cols] : tableColumns())
        conn->exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET dirty = 1"));
}

bool Db::empty()
{
    for (const auto &[table, cols] : tableColumns()) {
        auto &st = conn->cached(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" LIMIT 1"));
        const bool any = st.step();
        st.reset();
        if (any)
            return false;
    }
    return true;
}

std::vector<Json> Db::dirty(bool notes)
{
    meetOpen();
    std::vector<Json> out;
    for (const auto &[table, cols] : tableColumns()) {
        if (!notes && table == kNotesTable)
            continue;
        const qsizetype room = kBatch - qsizetype(out.size());
        if (room <= 0)
            break;
        // Rows of a day still being written wait for its last part: another device would
        // take the part as the day's content.
        auto &st = cols.contains(QStringLiteral("date"))
            ? conn->cached(QStringLiteral("SELECT * FROM ") + table
                           + QStringLiteral(" WHERE dirty = 1 AND date NOT IN (SELECT date FROM unfinished_days"
                                            " WHERE tbl = '")
                           + table + QStringLiteral("') LIMIT ?"))
            : conn->cached(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE dirty = 1 LIMIT ?"));
        st.bind(1, qint64(room));
        const size_t first = out.size();
        while (st.step())
            out.push_back(wireRow(table, st.row()));
        st.reset();
        if (table == kNotesTable)
            for (size_t i = first; i < out.size(); ++i)
                withBase(out[i]);
    }
    return out;
}

Json Db::wireRow(const QString &table, const DbRow &row)
{
    Json out = Json::object();
    out["table"] = table.toStdString();
    out["id"] = row.value(QStringLiteral("id")).toString().toStdString();
    for (const QString &c : columnsOf(table))
        out[c.toStdString()] = wireValue(c, row.value(c));
    out["hlc"] = row.value(QStringLiteral("hlc")).toString().toStdString();
    out["deleted"] = asFlag(row.value(QStringLiteral("deleted")));
    return out;
}

void Db::clearDirty(const std::vector<Json> &rows)
{
    for (const Json &r : rows) {
        const auto table = textOf(r, "table");
        if (!table || !isSynced(*table))
            continue;
        // A row already clean is left unwritten: after a sign-in most of a batch is.
        conn->cached(QStringLiteral("UPDATE ") + *table
                     + QStringLiteral(" SET dirty = 0 WHERE id = ? AND hlc = ? AND dirty = 1"))
            .bindAll({boundValue(r, "id"), boundValue(r, "hlc")})
            .run();
    }
}

void Db::withBase(Json &wire)
{
    if (textOf(wire, "table") != kNotesTable)
        return;
    auto &st = conn->cached(QStringLiteral("SELECT hlc FROM note_bases WHERE id = ?"));
    st.bind(1, boundValue(wire, "id"));
    const QString stamp = st.step() ? st.column(0).toString() : QString();
    st.reset();
    if (stamp != kUnknownBase)
        wire["base"] = stamp.toStdString();
}

void Db::setNoteBase(const QString &id, const QString &text, const QString &stamp)
{
    conn->cached(QStringLiteral("INSERT INTO note_bases (id, text, hlc) VALUES (?, ?, ?)"
                                " ON CONFLICT(id) DO UPDATE SET text = excluded.text, hlc = excluded.hlc"))
        .bindAll({id, text, stamp})
        .run();
}

void Db::served(const std::vector<Json> &rows)
{
    for (const Json &r : rows) {
        const auto id = textOf(r, "id");
        const auto stamp = textOf(r, "hlc");
        if (textOf(r, "table") != kNotesTable || !id || !stamp)
            continue;
        auto &known = conn->cached(QStringLiteral("SELECT hlc FROM note_bases WHERE id = ?"));
        known.bind(1, *id);
        const std::optional<QString> was = known.step() ? std::optional(known.column(0).toString()) : std::nullopt;
        known.reset();
        // A base only moves on: a pull may have brought a later version already.
        if (was && *was != kUnknownBase && !(*was < *stamp))
            continue;
        const bool gone = asFlag(boundValue(r, "deleted")) == 1;
        setNoteBase(*id, gone ? QString() : textOf(r, "text").value_or(QString()), *stamp);
        // Each sent before it was refused, over a base it no longer holds, or is this one.
        unconfirmed.remove(*id);
    }
}

void Db::refused(const std::vector<Json> &rows)
{
    for (const Json &r : rows) {
        const auto id = textOf(r, "id");
        const auto stamp = textOf(r, "hlc");
        if (textOf(r, "table") != kNotesTable || !id || !stamp)
            continue;
        if (const auto sent = unconfirmed.find(*id); sent != unconfirmed.end())
            std::erase_if(*sent, [&](const Sent &s) { return s.stamp == *stamp; });
    }
}

QString Db::madeFrom(const std::vector<Sent> &sent, const QString &base, const QString &baseStamp, const QString &theirs,
                     const QString &stamp)
{
    // Another device's version made from one of ours is stamped after it, having seen its stamp.
    for (auto s = sent.crbegin(); s != sent.crend(); ++s)
        if (s->base == baseStamp && baseStamp < s->stamp && s->stamp < stamp && keepsChanges(base, s->text, theirs))
            return s->text;
    return base;
}

std::optional<bool> Db::mergePulledNote(const QString &id, const QString &stamp, const Json &row)
{
    QString base, baseStamp;
    auto &agreed = conn->cached(QStringLiteral("SELECT text, hlc FROM note_bases WHERE id = ?"));
    agreed.bind(1, id);
    if (agreed.step()) {
        base = agreed.column(0).toString();
        baseStamp = agreed.column(1).toString();
    }
    agreed.reset();
    const auto theirs = textOf(row, "text");
    const bool gone = asFlag(boundValue(row, "deleted")) == 1;
    if (baseStamp == kUnknownBase) {
        setNoteBase(id, gone ? QString() : theirs.value_or(QString()), stamp);
        unconfirmed.remove(id);
        return std::nullopt;
    }
    // Only a newer version than the one known moves the base: the service replaces a
    // note only by one made from the version it holds (see withBase()).
    if (!(baseStamp < stamp))
        return std::nullopt;
    setNoteBase(id, gone ? QString() : theirs.value_or(QString()), stamp);
    // What the service holds now settles every version sent before: each was written
    // before this one, or refused; those sent from now on go over this one.
    const std::vector<Sent> sent = unconfirmed.take(id);
    // What this device sent, come back: the service holds its words.
    if (gone || !theirs || stampedHere(stamp))
        return std::nullopt;
    auto &local = conn->cached(QStringLiteral("SELECT text, hlc, dirty, deleted FROM notes WHERE id = ?"));
    local.bind(1, id);
    if (!local.step()) {
        local.reset();
        return std::nullopt;
    }
    const QString ours = local.column(0).toString();
    const QString ourStamp = local.column(1).toString();
    const bool edited = local.column(2).toLongLong() == 1;
    const bool deleted = local.column(3).toLongLong() == 1;
    local.reset();
    if (deleted)
        return std::nullopt;
    const QString merged = mergeText(madeFrom(sent, base, baseStamp, *theirs, stamp), ours, *theirs).text;
    if (merged == *theirs) {
        auto &st = conn->cached(upsertSql(kNotesTable, columnsOf(kNotesTable), 0));
        st.bindAll({id, *theirs, stamp, 0}).run();
        st.reset();
        return true;
    }
    if (merged == ours && edited && stamp < ourStamp)
        return false; // the edit waiting to be sent already holds it all
    // Stamped after the pulled row, so that it replaces it everywhere once pushed.
    putStamped(kNotesTable, {{QStringLiteral("id"), id}, {QStringLiteral("text"), merged}}, hlc.next());
    return true;
}

void Db::pushed(const std::vector<Json> &rows)
{
    lazyTransaction([&] { clearDirty(rows); });
}

void Db::lazyTransaction(const std::function<void()> &body)
{
    // A long save's commit, here or on the journal's thread, keeps the level the person's
    // writes have: it is made before the level changes.
    meetOpen();
    finishAside();
    // Only in WAL mode does NORMAL leave out no more than the wait for the disk: a power
    // cut may take the last such transactions back, never half of one, and the person's
    // next write, at the connection's own level, makes them durable along with itself.
    auto &mode = conn->cached(QStringLiteral("PRAGMA journal_mode"));
    const bool wal = mode.step() && mode.column(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    mode.reset();
    auto &level = conn->cached(QStringLiteral("PRAGMA synchronous"));
    const qint64 was = level.step() ? level.column(0).toLongLong() : -1;
    level.reset();
    if (!wal || was <= 1 || opened)
        return transaction(body);
    conn->exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    const auto restore = [&] { conn->exec(QStringLiteral("PRAGMA synchronous = ") + QString::number(was)); };
    try {
        transaction(body);
    } catch (...) {
        try {
            restore();
        } catch (...) {
            // The original error is the one the caller needs.
        }
        throw;
    }
    restore();
}

void Db::dropMeta(const QString &key)
{
    conn->cached(QStringLiteral("DELETE FROM meta WHERE key = ?")).bindAll({key}).run();
}

namespace {

// Where the walk of pushEverything() stands: "<table>/<last id sent>"; "<table>/" at a table's start.
const QString kWalk = QStringLiteral("resend");

} // namespace

void Db::pushEverything()
{
    setMeta(kWalk, tableColumns().front().first + u'/');
}

Db::Outgoing Db::outgoing(bool notes)
{
    Outgoing out = nextOutgoing(notes);
    for (const Json &r : out.rows) {
        // An edit of a note goes with its base; a note resent as it is needs no merge.
        const auto id = textOf(r, "id");
        const auto base = textOf(r, "base");
        if (textOf(r, "table") != kNotesTable || !id || !base)
            continue;
        const bool gone = asFlag(boundValue(r, "deleted")) == 1;
        Sent s{gone ? QString() : textOf(r, "text").value_or(QString()), textOf(r, "hlc").value_or(QString()), *base};
        std::vector<Sent> &sent = unconfirmed[*id];
        if (!sent.empty() && sent.back().stamp == s.stamp)
            continue; // the same version once more, its answer lost before
        // A device that loses answer after answer keeps the latest few.
        constexpr size_t kMostKept = 16;
        if (sent.size() == kMostKept)
            sent.erase(sent.begin());
        sent.push_back(std::move(s));
    }
    return out;
}

Db::Outgoing Db::nextOutgoing(bool notes)
{
    meetOpen();
    const std::optional<QString> at = meta(kWalk);
    if (!at)
        return {dirty(notes), std::nullopt};
    // The walk sends every row of a table in id order, a day's half-written rows among
    // them: it waits, where it stands, for the last part.
    auto &held = conn->cached(QStringLiteral("SELECT 1 FROM unfinished_days LIMIT 1"));
    const bool waits = held.step();
    held.reset();
    if (waits)
        return {};
    const qsizetype slash = at->indexOf(u'/');
    const QString from = at->left(slash);
    QString after = slash < 0 ? QString() : at->mid(slash + 1);
    // A position naming no table starts the walk again: everything goes once more.
    const auto &tables = tableColumns();
    const bool known = std::any_of(tables.cbegin(), tables.cend(), [&](const auto &t) { return t.first == from; });
    Outgoing out;
    bool reached = false;
    QString last;
    for (const auto &[table, cols] : tables) {
        if (!reached && known && table != from)
            continue;
        if (reached || !known || slash < 0)
            after.clear();
        reached = true;
        const qsizetype room = kBatch - qsizetype(out.rows.size());
        auto &st = after.isEmpty()
            ? conn->cached(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY id LIMIT ?"))
            : conn->cached(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id > ? ORDER BY id LIMIT ?"));
        int i = 1;
        if (!after.isEmpty())
            st.bind(i++, after);
        st.bind(i, qint64(room));
        qsizetype read = 0;
        while (st.step()) {
            const DbRow row = st.row();
            ++read;
            last = table + u'/' + row.value(QStringLiteral("id")).toString();
            // A note's edit waits for the pull, to be merged with what came meanwhile: it
            // is still dirty, so it goes up with the dirty rows.
            const bool edited = table == kNotesTable && asFlag(row.value(QStringLiteral("dirty"))) == 1;
            if (edited && !notes)
                continue;
            out.rows.push_back(wireRow(table, row));
            if (edited)
                withBase(out.rows.back());
        }
        st.reset();
        if (read >= room) {
            out.walked = last;
            return out;
        }
    }
    if (out.rows.empty()) {
        dropMeta(kWalk);
        return {dirty(notes), std::nullopt};
    }
    out.walked = QString();
    return out;
}

void Db::pushed(const Outgoing &batch, Written written)
{
    lazyTransaction([&] {
        clearDirty(batch.rows);
        if (written == Written::all)
            served(batch.rows);
        if (written == Written::none)
            refused(batch.rows);
        if (!batch.walked)
            return;
        if (batch.walked->isEmpty())
            dropMeta(kWalk);
        else
            setMeta(kWalk, *batch.walked);
    });
}

namespace {

// A synced table as a pulled row names it.
struct PulledTable
{
    QString name;
    std::string wireName;
    std::vector<std::string> keys;
    bool dated;
    QString select;
    QString write;
};

const std::vector<PulledTable> &pulledTables()
{
    static const std::vector<PulledTable> tables = [] {
        std::vector<PulledTable> t;
        for (const auto &[name, cols] : tableColumns()) {
            std::vector<std::string> keys;
            for (const QString &c : cols)
                keys.push_back(c.toStdString());
            const bool dated = cols.contains(QStringLiteral("date"));
            t.push_back({name, name.toStdString(), keys, dated,
                         QStringLiteral("SELECT hlc") + (dated ? QStringLiteral(", date") : QString())
                             + QStringLiteral(" FROM ") + name + QStringLiteral(" WHERE id = ?"),
                         upsertSql(name, cols, 0)});
        }
        return t;
    }();
    return tables;
}

// The table a pulled row belongs to; none for a row of any other (it is passed over).
const PulledTable *pulledTable(const Json &row)
{
    if (!row.is_object())
        return nullptr;
    const auto it = row.find("table");
    if (it == row.end() || !it->is_string())
        return nullptr;
    const std::string &name = it->get_ref<const std::string &>();
    for (const PulledTable &t : pulledTables())
        if (t.wireName == name)
            return &t;
    return nullptr;
}

bool isText(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_string();
}

} // namespace

const QHash<QString, QStringList> &Db::requiredColumns()
{
    if (!required) {
        QHash<QString, QStringList> out;
        for (const auto &[table, cols] : tableColumns()) {
            auto &st = conn->cached(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE \"notnull\" = 1"));
            st.bind(1, table);
            QStringList names;
            while (st.step())
                if (const QString c = st.column(0).toString(); cols.contains(c))
                    names << c;
            st.reset();
            out.insert(table, names);
        }
        required = std::move(out);
    }
    return *required;
}

void Db::checkPulled(const std::vector<Json> &rows)
{
    const QHash<QString, QStringList> &needed = requiredColumns();
    for (const Json &r : rows) {
        const PulledTable *t = pulledTable(r);
        if (!t)
            continue;
        const auto stamp = textOf(r, "hlc");
        if (!stamp)
            throw BadRow("pulled row without a stamp");
        // A malformed stamp could throw the clock far ahead or make its stamps unsortable.
        if (Hlc::wellFormed(*stamp))
            hlc.receive(*stamp);
        if (!isText(r, "id"))
            throw BadRow("pulled row without an id");
        if (t->dated && !isText(r, "date"))
            throw BadRow("pulled row without a date");
        // What the schema would refuse at the write, refused before any row of the page is written.
        for (const QString &c : needed.value(t->name)) {
            const auto it = r.find(c.toStdString());
            if (it == r.end() || it->is_null())
                throw BadRow(("pulled row without " + c).toStdString());
        }
    }
}

void Db::applyPulled(const Json &r, QStringList &keys, QSet<QString> &seen)
{
    const PulledTable *t = pulledTable(r);
    if (!t)
        return;
    const auto add = [&](const QString &k) {
        if (!seen.contains(k)) {
            seen.insert(k);
            keys.append(k);
        }
    };
    const auto stamp = textOf(r, "hlc");
    const auto id = textOf(r, "id");
    if (!stamp || !id)
        throw BadRow("pulled row without a stamp or an id");
    std::optional<QString> date;
    if (t->dated) {
        date = textOf(r, "date");
        if (!date)
            throw BadRow("pulled row without a date");
    }

    if (t->name == kNotesTable) {
        if (const auto merged = mergePulledNote(*id, *stamp, r)) {
            if (*merged)
                add(t->name + u':' + *id);
            return;
        }
    }

    auto &local = conn->cached(t->select);
    local.bind(1, *id);
    bool found = false;
    QVariant oldDate;
    bool newer = true;
    if (local.step()) {
        found = true;
        newer = local.column(0).toString() < *stamp;
        if (t->dated)
            oldDate = local.column(1);
    }
    local.reset();
    if (!newer)
        return;

    auto &st = conn->cached(t->write);
    int i = 1;
    st.bind(i++, *id);
    for (const std::string &k : t->keys)
        st.bind(i++, boundValue(r, k.c_str()));
    st.bind(i++, *stamp);
    const QVariant del = boundValue(r, "deleted");
    st.bind(i++, qint64(del.typeId() == QMetaType::LongLong && del.toLongLong() == 1 ? 1 : 0));
    st.run();
    st.reset();

    if (t->dated) {
        add(*date);
        if (found && oldDate.typeId() == QMetaType::QString)
            add(oldDate.toString());
    } else {
        add(t->name + u':' + *id);
    }
}

QStringList Db::pull(const std::vector<Json> &rows, const std::optional<QString> &cursor)
{
    QStringList keys;
    QSet<QString> seen;
    transaction([&] {
        checkPulled(rows);
        for (const Json &r : rows)
            applyPulled(r, keys, seen);
        if (cursor)
            setMeta(QStringLiteral("cursor"), *cursor);
    });
    if (!keys.isEmpty() && onPulled)
        onPulled(QSet<QString>(keys.cbegin(), keys.cend()));
    return keys;
}

size_t Db::pull(const std::vector<Json> &rows, size_t from, const QDeadlineTimer &until,
                const std::optional<QString> &cursor)
{
    QStringList keys;
    QSet<QString> seen;
    size_t at = from;
    // The service hands the page again should a power cut take it back: its cursor goes with it.
    lazyTransaction([&] {
        while (at < rows.size()) {
            applyPulled(rows[at++], keys, seen);
            if (until.hasExpired())
                break;
        }
        if (at == rows.size() && cursor)
            setMeta(QStringLiteral("cursor"), *cursor);
    });
    if (!keys.isEmpty() && onPulled)
        onPulled(QSet<QString>(keys.cbegin(), keys.cend()));
    return at;
}

} // namespace ovrin
