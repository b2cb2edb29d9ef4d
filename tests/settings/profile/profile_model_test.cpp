/*
 * Tests the profile panel's text helpers and ProfileModel, which runs account actions against the
 * fake service in test::Device through Settings and Sync. The free functions turn import answers,
 * sync state, names and avatar state into what the panel shows. The model does its work
 * asynchronously and exposes busy, message and armed flags that tests poll with waitFor.
 * Destructive actions need two presses: the first arms a question, keepIt or a different action
 * withdraws it, and only a repeated press sends the request. Several tests build the model or
 * Settings again from disk to show what survives a restart.
 */
#include "settings/profile/profile_model.h"

#include "kit/theme.h"
#include "l10n/l10n.h"
#include "profile_testing.h"
#include "support/printers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace ovrin {
namespace {

using test::Device;
using test::putFile;
using test::waitFor;

// value() throws on malformed text, so a typo in a case table fails loudly instead of testing an
// empty Json.
Json answer(const char *text)
{
    return parseJson(QByteArray(text)).value();
}

TEST(ImportOutcome, ErrorsFailAndCountsAddUpPerKind)
{
    const std::pair<const char *, ImportOutcome> cases[] = {
        {R"({"errors":["e1","e2","e3","e4","e5","e6"]})",
         {QStringLiteral("Nothing was imported. e1; e2; e3; e4; e5; and 1 more"), true}},
        {R"({"errors":["e1","e2","e3","e4","e5"],"added":{"todos":4}})",
         {QStringLiteral("Nothing was imported. e1; e2; e3; e4; e5"), true}},
        {R"({"ok":true,"replaced":{"todos":3,"food":1}})", {QStringLiteral("Imported 3 todos, 1 food"), false}},
        {R"({"ok":true,"added":{"notes":1,"training":2,"todos":1},"replaced":{"todos":1}})",
         {QStringLiteral("Imported 2 todos, 2 training, 1 note"), false}},
        {R"({"ok":true,"added":{"todos":0,"food":0},"replaced":{}})",
         {QStringLiteral("Already imported: nothing changed"), false}},
        {R"({"ok":true,"errors":[],"added":"odd"})", {QStringLiteral("Already imported: nothing changed"), false}},
    };
    for (const auto &[text, outcome] : cases)
        EXPECT_EQ(importOutcome(answer(text)), outcome) << text;
}

// Both slash and backslash separators are stripped, so only the file's own name leaves the
// computer, whatever the platform.
TEST(ImportOutcome, OnlyTheFilesOwnNameTravels)
{
    EXPECT_EQ(importName(QStringLiteral("/home/ada/Private/todos.csv")), QStringLiteral("todos.csv"));
    EXPECT_EQ(importName(QStringLiteral("C:\\Users\\ada\\food.csv")), QStringLiteral("food.csv"));
}

TEST(ProfileText, BadgeFollowsTheSyncState)
{
    const QDateTime at(QDate(2025, 1, 8), QTime(9, 5));
    EXPECT_EQ(syncBadge(SyncState::idle, at).fill, palette::paleGreen);
    EXPECT_TRUE(syncBadge(SyncState::idle, at).text.startsWith(QStringLiteral("Synced ")));
    EXPECT_EQ(syncBadge(SyncState::idle, std::nullopt).text, QStringLiteral("Synced"));
    EXPECT_EQ(syncBadge(SyncState::offline, at), (BadgeLook{QStringLiteral("Offline"), QColor::fromRgba(0xFFFFE3CF),
                                                            QColor::fromRgba(0xFF8A3300)}));
    EXPECT_EQ(syncBadge(SyncState::failed, at).text, QStringLiteral("Didn't sync"));
    EXPECT_EQ(syncBadge(SyncState::signedOut, at).text, QStringLiteral("Not signed in"));
}

// Names are trimmed. A blank name, or one equal to the e-mail's part before the @ ("ada"), stores
// empty, because shownName falls back to that same part.
TEST(ProfileText, ANameThatRepeatsTheFallbackIsNotStored)
{
    const std::optional<QString> email = QStringLiteral("ada@example.com");
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("  ada "), QString()},
        {QStringLiteral("   "), QString()},
        {QStringLiteral(" Ada L. "), QStringLiteral("Ada L.")},
    };
    for (const auto &[typed, stored] : cases)
        EXPECT_EQ(nameToStore(typed, email), stored) << typed.toStdString();
    EXPECT_EQ(shownName(QString(), email), QStringLiteral("ada"));
    EXPECT_EQ(shownName(QString(), std::nullopt), QString());
}

