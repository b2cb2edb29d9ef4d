/*
 * Implements the Updater. At start it reads the saved choices from "updates.json", records the
 * running version, shows the release notes after an upgrade, and arms a first check plus an hourly
 * one. A check fetches the feed's JSON through a TimedRequest with time limits for each stage and
 * a byte cap. checkFinished hands a good answer to acceptFeed, which validates the feed and sets
 * the offered version, notes and manifest, moving the state to upToDate or available. The later
 * and skip choices are saved and then consulted by pending. Installing, cancelling and starting
 * the installer go through the UpdateInstaller, which moves the state on through its friend
 * access.
 */
#include "shell/updater/updater.h"

#include "core/answer_limits.h"
#include "core/clock.h"
#include "kit/text/i18n.h"
#include "l10n/l10n.h"
#include "shell/updater/release_notes.h"
#include "shell/updater/update_installer.h"
#include "shell/updater/updater_channel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#ifndef OVRIN_UPDATE_FEED
#define OVRIN_UPDATE_FEED ""
#endif
#ifndef OVRIN_UPDATE_PUBLIC_KEY
#define OVRIN_UPDATE_PUBLIC_KEY ""
#endif
#ifndef OVRIN_APP_VERSION
#define OVRIN_APP_VERSION ""
#endif

