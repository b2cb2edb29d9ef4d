#include "pages/quick_drafts.h"

#include "core/json.h"
#include "journal/model.h"
#include "journal/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ovrin {

namespace {

Json readAll(const QString &path)
{
    const std::optional<QByteArray> bytes = readFile(path);
    if (!bytes)
        return Json::object();
    std::optional<Json> j = parseJson(*bytes);
    return j && j->is_object() ? std::move(*j) : Json::object();
}

} // namespace

QuickDrafts::QuickDrafts(const Settings &settings, QString p) : page(std::move(p))
{
    if (!settings.path.isEmpty())
        path = QFileInfo(settings.path).absoluteDir().filePath(QStringLiteral("drafts.json"));
}

std::optional<QString> QuickDrafts::get(const QDate &date) const
{
    if (path.isEmpty() || !date.isValid())
        return std::nullopt;
    const Json all = readAll(path);
    const auto kind = all.find(page.toStdString());
    if (kind == all.end() || !kind->is_object())
        return std::nullopt;
    const auto text = kind->find(isoDate(date).toStdString());
    if (text == kind->end() || !text->is_string())
        return std::nullopt;
    return jsonString(*text);
}

void QuickDrafts::put(const QDate &date, const std::optional<QString> &text) const
{
    if (path.isEmpty() || !date.isValid())
        return;
    if (!text && !QFileInfo::exists(path))
        return;
    Json all = readAll(path);
    Json &kind = all[page.toStdString()];
    if (!kind.is_object())
        kind = Json::object();
    const std::string day = isoDate(date).toStdString();
    if (text) {
        if (kind.contains(day) && kind[day] == toJson(*text))
            return;
        kind[day] = toJson(*text);
    } else {
        if (!kind.contains(day))
            return;
        kind.erase(day);
        if (kind.empty())
            all.erase(page.toStdString());
    }
    QString error;
    if (!writeFileAtomic(path, dumpJson(all, 2), &error))
        qWarning("drafts: could not write %s: %s", qPrintable(path), qPrintable(error));
}

} // namespace ovrin
