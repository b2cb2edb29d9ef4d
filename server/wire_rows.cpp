#include "wire_rows.h"

#include "core/json.h"
#include "journal/db.h"
#include "journal/ids.h"

#include <QDate>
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

bool isoDate(const QString &text)
{
    return text.size() == 10 && QDate::fromString(text, Qt::ISODate).isValid();
}

WireRowCheck checkWireRow(const Json &in)
{
    if (!in.is_object())
        return {std::nullopt, QString()};
    const auto tableAt = in.find("table");
    if (tableAt == in.end() || !tableAt->is_string())
        return {std::nullopt, QStringLiteral("table")};
    const QString table = jsonString(*tableAt);
    const auto &tables = Db::tableColumns();
    const auto known = std::find_if(tables.begin(), tables.end(), [&](const auto &t) { return t.first == table; });
    if (known == tables.end())
        return {std::nullopt, QStringLiteral("table")};
    const QStringList &columns = known->second;

    const auto idAt = in.find("id");
    if (idAt == in.end() || !idAt->is_string() || idAt->get_ref<const std::string &>().empty()
        || idAt->get_ref<const std::string &>().size() > static_cast<std::size_t>(kMaxIdBytes))
        return {std::nullopt, QStringLiteral("id")};

    Json out = Json::object();
    out["table"] = *tableAt;
    out["id"] = *idAt;
    for (const QString &column : columns) {
        const auto at = in.find(column.toStdString());
        if (at == in.end())
            return {std::nullopt, column};
        const std::optional<Json> value = fit(kindOf(column), *at);
        if (!value || (column == QLatin1String("date") && !isoDate(jsonString(*value))))
            return {std::nullopt, column};
        out[column.toStdString()] = *value;
    }
    const auto hlcAt = in.find("hlc");
    if (hlcAt == in.end() || !hlcAt->is_string() || !Hlc::wellFormed(jsonString(*hlcAt)))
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
    row.table = tableAt->get<std::string>();
    row.id = idAt->get<std::string>();
    row.hlc = hlcAt->get<std::string>();
    row.deleted = *deleted == 1;
    row.data = out.dump(-1, ' ', false, Json::error_handler_t::strict);
    if (static_cast<qsizetype>(row.data.size()) > kMaxRowBytes)
        return {std::nullopt, QStringLiteral("size")};
    return {std::move(row), QString()};
}

} // namespace ovrin::server
