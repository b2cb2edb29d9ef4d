/*
 * Tests sort keys, clock stamps and ulids, then FreshKeys, which gives keys to rows as a device
 * saves them. SameDay replays scripted steps of several devices typing outline rows into one day.
 * Each save resorts the device's view with a meeting callback, and each sync merges all rows by id
 * and orders them by (key, id). faults then checks parents, save blocks and each device's own
 * order. Further tests bound key length over long typing, match a KeyPlan against resort, and
 * check a KeyRun's last key.
 */
#include "journal/rows/ids.h"

#include "core/regex.h"

#include <QHash>
#include <QMap>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <tuple>

using namespace ovrin;

namespace {
// Null becomes nullopt: a row with no key yet.
std::optional<QString> k(const char *s)
{
    return s ? std::optional<QString>(QString::fromLatin1(s)) : std::nullopt;
}
} // namespace

TEST(SortKeys, KeyBetween)
{
    struct Case { const char *a; const char *b; const char *out; } cases[] = {
        {"", nullptr, "V"}, {"V", nullptr, "l"}, {"", "V", "G"}, {"V", "W", "VV"}, {"a", "a1", "a0V"}, {"z", nullptr, "zV"}};
    // An open gap gives V, the gap after V gives l, and the gap before V gives G. Between the
    // neighbours V and W, and after z, a digit is added.
    for (auto c : cases)
        EXPECT_EQ(keyBetween(QString::fromLatin1(c.a), k(c.b)), QString::fromLatin1(c.out)) << c.a;
    EXPECT_EQ(keysBetween(QString(), std::nullopt, 3), (QList<QString>{"G", "V", "l"}));
    EXPECT_EQ(keysBetween(QString(), std::nullopt, 5), (QList<QString>{"8", "G", "V", "d", "l"}));
}

TEST(SortKeys, KeyBetweenRejectsBadArguments)
{
    try {
        keyBetween(QStringLiteral("b"), QStringLiteral("a"));
        FAIL();
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "b is not before a");
    }
    // 'a0' throws as a lower bound even with no upper bound.
    EXPECT_THROW(keyBetween(QStringLiteral("a0"), std::nullopt), std::invalid_argument);
}

TEST(SortKeys, ResortKeepsLongestRun)
{
    struct Case { std::vector<const char *> in; QList<QString> out; } cases[] = {
        {{nullptr, nullptr, nullptr}, {"G", "V", "l"}},
        {{"a", "c", "b", "d"}, {"a", "aV", "b", "d"}},
        {{"l", "V"}, {"G", "V"}},
        {{"V", "V"}, {"G", "V"}},
        // Keys with characters outside the 62 digits (pulled from elsewhere) are replaced.
        {{"~", nullptr, nullptr}, {"G", "V", "l"}},
        {{nullptr, nullptr, nullptr, "-"}, {"8", "G", "V", "l"}},
        {{"V", "V-", nullptr}, {"V", "d", "l"}},
    };
    for (auto &c : cases) {
        QList<std::optional<QString>> keys;
        for (auto *s : c.in)
            keys << k(s);
        // resort keeps the longest rising run of usable keys and replaces the rest. In a, c, b, d
        // the run a, b, d stays and c becomes aV, between a and b; of two V keys only the second
        // is kept.
        EXPECT_EQ(resort(keys), c.out);
    }
    const auto out = resort({k("a0"), k("b")});
    EXPECT_NE(out[0], QStringLiteral("a0"));
    EXPECT_LT(out[0], out[1]);
}

