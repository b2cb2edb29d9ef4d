#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace ovrin {

// One secret text under a service name and an account name. Secrets live
// only here: never in a plain file, never in a log.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // None when there is no such secret or it cannot be read.
    virtual std::optional<QString> get(const QString &service, const QString &account) = 0;
    // Replaces the stored value; an empty value deletes it. Failures are dropped:
    // a secret whose write failed is simply missing next time.
    virtual void set(const QString &service, const QString &account, const QString &value) = 0;
    // Whether a secret set now is still there after the program closes.
    virtual bool keeps() { return true; }
    // Hands the secret, or none, to `done` on the caller's thread, unless
    // `context` is gone by then. A store that may wait does so elsewhere and
    // answers later; one that never waits answers before returning.
    virtual void fetch(const QString &service, const QString &account, QObject *context,
                       std::function<void(std::optional<QString>)> done)
    {
        (void)context;
        done(get(service, account));
    }

    // The platform's store: the Credential Manager on Windows, the desktop's
    // secret service on Linux, each asked on a thread of its own (see
    // BackgroundSecretStore); a store that keeps nothing where neither exists.
    static SecretStore &system();
};

// Holds nothing and drops every write.
class NoSecretStore : public SecretStore
{
public:
    std::optional<QString> get(const QString &, const QString &) override { return std::nullopt; }
    void set(const QString &, const QString &, const QString &) override {}
    bool keeps() override { return false; }
};

// In memory, for tests and runs that must not touch the user's keyring.
class MemorySecretStore : public SecretStore
{
public:
    std::optional<QString> get(const QString &service, const QString &account) override;
    void set(const QString &service, const QString &account, const QString &value) override;
    // "service/account" -> value
    const QHash<QString, QString> &entries() const { return stored; }

private:
    QHash<QString, QString> stored;
};

// The credential's name: service, "/", account.
QString secretTarget(const QString &service, const QString &account);

// The system store.
void secretFetch(const QString &service, const QString &account, QObject *context,
                 std::function<void(std::optional<QString>)> done);
void secretSet(const QString &service, const QString &account, const QString &value);

} // namespace ovrin
