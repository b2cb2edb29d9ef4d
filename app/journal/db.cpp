/*
 * Wraps a SQLite connection that holds the synced journal tables (items, food, training, notes,
 * settings) and a local meta table of key-value pairs. Writes through put() and deleteRow() each
 * take a fresh stamp from hlc and set dirty = 1; deletion is soft, setting deleted = 1. The
 * constructor creates the schema, fixes a node id stored in meta, and feeds the clock the greatest
 * stamp found in each table. tableColumns() is the single list of tables and their data columns,
 * and columnsOf() throws for any other name, which keeps every table name spliced into SQL text to
 * that list.
 */
#include "db.h"

#include <QDateTime>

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
CREATE INDEX IF NOT EXISTS items_date ON items(date);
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
)";

// Builds the upsert for one table, with placeholders for id, each data column, hlc and deleted
// (hence cols.size() + 3) and dirty fixed at 1; for settings, cols = {value} gives four. On an id
// conflict every data column, hlc and deleted are overwritten and dirty is set again.
QString putSql(const QString &table, const QStringList &cols)
{
    QStringList marks;
    for (int i = 0; i < cols.size() + 3; ++i)
        marks << QStringLiteral("?");
    QStringList sets;
    for (const QString &c : cols + QStringList{QStringLiteral("hlc"), QStringLiteral("deleted")})
        sets << c + QStringLiteral(" = excluded.") + c;
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (id, ") + cols.join(QStringLiteral(", "))
        + QStringLiteral(", hlc, deleted, dirty) VALUES (") + marks.join(QStringLiteral(", "))
        + QStringLiteral(", 1) ON CONFLICT(id) DO UPDATE SET ") + sets.join(QStringLiteral(", "))
        + QStringLiteral(", dirty = 1");
}

} // namespace

// Data columns only: id, hlc, deleted and dirty are added by putSql() and put().
const std::vector<std::pair<QString, QStringList>> &Db::tableColumns()
{
    static const std::vector<std::pair<QString, QStringList>> t = {
        {QStringLiteral("items"),
         {QStringLiteral("date"), QStringLiteral("sort"), QStringLiteral("depth"), QStringLiteral("text"),
          QStringLiteral("done"), QStringLiteral("note")}},
        {QStringLiteral("food"),
         {QStringLiteral("date"), QStringLiteral("meal"), QStringLiteral("sort"), QStringLiteral("qty"),
          QStringLiteral("name"), QStringLiteral("kcal"), QStringLiteral("protein"), QStringLiteral("carbs"),
          QStringLiteral("fat"), QStringLiteral("fiber")}},
        {QStringLiteral("training"), {QStringLiteral("date"), QStringLiteral("sort"), QStringLiteral("text")}},
        {QStringLiteral("notes"), {QStringLiteral("text")}},
        {QStringLiteral("settings"), {QStringLiteral("value")}},
    };
    return t;
}

const QStringList &Db::columnsOf(const QString &table)
{
    for (const auto &[name, cols] : tableColumns())
        if (name == table)
            return cols;
    // row(), put() and deleteRow() call this only to reject an unknown table before its name
    // reaches the SQL text.
    throw std::invalid_argument(("unknown table " + table).toStdString());
}

bool Db::hasDate(const QString &table)
{
    return columnsOf(table).contains(QStringLiteral("date"));
}

std::unique_ptr<Db> Db::open(const QString &path)
{
    return std::make_unique<Db>(sql::Connection::open(path));
}