TEST(Hlc, StampsCountWithinAMillisecondAndFollowReceivedStamps)
{
    qint64 now = 1700000000000;
    Hlc clock(QStringLiteral("abcdefghjk"), [&] { return now; });
    const QString a = clock.next(), b = clock.next();
    EXPECT_TRUE(Hlc::wellFormed(a)) << a.toStdString();
    EXPECT_EQ(Hlc::parse(a).counter, 0);
    EXPECT_EQ(Hlc::parse(b).counter, 1);
    now -= 1000; // wall clock goes backwards
    // Stamps keep the highest millisecond seen, so a wall clock that falls back does not move them
    // back.
    EXPECT_EQ(Hlc::parse(clock.next()).millis, 1700000000000);

    clock.receive(Hlc::format(now + 3600000, 5, QStringLiteral("zzzzzzzzzz")));
    const auto p = Hlc::parse(clock.next());
    // The received stamp is ahead, so the next local stamp takes its millisecond and its counter
    // plus one.
    EXPECT_EQ(p.millis, now + 3600000);
    EXPECT_EQ(p.counter, 6);
}

TEST(Hlc, CounterNeverOutgrowsFourDigits)
{
    Hlc clock(QStringLiteral("abcdefghjk"), [] { return qint64(1000); });
    QString last = clock.next();
    // 10050 stamps at one fixed millisecond go past any four-digit counter, yet each must still
    // sort after the one before and stay well-formed.
    for (int i = 0; i < 10050; ++i) {
        const QString s = clock.next();
        ASSERT_GT(s, last);
        ASSERT_TRUE(Hlc::wellFormed(s)) << s.toStdString();
        last = s;
    }
}

TEST(Hlc, Parse)
{
    EXPECT_EQ(Hlc::parse(QStringLiteral("123")).millis, 123);
    EXPECT_EQ(Hlc::parse(QStringLiteral("123")).counter, 0);
    EXPECT_EQ(Hlc::parse(QStringLiteral("abc")).millis, 0);
}

