/*
 * Checks that the login switch keeps the Settings flag openAtLogin in line with the login items,
 * both through an in-memory registry and through an autostart folder. LoginSwitch writes through
 * LoginItems, which writes through FakeRegistry. Failures are staged by dropping a key from
 * FakeRegistry::keys, which makes every call on that key fail. The tests expect a failed change to
 * put the flag back, sync to read the items' state into the flag, and a failed query to leave the
 * flag as it was.
 */
#include "settings/login_items_switch.h"

#include "journal/settings/settings.h"
#include "platform/login_items.h"
#include "platform/secret_store.h"
#include "platform/win/login_registry.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace ovrin {
namespace {

using win::RegValue;

// The current user's registry in memory: keys exist only when listed.
struct FakeRegistry : win::Registry
{
    // Only these two keys exist at first. Erasing one makes set, remove and get on it fail.
    std::set<std::u16string> keys{win::runKey, win::approvedKey};
    // Values are stored per (key, value name) pair.
    std::map<std::pair<std::u16string, std::u16string>, RegValue> values;

    bool set(const std::u16string &key, const std::u16string &name, const RegValue &value) override
    {
        if (!keys.count(key))
            return false;
        values[{key, name}] = value;
        return true;
    }
    bool remove(const std::u16string &key, const std::u16string &name) override
    {
        if (!keys.count(key))
            return false;
        values.erase({key, name});
        return true;
    }
    // The outer optional is empty when the key is missing, which the switch treats as a failed
    // read. The inner optional is empty when the key exists but the value does not.
    std::optional<std::optional<RegValue>> get(const std::u16string &key, const std::u16string &name) override
    {
        if (!keys.count(key))
            return std::nullopt;
        const auto it = values.find({key, name});
        return it == values.end() ? std::optional<RegValue>() : std::optional<RegValue>(it->second);
    }
    // A test-only peek at the "Ovrin" value that skips the key check.
    std::optional<RegValue> at(const std::u16string &key) const
    {
        const auto it = values.find({key, u"Ovrin"});
        return it == values.end() ? std::nullopt : std::optional<RegValue>(it->second);
    }
};

const QString program = QStringLiteral("C:\\Program Files\\Ovrin\\Ovrin.exe");

// Builds the run value for a path and then overrides its type. The cases below use 1 for a plain
// string, 2 for an expandable string and 6 for a link.
RegValue sz(const QString &text, unsigned long type = 1)
{
    RegValue v = win::runValue(text.toStdU16String());
    v.type = type;
    return v;
}

// Members are built in declaration order: the directory before settings, and the registry before
// items. The switch holds references to settings and items, so it must be declared last.
struct LoginFixture : ::testing::Test
{
    QTemporaryDir dir;
    MemorySecretStore secrets;
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath("settings.json"), &secrets);
    FakeRegistry registry;
    std::unique_ptr<LoginItems> items = LoginItems::registry(registry);
    LoginSwitch toggle{*settings, *items, program};
};