// With the third argument set and an allowance of 0, the photo row is disabled and a
// come-back-tomorrow line shows. With the third argument clear, the same 0 leaves the photo row
// enabled.
TEST(ProfileText, AvatarMenuRowsFollowTheFilesAndTheAllowance)
{
    const AvatarMenuRows spent = avatarMenuRows(false, false, true, AvatarAllowance{0});
    EXPECT_FALSE(spent.photoEnabled);
    EXPECT_EQ(spent.allowance, QStringLiteral("That's today's; more tomorrow."));
    EXPECT_TRUE(spent.picker);

    const AvatarMenuRows signedOut = avatarMenuRows(false, false, false, AvatarAllowance{0});
    EXPECT_TRUE(signedOut.photoEnabled);
    EXPECT_EQ(signedOut.photo, QStringLiteral("Choose a photo…"));

    // With the second argument set, the photo row offers a new one, and the use-default row shows
    // while the picker is hidden.
    const AvatarMenuRows waiting = avatarMenuRows(false, true, false, std::nullopt);
    EXPECT_EQ(waiting.photo, QStringLiteral("New one from a photo…"));
    EXPECT_TRUE(waiting.useDefault);
    EXPECT_FALSE(waiting.picker);

    EXPECT_FALSE(avatarMenuRows(true, false, false, std::nullopt).useDefault);
    EXPECT_EQ(avatarMenuRows(false, false, true, AvatarAllowance{2}).allowance, QStringLiteral("2 more today."));
    EXPECT_EQ(avatarMenuRows(false, false, true, std::nullopt).photo, QStringLiteral("Make one from a photo…"));
}

class ProfileModelTest : public ::testing::Test
{
protected:
    Device device;
    // Declared after device so that device's settings and sync exist when the model is built.
    ProfileModel model{*device.settings, *device.sync};

    // Waits until the model has finished its current asynchronous work.
    void settle() { ASSERT_TRUE(waitFor([&] { return !model.busy(); })); }
};

TEST_F(ProfileModelTest, LoadsTheListsAndTheAllowance)
{
    device.service.addConnection(QString::fromLatin1(Device::email), QStringLiteral("Claude"), {QStringLiteral("read")});
    // Both lists and the allowance arrive asynchronously after construction; the single device
    // listed is the current one, and the added connection fills the chatbots list.
    ASSERT_TRUE(waitFor([&] { return model.devices() && model.allowance(); }));
    ASSERT_EQ(model.devices()->size(), 1u);
    EXPECT_TRUE((*model.devices())[0]["current"].get<bool>());
    EXPECT_EQ((*model.chatbots())[0]["client"], "Claude");
    EXPECT_EQ(model.allowance()->left, 3);
}

// The dry run goes first, with dry_run=1 in the target, then the real import. Both carry only the
// file's bare name, never the folder it was in.
TEST_F(ProfileModelTest, ImportSendsADryRunThenTheRealOneWithBareFileNames)
{
    const QString path = QDir(device.dir.path()).filePath(QStringLiteral("todos.csv"));
    putFile(path, "date,sort,depth,text,done,note\n2025-01-08,1,0,Buy milk,0,0\n");
    model.importFiles({path});
    settle();
    EXPECT_EQ(model.message().value_or(QString()), QStringLiteral("Imported 1 todo"));
    EXPECT_FALSE(model.messageIsError());
    QStringList posts;
    for (const auto &r : device.service.requests) {
        if (r.path() != QStringLiteral("/v1/import"))
            continue;
        posts << QString::fromUtf8(r.target);
        const Json files = parseJson(r.body).value()["files"];
        EXPECT_EQ(files[0]["name"], "todos.csv");
        EXPECT_FALSE(r.body.contains(device.dir.path().toUtf8()));
    }
    EXPECT_EQ(posts, (QStringList{QStringLiteral("/v1/import?dry_run=1"), QStringLiteral("/v1/import")}));
}

