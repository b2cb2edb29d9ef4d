#include "pages/quick_drafts.h"

#include "core/answer_limits.h"
#include "core/clock.h"
#include "core/json.h"
#include "journal/rows/model.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace ovrin {

namespace {

// Guards what the worker and the UI thread both know of the files.
std::mutex &draftFilesMutex()
{
    static std::mutex m;
    return m;
}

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
    const std::lock_guard lock(draftFilesMutex());
    if (told.insert(path).second)
        qWarning("drafts: %s is larger than %lld bytes and is left unread", qPrintable(path),
                 static_cast<long long>(limits::draftsFileBytes));
    return true;
}

Json readAll(const QString &path)
{
    {
        const std::lock_guard lock(draftFilesMutex());
        if (const auto kept = unwritten().find(path); kept != unwritten().end())
            return kept->second;
    }
    if (tooBig(path))
        return Json::object();
    const std::optional<QByteArray> bytes = readFile(path);
    if (!bytes)
        return Json::object();
    std::optional<Json> j = parseJson(*bytes);
    return j && j->is_object() ? std::move(*j) : Json::object();
}

std::optional<Json> keptJson(const QuickDrafts::Kept &value)
{
    if (const auto *text = std::get_if<QString>(&value))
        return toJson(*text);
    if (const auto *json = std::get_if<Json>(&value))
        return *json;
    return std::nullopt;
}

struct DraftEdit
{
    QString path;
    std::string page;
    std::string slot;
    QuickDrafts::Kept value;
    QObject *inbox;             // the giver's, alive until the writes are settled
    std::function<void()> told; // run on the inbox's thread once the outcome is known
    // No draft of its own: the drafts a failed write left unwritten are tried again.
    bool retry = false;
};

// Writes every file's drafts on one thread, in the order they were given. A
// batch of drafts given while a write was under way is written as one.
class DraftWriter
{
public:
    static DraftWriter &instance()
    {
        static DraftWriter writer;
        return writer;
    }

    void send(DraftEdit edit)
    {
        const std::lock_guard lock(m);
        queue.push_back(std::move(edit));
        if (!running) {
            running = true;
            pool.start([this] { drain(); });
        }
    }

    void settle()
    {
        std::unique_lock lock(m);
        idle.wait(lock, [this] { return !running; });
    }

    // The outcome of the last write that carried a draft of `inbox`, once.
    std::optional<std::optional<FileFailure>> takeOutcome(QObject *inbox)
    {
        const std::lock_guard lock(m);
        const auto it = outcomes.find(inbox);
        if (it == outcomes.end())
            return std::nullopt;
        std::optional<FileFailure> outcome = std::move(it->second);
        outcomes.erase(it);
        return outcome;
    }

private:
    DraftWriter() { pool.setMaxThreadCount(1); }

    void drain()
    {
        for (;;) {
            std::vector<DraftEdit> batch;
            {
                const std::lock_guard lock(m);
                if (queue.empty()) {
                    running = false;
                    idle.notify_all();
                    return;
                }
                batch.swap(queue);
            }
            std::vector<QString> paths;
            for (const DraftEdit &e : batch)
                if (std::find(paths.begin(), paths.end(), e.path) == paths.end())
                    paths.push_back(e.path);
            for (const QString &path : paths)
                write(path, batch);
        }
    }

    void write(const QString &path, const std::vector<DraftEdit> &batch)
    {
        Json all;
        bool read = false;
        bool changed = false;
        std::vector<const DraftEdit *> givers;
        for (const DraftEdit &e : batch) {
            if (e.path != path)
                continue;
            if (e.retry) {
                {
                    const std::lock_guard lock(draftFilesMutex());
                    if (!unwritten().count(path))
                        continue;
                }
                if (!read) {
                    all = readAll(path);
                    read = true;
                }
                changed = true;
                givers.push_back(&e);
                continue;
            }
            const std::optional<Json> value = keptJson(e.value);
            if (!read) {
                if (!value && !QFileInfo::exists(path)) {
                    const std::lock_guard lock(draftFilesMutex());
                    if (!unwritten().count(path))
                        continue;
                }
                all = readAll(path);
                read = true;
            }
            Json &kind = all[e.page];
            if (!kind.is_object())
                kind = Json::object();
            if (value) {
                if (kind.contains(e.slot) && kind[e.slot] == *value)
                    continue;
                kind[e.slot] = *value;
            } else {
                if (!kind.contains(e.slot)) {
                    if (kind.empty())
                        all.erase(e.page);
                    continue;
                }
                kind.erase(e.slot);
                if (kind.empty())
                    all.erase(e.page);
            }
            changed = true;
            givers.push_back(&e);
        }
        if (!changed)
            return;
        // A file too large to read is the user's to look at, not to be
        // replaced by what little this run knows; nor is one written that
        // would be too large to read back.
        const QByteArray bytes = dumpJson(all, 2);
        QString error;
        std::optional<FileFailure> failed;
        if (tooBig(path) || bytes.size() > limits::draftsFileBytes)
            failed = FileFailure{FileFailure::Kind::tooBig, QDir::toNativeSeparators(path), {}};
        else if (!writeFileAtomic(path, bytes, &error)) {
            failed = FileFailure::of(path, error);
            qWarning("drafts: could not write %s: %s", qPrintable(path), qPrintable(error));
        }
        {
            const std::lock_guard lock(draftFilesMutex());
            if (failed)
                unwritten()[path] = std::move(all);
            else
                unwritten().erase(path);
        }
        std::set<QObject *> told;
        for (const DraftEdit *e : givers) {
            {
                const std::lock_guard lock(m);
                outcomes[e->inbox] = failed;
            }
            if (told.insert(e->inbox).second)
                QMetaObject::invokeMethod(e->inbox, e->told, Qt::QueuedConnection);
        }
    }

