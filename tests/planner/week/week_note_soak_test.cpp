// Two computers of one account type words into one week note at the same time,
// each at the note's start and end, through the fake service in memory, while now
// one and now the other is cut off for a while. Once they are back and settled,
// both hold the same note: every word typed once and whole, and no mark.

#include "journal/sync_testing.h"
#include "kit/text/field_history.h"
#include "planner/week/week_model.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <random>

using namespace ovrin;
using namespace ovrin::test;

namespace {

const QDate kSoakDay(2025, 1, 8);
constexpr int kSoakWordsEach = 30;
constexpr int kSoakOutages = 4;

// The week's note open on one computer: its text and caret, written through the
// note's binding as the page's field is, and shown anew on each change of the journal.
class OpenNote
{
public:
    OpenNote(Device &d, const WeekId &id, QChar name) : device(d), note(d.store, id), name(name)
    {
        text = note.text();
        QObject::connect(&d.store, &Notifier::changed, &d.store, [this] { take(note.refreshed(text, false, caret)); });
    }

    bool typing() const { return !left.isEmpty(); }

    // One key: the first of a new word goes to the note's start or its end.
    void key(bool atStart, int number)
    {
        if (left.isEmpty()) {
            const QString word = QStringLiteral("%1n%2").arg(name).arg(number, 3, 10, QLatin1Char('0'));
            words << word;
            caret = atStart ? 0 : int(text.size());
            left = atStart ? word + u' ' : u' ' + word;
        }
        text.insert(caret, left.front());
        left.remove(0, 1);
        ++caret;
        take(note.edited(text, false, caret));
    }

    QString text;
    QStringList words;

private:
    void take(const std::optional<WeekNote::Shown> &shown)
    {
        if (!shown)
            return;
        caret = placeAfter(shown->changes, caret);
        text = shown->text;
    }

    Device &device;
    WeekNote note;
    QChar name;
    int caret = 0;
    QString left; // what is still to be typed of the word under way
};

class WeekNoteSoak : public TwoDeviceSync
{
protected:
    WeekNoteSoak() : TwoDeviceSync(QDateTime(kSoakDay, QTime(10, 0))) {}

    QString stored(Device &d)
    {
        return d.store.db().row(QStringLiteral("notes"), week.toString()).value_or(DbRow{}).value("text").toString();
    }
    bool clean(Device &d)
    {
        return d.store.db().row(QStringLiteral("notes"), week.toString()).value_or(DbRow{}).value("dirty") == 0;
    }

    // With `lostAnswers`, each outage begins with a push of the note that the service
    // writes and whose answer never arrives, so that the computer cannot tell whether
    // its words are on the service while the other goes on from them.
    void soak(unsigned seed, bool lostAnswers);
};

void WeekNoteSoak::soak(unsigned seed, bool lostAnswers)
{
    std::mt19937 rng(seed);
    const auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    a.store.week(week).text = QStringLiteral("Base1 Base2");
    a.store.typed(week);
    a.store.save();
    clock.advance(Sync::kSoonMs);
    ASSERT_TRUE(waitFor([&] { return stored(b) == QStringLiteral("Base1 Base2") && settled(); }));
    clock.advance(Store::kSettleMs);

    OpenNote desk(a, week, u'A');
    OpenNote laptop(b, week, u'B');
    std::array<OpenNote *, 2> notes{&desk, &laptop};
    const std::array<QByteArray, 2> tokens{"Bearer " + a.storedToken().value_or(QString()).toUtf8(),
                                           "Bearer " + b.storedToken().value_or(QString()).toUtf8()};

    // Each outage cuts one computer off the service for 9 to 17 s, from a moment of the soak on.
    struct Outage
    {
        qint64 from, until;
        size_t who;
        bool begun = false;
    };
    std::vector<Outage> outages;
    const qint64 start = clock.nowMs();
    for (int i = 0; i < kSoakOutages; ++i) {
        const qint64 from = start + 20'000 + i * 60'000 + pick(30'000);
        outages.push_back({from, from + 9'000 + pick(8'001), size_t(pick(2))});
    }
    int lost = 0;
    service->fake()->faults = [&](const ServiceRequest &r) {
        const qint64 now = clock.nowMs();
        for (Outage &o : outages) {
            if (now < o.from || now >= o.until || r.authorization != tokens[o.who])
                continue;
            if (lostAnswers && !o.begun) {
                if (r.method != "POST" || !r.body.contains("\"notes\""))
                    return FakeService::Fault::none;
                o.begun = true;
                o.until = now + (o.until - o.from);
                ++lost;
                return FakeService::Fault::lost;
            }
            return FakeService::Fault::drop;
        }
        return FakeService::Fault::none;
    };

    int number = 0;
    std::array<int, 2> begun{0, 0};
    while (begun[0] < kSoakWordsEach || begun[1] < kSoakWordsEach || desk.typing() || laptop.typing()) {
        const size_t who = size_t(pick(2));
        OpenNote &n = *notes[who];
        if (n.typing() || begun[who] < kSoakWordsEach) {
            if (!n.typing())
                ++begun[who];
            n.key(pick(2) == 0, ++number);
        }
        // A key every so often, now and then a pause; the service's answers come meanwhile.
        clock.advance(pick(10) == 0 ? 1000 + pick(3000) : 100 + pick(600));
        pumpFor(pick(4) == 0 ? 15 : 1);
    }
    EXPECT_EQ(lost > 0, lostAnswers);

    service->fake()->faults = nullptr;
    const auto agreed = [&] {
        const QString note = stored(a);
        return settled() && clean(a) && clean(b) && stored(b) == note && desk.text.trimmed() == note
               && laptop.text.trimmed() == note;
    };
    for (int round = 0; round < 20 && !agreed(); ++round) {
        clock.advance(Store::kSettleMs);
        a.runNow();
        b.runNow();
        pumpFor(20);
    }
    ASSERT_TRUE(agreed()) << stored(a).toStdString() << "\n / " << stored(b).toStdString() << "\n / "
                          << desk.text.toStdString() << "\n / " << laptop.text.toStdString();

    const QString note = stored(a);
    QStringList held = note.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QStringList typed = desk.words + laptop.words + QStringList{QStringLiteral("Base1"), QStringLiteral("Base2")};
    held.sort();
    typed.sort();
    EXPECT_EQ(held, typed) << note.toStdString();
    EXPECT_FALSE(note.contains(u'[')) << note.toStdString();
}

TEST_F(WeekNoteSoak, WordsTypedAtOnceOnTwoComputersAreEachKeptOnceWholeAndUnmarked)
{
    soak(90, false);
}

class WeekNoteLostAnswerSoak : public WeekNoteSoak, public ::testing::WithParamInterface<unsigned>
{
};

TEST_P(WeekNoteLostAnswerSoak, WordsAreKeptOnceWholeAndUnmarkedWhenAnOutageLosesTheAnswerToAWrittenPush)
{
    soak(GetParam(), true);
}

// Seeds on which, without a merge against the version sent, words came doubled or split.
INSTANTIATE_TEST_SUITE_P(Seeds, WeekNoteLostAnswerSoak, ::testing::Values(5u, 6u, 9u, 11u, 12u));

} // namespace
