/*
 * Downloads the installer named in the updater's offered manifest, checks its size and a libsodium
 * detached signature over its SHA-256 digest, and keeps it for the relaunch. download opens the
 * request and stores a Download in running. chunk then takes each piece of data, checking the
 * status once, writing and hashing it. finished drains what is left, checks the length and
 * signature, and sets the state to ready. fail and drop tear the Download down and remove the
 * file. runSetup checks the kept file again before starting it. The updater's fields (downloaded,
 * current, failure) are changed directly and announced with notify.
 */
#include "shell/updater/update_installer.h"

#include "core/answer_limits.h"
#include "core/clock.h"
#include "l10n/l10n.h"
#include "shell/updater/updater.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <cmath>
#include <limits>
#include <sodium.h>

namespace ovrin {

namespace {

// The request must be sent within this time, or the reply is aborted.
constexpr qint64 connectLimitMs = 15'000;

// The feed's "size", cut toward zero; none when it is missing or not a usable number.
std::optional<qint64> sizeOf(const Json &manifest)
{
    // A size of 1234.9 gives 1234. A size given as a string, or with no size key, gives none.
    const auto it = manifest.find("size");
    if (it == manifest.end() || !it->is_number())
        return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto n = it->get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(n);
    }
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    const double d = std::trunc(it->get<double>());
    // The bound lies below the qint64 maximum, so the cast stays in range.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
        return std::nullopt;
    return qint64(d);
}

void removeFile(const QString &path)
{
    // A file that will not go is left behind; nothing else depends on it.
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

} // namespace

struct UpdateInstaller::Download
{
    // Becomes null if the reply is destroyed elsewhere.
    QPointer<QNetworkReply> reply;
    QFile file;
    QString url;
    qint64 expected = 0;
    qint64 received = 0;
    // Taken chunk by chunk, so the check at the end never reads the whole file on the UI thread.
    QCryptographicHash digest{QCryptographicHash::Sha256};
    bool answered = false;
    std::unique_ptr<Timer> connectLimit;

    // The answer's status, checked once; opens the file on a good one.
    bool answer(QString &why)
    {
        if (answered)
            return true;
        // Any status but 200 fails, redirects included. A missing status reads as 0.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) {
            why = QStringLiteral("the update answered %1 (%2)").arg(status).arg(url);
            return false;
        }
        // Truncate overwrites a file left by an earlier attempt.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            why = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
            return false;
        }
        answered = true;
        return true;
    }

    // Lets go of the connection without hearing from it again.
    void drop(QObject *listener)
    {
        if (reply) {
            // Disconnecting first keeps the finished signal that abort causes from reaching chunk
            // or finished.
            reply->disconnect(listener);
            reply->abort();
            reply->deleteLater();
        }
        file.close();
    }
};

UpdateInstaller::UpdateInstaller(Updater &u) : updater(u) {}

UpdateInstaller::~UpdateInstaller() = default;

