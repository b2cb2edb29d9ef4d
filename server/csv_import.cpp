/*
 * Turns export CSV files into rows ready to store, with counts of what is added and replaced.
 * plan() first checks every file's name, size, quoting, header and fields, and it returns with
 * errors before reading the store if any fail. It then looks up the stored rows the lines' ids
 * name and seeds an Hlc from their stamps. It decides which lines replace a shown stored row and
 * which become new rows, which get sort keys after each day's greatest stored key. Each row passes
 * checkWireRow, and the planned growth is compared with the quota. Outcome::answer() renders the
 * result as JSON.
 */
#include "csv_import.h"

#include "core/json.h"
#include "journal/rows/ids.h"
#include "journal/rows/model.h"
#include "journal/rows/tables.h"
#include "l10n/l10n.h"
#include "server/csv.h"
#include "server/wire_rows.h"

#include <QHash>
#include <QSet>
#include <cmath>
#include <map>
#include <numeric>

namespace ovrin::server {

namespace {

// How read() takes a field: each kind gives a Json value or nullopt, which plan reports as a bad
// field.
enum class Value { date, text, count, flag, integerOrEmpty, numberOrEmpty, id, week };

// A required column must appear in the header. An optional one may be absent, and then every line
// of that file becomes a new row.
struct Column
{
    const char *name;
    Value value;
    bool required;
};

// File name matched exactly, the table rows are keyed and sorted under, and the key its counts
// carry in answer().
struct Kind
{
    const char *file;
    const char *table;
    const char *key; // the answer's count key
    std::vector<Column> columns;
};

// The export's four files and their columns (the export writes them in this order).
const std::vector<Kind> &kinds()
{
    // A kind's position here is Line::kind and its slot in Outcome's added and replaced counts, so
    // reordering shifts both.
    static const std::vector<Kind> list = {
        {"todos.csv", "items", "todos",
         {{"date", Value::date, true}, {"depth", Value::count, true}, {"text", Value::text, true},
          {"done", Value::flag, true}, {"note", Value::flag, true}, {"id", Value::id, false}}},
        {"food.csv", "food", "food",
         {{"date", Value::date, true}, {"meal", Value::text, true}, {"qty", Value::text, true},
          {"name", Value::text, true}, {"kcal", Value::integerOrEmpty, true}, {"protein", Value::numberOrEmpty, true},
          {"carbs", Value::numberOrEmpty, true}, {"fat", Value::numberOrEmpty, true},
          {"fiber", Value::numberOrEmpty, true}, {"id", Value::id, false}}},
        {"training.csv", "training", "training",
         {{"date", Value::date, true}, {"text", Value::text, true}, {"id", Value::id, false}}},
        {"notes.csv", "notes", "notes", {{"week", Value::week, true}, {"text", Value::text, true}}},
    };
    return list;
}

// Outline depths beyond this are no outline anyone writes.
constexpr qint64 kMaxDepth = 1000;

// The stored rows are read a page at a time, a page of large rows no larger than of small ones.
constexpr qint64 kPageBytes = 2 * 1024 * 1024;

// Examples: count "12" gives 12, while "-1" or "1001" is refused. A flag takes only "0" or "1". An
// empty integer or number field becomes JSON null. A number that parses to infinity or NaN is
// refused.
std::optional<Json> read(Value value, const QString &field)
{
    bool ok = false;
    switch (value) {
    case Value::date:
        return isoDate(field) ? std::optional<Json>(field.toStdString()) : std::nullopt;
    case Value::text:
        return Json(field.toStdString());
    case Value::count: {
        const qint64 n = field.toLongLong(&ok);
        return ok && n >= 0 && n <= kMaxDepth ? std::optional<Json>(n) : std::nullopt;
    }
    case Value::flag:
        if (field == QLatin1String("0") || field == QLatin1String("1"))
            return Json(field == QLatin1String("1") ? 1 : 0);
        return std::nullopt;
    case Value::integerOrEmpty: {
        if (field.isEmpty())
            return Json();
        const qint64 n = field.toLongLong(&ok);
        return ok ? std::optional<Json>(n) : std::nullopt;
    }
    case Value::numberOrEmpty: {
        if (field.isEmpty())
            return Json();
        const double d = field.toDouble(&ok);
        return ok && std::isfinite(d) ? std::optional<Json>(d) : std::nullopt;
    }
    case Value::id: {
        const QByteArray utf8 = field.toUtf8();
        // The id limit is counted in UTF-8 bytes, and any control character refuses the id.
        if (utf8.size() > kMaxIdBytes)
            return std::nullopt;
        for (const QChar c : field)
            if (c.category() == QChar::Other_Control)
                return std::nullopt;
        return Json(field.toStdString());
    }
    case Value::week: {
        const std::optional<WeekId> w = WeekId::tryParse(field);
        // Parsing alone is not enough: the week must exist in its year, and writing it back must
        // give the same text. A week past the year's count, or another spelling of a valid week,
        // is refused.
        const bool real = w && w->week >= 1 && w->week <= WeekId::weeksIn(w->year) && w->toString() == field;
        return real ? std::optional<Json>(field.toStdString()) : std::nullopt;
    }
    }
    return std::nullopt;
}

// One line of a file, read.
struct Line
{
    int kind = 0;
    // Also holds a note's week, since a week is matched like a row id.
    QString id; // empty: a new row
    std::map<std::string, Json> values;
};

QString fromUtf8(const std::string &s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

// ok is true only without errors, and every kind appears in both count objects, zeros included.
Json CsvImport::Outcome::answer() const
{
    Json errorList = Json::array();
    for (const QString &e : errors)
        errorList.push_back(e.toStdString());
    Json addedCounts = Json::object();
    Json replacedCounts = Json::object();
    for (std::size_t k = 0; k < kinds().size(); ++k) {
        addedCounts[kinds()[k].key] = added[k];
        replacedCounts[kinds()[k].key] = replaced[k];
    }
    return Json{{"ok", errors.isEmpty()}, {"errors", errorList}, {"added", addedCounts}, {"replaced", replacedCounts}};
}

CsvImport::CsvImport(Storage &s, qint64 a, const AppLocalizations &texts, std::function<qint64()> clock)
    : store(s), account(a), t(texts), now(std::move(clock))
{
}

CsvImport::Outcome CsvImport::plan(const std::vector<File> &files, const Quota &quota)
{
    Outcome out;
    // Messages past kMaxErrors are dropped. Any message already keeps plan from reading the store,
    // except for those that come later.
    auto fail = [&](const QString &message) {
        if (out.errors.size() < kMaxErrors)
            out.errors << message;
    };

    std::vector<Line> lines;
    QSet<QString> seenFiles;
    for (const File &f : files) {
        const auto kindAt = std::find_if(kinds().begin(), kinds().end(),
                                         [&](const Kind &k) { return f.name == QLatin1String(k.file); });
        if (kindAt == kinds().end()) {
            fail(t.serverImportUnknownFile(f.name));
            continue;
        }
        if (seenFiles.contains(f.name)) {
            fail(t.serverImportTwice(f.name));
            continue;
        }
        seenFiles.insert(f.name);
        // The limit is measured in UTF-8 bytes, not characters.
        if (f.csv.toUtf8().size() > kMaxFileBytes) {
            fail(t.serverImportTooLarge(f.name, static_cast<int>(kMaxFileBytes / (1024 * 1024))));
            continue;
        }
        const Kind &kind = *kindAt;
        const int kindIndex = static_cast<int>(kindAt - kinds().begin());
        const CsvText csv = parseCsv(f.csv);
        if (csv.faultLine) {
            fail(t.serverImportBadQuotes(f.name, *csv.faultLine));
            continue;
        }
        // The first record is the header. An empty file gives an empty header, which then fails as
        // missing its required columns, since every kind has some.
        const QStringList header = csv.records.isEmpty() ? QStringList() : csv.records.first().fields;
        std::vector<const Column *> at; // the column of each header field
        bool headerOk = true;
        for (const QString &name : header) {
            const auto c = std::find_if(kind.columns.begin(), kind.columns.end(),
                                        [&](const Column &c) { return name == QLatin1String(c.name); });
            // A column named twice is reported as unknown, and checking of that header stops at
            // it.
            const bool twice = std::count(header.begin(), header.end(), name) > 1;
            if (c == kind.columns.end() || twice) {
                fail(t.serverImportUnknownColumn(f.name, name));
                headerOk = false;
                break;
            }
            at.push_back(&*c);
        }
        for (const Column &c : kind.columns) {
            if (headerOk && c.required && !header.contains(QLatin1String(c.name))) {
                fail(t.serverImportMissingColumn(f.name, QLatin1String(c.name)));
                headerOk = false;
            }
        }
        if (!headerOk)
            continue;
        QSet<QString> ids;
        for (qsizetype r = 1; r < csv.records.size(); ++r) {
            const CsvRecord &record = csv.records[r];
            // Every kind requires at least two columns, so a lone empty field can only come from
            // an empty line.
            if (record.fields.size() == 1 && record.fields[0].isEmpty())
                continue; // a blank line
            if (record.fields.size() != header.size()) {
                fail(t.serverImportBadLine(f.name, record.line));
                continue;
            }
            Line line;
            line.kind = kindIndex;
            bool lineOk = true;
            // The first bad field ends the line, and only that field is reported.
            for (qsizetype i = 0; i < header.size(); ++i) {
                const std::optional<Json> v = read(at[i]->value, record.fields[i]);
                if (!v) {
                    fail(t.serverImportBadField(f.name, record.line, header[i]));
                    lineOk = false;
                    break;
                }
                // The id or week is kept apart from values, so it never overwrites a stored row's
                // data at the overlay below.
                if (at[i]->value == Value::id || at[i]->value == Value::week)
                    line.id = record.fields[i];
                else
                    line.values[at[i]->name] = *v;
            }
            if (!lineOk)
                continue;
            // Ids must be unique within one file. The set is made anew for each file, and lines
            // without an id never collide.
            if (!line.id.isEmpty()) {
                if (ids.contains(line.id)) {
                    fail(t.serverImportDuplicate(f.name, record.line));
                    continue;
                }
                ids.insert(line.id);
            }
            lines.push_back(std::move(line));
        }
    }
    if (!out.errors.isEmpty())
        return out;

    // The rows the lines name, as stored now.
    std::vector<RowKey> keys;
    for (const Line &l : lines)
        if (!l.id.isEmpty())
            keys.push_back(RowKey{kinds()[l.kind].table, l.id.toStdString()});
    // Keyed "table/id", for example "items/abc", matching the lookup built below.
    QHash<QString, Row> stored; // "table/id"
    for (Row &r : store.find(account, keys))
        stored.insert(fromUtf8(r.table) + u'/' + fromUtf8(r.id), std::move(r));

    // The clock receives every stored stamp, so by the usual hybrid logical clock rule each stamp
    // next() gives follows them.
    Hlc clock(QStringLiteral("importrows"), now);
    for (const Row &r : stored)
        clock.receive(fromUtf8(r.hlc));

    // Which lines replace a row, and how many new rows each day gets.
    std::vector<std::optional<Json>> replacing(lines.size());
    QHash<QString, int> newPerDay; // "table/date"
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line &l = lines[i];
        const Kind &kind = kinds()[l.kind];
        const auto found = l.id.isEmpty() ? stored.constEnd()
                                          : stored.constFind(QLatin1String(kind.table) + u'/' + l.id);
        // A stored row is replaced only if it is live, its data is a JSON object and, for notes,
        // its text is not empty. Otherwise the line becomes a new row that keeps the line's id and
        // gets a fresh sort key.
        if (found != stored.constEnd() && !found->deleted) {
            std::optional<Json> data = parseJson(QByteArray::fromStdString(found->data));
            // A cleared week note is no note the export writes.
            const bool shown = data && data->is_object()
                               && (kind.table != std::string_view("notes") || data->value("text", std::string()) != "");
            if (shown) {
                replacing[i] = std::move(*data);
                continue;
            }
        }
        // Notes carry no date, so they are never counted here and need no sort key.
        if (l.values.count("date"))
            ++newPerDay[QLatin1String(kind.table) + u'/' + fromUtf8(l.values.at("date").get<std::string>())];
    }

    // New rows go after the live rows their day holds.
    QHash<QString, QString> lastKey; // "table/date" -> the greatest usable sort key stored
    // The whole account is read page by page only when some new dated row needs a key, resuming
    // after the last seq seen.
    if (!newPerDay.isEmpty()) {
        qint64 after = 0;
        for (;;) {
            const Page page = store.pull(account, after, 500, kPageBytes);
            for (const Row &r : page.rows) {
                after = r.seq;
                if (r.deleted || r.table == "notes" || r.table == "settings")
                    continue;
                const std::optional<Json> data = parseJson(QByteArray::fromStdString(r.data));
                if (!data || !data->is_object())
                    continue;
                const QString day = fromUtf8(r.table) + u'/' + QString::fromStdString(data->value("date", std::string()));
                if (!newPerDay.contains(day))
                    continue;
                const QString sort = QString::fromStdString(data->value("sort", std::string()));
                // Keys compare as strings, and a day with no usable key stays absent, so value()
                // gives an empty string.
                if (usableKey(sort) && sort > lastKey.value(day))
                    lastKey.insert(day, sort);
            }
            if (!page.more)
                break;
        }
    }
    QHash<QString, QList<QString>> sortKeys;
    for (auto it = newPerDay.cbegin(); it != newPerDay.cend(); ++it)
        sortKeys.insert(it.key(), keysBetween(lastKey.value(it.key()), std::nullopt, it.value()));

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line &l = lines[i];
        const Kind &kind = kinds()[l.kind];
        Json row = Json::object();
        // A replaced row keeps the stored data, including its sort key, and the file's values are
        // laid over it below.
        if (replacing[i]) {
            row = std::move(*replacing[i]);
            ++out.replaced[l.kind];
        } else {
            row["table"] = kind.table;
            row["id"] = (l.id.isEmpty() ? ulid() : l.id).toStdString();
            // A column other than sort is read with map::at, which throws std::out_of_range if the
            // line lacks it.
            for (const QString &column : columnsOf(QLatin1String(kind.table))) {
                if (column == QLatin1String("sort")) {
                    const QString day = QLatin1String(kind.table) + u'/' + fromUtf8(l.values.at("date").get<std::string>());
                    row["sort"] = sortKeys[day].takeFirst().toStdString();
                } else {
                    row[column.toStdString()] = l.values.at(column.toStdString());
                }
            }
            ++out.added[l.kind];
        }
        // Overlaying last makes the file's values win over stored ones for replaced rows.
        for (const auto &[column, value] : l.values)
            row[column] = value;
        row["hlc"] = clock.next().toStdString();
        row["deleted"] = 0;
        WireRowCheck checked = checkWireRow(row);
        if (!checked.row) {
            fail(t.serverImportBadLine(QLatin1String(kind.file), 0));
            continue;
        }
        out.rows.push_back(std::move(*checked.row));
    }

    // grow sums the data size of every planned row, replaced ones included, while the row limit
    // counts only added rows. For example, 999,990 used plus 15 added exceeds 1,000,000.
    const Quota used = store.usage(account);
    qint64 grow = 0;
    for (const Row &r : out.rows)
        grow += static_cast<qint64>(r.data.size());
    const int added = std::accumulate(std::begin(out.added), std::end(out.added), 0);
    if (used.rows + added > quota.rows || used.bytes + grow > quota.bytes) {
        out.overQuota = true;
        // The rows stay in the outcome, with overQuota set and the message naming the limit in MiB
        // (1 GiB shows as 1024).
        fail(t.serverQuotaFull(static_cast<int>(quota.rows), static_cast<int>(quota.bytes / (1024 * 1024))));
    }
    return out;
}

} // namespace ovrin::server
