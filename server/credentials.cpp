/*
 * Wraps libsodium for the server's secrets: random bytes for device tokens and ids, SHA-256 of
 * tokens, and Argon2id password strings. Each public function first calls ready(), which starts
 * the library or throws when it cannot. passwordMatches always runs one verification, against
 * standIn() when the stored hash is empty, so both cases pay for a hash check.
 */
#include "credentials.h"

#include <sodium.h>
#include <stdexcept>

namespace ovrin::server::credentials {

namespace {

void ready()
{
    // Thread-safe and idempotent; below 0 the library cannot work at all.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

QByteArray randomBytes(qsizetype n)
{
    ready();
    QByteArray out(n, '\0');
    randombytes_buf(out.data(), static_cast<size_t>(n));
    return out;
}

const QByteArray &standIn()
{
    // A function-local static is made once per process, so only the first check against an empty
    // hash also pays for making this hash; the password behind it is random hex that is never
    // kept.
    static const QByteArray hash = hashPassword(QString::fromLatin1(randomBytes(24).toHex()));
    return hash;
}

} // namespace

QByteArray newToken()
{
    return randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray tokenHash(const QByteArray &token)
{
    ready();
    QByteArray out(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char *>(out.data()),
                       reinterpret_cast<const unsigned char *>(token.constData()),
                       static_cast<unsigned long long>(token.size()));
    return out;
}

QByteArray hashPassword(const QString &password)
{
    ready();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("not enough memory to hash a password");
    // crypto_pwhash_str writes a NUL-terminated string, so the QByteArray ends at that terminator.
    return QByteArray(out);
}

bool passwordMatches(const QByteArray &hash, const QString &password)
{
    ready();
    const QByteArray utf8 = password.toUtf8();
    const QByteArray &against = hash.isEmpty() ? standIn() : hash;
    const bool match = crypto_pwhash_str_verify(against.constData(), utf8.constData(),
                                                static_cast<unsigned long long>(utf8.size()))
                       == 0;
    // The verify above still runs for an empty hash, so the cost matches, but its outcome is
    // discarded.
    return match && !hash.isEmpty();
}

QString newDeviceId()
{
    return QString::fromLatin1(randomBytes(16).toHex());
}

} // namespace ovrin::server::credentials
