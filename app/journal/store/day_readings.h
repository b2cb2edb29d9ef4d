#pragma once

#include "journal/grammar/food.h"
#include "journal/grammar/training.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace ovrin {

// What the grammars read in each day's training and food text, kept per text: the
// pages read a day again on every build, and a long day takes far longer to read than
// to compare, so a day is read once per change of its text however often it is asked
// for. A text of kAsideChars or more is read on a thread of its own: until it is read
// its reading is none, and `arrived` runs once it is in. Used on one thread, the one
// that made it, whose event loop takes in what the other threads read.
class DayReadings
{
public:
    // About 15 ms of reading on the UI thread: shorter texts are read at once.
    static constexpr qsizetype kAsideChars = 64 * 1024;
    // More than the week cache's days, so that a page walking its weeks again reads
    // nothing again; the days read longest ago give way beyond it.
    static constexpr qsizetype kKeptDays = 640;

    explicit DayReadings(std::function<void()> arrived);
    // Waits for the texts still being read.
    ~DayReadings();
    DayReadings(const DayReadings &) = delete;
    DayReadings &operator=(const DayReadings &) = delete;

    std::shared_ptr<const Session> training(const QDate &date, const QString &text);
    std::shared_ptr<const FoodDay> food(const QDate &date, const QString &text);
    // The reading of the day's food if it is of `text` and in already; none otherwise
    // (nothing is started).
    std::shared_ptr<const FoodDay> foodIfRead(const QDate &date, const QString &text) const;
    // Whether the text is long enough to be read aside.
    static bool aside(const QString &text) { return text.size() >= kAsideChars; }

    // Waits until the texts being read are read and takes them in, as the event loop
    // would (tests, and whoever must have the readings now).
    void finish();
    // Texts being read on other threads.
    int reading() const;

private:
    template<typename Parsed>
    struct Kept
    {
        QString text;                         // the text the reading is of, or is wanted of
        std::shared_ptr<const Parsed> parsed; // none while `text` is being read
        bool busy = false;                    // a thread reads the day (this text or an older one)
        quint64 used = 0;
    };
    template<typename Parsed>
    std::shared_ptr<const Parsed> read(QHash<QDate, Kept<Parsed>> &kept, const QDate &date, const QString &text,
                                       Parsed (*parse)(const QString &));
    template<typename Parsed>
    void start(QHash<QDate, Kept<Parsed>> &kept, const QDate &date, Kept<Parsed> &entry, Parsed (*parse)(const QString &));
    template<typename Parsed>
    void took(QHash<QDate, Kept<Parsed>> &kept, const QDate &date, const QString &text,
              std::shared_ptr<const Parsed> parsed, Parsed (*parse)(const QString &));
    template<typename Parsed>
    void forgetOldest(QHash<QDate, Kept<Parsed>> &kept);

    // Threads still reading; the readings wait for them before they go.
    struct Threads
    {
        std::mutex lock;
        std::condition_variable idle;
        int running = 0;
    };

    std::function<void()> onArrived;
    QHash<QDate, Kept<Session>> sessions;
    QHash<QDate, Kept<FoodDay>> foods;
    quint64 uses = 0;
    std::shared_ptr<Threads> threads = std::make_shared<Threads>();
    // Takes in, on this thread, what the others read; gone (with what it was still
    // sent) before the readings are.
    std::unique_ptr<QObject> inbox;
};

} // namespace ovrin
