/*
 * Tests Avatars, which uploads a photo to the service's /v1/avatar endpoint, stores the returned
 * drawing at the settings' avatar path with its entity tag beside it, and later downloads it again
 * with that tag as a condition. Each fixture test starts one asynchronous call whose callback
 * fills an Outcome, then spins until the Outcome is done. Outcome turns the failure exception
 * pointer into the message a user would see. The fake service in Account records every request and
 * can be told how to answer the next one, so tests check what was sent, what is on disk and how
 * many change notices were raised.
 */
#include "settings/profile/avatars.h"

#include "core/clock.h"
#include "l10n/l10n.h"
#include "profile_testing.h"
#include "support/image_bytes.h"

#include <QFileInfo>
#include <QImage>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace ovrin {
namespace {

using test::Account;
using test::fileBytes;
using test::pumpFor;
using test::putFile;
using test::waitFor;

// Builds a solid-colour JPEG of the given size, so make gets a decodable photo whose scaled-down
// size can be checked.
QByteArray jpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return test::encoded(image, "JPEG");
}

// Collects what an Avatars callback delivered; done is set on every call, success included, so
// waitFor has something to stop on.
struct Outcome
{
    bool done = false;
    AvatarAllowance allowance;
    std::optional<QString> error; // an AiError's message

    void take(AvatarAllowance a, Avatars::Failure f)
    {
        allowance = a;
        take(f);
    }
    // A null failure means success and leaves error empty. Otherwise the exception is rethrown so
    // it can be read: an AiError gives its own message, and any other std::exception gets an
    // "other: " prefix so tests can tell the two apart.
    void take(Avatars::Failure f)
    {
        done = true;
        if (!f)
            return;
        try {
            std::rethrow_exception(f);
        } catch (const AiError &e) {
            error = e.message();
        } catch (const std::exception &e) {
            error = QStringLiteral("other: ") + QString::fromUtf8(e.what());
        }
    }
};

class AvatarsTest : public ::testing::Test
{
protected:
    Account account;
    // Declared after account because members are initialised in declaration order and Avatars is
    // given account's settings.
    Avatars avatars{*account.settings};
    QString drawn = account.settings->avatar();
    // The tag file sits next to the drawing, with ".etag" added to the drawing's path.
    QString etag = drawn + QStringLiteral(".etag");

    // Waits here so the callback, which captures o by reference, fills it while it still exists.
    Outcome refresh()
    {
        Outcome o;
        avatars.refresh([&](Avatars::Failure f) { o.take(f); });
        EXPECT_TRUE(waitFor([&] { return o.done; }));
        return o;
    }
    Outcome make(const PhotoData &photo)
    {
        Outcome o;
        avatars.make(photo, [&](AvatarAllowance a, Avatars::Failure f) { o.take(a, f); });
        EXPECT_TRUE(waitFor([&] { return o.done; }));
        return o;
    }
    // Returns the photo object of the first recorded POST to /v1/avatar; with no such request it
    // returns an empty Json.
    Json sentPhoto() const
    {
        for (const auto &r : account.service.requests)
            if (r.method == "POST" && r.path() == QStringLiteral("/v1/avatar"))
                return parseJson(r.body).value_or(Json())["photo"];
        return {};
    }
};

