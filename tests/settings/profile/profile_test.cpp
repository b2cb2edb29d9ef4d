/*
 * Widget tests for ProfilePanel, each built on a test::Device: a fake service, a settings file in
 * a temporary folder, and a Sync sharing one secret store. The fixture's open() creates the device
 * and, when signed in, puts a second device and a connected chatbot on the service. It then shows
 * the panel in a window, starts sync and waits for the model to load, then calls settle(). Tests
 * find widgets by C++ type with all<>() and by visible text with button() and shows(). They tap
 * them and settle again after each step, because rebuilds and nested layouts apply from the event
 * queue. The sign-in tests replace the account's URL or browser opener, so a test can act as the
 * browser or make it fail.
 */
#include "settings/profile/profile.h"

#include "kit/controls/big_button.h"
#include "kit/pictures/avatar.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "profile_testing.h"
#include "settings/profile/account_details.h"
#include "settings/profile/profile_model.h"
#include "settings/profile/profile_parts.h"
#include "settings/provider_setup.h"
#include "settings/settings_page_parts.h"
#include "l10n/l10n.h"

#include <QDir>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace ovrin {
namespace {

using test::Device;
using test::waitFor;

// Holds one device and panel at a time; tests that reopen delete the old panel first, because it
// refers to the old device's settings and sync.
class ProfilePanelTest : public ::testing::Test
{
protected:
    // Owns the fake service, settings, store and Sync the panel reads; open() replaces it.
    std::unique_ptr<Device> device;
    // Parent of the panel, so destroying the window at teardown deletes whichever panel is
    // current.
    QWidget window;
    // Not owned here: the window deletes it, and tests that build a second panel delete this one
    // by hand.
    ProfilePanel *panel = nullptr;

