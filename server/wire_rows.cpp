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

// The value as stored, or null when it does not fit the column.
std::optional<Json> fit(Kind kind, const Json &v)
{
    switch (kind) {
    case Kind::text:
        return v.is_string() ? std::optional<Json>(v) : std::nullopt;
    case Kind::integer:
        return isInteger(v) ? std::optional<Json>(v) : std::nullopt;
    case Kind::flag:
        if (v.is_boolean())
            return Json(v.get<bool>() ? 1 : 0);
        if (isInteger(v) && (v == 0 || v == 1))
            return v;
        return std::nullopt;
    case Kind::integerOrNull:
        return v.is_null() || isInteger(v) ? std::optional<Json>(v) : std::nullopt;
    case Kind::numberOrNull:
        return v.is_null() || v.is_number() ? std::optional<Json>(v) : std::nullopt;
    }
    return std::nullopt;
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

    Json out = Json::object();
    out["table"] = *tableAt;
    out["id"] = *idAt;
    for (const auto &[column, kind] : known->columns) {
        const auto at = in.find(column);
        if (at == in.end())
            return {std::nullopt, QString::fromStdString(column)};
        std::optional<Json> value = fit(kind, *at);
        if (!value || (column == "date" && !dateText(value->get_ref<const std::string &>())))
            return {std::nullopt, QString::fromStdString(column)};
        out[column] = std::move(*value);
    }
    const auto hlcAt = in.find("hlc");
    if (hlcAt == in.end() || !hlcAt->is_string() || !stampText(hlcAt->get_ref<const std::string &>()))
        return {std::nullopt, QStringLiteral("hlc")};
    out["hlc"] = *hlcAt;
    const auto deletedAt = in.find("deleted");
    if (deletedAt == in.end())
        return {std::nullopt, QStringLiteral("deleted")};
    const std::optional<Json> deleted = fit(Kind::flag, *deletedAt);
    if (!deleted)
        return {std::nullopt, QStringLiteral("deleted")};
    out["deleted"] = *deleted;
    // The shape is fixed: a key it lacks is a fault of the sender, not a field to keep.
    if (in.size() != out.size())
        for (auto it = in.begin(); it != in.end(); ++it)
            if (!out.contains(it.key()))
                return {std::nullopt, QString::fromStdString(it.key())};

    Row row;
    row.table = tableName;
    row.id = idAt->get<std::string>();
    row.hlc = hlcAt->get<std::string>();
    row.deleted = *deleted == 1;
    row.data = out.dump(-1, ' ', false, Json::error_handler_t::strict);
    if (static_cast<qsizetype>(row.data.size()) > kMaxRowBytes)
        return {std::nullopt, QStringLiteral("size")};
    return {std::move(row), QString()};
}

} // namespace ovrin::server
