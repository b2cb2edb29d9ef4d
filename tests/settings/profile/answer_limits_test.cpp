#include "settings/profile/profile_model.h"

#include "profile_testing.h"
#include "support/http_server.h"
#include "support/journal_rows.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace ovrin {
namespace {

using test::BulkAnswer;
using test::HttpRequest;
using test::waitFor;

// The drawing of a waiting photo whose download is far past the limit fails
// where the profile panel shows it, and the photo waits for another try.
TEST(AvatarAnswerLimits, AHugeDrawingIsAFailureAndThePhotoWaits)
{
    test::Device device;
    test::BulkServer avatars;
    int downloads = 0;
    avatars.answer = [&](const HttpRequest &r) -> BulkAnswer {
        if (r.method == "POST")
            return {.announced = 10, .prefix = R"({"left":2})"};
        if (r.target == "/v1/avatar/info")
            return {.announced = 10, .prefix = R"({"left":2})"};
        // No drawing yet at the first look; then 50 MB of "image".
        if (downloads++ == 0)
            return {.status = 404, .announced = 2, .prefix = "{}"};
        return {.announced = 50 * 1024 * 1024, .prefix = "\x89PNG\r\n\x1a\n"};
    };
    device.settings->serviceUrl = avatars.url();
    test::putFile(device.settings->avatarPhoto(), "\x89PNG waiting");
    const QVariantList journal = test::journalRows(device.store.db());

    const qint64 peak = test::peakMemory();
    ProfileModel model(*device.settings, *device.sync);
    ASSERT_TRUE(waitFor([&] { return model.avatarError().has_value() || model.allowance().has_value(); }));
    EXPECT_LT(test::peakMemory() - peak, 48 * 1024 * 1024);
    EXPECT_EQ(model.avatarError(), QStringLiteral("Unexpected answer from Ovrin"));
    EXPECT_FALSE(model.allowance());
    EXPECT_TRUE(model.waiting());
    EXPECT_FALSE(model.drawn());
    EXPECT_FALSE(QFileInfo::exists(device.settings->avatar()));
    EXPECT_EQ(test::journalRows(device.store.db()), journal);
}

} // namespace
} // namespace ovrin