TEST_F(LoginFixture, OnWritesBothValuesAndOffRemovesThem)
{
    toggle.set(true);
    EXPECT_TRUE(settings->openAtLogin);
    EXPECT_FALSE(toggle.error());
    EXPECT_EQ(registry.at(win::runKey), sz(program));
    // The exact value the items write under the approved key; the test compares it byte for byte.
    const RegValue approved{3, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(registry.at(win::approvedKey), approved);
    EXPECT_EQ(items->query(), true);

    toggle.set(false);
    EXPECT_FALSE(settings->openAtLogin);
    EXPECT_TRUE(registry.values.empty());
    // Turning off when neither value is present still counts as success.
    toggle.set(false); // neither value present
    EXPECT_FALSE(toggle.error());
}

// Only the exact, unquoted program path without arguments, stored as a string, expandable string
// or link, counts as on. For the approved value, a first byte of 3 counts as off, while 6, an
// empty value or a non-binary value count as on.
TEST_F(LoginFixture, QueryReadsTheValuesByTheirTypes)
{
    struct Case
    {
        const char *what;
        std::optional<RegValue> run;
        std::optional<RegValue> approved;
        bool on;
    };
    const Case cases[] = {
        {"path, no approval", sz(program), std::nullopt, true},
        {"expandable string", sz(program, 2), std::nullopt, true},
        {"link", sz(program, 6), std::nullopt, true},
        {"quoted", sz(QLatin1Char('"') + program + QLatin1Char('"')), std::nullopt, false},
        {"with arguments", sz(program + QStringLiteral(" --tray")), std::nullopt, false},
        {"other case", sz(program.toLower()), std::nullopt, false},
        {"binary run", RegValue{3, sz(program).data}, std::nullopt, false},
        {"no run", std::nullopt, win::approvedValue(), false},
        {"approved odd", sz(program), RegValue{3, {3, 0, 0}}, false},
        {"approved even", sz(program), RegValue{3, {6}}, true},
        {"approved empty", sz(program), RegValue{3, {}}, true},
        {"approved not binary", sz(program), RegValue{4, {1, 0, 0, 0}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        registry.values.clear();
        if (c.run)
            registry.set(win::runKey, u"Ovrin", *c.run);
        if (c.approved)
            registry.set(win::approvedKey, u"Ovrin", *c.approved);
        // The flag is set to the opposite first, so a passing check proves that sync wrote it.
        settings->openAtLogin = !c.on;
        toggle.sync();
        EXPECT_EQ(settings->openAtLogin, c.on);
    }
}

TEST_F(LoginFixture, AFailedChangePutsTheSwitchBack)
{
    // Without the approved key, enabling fails partway through.
    registry.keys.erase(win::approvedKey);
    toggle.set(true);
    EXPECT_FALSE(settings->openAtLogin);
    EXPECT_EQ(toggle.error(), QStringLiteral("Couldn't make Ovrin open at login."));
    // Nothing left behind that would start the program while the switch shows off.
    EXPECT_FALSE(registry.at(win::runKey));
    // The flag is also reloaded from disk, to prove that the rolled-back value was saved.
    EXPECT_FALSE(Settings::at(settings->path, &secrets)->openAtLogin);

    settings->openAtLogin = true;
    registry.set(win::runKey, u"Ovrin", sz(program));
    // The approved key is still missing, so removal fails and the flag stays on.
    toggle.set(false);
    EXPECT_TRUE(settings->openAtLogin);
    EXPECT_EQ(toggle.error(), QStringLiteral("Couldn't remove Ovrin from the login items."));

    toggle.sync(); // the query fails: the setting stays
    EXPECT_TRUE(settings->openAtLogin);
}

#ifdef Q_OS_LINUX
// A full disk: the entry that could not be written whole is not there, and
// the switch hears that it failed.
TEST(Autostart, AnEntryThatCannotBeWrittenWholeIsAFailure)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("autostart");
    auto items = LoginItems::autostart(folder);
    items->set(QStringLiteral("Ovrin"), QStringLiteral("/opt/ovrin/Ovrin"));
    ASSERT_TRUE(QDir().mkpath(folder));
    bool enabled = true;
    {
        // The limit holds only inside this block, so the checks below run without it.
        test::FileSizeLimit limit(10);
        enabled = items->enable();
    }
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(QFile::exists(folder + "/Ovrin.desktop"));
    EXPECT_EQ(items->query(), false);
}
#endif

// The entry must run exactly the path that was set. A different path makes query false. Disabling
// twice succeeds, the second time with no file present.
TEST(Autostart, EntryStartsTheExactProgram)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("autostart");
    auto items = LoginItems::autostart(folder);
    items->set(QStringLiteral("Ovrin"), QStringLiteral("/opt/ovrin/Ovrin"));
    EXPECT_EQ(items->query(), false);
    ASSERT_TRUE(items->enable());
    QFile file(folder + "/Ovrin.desktop");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\nExec=/opt/ovrin/Ovrin\n"));
    file.close();
    EXPECT_EQ(items->query(), true);

    items->set(QStringLiteral("Ovrin"), QStringLiteral("/other/Ovrin"));
    EXPECT_EQ(items->query(), false);
    ASSERT_TRUE(items->disable());
    EXPECT_FALSE(QFile::exists(folder + "/Ovrin.desktop"));
    EXPECT_TRUE(items->disable());

    // A path with a space is wrapped in quotes.
    EXPECT_EQ(autostartExec(QStringLiteral("/home/a b/Ovrin")), QStringLiteral("\"/home/a b/Ovrin\""));
    // The percent sign is doubled, and each quote is written as two backslashes and a quote inside
    // the outer quotes.
    EXPECT_EQ(autostartExec(QStringLiteral("/x/100%/\"q\"")), QStringLiteral("\"/x/100%%/\\\\\"q\\\\\"\""));
}

} // namespace
} // namespace ovrin
