#pragma once

#include "core/ai_error.h"
#include "core/clock.h"
#include "core/json_fwd.h"
#include "core/photo_data.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <map>
#include <optional>

namespace ovrin {

class Settings;

// How many more avatars the service will draw for the account today.
struct AvatarAllowance
{
    int left = 0;
    bool operator==(const AvatarAllowance &) const = default;
};

// The client of the service that draws the user's avatar from a photo. It
// keeps "avatar.png" (with its ETag file) and the waiting photo "avatar-photo"
// beside "settings.json", and tells the Settings' listeners whenever one of
// those files changes; it owns no screen.
//
// Every call answers through its callback on the event loop, never after the
// client is destroyed. A failure is an AiError with a finished message, or a
// file error (std::exception) passed on as it is.
class Avatars : public QObject
{
public:
    using Failure = std::exception_ptr;
    using Done = std::function<void(Failure)>;
    using Counted = std::function<void(AvatarAllowance, Failure)>;

    static constexpr qint64 kConnectMs = 10000;
    static constexpr qint64 kDrawMs = 240000;   // drawing takes the service about a minute
    static constexpr qint64 kAnswerMs = 30000;
    static constexpr int kUploadSide = 192;

    explicit Avatars(Settings &settings, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~Avatars() override;

    // Signed in, to a service that draws avatars.
    bool available() const;
    // True while drawWaiting() draws the waiting photo.
    bool busy() const { return drawing; }

    // Writes the photo as the waiting photo and notifies. Throws std::runtime_error
    // when the file cannot be written.
    void keep(const PhotoData &photo);
    // Draws the waiting photo when there is one and nothing draws it yet.
    void drawWaiting(Done done);
    void make(const PhotoData &photo, Counted done);
    // Brings "avatar.png" in line with the service; refusals are not failures,
    // but an answer past limits::avatarAnswerBytes is.
    void refresh(Done done);
    void info(Counted done);
    void reset(Counted done);

    // The media type of an image from its first bytes.
    static QString mediaType(const QByteArray &head);
    // The allowance in an answer body; "left" missing or not an integer reads 0.
    static AvatarAllowance allowance(const QByteArray &body);

private:
    struct Answer
    {
        QByteArray body;
        std::optional<QByteArray> etag;
        int status = 0;
    };
    using Answered = std::function<void(Answer, Failure)>;

    void send(const QByteArray &method, const QString &path, const std::map<QByteArray, QByteArray> &headers,
              const std::optional<Json> &json, Answered done);
    QString etagFile() const;
    std::optional<QString> token() const;
    void told();

    Settings &settings;
    Clock &clock;
    bool drawing = false;
};

// The message for a refusal of the avatar service.
AiError avatarRefusal(int status, const QByteArray &body);

} // namespace ovrin
