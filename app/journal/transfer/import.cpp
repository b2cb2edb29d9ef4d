#include "import.h"

#include "core/answer_limits.h"
#include "core/json.h"
#include "core/regex.h"
#include "core/text.h"
#include "journal/db/db.h"
#include "journal/grammar/food.h"
#include "journal/grammar/food_rows.h"
#include "journal/grammar/markdown.h"
#include "journal/rows/ids.h"
#include "journal/store/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QStringTokenizer>
#include <QtDebug>
#include <array>

namespace ovrin {

namespace {

// Every file under dir, depth first, in the order the file system lists them,
// each file and folder once. A link is followed only where it leads to a place
// inside dir: a link out of it (to "/", to a private folder) is skipped, and a
// link back up the tree cannot loop.
void walkFiles(const QString &dir, const std::function<void(const QFileInfo &)> &visit)
{
    const QString root = QFileInfo(dir).canonicalFilePath();
    if (root.isEmpty())
        return;
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    const auto list = [](const QString &folder) {
        return QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                          QDir::Unsorted);
    };
    QSet<QString> seen{root};
    struct Folder
    {
        QFileInfoList entries;
        qsizetype next = 0;
    };
    // A stack of its own, so a deep tree cannot exhaust the call stack.
    std::vector<Folder> open;
    open.push_back({list(dir)});
    while (!open.empty()) {
        if (open.back().next == open.back().entries.size()) {
            open.pop_back();
            continue;
        }
        const QFileInfo entry = open.back().entries[open.back().next++];
        const QString canonical = entry.canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical))
            continue;
        if (canonical != root && !canonical.startsWith(prefix)) {
            qWarning().noquote() << "journal import: link out of" << root << "skipped:" << entry.filePath();
            continue;
        }
        seen.insert(canonical);
        if (entry.isDir())
            open.push_back({list(entry.filePath())});
        else if (entry.isFile())
            visit(entry);
    }
}

// A week file as text, or none (logged) when it cannot be read, is not UTF-8,
// or is larger than any real week: the import holds a file's rows in memory.
std::optional<QString> readWeekFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "journal import: cannot read" << path;
        return std::nullopt;
    }
    // What arrives counts too: a file can grow while it is read.
    QByteArray bytes;
    if (file.size() <= limits::weekFileBytes)
        bytes = file.read(limits::weekFileBytes + 1);
    if (file.size() > limits::weekFileBytes || bytes.size() > limits::weekFileBytes) {
        qWarning().noquote() << "journal import: larger than" << limits::weekFileBytes << "bytes, skipped:" << path;
        return std::nullopt;
    }
    if (file.error() != QFileDevice::NoError) {
        qWarning().noquote() << "journal import: cannot read" << path;
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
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

QStringView trimEnd(QStringView s)
{
    qsizetype e = s.size();
    while (e > 0 && isTrimSpace(s[e - 1]))
        --e;
    return s.left(e);
}

// The greatest sort key of table's live rows on date that new keys can follow.
QString lastKey(Db &db, const QString &table, const QString &date)
{
    columnsOf(table); // only a synced table's name reaches the SQL text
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
    return after;
}

// One new row of table on date, under the given sort key.
void putNew(Db &db, const QString &table, const QString &date, const QString &sort, DbRow row)
{
    row.insert(QStringLiteral("id"), ulid());
    row.insert(QStringLiteral("date"), date);
    row.insert(QStringLiteral("sort"), sort);
    db.put(table, row);
}

// The rows a save of this week would write over an empty database, in the
// same shapes: outline rows, food items, non-blank training lines without
// trailing space, and the trimmed week note when there is one. The file is
// read twice, counting the outline rows and then writing them as they are
// read, so that no more than one of them is held at a time.
void putWeek(Db &db, const WeekId &id, const QString &text, QSet<QString> &keys)
{
    // Rows imported or added on two devices for one day would otherwise take the same keys.
    FreshKeys fresh;
    std::array<int, 7> counts{};
    Week week = parseWeek(id, text, [&](int day, Item &&) { ++counts[day]; });
    std::array<QString, 7> dates;
    std::array<std::optional<KeyRun>, 7> sorts;
    std::array<int, 7> depths;
    depths.fill(-1);
    for (int d = 0; d < 7; ++d) {
        dates[d] = isoDate(week.days[d].date);
        if (counts[d] > 0) {
            const QString after = lastKey(db, QStringLiteral("items"), dates[d]);
            sorts[d].emplace(KeyRun::within(fresh.region(after, std::nullopt), counts[d]));
            keys.insert(dates[d]);
        }
    }
    parseWeek(id, text, [&](int d, Item &&item) {
        // As a day normalises its rows: at most one level below the row before.
        depths[d] = std::clamp(item.depth, 0, depths[d] + 1);
        putNew(db, QStringLiteral("items"), dates[d], sorts[d]->next(),
               {{"depth", depths[d]}, {"text", item.text}, {"done", item.done ? 1 : 0}, {"note", item.note ? 1 : 0}});
    });

    for (int d = 0; d < 7; ++d) {
        Day &day = week.days[d];
        const QString &date = dates[d];
        // Counted first like the outline, then written as the grammar reads them.
        qsizetype items = 0;
        eachFoodItem(day.food, [&](const Meal &, FoodItem &&) { ++items; });
        if (items > 0) {
            KeyRun sorts = KeyRun::within(fresh.region(lastKey(db, QStringLiteral("food"), date), std::nullopt),
                                          static_cast<int>(items));
            eachFoodItem(day.food, [&](const Meal &meal, FoodItem &&item) {
                putNew(db, QStringLiteral("food"), date, sorts.next(), foodRow(meal, item));
            });
            keys.insert(date);
        }
        day.food = {};

        qsizetype lines = 0;
        for (const QStringView line : QStringTokenizer(day.training, u'\n'))
            lines += trimEnd(line).isEmpty() ? 0 : 1;
        if (lines > 0) {
            KeyRun sorts = KeyRun::within(fresh.region(lastKey(db, QStringLiteral("training"), date), std::nullopt),
                                          static_cast<int>(lines));
            for (const QStringView line : QStringTokenizer(day.training, u'\n'))
                if (const QStringView kept = trimEnd(line); !kept.isEmpty())
                    putNew(db, QStringLiteral("training"), date, sorts.next(), {{"text", kept.toString()}});
            keys.insert(date);
        }
        day.training = {};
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
    return FreshKeys().between(lastKey(db, table, date), std::nullopt, n);
}

int importMarkdown(Store &store, const QString &dir)
{
    QSet<QString> keys;
    const int n = importWeekFiles(store.db(), dir,
                                  [&](const WeekId &id, const QString &text) { putWeek(store.db(), id, text, keys); });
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

int importWeekFiles(Db &db, const QString &dir, const std::function<void(const WeekId &, const QString &)> &write)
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
            const auto text = readWeekFile(path);
            if (!text)
                return;
            write(WeekId(m.captured(1).toInt(), m.captured(2).toInt()), *text);
            ++count;
        });
    });
    return count;
}

} // namespace ovrin