    // width picks the layout (519 is narrow in one test, 700 wide); keyring false gives a settings
    // store without a keyring.
    void open(bool signedIn, int width = 700, bool keyring = true)
    {
        device = std::make_unique<Device>(signedIn, keyring);
        if (signedIn) {
            // The markup in the name lets a later check confirm that device names are drawn as
            // plain text, not rich text.
            device->service.addDevice(QString::fromLatin1(Device::email), QStringLiteral("Laptop <b>x</b>"));
            // The two scopes come back joined by a space in the details.
            device->service.addConnection(QString::fromLatin1(Device::email), QStringLiteral("Claude"),
                                          {QStringLiteral("journal:read"), QStringLiteral("journal:write")});
        }
        panel = new ProfilePanel(*device->settings, *device->sync, Clock::system(), &window);
        // Only the width matters here; settle() later sets the height from heightForWidth.
        panel->resize(width, 100);
        panel->show(); // a panel made again joins a window already shown
        window.resize(width, 1600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (signedIn) {
            device->sync->start(); // learns the account's e-mail
            // All four must hold before the tests look, or the panel could be drawn from a
            // half-loaded model: device list, avatar allowance, the account e-mail, and an idle
            // sync.
            ASSERT_TRUE(waitFor([&] {
                return panel->model().devices() && panel->model().allowance() && device->sync->email()
                       && device->sync->state() == SyncState::idle;
            }));
        }
        settle();
    }
    // The panel rebuilds from the event queue, so this drains the queue, forces a rebuild, then
    // runs three rounds of events plus resizes. Each resize lets newly shown children and nested
    // layouts report their height.
    void settle()
    {
        QCoreApplication::processEvents();
        panel->rebuildNow();
        // New children show, and nested layouts settle, from the queue.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            // Height follows width, so each round fits the panel to what its current children
            // need.
            panel->resize(panel->width(), panel->heightForWidth(panel->width()));
        }
    }
    // Searches the panel by default, or another root such as the avatar menu, and keeps every
    // descendant that dynamic_casts to W.
    template<typename W = QWidget>
    QList<W *> all(QWidget *root = nullptr) const
    {
        // Most kit widgets have no meta-object of their own: match by C++ type.
        QList<W *> out;
        for (QWidget *w : (root ? root : panel)->findChildren<QWidget *>())
            if (auto *x = dynamic_cast<W *>(w))
                out << x;
        return out;
    }
    // Returns the first Press with that text that is visible within the top-level window, or
    // nullptr. Tests use the nullptr as a false check and must not tap it.
    Press *button(const QString &text, QWidget *root = nullptr) const
    {
        for (Press *p : all<Press>(root))
            if (buttonText(p) == text && p->isVisibleTo(window.window()))
                return p;
        return nullptr;
    }
    // Exact text match only. Visibility is judged against the label's own window, so labels inside
    // panel->menu() are found when the menu is passed as root.
    bool shows(const QString &text, QWidget *root = nullptr) const
    {
        for (TextLabel *l : all<TextLabel>(root))
            if (l->text() == text && l->isVisibleTo(l->window()))
                return true;
        return false;
    }
    void tap(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Expands the first disclosure row, which holds the account details, and settles so its
    // contents are laid out.
    void openDetails()
    {
        tap(all<DisclosureRow>().first());
        settle();
    }
};

TEST_F(ProfilePanelTest, SignedOutInvitesToSignInAndTheMenuOffersAPhotoAndTheCharacters)
{
    // Signed out, so no e-mail is learned and no sync is started; open() settles straight away.
    open(false);
    EXPECT_TRUE(shows(QStringLiteral("Sign in to Ovrin")));
    // The sign-in button is found by its object name, not its text.
    EXPECT_TRUE(panel->findChild<Press *>(QStringLiteral("signIn")));
    // Signed out, the panel has no account details to disclose.
    EXPECT_TRUE(all<DisclosureRow>().isEmpty());

    tap(panel->avatarButton());
    ASSERT_TRUE(panel->menu());
    const QList<MenuItem *> items = all<MenuItem>(panel->menu());
    // The photo is the only MenuItem; the characters come from a separate DefaultAvatarPicker
    // widget.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->label()->text(), QStringLiteral("Choose a photo…"));
    EXPECT_TRUE(items[0]->enabledItem());
    ASSERT_EQ(all<DefaultAvatarPicker>(panel->menu()).size(), 1);

    // Picking a character keeps the menu open and stores the choice.
    tap(all<DefaultAvatarPicker>(panel->menu()).first()->choice(QStringLiteral("f")));
    settle();
    EXPECT_EQ(device->settings->defaultAvatar, QStringLiteral("f"));
    // The menu still exists after the pick, which is the "keeps the menu open" half of the check
    // above.
    EXPECT_TRUE(panel->menu());
}

// The note that a restart signs out shows on a desktop without a keyring
// only, whether or not the device is signed in yet.
TEST_F(ProfilePanelTest, WithoutAKeyringTheAccountSaysARestartSignsOut)
{
    const QString note = QStringLiteral("No keyring is available, so Ovrin signs out of your account when it "
                                        "closes. The sign-in is never written to a file.");
    // Walks all four keyring and sign-in pairs; the streamed values name the pair when a check
    // fails.
    for (const bool keyring : {true, false})
        for (const bool signedIn : {false, true}) {
            // On the first pass panel is still nullptr, and deleting a null pointer does nothing.
            delete panel;
            open(signedIn, 700, keyring);
            EXPECT_EQ(shows(note), !keyring) << keyring << signedIn;
        }
}

TEST_F(ProfilePanelTest, SignedInShowsDevicesAndChatbotsAndSignsOutAnotherDevice)
{
    open(true);
    // No name is stored, so the header shows the local part of the e-mail.
    EXPECT_TRUE(shows(QStringLiteral("ada.lovelace")));
    EXPECT_TRUE(button(QStringLiteral("Sync now")));
    openDetails();
    EXPECT_TRUE(shows(QStringLiteral("Signed in as ada.lovelace@example.com")));
    EXPECT_TRUE(shows(QStringLiteral("this computer")));
    EXPECT_TRUE(shows(QStringLiteral("Laptop <b>x</b>"))); // markup stays text
    // Each device says since when it is signed in and when it was last used.
    for (const Json &d : *panel->model().devices()) {
        const QDateTime created = QDateTime::fromMSecsSinceEpoch(d["created"].get<qint64>());
        const QDateTime used = QDateTime::fromMSecsSinceEpoch(d["lastUsed"].get<qint64>());
        EXPECT_TRUE(shows(l10n().settingsSince(dayMonthYearShort(created.date())) + QStringLiteral(" · ")
                          + l10n().settingsLastUsed(dateTimeShort(used))))
            << d.dump();
    }
    EXPECT_TRUE(shows(QStringLiteral("journal:read journal:write")));
    // Only the other device and the chatbot have keys.
    QList<Press *> keys;
    // Key buttons carry no visible text, only an accessible name; that pair of conditions picks
    // them out from all labelled buttons.
    for (Press *p : all<Press>())
        if (buttonText(p).isEmpty() && !p->accessibleName().isEmpty())
            keys << p;
    // Two keys for three rows: the device this panel runs on gets none.
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0]->accessibleName(), QStringLiteral("Sign out"));