void UpdateInstaller::download()
{
    // The bar starts from empty before anything can fail.
    updater.downloaded = 0;
    updater.notify();

    // Needs the offered manifest and version to be set; both are dereferenced without checks.
    const Json &m = *updater.offeredManifest;
    auto d = std::make_unique<Download>();
    d->file.setFileName(
        QDir(updater.setup.tempDir).filePath(QStringLiteral("Ovrin-%1-setup.exe").arg(*updater.offered)));
    const auto expected = sizeOf(m);
    const auto url = m.find("url");
    if (!expected || url == m.end() || !url->is_string()) {
        // Stored before fail so fail finds a download and reports the failure in any state.
        running = std::move(d);
        fail(expected ? QStringLiteral("the update has no download address")
                      : QStringLiteral("the update gives no size for its download"));
        return;
    }
    // No real installer comes near the ceiling; one above it would only fill the disk.
    if (*expected > limits::installerBytes) {
        running = std::move(d);
        fail(QStringLiteral("the update's size %1 is more than %2 bytes").arg(*expected).arg(limits::installerBytes));
        return;
    }
    d->expected = *expected;
    d->url = jsonString(*url);

    // The network access manager belongs to the updater.
    QNetworkReply *reply = updater.network().get(QNetworkRequest{QUrl(d->url)});
    // Unread data stays in the socket, so memory stays flat however fast the feed sends.
    reply->setReadBufferSize(limits::readBufferBytes);
    d->reply = reply;
    // The abort runs as a queued call, outside the timer's callback. The QPointer skips it if the
    // reply is already gone.
    d->connectLimit = updater.setup.clock->timer([reply = QPointer<QNetworkReply>(reply)] {
        if (reply)
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    d->connectLimit->start(connectLimitMs);
    // The raw pointer stays valid while running owns the Download. drop disconnects the updater's
    // connections before the Download is freed.
    Download *held = d.get();
    QObject::connect(reply, &QNetworkReply::requestSent, &updater, [held] { held->connectLimit->stop(); });
    QObject::connect(reply, &QNetworkReply::readyRead, &updater, [this] { chunk(); });
    QObject::connect(reply, &QNetworkReply::finished, &updater, [this] { finished(); });
    running = std::move(d);
}

void UpdateInstaller::chunk()
{
    // Requires a running download; this is reached only from reply signals, which drop cuts, or
    // from finished after its check.
    Download &d = *running;
    QString why;
    // The status is checked on the first data, so an error page is never written to the file.
    if (!d.answer(why)) {
        fail(why);
        return;
    }
    const QByteArray chunk = d.reply->readAll();
    if (chunk.isEmpty())
        return;
    // More than announced is refused at once rather than written on.
    if (d.received + chunk.size() > d.expected) {
        fail(QStringLiteral("the download is more than %1 bytes").arg(d.expected));
        return;
    }
    if (d.file.write(chunk) != chunk.size()) {
        fail(QStringLiteral("cannot write %1: %2").arg(d.file.fileName(), d.file.errorString()));
        return;
    }
    // The hash covers exactly the bytes written, so the final check matches the file's content.
    d.digest.addData(chunk);
    d.received += chunk.size();
    // 250 of 1000 bytes gives 0.25.
    updater.downloaded = d.expected > 0 ? std::clamp(double(d.received) / double(d.expected), 0.0, 1.0) : 0.0;
    updater.notify();
}

void UpdateInstaller::finished()
{
    // running is empty once fail or drop has run.
    if (!running)
        return;
    Download &d = *running;
    // An abort by the connect limit arrives here as an error.
    if (d.reply->error() != QNetworkReply::NoError) {
        fail(d.reply->errorString());
        return;
    }
    // The bounded read buffer can leave data unread. chunk may fail and clear running, hence the
    // second check.
    if (d.reply->bytesAvailable() > 0) {
        chunk();
        if (!running)
            return;
    }
    QString why;
    // Checked again for a reply with no body, so the status is tested and the file created even
    // without data.
    if (!d.answer(why)) {
        fail(why);
        return;
    }
    if (!d.file.flush()) {
        fail(QStringLiteral("cannot write %1: %2").arg(d.file.fileName(), d.file.errorString()));
        return;
    }
    d.file.close();
    const QString path = d.file.fileName();
    // The length is read from disk after closing, not from the count of received bytes.
    const qint64 length = QFileInfo(path).size();
    if (length != d.expected) {
        fail(QStringLiteral("the download is %1 bytes, not %2").arg(length).arg(d.expected));
        return;
    }
    const Json &m = *updater.offeredManifest;
    const auto signature = m.find("signature");
    if (signature == m.end() || !signature->is_string()) {
        fail(QStringLiteral("the update has no signature"));
        return;
    }
    const QString sig = jsonString(*signature);
    // The signature is checked over the digest gathered while downloading, so the file is not read
    // again here.
    if (!verifyDigest(d.digest.result(), sig, updater.setup.publicKey)) {
        fail(QStringLiteral("the download isn’t signed with Ovrin’s key"));
        return;
    }
    // On success the path, size and signature are kept so runSetup can check the file again later.
    d.reply->deleteLater();
    running.reset();
    installer = path;
    installerSize = length;
    installerSignature = sig;
    updater.current = UpdateState::ready;
    updater.notify();
}

void UpdateInstaller::fail(const QString &why)
{
    // Taking ownership means a later fail or finished sees no download.
    const std::unique_ptr<Download> d = std::move(running);
    if (d) {
        d->drop(&updater);
        removeFile(d->file.fileName());
    }
    // A cancel came first and has already set the state.
    if (!d && updater.current != UpdateState::downloading)
        return;
    // The log gets the detailed reason; the user sees the localized general message.
    updater.setup.print(QStringLiteral("update failed: ") + why);
    updater.failure = l10n().updaterInstallFailed();
    updater.current = UpdateState::failed;
    updater.notify();
}

void UpdateInstaller::drop()
{
    // Tears down like fail but leaves the updater's state and message unchanged.
    if (const std::unique_ptr<Download> d = std::move(running)) {
        d->drop(&updater);
        removeFile(d->file.fileName());
    }
}

bool UpdateInstaller::verifyUpdate(const QString &file, const QString &signature, const QByteArray &publicKey)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the whole file into the hash and fails on a read error.
    if (!hash.addData(&f))
        return false;
    return verifyDigest(hash.result(), signature, publicKey);
}

bool UpdateInstaller::verifyDigest(const QByteArray &digest, const QString &signature, const QByteArray &publicKey)
{
    // The key must be exactly libsodium's public key size. sodium_init returns a negative value
    // only when it fails and may be called again.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || sodium_init() < 0)
        return false;
    // Any invalid base64 character fails the decoding, and the result must be exactly one
    // signature long.
    const auto decoded =
        QByteArray::fromBase64Encoding(signature.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto_sign_BYTES)
        return false;
    // libsodium returns 0 only for a valid signature over these digest bytes.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(decoded.decoded.constData()),
                                       reinterpret_cast<const unsigned char *>(digest.constData()),
                                       quint64(digest.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData()))
           == 0;
}