    std::mutex m;
    std::condition_variable idle;
    std::vector<DraftEdit> queue;
    bool running = false;
    std::map<QObject *, std::optional<FileFailure>> outcomes;
    // Last, so that it is the first to go and joins a write under way.
    QThreadPool pool;
};

} // namespace

QuickDrafts::QuickDrafts(Settings &s, QString p, Clock &c)
    : settings(s), page(std::move(p)), inbox(std::make_unique<QObject>()), clock(c)
{
    if (!settings.path.isEmpty())
        path = QFileInfo(settings.path).absoluteDir().filePath(QStringLiteral("drafts.json"));
    timer = clock.timer([this] { sendWaiting(); });
    retry = clock.timer([this] { sendKept(); });
}

QuickDrafts::QuickDrafts(Settings &s, QString p) : QuickDrafts(s, std::move(p), Clock::system()) {}

QuickDrafts::~QuickDrafts()
{
    // Also what a quit waits for: the page goes with the window.
    flush();
}

namespace {

QuickDrafts::Kept draftValue(const std::optional<QString> &text)
{
    return text ? QuickDrafts::Kept(*text) : QuickDrafts::Kept();
}

QuickDrafts::Kept draftOfValue(const std::optional<Json> &value)
{
    return value ? QuickDrafts::Kept(*value) : QuickDrafts::Kept();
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
    typedAt(daySlot(date), draftOfValue(value));
}

void QuickDrafts::typed(const QString &slot, const std::optional<QString> &text)
{
    typedAt(slot, draftValue(text));
}

void QuickDrafts::typedAt(const QString &slot, Kept text)
{
    if (waiting && waiting->first != slot)
        sendWaiting();
    waiting = {slot, std::move(text)};
    const qint64 now = clock.nowMs();
    if (!writeBy)
        writeBy = now + Store::kLongestWaitMs;
    timer->start(std::clamp<qint64>(*writeBy - now, 0, Store::kSaveMs));
}

void QuickDrafts::sendWaiting()
{
    if (!waiting)
        return;
    auto [slot, text] = std::move(*waiting);
    putAt(slot, std::move(text));
}

void QuickDrafts::flush()
{
    sendWaiting();
    // Drafts a full disk turned away are tried once more: the room may be
    // back, and at a quit nothing else would take them to the file.
    sendKept();
    settle();
    hearOutcome();
}

void QuickDrafts::sendKept()
{
    bool kept = false;
    if (!path.isEmpty()) {
        const std::lock_guard lock(draftFilesMutex());
        kept = unwritten().count(path) > 0;
    }
    if (kept)
        DraftWriter::instance().send({path, page.toStdString(), {}, {}, inbox.get(), [this] { hearOutcome(); }, true});
}

void QuickDrafts::settle()
{
    DraftWriter::instance().settle();
}

void QuickDrafts::hearOutcome()
{
    std::optional<std::optional<FileFailure>> outcome = DraftWriter::instance().takeOutcome(inbox.get());
    if (!outcome)
        return;
    if (*outcome)
        retry->start(Store::kRetryMs);
    else
        retry->stop();
    settings.setDraftsFailure(std::move(*outcome));
}

std::optional<QString> QuickDrafts::get(const QDate &date) const
{
    return get(daySlot(date));
}

std::optional<QString> QuickDrafts::get(const QString &slot) const
{
    if (waiting && waiting->first == slot) {
        if (const auto *text = std::get_if<QString>(&waiting->second))
            return *text;
    }
    return draftText(valueAt(slot));
}

std::optional<Json> QuickDrafts::value(const QDate &date) const
{
    return valueAt(daySlot(date));
}

std::optional<Json> QuickDrafts::valueAt(const QString &slot) const
{
    if (waiting && waiting->first == slot)
        return keptJson(waiting->second);
    if (path.isEmpty() || slot.isEmpty())
        return std::nullopt;
    settle();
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
    putAt(daySlot(date), draftOfValue(value));
}

void QuickDrafts::put(const QString &slot, const std::optional<QString> &text)
{
    putAt(slot, draftValue(text));
}

void QuickDrafts::putAt(const QString &slot, Kept text)
{
    if (waiting && waiting->first == slot) {
        // What was typed is superseded by what is put.
        waiting.reset();
        writeBy.reset();
        timer->stop();
    }
    if (path.isEmpty() || slot.isEmpty())
        return;
    DraftWriter::instance().send(
        {path, page.toStdString(), slot.toStdString(), std::move(text), inbox.get(), [this] { hearOutcome(); }});
}

} // namespace ovrin
