#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <stdexcept>
#include <QHash>

struct sqlite3;
struct sqlite3_stmt;

namespace ovrin::sql {

// A SQLite failure with its extended result code and message.
class SqlError : public std::runtime_error
{
public:
    SqlError(int extendedCode, const QString &message);
    int extendedCode() const { return code; }
    int primaryCode() const { return code & 0xff; }
    QString message() const { return msg; }

private:
    int code;
    QString msg;
};

// A prepared statement. Values bind as null, integer (bool as 1/0), real,
// text or blob; columns read back as QVariant of the same kinds.
class Statement
{
public:
    Statement() = default;
    Statement(sqlite3 *db, sqlite3_stmt *stmt) : db(db), stmt(stmt) {}
    Statement(Statement &&o) noexcept;
    Statement &operator=(Statement &&o) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    Statement &bind(int index, const QVariant &v); // 1-based
    Statement &bindAll(const QVariantList &values);
    bool step(); // true while a row is available
    void run();  // steps to the end
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    QVariant column(int i) const;
    QVariantMap row() const;
    // column(i).toString() and column(i).toLongLong(), without the QVariant for the
    // common kind; for reading many rows.
    QString text(int i) const;
    qint64 integer(int i) const;
    // Whether the column holds the number 1, as an integer or a real.
    bool isOne(int i) const;
    // A text column's UTF-8 bytes, valid until the next step; none for other kinds.
    std::optional<QByteArrayView> utf8(int i) const;
    // The column's storage class: SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int kind(int i) const;
    sqlite3_stmt *handle() const { return stmt; }

private:
    [[noreturn]] void fail() const;
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
};

class Connection
{
public:
    // Read-write-create with extended result codes; ":memory:" for a private in-memory database.
    static std::unique_ptr<Connection> open(const QString &path);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Fails with SQLITE_READONLY when the file could be opened for reading only.
    // Checked before the first statement: reading a WAL database makes its -wal
    // and -shm files, and made with the read-only file's mode they would keep
    // failing the next open after the file itself has been made writable again.
    void requireWritable() const;
    void exec(const QString &sql); // one or more plain statements
    Statement prepare(const QString &sql);
    // A statement kept for the life of the connection, reset and unbound for reuse.
    Statement &cached(const QString &sql);
    QVariantList query(const QString &sql, const QVariantList &args = {}); // the rows as maps
    sqlite3 *handle() const { return db; }

private:
    explicit Connection(sqlite3 *db) : db(db) {}
    sqlite3 *db;
    QHash<QString, std::shared_ptr<Statement>> cache;
};

} // namespace ovrin::sql
