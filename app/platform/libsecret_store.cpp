/*
 * Reads and writes secrets in the desktop's secret service through libsecret's synchronous calls,
 * each filed under one schema with the service and account as string attributes. Before any call,
 * available() probes the session bus once and caches the answer for the store's life. The probe
 * needs a bus address it can see, then either a current owner of the secrets name or that name
 * among the ones the bus can start. Reads give text only when the stored bytes are valid UTF-8,
 * and a write of an empty value deletes the entry.
 */
#ifdef OVRIN_HAVE_LIBSECRET

// GLib's headers use names that Qt defines as macros, so they come first.
#include <libsecret/secret.h>

#include "libsecret_store.h"

#include <QByteArray>
#include <QDebug>
#include <QFileInfo>
#include <QStringDecoder>

namespace ovrin {

namespace {

const SecretSchema *schema()
{
    // Static so the pointer handed to every libsecret call stays valid. The attribute list ends
    // with an entry whose name is null, which is how libsecret finds its end, and the trailing
    // zeros fill the schema's reserved fields.
    static const SecretSchema s = {
        "app.ovrin.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// GLib would try to autolaunch a bus (and wait on X11) when none is
// configured; only an address we can see counts.
bool sessionBusConfigured()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

bool callBool(GDBusConnection *bus, const char *method, const char *arg, bool *out)
{
    GError *error = nullptr;
    // Both bus queries wait at most 2000 ms, so a stalled bus makes the first available() slow
    // rather than stuck; a failed call returns false and leaves *out untouched.
    GVariant *reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, g_variant_new("(s)", arg),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    gboolean b = FALSE;
    g_variant_get(reply, "(b)", &b);
    g_variant_unref(reply);
    *out = b;
    return true;
}

bool secretServiceActivatable(GDBusConnection *bus)
{
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                  G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                                                  &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    GVariantIter *names = nullptr;
    const gchar *name = nullptr;
    bool found = false;
    g_variant_get(reply, "(as)", &names);
    // Every name is visited, and found stays true once any of them equals the secrets service's
    // name.
    while (g_variant_iter_loop(names, "&s", &name))
        found = found || g_strcmp0(name, "org.freedesktop.secrets") == 0;
    g_variant_iter_free(names);
    g_variant_unref(reply);
    return found;
}

void warn(const char *what, GError *error)
{
    // The message names the failing call, never the secret.
    qWarning().noquote() << "secrets:" << what << QString::fromUtf8(error ? error->message : "failed");
    g_clear_error(&error);
}

} // namespace

bool LibsecretStore::available()
{
    if (reachable)
        return *reachable;
    // Cached as false before probing, so each early return below leaves a definite answer and
    // later calls never probe again.
    reachable = false;
    if (!sessionBusConfigured())
        return false;
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // The shared connection would end the process when the bus goes away.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    bool owned = false;
    // A name with an owner answers now; failing that, a bus that can start the service on demand
    // also counts.
    if (!callBool(bus, "NameHasOwner", "org.freedesktop.secrets", &owned))
        owned = false;
    reachable = owned || secretServiceActivatable(bus);
    g_object_unref(bus);
    return *reachable;
}

std::optional<QString> LibsecretStore::get(const QString &service, const QString &account)
{
    if (!available())
        return std::nullopt;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GError *error = nullptr;
    gchar *secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.constData(), "account",
                                                a.constData(), nullptr);
    if (error) {
        warn("reading failed:", error);
        return std::nullopt;
    }
    // No error and no secret means nothing is stored under these attributes.
    if (!secret)
        return std::nullopt;
    // Decodes the whole buffer at once; invalid UTF-8 sets hasError, and the read then counts as
    // none rather than as a mangled secret.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(secret, static_cast<qsizetype>(qstrlen(secret))));
    secret_password_free(secret);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

void LibsecretStore::set(const QString &service, const QString &account, const QString &value)
{
    if (!available())
        return;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GError *error = nullptr;
    if (value.isEmpty()) {
        secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(), "account", a.constData(),
                                   nullptr);
        if (error)
            warn("deleting failed:", error);
        return;
    }
    QByteArray v = value.toUtf8();
    // The label shown in keyring managers is service/account, as secretTarget builds it.
    const QByteArray label = secretTarget(service, account).toUtf8();
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), v.constData(), nullptr,
                               &error, "service", s.constData(), "account", a.constData(), nullptr);
    // Overwrites this copy of the secret's bytes once the service has been handed them.
    v.fill('\0');
    if (error)
        warn("storing failed:", error);
}

} // namespace ovrin

#endif
