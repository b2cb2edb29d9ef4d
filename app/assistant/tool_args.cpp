/*
 * Reads and checks the arguments of the model's tool calls, and formats numbers and day summaries
 * for the tools' answers. Every reader starts from arg, so an absent key, a JSON null and a
 * non-object argument value all look the same. The text, number and date readers also treat an
 * empty string as absent. When a reader rejects input it calls fail, which throws ToolError, so a
 * caller can use any returned value without checking it again. The formatters only build text and
 * keep no state.
 */
#include "assistant/tool_args.h"

#include "assistant/tool_error.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/regex.h"
#include "core/text.h"
#include "journal/grammar/food_rows.h"
#include "journal/grammar/training.h"
#include "journal/settings/settings.h"

#include <cmath>
#include <limits>

namespace ovrin::tool {

void fail(const QString &message)
{
    throw ToolError(message);
}

const Json *arg(const Json &args, const char *key)
{
    // Arguments that are not an object, such as an array, give null for every key, so each reader
    // then treats the key as absent.
    if (!args.is_object())
        return nullptr;
    const auto it = args.find(key);
    if (it == args.end() || it->is_null())
        return nullptr;
    return &*it;
}

bool isTrue(const Json &args, const char *key)
{
    const Json *v = arg(args, key);
    return v && v->is_boolean() && v->get<bool>();
}

// An absent key or a non-boolean value is neither true nor false for these two, so a caller can
// tell an explicit false from a missing one.
bool isFalse(const Json &args, const char *key)
{
    const Json *v = arg(args, key);
    return v && v->is_boolean() && !v->get<bool>();
}

QString str(const Json &args, const char *key, bool required)
{
    const Json *v = arg(args, key);
    const QString name = QString::fromLatin1(key);
    // An empty string counts as a missing key, so a required key given as "" fails with "is
    // needed" instead of coming back empty.
    if (!v || (v->is_string() && v->get_ref<const std::string &>().empty())) {
        if (required)
            fail(name + QStringLiteral(" is needed"));
        return {};
    }
    if (!v->is_string())
        fail(name + QStringLiteral(" must be text"));
    return trim(jsonString(*v));
}

std::optional<double> num(const Json *value, const QString &label)
{
    // Text is read only when it is a plain decimal with an optional sign and exponent: "1.5", ".5"
    // and "2e3" pass, while "1,5" or "5 g" fail as not a number.
    if (!value || (value->is_string() && value->get_ref<const std::string &>().empty()))
        return std::nullopt;
    std::optional<double> x;
    if (value->is_number()) {
        x = value->get<double>();
    } else if (value->is_string()) {
        static const Regex numberRe(QStringLiteral("^[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?$"));
        const QString text = trim(jsonString(*value));
        if (numberRe.test(text)) {
            bool ok = false;
            const double d = text.toDouble(&ok);
            if (ok)
                x = d;
        }
    }
    // The pattern allows a sign, but a negative result still fails here, as does a negative JSON
    // number or any value that is not finite.
    if (!x || !std::isfinite(*x) || *x < 0)
        fail(label + QStringLiteral(" must be a number"));
    return x;
}

int rounded(double value, const QString &label)
{
    const auto r = roundHalfAway(value);
    if (!r || *r > std::numeric_limits<int>::max() || *r < std::numeric_limits<int>::min())
        fail(label + QStringLiteral(" must be a number"));
    return int(*r);
}

std::optional<bool> boolean(const Json *value, const QString &label)
{
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        fail(label + QStringLiteral(" must be true or false"));
    return value->get<bool>();
}

QDate parseDate(const QString &text, const QString &label)
{
    static const Regex dateRe(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QString t = trim(text);
    const auto m = dateRe.match(t);
    if (m.hasMatch()) {
        const auto d = validDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // The pattern checks only the shape; the date must also format back to exactly the trimmed
        // text, or it falls through to the failure below.
        if (d && isoDate(*d) == t)
            return *d;
    }
    fail(label + QStringLiteral(" \"") + text + QStringLiteral("\" is not a date like 2026-10-13"));
}

QDate dateArg(const Json &args, const char *key, const Clock &clock, const QString &label)
{
    const Json *v = arg(args, key);
    if (!v || (v->is_string() && v->get_ref<const std::string &>().empty()))
        return clock.today();
    if (!v->is_string())
        fail(label + QStringLiteral(" must be a date like 2026-10-13"));
    return parseDate(jsonString(*v), label);
}

std::pair<QDate, QDate> dateRange(const Json &args, int maxDays, const QString &tooLong)
{
    const QDate from = parseDate(str(args, "from"), QStringLiteral("from"));
    const QDate to = parseDate(str(args, "to"), QStringLiteral("to"));
    if (from > to)
        fail(QStringLiteral("from and to must be dates, from first"));
    // The limit includes maxDays itself: with maxDays 6 and from on the 1st, to may be up to the
    // 7th (seven days in all), and the 8th fails.
    if (to > addDays(from, maxDays))
        fail(tooLong);
    return {from, to};
}

Json argObject(const Json &value)
{
    if (value.is_object())
        return value;
    if (value.is_string()) {
        // Only a parsed object is kept, so text holding an array, a number or broken JSON gives
        // the empty object, and every key then reads as absent.
        const QByteArray text = jsonString(value).trimmed().toUtf8();
        if (!text.isEmpty())
            if (const std::optional<Json> j = parseJson(text); j && j->is_object())
                return *j;
    }
    return Json::object();
}

QString fmt(double value)
{
    // Rounded as a double and printed in plain digits, so no sum is too large to write.
    const double r = std::round(std::fabs(value));
    const QString digits = fmtNum(r);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose count of remaining digits is a multiple of three:
        // 1234567 has 7 digits, so commas fall before indexes 1 and 4, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    // The sign comes from the original value but is dropped when rounding reaches zero, so -0.4
    // prints as 0, not -0.
    return (value < 0 && r != 0 ? QStringLiteral("-") : QString()) + out;
}

QString fmtAmount(double value)
{
    const double scaled = value * 100;
    // Rounds to hundredths: 2.333 becomes 233.3, then 233, then 2.33. If scaling by 100 overflows
    // to infinity, the value is kept unrounded.
    const double y = std::isfinite(scaled) ? std::round(scaled) / 100 : value;
    return fmtNum(y);
}

QString totalsLine(const Day &day, const Settings &settings)
{
    double kcal = 0, protein = 0, carbs = 0, fat = 0;
    int noKcal = 0;
    for (const QVariantMap &row : foodRows(day.food)) {
        const QVariant k = row.value(QStringLiteral("kcal"));
        // A row without kcal is counted separately instead of adding zero, so the line can say how
        // many items lack calories; a missing macro adds nothing.
        if (k.isNull())
            ++noKcal;
        else
            kcal += k.toDouble();
        protein += row.value(QStringLiteral("protein")).toDouble();
        carbs += row.value(QStringLiteral("carbs")).toDouble();
        fat += row.value(QStringLiteral("fat")).toDouble();
    }
    QStringList parts{
        fmt(kcal) + QStringLiteral(" / ") + fmt(settings.kcalGoal) + QStringLiteral(" kcal"),
        QStringLiteral("protein ") + fmt(protein) + QStringLiteral(" / ") + fmt(settings.proteinGoal) + QStringLiteral(" g"),
        QStringLiteral("carbs ") + fmt(carbs) + QStringLiteral(" / ") + fmt(settings.carbsGoal()) + QStringLiteral(" g"),
        QStringLiteral("fat ") + fmt(fat) + QStringLiteral(" / ") + fmt(settings.fatGoal()) + QStringLiteral(" g"),
    };
    if (noKcal > 0)
        parts << QString::number(noKcal) + (noKcal >= 2 ? QStringLiteral(" items") : QStringLiteral(" item"))
                     + QStringLiteral(" without calories");
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString listing(const QStringList &entries)
{
    QStringList lines;
    lines.reserve(entries.size());
    for (const QString &e : entries)
        lines << QStringLiteral("- ") + e;
    return lines.join(u'\n');
}

QStringList trainingLines(const Day &day)
{
    QStringList out;
    for (const QString &line : day.training.split(u'\n')) {
        // Lines holding only white space are dropped, and kept lines keep their leading white
        // space.
        if (trim(line).isEmpty())
            continue;
        qsizetype end = line.size();
        while (end > 0 && isTrimSpace(line[end - 1]))
            --end;
        out << line.left(end);
    }
    return out;
}

} // namespace ovrin::tool
