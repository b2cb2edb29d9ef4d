/*
 * Reads and writes the assistant's change cards as JSON and renders each one as the one-line
 * English text the model reads. fromJson requires only an object with a known kind name and a text
 * verb; every other field is optional and is dropped or defaulted when its type is wrong. toJson
 * always writes kind, verb, title and lines, and writes date, before and detail only when present,
 * so empty optional texts come back absent when read again.
 */
#include "assistant/change.h"

#include "core/json.h"
#include "core/text.h"
#include "journal/rows/model.h"

namespace ovrin {

namespace {

// A present, non-empty text value; anything else reads as absent.
std::optional<QString> nonEmptyText(const Json &object, const char *key)
{
    // A missing key, a non-string value and an empty string all give none, so "" never reaches the
    // card.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    QString s = jsonString(*it);
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

std::optional<QDate> cardDate(const QString &text)
{
    // Accepts a plain ISO date, or a full ISO date-time converted to local time before its day is
    // taken, so the day can differ from the one written in the text.
    QDate d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid()) {
        const QDateTime t = QDateTime::fromString(text, Qt::ISODate);
        if (t.isValid())
            d = t.toLocalTime().date();
    }
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

} // namespace

// The wire names; changeKindNamed inverts this by trying each kind in turn, so the two must list
// the same kinds.
QString changeKindName(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::food:
        return QStringLiteral("food");
    case ChangeKind::todo:
        return QStringLiteral("todo");
    case ChangeKind::note:
        return QStringLiteral("note");
    case ChangeKind::training:
        return QStringLiteral("training");
    }
    return {};
}

std::optional<ChangeKind> changeKindNamed(const QString &name)
{
    for (ChangeKind k : {ChangeKind::food, ChangeKind::todo, ChangeKind::note, ChangeKind::training})
        if (changeKindName(k) == name)
            return k;
    return std::nullopt;
}

std::optional<Change> Change::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto kindIt = value.find("kind");
    if (kindIt == value.end() || !kindIt->is_string())
        return std::nullopt;
    // An unknown kind name rejects the whole card, like a missing or non-string verb below.
    const auto kind = changeKindNamed(jsonString(*kindIt));
    if (!kind)
        return std::nullopt;
    const auto verbIt = value.find("verb");
    if (verbIt == value.end() || !verbIt->is_string())
        return std::nullopt;

    Change c;
    c.kind = *kind;
    c.verb = jsonString(*verbIt);
    c.title = nonEmptyText(value, "title").value_or(QString());
    // An unreadable date leaves the card undated instead of rejecting it.
    if (const auto d = nonEmptyText(value, "date"))
        c.date = cardDate(*d);
    const auto linesIt = value.find("lines");
    if (linesIt != value.end() && linesIt->is_array())
        for (const Json &line : *linesIt)
            c.lines << (line.is_string() ? jsonString(line) : QString::fromStdString(line.dump()));
    c.before = nonEmptyText(value, "before");
    c.detail = nonEmptyText(value, "detail");
    return c;
}

Json Change::toJson() const
{
    Json j = Json::object();
    j["kind"] = toStd(changeKindName(kind));
    j["verb"] = toStd(verb);
    j["title"] = toStd(title);
    if (date)
        j["date"] = toStd(isoDate(*date));
    Json list = Json::array();
    for (const QString &line : lines)
        list.push_back(toStd(line));
    j["lines"] = std::move(list);
    if (before)
        j["before"] = toStd(*before);
    if (detail)
        j["detail"] = toStd(*detail);
    return j;
}

QString Change::text() const
{
    QStringList pieces{verb + u' ' + (title.isEmpty() ? changeKindName(kind) : title)};
    if (date)
        pieces << isoDate(*date);
    if (before)
        pieces << *before + QStringLiteral(" \u2192");
    pieces << lines;
    if (detail)
        pieces << *detail;
    return pieces.join(u' ');
}

QString changeTexts(const QList<Change> &changes)
{
    QStringList texts;
    for (const Change &c : changes)
        texts << c.text();
    return texts.join(QStringLiteral("; "));
}

} // namespace ovrin
