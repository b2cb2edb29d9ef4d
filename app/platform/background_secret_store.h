#pragma once

#include "platform/secret_store.h"

#include <QHash>
#include <QObject>
#include <memory>
#include <thread>

namespace ovrin {

// A store whose every call may wait (the desktop's keyring asks for its
// password, its service hangs) run on a thread of its own, so that the
// window's thread never waits on it: reads answer through fetch on the
// caller's thread once known; writes are remembered at once and made in
// the background in the order they were asked for. The rule for callers:
// ask with fetch, never count on get for a secret not yet fetched or set.
class BackgroundSecretStore : public SecretStore
{
public:
    // How long the destructor waits for writes.
    static constexpr int kExitWaitMs = 3000;

    explicit BackgroundSecretStore(std::unique_ptr<SecretStore> inner, int exitWaitMs = kExitWaitMs);
    // Waits a little for writes still to be made; past that, leaves them to
    // end with the program rather than holding its exit.
    ~BackgroundSecretStore() override;

    // The value last fetched or set; none while not yet known. Never waits.
    std::optional<QString> get(const QString &service, const QString &account) override;
    void set(const QString &service, const QString &account, const QString &value) override;
    void fetch(const QString &service, const QString &account, QObject *context,
               std::function<void(std::optional<QString>)> done) override;
    // The inner store's answer, asked once in the background; true until it
    // has come, so that nothing is let go for a store that may yet answer.
    bool keeps() override;

private:
    struct Shared;
    struct Known
    {
        std::optional<QString> value;
        bool known = false;
        quint64 sets = 0; // writes asked for, so that an older read never overrides one
    };
    void run(std::function<void(SecretStore &)> job);

    std::shared_ptr<Shared> shared;
    int exitWait;
    QObject receiver; // on the caller's thread: where answers come back
    QHash<QString, Known> known;
    std::thread worker;
};

} // namespace ovrin
