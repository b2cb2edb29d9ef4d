#include "wire_rows.h"

#include "core/json.h"
#include "journal/db.h"

#include <QDate>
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

struct Table
{
    std::string name;
    std::vector<std::pair<std::string, Kind>> columns;
};

// The synced tables of the journal, in std::string form for the hot path.
const std::vector<Table> &tables()
{
    static const std::vector<Table> list = [] {
        std::vector<Table> out;
        for (const auto &[name, columns] : Db::tableColumns()) {
            Table t{name.toStdString(), {}};
            for (const QString &c : columns)
                t.columns.emplace_back(c.toStdString(), kindOf(c));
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

// Appends `v` as compact JSON, a flag as 0 or 1: the stored text is written
// straight from the parsed row, with no copy of it built first.
class StoredText
{
public:
    StoredText() : out(nlohmann::detail::output_adapter<char>(text), ' ', Json::error_handler_t::strict) {}

    void add(const char *key, const Json &v, Kind kind = Kind::text)
    {
        text += text.empty() ? "{\"" : ",\"";
        text += key;
        text += "\":";
        if (kind == Kind::flag && v.is_boolean())
            text += v.get<bool>() ? '1' : '0';
        else
            out.dump(v, false, false, 0);
    }
    std::string done() { return std::move(text += '}'); }

private:
    std::string text;
    nlohmann::detail::serializer<Json> out;
};

} // namespace

namespace {

// A parsed JSON value's fields.
struct JsonFields
{
    const Json &in;
    bool object() const { return in.is_object(); }
    const Json *get(const char *key) const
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

// A row's fields as a push's reader met them, each key once.
struct ReadFields
{
    const std::vector<std::pair<std::string, Json>> &in;
    static bool object() { return true; }
    const Json *get(const char *key) const
    {
        for (const auto &[k, v] : in)
            if (k == key)
                return &v;
        return nullptr;
    }
    std::size_t size() const { return in.size(); }
    template<typename F>
    const std::string *firstKey(F &&matches) const
    {
        for (const auto &field : in)
            if (matches(field.first))
                return &field.first;
        return nullptr;
    }
};

// The checks of one row, on its fields however they were read.
template<typename Fields>
WireRowCheck checkFields(const Fields &in)
{
    if (!in.object())
        return {std::nullopt, QString()};
    const Json *tableAt = in.get("table");
    if (!tableAt || !tableAt->is_string())
        return {std::nullopt, QStringLiteral("table")};
    const std::string &tableName = tableAt->get_ref<const std::string &>();
    const auto known = std::find_if(tables().begin(), tables().end(), [&](const Table &t) { return t.name == tableName; });
    if (known == tables().end())
        return {std::nullopt, QStringLiteral("table")};

    const Json *idAt = in.get("id");
    // No id holds a NUL: PostgreSQL could not even store one.
    if (!idAt || !idAt->is_string() || idAt->get_ref<const std::string &>().empty()
        || idAt->get_ref<const std::string &>().size() > static_cast<std::size_t>(kMaxIdBytes)
        || idAt->get_ref<const std::string &>().find('\0') != std::string::npos)
        return {std::nullopt, QStringLiteral("id")};

    StoredText out;
    out.add("table", *tableAt);
    out.add("id", *idAt);
    for (const auto &[column, kind] : known->columns) {
        const Json *at = in.get(column.c_str());
        if (!at)
            return {std::nullopt, QString::fromStdString(column)};
        if (!fits(kind, *at) || (column == "date" && !dateText(at->get_ref<const std::string &>())))
            return {std::nullopt, QString::fromStdString(column)};
        out.add(column.c_str(), *at, kind);
    }
    const Json *hlcAt = in.get("hlc");
    if (!hlcAt || !hlcAt->is_string() || !stampText(hlcAt->get_ref<const std::string &>()))
        return {std::nullopt, QStringLiteral("hlc")};
    out.add("hlc", *hlcAt);
    const Json *deletedAt = in.get("deleted");
    if (!deletedAt || !fits(Kind::flag, *deletedAt))
        return {std::nullopt, QStringLiteral("deleted")};
    out.add("deleted", *deletedAt, Kind::flag);
    // The shape is fixed: a key it lacks is a fault of the sender, not a field to keep.
    if (in.size() != known->columns.size() + 4) {
        const std::string *outside = in.firstKey([&](const std::string &key) {
            return key != "table" && key != "id" && key != "hlc" && key != "deleted"
                   && std::none_of(known->columns.begin(), known->columns.end(),
                                   [&](const auto &c) { return c.first == key; });
        });
        if (outside)
            return {std::nullopt, QString::fromStdString(*outside)};
    }

    Row row;
    row.table = tableName;
    row.id = idAt->get<std::string>();
    row.hlc = hlcAt->get<std::string>();
    row.deleted = deletedAt->is_boolean() ? deletedAt->get<bool>() : *deletedAt == 1;
    row.data = out.done();
    if (static_cast<qsizetype>(row.data.size()) > kMaxRowBytes)
        return {std::nullopt, QStringLiteral("size")};
    return {std::move(row), QString()};
}

} // namespace

WireRowCheck checkWireRow(const Json &in)
{
    return checkFields(JsonFields{in});
}

namespace {

// Reads `{"rows": [...]}` event by event into checked rows, keeping only one
// row's scalars at a time: a push's whole tree of maps and strings was most
// of the time spent reading it. Stops at anything it does not expect, so
// that the long way gives the answer for it.
class PushReader : public nlohmann::json_sax<Json>
{
public:
    explicit PushReader(std::size_t mostRows) : mostRows(mostRows) {}

    std::vector<Row> rows;
    bool sawRows = false;

    bool null() override { return scalar(Json()); }
    bool boolean(bool v) override { return scalar(Json(v)); }
    bool number_integer(number_integer_t v) override { return scalar(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(Json(v)); }
    bool number_float(number_float_t v, const string_t &) override { return scalar(Json(v)); }
    bool string(string_t &v) override { return scalar(Json(std::move(v))); }
    bool binary(binary_t &) override { return false; }

    bool start_object(std::size_t) override
    {
        if (depth == 0 || (depth == 2 && inRows)) {
            fields.clear();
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
        for (const auto &field : fields)
            if (field.first == k)
                return false;
        pendingKey = std::move(k);
        return true;
    }
    bool end_object() override
    {
        if (depth == 3) {
            WireRowCheck c = checkFields(ReadFields{fields});
            if (!c.row || rows.size() >= mostRows)
                return false;
            rows.push_back(std::move(*c.row));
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
    bool scalar(Json v)
    {
        if (depth != 3)
            return false;
        fields.emplace_back(std::move(pendingKey), std::move(v));
        return true;
    }

    std::size_t mostRows;
    int depth = 0;
    bool inRows = false;
    std::string pendingKey;
    std::vector<std::pair<std::string, Json>> fields;
};

} // namespace

std::optional<std::vector<Row>> readPushRows(std::string_view body, std::size_t mostRows)
{
    PushReader reader(mostRows);
    const bool read = Json::sax_parse(body.begin(), body.end(), &reader, nlohmann::detail::input_format_t::json, true);
    if (!read || !reader.sawRows)
        return std::nullopt;
    return std::move(reader.rows);
}

} // namespace ovrin::server
