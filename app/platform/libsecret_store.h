#pragma once

#ifdef OVRIN_HAVE_LIBSECRET

#include "platform/secret_store.h"

namespace ovrin {

// The desktop's secret service (over D-Bus), with the service and account
// names as attributes. Where no session bus or no secret service runs, reads
// give none and writes are dropped at once instead of waiting on D-Bus.
class LibsecretStore : public SecretStore
{
public:
    std::optional<QString> get(const QString &service, const QString &account) override;
    void set(const QString &service, const QString &account, const QString &value) override;
    bool keeps() override { return available(); }
    // Whether a secret service answers on the session bus; asked once per store.
    bool available();

private:
    std::optional<bool> reachable;
};

} // namespace ovrin

#endif