// A 1000x1500 photo goes out as 128x192, the same 2:3 shape, scaled by 0.128 on both sides.
TEST_F(AvatarsTest, MakeUploadsASmallJpegAndHasTheDrawingOnDiskBeforeItAnswers)
{
    account.service.avatarLeft = 3;
    bool filesAtNotice = false;
    // The slot checks the disk at the moment of the notice, which shows both files are written
    // before any listener hears of the change.
    QObject::connect(account.settings.get(), &Notifier::changed,
                     [&] { filesAtNotice = QFileInfo::exists(drawn) && QFileInfo::exists(etag); });

    const Outcome o = make(PhotoData{jpeg(1000, 1500), QStringLiteral("image/jpeg")});

    ASSERT_FALSE(o.error) << o.error->toStdString();
    EXPECT_EQ(o.allowance.left, 2);
    const Json photo = sentPhoto();
    EXPECT_EQ(photo["media_type"], "image/jpeg");
    const QImage up = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(photo["data"].get<std::string>())));
    EXPECT_EQ(up.size(), QSize(128, 192));
    EXPECT_EQ(fileBytes(drawn), account.service.avatarImage);
    EXPECT_TRUE(fileBytes(etag).startsWith("\"a"));
    EXPECT_TRUE(filesAtNotice);
    EXPECT_EQ(account.notices, 1);

    // The stored tag makes the next download a 304 that changes nothing.
    const QByteArray tag = fileBytes(etag);
    EXPECT_FALSE(refresh().error);
    // The refresh sends exactly the stored tag as If-None-Match, and the unchanged notice count
    // shows that the 304 touched nothing.
    EXPECT_EQ(account.service.requests.last().ifNoneMatch, tag);
    EXPECT_EQ(account.notices, 1);
}

// Bytes that do not decode are sent without scaling or re-encoding, and the caller's media type
// goes with them.
TEST_F(AvatarsTest, AnUndecodablePhotoGoesOutUnchangedWithItsOwnType)
{
    const QByteArray bytes("not an image at all");
    ASSERT_FALSE(make(PhotoData{bytes, QStringLiteral("image/webp")}).error);
    EXPECT_EQ(sentPhoto()["media_type"], "image/webp");
    EXPECT_EQ(QByteArray::fromStdString(sentPhoto()["data"].get<std::string>()), bytes.toBase64());
}

TEST_F(AvatarsTest, DownloadRefusalsChangeNothingAndRaiseNothing)
{
    putFile(drawn, "old");
    putFile(etag, "\"old\"");
    // A 304, a server error and a token refusal on download are all swallowed. The callback
    // reports no error, the stored tag was still sent, and neither the files nor the notice count
    // change.
    for (const int status : {304, 500, 401}) {
        SCOPED_TRACE(status);
        account.service.answerNext("GET", QStringLiteral("/v1/avatar"), status, "{\"error\":\"no\"}");
        EXPECT_FALSE(refresh().error);
        EXPECT_EQ(account.service.requests.last().ifNoneMatch, "\"old\"");
        EXPECT_EQ(fileBytes(drawn), "old");
        EXPECT_EQ(fileBytes(etag), "\"old\"");
        EXPECT_EQ(account.notices, 0);
    }
}

TEST_F(AvatarsTest, NotFoundRemovesTheDrawnFilesOnlyWhenThereAreAny)
{
    // With nothing on disk, the not-found answer has nothing to remove, so no notice is raised.
    EXPECT_FALSE(refresh().error); // the account has no drawing and neither have we
    EXPECT_EQ(account.notices, 0);

    putFile(drawn, "old");
    putFile(etag, "\"old\"");
    EXPECT_FALSE(refresh().error);
    EXPECT_FALSE(QFileInfo::exists(drawn));
    EXPECT_FALSE(QFileInfo::exists(etag));
    EXPECT_EQ(account.notices, 1);
}

TEST_F(AvatarsTest, ADownloadWithoutAUsableTagKeepsNoWrongTag)
{
    account.service.setAvatar(QString::fromLatin1(Account::email), "new", "\"t2\"");
    putFile(drawn, "old");
    putFile(etag, "\"t1\"");

    // The new drawing is stored even without a tag, and the old tag stays beside it.
    account.service.avatarSendsEtag = false;
    EXPECT_FALSE(refresh().error);
    EXPECT_EQ(fileBytes(drawn), "new");
    EXPECT_EQ(fileBytes(etag), "\"t1\""); // no tag sent: the old one stays

    // A tag that could split the header we send back is never stored.
    account.service.avatarSendsEtag = true;
    // The tag carries a control byte after its closing quote. It is not stored, and the old t1 tag
    // is removed rather than left beside a drawing it does not describe.
    account.service.setAvatar(QString::fromLatin1(Account::email), "newer", "\"t3\"\x01x");
    EXPECT_FALSE(refresh().error);
    EXPECT_EQ(fileBytes(drawn), "newer");
    EXPECT_FALSE(QFileInfo::exists(etag));
}

