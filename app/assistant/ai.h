#pragma once

#include "core/ai_error.h"
#include "core/clock.h"
#include "core/json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

namespace ovrin {

class Settings;

// The HTTP side of every AI request: one post per call with its own client,
// the provider URLs and headers, and the user-facing wording of failures.
// Nothing is kept between calls; each reads the settings as they are now.
// Keys travel only in request headers and never appear in a message or a log.
namespace ai {

inline constexpr qint64 connectMs = 10'000;
inline constexpr qint64 claudeLimitMs = 60'000;
inline constexpr qint64 otherLimitMs = 180'000;

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Any status is an answer. `bytes` is the answer as it came, and for a status
// other than 200 `body` is the same decoded as UTF-8; when the bytes are not
// valid UTF-8 `utf8` is false and `body` is empty. An answer longer than limits::aiAnswerBytes is cut off
// while it arrives and fails with the provider's unexpected-answer message.
// Decoding and parsing an answer near that cap takes many frames, so post()
// does both off the UI thread: `json` is the bytes as JSON (none when they are
// not UTF-8 or not JSON), and for a status other than 200, `detail` is what
// httpError() reads out of the body.
struct Answer
{
    int status = 0;
    QString body;
    bool utf8 = true;
    QByteArray bytes;
    std::optional<Json> json;
    struct Detail
    {
        QString text;
        bool final = false; // the service's own message, shown as it is
    };
    std::optional<Detail> detail;
};

using Answered = std::function<void(const Answer &)>;
using Failed = std::function<void(const AiError &)>;

// Posts `body` as JSON. Exactly one of the callbacks runs, later, on the event
// loop, unless `owner` is destroyed first: the request then ends silently.
void post(const QString &url, const Headers &headers, const Json &body, const Settings &settings, Clock &clock,
          QObject *owner, Answered answered, Failed failed);

// The finished message for an error answer.
AiError httpError(int status, const QString &body, const Settings &settings);
// The same for an answer of post(), from the detail it read off the UI thread.
AiError httpError(const Answer &answer, const Settings &settings);

QString claudeUrl(const Settings &settings);
Headers claudeHeaders(const Settings &settings);
QString openAIUrl(const Settings &settings);
Headers openAIHeaders(const Settings &settings);
// The service's address without trailing slashes, and its bearer header.
QString server(const Settings &settings);
Headers bearer(const Settings &settings);

// "Unexpected answer from …" for the chosen provider.
QString unexpected(const Settings &settings);

// Checks the chosen provider with a minimal request; `done` gets none when it
// answered 200, else the error to show.
void testConnection(const Settings &settings, Clock &clock, QObject *owner,
                    std::function<void(std::optional<AiError>)> done);

} // namespace ai
} // namespace ovrin
