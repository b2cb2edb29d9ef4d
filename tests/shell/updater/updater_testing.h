#pragma once

// What the updater's tests share: a key pair made for the test, a launcher
// that records what it was asked to start, and waiting on the event loop.

#include "core/clock.h"
#include "shell/updater/updater.h"
#include "support/update_feed.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sodium.h>

namespace ovrin::test {

struct KeyPair
{
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, 0);
    KeyPair()
    {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
    }
    // base64 of the signature over `message` as it is.
    QByteArray signRaw(const QByteArray &message) const
    {
        QByteArray sig(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return sig.toBase64();
    }
    QByteArray sign(const QByteArray &file) const
    {
        return signRaw(QCryptographicHash::hash(file, QCryptographicHash::Sha256));
    }
};

struct Launch
{
    QString program;
    QStringList arguments;
};

class FakeLauncher : public InstallerLauncher
{
public:
    bool start(const QString &program, const QStringList &arguments) override
    {
        launches.append({program, arguments});
        return true;
    }
    QList<Launch> launches;
};

// An installer's bytes: more than one chunk of a download.
inline const QByteArray setupBytes = QByteArray(100 * 1024, 'x') + "installer";

// A temporary program folder with the uninstaller beside it, a loopback
// feed, a manual clock and a fresh key pair.
class UpdaterFixture : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QString program = root.filePath("program");
    QString temp = root.filePath("temp");
    QString notes = root.filePath("notes");
    QString settings = root.filePath("settings");
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(20, 15, 30, 123))};
    KeyPair keys;
    FakeLauncher launcher;
    UpdateFeed feed;
    QString language = "en";
    QString feedBase; // in place of the loopback feed's address when set
    QStringList printed;
    QList<int> exits;

    void SetUp() override
    {
        for (const QString &d : {program, temp, notes, settings})
            QDir().mkpath(d);
        QFile marker(program + "/unins000.exe");
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }

    std::unique_ptr<Updater> make(const QString &version = "1.0.3", const QByteArray &key = {})
    {
        return std::make_unique<Updater>(UpdaterSetup{
            .feed = feedBase.isEmpty() ? feed.base() : feedBase,
            .publicKey = key.isEmpty() ? keys.publicKey : key,
            .version = version,
            .programDir = program,
            .tempDir = temp,
            .notesDir = notes,
            .clock = &clock,
            .launcher = &launcher,
            .languageCode = [this] { return language; },
            .exit = [this](int code) { exits << code; },
            .print = [this](const QString &line) { printed << line; },
        });
    }

    std::unique_ptr<Updater> started(const QString &version = "1.0.3")
    {
        auto u = make(version);
        u->start(settings, {}, {});
        return u;
    }

    QByteArray stateFile() const
    {
        QFile f(settings + "/updates.json");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void writeStateFile(const QByteArray &bytes)
    {
        QFile f(settings + "/updates.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    void writeNote(const QString &version, const QByteArray &text)
    {
        QFile f(notes + "/" + version + ".md");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // A visible check, waited for.
    void checkNow(Updater &u)
    {
        const int before = feed.count("/windows/update-windows-x64.json");
        u.check();
        ASSERT_TRUE(waitFor([&] { return u.state() != UpdateState::checking; }));
        ASSERT_EQ(feed.count("/windows/update-windows-x64.json"), before + 1);
    }

    // Offers 1.1.0 with `installer` signed by the test key.
    void offer(const QByteArray &installer, qint64 size, const QByteArray &signature)
    {
        feed.installer = installer;
        feed.manifest = QStringLiteral(R"({"version":"1.1.0","url":"%1","size":%2,"signature":"%3"})")
                            .arg(feed.installerUrl())
                            .arg(size)
                            .arg(QString::fromLatin1(signature))
                            .toUtf8();
    }

    QString setupFile() const { return temp + "/Ovrin-1.1.0-setup.exe"; }

    // Installs what the feed offers and waits for the download to end.
    void installNow(Updater &u)
    {
        u.install();
        ASSERT_TRUE(waitFor([&] { return u.state() != UpdateState::downloading; }));
    }
};

} // namespace ovrin::test
