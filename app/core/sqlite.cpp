/*
 * Wraps the SQLite C interface. A Connection opens a database and prepares Statements, and can
 * keep them in a cache keyed by their SQL text. A Statement binds QVariant values, steps through
 * rows and reads columns back. Every failure is thrown as SqlError carrying the extended result
 * code, which open() switches on. A Statement finalizes the statement handle it holds, but only
 * borrows the connection handle. The connection's destructor finalizes cached statements before
 * closing. Both cached() and query() reset a statement and clear its bindings before reuse.
 */
#include "sqlite.h"

#include <QStringEncoder>
#include <sqlite3.h>

namespace ovrin::sql {

namespace {
QString errorOf(sqlite3 *db)
{
    // A null connection handle means SQLite could not even allocate one, so that case reads as out
    // of memory.
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}
} // namespace

SqlError::SqlError(int extendedCode, const QString &message)
    : std::runtime_error(message.toStdString()), code(extendedCode), msg(message)
{
}

Statement::Statement(Statement &&o) noexcept : db(o.db), stmt(o.stmt)
{
    // The source keeps db but loses stmt, so its destructor finalizes nothing; sqlite3_finalize on
    // null does nothing.
    o.stmt = nullptr;
}

Statement &Statement::operator=(Statement &&o) noexcept
{
    if (this != &o) {
        // The handle held before the move is finalized first, since nothing else would release it.
        sqlite3_finalize(stmt);
        db = o.db;
        stmt = o.stmt;
        o.stmt = nullptr;
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(stmt);
}

void Statement::fail() const
{
    // Code and message come from the connection, where the failed bind left them.
    throw SqlError(sqlite3_extended_errcode(db), errorOf(db));
}

Statement &Statement::bind(int index, const QVariant &v)
{
    int rc;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(stmt, index, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
            // Every integer kind is stored as a 64-bit integer.
            rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite take its own copy, since b is destroyed when this
            // block ends.
            rc = sqlite3_bind_blob64(stmt, index, b.constData(), static_cast<sqlite3_uint64>(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Converted straight into a buffer the statement then owns: a long text is
            // neither converted nor copied twice.
            const QString text = v.toString();
            QStringEncoder utf8(QStringEncoder::Utf8);
            // requiredSpace gives an upper bound on the UTF-8 size. The extra byte keeps an empty
            // text from asking sqlite3_malloc64 for zero bytes, which returns null and would look
            // like running out of memory.
            auto *out = static_cast<char *>(sqlite3_malloc64(static_cast<sqlite3_uint64>(utf8.requiredSpace(text.size())) + 1));
            if (!out)
                throw SqlError(SQLITE_NOMEM, QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM)));
            const char *end = utf8.appendToBuffer(out, text);
            // The length passed is the number of bytes actually written, not the bound. Passing
            // sqlite3_free as the destructor hands the buffer to SQLite to release.
            rc = sqlite3_bind_text64(stmt, index, out, static_cast<sqlite3_uint64>(end - out), sqlite3_free, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        fail();
    return *this;
}

Statement &Statement::bindAll(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The error belongs to this step; reset so the statement can be reused.
    const int code = sqlite3_extended_errcode(db);
    const QString message = errorOf(db);
    // Code and message are read above while they still describe this step, because the reset can
    // change the connection's error state.
    sqlite3_reset(stmt);
    throw SqlError(code, message);
}

void Statement::run()
{
    // For statements whose rows are not wanted. The loop ends when the statement is done, or when
    // step() throws.
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(stmt);
    // Clearing the bindings too means a reused statement sees NULL for any placeholder not bound
    // again.
    sqlite3_clear_bindings(stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(stmt);
}

QString Statement::columnName(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(stmt, i));
}

QVariant Statement::column(int i) const
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
        // The byte count is taken after sqlite3_column_text, the order SQLite requires. The
        // explicit length keeps any embedded NUL characters.
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(stmt, i));
        return QVariant(QByteArray(p, sqlite3_column_bytes(stmt, i)));
    }
    default:
        // SQL NULL comes back as an invalid QVariant.
        return QVariant();
    }
}

