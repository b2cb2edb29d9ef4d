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

WireRowCheck checkWireRow(const Json &in)
{
    if (!in.is_object())
        return {std::nullopt, QString()};
    const auto tableAt = in.find("table");
    if (tableAt == in.end() || !tableAt->is_string())
        return {std::nullopt, QStringLiteral("table")};
    const std::string &tableName = tableAt->get_ref<const std::string &>();
    const auto known = std::find_if(tables().begin(), tables().end(), [&](const Table &t) { return t.name == tableName; });
    if (known == tables().end())
        return {std::nullopt, QStringLiteral("table")};

    const auto idAt = in.find("id");
    // No id holds a NUL: PostgreSQL could not even store one.
    if (idAt == in.end() || !idAt->is_string() || idAt->get_ref<const std::string &>().empty()
        || idAt->get_ref<const std::string &>().size() > static_cast<std::size_t>(kMaxIdBytes)
        || idAt->get_ref<const std::string &>().find('\0') != std::string::npos)
        return {std::nullopt, QStringLiteral("id")};

    StoredText out;
    out.add("table", *tableAt);
    out.add("id", *idAt);
    for (const auto &[column, kind] : known->columns) {
        const auto at = in.find(column);
        if (at == in.end())
            return {std::nullopt, QString::fromStdString(column)};
        if (!fits(kind, *at) || (column == "date" && !dateText(at->get_ref<const std::string &>())))
            return {std::nullopt, QString::fromStdString(column)};
        out.add(column.c_str(), *at, kind);
    }
    const auto hlcAt = in.find("hlc");
    if (hlcAt == in.end() || !hlcAt->is_string() || !stampText(hlcAt->get_ref<const std::string &>()))
        return {std::nullopt, QStringLiteral("hlc")};
    out.add("hlc", *hlcAt);
    const auto deletedAt = in.find("deleted");
    if (deletedAt == in.end() || !fits(Kind::flag, *deletedAt))
        return {std::nullopt, QStringLiteral("deleted")};
    out.add("deleted", *deletedAt, Kind::flag);
    // The shape is fixed: a key it lacks is a fault of the sender, not a field to keep.
    if (in.size() != known->columns.size() + 4)
        for (auto it = in.begin(); it != in.end(); ++it) {
            const std::string &key = it.key();
            const bool inShape = key == "table" || key == "id" || key == "hlc" || key == "deleted"
                                || std::any_of(known->columns.begin(), known->columns.end(),
                                               [&](const auto &c) { return c.first == key; });
            if (!inShape)
                return {std::nullopt, QString::fromStdString(key)};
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

} // namespace ovrin::server