TEST_F(ProfileModelTest, AnImportRefusedByTheDryRunStopsThere)
{
    const QString path = QDir(device.dir.path()).filePath(QStringLiteral("food.csv"));
    putFile(path, "date,meal\n");
    // answerNext fails only the dry run; since it refuses, the real import is never posted and the
    // count stays at 1.
    device.service.answerNext("POST", QStringLiteral("/v1/import"), 400,
                              R"({"errors":["e1","e2","e3","e4","e5","e6"]})");
    model.importFiles({path});
    settle();
    EXPECT_EQ(model.errorLine().value_or(QString()), QStringLiteral("Nothing was imported. e1; e2; e3; e4; e5; and 1 more"));
    EXPECT_EQ(device.service.count("POST", QStringLiteral("/v1/import")), 1);

    // This content is rejected before anything is sent: the count stays at 1 and the error message
    // names the file.
    putFile(path, QByteArray("date\n\xff\xfe\n"));
    model.importFiles({path});
    settle();
    EXPECT_TRUE(model.messageIsError());
    EXPECT_TRUE(model.message()->contains(QStringLiteral("food.csv"))) << model.message()->toStdString();
    EXPECT_EQ(device.service.count("POST", QStringLiteral("/v1/import")), 1);
}

TEST_F(ProfileModelTest, DeletingTheAccountTakesTwoStepsAndKeepItDisarms)
{
    model.deleteAccount();
    EXPECT_TRUE(model.deleteArmed());
    model.keepIt();
    EXPECT_FALSE(model.deleteArmed());
    // Two presses in a row send exactly one DELETE, disarm the question and leave the model signed
    // out, with the local journal kept.
    model.deleteAccount();
    model.deleteAccount();
    settle();
    EXPECT_FALSE(model.deleteArmed());
    EXPECT_EQ(device.service.count("DELETE", QStringLiteral("/v1/account")), 1);
    EXPECT_EQ(model.message().value_or(QString()),
              QStringLiteral("The account and its journal on the server are deleted. The journal on this computer stays."));
    EXPECT_FALSE(model.signedIn());
}

// Each signs a computer out at once: the first press asks, a second one does
// it, and asking about one thing withdraws the question about another.
TEST_F(ProfileModelTest, SigningAnotherDeviceOutOrChangingServerIsAskedFirst)
{
    // Lets the initial loading finish so it cannot overlap with the presses below.
    settle();
    model.removeDevice(QStringLiteral("dev7"));
    EXPECT_EQ(model.deviceArmed(), QStringLiteral("dev7"));
    model.keepIt();
    EXPECT_FALSE(model.deviceArmed());
    model.removeDevice(QStringLiteral("dev7"));
    model.removeDevice(QStringLiteral("dev8"));
    EXPECT_EQ(model.deviceArmed(), QStringLiteral("dev8")) << "a press on another device asks about that one";
    // Asking about the account withdraws the question about dev8, and a press on dev8 then
    // withdraws the account question in turn.
    model.deleteAccount();
    EXPECT_FALSE(model.deviceArmed());
    model.removeDevice(QStringLiteral("dev8"));
    EXPECT_FALSE(model.deleteArmed());
    // After five presses no token DELETE has gone out yet, because none of them repeated a
    // question that was still armed.
    EXPECT_EQ(device.service.count("DELETE", QStringLiteral("/v1/tokens/dev7"))
                  + device.service.count("DELETE", QStringLiteral("/v1/tokens/dev8")),
              0);
    model.removeDevice(QStringLiteral("dev8"));
    settle();
    EXPECT_EQ(device.service.count("DELETE", QStringLiteral("/v1/tokens/dev8")), 1);
    EXPECT_FALSE(model.deviceArmed());

    // Signing out stops the sync as changing the server does, and asks alike.
    model.signOut();
    EXPECT_TRUE(model.signOutArmed());
    EXPECT_TRUE(model.signedIn());
    model.keepIt();
    EXPECT_FALSE(model.signOutArmed());
    EXPECT_EQ(device.service.count("DELETE", QStringLiteral("/v1/tokens/current")), 0);

    // Changing the server is asked first as well: only the second press signs out, and the message
    // then names the new endpoint.
    model.changeServer();
    EXPECT_TRUE(model.changeArmed());
    EXPECT_TRUE(model.signedIn());
    EXPECT_EQ(device.service.count("DELETE", QStringLiteral("/v1/tokens/current")), 0);
    model.changeServer();
    settle();
    EXPECT_FALSE(model.changeArmed());
    EXPECT_FALSE(model.signedIn());
    EXPECT_EQ(model.message(), l10n().settingsServerChanged(model.endpoint()));
}