TEST_F(AvatarsTest, WithoutATokenNothingIsSent)
{
    // With no token, refresh still completes without an error, but no request is made.
    account.token.clear();
    EXPECT_FALSE(avatars.available());
    EXPECT_FALSE(refresh().error);
    EXPECT_TRUE(account.service.requests.isEmpty());
}

TEST_F(AvatarsTest, RefusalsBecomeFinishedMessages)
{
    struct Case
    {
        int status;
        QByteArray body;
        QString message;
    };
    // A non-empty error field in a JSON body becomes the message as it stands. An empty field or a
    // non-JSON body falls back to "Error" and the status, and 401 shows a sign-in prompt rather
    // than the service's text.
    const Case cases[] = {
        {401, "{\"error\":\"bad token\"}", QStringLiteral("Sign in to Ovrin again")},
        {500, "{\"error\":\"\"}", QStringLiteral("Error 500")},
        {500, "<html>oops</html>", QStringLiteral("Error 500")},
        {429, "{\"error\":\"Come back tomorrow\"}", QStringLiteral("Come back tomorrow")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        account.service.answerNext("GET", QStringLiteral("/v1/avatar/info"), c.status, c.body);
        Outcome o;
        avatars.info([&](AvatarAllowance a, Avatars::Failure f) { o.take(a, f); });
        ASSERT_TRUE(waitFor([&] { return o.done; }));
        EXPECT_EQ(o.error.value_or(QString()), c.message);
    }
}

TEST(AvatarAllowance, LeftReadsOnlyAsAnInteger)
{
    // left counts only when it is a JSON integer inside an object. A string, a fraction, an array
    // at the top level, undecodable bytes and a missing key all read as 0.
    const std::pair<QByteArray, int> cases[] = {
        {"{\"left\":4}", 4}, {"{}", 0}, {"{\"left\":\"3\"}", 0}, {"{\"left\":2.5}", 0}, {"[1]", 0}, {"\xff", 0},
    };
    for (const auto &[body, left] : cases)
        EXPECT_EQ(Avatars::allowance(body).left, left) << body.toStdString();
}

TEST(AvatarMediaType, SniffedFromTheFirstBytes)
{
    // The expected results show the rule: at least four bytes starting "\x89P" read as PNG, and
    // twelve bytes starting RIFF with WEBP at offset 8 read as WebP. Anything shorter or different
    // falls back to JPEG.
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray("\x89PNG\r\n\x1a\n....", 12), QStringLiteral("image/png")},
        {QByteArray("\x89P\0\0", 4), QStringLiteral("image/png")},
        {QByteArray("\x89P", 2), QStringLiteral("image/jpeg")},
        {QByteArray("RIFF\0\0\0\0WEBP", 12), QStringLiteral("image/webp")},
        {QByteArray("RIFF\0\0\0\0WEB", 11), QStringLiteral("image/jpeg")},
        {QByteArray("\xff\xd8\xff\xe0 JFIF....", 12), QStringLiteral("image/jpeg")},
    };
    for (const auto &[head, type] : cases)
        EXPECT_EQ(Avatars::mediaType(head), type) << head.toHex().toStdString();
}

