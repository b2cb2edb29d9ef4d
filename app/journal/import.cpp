#include "import.h"

#include "core/clock.h"
#include "core/json.h"
#include "core/regex.h"
#include "journal/db.h"
#include "journal/food_rows.h"
#include "journal/ids.h"
#include "journal/markdown.h"
#include "journal/store.h"
#include "core/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QtDebug>

namespace ovrin {

namespace {

// Every file under dir, depth first, in the order the file system lists them.
// Linked folders are followed once each, so a link back up the tree cannot loop.
void walkFiles(const QString &dir, QSet<QString> &seen, const std::function<void(const QFileInfo &)> &visit)
{
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    if (canonical.isEmpty() || seen.contains(canonical))
        return;
    seen.insert(canonical);
    const auto entries = QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden
                                                     | QDir::System,
                                                 QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir())
            walkFiles(entry.filePath(), seen, visit);
        else if (entry.isFile())
            visit(entry);
    }
}

void walkFiles(const QString &dir, const std::function<void(const QFileInfo &)> &visit)
{
    QSet<QString> seen;
    walkFiles(dir, seen, visit);
}

std::optional<QString> readUtf8(const QString &path)
{
    const auto bytes = readFile(path);
    if (!bytes) {
        qWarning().noquote() << "journal import: cannot read" << path;
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError()) {
        qWarning().noquote() << "journal import: not UTF-8, skipped:" << path;
        return std::nullopt;
    }
    return text;
}

// Fills the legacy folder from its older name, keeping relative paths. A file
// that cannot be copied is logged; the import then reads what did arrive.
void copyTree(const QString &from, const QString &to)
{
    const QDir source(from);
    walkFiles(from, [&](const QFileInfo &file) {
        const QString target = QDir(to).filePath(source.relativeFilePath(file.filePath()));
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file.filePath(), target))
            qWarning().noquote() << "journal import: cannot copy" << file.filePath() << "to" << target;
    });
}

QString trimEnd(const QString &s)
{
    qsizetype e = s.size();
    while (e > 0 && isTrimSpace(s[e - 1]))
        --e;
    return s.left(e);
}

// Writes rows of one table for one date, all new, in order.
void putNew(Db &db, const QString &table, const QString &date, QList<DbRow> rows, QSet<QString> &keys)
{
    if (rows.isEmpty())
        return;
    const QList<QString> sorts = keysAfter(db, table, date, static_cast<int>(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        rows[i].insert(QStringLiteral("id"), ulid());
        rows[i].insert(QStringLiteral("date"), date);
        rows[i].insert(QStringLiteral("sort"), sorts[i]);
        db.put(table, rows[i]);
    }
    keys.insert(date);
}

// The rows a save of this week would write over an empty database, in the
// same shapes: outline rows, food items, non-blank training lines without
// trailing space, and the trimmed week note when there is one.
void putWeek(Db &db, const Week &week, QSet<QString> &keys)
{
    for (const Day &day : week.days) {
        const QString date = isoDate(day.date);
        QList<DbRow> items;
        for (const Item &item : day.items)
            items.append({{"depth", item.depth},
                          {"text", item.text},
                          {"done", item.done ? 1 : 0},
                          {"note", item.note ? 1 : 0}});
        putNew(db, QStringLiteral("items"), date, items, keys);
        putNew(db, QStringLiteral("food"), date, foodRows(day.food), keys);
        QList<DbRow> lines;
        for (const QString &line : day.training.split(u'\n'))
            if (!trim(line).isEmpty())
                lines.append({{"text", trimEnd(line)}});
        putNew(db, QStringLiteral("training"), date, lines, keys);
    }
    const QString note = trim(week.text);
    if (!note.isEmpty()) {
        db.put(QStringLiteral("notes"), {{"id", week.id.toString()}, {"text", note}});
        keys.insert(QStringLiteral("notes:") + week.id.toString());
    }
}

} // namespace

QList<QString> keysAfter(Db &db, const QString &table, const QString &date, int n)
{
    Db::columnsOf(table); // only a synced table's name reaches the SQL text
    const QVariantList sorts = db.database().query(
        QStringLiteral("SELECT sort FROM ") + table + QStringLiteral(" WHERE date = ? AND deleted = 0"), {date});
    // A pulled key no writer of ours makes cannot be built upon; it counts as
    // missing, as when the day is read and its rows are given fresh keys.
    QString after;
    for (const QVariant &row : sorts) {
        const QString key = row.toMap().value(QStringLiteral("sort")).toString();
        if (usableKey(key) && key > after)
            after = key;
    }
    return keysBetween(after, std::nullopt, n);
}

int importMarkdown(Store &store, const QString &dir)
{
    QSet<QString> keys;
    const int n = importWeekFiles(store.db(), dir, [&](Week &week) { putWeek(store.db(), week, keys); });
    if (n > 0)
        store.wrote(keys);
    return n;
}

QString legacyJournalDir()
{
    const QString dataDir = qEnvironmentVariable("PENDREL_DIR");
    if (!dataDir.isEmpty())
        return dataDir;
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = qEnvironmentVariable("USERPROFILE");
    if (home.isEmpty())
        return {};
    const QDir documents(QDir(home).filePath(QStringLiteral("Documents")));
    const QString journal = documents.filePath(QStringLiteral("Pendrel-quillet-poc"));
    const QString older = documents.filePath(QStringLiteral("Pendrel"));
    if (!QFileInfo(journal).exists() && QFileInfo(older).isDir())
        copyTree(older, journal);
    return journal;
}

int importWeekFiles(Db &db, const QString &dir, const std::function<void(Week &)> &write)
{
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return 0;
    static const Regex weekFile(QStringLiteral("(\\d{4})-W(\\d{2})\\.md$"));
    int count = 0;
    db.transaction([&] {
        walkFiles(dir, [&](const QFileInfo &file) {
            const QString path = file.filePath();
            const auto m = weekFile.match(path);
            if (!m.hasMatch())
                return;
            const auto text = readUtf8(path);
            if (!text)
                return;
            Week week = parseWeek(WeekId(m.captured(1).toInt(), m.captured(2).toInt()), *text);
            write(week);
            ++count;
        });
    });
    return count;
}

void firstRunImport(Db &db, const QString &journalDir, const std::function<void(const QString &)> &importMarkdown,
                    const Clock &clock)
{
    try {
        if (db.meta(QStringLiteral("imported")))
            return;
        if (db.empty())
            importMarkdown(journalDir);
        db.setMeta(QStringLiteral("imported"),
                   clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    } catch (const std::exception &e) {
        // Start-up goes on with what the database holds; without the record the
        // next start tries the import again.
        qWarning().noquote() << "journal import failed:" << e.what();
    }
}

} // namespace ovrin
