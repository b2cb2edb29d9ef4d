#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ovrin {

// A new ULID: 10 time digits, 16 secure random digits, Crockford base 32.
QString ulid();

// Fractional sort keys over base 62. `a` "" is the lower end; `b` none is the upper end.
// Fails with std::invalid_argument on keys that resort() never passes.
QString keyBetween(const QString &a, const std::optional<QString> &b);
QList<QString> keysBetween(const QString &a, const std::optional<QString> &b, int n);
// The keys of keysBetween(a, b, n), one at a time and in order, holding only a
// few of them at once: for runs of rows too many to keep all their keys.
class KeyRun
{
public:
    KeyRun(const QString &a, const std::optional<QString> &b, int n);
    // The keys region + keysBetween("", none, n), for a run spread in a region.
    static KeyRun within(QString region, int n);
    bool atEnd() const { return todo.empty(); }
    QString next();
    // The run's last key, made without the others.
    QString last() const;

private:
    QString head;
    struct Step
    {
        QString a;
        std::optional<QString> b;
        int n = 0;                 // a span of n keys between a and b
        std::optional<QString> key; // or one key already made
    };
    std::vector<Step> todo; // the next step last
};
// A key keyBetween() can build on: base-62 digits only, not empty, not ending in 0.
bool usableKey(const QString &key);
// Keeps one longest strictly increasing run of usable keys and gives the rest new keys.
QList<QString> resort(const QList<std::optional<QString>> &keys);
// resort() with the keys of each run of rows first..first+n-1 that needs new ones
// taken from fill(lower, upper, first, n).
using KeyFill =
    std::function<QList<QString>(const QString &lower, const std::optional<QString> &upper, qsizetype first, int n)>;
QList<QString> resort(const QList<std::optional<QString>> &keys, const KeyFill &fill);

// The keys FreshKeys::resort() gives rows (without depths), made one at a time
// as the rows ask for them in order: a plan for a day of many new rows that are
// written a slice at a time makes no key before its slice.
class KeyPlan
{
public:
    // The key of the next row, from the first.
    QString next();

private:
    friend class FreshKeys;
    struct Gap
    {
        qsizetype first = 0;
        qsizetype n = 0;
        QList<QString> made;        // a short run's keys, made with the plan
        std::optional<KeyRun> run;  // a long one's, as they are asked for
    };
    QList<std::optional<QString>> keys;
    std::vector<char> kept;
    std::vector<Gap> gaps;
    qsizetype at = 0;
    size_t gap = 0;
};

// Keys for rows this device adds. Devices adding rows at one place before
// they sync would take the same midpoints and interleave their rows, so each
// run of new rows takes a region of its own, named by random digits, and
// spreads inside it. A run after a row this object keyed goes on from that row
// with no new digits, so a person typing on keeps short keys and one block.
// Where runs of several devices meet after one row, the runs under that row go
// first, then the others deepest first, so rows stay under their own parent.
class FreshKeys
{
public:
    using Random = std::function<quint64()>;
    explicit FreshKeys(Random random = {}); // the system's secure generator by default

    // Where other devices' runs may meet a run this device types on from its
    // own row: the nearest row before it that they may know (its key and
    // depth), and the least depth of that row and of this device's rows since.
    struct Meeting
    {
        QString key;
        int depth = 0;
        int lowest = 0;
    };
    // n increasing keys strictly between lo and hi, for a run whose first row
    // is at `depth` after a row at `loDepth` (the row whose key is lo);
    // `meeting` for lo when this object gave it, none when no device meets it.
    QList<QString> between(const QString &lo, const std::optional<QString> &hi, int n, int depth = 0, int loDepth = 0,
                           const std::optional<Meeting> &meeting = std::nullopt);
    // resort() placing new keys by between(); depths: of every row, or empty;
    // meeting(i): between()'s meeting for the row of keys[i] (none: no device meets any).
    QList<QString> resort(const QList<std::optional<QString>> &keys, const QList<int> &depths = {},
                          const std::function<std::optional<Meeting>(qsizetype)> &meeting = {});
    // resort(keys) as a plan that makes the keys as they are asked for; this object
    // remembers them as resort() would.
    KeyPlan plan(const QList<std::optional<QString>> &keys);
    // The region a run takes that does not go on from this device's own row:
    // every key that starts with it lies strictly between lo and hi.
    QString region(const QString &lo, const std::optional<QString> &hi, int depth = 0, int loDepth = 0);
    // Whether this object gave the key, of the rows it still remembers.
    bool gave(const QString &key) const { return given.contains(key); }
    // The key's row reached other devices: a run after it is placed as theirs are.
    void forget(const QString &key);

private:
    void remember(const QList<QString> &keys);
    // The keys between() gives a run that no other device's run meets.
    KeyRun run(const QString &lo, const std::optional<QString> &hi, int n, int depth, int loDepth);

    Random random;
    QSet<QString> given; // keys a later run may continue from; the newest few only
    std::deque<QString> givenOrder;
};

// Hybrid logical clock: stamps "mmmmmmmmmmmmm-cccc-node" sort as text in causal order.
class Hlc
{
public:
    using WallClock = std::function<qint64()>;
    Hlc(QString node, WallClock wall);

    QString next();
    void receive(const QString &stamp);

    static QString format(qint64 millis, int counter, const QString &node);
    struct Parsed
    {
        qint64 millis = 0;
        qint64 counter = 0;
    };
    static Parsed parse(const QString &text);
    static bool wellFormed(const QString &stamp);

    const QString &node() const { return nodeId; }
    const WallClock &wallClock() const { return wall; }
    qint64 millis() const { return ms; }
    int counter() const { return count; }

private:
    QString nodeId;
    WallClock wall;
    qint64 ms = 0;
    int count = 0;
};

} // namespace ovrin
