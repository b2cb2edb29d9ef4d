#include "day_readings.h"

#include "core/text.h"

#include <QCoreApplication>
#include <QtDebug>
#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace ovrin {

DayReadings::DayReadings(std::function<void()> arrived) : onArrived(std::move(arrived)), inbox(new QObject) {}

DayReadings::~DayReadings()
{
    std::unique_lock<std::mutex> held(threads->lock);
    threads->idle.wait(held, [&] { return threads->running == 0; });
}

std::shared_ptr<const Session> DayReadings::training(const QDate &date, const QString &text)
{
    return read(sessions, date, text, &parseTraining);
}

std::shared_ptr<const FoodDay> DayReadings::food(const QDate &date, const QString &text)
{
    return read(foods, date, text, &parseFood);
}

template<typename Parsed>
std::shared_ptr<const Parsed> DayReadings::read(QHash<QDate, Kept<Parsed>> &kept, const QDate &date,
                                                const QString &text, Parsed (*parse)(const QString &))
{
    // Most days have no training or food at all: they share one reading of nothing.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return isTrimSpace(c); })) {
        static const std::shared_ptr<const Parsed> nothing = std::make_shared<const Parsed>(parse(QString()));
        return nothing;
    }
    ++uses;
    auto it = kept.find(date);
    if (it != kept.end() && it->text == text) {
        it->used = uses;
        return it->parsed;
    }
    if (it == kept.end()) {
        if (kept.size() >= kKeptDays)
            forgetOldest(kept);
        it = kept.insert(date, {});
    }
    it->text = text;
    it->used = uses;
    if (!aside(text)) {
        it->parsed = std::make_shared<const Parsed>(parse(text));
        return it->parsed;
    }
    it->parsed.reset();
    // One thread per day at a time: a text that changes while one is read is read
    // once that one is in.
    if (!it->busy)
        start(kept, date, *it, parse);
    return it->parsed;
}

std::shared_ptr<const FoodDay> DayReadings::foodIfRead(const QDate &date, const QString &text) const
{
    const auto it = foods.constFind(date);
    return it != foods.cend() && it->text == text ? it->parsed : nullptr;
}

template<typename Parsed>
void DayReadings::start(QHash<QDate, Kept<Parsed>> &kept, const QDate &date, Kept<Parsed> &entry,
                        Parsed (*parse)(const QString &))
{
    entry.busy = true;
    {
        const std::lock_guard<std::mutex> held(threads->lock);
        ++threads->running;
    }
    // The inbox outlives every thread (the destructor waits for them), and what it
    // was sent goes with it.
    auto job = [this, &kept, date, text = entry.text, parse, box = inbox.get(), running = threads] {
        auto parsed = std::make_shared<const Parsed>(parse(text));
        QMetaObject::invokeMethod(
            box, [this, &kept, date, text, parsed, parse] { took(kept, date, text, parsed, parse); },
            Qt::QueuedConnection);
        {
            const std::lock_guard<std::mutex> held(running->lock);
            --running->running;
        }
        running->idle.notify_all();
    };
    try {
        std::thread(std::move(job)).detach();
    } catch (const std::system_error &e) {
        qWarning().noquote() << "day readings: no thread to read a long day on:" << e.what();
        {
            const std::lock_guard<std::mutex> held(threads->lock);
            --threads->running;
        }
        entry.busy = false;
        entry.parsed = std::make_shared<const Parsed>(parse(entry.text));
    }
}

template<typename Parsed>
void DayReadings::took(QHash<QDate, Kept<Parsed>> &kept, const QDate &date, const QString &text,
                       std::shared_ptr<const Parsed> parsed, Parsed (*parse)(const QString &))
{
    const auto it = kept.find(date);
    if (it == kept.end())
        return; // forgotten meanwhile
    it->busy = false;
    if (it->text != text) {
        // The day changed while this was read: the text it holds now is read next.
        if (!it->parsed)
            start(kept, date, *it, parse);
        return;
    }
    it->parsed = std::move(parsed);
    if (onArrived)
        onArrived();
}

template<typename Parsed>
void DayReadings::forgetOldest(QHash<QDate, Kept<Parsed>> &kept)
{
    // A quarter at a time, so that the sort is paid once per many new days.
    std::vector<quint64> used;
    used.reserve(size_t(kept.size()));
    for (const Kept<Parsed> &k : std::as_const(kept))
        used.push_back(k.used);
    const auto cut = used.begin() + qsizetype(used.size()) / 4;
    std::nth_element(used.begin(), cut, used.end());
    const quint64 oldest = *cut;
    kept.removeIf([oldest](const auto &k) { return k.value().used < oldest; });
}

void DayReadings::finish()
{
    // A text taken in may start the reading of a newer one.
    for (;;) {
        {
            std::unique_lock<std::mutex> held(threads->lock);
            threads->idle.wait(held, [&] { return threads->running == 0; });
        }
        QCoreApplication::sendPostedEvents(inbox.get(), QEvent::MetaCall);
        const std::lock_guard<std::mutex> held(threads->lock);
        if (threads->running == 0)
            return;
    }
}

int DayReadings::reading() const
{
    const std::lock_guard<std::mutex> held(threads->lock);
    return threads->running;
}

} // namespace ovrin
