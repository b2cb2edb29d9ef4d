// Downloading, verifying and starting the installer.
#include "shell/updater/updater.h"
#include "shell/updater/updater_requests.h"

#include "core/answer_limits.h"
#include "core/clock.h"
#include "l10n/l10n.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cmath>
#include <limits>
#include <sodium.h>

namespace ovrin {

namespace {

// The request must be sent within 15 s, or the reply is aborted.
constexpr qint64 connectLimitMs = 15'000;

// The feed's "size", cut toward zero; none when it is missing or not a usable number.
std::optional<qint64> sizeOf(const Json &manifest)
{
    const auto it = manifest.find("size");
    if (it == manifest.end() || !it->is_number())
        return std::nullopt;
    // An unsigned size above the qint64 maximum gives none.
    if (it->is_number_unsigned()) {
        const auto n = it->get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(n);
    }
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    // A fractional size is truncated, so 1234.9 becomes 1234. NaN, infinities and magnitudes above
    // 9.0e18 give none.
    const double d = std::trunc(it->get<double>());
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


void Updater::install()
{
    // A ready installer is never downloaded over.
    if (!offeredManifest || !offered || current == UpdateState::downloading || current == UpdateState::ready)
        return;
    dropCheck();
    failure.reset();
    current = UpdateState::downloading;
    notify();
    // Any running check was dropped above, so its answer cannot overwrite the downloading state.
    installFile();
}

void Updater::installFile()
{
    downloaded = 0;
    notify();

    const Json &m = *offeredManifest;
    auto d = std::make_unique<Download>();
    // The name comes from the offered version, which acceptFeed limited to safe characters.
    d->file.setFileName(QDir(setup.tempDir).filePath(QStringLiteral("Ovrin-%1-setup.exe").arg(*offered)));
    const auto expected = sizeOf(m);
    const auto url = m.find("url");
    if (!expected || url == m.end() || !url->is_string()) {
        // The Download is stored before failInstall, so failInstall finds it and moves the state
        // to failed.
        download = std::move(d);
        failInstall(expected ? QStringLiteral("the update has no download address")
                             : QStringLiteral("the update gives no size for its download"));
        return;
    }
    // No real installer comes near the ceiling; one above it would only fill the disk.
    if (*expected > limits::installerBytes) {
        download = std::move(d);
        failInstall(
            QStringLiteral("the update's size %1 is more than %2 bytes").arg(*expected).arg(limits::installerBytes));
        return;
    }
    d->expected = *expected;
    d->url = jsonString(*url);

    QNetworkReply *reply = network().get(QNetworkRequest{QUrl(d->url)});
    // Unread data stays in the socket, so memory stays flat however fast the feed sends.
    reply->setReadBufferSize(limits::readBufferBytes);
    d->reply = reply;
    // The abort is queued and guarded by the QPointer, so a reply deleted in the meantime is left
    // alone. requestSent stops the timer.
    d->connectLimit = setup.clock->timer([reply = QPointer<QNetworkReply>(reply)] {
        if (reply)
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    d->connectLimit->start(connectLimitMs);
    Download *held = d.get();
    connect(reply, &QNetworkReply::requestSent, this, [held] { held->connectLimit->stop(); });
    connect(reply, &QNetworkReply::readyRead, this, [this] { downloadChunk(); });
    connect(reply, &QNetworkReply::finished, this, [this] { downloadFinished(); });
    download = std::move(d);
}

void Updater::downloadChunk()
{
    Download &d = *download;
    QString why;
    // On refusal, answer fills why with the reason.
    if (!d.answer(why)) {
        failInstall(why);
        return;
    }
    const QByteArray chunk = d.reply->readAll();
    if (chunk.isEmpty())
        return;
    // More than announced is refused at once rather than written on.
    if (d.received + chunk.size() > d.expected) {
        failInstall(QStringLiteral("the download is more than %1 bytes").arg(d.expected));
        return;
    }
    if (d.file.write(chunk) != chunk.size()) {
        failInstall(QStringLiteral("cannot write %1: %2").arg(d.file.fileName(), d.file.errorString()));
        return;
    }
    // The digest is built as the data arrives, so checking the signature needs no second read of
    // the file.
    d.digest.addData(chunk);
    d.received += chunk.size();
    // 250 of 1000 bytes gives 0.25. An expected size of zero shows 0.
    downloaded = d.expected > 0 ? std::clamp(double(d.received) / double(d.expected), 0.0, 1.0) : 0.0;
    notify();
}

void Updater::downloadFinished()
{
    // A failure or cancel has already released the download.
    if (!download)
        return;
    Download &d = *download;
    if (d.reply->error() != QNetworkReply::NoError) {
        failInstall(d.reply->errorString());
        return;
    }
    // Bytes still buffered are handled first. That may fail and release the download, hence the
    // second check.
    if (d.reply->bytesAvailable() > 0) {
        downloadChunk();
        if (!download)
            return;
    }
    QString why;
    if (!d.answer(why)) {
        failInstall(why);
        return;
    }
    if (!d.file.flush()) {
        failInstall(QStringLiteral("cannot write %1: %2").arg(d.file.fileName(), d.file.errorString()));
        return;
    }
    d.file.close();
    const QString path = d.file.fileName();
    // The size on disk is compared, so a download that stopped at 900 of 1000 bytes fails.
    const qint64 length = QFileInfo(path).size();
    if (length != d.expected) {
        failInstall(QStringLiteral("the download is %1 bytes, not %2").arg(length).arg(d.expected));
        return;
    }
    const Json &m = *offeredManifest;
    const auto signature = m.find("signature");
    if (signature == m.end() || !signature->is_string()) {
        failInstall(QStringLiteral("the update has no signature"));
        return;
    }
    const QString sig = jsonString(*signature);
    // The signature covers the SHA-256 digest of the received bytes.
    if (!verifyDigest(d.digest.result(), sig, setup.publicKey)) {
        failInstall(QStringLiteral("the download isn’t signed with Ovrin’s key"));
        return;
    }
    d.reply->deleteLater();
    download.reset();
    // The path, size and signature are kept so that runSetup can check the file again before
    // starting it.
    installer = path;
    installerSize = length;
    installerSignature = sig;
    current = UpdateState::ready;
    notify();
}

void Updater::failInstall(const QString &why)
{
    // The download is moved out first, so a second call finds none.
    const std::unique_ptr<Download> d = std::move(download);
    if (d) {
        d->drop(this);
        removeFile(d->file.fileName());
    }
    // A cancel came first and has already set the state.
    if (!d && current != UpdateState::downloading)
        return;
    // The detailed reason goes to the debug output, while the user sees the localized message.
    setup.print(QStringLiteral("update failed: ") + why);
    failure = l10n().updaterInstallFailed();
    current = UpdateState::failed;
    notify();
}

void Updater::cancel()
{
    // Deletes a partial file, if any.
    if (const std::unique_ptr<Download> d = std::move(download)) {
        d->drop(this);
        removeFile(d->file.fileName());
    }
    current = offered ? UpdateState::available : UpdateState::idle;
    notify();
}

bool Updater::verifyUpdate(const QString &file, const QString &signature, const QByteArray &publicKey)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashes the file as it reads it, and an unreadable file gives false.
    if (!hash.addData(&f))
        return false;
    return verifyDigest(hash.result(), signature, publicKey);
}

bool Updater::verifyDigest(const QByteArray &digest, const QString &signature, const QByteArray &publicKey)
{
    // A key of the wrong length, or libsodium failing to initialize, gives false.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || sodium_init() < 0)
        return false;
    const auto decoded =
        QByteArray::fromBase64Encoding(signature.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(decoded.decoded.constData()),
                                       reinterpret_cast<const unsigned char *>(digest.constData()),
                                       quint64(digest.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData()))
           == 0;
}

bool Updater::runSetup(bool relaunch)
{
    if (!installer || !QFileInfo::exists(*installer))
        return true; // nothing to start: the app simply ends
    const QString path = *installer;
    // The file waited in a shared folder since it was checked.
    QString why;
    // The size is compared first, and only a matching file is hashed. A mismatch deletes the file.
    if (QFileInfo(path).size() != installerSize || !verifyUpdate(path, installerSignature, setup.publicKey)) {
        removeFile(path);
        why = QStringLiteral("the installer changed after it was checked");
    } else {
        QStringList arguments{QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                              QStringLiteral("/NORESTART"), QStringLiteral("/CURRENTUSER")};
        // Only a restart asks the installer to start the app again.
        if (relaunch)
            arguments << QStringLiteral("/RELAUNCH=1");
        if (setup.launcher->start(path, arguments))
            return true;
        why = QStringLiteral("the installer did not start");
    }
    setup.print(QStringLiteral("update failed: ") + why);
    // A refused installer is forgotten, so a later quit starts nothing.
    installer.reset();
    failure = l10n().updaterInstallFailed();
    current = UpdateState::failed;
    notify();
    return false;
}

void Updater::relaunch(const std::function<bool()> &step)
{
    // Runs before anything else, so a step that returns false leaves the installer and the state
    // untouched.
    if (step && !step())
        return;
    // An installer that is refused keeps the app running, showing why.
    if (!runSetup(true))
        return;
    // Also reached when there is no installer, so the process ends either way.
    setup.exit(0);
}

void Updater::installOnQuit()
{
    // Only a verified, ready installer is started.
    if (current == UpdateState::ready)
        runSetup(false);
}

} // namespace ovrin
