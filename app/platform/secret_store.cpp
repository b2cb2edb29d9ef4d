#include "secret_store.h"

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
#ifdef _WIN32
    static CredentialManagerStore store;
#elif defined(OVRIN_HAVE_LIBSECRET)
    static LibsecretStore store;
#else
    static NoSecretStore store;
#endif
    return store;
}

std::optional<QString> secretGet(const QString &service, const QString &account)
{
    return SecretStore::system().get(service, account);
}

void secretSet(const QString &service, const QString &account, const QString &value)
{
    SecretStore::system().set(service, account, value);
}

} // namespace ovrin