    // It asks first; the yes is where the key was, before the panel's own "Sign out".
    tap(keys[0]);
    settle();
    EXPECT_TRUE(shows(l10n().settingsRemoveDeviceConfirm(QStringLiteral("Laptop <b>x</b>"))));
    // Nothing is removed yet: tapping the key only asks.
    EXPECT_EQ(device->service.deviceNames(QString::fromLatin1(Device::email)).size(), 2);
    // button() returns the first visible match, and per the comment above the confirmation sits
    // before the panel's own "Sign out", so this taps the yes.
    tap(button(l10n().settingsSignOut()));
    // Removal and the reload of the device list run asynchronously, so events are pumped inside
    // the wait.
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return !panel->model().busy() && panel->model().devices() && panel->model().devices()->size() == 1;
    }));
    // Only the fixture's own "Desk" device remains on the service.
    EXPECT_EQ(device->service.deviceNames(QString::fromLatin1(Device::email)), QStringList{QStringLiteral("Desk")});
}

TEST_F(ProfilePanelTest, ANarrowPanelMovesSyncNowIntoTheDetails)
{
    // 519 is one pixel below the 520 at which settings rows switch from wrapped to side by side.
    open(true, 519);
    EXPECT_FALSE(panel->wide());
    // When narrow, the header has no "Sync now"; it moves into the details.
    EXPECT_FALSE(button(QStringLiteral("Sync now")));
    openDetails();
    EXPECT_TRUE(button(QStringLiteral("Sync now")));
    bool lastSynced = false;
    // Matched by prefix only, since the time after it depends on when the sync ran.
    for (TextLabel *l : all<TextLabel>())
        lastSynced |= l->text().startsWith(QStringLiteral("Last synced at ")) && l->isVisibleTo(&window);
    EXPECT_TRUE(lastSynced);
}

TEST_F(ProfilePanelTest, WhileAnActionRunsTheOtherActionsAreInert)
{
    open(true);
    openDetails();
    bool dialogAsked = false;
    std::function<void(QStringList)> answer;
    // Replaces the CSV file dialog with a hook that records the callback, so the test chooses the
    // file itself.
    setCsvDialog([&](QWidget *, std::function<void(QStringList)> chosen) {
        dialogAsked = true;
        answer = chosen;
    });
    // Status 0 with no body, which the note marks as held: the import request stays open and the
    // model stays busy for the checks below.
    device->service.answerNext("POST", QStringLiteral("/v1/import"), 0, {}); // held
    tap(button(QStringLiteral("Import…")));
    ASSERT_TRUE(dialogAsked);
    const QString path = QDir(device->dir.path()).filePath(QStringLiteral("notes.csv"));
    // A CSV with a "text" header and one row.
    test::putFile(path, "text\nhello\n");
    // Acts as if the dialog returned this one path, which starts the held import.
    answer({path});
    settle();
    ASSERT_TRUE(panel->model().busy());
    // Each action is still shown, but none has an action attached while the import runs.
    for (const QString &label : {QStringLiteral("Import…"), QStringLiteral("Sign out"), QStringLiteral("Delete account…")}) {
        ASSERT_TRUE(button(label)) << label.toStdString();
        EXPECT_FALSE(hasAction(button(label))) << label.toStdString();
    }
    // Clears the hook so later tests get the normal dialog.
    setCsvDialog({});
}

TEST_F(ProfilePanelTest, DeleteAsksFirstAndKeepItStaysActive)
{
    open(true);
    openDetails();
    tap(button(QStringLiteral("Delete account…")));
    settle();
    ASSERT_TRUE(button(QStringLiteral("Keep it")));
    EXPECT_TRUE(shows(QStringLiteral("Delete the account and its journal on the server? This computer keeps its copy.")));
    tap(button(QStringLiteral("Keep it")));
    settle();
    EXPECT_TRUE(button(QStringLiteral("Delete account…")));
    // Both taps together sent no delete request to the service.
    EXPECT_EQ(device->service.count("DELETE", QStringLiteral("/v1/account")), 0);
}

