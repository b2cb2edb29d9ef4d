#include "ids.h"

#include "core/regex.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <algorithm>

namespace ovrin {

namespace {

const char kCrockford[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
const QString kDigits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
constexpr int kBase = 62;
// Stamps keep four counter digits; past this the clock moves its milliseconds on instead.
constexpr int kMaxCounter = 9999;

bool isDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

int digit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'Z')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 36;
    return 0;
}

} // namespace

QString ulid()
{
    QString out(26, u'0');
    quint64 t = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch());
    for (int i = 9; i >= 0; --i) {
        out[i] = QLatin1Char(kCrockford[t % 32]);
        t /= 32;
    }
    // The 80 random bits from two draws of the system's generator, five bits
    // a letter: a draw per letter made saving a day of many new rows slow.
    quint64 high = QRandomGenerator::system()->generate64();
    quint32 low = QRandomGenerator::system()->generate();
    for (int i = 10; i < 22; ++i, high >>= 5)
        out[i] = QLatin1Char(kCrockford[high & 31]);
    for (int i = 22; i < 26; ++i, low >>= 5)
        out[i] = QLatin1Char(kCrockford[low & 31]);
    return out;
}

QString keyBetween(const QString &a, const std::optional<QString> &b)
{
    if (b && !(a < *b))
        throw std::invalid_argument((a + QStringLiteral(" is not before ") + *b).toStdString());
    if (a.endsWith(u'0') || (b && b->endsWith(u'0')))
        throw std::invalid_argument("a key ends in 0");
    if (b) {
        qsizetype n = 0;
        while (n < b->size() && (n < a.size() ? a[n] : QChar(u'0')) == (*b)[n])
            ++n;
        if (n > 0)
            return b->left(n) + keyBetween(a.size() > n ? a.mid(n) : QString(), b->mid(n));
    }
    const int dA = a.isEmpty() ? 0 : digit(a[0]);
    const int dB = b ? digit((*b)[0]) : kBase;
    if (dB - dA > 1)
        return QString(kDigits[(dA + dB + 1) / 2]);
    if (b && b->size() >= 2)
        return QString((*b)[0]);
    return QString(kDigits[dA]) + keyBetween(a.size() >= 2 ? a.mid(1) : QString(), std::nullopt);
}

QList<QString> keysBetween(const QString &a, const std::optional<QString> &b, int n)
{
    QList<QString> out;
    out.reserve(std::max(n, 0));
    for (KeyRun run(a, b, n); !run.atEnd();)
        out.append(run.next());
    return out;
}

// The middle key first splits the span in two halves, each filled the same way;
// walking the halves in order from a stack gives the keys in order.
KeyRun::KeyRun(const QString &a, const std::optional<QString> &b, int n)
{
    if (n > 0)
        todo.push_back({a, b, n, std::nullopt});
}

KeyRun KeyRun::within(QString region, int n)
{
    KeyRun run(QString(), std::nullopt, n);
    run.head = std::move(region);
    return run;
}

QString KeyRun::next()
{
    while (!todo.empty()) {
        Step step = std::move(todo.back());
        todo.pop_back();
        if (step.key)
            return head.isEmpty() ? *step.key : head + *step.key;
        const QString m = keyBetween(step.a, step.b);
        if (step.n == 1)
            return head.isEmpty() ? m : head + m;
        const int h = step.n / 2;
        if (step.n - h - 1 > 0)
            todo.push_back({m, step.b, step.n - h - 1, std::nullopt});
        todo.push_back({{}, {}, 0, m});
        todo.push_back({step.a, m, h, std::nullopt});
    }
    throw std::out_of_range("no key left in the run");
}

QString KeyRun::last() const
{
    if (todo.empty())
        throw std::out_of_range("no key left in the run");
    // The last step pushed is walked first: the run's end is in the first one.
    Step step = todo.front();
    while (!step.key) {
        const QString m = keyBetween(step.a, step.b);
        const int right = step.n - step.n / 2 - 1;
        if (right <= 0)
            return head.isEmpty() ? m : head + m;
        step = {m, step.b, right, std::nullopt};
    }
    return head.isEmpty() ? *step.key : head + *step.key;
}

