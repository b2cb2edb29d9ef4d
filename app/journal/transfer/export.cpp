/*
 * Writes the journal's live rows as four CSV files, or each week as a markdown file, into a chosen
 * folder. Both exports save the store first, so pending edits are included. Each file is built
 * whole in memory and written through writeFileAtomic. A failing folder or file throws ExportError
 * at once, which ends the export at that point.
 */
#include "export.h"

#include "core/json.h"
#include "core/text.h"
#include "journal/db/db.h"
#include "journal/grammar/markdown.h"
#include "journal/store/store.h"

#include <QDir>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace ovrin {

namespace {

// The query's selected names must match columns, because each field is looked up in the row map by
// column name. A name the query lacks yields an invalid QVariant, which csvField turns into an
// empty field.
struct CsvFile
{
    const char *name;
    const char *query;
    QStringList columns;
};

void writeWhole(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!writeFileAtomic(path, bytes, &error))
        throw ExportError(FileFailure::of(path, error));
}

void makeFolder(const QString &dir)
{
    // errno is cleared so that a value left from an earlier call is not reported. When mkpath
    // fails without setting it, a fixed message is used instead. A folder that already exists
    // counts as success.
    errno = 0;
    if (QDir().mkpath(dir))
        return;
    const int reason = errno;
    throw ExportError(FileFailure::of(dir, reason ? QString::fromLocal8Bit(std::strerror(reason))
                                                  : QStringLiteral("cannot create the folder")));
}

} // namespace

ExportError::ExportError(const FileFailure &why)
    : std::runtime_error(QStringLiteral("%1: %2").arg(why.path, why.message).toStdString()), failure(why)
{
}

QString csvField(const QVariant &value)
{
    QString text;
    // Examples: 20.0 gives "20", 57.5 gives "57.5", true gives "1", and a null value gives an
    // empty field. The text say "hi", ok has quotes doubled and is wrapped as "say ""hi"", ok".
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return {};
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        if (!std::isfinite(v))
            return {};
        // Whole reals within the exact integer range print as integers ("20");
        // the rest keep their shortest decimal form ("57.5").
        if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0)
            text = QString::number(static_cast<qint64>(v));
        else
            text = shortestNumber(v);
        break;
    }
    case QMetaType::Bool:
        text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    default:
        // A null value of any other type, such as a null string, is also empty rather than its
        // string form.
        if (value.isNull())
            return {};
        text = value.toString();
    }
    if (text.contains(u'"') || text.contains(u',') || text.contains(u'\r') || text.contains(u'\n')) {
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + text + u'"';
    }
    return text;
}

void writeCsvFiles(Db &db, const QString &dir)
{
    makeFolder(dir);
    static const CsvFile files[] = {
        {"todos.csv", "SELECT date, depth, text, done, note, id FROM items WHERE deleted = 0 ORDER BY date, sort, id",
         {"date", "depth", "text", "done", "note", "id"}},
        {"food.csv",
         "SELECT date, meal, qty, name, kcal, protein, carbs, fat, fiber, id FROM food WHERE deleted = 0 "
         "ORDER BY date, sort, id",
         {"date", "meal", "qty", "name", "kcal", "protein", "carbs", "fat", "fiber", "id"}},
        {"training.csv", "SELECT date, text, id FROM training WHERE deleted = 0 ORDER BY date, sort, id",
         {"date", "text", "id"}},
        {"notes.csv", "SELECT id AS week, text FROM notes WHERE deleted = 0 AND text != '' ORDER BY id",
         {"week", "text"}},
    };
    for (const CsvFile &file : files) {
        // Each file starts with its header row, and every line ends in CRLF, including the last.
        // The files are written in table order.
        QString out = file.columns.join(u',') + QStringLiteral("\r\n");
        for (const QVariant &row : db.database().query(QString::fromLatin1(file.query))) {
            const QVariantMap map = row.toMap();
            QStringList fields;
            for (const QString &column : file.columns)
                fields << csvField(map.value(column));
            out += fields.join(u',') + QStringLiteral("\r\n");
        }
        writeWhole(QDir(dir).filePath(QString::fromLatin1(file.name)), out.toUtf8());
    }
}

void exportCsv(Store &store, const QString &dir)
{
    store.save();
    writeCsvFiles(store.db(), dir);
}

int exportMarkdown(Store &store, const QString &dir)
{
    store.save();
    int written = 0;
    // The year folder is made only when a week needs it, so with no weeks not even dir is created.
    for (const WeekId &id : store.weeks()) {
        const QString folder = QDir(dir).filePath(QString::number(id.year));
        makeFolder(folder);
        writeWhole(QDir(folder).filePath(id.toString() + QStringLiteral(".md")), formatWeek(store.peek(id)).toUtf8());
        ++written;
    }
    return written;
}

} // namespace ovrin