TEST_F(ProfilePanelTest, ASpentAllowanceDisablesThePhotoItem)
{
    device = nullptr;
    open(true);
    // With no photos left on the service, the model is reloaded and the test waits until the
    // allowance reports zero.
    device->service.avatarLeft = 0;
    panel->model().load();
    ASSERT_TRUE(waitFor([&] { return panel->model().allowance()->left == 0; }));
    tap(panel->avatarButton());
    ASSERT_TRUE(panel->menu());
    const MenuItem *photo = all<MenuItem>(panel->menu()).first();
    EXPECT_FALSE(photo->enabledItem());
    EXPECT_TRUE(shows(QStringLiteral("That's today's; more tomorrow."), panel->menu()));
}

TEST_F(ProfilePanelTest, ANameLikeTheEmailIsStoredEmptyAndStillShown)
{
    open(true);
    // Saving notifies the panel; settle() then rebuilds it with the new name.
    device->settings->name = QStringLiteral("Ada");
    device->settings->save();
    settle();
    QWidget *nameTap = nullptr;
    // The name's tap target is found by its accessible name, which includes the current name.
    for (QWidget *w : all())
        if (w->accessibleName() == QStringLiteral("Your name, Ada. Change it"))
            nameTap = w;
    ASSERT_TRUE(nameTap);
    tap(nameTap);
    settle();
    ASSERT_TRUE(panel->editingName());
    EXPECT_EQ(panel->nameEditor()->text(), QStringLiteral("Ada"));
    // Selecting all first makes the typed text replace "Ada" instead of adding to it.
    panel->nameEditor()->selectAll();
    // The surrounding spaces show that the text is trimmed before it is compared with the e-mail's
    // local part.
    QTest::keyClicks(panel->nameEditor(), QStringLiteral(" ada.lovelace "));
    QTest::keyClick(panel->nameEditor(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(panel->editingName());
    // Matching the e-mail's local part stores an empty name, yet the header still shows that text,
    // taken from the e-mail.
    EXPECT_EQ(device->settings->name, QString());
    EXPECT_TRUE(shows(QStringLiteral("ada.lovelace")));

    // A press outside the field ends editing too; blanks store no name.
    device->settings->setName(QStringLiteral("Ada"));
    settle();
    for (QWidget *w : all())
        if (w->accessibleName() == QStringLiteral("Your name, Ada. Change it"))
            tap(w);
    settle();
    ASSERT_TRUE(panel->editingName());
    panel->nameEditor()->setText(QStringLiteral("   "));
    // A press far below the field, inside the 1600-pixel-tall window.
    QTest::mouseClick(panel->avatarButton()->window(), Qt::LeftButton, {}, QPoint(5, 1500));
    settle();
    EXPECT_FALSE(panel->editingName());
    // A name of only spaces is also stored empty.
    EXPECT_EQ(device->settings->name, QString());
}

TEST_F(ProfilePanelTest, OwnServerIsTypedCheckedShownAndChangedBySigningOut)
{
    open(false);
    // No address in settings, so the server field comes first, as the streamed message says.
    device->settings->serviceUrl.clear();
    QNetworkAccessManager browser;
    int opened = 0;
    // Counts each opening and fetches the URL itself, playing the browser that reaches the fake
    // service.
    device->sync->account().setUrlOpener([&](const QUrl &url) {
        ++opened;
        browser.get(QNetworkRequest(url));
    });
    settle();
    SetupField *field = panel->serverField();
    ASSERT_TRUE(field->isVisibleTo(&window)) << "where the build names no service, the address comes first";
    QLineEdit *edit = field->box()->edit();

    // Plain http to another machine is refused, with why and what to do.
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("http://ovrin.example.org"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Checking the address runs through the model asynchronously, so the test waits until it is no
    // longer busy.
    ASSERT_TRUE(waitFor([&] { return !panel->model().busy(); }));
    settle();
    EXPECT_TRUE(shows(l10n().serverAddressInsecure(QStringLiteral("http://ovrin.example.org"))));
    EXPECT_EQ(edit->text(), QStringLiteral("http://ovrin.example.org")) << "what was typed stays";
    EXPECT_TRUE(edit->hasFocus());
    // A refused address never opens the browser.
    EXPECT_EQ(opened, 0);

    edit->setText(device->service.url());
    // The draft is also passed to the model directly, not left to the edit's signals.
    panel->model().setServerDraft(edit->text());
    tap(button(l10n().settingsSignIn()));
    // The account the browser reached is asked about, and accepted.
    ASSERT_TRUE(waitFor([&] { return panel->model().accountQuestion().has_value(); }));
    settle();
    EXPECT_TRUE(shows(*panel->model().accountQuestion()));
    // Not signed in until the person confirms the account.
    EXPECT_FALSE(device->sync->signedIn());
    tap(button(l10n().signInConfirmYes()));
    ASSERT_TRUE(waitFor([&] { return device->sync->signedIn() && !panel->model().busy(); }));
    EXPECT_EQ(opened, 1);
    // Reads the settings file again, which shows the typed address was saved, not just held in
    // memory.
    EXPECT_EQ(Settings::at(device->settings->path)->serviceUrl, device->service.url());
    // Sync learns the e-mail and device list only once started.
    device->sync->start();
    ASSERT_TRUE(waitFor([&] { return panel->model().devices() && device->sync->email(); }));
    settle();
    EXPECT_FALSE(field->isVisibleTo(&window));

    openDetails();
    EXPECT_TRUE(shows(l10n().settingsServerAt(device->service.url())));
    tap(button(l10n().settingsServerChange()));
    settle();
    EXPECT_TRUE(shows(l10n().settingsServerChangeConfirm(device->service.url())));
    EXPECT_TRUE(device->sync->signedIn()) << "only once the person says so";
    // The confirmation uses the sign-out label, because changing server means signing out.
    tap(button(l10n().settingsSignOut()));
    ASSERT_TRUE(waitFor([&] { return !device->sync->signedIn() && !panel->model().busy(); }));
    settle();
    EXPECT_TRUE(shows(l10n().settingsServerChanged(device->service.url())));
    ASSERT_TRUE(panel->serverField()->isVisibleTo(&window));
    // The field comes back filled with the old address.
    EXPECT_EQ(panel->serverField()->box()->edit()->text(), device->service.url()) << "ready to be changed";
}

// While the browser sign-in waits, the page's address, a key that opens it
// again and a cancel are there; a browser that could not be opened is said.
TEST_F(ProfilePanelTest, WaitingForTheBrowserOffersThePageAgainAndAWayOut)
{
    open(false);
    QList<QUrl> opened;
    std::function<void()> fail;
    // Records each URL and keeps the failure callback, so the test decides later whether the
    // browser failed.
    device->sync->account().setBrowserOpener([&](const QUrl &url, std::function<void()> failed) {
        opened << url;
        fail = std::move(failed);
    });
    settle();
    tap(button(l10n().settingsSignIn()));
    ASSERT_TRUE(waitFor([&] { return opened.size() == 1; }));
    settle();
    auto *page = window.findChild<QLineEdit *>(QStringLiteral("signInPage"));
    ASSERT_TRUE(page);
    // The page field shows the same URL, fully percent-encoded.
    EXPECT_EQ(page->text(), opened[0].toString(QUrl::FullyEncoded));
    EXPECT_TRUE(page->isReadOnly());
    EXPECT_FALSE(shows(l10n().signInNoBrowser()));

    EXPECT_TRUE(shows(l10n().settingsWaitingForBrowser()));
    // Reports that the browser could not open, which swaps the waiting note for the no-browser
    // note.
    fail();
    settle();
    EXPECT_TRUE(shows(l10n().signInNoBrowser()));
    EXPECT_FALSE(shows(l10n().settingsWaitingForBrowser())) << "no browser is waited for";
    // "Open again" opens the very same URL a second time.
    tap(button(l10n().signInOpenAgain()));
    settle();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1], opened[0]);
    EXPECT_FALSE(shows(l10n().signInNoBrowser()));

    tap(button(l10n().signInCancel()));
    ASSERT_TRUE(waitFor([&] { return !panel->model().busy(); }));
    settle();
    EXPECT_FALSE(window.findChild<QLineEdit *>(QStringLiteral("signInPage")));
    EXPECT_FALSE(panel->model().errorLine()) << "the person's own cancel is no failure";
    EXPECT_FALSE(shows(l10n().syncSignInCancelled()));
    EXPECT_FALSE(device->sync->signedIn());
    ASSERT_TRUE(button(l10n().settingsSignIn()));
    tap(button(l10n().settingsSignIn()));
    // A third opening shows that a new sign-in can start after a cancel.
    EXPECT_TRUE(waitFor([&] { return opened.size() == 3; })) << "a way on: signing in again";
}

// The person's yes to the account rebuilds the panel, its avatar with it:
// the picture shown already is not decoded again, and nothing is decoded on
// the UI thread.
TEST_F(ProfilePanelTest, TheAnswerToTheAccountQuestionDecodesNoPictureOnTheUiThread)
{
    open(false);
    QList<QUrl> opened;
    // Records the URL only; the test fetches it itself below.
    device->sync->account().setUrlOpener([&](const QUrl &url) { opened << url; });
    // Waits until the avatar's picture is already loaded, so any later decode would count as extra
    // work.
    ASSERT_TRUE(waitFor([&] { return all<Avatar>().value(0) && all<Avatar>().first()->popOut()->loaded(); }));
    tap(button(l10n().settingsSignIn()));
    ASSERT_TRUE(waitFor([&] { return opened.size() == 1; }));
    QNetworkAccessManager browser;
    browser.get(QNetworkRequest(opened.first()));
    // After the fetch, the account is known but not yet confirmed.
    ASSERT_TRUE(waitFor([&] { return device->sync->account().unconfirmed().has_value(); }));
    settle();
    Press *yes = button(l10n().signInConfirmYes());
    ASSERT_TRUE(yes);

    // The count taken before the yes is compared after the rebuild, so only decodes caused by the
    // rebuild would change it.
    const int before = avatarDecodesOnUiThread();
    tap(yes);
    ASSERT_TRUE(waitFor([&] { return device->sync->signedIn() && device->sync->email(); }));
    settle();
    EXPECT_EQ(avatarDecodesOnUiThread(), before);
    EXPECT_TRUE(all<Avatar>().first()->popOut()->loaded()) << "the picture shows at once";
}

TEST_F(ProfilePanelTest, AServerThatDrawsNoAvatarsSaysSoInTheMenu)
{
    // Built by hand instead of with open(), so the queued answer below is in place before the
    // panel makes its first request.
    device = std::make_unique<Device>(true);
    // The next avatar-info request gets status 501 with an error body.
    device->service.answerNext("GET", QStringLiteral("/v1/avatar/info"), 501,
                               R"({"error":"This Ovrin server does not draw avatars."})");
    panel = new ProfilePanel(*device->settings, *device->sync, Clock::system(), &window);
    panel->resize(700, 100);
    window.resize(700, 1600);
    window.show();
    // Waits until the device list has loaded and the settings record that the server offers no
    // avatars.
    ASSERT_TRUE(waitFor([&] { return panel->model().devices() && !device->settings->offers.avatars; }));
    settle();
    tap(panel->avatarButton());
    ASSERT_TRUE(panel->menu());
    const QList<MenuItem *> items = all<MenuItem>(panel->menu());
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items[0]->label()->text(), QStringLiteral("Choose a photo…")) << "nothing offers a drawing";
    EXPECT_TRUE(shows(l10n().settingsAvatarNotOnServer(), panel->menu()));
    // The panel never asked the service for a drawn avatar.
    EXPECT_EQ(device->service.count("GET", QStringLiteral("/v1/avatar")), 0);
}