bool usableKey(const QString &key)
{
    return !key.isEmpty() && !key.endsWith(u'0') && std::all_of(key.cbegin(), key.cend(), isDigit);
}

QList<QString> resort(const QList<std::optional<QString>> &keys)
{
    return resort(keys, [](const QString &lower, const std::optional<QString> &upper, qsizetype, int n) {
        return keysBetween(lower, upper, n);
    });
}

namespace {

// Which keys resort() keeps: one longest strictly increasing run of usable keys.
std::vector<char> keptKeys(const QList<std::optional<QString>> &keys)
{
    const qsizetype count = keys.size();
    // A pulled key may hold characters outside the digits; no key can be made
    // between it and its neighbours, so it is replaced like a missing one.
    auto usable = [&](qsizetype i) { return keys[i] && usableKey(*keys[i]); };

    QList<qsizetype> tails;
    QList<qsizetype> prev(count, -1);
    for (qsizetype i = 0; i < count; ++i) {
        if (!usable(i))
            continue;
        const QString &k = *keys[i];
        qsizetype lo = 0, hi = tails.size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi) / 2;
            if (*keys[tails[mid]] < k)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo > 0)
            prev[i] = tails[lo - 1];
        if (lo == tails.size())
            tails.append(i);
        else
            tails[lo] = i;
    }
    std::vector<char> kept(static_cast<size_t>(count), 0);
    for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = prev[i])
        kept[static_cast<size_t>(i)] = 1;
    return kept;
}

} // namespace

QList<QString> resort(const QList<std::optional<QString>> &keys, const KeyFill &fill)
{
    const qsizetype count = keys.size();
    const std::vector<char> kept = keptKeys(keys);
    QList<QString> out;
    out.reserve(count);
    qsizetype i = 0;
    while (i < count) {
        if (kept[static_cast<size_t>(i)]) {
            out.append(*keys[i]);
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < count && !kept[static_cast<size_t>(j)])
            ++j;
        const QString lower = i == 0 ? QString() : out.last();
        const std::optional<QString> upper = j < count ? std::optional<QString>(*keys[j]) : std::nullopt;
        out.append(fill(lower, upper, i, static_cast<int>(j - i)));
        i = j;
    }
    return out;
}

namespace {

// Random digits a region is named by: 62^5, nearly a billion regions.
constexpr int kRegionDigits = 5;
// Keys a run may continue from are kept for the last few thousand rows added.
constexpr size_t kGivenKept = 4096;
// Of a longer run (a paste) only the last key is kept.
constexpr int kGivenRun = 256;
// The digit after a region's place for a run at depth 0; one less per level.
constexpr int kDepthDigit = 30;

// The least key above every key that starts with `prefix`; none when no key is.
std::optional<QString> pastPrefix(const QString &prefix)
{
    qsizetype n = prefix.size();
    while (n > 0 && prefix[n - 1] == u'z')
        --n;
    if (n == 0)
        return std::nullopt;
    QString out = prefix.left(n);
    out[n - 1] = kDigits[digit(out[n - 1]) + 1];
    return out;
}

// Where runs beside the row of lo begin: past the end of that row's own
// region when hi leaves room, else keyBetween's midpoint.
QString beside(const QString &lo, const std::optional<QString> &hi)
{
    const std::optional<QString> end = lo.isEmpty() ? std::nullopt : pastPrefix(lo.chopped(1));
    return end && (!hi || *end < *hi) ? *end : keyBetween(lo, hi);
}

} // namespace

FreshKeys::FreshKeys(Random source) : random(std::move(source))
{
    if (!random)
        random = [] { return QRandomGenerator::system()->generate64(); };
}