namespace ovrin {

namespace {

// The first check runs 20 s after start. The hourly timer then fires every checkEveryMs but checks
// only when periodicCheck finds the last success stale.
constexpr qint64 firstCheckMs = 20'000;
constexpr qint64 checkEveryMs = 3'600'000;
// A successful check at most this old makes the hourly tick skip.
constexpr qint64 checkFreshMs = 86'400'000;
// connectLimitMs and answerLimitMs feed the check's TimedRequest stages in check().
constexpr qint64 connectLimitMs = 15'000;
constexpr qint64 answerLimitMs = 20'000;
// One day, the span that later() puts an offered version off for.
constexpr qint64 laterMs = 86'400'000;
// Joined to the feed base after its trailing slashes are trimmed, so a base ending in "/" or "//"
// still yields a single slash.
const QString feedPath = QStringLiteral("/windows/update-windows-x64.json");
const QString channelName = QStringLiteral("ovrin/updates");
// The updater is enabled only when this file sits in the program folder.
const QString marker = QStringLiteral("unins000.exe");

class ProcessLauncher : public InstallerLauncher
{
public:
    bool start(const QString &program, const QStringList &arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }
};

// Only a JSON string yields a value. Callers treat a number or object in a text field as a
// malformed feed.
std::optional<QString> stringOf(const Json &j)
{
    return j.is_string() ? std::optional<QString>(jsonString(j)) : std::nullopt;
}

// Absent values are written as JSON null, which readStateFile reads back as a reset field.
Json orNull(const std::optional<QString> &s)
{
    return s ? toJson(*s) : Json(nullptr);
}

// The feed's version becomes part of a file name.
bool safeVersion(const QString &v)
{
    // Allows only ASCII letters, digits, '.', '+' and '-', with no "..", so nothing like a path
    // separator reaches the installer's file name. For example, "1.2.0-rc.1+7" passes and "1.2/x"
    // fails.
    if (v.isEmpty() || v.contains(QLatin1String("..")))
        return false;
    return std::all_of(v.begin(), v.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'.'
               || c == u'+' || c == u'-';
    });
}

// An empty string is not all digits, so an empty field never counts as numeric.
bool allDigits(const QString &s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Two runs of digits by value, however long.
int compareNumbers(QString a, QString b)
{
    // Leading zeros are stripped but one digit is kept, so "000" becomes "0". After that, the
    // longer run is larger, and equal lengths compare character by character, which matches
    // numeric order: "010" against "9" becomes "10" against "9", and the length decides 1.
    while (a.size() > 1 && a.front() == u'0')
        a.remove(0, 1);
    while (b.size() > 1 && b.front() == u'0')
        b.remove(0, 1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Compares dot-separated fields in turn, and a missing field counts as empty and lower. "1.2"
// against "1.2.0" ends at the third field, "" against "0", giving -1.
int compareFields(const QString &x, const QString &y)
{
    const QStringList xs = x.split(QLatin1Char('.'));
    const QStringList ys = y.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(xs.size(), ys.size()); ++i) {
        const QString a = xs.value(i);
        const QString b = ys.value(i);
        if (a == b)
            continue;
        if (a.isEmpty())
            return -1;
        if (b.isEmpty())
            return 1;
        const bool an = allDigits(a);
        const bool bn = allDigits(b);
        if (an && bn) {
            // "01" and "1" are the same number: the next field decides.
            if (const int c = compareNumbers(a, b))
                return c;
            continue;
        }
        // A numeric field sorts below an alphanumeric one, so "1" against "rc" gives -1. Two
        // alphanumeric fields compare case-sensitively, so "alpha" against "beta" gives -1.
        if (an)
            return -1;
        if (bn)
            return 1;
        const int c = a.compare(b);
        return c < 0 ? -1 : 1;
    }
    return 0;
}

// Splits at the first '-', so "1.2.0-rc-1" becomes core "1.2.0" and pre-release "rc-1".
std::pair<QString, QString> splitPrerelease(const QString &text)
{
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return {text, QString()};
    return {text.left(dash), text.mid(dash + 1)};
}

// "v2.0.1+build5" becomes "2.0.1"; only a leading 'v' is dropped.
QString withoutMetadata(QString v)
{
    if (v.startsWith(QLatin1Char('v')))
        v.remove(0, 1);
    const qsizetype plus = v.indexOf(QLatin1Char('+'));
    return plus < 0 ? v : v.left(plus);
}

// Written without a zone offset, in the same format readStateFile parses with Qt::ISODateWithMs.
QString localStamp(const QDateTime &t)
{
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// fromHex skips characters that are not hex, so both lengths are checked. Exactly 64 hex
// characters make the 32-byte key, and anything else yields an empty key, which leaves the updater
// disabled.
QByteArray buildKey()
{
    const QByteArray hex = QByteArrayLiteral(OVRIN_UPDATE_PUBLIC_KEY).trimmed();
    const QByteArray key = QByteArray::fromHex(hex);
    return key.size() == 32 && hex.size() == 64 ? key : QByteArray();
}

} // namespace

// installing is built in the initializer list from *this. The body fills each dependency the
// caller left out with the process default.
Updater::Updater(UpdaterSetup s, QObject *parent)
    : Notifier(parent), setup(std::move(s)), installing(std::make_unique<UpdateInstaller>(*this))
{
    if (!setup.clock)
        setup.clock = &Clock::system();
    if (!setup.launcher) {
        // Static, so the pointer stays valid for every Updater that falls back to it.
        static ProcessLauncher processes;
        setup.launcher = &processes;
    }
    if (!setup.languageCode)
        setup.languageCode = [] { return language().code; };
    if (!setup.exit)
        setup.exit = [](int code) { QCoreApplication::exit(code); };
    if (!setup.print)
        setup.print = [](const QString &line) { qDebug().noquote() << line; };
    // Without a feed or a key there is nothing to check against.
    isEnabled = !setup.feed.isEmpty() && setup.publicKey.size() == 32
                && QFileInfo::exists(QDir(setup.programDir).filePath(marker));
}

// The channel handler is removed only if start() installed it. cancel() also deletes a partial
// download.
Updater::~Updater()
{
    if (answersChannel)
        channels::setHandler(channelName, {});
    dropCheck();
    if (installing->downloading())
        cancel();
}

// Deleting through the QPointer is a no-op when no check is in flight.
void Updater::dropCheck()
{
    // Lets go of the reply unheard.
    delete checking.data();
}

Updater &Updater::instance()
{
    // Lives as long as the process, past the event loop's end.
    static Updater *one = new Updater({
        .feed = QStringLiteral(OVRIN_UPDATE_FEED),
        .publicKey = buildKey(),
        .version = QStringLiteral(OVRIN_APP_VERSION),
        .programDir = QCoreApplication::applicationDirPath(),
        .tempDir = QDir::tempPath(),
        .notesDir = releaseNotesDir(),
    });
    return *one;
}

void Updater::install()
{
    // A ready installer is never downloaded over.
    if (!offeredManifest || !offered || current == UpdateState::downloading || current == UpdateState::ready)
        return;
    // A check still under way could otherwise answer later and overwrite the downloading state.
    dropCheck();
    failure.reset();
    current = UpdateState::downloading;
    notify();
    installing->download();
}

void Updater::cancel()
{
    installing->drop();
    // Returns to available while an offer exists, so the user can start the download again.
    current = offered ? UpdateState::available : UpdateState::idle;
    notify();
}

void Updater::relaunch(const std::function<bool()> &step)
{
    installing->relaunch(step);
}

void Updater::installOnQuit()
{
    installing->installOnQuit();
}

const std::optional<QString> &Updater::setupPath() const
{
    return installing->setupPath();
}

QNetworkAccessManager &Updater::network()
{
    // Made lazily, on the first check or download.
    if (!manager)
        manager = std::make_unique<QNetworkAccessManager>();
    return *manager;
}

void Updater::start(const QString &folder, std::function<void()> showUpdates, std::function<void()> showReleaseNotes)
{
    const qsizetype plus = setup.version.indexOf(QLatin1Char('+'));
    // running drops any "+metadata", so "1.4.0+abc" becomes "1.4.0".
    running = plus < 0 ? setup.version : setup.version.left(plus);

    // Only "check" and "whatsNew" are acted on. Every call answers a null QVariant.
    channels::setHandler(channelName, [showUpdates, showReleaseNotes](const QString &method, const QVariant &) {
        if (method == u"check" && showUpdates)
            showUpdates();
        else if (method == u"whatsNew" && showReleaseNotes)
            showReleaseNotes();
        return QVariant();
    });
    // Tells the destructor to remove the handler again.
    answersChannel = true;

    // Set before reading, so any save() from here on writes to the same file.
    statePath = QDir(folder).filePath(QStringLiteral("updates.json"));
    readStateFile();

    // Notes show only when an earlier run recorded a version and the running one is strictly
    // newer. A first run or a downgrade only updates the record.
    const bool upgraded = seenVersion && compareVersions(running, *seenVersion) >= 1;
    if (seenVersion != running) {
        seenVersion = running;
        save();
    }
    if (upgraded && showReleaseNotes) {
        const auto notes = releaseNotes(setup.notesDir, running, setup.languageCode());
        // Shown once the shell around it is built and speaks the user's language.
        if (std::any_of(notes.begin(), notes.end(), [this](const ReleaseNote &n) { return n.version == running; }))
            QTimer::singleShot(0, this, showReleaseNotes);
    }

    // Disabled copies never arm timers, and check() also refuses them.
    if (isEnabled) {
        firstCheck = setup.clock->timer([this] { check(true); });
        firstCheck->start(firstCheckMs);
        hourly = setup.clock->timer([this] { periodicCheck(); });
        hourly->setRepeating(true);
        hourly->start(checkEveryMs);
    }
}

void Updater::readStateFile()
{
    const auto bytes = readFile(*statePath);
    if (!bytes)
        return;
    const auto json = parseJson(*bytes);
    if (!json || !json->is_object())
        return;
    // A value of another type ends the reading; what came before it stays.
    auto text = [&](const char *key, std::optional<QString> &into) {
        const auto it = json->find(key);
        // A missing or null key clears the field, so a value from an older run does not linger.
        if (it == json->end() || it->is_null()) {
            into.reset();
            return true;
        }
        if (!it->is_string())
            return false;
        into = jsonString(*it);
        return true;
    };
    // The order matters: a wrongly typed "skipped" stops the reading before "later", "laterUntil"
    // and "seen".
    if (!text("skipped", skippedVersion) || !text("later", laterOne))
        return;
    std::optional<QString> until;
    if (!text("laterUntil", until))
        return;
    if (until) {
        const QDateTime t = QDateTime::fromString(*until, Qt::ISODateWithMs);
        // An unparsable timestamp leaves laterEnd unchanged.
        if (t.isValid())
            laterEnd = t;
    }
    text("seen", seenVersion);
}

void Updater::save() const
{
    // Before start() sets statePath, choices live only in memory.
    if (!statePath)
        return;
    Json j = Json::object();
    j["skipped"] = orNull(skippedVersion);
    j["later"] = orNull(laterOne);
    // laterEnd is saved as local time without an offset.
    j["laterUntil"] = laterEnd ? toJson(localStamp(*laterEnd)) : Json(nullptr);
    j["seen"] = orNull(seenVersion);
    // An unwritable file only means the choices last until the process ends.
    writeFileAtomic(*statePath, dumpJson(j));
}

void Updater::periodicCheck()
{
    // checkedAt is set only by acceptFeed, so failed checks do not count. A success 23 h ago skips
    // this tick; one 25 h ago checks again.
    if (checkedAt && checkedAt->msecsTo(setup.clock->now()) <= checkFreshMs)
        return;
    check(true);
}

void Updater::check(bool quiet)
{
    // A quiet check never sets checking, so a manual check made during it passes this guard and
    // replaces it through dropCheck.
    if (!isEnabled || current == UpdateState::checking || current == UpdateState::downloading
        || current == UpdateState::ready)
        return;
    if (!quiet) {
        current = UpdateState::checking;
        notify();
    }
    // A check still under way answers for an older state; the new one replaces it.
    dropCheck();

    QString base = setup.feed;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QNetworkRequest request{QUrl(base + feedPath)};
    // Asks caches on the way to revalidate, so a newly published feed is seen at once.
    request.setRawHeader("cache-control", "no-cache");
    QNetworkReply *reply = network().get(request);
    // connectLimitMs until the request is out, answerLimitMs until the answer
    // begins, and limits::feedAnswerMs from its head to its last byte.
    using Step = TimedRequest::Step;
    // limits::feedAnswerBytes caps the body, which the ending reports as oversized.
    checking = new TimedRequest(this, reply, *setup.clock,
                                {{connectLimitMs, Step::opened, {}, {Step::sent, Step::headed}},
                                 {answerLimitMs, Step::opened, {}, {Step::headed}},
                                 {limits::feedAnswerMs, Step::headed, {Step::headed}, {}}},
                                limits::feedAnswerBytes,
                                [this, quiet](QNetworkReply &r, TimedRequest::Ending ending) {
                                    checkFinished(quiet, r, ending);
                                });
}

void Updater::checkFinished(bool quiet, QNetworkReply &reply, const TimedRequest::Ending &ending)
{
    // Cleared first, since the request deletes itself once it has ended.
    checking = nullptr;
    // A download that began meanwhile owns the state now.
    if (current == UpdateState::downloading || current == UpdateState::ready)
        return;
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Success needs a body within the cap, no expired stage (expired < 0), no network error, HTTP
    // 200 and a feed that acceptFeed takes. A feed acceptFeed rejects counts as a failed check.
    if (!ending.oversized && ending.expired < 0 && reply.error() == QNetworkReply::NoError && status == 200
        && acceptFeed(ending.bytes))
        return;
    // A quiet check never touched the state, so there is nothing to put back.
    if (quiet)
        return;
    failure = l10n().updaterCheckFailed();
    current = UpdateState::failed;
    notify();
}

bool Updater::acceptFeed(const QByteArray &body)
{
    // The body must be valid UTF-8 even though parseJson reads the raw bytes. The decoded text
    // itself is discarded.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8.decode(body));
    if (utf8.hasError())
        return false;
    const auto json = parseJson(body);
    if (!json || !json->is_object())
        return false;
    const Json &feed = *json;

    std::optional<QString> v;
    // A missing or null "version" means nothing is offered. A present one must be a safe string,
    // or the whole feed is rejected.
    if (const auto it = feed.find("version"); it != feed.end() && !it->is_null()) {
        v = stringOf(*it);
        if (!v || !safeVersion(*v))
            return false;
    }
    // Only a strictly newer version is offered. An equal or older one clears any earlier offer.
    if (!v || compareVersions(*v, running) < 1) {
        offered.reset();
        offeredNotes.reset();
        offeredManifest.reset();
        checkedAt = setup.clock->now();
        current = UpdateState::upToDate;
        notify();
        return true;
    }

    std::optional<QString> text;
    if (const auto loc = feed.find("localized"); loc != feed.end() && !loc->is_null()) {
        if (!loc->is_object())
            return false;
        // Looks up the exact code, so "pt-BR" needs its own key and otherwise falls back to
        // "notes".
        const std::string code = setup.languageCode().toStdString();
        if (const auto entry = loc->find(code); entry != loc->end() && !entry->is_null()) {
            text = stringOf(*entry);
            if (!text)
                return false;
        }
    }
    if (!text) {
        if (const auto n = feed.find("notes"); n != feed.end() && !n->is_null()) {
            text = stringOf(*n);
            if (!text)
                return false;
        }
    }
    // The whole manifest is kept, and the download reads its "url", "size" and "signature" later.
    offered = v;
    offeredNotes = text ? std::optional<QString>(text->trimmed()) : std::nullopt;
    offeredManifest = feed;
    checkedAt = setup.clock->now();
    current = UpdateState::available;
    notify();
    return true;
}

bool Updater::pending() const
{
    // An upToDate state hides any offer.
    if (!offered || current == UpdateState::upToDate)
        return false;
    if (offered == skippedVersion)
        return false;
    // Putting off covers only that version and only until laterEnd, so a newer offer shows at
    // once.
    if (offered == laterOne && laterEnd && setup.clock->now() < *laterEnd)
        return false;
    return true;
}

void Updater::later()
{
    laterOne = offered;
    // Replaces any earlier put-off, whatever version it named.
    laterEnd = setup.clock->now().addMSecs(laterMs);
    save();
    notify();
}

void Updater::skip()
{
    // Only one skipped version is kept, so skipping a newer one makes the older one eligible
    // again.
    skippedVersion = offered;
    save();
    notify();
}

int Updater::compareVersions(const QString &a, const QString &b)
{
    // Metadata is ignored, so "1.0+a" and "1.0+b" compare equal. "1.10" is newer than "1.9"
    // because 10 > 9. "1.2.0-rc.1" against "1.2.0" has equal cores, and the empty pre-release
    // wins, giving -1.
    const auto [coreA, preA] = splitPrerelease(withoutMetadata(a));
    const auto [coreB, preB] = splitPrerelease(withoutMetadata(b));
    if (const int r = compareFields(coreA, coreB))
        return r;
    if (preA == preB)
        return 0;
    // A release is newer than any pre-release of the same core.
    if (preA.isEmpty())
        return 1;
    if (preB.isEmpty())
        return -1;
    return compareFields(preA, preB);
}

} // namespace ovrin