// Another computer signs in meanwhile: opening the details shows it.
TEST_F(ProfileModelTest, OpeningTheDetailsAsksForTheDevicesAgain)
{
    // The one device is already loaded before the second is added, so only the refetch on
    // toggleDetails can bring the count to 2.
    ASSERT_TRUE(waitFor([&] { return model.devices() && model.devices()->size() == 1; }));
    device.service.addDevice(QString::fromLatin1(Device::email), QStringLiteral("Laptop"));
    model.toggleDetails();
    EXPECT_TRUE(waitFor([&] { return model.devices()->size() == 2; }));
}

TEST_F(ProfileModelTest, ARefusedTokenShowsSignedOutByTheServer)
{
    // Two presses send the DELETE; its 401 means the token itself was refused, so the model shows
    // that and counts as signed out.
    device.service.answerNext("DELETE", QStringLiteral("/v1/tokens/dev9"), 401, "{}");
    model.removeDevice(QStringLiteral("dev9"));
    model.removeDevice(QStringLiteral("dev9"));
    settle();
    EXPECT_EQ(model.errorLine().value_or(QString()), QStringLiteral("Signed out by the server"));
    EXPECT_FALSE(model.signedIn());
}

TEST_F(ProfileModelTest, AnAvatarFileErrorShowsAsTextAndDrawingClears)
{
    ASSERT_TRUE(waitFor([&] { return model.allowance().has_value(); }));
    // A folder at the drawing's path makes writing the file fail.
    QDir().mkpath(device.settings->avatar()); // the drawing cannot be written over a folder
    model.photoChosen(PhotoData{QByteArray("not a photo"), QStringLiteral("image/png")});
    // drawing is set as soon as the photo is chosen, before any answer comes back.
    EXPECT_TRUE(model.drawing());
    ASSERT_TRUE(waitFor([&] { return !model.drawing(); }));
    ASSERT_TRUE(model.avatarError());
    EXPECT_TRUE(model.avatarError()->contains(QStringLiteral("avatar.png"))) << model.avatarError()->toStdString();
}

// Without a keyring the token lives only in memory and a restart signs the
// device out: the account says so, before signing in and after, and says
// nothing where the store keeps it. The system's store is off under tests.
TEST(ProfileModel, SaysWhenTheSignInIsNotKeptAcrossARestart)
{
    // The note depends only on the keyring, never on whether the device is signed in; all four
    // combinations are checked.
    const std::optional<QString> note = QStringLiteral(
        "No keyring is available, so Ovrin signs out of your account when it closes. The sign-in is never written "
        "to a file.");
    for (const bool keyring : {true, false})
        for (const bool signedIn : {false, true}) {
            Device device(signedIn, keyring);
            ProfileModel model(*device.settings, *device.sync);
            EXPECT_EQ(model.signedIn(), signedIn);
            EXPECT_EQ(model.signInNote(), keyring ? std::nullopt : note) << keyring << signedIn;
        }
    Device device(false);
    // A Settings opened at another file in the same folder also gives the note.
    std::unique_ptr<Settings> system = Settings::at(device.dir.filePath(QStringLiteral("system.json")));
    EXPECT_EQ(ProfileModel(*system, *device.sync).signInNote(), note);
}