// Where runs of several devices meet after one row, a run under that row goes
// just after it and a run beside it or further out goes from beside(). A run
// this device continues from its own row lies between the row and beside():
// after every run under the row, before every run beside it. So where other
// devices may meet it, it goes on there only while it climbs no further out
// than it already stands; further out it goes where theirs would, placed by
// depth among them, or a deeper row of theirs would end up under it.
QList<QString> FreshKeys::between(const QString &lo, const std::optional<QString> &hi, int n, int depth, int loDepth,
                                  const std::optional<Meeting> &meeting)
{
    if (n <= 0)
        return {};
    QList<QString> out;
    if (given.contains(lo) && meeting && depth < meeting->lowest) {
        const QString place = region(meeting->key, hi, depth, meeting->depth);
        if (lo < place) {
            out.reserve(n);
            for (KeyRun keys = KeyRun::within(place, n); !keys.atEnd();)
                out.append(keys.next());
            remember(out);
            return out;
        }
    }
    out.reserve(n);
    for (KeyRun keys = run(lo, hi, n, depth, loDepth); !keys.atEnd();)
        out.append(keys.next());
    remember(out);
    return out;
}

KeyRun FreshKeys::run(const QString &lo, const std::optional<QString> &hi, int n, int depth, int loDepth)
{
    // Typing on after this device's own row: that space is this device's alone.
    if (given.contains(lo))
        return KeyRun(lo, beside(lo, hi), n);
    return KeyRun::within(region(lo, hi, depth, loDepth), n);
}

KeyPlan FreshKeys::plan(const QList<std::optional<QString>> &keys)
{
    KeyPlan out;
    out.keys = keys;
    out.kept = keptKeys(keys);
    const qsizetype count = keys.size();
    for (qsizetype i = 0; i < count;) {
        if (out.kept[size_t(i)]) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < count && !out.kept[size_t(j)])
            ++j;
        const QString lower = i == 0 ? QString() : *keys[i - 1];
        const std::optional<QString> upper = j < count ? keys[j] : std::nullopt;
        KeyPlan::Gap gap{.first = i, .n = j - i};
        KeyRun keyRun = run(lower, upper, int(j - i), 0, 0);
        if (gap.n <= kGivenRun) {
            // Remembered whole, as resort() does: made now.
            while (!keyRun.atEnd())
                gap.made.append(keyRun.next());
            remember(gap.made);
        } else {
            remember({keyRun.last()});
            gap.run = std::move(keyRun);
        }
        out.gaps.push_back(std::move(gap));
        i = j;
    }
    return out;
}

QString KeyPlan::next()
{
    const qsizetype i = at++;
    if (i < 0 || i >= keys.size())
        throw std::out_of_range("no row left in the plan");
    if (kept[size_t(i)])
        return *keys[i];
    while (i >= gaps[gap].first + gaps[gap].n)
        ++gap;
    Gap &g = gaps[gap];
    return g.run ? g.run->next() : g.made[i - g.first];
}

QString FreshKeys::region(const QString &lo, const std::optional<QString> &hi, int depth, int loDepth)
{
    std::optional<QString> upper = hi;
    QString c;
    if (!lo.isEmpty() && depth > loDepth) {
        const QString near = lo + u'1';
        if (!upper || near < *upper)
            upper = near;
        c = keyBetween(lo, upper);
    } else {
        c = std::max(keyBetween(lo, hi), beside(lo, hi));
    }
    // keyBetween may give a prefix of the upper key; extending it on the upper
    // side keeps every key of the region below that key.
    while (upper && upper->startsWith(c))
        c += keyBetween(QString(), upper->mid(c.size()));
    // Devices that chose the same place order their runs deepest first. A
    // middling digit lets the next region after this one stay as short.
    c += kDigits[std::max(1, kDepthDigit - depth)];
    quint64 bits = random();
    for (int i = 0; i < kRegionDigits; ++i, bits /= kBase)
        c += kDigits[static_cast<int>(bits % kBase)];
    return c;
}

void FreshKeys::remember(const QList<QString> &keys)
{
    const qsizetype from = keys.size() > kGivenRun ? keys.size() - 1 : 0;
    for (qsizetype i = from; i < keys.size(); ++i) {
        if (given.contains(keys[i]))
            continue;
        given.insert(keys[i]);
        givenOrder.push_back(keys[i]);
    }
    while (givenOrder.size() > kGivenKept) {
        given.remove(givenOrder.front());
        givenOrder.pop_front();
    }
}

