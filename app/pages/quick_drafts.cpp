#include "pages/quick_drafts.h"

#include "core/answer_limits.h"
#include "core/clock.h"
#include "core/json.h"
#include "journal/model.h"
#include "journal/settings.h"
#include "journal/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <set>

namespace ovrin {

namespace {

// Per file, the drafts its last write could not take: they are what the
// file should hold, for every page alike, until a write gets through.
std::map<QString, Json> &unwritten()
{
    static std::map<QString, Json> kept;
    return kept;
}

bool tooBig(const QString &path)
{
    if (QFileInfo(path).size() <= limits::draftsFileBytes)
        return false;
    static std::set<QString> told;
    if (told.insert(path).second)
        qWarning("drafts: %s is larger than %lld bytes and is left unread", qPrintable(path),
                 static_cast<long long>(limits::draftsFileBytes));
    return true;
}

Json readAll(const QString &path)
{
    if (const auto kept = unwritten().find(path); kept != unwritten().end())
        return kept->second;
    if (tooBig(path))
        return Json::object();
    const std::optional<QByteArray> bytes = readFile(path);
    if (!bytes)
        return Json::object();
    std::optional<Json> j = parseJson(*bytes);
    return j && j->is_object() ? std::move(*j) : Json::object();
}

} // namespace

QuickDrafts::QuickDrafts(Settings &s, QString p, Clock &c) : settings(s), page(std::move(p)), clock(c)
{
    if (!settings.path.isEmpty())
        path = QFileInfo(settings.path).absoluteDir().filePath(QStringLiteral("drafts.json"));
    timer = clock.timer([this] { flush(); });
}

QuickDrafts::QuickDrafts(Settings &s, QString p) : QuickDrafts(s, std::move(p), Clock::system()) {}

QuickDrafts::~QuickDrafts()
{
    flush();
}

namespace {

std::optional<Json> draftValue(const std::optional<QString> &text)
{
    return text ? std::optional<Json>(toJson(*text)) : std::nullopt;
}

std::optional<QString> draftText(const std::optional<Json> &value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    return jsonString(*value);
}

// A day's drafts are kept under its date; an invalid date keeps none.
QString daySlot(const QDate &date)
{
    return date.isValid() ? isoDate(date) : QString();
}

} // namespace

void QuickDrafts::typed(const QDate &date, const std::optional<QString> &text)
{
    typedAt(daySlot(date), draftValue(text));
}

void QuickDrafts::typedValue(const QDate &date, const std::optional<Json> &value)
{
    typedAt(daySlot(date), value);
}

void QuickDrafts::typed(const QString &slot, const std::optional<QString> &text)
{
    typedAt(slot, draftValue(text));
}

void QuickDrafts::typedAt(const QString &slot, const std::optional<Json> &text)
{
    if (waiting && waiting->first != slot)
        flush();
    waiting = {slot, text};
    const qint64 now = clock.nowMs();
    if (!writeBy)
        writeBy = now + Store::kLongestWaitMs;
    timer->start(std::clamp<qint64>(*writeBy - now, 0, Store::kSaveMs));
}

void QuickDrafts::flush()
{
    if (!waiting)
        return;
    const auto [slot, text] = *waiting;
    putAt(slot, text);
}

std::optional<QString> QuickDrafts::get(const QDate &date) const
{
    return draftText(valueAt(daySlot(date)));
}

std::optional<QString> QuickDrafts::get(const QString &slot) const
{
    return draftText(valueAt(slot));
}

std::optional<Json> QuickDrafts::value(const QDate &date) const
{
    return valueAt(daySlot(date));
}

std::optional<Json> QuickDrafts::valueAt(const QString &slot) const
{
    if (waiting && waiting->first == slot)
        return waiting->second;
    if (path.isEmpty() || slot.isEmpty())
        return std::nullopt;
    const Json all = readAll(path);
    const auto kind = all.find(page.toStdString());
    if (kind == all.end() || !kind->is_object())
        return std::nullopt;
    const auto text = kind->find(slot.toStdString());
    if (text == kind->end())
        return std::nullopt;
    return *text;
}

void QuickDrafts::put(const QDate &date, const std::optional<QString> &text)
{
    putAt(daySlot(date), draftValue(text));
}

void QuickDrafts::putValue(const QDate &date, const std::optional<Json> &value)
{
    putAt(daySlot(date), value);
}

void QuickDrafts::put(const QString &slot, const std::optional<QString> &text)
{
    putAt(slot, draftValue(text));
}

void QuickDrafts::putAt(const QString &slot, const std::optional<Json> &text)
{
    if (waiting && waiting->first == slot) {
        // What was typed is superseded by what is put.
        waiting.reset();
        writeBy.reset();
        timer->stop();
    }
    if (path.isEmpty() || slot.isEmpty())
        return;
    if (!text && !unwritten().count(path) && !QFileInfo::exists(path))
        return;
    Json all = readAll(path);
    Json &kind = all[page.toStdString()];
    if (!kind.is_object())
        kind = Json::object();
    const std::string day = slot.toStdString();
    if (text) {
        if (kind.contains(day) && kind[day] == *text)
            return;
        kind[day] = *text;
    } else {
        if (!kind.contains(day))
            return;
        kind.erase(day);
        if (kind.empty())
            all.erase(page.toStdString());
    }
    // A file too large to read is the user's to look at, not to be replaced
    // by what little this run knows; nor is one written that would be too
    // large to read back.
    const QByteArray bytes = dumpJson(all, 2);
    QString error;
    std::optional<FileFailure> failed;
    if (tooBig(path) || bytes.size() > limits::draftsFileBytes)
        failed = FileFailure{FileFailure::Kind::tooBig, QDir::toNativeSeparators(path), {}};
    else if (!writeFileAtomic(path, bytes, &error)) {
        failed = FileFailure::of(path, error);
        qWarning("drafts: could not write %s: %s", qPrintable(path), qPrintable(error));
    }
    if (failed)
        unwritten()[path] = std::move(all);
    else
        unwritten().erase(path);
    settings.setDraftsFailure(std::move(failed));
}

} // namespace ovrin
