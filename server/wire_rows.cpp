#include "wire_rows.h"

#include "core/json.h"
#include "journal/db.h"

#include <QDate>
#include <cstdint>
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

// Reads `{"rows": [...]}` straight from its text into checked rows, keeping
// only one row's fields at a time: a push's whole tree of maps and strings,
// and the general parser's byte-by-byte reading, were most of the time spent
// on it. Plain strings and small integers are taken as they are; an escaped
// string or any other number is left to the JSON parser, token by token, so
// every value is what the parser makes of it. Stops at anything else (a
// nested value, a key twice, a key beside "rows", a fault), and the body is
// then read the long way, which gives the answer for it.
class PushScanner
{
public:
    PushScanner(std::string_view text, std::size_t mostRows) : at(text.data()), end(text.data() + text.size()), most(mostRows) {}

    std::optional<std::vector<Row>> rows()
    {
        std::string key;
        if (!take('{') || !string(key) || key != "rows" || !take(':') || !take('['))
            return std::nullopt;
        std::vector<Row> out;
        if (!peek(']')) {
            do {
                if (out.size() >= most || !row(out))
                    return std::nullopt;
            } while (take(','));
        }
        if (!take(']') || !take('}'))
            return std::nullopt;
        space();
        if (at != end)
            return std::nullopt;
        return out;
    }

private:
    void space()
    {
        while (at != end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t'))
            ++at;
    }
    bool peek(char c)
    {
        space();
        return at != end && *at == c;
    }
    bool take(char c)
    {
        if (!peek(c))
            return false;
        ++at;
        return true;
    }

    bool row(std::vector<Row> &out)
    {
        if (!take('{'))
            return false;
        fields.clear();
        if (!peek('}')) {
            do {
                std::string key;
                if (!string(key) || !take(':'))
                    return false;
                for (const auto &field : fields)
                    if (field.first == key)
                        return false;
                Json v;
                if (!scalar(v))
                    return false;
                fields.emplace_back(std::move(key), std::move(v));
            } while (take(','));
        }
        if (!take('}'))
            return false;
        WireRowCheck c = checkFields(ReadFields{fields});
        if (!c.row)
            return false;
        out.push_back(std::move(*c.row));
        return true;
    }

    // Well-formed UTF-8 (RFC 3629) from `p`, at most to `stop`: the length of
    // the one sequence there, or 0.
    static int utf8(const unsigned char *p, const unsigned char *stop)
    {
        const auto follows = [&](int i, unsigned char lo, unsigned char hi) {
            return p + i < stop && p[i] >= lo && p[i] <= hi;
        };
        const unsigned char c = p[0];
        if (c >= 0xC2 && c <= 0xDF)
            return follows(1, 0x80, 0xBF) ? 2 : 0;
        if (c == 0xE0)
            return follows(1, 0xA0, 0xBF) && follows(2, 0x80, 0xBF) ? 3 : 0;
        if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
            return follows(1, 0x80, 0xBF) && follows(2, 0x80, 0xBF) ? 3 : 0;
        if (c == 0xED)
            return follows(1, 0x80, 0x9F) && follows(2, 0x80, 0xBF) ? 3 : 0;
        if (c == 0xF0)
            return follows(1, 0x90, 0xBF) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
        if (c >= 0xF1 && c <= 0xF3)
            return follows(1, 0x80, 0xBF) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
        if (c == 0xF4)
            return follows(1, 0x80, 0x8F) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
        return 0;
    }

    bool string(std::string &out)
    {
        if (!peek('"'))
            return false;
        const char *from = ++at;
        bool escaped = false;
        while (at != end && *at != '"') {
            const auto c = static_cast<unsigned char>(*at);
            if (c == '\\') {
                escaped = true;
                if (end - at < 2)
                    return false;
                at += 2;
            } else if (c < 0x20) {
                return false;
            } else if (c < 0x80) {
                ++at;
            } else {
                const int n = utf8(reinterpret_cast<const unsigned char *>(at), reinterpret_cast<const unsigned char *>(end));
                if (n == 0)
                    return false;
                at += n;
            }
        }
        if (at == end)
            return false;
        ++at;
        if (!escaped) {
            out.assign(from, at - 1);
            return true;
        }
        const Json parsed = Json::parse(from - 1, at, nullptr, false);
        if (!parsed.is_string())
            return false;
        out = parsed.get<std::string>();
        return true;
    }

    bool word(const char *w, std::size_t n)
    {
        if (static_cast<std::size_t>(end - at) < n || std::string_view(at, n) != std::string_view(w, n))
            return false;
        at += n;
        return true;
    }

    bool scalar(Json &v)
    {
        space();
        if (at == end)
            return false;
        switch (*at) {
        case '"': {
            std::string text;
            if (!string(text))
                return false;
            v = std::move(text);
            return true;
        }
        case 't':
            v = true;
            return word("true", 4);
        case 'f':
            v = false;
            return word("false", 5);
        case 'n':
            v = nullptr;
            return word("null", 4);
        default:
            return number(v);
        }
    }

    bool number(Json &v)
    {
        const char *from = at;
        const bool negative = at != end && *at == '-';
        if (negative)
            ++at;
        const char *digits = at;
        while (at != end && *at >= '0' && *at <= '9')
            ++at;
        const std::size_t n = static_cast<std::size_t>(at - digits);
        const bool plain = n > 0 && n <= 18 && (n == 1 || *digits != '0')
                           && (at == end || (*at != '.' && *at != 'e' && *at != 'E'));
        if (plain) {
            std::uint64_t u = 0;
            for (const char *p = digits; p != at; ++p)
                u = u * 10 + static_cast<std::uint64_t>(*p - '0');
            // As the parser keeps them: a negative number signed, any other unsigned.
            if (negative)
                v = -static_cast<std::int64_t>(u);
            else
                v = u;
            return true;
        }
        while (at != end && ((*at >= '0' && *at <= '9') || *at == '.' || *at == 'e' || *at == 'E' || *at == '+' || *at == '-'))
            ++at;
        if (at == from)
            return false;
        v = Json::parse(from, at, nullptr, false);
        return v.is_number();
    }

    const char *at;
    const char *end;
    std::size_t most;
    std::vector<std::pair<std::string, Json>> fields;
};

} // namespace

std::optional<std::vector<Row>> readPushRows(std::string_view body, std::size_t mostRows)
{
    return PushScanner(body, mostRows).rows();
}

} // namespace ovrin::server
