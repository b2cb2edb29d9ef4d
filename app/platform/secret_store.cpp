#include "secret_store.h"

#include "platform/background_secret_store.h"

#ifdef _WIN32
#include "platform/win/credentials.h"

#include <QStringDecoder>
#elif defined(OVRIN_HAVE_LIBSECRET)
#include "platform/libsecret_store.h"
#endif

#include <QDebug>

namespace ovrin {

QString secretTarget(const QString &service, const QString &account)
{
    return service + QLatin1Char('/') + account;
}

std::optional<QString> MemorySecretStore::get(const QString &service, const QString &account)
{
    const auto it = stored.constFind(secretTarget(service, account));
    if (it == stored.constEnd())
        return std::nullopt;
    return *it;
}

void MemorySecretStore::set(const QString &service, const QString &account, const QString &value)
{
    if (value.isEmpty())
        stored.remove(secretTarget(service, account));
    else
        stored.insert(secretTarget(service, account), value);
}

#ifdef _WIN32
namespace {

class CredentialManagerStore : public SecretStore
{
public:
    std::optional<QString> get(const QString &service, const QString &account) override
    {
        const auto bytes = win::credRead(secretTarget(service, account).toStdWString());
        if (!bytes)
            return std::nullopt;
        // Another program may have written these bytes; a blob that is not
        // UTF-8 counts as no secret rather than a mangled one.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(QByteArrayView(bytes->data(), static_cast<qsizetype>(bytes->size())));
        if (utf8.hasError()) {
            qWarning().noquote() << "secrets: the stored value of" << secretTarget(service, account)
                                 << "is not UTF-8; ignored";
            return std::nullopt;
        }
        return text;
    }

    void set(const QString &service, const QString &account, const QString &value) override
    {
        const QByteArray bytes = value.toUtf8();
        win::credWrite(secretTarget(service, account).toStdWString(),
                       std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
};

} // namespace
#endif

SecretStore &SecretStore::system()
{
    // The window's thread never waits on the keyring: a locked one asks for
    // its password in a window of its own, for as long as the person takes.
#ifdef _WIN32
    static BackgroundSecretStore store(std::make_unique<CredentialManagerStore>());
#elif defined(OVRIN_HAVE_LIBSECRET)
    static BackgroundSecretStore store(std::make_unique<LibsecretStore>());
#else
    static NoSecretStore store;
#endif
    return store;
}

void secretFetch(const QString &service, const QString &account, QObject *context,
                 std::function<void(std::optional<QString>)> done)
{
    SecretStore::system().fetch(service, account, context, std::move(done));
}

void secretSet(const QString &service, const QString &account, const QString &value)
{
    SecretStore::system().set(service, account, value);
}

} // namespace ovrin