QString Statement::text(int i) const
{
    // Other kinds fall back on column(): an integer 42 gives "42", and NULL gives an empty string.
    if (sqlite3_column_type(stmt, i) != SQLITE_TEXT)
        return column(i).toString();
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
    return QString::fromUtf8(p, sqlite3_column_bytes(stmt, i));
}

qint64 Statement::integer(int i) const
{
    if (sqlite3_column_type(stmt, i) != SQLITE_INTEGER)
        return column(i).toLongLong();
    return sqlite3_column_int64(stmt, i);
}

bool Statement::isOne(int i) const
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        // The text "1", a blob and NULL all count as false; only numeric storage is compared.
        return sqlite3_column_int64(stmt, i) == 1;
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, i) == 1;
    default:
        return false;
    }
}

std::optional<QByteArrayView> Statement::utf8(int i) const
{
    if (sqlite3_column_type(stmt, i) != SQLITE_TEXT)
        return std::nullopt;
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
    return QByteArrayView(p, sqlite3_column_bytes(stmt, i));
}

int Statement::kind(int i) const
{
    return sqlite3_column_type(stmt, i);
}

QVariantMap Statement::row() const
{
    QVariantMap m;
    const int n = columnCount();
    // The map is keyed by column name. When two columns share a name, such as two "id" columns
    // from a join, only the later value survives.
    for (int i = 0; i < n; ++i)
        m.insert(columnName(i), column(i));
    return m;
}

std::unique_ptr<Connection> Connection::open(const QString &path)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Extended codes are switched on even when the open failed, so the code read below is an
    // extended one.
    if (db)
        sqlite3_extended_result_codes(db, 1);
    if (rc != SQLITE_OK) {
        // Without a handle, the open's own return code is all there is; sqlite3_close accepts
        // null.
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const QString message = errorOf(db);
        sqlite3_close(db);
        throw SqlError(code, message);
    }
    return std::unique_ptr<Connection>(new Connection(db));
}

Connection::~Connection()
{
    // The cached statements are finalized first, while the handle is still open. sqlite3_close_v2
    // also waits to close while other statements remain.
    cache.clear();
    sqlite3_close_v2(db);
}

void Connection::requireWritable() const
{
    // sqlite3_db_readonly returns 1 for read-only, 0 for writable and -1 when there is no "main"
    // database; only 1 throws.
    if (sqlite3_db_readonly(db, "main") == 1)
        throw SqlError(SQLITE_READONLY, QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)));
}

void Connection::exec(const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // sqlite3_exec's own message is used when it has one, and it must be released with
        // sqlite3_free.
        const QString message = err ? QString::fromUtf8(err) : errorOf(db);
        sqlite3_free(err);
        throw SqlError(sqlite3_extended_errcode(db), message);
    }
}

Statement Connection::prepare(const QString &sql)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray u = sql.toUtf8();
    // Only the first statement in sql is compiled; exec() runs several.
    if (sqlite3_prepare_v2(db, u.constData(), static_cast<int>(u.size()), &stmt, nullptr) != SQLITE_OK)
        throw SqlError(sqlite3_extended_errcode(db), errorOf(db));
    return Statement(db, stmt);
}

Statement &Connection::cached(const QString &sql)
{
    // Each statement is held through a shared_ptr, so the reference returned stays valid when the
    // hash grows. Every lookup, including the first, resets the statement and clears its bindings,
    // so a statement left partway through its rows starts fresh.
    auto it = cache.constFind(sql);
    if (it == cache.constEnd())
        it = cache.insert(sql, std::make_shared<Statement>(prepare(sql)));
    (*it)->reset();
    return **it;
}

QVariantList Connection::query(const QString &sql, const QVariantList &args)
{
    Statement &st = cached(sql);
    st.bindAll(args);
    QVariantList out;
    while (st.step())
        out.append(st.row());
    // Reset after the last row so the statement is not left active between calls. If step()
    // throws, it has already reset the statement.
    st.reset();
    return out;
}

} // namespace ovrin::sql
