#include "assistant/tool_args.h"

#include "assistant/journal_tools.h"
#include "core/regex.h"
#include "core/text.h"
#include "journal/training.h"

#include <cmath>
#include <limits>

namespace ovrin::tool {

void fail(const QString &message)
{
    throw ToolError(message);
}

const Json *arg(const Json &args, const char *key)
{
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

bool isFalse(const Json &args, const char *key)
{
    const Json *v = arg(args, key);
    return v && v->is_boolean() && !v->get<bool>();
}

QString str(const Json &args, const char *key, bool required)
{
    const Json *v = arg(args, key);
    const QString name = QString::fromLatin1(key);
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
        if (d && isoDate(*d) == t)
            return *d;
    }
    fail(label + QStringLiteral(" \"") + text + QStringLiteral("\" is not a date like 2026-10-13"));
}

QString fmt(double value)
{
    // Rounded as a double and printed in plain digits, so no sum is too large to write.
    const double r = std::round(std::fabs(value));
    const QString digits = fmtNum(r);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return (value < 0 && r != 0 ? QStringLiteral("-") : QString()) + out;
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