bool UpdateInstaller::runSetup(bool relaunch)
{
    if (!installer || !QFileInfo::exists(*installer))
        return true; // nothing to start: the app simply ends
    const QString path = *installer;
    // The file waited in a shared folder since it was checked.
    QString why;
    // The cheap size check comes first and skips the hash when it already differs.
    if (QFileInfo(path).size() != installerSize || !verifyUpdate(path, installerSignature, updater.setup.publicKey)) {
        removeFile(path);
        why = QStringLiteral("the installer changed after it was checked");
    } else {
        QStringList arguments{QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                              QStringLiteral("/NORESTART"), QStringLiteral("/CURRENTUSER")};
        // The relaunch flag is passed only when the app is to come back.
        if (relaunch)
            arguments << QStringLiteral("/RELAUNCH=1");
        // A started installer returns true, and the caller ends the app.
        if (updater.setup.launcher->start(path, arguments))
            return true;
        why = QStringLiteral("the installer did not start");
    }
    updater.setup.print(QStringLiteral("update failed: ") + why);
    // The installer is forgotten, so a later quit does not try to start it again.
    installer.reset();
    updater.failure = l10n().updaterInstallFailed();
    updater.current = UpdateState::failed;
    updater.notify();
    return false;
}

void UpdateInstaller::relaunch(const std::function<bool()> &step)
{
    // A step that returns false stops everything before the installer runs.
    if (step && !step())
        return;
    // An installer that is refused keeps the app running, showing why.
    if (!runSetup(true))
        return;
    // The app exits after the installer starts, and also when there was none to start.
    updater.setup.exit(0);
}

void UpdateInstaller::installOnQuit()
{
    // Only a downloaded and checked installer is started, and without the relaunch flag. Its
    // result is not used, since the app is ending.
    if (updater.current == UpdateState::ready)
        runSetup(false);
}

} // namespace ovrin
