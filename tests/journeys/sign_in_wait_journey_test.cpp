// Signing in through the browser when the browser is no help: one that never
// opens, a tab closed too early. Each ends within seconds in a clear state
// with a way on, and what the person sees is the real cause.
#include "journey.h"

#include "journal/settings/settings.h"
#include "journal/sync/sync.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "settings/profile/profile.h"
#include "settings/profile/profile_parts.h"
#include "settings/settings_page.h"
#include "support/fake_service.h"
#include "support/wait_for.h"
#include "support/widgets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace ovrin;
using ovrin::test::Journey;
using ovrin::test::named;

namespace {

// A fixture where each test fakes the desktop's opener, opens Settings with Ctrl+Comma, presses
// the sign-in key and then polls the page with until(); the opener's log file and the fake service
// are what the tests read back.
class SignInWaitJourney : public Journey
{
protected:
    // The desktop's opener: `exitCode` says whether a browser started; every
    // address it is handed is kept, one a line.
    void desktopOpener(int exitCode)
    {
        const QString bin = tmp.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile script(QDir(bin).filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The script appends its first argument as one line to the log, then exits with the given
        // code. For example, desktopOpener(3) makes every launch report status 3, which the first
        // test uses to mean no browser started.
        script.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\nexit %2\n").arg(openedFile()).arg(exitCode).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Putting bin first on PATH makes this xdg-open the one found, ahead of any installed
        // copy.
        env.set("PATH", bin.toLocal8Bit() + ":" + qgetenv("PATH"));
    }
    QString openedFile() const { return tmp.filePath(QStringLiteral("opened.txt")); }
    QStringList opened() const
    {
        QFile f(openedFile());
        // No log file yet means nothing was opened, so the list is empty.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // SkipEmptyParts drops the piece after the final newline, so the count equals the number
        // of launches. For example, "u\nu\n" gives two entries.
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    void openSettings()
    {
        // The service address is set before the page is opened, so the sign-in goes to the fake
        // service.
        services().settings->serviceUrl = service.url();
        key(Qt::Key_Comma, Qt::ControlModifier);
        settle();
        // Fails unless Ctrl+Comma actually switched to the settings page.
        ASSERT_TRUE(pageAs<SettingsPage>());
    }
    bool shows(const QString &text) const
    {
        // Only an exact, visible match counts, so a hidden label that still holds the text reads
        // as not shown.
        for (TextLabel *l : page()->findChildren<TextLabel *>())
            if (l->text() == text && l->isVisible())
                return true;
        return false;
    }
    QLineEdit *address() const
    {
        auto *edit = page()->findChild<QLineEdit *>(QStringLiteral("signInPage"));
        // A hidden edit counts as absent, so the tests use a null result to mean the waiting panel
        // is not on screen.
        return edit && edit->isVisible() ? edit : nullptr;
    }
    void tapKey(const QString &name)
    {
        QWidget *w = named(page(), name);
        // On failure, the missing name is written into the test's message.
        ASSERT_TRUE(w) << name.toStdString();
        click(w);
        settle();
    }
    bool until(const std::function<bool()> &done)
    {
        return test::waitFor([&] {
            // Settling between checks lets queued events and replies run before done() is asked
            // again.
            settle(20);
            return done();
        });
    }
    void shoot(const QString &name)
    {
        // Pictures are kept only when the variable names a folder that can be created; otherwise
        // this does nothing.
        const QString folder = qEnvironmentVariable("OVRIN_JOURNEY_SHOTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            window()->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    // Stands in for the sign-in server; tests set its signInAs and read its devices.
    test::FakeService service;
};

} // namespace

// The desktop's opener fails: the person is told so at once, has the page's
// address to take to a browser by hand, and cancels back to "Sign in".
TEST_F(SignInWaitJourney, ABrowserThatNeverOpensIsSaidWithinSeconds)
{
    // Each language is a full pass. The log file is removed first so opened() counts from zero,
    // and root.reset() at the end closes the window before the next start().
    for (const char *language : {"en", "de", "ja"}) {
        SCOPED_TRACE(language);
        QFile::remove(openedFile());
        desktopOpener(3);
        start(QString::fromLatin1(language));
        ASSERT_NO_FATAL_FAILURE(openSettings());
        // The timer starts before the tap, so the 5000 ms bound covers everything from the press
        // to the message being shown.
        QElapsedTimer wall;
        wall.start();
        tapKey(l10n().settingsSignIn());
        ASSERT_TRUE(until([&] { return shows(l10n().signInNoBrowser()); })) << "the real cause, said";
        EXPECT_LT(wall.elapsed(), 5000);
        // Exactly one launch: a failed opener is not tried again.
        ASSERT_EQ(opened().size(), 1);
        ASSERT_TRUE(address());
        // The address shown for typing by hand is the very one the opener was given.
        EXPECT_EQ(address()->text(), opened().first()) << "the page to open by hand";
        EXPECT_FALSE(QUrl(opened().first()).hasQuery()) << "no state or challenge on the opener's command line";
        EXPECT_FALSE(named(page(), l10n().settingsWaitingForBrowser())) << "no browser is waited for";
        EXPECT_FALSE(shows(l10n().syncSignInTimeout()));
        shoot(QStringLiteral("signin-no-browser-") + QString::fromLatin1(language));

        // Cancel must bring back the "Sign in" key and remove the address field.
        tapKey(l10n().signInCancel());
        ASSERT_TRUE(until([&] { return !address() && named(page(), l10n().settingsSignIn()); }));
        EXPECT_FALSE(shows(l10n().syncSignInCancelled())) << "the person's own cancel is no failure";
        EXPECT_FALSE(services().syncService->signedIn());
        root.reset();
    }
}

// The person closes the tab before signing in: the page is opened again from
// the app, and signing in there ends it.
TEST_F(SignInWaitJourney, AClosedTabIsOpenedAgainAndSigningInEndsIt)
{
    // Exit status 0, so the app treats the browser as opened.
    desktopOpener(0);
    start();
    ASSERT_NO_FATAL_FAILURE(openSettings());
    QElapsedTimer wall;
    wall.start();
    tapKey(l10n().settingsSignIn());
    // Waits for both the single launch and the visible address field.
    ASSERT_TRUE(until([&] { return opened().size() == 1 && address(); }));
    EXPECT_FALSE(shows(l10n().signInNoBrowser())) << "the browser did open";
    shoot(QStringLiteral("signin-waiting-en"));

    // The tab is closed: nothing comes back. The page opens again.
    tapKey(l10n().signInOpenAgain());
    ASSERT_TRUE(until([&] { return opened().size() == 2; }));
    // Opening again hands the opener a second line holding the same address.
    EXPECT_EQ(opened()[1], opened()[0]);
    QNetworkAccessManager browser;
    // A plain GET of that address plays the browser. The reply deletes itself once finished, since
    // the reply is also the receiver of the connection.
    QNetworkReply *reply = browser.get(QNetworkRequest(QUrl(opened()[1])));
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    ASSERT_TRUE(until([&] { return named(page(), l10n().signInConfirmYes()); }));
    EXPECT_FALSE(services().syncService->signedIn()) << "nothing before the yes";
    tapKey(l10n().signInConfirmYes());
    ASSERT_TRUE(until([&] { return services().syncService->signedIn() && !address(); }));
    // Ten seconds, counted from the first tap through the confirmed sign-in.
    EXPECT_LT(wall.elapsed(), 10000);
}

// Signed in, the account panel lists the computer that joined meanwhile, and
// signing it out asks first.
TEST_F(SignInWaitJourney, TheAccountPanelAsksBeforeSigningAnotherComputerOut)
{
    for (const char *language : {"en", "de", "ja"}) {
        SCOPED_TRACE(language);
        QFile::remove(openedFile());
        desktopOpener(0);
        service.signInAs = QStringLiteral("%1@example.com").arg(QString::fromLatin1(language));
        start(QString::fromLatin1(language));
        ASSERT_NO_FATAL_FAILURE(openSettings());
        tapKey(l10n().settingsSignIn());
        ASSERT_TRUE(until([&] { return opened().size() == 1; }));
        QNetworkAccessManager browser;
        QNetworkReply *reply = browser.get(QNetworkRequest(QUrl(opened()[0])));
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        ASSERT_TRUE(until([&] { return named(page(), l10n().signInConfirmYes()); }));
        shoot(QStringLiteral("confirm-") + QString::fromLatin1(language));
        tapKey(l10n().signInConfirmYes());
        ASSERT_TRUE(until([&] { return services().syncService->signedIn() && test::find<DisclosureRow>(page()); }));
        // The device is added after the sign-in, so the count of 2 below can only come from the
        // panel asking the server again.
        service.addDevice(service.signInAs, QStringLiteral("Laptop"));
        click(test::find<DisclosureRow>(page()));
        ASSERT_TRUE(until([&] { return shows(l10n().settingsThisComputer()); }));
        ASSERT_TRUE(until([&] {
            for (TextLabel *l : page()->findChildren<TextLabel *>())
                if (l->text().contains(l10n().settingsDeviceCount(2)))
                    return true;
            return false;
        })) << "the computer that joined is counted";
        tapKey(l10n().settingsSignOut());
        ASSERT_TRUE(until([&] { return shows(l10n().settingsRemoveDeviceConfirm(QStringLiteral("Laptop"))); }));
        EXPECT_EQ(service.deviceIds(service.signInAs).size(), 2) << "nothing happens before the yes";
        shoot(QStringLiteral("account-") + QString::fromLatin1(language));
        // The same key name is pressed twice: the first press asks, and the second, now the
        // confirming key, removes the laptop.
        tapKey(l10n().settingsSignOut());
        EXPECT_TRUE(until([&] { return service.deviceIds(service.signInAs).size() == 1; }));
        // Removing the other computer leaves this one signed in.
        EXPECT_TRUE(services().syncService->signedIn());
        root.reset();
    }
}

// By keys: "Use this account" and then the Account row each leave the focus on
// a control of the panel, the row itself once it opens, never on the window.
TEST_F(SignInWaitJourney, TheAccountKeysKeepTheFocusInThePanel)
{
    desktopOpener(0);
    start();
    ASSERT_NO_FATAL_FAILURE(openSettings());
    tapKey(l10n().settingsSignIn());
    ASSERT_TRUE(until([&] { return opened().size() == 1; }));
    QNetworkAccessManager browser;
    QNetworkReply *reply = browser.get(QNetworkRequest(QUrl(opened()[0])));
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    ASSERT_TRUE(until([&] { return named(page(), l10n().signInConfirmYes()); }));
    // The focus counts as inside only when it is on a visible widget within the ProfilePanel.
    const auto inPanel = [&] {
        QWidget *f = QApplication::focusWidget();
        auto *panel = test::find<ProfilePanel>(page());
        return f && panel && f->isVisible() && panel->isAncestorOf(f);
    };
    const auto tabToNamed = [&](const QString &name) {
        // The name is checked before each Tab, so a control that already has the focus needs no
        // press. The loop gives up after 120 stops.
        for (int i = 0; i < 120; ++i) {
            if (QApplication::focusWidget() && QApplication::focusWidget()->accessibleName() == name)
                return true;
            key(Qt::Key_Tab);
        }
        return false;
    };
    ASSERT_TRUE(tabToNamed(l10n().signInConfirmYes()));
    key(Qt::Key_Return);
    ASSERT_TRUE(until([&] { return services().syncService->signedIn() && test::find<DisclosureRow>(page()); }));
    EXPECT_TRUE(inPanel()) << "the focus is on " << focusName().toStdString();

    ASSERT_TRUE(until([&] {
        QWidget *f = QApplication::focusWidget();
        // Tab is pressed only while the focus is not yet on a DisclosureRow, so the walk stops on
        // the first row it reaches.
        if (!dynamic_cast<DisclosureRow *>(f))
            key(Qt::Key_Tab);
        return dynamic_cast<DisclosureRow *>(QApplication::focusWidget()) != nullptr;
    }));
    key(Qt::Key_Space);
    ASSERT_TRUE(until([&] { return shows(l10n().settingsThisComputer()); })) << "the row opened";
    // After Space opens the row, the focus must still be on the row itself.
    EXPECT_TRUE(dynamic_cast<DisclosureRow *>(QApplication::focusWidget()) && inPanel())
        << "the focus is on " << focusName().toStdString();
}
