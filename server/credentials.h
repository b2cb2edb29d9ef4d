#pragma once

#include <QByteArray>
#include <QString>

// Passwords and device tokens, through libsodium.
namespace ovrin::server::credentials {

// A device token: 32 bytes from the system's secure source, as 43 base64url characters.
QByteArray newToken();
// What is stored of a token: its SHA-256. A token is 256 random bits, so a
// fast hash is enough; no dictionary reaches it.
QByteArray tokenHash(const QByteArray &token);

// An Argon2id hash (crypto_pwhash_str) with libsodium's interactive limits.
// Throws std::runtime_error when the memory for it cannot be had.
QByteArray hashPassword(const QString &password);
// True when `password` matches `hash`. With an empty hash it checks against a
// stand-in hash and returns false, so an unknown e-mail costs what a known one does.
bool passwordMatches(const QByteArray &hash, const QString &password);

// An opaque id for a device: 16 random bytes as 32 hex digits.
QString newDeviceId();

} // namespace ovrin::server::credentials