// Only the build's own service has the connector and the import guide to link
// to; on a server of the person's own the details point at neither, and the
// import itself stays.
TEST_F(ProfilePanelTest, AccountDetailsLinkOnlyPagesTheServiceHas)
{
    // The first pass marks the fake service as the build's own service; the second leaves it as a
    // server the person typed.
    for (const bool built : {true, false}) {
        delete panel;
        device = std::make_unique<Device>(true);
        const QString url = device->service.url();
        if (built)
            device->settings->builtService = url;
        panel = new ProfilePanel(*device->settings, *device->sync, Clock::system(), &window);
        panel->resize(700, 100);
        panel->show();
        ASSERT_TRUE(waitFor([&] { return panel->model().devices() && panel->model().chatbots(); }));
        settle();
        openDetails();
        EXPECT_EQ(shows(l10n().settingsChatbotsNone(url + QStringLiteral("/mcp"))), built);
        EXPECT_EQ(shows(l10n().settingsImportCsv(url + QStringLiteral("/import.md"))), built);
        EXPECT_EQ(shows(l10n().settingsChatbotsNoneOwnServer()), !built);
        // Nor does it count the chatbots a server of the person's own never connects.
        const QString devices = QStringLiteral(" · ") + l10n().settingsDeviceCount(1);
        // The built service shows a device count and a chatbot count of zero; the person's own
        // server shows only the device count.
        EXPECT_TRUE(shows(built ? devices + QStringLiteral(" · ") + l10n().settingsChatbotCount(0) : devices));
        EXPECT_EQ(shows(l10n().settingsImportCsvOwnServer()), !built);
        // The import button is there in both cases; only the guide link changes.
        EXPECT_TRUE(button(l10n().settingsImportButton())) << built;
    }
}

} // namespace
} // namespace ovrin
