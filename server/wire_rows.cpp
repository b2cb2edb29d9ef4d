#include "wire_rows.h"

#include "core/json.h"
#include "journal/rows/tables.h"

#include <QDate>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace ovrin::server {

namespace {

enum class Kind { text, integer, flag, integerOrNull, numberOrNull };

// What each data column of the synced tables holds on the wire.
Kind kindOf(const QString &column)
{
    static const std::unordered_map<std::string, Kind> kinds = {
        {"date", Kind::text},         {"sort", Kind::text},          {"depth", Kind::integer},
        {"text", Kind::text},         {"done", Kind::flag},          {"note", Kind::flag},
        {"meal", Kind::text},         {"qty", Kind::text},           {"name", Kind::text},
        {"kcal", Kind::integerOrNull}, {"protein", Kind::numberOrNull}, {"carbs", Kind::numberOrNull},
        {"fat", Kind::numberOrNull},  {"fiber", Kind::numberOrNull}, {"value", Kind::text},
    };
    return kinds.at(column.toStdString());
}

bool isInteger(const Json &v)
{
    return v.is_number_integer() || v.is_number_unsigned();
}

} // namespace

namespace {

struct WireColumn
{
    std::string name;
    Kind kind;
    int field; // its place among fieldNames()
    bool date;
};

struct Table
{
    std::string name;
    std::vector<WireColumn> columns;
};

// Every key a row may carry, each once: the four every row has, then the
// columns of all tables, then a week note's base. A push's reader keeps a row's
// values by this place.
enum : int { kTableField, kIdField, kHlcField, kDeletedField };
const std::string kBaseKey = "base";
const std::string kNotesTable = "notes";

const std::vector<std::string> &fieldNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out{"table", "id", "hlc", "deleted"};
        for (const auto &table : tableColumns())
            for (const QString &c : table.second)
                if (std::find(out.begin(), out.end(), c.toStdString()) == out.end())
                    out.push_back(c.toStdString());
        out.push_back(kBaseKey);
        return out;
    }();
    return names;
}

int fieldOf(std::string_view key)
{
    static const std::unordered_map<std::string_view, int> places = [] {
        std::unordered_map<std::string_view, int> out;
        for (std::size_t i = 0; i < fieldNames().size(); ++i)
            out.emplace(fieldNames()[i], static_cast<int>(i));
        return out;
    }();
    const auto at = places.find(key);
    return at == places.end() ? -1 : at->second;
}

// The synced tables of the journal, in std::string form for the hot path.
const std::vector<Table> &tables()
{
    static const std::vector<Table> list = [] {
        std::vector<Table> out;
        for (const auto &[name, columns] : tableColumns()) {
            Table t{name.toStdString(), {}};
            for (const QString &c : columns)
                t.columns.push_back(
                    WireColumn{c.toStdString(), kindOf(c), fieldOf(c.toStdString()), c == QLatin1String("date")});
            out.push_back(std::move(t));
        }
        return out;
    }();
    return list;
}

