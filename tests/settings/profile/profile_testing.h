#pragma once

// Shared by the profile tests: a signed-in settings folder on the loopback service.

#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "journal/sync/sync.h"
#include "platform/secret_store.h"
#include "support/fake_service.h"
#include "support/files.h"
#include "support/wait_for.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace ovrin::test {

inline void putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

struct Account
{
    static constexpr const char *email = "ada@example.com";
    FakeService service;
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath(QStringLiteral("settings.json")));
    QString token;
    int notices = 0;

    explicit Account(bool signedIn = true)
    {
        settings->serviceUrl = service.url();
        if (signedIn)
            token = service.addDevice(QString::fromLatin1(email), QStringLiteral("Desk"));
        settings->cloudToken = [this]() -> std::optional<QString> {
            if (token.isEmpty())
                return std::nullopt;
            return token;
        };
        QObject::connect(settings.get(), &Notifier::changed, [this] { ++notices; });
    }
};

// An account on the loopback service with a Sync and Settings of this device
// that share the token and the secret store, as the shell wires them.
// `keyring` false: a desktop without one, where the token lives in memory.
struct Device
{
    static constexpr const char *email = "ada.lovelace@example.com";
    FakeService service;
    QTemporaryDir dir;
    MemorySecretStore secrets;
    NoSecretStore noKeyring;
    std::unique_ptr<Settings> settings;
    Store store{QString(), QString(), {}};
    std::unique_ptr<Sync> sync;

    explicit Device(bool signedIn = true, bool keyring = true)
        : settings(Settings::at(dir.filePath(QStringLiteral("settings.json")),
                                keyring ? static_cast<SecretStore *>(&secrets) : &noKeyring))
    {
        service.signInAs = QString::fromLatin1(email);
        if (signedIn)
            secrets.set(QStringLiteral("Ovrin"), syncTokenAccount(),
                        service.addDevice(QString::fromLatin1(email), QStringLiteral("Desk")));
        settings->serviceUrl = service.url();
        // As the app's: the address the settings hold.
        sync = std::make_unique<Sync>(QStringLiteral("Desk"), Sync::tokenReader(secrets),
                                      [this] { return settings->serviceUrl; }, store, Sync::tokenWriter(secrets));
        settings->cloudToken = [this] { return sync->token(); };
    }
};

} // namespace ovrin::test