TEST(AvatarsTransport, ASilentServiceTimesOutAndAClosedPortIsUnreachable)
{
    Account account;
    ManualClock clock;
    Avatars avatars(*account.settings, clock);
    // With status 0 the fake service stays silent, so only the client's own time limits can end
    // the call.
    account.service.answerNext("GET", QStringLiteral("/v1/avatar/info"), 0, {});
    Outcome held;
    avatars.info([&](AvatarAllowance a, Avatars::Failure f) { held.take(a, f); });
    ASSERT_TRUE(waitFor([&] { return account.service.count("GET", QStringLiteral("/v1/avatar/info")) == 1; }));
    // The service can read the request before the client hears it went out;
    // until then the connect limit is the one running.
    pumpFor(200);
    // One millisecond short of kAnswerMs must not end the call, and the last millisecond must, so
    // the limit is measured on the injected clock.
    clock.advance(Avatars::kAnswerMs - 1);
    EXPECT_FALSE(held.done);
    clock.advance(1);
    ASSERT_TRUE(waitFor([&] { return held.done; }));
    EXPECT_EQ(held.error.value_or(QString()), QStringLiteral("That took too long; try again"));

    // Listening on port 0 takes a free port; closing it again leaves an address that refuses
    // connections.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    account.settings->serviceUrl = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();
    Outcome refused;
    avatars.info([&](AvatarAllowance a, Avatars::Failure f) { refused.take(a, f); });
    ASSERT_TRUE(waitFor([&] { return refused.done; }));
    EXPECT_EQ(refused.error.value_or(QString()), QStringLiteral("Couldn't reach Ovrin; check the connection"));

    // An empty service address fails without any connection attempt, and with its own message.
    account.settings->serviceUrl.clear();
    Outcome nowhere;
    avatars.info([&](AvatarAllowance a, Avatars::Failure f) { nowhere.take(a, f); });
    ASSERT_TRUE(waitFor([&] { return nowhere.done; }));
    EXPECT_EQ(nowhere.error.value_or(QString()),
              QStringLiteral("This build of Ovrin has no service address, so it can't reach the Ovrin service."));
}

TEST_F(AvatarsTest, TheWaitingPhotoIsDrawnOnceAndKeptWhenDrawingFails)
{
    const QString waiting = account.settings->avatarPhoto();
    // The bytes do not decode, so they are later sent as they are, with the type given here. keep
    // raises one notice.
    avatars.keep(PhotoData{QByteArray("\x89PNG but broken", 15), QStringLiteral("image/png")});
    EXPECT_EQ(account.notices, 1);

    account.service.answerNext("POST", QStringLiteral("/v1/avatar"), 500, "{}");
    Outcome failed;
    avatars.drawWaiting([&](Avatars::Failure f) { failed.take(f); });
    ASSERT_TRUE(waitFor([&] { return failed.done; }));
    EXPECT_EQ(failed.error.value_or(QString()), QStringLiteral("Error 500"));
    // The failed draw leaves the waiting photo on disk for a later attempt, and busy clears
    // afterwards.
    EXPECT_TRUE(QFileInfo::exists(waiting));
    EXPECT_FALSE(avatars.busy());

    Outcome first;
    Outcome second;
    avatars.drawWaiting([&](Avatars::Failure f) { first.take(f); });
    EXPECT_TRUE(avatars.busy());
    // The second call arrives while the first is still running.
    avatars.drawWaiting([&](Avatars::Failure f) { second.take(f); });
    ASSERT_TRUE(waitFor([&] { return first.done && second.done; }));
    EXPECT_FALSE(first.error);
    // Two uploads in all: the failed one, and one shared by both waiting calls, so the second call
    // sent nothing of its own.
    EXPECT_EQ(account.service.count("POST", QStringLiteral("/v1/avatar")), 2);
    EXPECT_EQ(sentPhoto()["media_type"], "image/png");
    EXPECT_FALSE(QFileInfo::exists(waiting));
    EXPECT_EQ(fileBytes(drawn), account.service.avatarImage);
}

// reset deletes both the drawing and its tag file locally, not only on the service.
TEST_F(AvatarsTest, ResetRemovesTheDrawingHereToo)
{
    ASSERT_FALSE(make(PhotoData{jpeg(40, 40), QStringLiteral("image/jpeg")}).error);
    ASSERT_TRUE(QFileInfo::exists(drawn));
    Outcome o;
    avatars.reset([&](AvatarAllowance a, Avatars::Failure f) { o.take(a, f); });
    ASSERT_TRUE(waitFor([&] { return o.done; }));
    EXPECT_FALSE(o.error);
    EXPECT_FALSE(QFileInfo::exists(drawn));
    EXPECT_FALSE(QFileInfo::exists(etag));
}

} // namespace
} // namespace ovrin