bool digitsAt(std::string_view s, std::size_t from, std::size_t n)
{
    for (std::size_t i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

int number(std::string_view s, std::size_t from, std::size_t n)
{
    int v = 0;
    for (std::size_t i = from; i < from + n; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

bool dateText(std::string_view s)
{
    return s.size() == 10 && digitsAt(s, 0, 4) && s[4] == '-' && digitsAt(s, 5, 2) && s[7] == '-' && digitsAt(s, 8, 2)
           && QDate::isValid(number(s, 0, 4), number(s, 5, 2), number(s, 8, 2));
}

// As Hlc::wellFormed: 13 digits, "-", 4 digits, "-", 10 of 0-9 and a-z.
bool stampText(std::string_view s)
{
    if (s.size() != 29 || !digitsAt(s, 0, 13) || s[13] != '-' || !digitsAt(s, 14, 4) || s[18] != '-')
        return false;
    return std::all_of(s.begin() + 19, s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

} // namespace

bool isoDate(const QString &text)
{
    return dateText(text.toStdString());
}

namespace {

// Whether `v` goes in a column of `kind`.
bool fits(Kind kind, const Json &v)
{
    switch (kind) {
    case Kind::text:
        return v.is_string();
    case Kind::integer:
        return isInteger(v);
    case Kind::flag:
        return v.is_boolean() || (isInteger(v) && (v == 0 || v == 1));
    case Kind::integerOrNull:
        return v.is_null() || isInteger(v);
    case Kind::numberOrNull:
        return v.is_null() || v.is_number();
    }
    return false;
}

// A row's stored text: compact JSON, a flag as 0 or 1, written straight
// from the parsed values. One is kept for all the rows a reader makes, so
// its buffer is grown once.
class StoredText
{
public:
    StoredText() : out(nlohmann::detail::output_adapter<char>(text), ' ', Json::error_handler_t::strict) {}

    void add(const std::string &key, const Json &v, Kind kind = Kind::text)
    {
        text += text.empty() ? "{\"" : ",\"";
        text += key;
        text += "\":";
        if (kind == Kind::flag && v.is_boolean())
            text += v.get<bool>() ? '1' : '0';
        else
            out.dump(v, false, false, 0);
    }
    // The row's text, closed; the next add starts another.
    std::string take()
    {
        text += '}';
        std::string row(text);
        text.clear();
        return row;
    }
    void clear() { text.clear(); }
    std::size_t size() const { return text.size() + 1; }

private:
    std::string text;
    nlohmann::detail::serializer<Json> out;
};

// A parsed JSON value's fields.
struct JsonFields
{
    const Json &in;
    bool object() const { return in.is_object(); }
    const Json *get(const std::string &key, int) const
    {
        const auto at = in.find(key);
        return at == in.end() ? nullptr : &*at;
    }
    std::size_t size() const { return in.size(); }
    template<typename F>
    const std::string *firstKey(F &&matches) const
    {
        for (auto it = in.begin(); it != in.end(); ++it)
            if (matches(it.key()))
                return &it.key();
        return nullptr;
    }
};

// A row's fields as a push's reader met them, each in its place among
// fieldNames(); a place holds this row's value when marked with its serial.
struct PlacedFields
{
    const std::vector<Json> &values;
    const std::vector<unsigned> &marks;
    unsigned serial;
    std::size_t count;
    static bool object() { return true; }
    const Json *get(const std::string &, int field) const { return marks[field] == serial ? &values[field] : nullptr; }
    std::size_t size() const { return count; }
    template<typename F>
    const std::string *firstKey(F &&matches) const
    {
        for (std::size_t i = 0; i < marks.size(); ++i)
            if (marks[i] == serial && matches(fieldNames()[i]))
                return &fieldNames()[i];
        return nullptr;
    }
};

// The checks of one row, on its fields however they were read.
template<typename Fields>
WireRowCheck checkFields(const Fields &in, StoredText &out)
{
    if (!in.object())
        return {std::nullopt, QString()};
    const std::vector<std::string> &names = fieldNames();
    const Json *tableAt = in.get(names[kTableField], kTableField);
    if (!tableAt || !tableAt->is_string())
        return {std::nullopt, QStringLiteral("table")};
    const std::string &tableName = tableAt->get_ref<const std::string &>();
    const auto known = std::find_if(tables().begin(), tables().end(), [&](const Table &t) { return t.name == tableName; });
    if (known == tables().end())
        return {std::nullopt, QStringLiteral("table")};

    const Json *idAt = in.get(names[kIdField], kIdField);
    // No id holds a NUL: PostgreSQL could not even store one.
    if (!idAt || !idAt->is_string() || idAt->get_ref<const std::string &>().empty()
        || idAt->get_ref<const std::string &>().size() > static_cast<std::size_t>(kMaxIdBytes)
        || idAt->get_ref<const std::string &>().find('\0') != std::string::npos)
        return {std::nullopt, QStringLiteral("id")};

    out.clear(); // of a row refused before
    out.add(names[kTableField], *tableAt);
    out.add(names[kIdField], *idAt);
    for (const WireColumn &c : known->columns) {
        const Json *at = in.get(c.name, c.field);
        if (!at || !fits(c.kind, *at) || (c.date && !dateText(at->get_ref<const std::string &>())))
            return {std::nullopt, QString::fromStdString(c.name)};
        out.add(c.name, *at, c.kind);
    }
    const Json *hlcAt = in.get(names[kHlcField], kHlcField);
    if (!hlcAt || !hlcAt->is_string() || !stampText(hlcAt->get_ref<const std::string &>()))
        return {std::nullopt, QStringLiteral("hlc")};
    out.add(names[kHlcField], *hlcAt);
    const Json *deletedAt = in.get(names[kDeletedField], kDeletedField);
    if (!deletedAt || !fits(Kind::flag, *deletedAt))
        return {std::nullopt, QStringLiteral("deleted")};
    out.add(names[kDeletedField], *deletedAt, Kind::flag);
    // A note's base is the empty text or a stamp, and only a note has one.
    static const int baseField = fieldOf(kBaseKey);
    const bool note = known->name == kNotesTable;
    const Json *baseAt = note ? in.get(kBaseKey, baseField) : nullptr;
    if (baseAt
        && (!baseAt->is_string()
            || (!baseAt->get_ref<const std::string &>().empty() && !stampText(baseAt->get_ref<const std::string &>()))))
        return {std::nullopt, QString::fromStdString(kBaseKey)};
    // The shape is fixed: a key it lacks is a fault of the sender, not a field to keep.
    if (in.size() != known->columns.size() + 4 + (baseAt ? 1 : 0)) {
        const std::string *outside = in.firstKey([&](const std::string &key) {
            return key != "table" && key != "id" && key != "hlc" && key != "deleted" && !(note && key == kBaseKey)
                   && std::none_of(known->columns.begin(), known->columns.end(),
                                   [&](const WireColumn &c) { return c.name == key; });
        });
        if (outside)
            return {std::nullopt, QString::fromStdString(*outside)};
    }
    if (static_cast<qsizetype>(out.size()) > kMaxRowBytes)
        return {std::nullopt, QStringLiteral("size")};

    Row row;
    row.table = known->name;
    row.id = idAt->get_ref<const std::string &>();
    row.hlc = hlcAt->get_ref<const std::string &>();
    row.deleted = deletedAt->is_boolean() ? deletedAt->get<bool>() : *deletedAt == 1;
    if (baseAt)
        row.base = baseAt->get_ref<const std::string &>();
    row.data = out.take();
    return {std::move(row), QString()};
}

} // namespace

WireRowCheck checkWireRow(const Json &in)
{
    StoredText out;
    return checkFields(JsonFields{in}, out);
}

namespace {

// Reads `{"rows": [...]}` event by event into checked rows. A row's values
// go into places kept for the whole push, one per key a row may carry, so
// that reading a row costs no allocation but its stored text and its key
// strings. Stops at anything it does not expect, so that the long way gives
// the answer for it.
class PushReader : public nlohmann::json_sax<Json>
{
public:
    PushReader(std::size_t mostRows, const std::function<void(std::vector<Row> &&)> *handOver)
        : mostRows(mostRows), handOver(handOver), values(fieldNames().size()), marks(fieldNames().size(), 0)
    {
    }

    // Hands over what is left.
    void flush()
    {
        if (handOver && !rows.empty()) {
            (*handOver)(std::move(rows));
            rows.clear();
        }
    }

    std::vector<Row> rows;
    bool sawRows = false;

    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t &) override { return put(v); }
    bool string(string_t &v) override
    {
        if (depth != 3)
            return false;
        Json &to = values[static_cast<std::size_t>(field)];
        // The parser's own buffer is swapped in, and the place's old one handed back to it.
        if (to.is_string())
            to.get_ref<std::string &>().swap(v);
        else
            to = std::move(v);
        return placed();
    }
    bool binary(binary_t &) override { return false; }

    bool start_object(std::size_t) override
    {
        if (depth == 0 || (depth == 2 && inRows)) {
            ++serial;
            count = 0;
            ++depth;
            return true;
        }
        return false;
    }
    bool key(string_t &k) override
    {
        if (depth == 1) {
            // Another key, or "rows" twice, is left to the long way.
            if (k != "rows" || sawRows)
                return false;
            sawRows = true;
            return true;
        }
        if (depth != 3)
            return false;
        // A key outside every table's shape, or one met twice, is left to the long way.
        field = fieldOf(k);
        return field >= 0 && marks[static_cast<std::size_t>(field)] != serial;
    }
    bool end_object() override
    {
        if (depth == 3) {
            WireRowCheck c = checkFields(PlacedFields{values, marks, serial, count}, text);
            if (!c.row || taken >= mostRows)
                return false;
            rows.push_back(std::move(*c.row));
            ++taken;
            // A small first batch lets the store begin early; larger ones after it cost fewer hand-overs.
            if (handOver && rows.size() >= (taken == rows.size() ? kFirstBatch : kBatch))
                flush();
        }
        --depth;
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (depth != 1 || !sawRows || inRows)
            return false;
        inRows = true;
        depth = 2;
        return true;
    }
    bool end_array() override
    {
        depth = 1;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    template<typename T>
    bool put(T v)
    {
        if (depth != 3)
            return false;
        values[static_cast<std::size_t>(field)] = v;
        return placed();
    }
    bool placed()
    {
        marks[static_cast<std::size_t>(field)] = serial;
        ++count;
        return true;
    }

    // Each hand-over wakes the store's writer: a few, not one every few rows.
    static constexpr std::size_t kFirstBatch = 100;
    static constexpr std::size_t kBatch = 200;

    std::size_t mostRows;
    const std::function<void(std::vector<Row> &&)> *handOver;
    std::size_t taken = 0;
    int depth = 0;
    bool inRows = false;
    int field = -1;
    unsigned serial = 0;
    std::size_t count = 0;
    std::vector<Json> values;
    std::vector<unsigned> marks;
    StoredText text;
};

} // namespace

std::optional<std::vector<Row>> readPushRows(std::string_view body, std::size_t mostRows)
{
    PushReader reader(mostRows, nullptr);
    const bool read = Json::sax_parse(body.begin(), body.end(), &reader, nlohmann::detail::input_format_t::json, true);
    if (!read || !reader.sawRows)
        return std::nullopt;
    return std::move(reader.rows);
}

bool feedPushRows(std::string_view body, std::size_t mostRows,
                  const std::function<void(std::vector<Row> &&)> &handOver)
{
    PushReader reader(mostRows, &handOver);
    const bool read = Json::sax_parse(body.begin(), body.end(), &reader, nlohmann::detail::input_format_t::json, true);
    if (!read || !reader.sawRows)
        return false;
    reader.flush();
    return true;
}

} // namespace ovrin::server
