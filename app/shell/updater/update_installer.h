#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace ovrin {

class Updater;

// Downloads the installer its Updater offers, checks its length and signature,
// and starts it at restart or quit. The Updater keeps the state the screens
// show; this moves it along as the download goes.
class UpdateInstaller
{
public:
    explicit UpdateInstaller(Updater &updater);
    ~UpdateInstaller();

    // Downloads the offered version's installer into the temporary folder.
    void download();
    // Lets go of a download under way and removes what came of it.
    void drop();
    bool downloading() const { return bool(running); }
    // Runs `step` (false stops the restart), starts the installer so that it
    // starts the app again, and ends the process.
    void relaunch(const std::function<bool()> &step);
    // Starts a ready installer without the restart.
    void installOnQuit();
    const std::optional<QString> &setupPath() const { return installer; }

    // True only when `signature` (base64) is the key's Ed25519 signature over
    // the file's SHA-256 digest.
    static bool verifyUpdate(const QString &file, const QString &signature, const QByteArray &publicKey);
    // The same over a digest already taken.
    static bool verifyDigest(const QByteArray &digest, const QString &signature, const QByteArray &publicKey);

private:
    struct Download;

    void chunk();
    void finished();
    void fail(const QString &why);
    bool runSetup(bool relaunch);

    Updater &updater;
    std::unique_ptr<Download> running;
    std::optional<QString> installer;
    // What the installer was verified against, checked again before it starts.
    qint64 installerSize = -1;
    QString installerSignature;
};

} // namespace ovrin
