// The desktop's keyring asks for its password, and while it does it answers
// nothing: the program still opens its window and a screen reader reads it,
// since nothing the window does waits on the keyring. The keyring here is a
// secret service that takes every call and never answers one.
#include "journey.h"

#include "l10n/l10n.h"
#include "support/x_desktop.h"

#ifdef OVRIN_TEST_DBUS
#include "accessible_names.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace ovrin;
using namespace ovrin::test;

namespace {

QString programPath()
{
    return qEnvironmentVariable("OVRIN_JOURNEY_PROGRAM", QStringLiteral(OVRIN_EXE));
}

// Takes every call to the secret service and answers none.
class SilentKeyring : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

} // namespace

TEST(KeyringJourney, TheWindowAnswersAScreenReaderWhileTheKeyringAnswersNothing)
{
    if (const QString tool = missingTool({"Xvfb", "dbus-daemon"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed (scripts/install-deps installs it)";
    if (!QFile::exists("/usr/share/dbus-1/services/org.a11y.Bus.service"))
        GTEST_SKIP() << "at-spi2-core is not installed (scripts/install-deps installs it)";

    QTemporaryDir home;
    XDesktop desk;
    ASSERT_TRUE(desk.start());

    // A session bus of the journey's own, which starts the accessibility bus when asked.
    const QString busAddress = QStringLiteral("unix:path=") + home.filePath("bus");
    QProcessEnvironment busEnv = QProcessEnvironment::systemEnvironment();
    QDir().mkpath(home.filePath("bus-home/run"));
    QFile::setPermissions(home.filePath("bus-home/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    busEnv.insert("HOME", home.filePath("bus-home"));
    busEnv.insert("XDG_RUNTIME_DIR", home.filePath("bus-home/run"));
    busEnv.insert("DISPLAY", ":" + desk.display);
    QProcess &bus = desk.helper();
    bus.setProcessEnvironment(busEnv);
    bus.start(QStringLiteral("dbus-daemon"),
              {"--session", "--nofork", "--nopidfile", "--print-address=1", "--address=" + busAddress});
    ASSERT_TRUE(bus.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return bus.canReadLine(); }, 10000)) << bus.readAllStandardError().toStdString();

    const QString connection = QStringLiteral("silent-keyring");
    SilentKeyring keyring;
    {
        QDBusConnection dbus = QDBusConnection::connectToBus(busAddress, connection);
        ASSERT_TRUE(dbus.isConnected());
        ASSERT_TRUE(dbus.registerService(QStringLiteral("org.freedesktop.secrets")));
        ASSERT_TRUE(dbus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &keyring,
                                               QDBusConnection::SubPath));
    }

    // A program past its first run, with a provider whose key it reads at the start.
    writeSettings(home, QStringLiteral("en"));
    QProcessEnvironment env = withHome(desk.env, home);
    env.remove("QUILLET_TEST"); // the desktop's keyring, not the tests' none
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    QDir().mkpath(home.filePath("run"));
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QProcess &app = desk.helper();
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(programPath(), {});
    ASSERT_TRUE(app.waitForStarted(5000));

    // A call the keyring never answers ends only after D-Bus's 25 seconds:
    // the window's names are read well before, the keyring still silent.
    QStringList names;
    QString error;
    const bool read = pollFor(
        [&] {
            names = shownAccessibleNames(busAddress, app.processId(), &error);
            return names.contains(l10n().appNavWeek()) && names.contains(l10n().weekNotesTitle());
        },
        15000);
    EXPECT_TRUE(read) << error.toStdString() << "\n" << names.join('\n').toStdString();
    EXPECT_EQ(app.state(), QProcess::Running);
    XDesktop::stop(app);
    QDBusConnection::disconnectFromBus(connection);
}

#endif