QList<QString> FreshKeys::resort(const QList<std::optional<QString>> &keys, const QList<int> &depths,
                                 const std::function<std::optional<Meeting>(qsizetype)> &meeting)
{
    return ovrin::resort(keys, [&](const QString &lower, const std::optional<QString> &upper, qsizetype first, int n) {
        const auto depth = [&](qsizetype i) { return i >= 0 && i < depths.size() ? depths[i] : 0; };
        const qsizetype end = first + n;
        int least = depth(first);
        for (qsizetype i = first + 1; i < end; ++i)
            least = std::min(least, depth(i));
        // Asked only where the answer can matter, as it may cost reads: where
        // the run climbs out of the row before it.
        std::optional<Meeting> meets;
        if (meeting && first > 0 && least < depth(first - 1))
            meets = given.contains(lower) ? meeting(first - 1) : Meeting{lower, depth(first - 1), depth(first - 1)};
        if (!meets)
            return between(lower, upper, n, depth(first), depth(first - 1));
        // Each row that climbs further out than all before it, since the
        // meeting row, starts a part placed among other devices' runs anew.
        QList<QString> out;
        out.reserve(n);
        QString lo = lower;
        int loDepth = depth(first - 1);
        int lowest = meets->lowest;
        for (qsizetype i = first; i < end;) {
            const int low = std::min(lowest, depth(i));
            qsizetype j = i + 1;
            while (j < end && depth(j) >= low)
                ++j;
            const QList<QString> part =
                between(lo, upper, int(j - i), depth(i), loDepth, Meeting{meets->key, meets->depth, lowest});
            out.append(part);
            lo = part.last();
            loDepth = depth(j - 1);
            lowest = low;
            i = j;
        }
        return out;
    });
}

void FreshKeys::forget(const QString &key)
{
    given.remove(key);
}

Hlc::Hlc(QString node, WallClock wallClock) : nodeId(std::move(node)), wall(std::move(wallClock)) {}

QString Hlc::next()
{
    const qint64 now = wall();
    if (now > ms) {
        ms = now;
        count = 0;
    } else if (count >= kMaxCounter) {
        // A fifth counter digit would sort below four-digit stamps; step the time instead.
        ++ms;
        count = 0;
    } else {
        ++count;
    }
    return format(ms, count, nodeId);
}

void Hlc::receive(const QString &stamp)
{
    const Parsed p = parse(stamp);
    if (p.millis > ms || (p.millis == ms && p.counter > count)) {
        ms = p.millis;
        count = static_cast<int>(std::min<qint64>(p.counter, kMaxCounter));
    }
}

QString Hlc::format(qint64 millis, int counter, const QString &node)
{
    // Hot on every write: build the padded text by hand.
    QString out(19 + node.size(), u'0');
    QChar *p = out.data();
    for (int i = 12; i >= 0 && millis > 0; --i, millis /= 10)
        p[i] = QChar(u'0' + int(millis % 10));
    p[13] = u'-';
    for (int i = 17; i >= 14 && counter > 0; --i, counter /= 10)
        p[i] = QChar(u'0' + counter % 10);
    p[18] = u'-';
    std::copy(node.cbegin(), node.cend(), p + 19);
    return out;
}

Hlc::Parsed Hlc::parse(const QString &text)
{
    const QStringList pieces = text.split(u'-');
    auto read = [](const QStringList &p, int i) -> qint64 {
        if (i >= p.size())
            return 0;
        bool ok = false;
        const qint64 v = p[i].toLongLong(&ok);
        return ok ? v : 0;
    };
    return {read(pieces, 0), read(pieces, 1)};
}

bool Hlc::wellFormed(const QString &stamp)
{
    static const Regex re(QStringLiteral("^\\d{13}-\\d{4}-[0-9a-z]{10}$"));
    return re.test(stamp);
}

} // namespace ovrin