TEST(ProfileModelSignedOut, APhotoWaitsUntilSignInAndIsDrawnThen)
{
    Device device(false);
    ProfileModel model(*device.settings, *device.sync);
    // While signed out the photo is only kept, and nothing goes to the service.
    model.photoChosen(PhotoData{QByteArray("\x89PNG waiting", 11), QStringLiteral("image/png")});
    EXPECT_TRUE(model.waiting());
    EXPECT_EQ(device.service.requests.size(), 0);

    QNetworkAccessManager browser;
    // The opener stands in for the browser by fetching the sign-in address directly.
    device.sync->account().setUrlOpener([&](const QUrl &url) { browser.get(QNetworkRequest(url)); });
    model.signIn();
    EXPECT_TRUE(model.busy());
    ASSERT_TRUE(waitFor([&] { return model.accountQuestion().has_value(); }));
    // The account question must come back before any upload, so a photo is never drawn for an
    // account not yet confirmed.
    EXPECT_EQ(device.service.count("POST", QStringLiteral("/v1/avatar")), 0) << "nothing before the yes";
    model.confirmAccount();
    ASSERT_TRUE(waitFor([&] { return model.signedIn() && !model.busy(); }));
    ASSERT_TRUE(waitFor([&] { return !model.waiting() && model.drawn(); }));
    EXPECT_EQ(device.service.count("POST", QStringLiteral("/v1/avatar")), 1);
    EXPECT_FALSE(model.avatarError());
}

// The panel is built anew whenever the settings page is shown again: a failed
// sign-in still shows there until the next attempt starts.
TEST(ProfileModelSignedOut, AFailedSignInStaysShownUntilTheNextAttempt)
{
    Device device(false);
    QNetworkAccessManager browser;
    // The sign-in's one-time address opened twice: the sign-in is given up.
    device.sync->account().setUrlOpener([&](const QUrl &url) {
        for (int i = 0; i < 2; ++i) {
            QNetworkRequest twice(url);
            // Redirects are not followed, so both requests stop at the one-time address itself.
            twice.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
            browser.get(twice);
        }
    });
    std::optional<QString> failure;
    {
        // The first model is destroyed when the block ends, so the error line the second one shows
        // has to come from state shared beyond the model.
        ProfileModel model(*device.settings, *device.sync);
        model.signIn();
        ASSERT_TRUE(waitFor([&] { return !model.busy(); }));
        failure = model.errorLine();
        ASSERT_TRUE(failure);
    }
    ProfileModel again(*device.settings, *device.sync);
    EXPECT_EQ(again.errorLine(), failure);

    device.sync->account().setUrlOpener([&](const QUrl &url) { browser.get(QNetworkRequest(url)); });
    again.signIn();
    // Starting a new attempt clears the old failure at once, before any answer arrives.
    EXPECT_TRUE(again.busy());
    EXPECT_FALSE(again.errorLine()) << "the failure of the attempt before";
    ASSERT_TRUE(waitFor([&] { return again.accountQuestion().has_value(); }));
    again.confirmAccount();
    ASSERT_TRUE(waitFor([&] { return again.signedIn() && !again.busy(); }));
    EXPECT_FALSE(again.errorLine());
}

// The browser's page never calls back: no answer came, said as such, with no
// blame on the address, on the build's own service and on a typed one alike.
TEST(ProfileModelSignedOut, ASignInPageThatNeverCallsBackSaysNoAnswerCame)
{
    for (const bool typed : {true, false}) {
        Device device(false);
        ManualClock clock;
        // Sync is rebuilt with a ManualClock so the sign-in's idle limit can be reached without
        // waiting in real time.
        device.sync = std::make_unique<Sync>(QStringLiteral("Desk"), Sync::tokenReader(device.secrets),
                                             [&] { return device.settings->serviceUrl; }, device.store,
                                             Sync::tokenWriter(device.secrets), clock);
        // Setting builtService to the current address makes this the build's own service rather
        // than a typed one.
        if (!typed)
            device.settings->builtService = device.settings->serviceUrl;
        int opened = 0;
        device.sync->account().setUrlOpener([&](const QUrl &) { ++opened; });
        ProfileModel model(*device.settings, *device.sync);
        model.signIn();
        ASSERT_TRUE(waitFor([&] { return opened == 1; })) << typed;
        EXPECT_TRUE(model.signInPage()) << typed;
        // Advancing by kSignInIdleMs ends the attempt with the timeout line and hint, and the
        // sign-in page is no longer shown.
        clock.advance(Sync::kSignInIdleMs);
        ASSERT_TRUE(waitFor([&] { return !model.busy(); })) << typed;
        EXPECT_FALSE(model.signedIn());
        EXPECT_FALSE(model.signInPage());
        EXPECT_EQ(model.errorLine(), QStringLiteral("Signing in took too long")) << typed;
        EXPECT_EQ(model.errorHint(), l10n().syncSignInTimeoutHint()) << typed;
    }
}