TEST(Ulid, Form)
{
    // 26 characters of Crockford's base32, which leaves out I, L, O and U.
    static const Regex re(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{26}$"));
    const QString a = ulid();
    EXPECT_TRUE(re.test(a)) << a.toStdString();
    EXPECT_NE(a, ulid());
}

namespace {

// Devices adding rows to one day before they sync, as their Stores would: each
// save runs the device's rows through FreshKeys::resort; a sync gives every
// device all rows, ordered by (sort, id) as the journal reads them.
class SameDay
{
public:
    // One journal row as a device holds it. key stays empty until the author's first resort. id is
    // built from the device letter and a counter shared by all devices, so every row is distinct.
    struct Row
    {
        QString key, id, text, parent; // parent: as its author saw it when typing
        int depth = 0;
        char author = 0;
        // Number of the author's save that made the row, so faults can check that each save stays
        // one block.
        int save = 0;
    };
    // A step: a device types rows (texts split at "|") after the row `after`
    // ("" for the end of the day), in one save; '=' syncs all; a lower-case
    // letter restarts that device.
    struct Step
    {
        char device;
        const char *texts = "";
        int depth = 0;
        const char *after = "";
    };

    // Every device's FreshKeys draws from this one generator, so the seed alone decides the keys
    // of a run.
    explicit SameDay(unsigned seed) : rng(seed) {}

    void run(const QList<Step> &steps)
    {
        for (const Step &s : steps) {
            if (s.device == '=')
                sync();
            else if (s.device >= 'a' && s.device <= 'z')
                device(char(s.device - 'a' + 'A')).keys = fresh();
            else
                type(device(s.device), s);
        }
        // A final sync so faults sees every device's rows in the merged day.
        sync();
    }

    // What is wrong with the merged day; empty when nothing is.
    std::string faults(bool devicesTogether) const
    {
        // Order faults found at each sync come first. Then each row's parent in the merged order
        // is checked against the parent its author saw while typing.
        const QList<Row> &day = merged;
        std::string out = orderFaults;
        for (qsizetype i = 0; i < day.size(); ++i) {
            if (parentAt(day, i) != day[i].parent)
                out += day[i].text.toStdString() + " sits under " + parentAt(day, i).toStdString() + "\n";
        }
        // A save's rows stay one block, and so does all a device typed, where asked.
        QHash<QString, qsizetype> first, last, count;
        for (qsizetype i = 0; i < day.size(); ++i) {
            // Each row counts toward its save group, such as A/2, and, when devicesTogether is
            // set, toward its device group A; an empty group name is skipped.
            for (const QString &group : {QStringLiteral("%1/%2").arg(day[i].author).arg(day[i].save),
                                         devicesTogether ? QString(QChar(day[i].author)) : QString()}) {
                if (group.isEmpty())
                    continue;
                if (!first.contains(group))
                    first[group] = i;
                last[group] = i;
                ++count[group];
            }
        }
        // A group is one block when its first and last positions span exactly its count. Rows at
        // 3, 4, 5 pass; rows at 3, 5, 6 span 4 places for 3 rows and fail.
        for (auto it = count.cbegin(); it != count.cend(); ++it)
            if (last[it.key()] - first[it.key()] + 1 != it.value())
                out += "not together: " + it.key().toStdString() + "\n";
        // On any fault the whole day is listed: each row's key, then its text indented two spaces
        // per depth.
        if (!out.empty()) {
            for (const Row &r : day)
                out += "  " + r.key.toStdString() + " " + std::string(size_t(r.depth) * 2, ' ') + r.text.toStdString()
                       + "\n";
        }
        return out;
    }

private:
    // A device's key maker, its current view of the day, and how many saves it has made.
    struct Device
    {
        FreshKeys keys;
        QList<Row> rows;
        int saves = 0;
    };

    // A key maker drawing from the shared generator. A lower-case step swaps in a new one, so a
    // restarted device keeps its rows but starts with a new FreshKeys.
    FreshKeys fresh()
    {
        return FreshKeys([this] { return quint64(rng()); });
    }

    Device &device(char who)
    {
        // A device seen for the first time starts from the merged day as synced so far, with no
        // saves.
        if (!devices.contains(who)) {
            devices.emplace(who, Device{fresh(), merged, 0});
            authors.append(who);
        }
        return devices.at(who);
    }

    // Text of the nearest earlier row with a smaller depth, or empty at top level. In P(0),
    // P.1(1), P.2(1) the parent of P.2 is P.
    static QString parentAt(const QList<Row> &rows, qsizetype i)
    {
        for (qsizetype k = i - 1; k >= 0; --k)
            if (rows[k].depth < rows[i].depth)
                return rows[k].text;
        return {};
    }

    void type(Device &d, const Step &s)
    {
        // New rows go after the last row whose text equals `after`, or at the end when none
        // matches.
        qsizetype at = d.rows.size();
        for (qsizetype i = 0; i < d.rows.size(); ++i)
            if (d.rows[i].text == QLatin1String(s.after))
                at = i + 1;
        ++d.saves;
        for (const QString &text : QString::fromLatin1(s.texts).split(u'|')) {
            // All texts of one step share its depth and save number. Each records its parent from
            // the device's own view at the moment it is inserted.
            Row r{{}, QStringLiteral("%1%2").arg(s.device).arg(++ids), text, {}, s.depth, s.device, d.saves};
            d.rows.insert(at, r);
            d.rows[at].parent = parentAt(d.rows, at);
            ++at;
        }
        QList<std::optional<QString>> keys;
        QList<int> depths;
        for (const Row &r : d.rows) {
            // New rows go in without a key, for resort to fill.
            keys << (r.key.isEmpty() ? std::nullopt : std::optional<QString>(r.key));
            depths << r.depth;
        }
        // Rows a sync has passed on are known to the other devices.
        QSet<QString> synced;
        for (const Row &r : merged)
            synced.insert(r.id);
        // Walks up from row `at`, itself included, to the nearest row that a sync has passed on or
        // that another device wrote. It passes that row's key and depth, with the lowest depth met
        // on the way. If every row above is this device's own unsynced row, it gives nullopt.
        const auto meeting = [&](qsizetype at) -> std::optional<FreshKeys::Meeting> {
            int lowest = d.rows[at].depth;
            for (qsizetype i = at; i >= 0; --i) {
                lowest = std::min(lowest, d.rows[i].depth);
                if (synced.contains(d.rows[i].id) || d.rows[i].author != s.device)
                    return FreshKeys::Meeting{d.rows[i].key, d.rows[i].depth, lowest};
            }
            return std::nullopt;
        };
        const QList<QString> out = d.keys.resort(keys, depths, meeting);
        for (qsizetype i = 0; i < out.size(); ++i) {
            // A key once given must never change, and every key must pass usableKey; the new keys
            // are then stored on the rows.
            EXPECT_TRUE(d.rows[i].key.isEmpty() || d.rows[i].key == out[i]) << "a stored key moved";
            EXPECT_TRUE(usableKey(out[i])) << out[i].toStdString();
            d.rows[i].key = out[i];
        }
    }

    void sync()
    {
        // Rows are keyed by id, so copies of one row held by several devices collapse into one.
        QMap<QString, Row> all;
        for (const Row &r : merged)
            all.insert(r.id, r);
        for (auto &[who, d] : devices)
            for (const Row &r : d.rows)
                all.insert(r.id, r);
        merged = all.values();
        // This is the order the journal reads: by key, with id breaking ties when two devices gave
        // the same key.
        std::sort(merged.begin(), merged.end(),
                  [](const Row &a, const Row &b) { return std::tie(a.key, a.id) < std::tie(b.key, b.id); });
        // Each device's own rows come back in the order it showed them.
        const auto own = [](const QList<Row> &rows, char who) {
            QStringList out;
            for (const Row &r : rows)
                if (r.author == who)
                    out << r.text;
            return out;
        };
        for (auto &[who, d] : devices) {
            // Compares the texts a device wrote, in the order it showed them, with their order
            // after the merge; any difference is recorded in orderFaults.
            if (own(d.rows, who) != own(merged, who))
                orderFaults +=
                    "order of " + std::string(1, who) + ": " + own(merged, who).join(u' ').toStdString() + "\n";
            d.rows = merged;
        }
    }

    std::mt19937_64 rng;
    std::map<char, Device> devices;
    QList<char> authors;
    std::string orderFaults;
    QList<Row> merged;
    int ids = 0;
};

} // namespace

TEST(FreshKeys, RowsOfDevicesAddingToOneDayStayTogetherAndUnderTheirParents)
{
    using Step = SameDay::Step;
    struct Case
    {
        const char *name;
        QList<Step> steps;
        // Off in cases whose steps put one device's rows between another's on purpose, so there
        // only each save must stay together.
        bool devicesTogether = true;
    } cases[] = {
        {"a parent and its children typed in turn; top-level rows on another device",
         {{'A', "P"}, {'A', "P.1", 1}, {'A', "P.2", 1}, {'B', "T1"}, {'B', "T2"}, {'B', "T3"}}},
        {"whole runs in one save", {{'A', "P"}, {'A', "P.1|P.2", 1}, {'B', "T1|T2|T3"}}},
        {"three devices",
         {{'A', "P"}, {'A', "P.1", 1}, {'A', "P.2", 1}, {'B', "T1"}, {'B', "T2"}, {'C', "Q"}, {'C', "Q.1", 1},
          {'C', "Q.1.1", 2}, {'C', "R"}}},
        {"children typed after a restart",
         {{'A', "P"}, {'a'}, {'A', "P.1", 1}, {'A', "P.2", 1}, {'B', "T1"}, {'B', "T2"}}},
        {"children of a synced parent, top-level rows after it",
         {{'A', "P"}, {'='}, {'A', "P.1", 1}, {'A', "P.2", 1}, {'B', "T1"}, {'B', "T2"}}},
        {"the same after a restart",
         {{'A', "P"}, {'='}, {'a'}, {'A', "P.1", 1}, {'A', "P.2", 1}, {'B', "T1"}, {'B', "T2"}}},
        {"a second child beside a top-level row after the first",
         {{'A', "P"}, {'A', "P.1", 1}, {'='}, {'a'}, {'A', "P.2", 1}, {'B', "T"}},
         false},
        {"a grandchild beside a second child",
         {{'A', "P"}, {'A', "P.1", 1}, {'='}, {'A', "P.1.1", 2}, {'B', "P.2", 1, "P.1"}},
         false},
        {"children of one parent on two devices",
         {{'A', "P"}, {'='}, {'A', "P.a", 1}, {'B', "P.b", 1, "P"}, {'B', "P.b.1", 2, "P.b"}},
         false},
        {"deep rows typed one by one",
         {{'A', "Q"}, {'A', "Q.1", 1}, {'A', "Q.1.1", 2}, {'A', "Q.1.2", 2}, {'A', "Q.1.3", 2}, {'A', "R"}, {'B', "T1"},
          {'B', "T2"}}},
        {"climbing out of a nested list after a restart, beside deeper rows of others",
         {{'A', "Q"}, {'A', "Q.1", 1}, {'A', "Q.1.1", 2}, {'='}, {'a'}, {'A', "R"}, {'B', "Q.1.2", 2, "Q.1.1"},
          {'C', "Q.2", 1, "Q.1.1"}},
         false},
        {"climbing out of a nested list, beside deeper rows of others",
         {{'A', "Q"}, {'A', "Q.1", 1}, {'A', "Q.1.1", 2}, {'='}, {'A', "R"}, {'B', "Q.1.2", 2, "Q.1.1"},
          {'C', "Q.2", 1, "Q.1.1"}},
         false},
        {"a child typed beside the other device's row two levels out",
         {{'A', "Q"}, {'A', "Q.c", 1}, {'A', "Q.g", 2}, {'='}, {'A', "A-after", 0, "Q.g"}, {'B', "B-mid", 1, "Q.g"}},
         false},
        {"the same, after a row typed on beside the synced one",
         {{'A', "Q"}, {'A', "Q.c", 1}, {'A', "Q.g", 2}, {'='}, {'A', "Q.h", 2, "Q.g"}, {'A', "A-after", 0, "Q.h"},
          {'A', "A-after2", 0, "A-after"}, {'B', "B-mid", 1, "Q.g"}},
         false},
        {"the same, the child typed on the device that made the rows",
         {{'A', "Q"}, {'A', "Q.c", 1}, {'A', "Q.g", 2}, {'='}, {'A', "A-mid", 1, "Q.g"}, {'B', "B-after", 0, "Q.g"}},
         false},
        {"rows inserted between two synced rows",
         {{'A', "X"}, {'A', "Y"}, {'='}, {'A', "a1|a2", 0, "X"}, {'B', "b1|b2", 0, "X"}, {'C', "c1", 0, "X"},
          {'C', "c2", 0, "c1"}},
         false},
    };
    for (const Case &c : cases) {
        // Forty seeds per case, since the keys, and so the merged order, depend on the random
        // draws.
        for (unsigned seed = 1; seed <= 40; ++seed) {
            SameDay day(seed);
            day.run(c.steps);
            const std::string wrong = day.faults(c.devicesTogether);
            // The first failing seed stops the case and prints its fault report.
            ASSERT_EQ(wrong, "") << c.name << ", seed " << seed;
        }
    }
}

TEST(FreshKeys, KeysStayShortWhileAPersonTypesRowAfterRow)
{
    // 200 rows, each saved alone: keyBetween alone gets to 40 digits at the end of a day.
    struct Case
    {
        const char *name;
        bool middle;    // each row goes in the middle of the day, else at its end
        int depths;     // rows step through depths 0..depths-1
        bool restarts;  // the program restarts before every row
    } cases[] = {
        {"at the end", false, 1, false},         {"at the end, restarting", false, 1, true},
        {"an outline", false, 3, false},         {"an outline, restarting", false, 3, true},
        {"in the middle", true, 1, false},       {"in the middle, restarting", true, 1, true},
    };
    for (const Case &c : cases) {
        for (unsigned seed = 1; seed <= 10; ++seed) {
            std::mt19937_64 rng(seed);
            // Every FreshKeys, including one rebuilt on a restart, draws from the same seeded
            // generator.
            const auto fresh = [&] { return FreshKeys([&] { return quint64(rng()); }); };
            FreshKeys keys = fresh();
            QList<std::optional<QString>> sorts;
            QList<int> depths;
            for (int i = 0; i < 200; ++i) {
                if (c.restarts)
                    keys = fresh();
                const qsizetype at = c.middle ? sorts.size() / 2 : sorts.size();
                sorts.insert(at, std::nullopt);
                // Depth cycles through 0..depths-1 but climbs at most one level above the row
                // before. With 3 depths at the end of the day, rows go 0, 1, 2, 0, 1, 2.
                depths.insert(at, at == 0 ? 0 : std::min(i % c.depths, depths[at - 1] + 1));
                // Only the new row lacks a key. The returned keys are written back so the next
                // resort keeps them.
                const QList<QString> out = keys.resort(sorts, depths);
                for (qsizetype k = 0; k < out.size(); ++k)
                    sorts[k] = out[k];
            }
            qsizetype longest = 0;
            for (const auto &k : sorts)
                longest = std::max(longest, k->size());
            // After 200 single-row saves, the longest key must stay within 56 characters.
            EXPECT_LE(longest, 56) << c.name << ", seed " << seed;
        }
    }
}

// A long save plans its keys and makes them a slice at a time: the plan gives
// the keys resort() gives, in order, and leaves the same keys to type on from.
TEST(FreshKeys, APlanMakesTheKeysResortGives)
{
    const auto some = [](std::initializer_list<const char *> keys) {
        QList<std::optional<QString>> out;
        for (const char *k : keys)
            out.append(k ? std::optional<QString>(QString::fromLatin1(k)) : std::nullopt);
        return out;
    };
    // 3000 new rows at once; then the same list with kept keys V at 0 and W at 1500, so new rows
    // run both between V and W and after W.
    QList<std::optional<QString>> many(3000, std::nullopt);
    QList<std::optional<QString>> between = many;
    between[0] = QStringLiteral("V");
    between[1500] = QStringLiteral("W");
    const struct
    {
        const char *name;
        QList<std::optional<QString>> keys;
    } cases[] = {
        {"none", {}},
        {"all kept", some({"A", "B", "C"})},
        {"new rows among kept ones", some({nullptr, "B", nullptr, nullptr, "C", nullptr})},
        {"out of order", some({"C", "A", "B", "x0", nullptr, "D"})},
        {"a long paste", many},
        {"long runs between kept rows", between},
    };
    for (const auto &c : cases) {
        for (const bool typedBefore : {false, true}) {
            // Both key makers draw the same seeded numbers, so their outputs can be compared key
            // for key.
            std::mt19937_64 a(7), b(7);
            FreshKeys resorting([&] { return quint64(a()); });
            FreshKeys planning([&] { return quint64(b()); });
            if (typedBefore) {
                // Keys this device gave before, which a run goes on from.
                resorting.resort(some({"V", "W"}));
                planning.resort(some({"V", "W"}));
            }
            const QList<QString> whole = resorting.resort(c.keys);
            KeyPlan plan = planning.plan(c.keys);
            QList<QString> made;
            for (qsizetype i = 0; i < c.keys.size(); ++i)
                made.append(plan.next());
            EXPECT_EQ(made, whole) << c.name;
            if (!whole.isEmpty())
                EXPECT_EQ(planning.gave(whole.last()), resorting.gave(whole.last())) << c.name;
            EXPECT_THROW(plan.next(), std::out_of_range) << c.name;
        }
    }
}

// The last key of a run, made alone, is the one the walk through it ends on.
TEST(SortKeys, KeyRunKnowsItsLastKey)
{
    for (const int n : {1, 2, 3, 7, 64, 1000}) {
        KeyRun run = KeyRun::within(QStringLiteral("Q"), n);
        // A copy is walked so that the original run is still unwalked when asked for its last key.
        KeyRun walked = run;
        QString last;
        while (!walked.atEnd())
            last = walked.next();
        EXPECT_EQ(run.last(), last) << n;
        const QList<QString> keys = keysBetween(QStringLiteral("A"), QStringLiteral("B"), n);
        // A run between A and B must end on the same key that keysBetween gives last for the same
        // count.
        EXPECT_EQ(KeyRun(QStringLiteral("A"), QStringLiteral("B"), n).last(), keys.last()) << n;
    }
}
