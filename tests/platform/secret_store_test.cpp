/*
 * Tests the secret stores. The in-memory store is checked for how it sets, replaces and deletes.
 * When built with libsecret, the libsecret store must answer quickly, read nothing and drop writes
 * when no secret service can be reached: first with no session bus at all, then with a private bus
 * that offers no services.
 */
#include "platform/libsecret_store.h"
#include "platform/secret_store.h"
#include "support/env.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovrin;

TEST(MemorySecretStore, StoresReplacesAndDeletes)
{
    MemorySecretStore s;
    // Setting an empty value deletes the entry; on a missing entry it creates nothing.
    s.set("Pendrel AI", "claude", ""); // deleting what is not there is no error
    EXPECT_TRUE(s.entries().isEmpty());

    s.set("Pendrel AI", "claude", "old");
    s.set("Pendrel AI", "claude", "new");
    EXPECT_EQ(s.get("Pendrel AI", "claude"), "new");
    // Entries are keyed as service/account.
    EXPECT_EQ(s.entries().keys(), QStringList{"Pendrel AI/claude"});

    // A non-ASCII value comes back unchanged, and the same account under another service is
    // absent.
    const QString key = QStringLiteral("clé-🔑-ключ");
    s.set("Pendrel AI", "openai", key);
    EXPECT_EQ(s.get("Pendrel AI", "openai"), key);
    EXPECT_EQ(s.get("Ovrin", "openai"), std::nullopt);

    s.set("Pendrel AI", "claude", "");
    EXPECT_EQ(s.get("Pendrel AI", "claude"), std::nullopt);
}

#ifdef OVRIN_HAVE_LIBSECRET
namespace {
// Every call of a store that cannot reach a secret service returns at once.
void expectFastAndEmpty(LibsecretStore &store)
{
    // A single 3-second bound covers all four calls.
    QElapsedTimer t;
    t.start();
    store.set("Pendrel AI", "claude", "sk-test");
    EXPECT_EQ(store.get("Pendrel AI", "claude"), std::nullopt);
    store.set("Pendrel AI", "claude", "");
    EXPECT_FALSE(store.available());
    EXPECT_LT(t.elapsed(), 3000);
}
} // namespace

TEST(LibsecretStore, WithoutSessionBusReadsNothingAndDropsWrites)
{
    QTemporaryDir runtime;
    test::ScopedEnv env;
    // Clearing the bus address and DISPLAY and pointing the runtime directory at an empty
    // temporary directory leaves no session bus to find.
    env.unset("DBUS_SESSION_BUS_ADDRESS").unset("DISPLAY").set("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    LibsecretStore store;
    expectFastAndEmpty(store);
}

TEST(LibsecretStore, SessionBusWithoutSecretServiceFailsFast)
{
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    QTemporaryDir dir;
    const QString config = dir.filePath("bus.conf");
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A bare session bus: no service files, so nothing can be activated on it.
    f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=" + dir.path().toUtf8() + "</listen>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    f.close();
    QProcess bus;
    // --print-address=1 writes the bus address to stdout, where the first line is read. --nofork
    // keeps the daemon a child, so kill() ends it.
    bus.start(daemon, {"--config-file=" + config, "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QByteArray address = bus.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    {
        // The address is set only while the store exists, and the bus is killed once the store is
        // gone.
        test::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", address);
        LibsecretStore store;
        expectFastAndEmpty(store);
    }
    bus.kill();
    bus.waitForFinished();
}
#endif