// The signed-out card tells what this server gives: a server of the person's
// own syncs, connects no chatbots, and draws avatars only where it said so.
TEST(ProfileModelSignedOut, TheSignInCardPromisesWhatTheServerOffers)
{
    struct Case
    {
        const char *name;
        bool built;
        ServiceOffers offers;
        bool compact;
        QString lead;
    };
    // Only the build's own service promises chatbots; the tests check this through the word
    // "ChatGPT" appearing only when built is set.
    const Case cases[] = {
        {"the build's service", true, {true, true}, false, l10n().settingsSignInLead()},
        {"own server, nothing more", false, {false, false}, false, l10n().settingsSignInLeadOwn()},
        {"own server that draws", false, {false, true}, false, l10n().settingsSignInLeadOwnAvatar()},
        {"own server, narrow", false, {true, true}, true, l10n().settingsSignInLeadOwnShort()},
        {"no server asked yet", false, {true, true}, false, l10n().settingsSignInLeadOwn()},
    };
    for (const Case &c : cases) {
        Device device(false);
        if (c.built)
            device.settings->builtService = device.settings->serviceUrl;
        device.settings->offers = c.offers;
        // Clearing the address makes the model act as if no server has been chosen yet.
        if (std::string_view(c.name) == "no server asked yet")
            device.settings->serviceUrl.clear();
        ProfileModel model(*device.settings, *device.sync);
        EXPECT_EQ(model.signInLead(c.compact), c.lead) << c.name;
        EXPECT_EQ(model.signInLead(c.compact).contains(QStringLiteral("ChatGPT")), c.built) << c.name;
    }
}

// The address typed into the sign-in field is on disk as a typed row would
// be, so a kill, a quit or a failed attempt does not take it; typing back the
// address the settings hold forgets it.
TEST(ProfileModelSignedOut, ATypedServerAddressOutlivesTheProgram)
{
    Device device(false);
    ManualClock clock;
    const QString typed = QStringLiteral("sync.example.org:9x");
    {
        ProfileModel model(*device.settings, *device.sync, clock);
        ASSERT_TRUE(model.asksForServer());
        // Typed one character at a time, as a user would, so every intermediate draft passes
        // through setServerDraft.
        for (int i = 1; i <= typed.size(); ++i)
            model.setServerDraft(typed.left(i));
        model.signIn();
        ASSERT_TRUE(waitFor([&] { return !model.busy(); }));
        ASSERT_TRUE(model.errorLine());
        // Moves the clock past the save delay so the draft is written to disk before the file is
        // read again.
        clock.advance(Store::kSaveMs);
        // As after a kill: a new start reads the folder afresh, whatever this model still holds.
        const std::unique_ptr<Settings> restarted = Settings::at(device.settings->path);
        ProfileModel next(*restarted, *device.sync, clock);
        EXPECT_EQ(next.serverDraft(), typed);

        // Typing back the address the settings already hold clears the saved draft once the save
        // delay has passed.
        model.setServerDraft(device.settings->serviceUrl);
        clock.advance(Store::kSaveMs);
    }
    ProfileModel again(*device.settings, *device.sync, clock);
    EXPECT_EQ(again.serverDraft(), device.settings->serviceUrl);
}

} // namespace
} // namespace ovrin
