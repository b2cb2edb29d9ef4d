#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace ovrin {

// A server address as a person types it, made whole and checked: the account
// token travels only encrypted, or to this machine.
class ServerAddress
{
public:
    // The address made whole (scheme added, trailing slashes gone), or the
    // catalog text that says what is wrong with it and what to do.
    struct Checked
    {
        QString url;
        std::optional<QString> error;
    };

    // The address the field's hint and the messages show as an example.
    static constexpr const char *kExample = "https://ovrin.example.org";

    // Without a scheme, https is meant, or http for this machine's own names.
    // Only http and https with a host and no user, query or fragment pass, and
    // http only to a loopback host.
    static Checked check(const QString &typed);
    // Whether the token may go to `url`: https or wss anywhere, http or ws to a loopback host.
    static bool carriesToken(const QUrl &url);
    // 127.0.0.0/8, ::1 (also written in full or IPv4-mapped) or "localhost".
    static bool loopbackHost(const QString &host);
};

} // namespace ovrin