// A null wall clock falls back to system time in milliseconds. hlc starts with an empty node and
// is rebuilt once the node is known, keeping the same wall clock.
Db::Db(std::unique_ptr<sql::Connection> database, Hlc::WallClock wall)
    : conn(std::move(database)),
      hlc(QString(), wall ? std::move(wall) : Hlc::WallClock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
    conn->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    conn->exec(QString::fromLatin1(kSchema));
    QString node = meta(QStringLiteral("node")).value_or(QString());
    // A new database takes the lower-cased last ten characters of a fresh ulid() as its node;
    // later opens rewrite the same stored value.
    if (node.isEmpty())
        node = ulid().right(10).toLower();
    setMeta(QStringLiteral("node"), node);
    hlc = Hlc(node, hlc.wallClock());
    // max(hlc) over an empty table is NULL, which the QString check passes over, so only tables
    // that have stamps advance the clock.
    for (const auto &[table, cols] : tableColumns()) {
        auto &st = conn->cached(QStringLiteral("SELECT max(hlc) AS h FROM ") + table);
        if (st.step()) {
            const QVariant h = st.column(0);
            if (h.typeId() == QMetaType::QString)
                hlc.receive(h.toString());
        }
        st.reset();
    }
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

QList<DbRow> Db::rows(const QString &table, const QString &from, const QString &to)
{
    // Only the three dated tables qualify; notes and settings throw. from and to are compared as
    // text and are both inclusive, and soft-deleted rows are left out.
    if (!hasDate(table))
        throw std::invalid_argument(("table has no date: " + table).toStdString());
    auto &st = conn->cached(QStringLiteral("SELECT * FROM ") + table
                            + QStringLiteral(" WHERE date >= ? AND date <= ? AND deleted = 0 ORDER BY date, sort, id"));
    st.bindAll({from, to});
    QList<DbRow> out;
    while (st.step())
        out.append(st.row());
    st.reset();
    return out;
}

// Any exception, including one thrown by COMMIT itself, leads to ROLLBACK and is then rethrown.
void Db::transaction(const std::function<void()> &body)
{
    conn->exec(QStringLiteral("BEGIN"));
    try {
        body();
        conn->exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            conn->exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The original error is the one the caller needs.
        }
        throw;
    }
}

void Db::put(const QString &table, const DbRow &row)
{
    const QStringList &cols = columnsOf(table);
    // Built once on first use; every table's upsert text is then reused as a key of the statement
    // cache.
    static const QHash<QString, QString> sqlOf = [] {
        QHash<QString, QString> m;
        for (const auto &[t, c] : tableColumns())
            m.insert(t, putSql(t, c));
        return m;
    }();
    auto &st = conn->cached(sqlOf.value(table));
    // Binding order must match putSql(): id, the data columns in tableColumns() order, the new
    // stamp, then the deleted flag.
    int i = 1;
    st.bind(i++, row.value(QStringLiteral("id")));
    for (const QString &c : cols)
        st.bind(i++, row.value(c));
    st.bind(i++, hlc.next());
    const QVariant del = row.value(QStringLiteral("deleted"));
    // Only a bool true or a value reading as integer 1 deletes: 2 or "yes" give 0, and a row
    // without the key is written live, reviving a soft-deleted row on conflict.
    const bool deleted = del.isValid() && !del.isNull()
        && (del.typeId() == QMetaType::Bool ? del.toBool() : del.toLongLong() == 1);
    st.bind(i++, deleted ? 1 : 0);
    st.run();
    st.reset();
}

void Db::deleteRow(const QString &table, const QString &id)
{
    columnsOf(table);
    // Only a live row changes: an absent or already deleted id writes nothing, although a stamp is
    // still drawn from hlc.
    conn->cached(QStringLiteral("UPDATE ") + table
                 + QStringLiteral(" SET deleted = 1, hlc = ?, dirty = 1 WHERE id = ? AND deleted = 0"))
        .bindAll({hlc.next(), id})
        .run();
}

QSet<QString> Db::dates()
{
    QSet<QString> out;
    // The set merges dates shared across the three dated tables.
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
    // Soft-deleted rows are marked too.
    for (const auto &[table, cols] : tableColumns())
        conn->exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET dirty = 1"));
}

bool Db::empty()
{
    // Counts soft-deleted rows as content; the meta table is not consulted.
    for (const auto &[table, cols] : tableColumns()) {
        auto &st = conn->cached(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" LIMIT 1"));
        const bool any = st.step();
        st.reset();
        if (any)
            return false;
    }
    return true;
}

} // namespace ovrin
