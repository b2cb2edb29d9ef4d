#pragma once

// The updater's check of the feed in flight.

#include "core/answer_limits.h"
#include "core/clock.h"
#include "shell/updater/updater.h"

#include <QNetworkReply>
#include <QPointer>

namespace ovrin {

struct Updater::Request
{
    QPointer<QNetworkReply> reply;
    std::unique_ptr<Timer> connectLimit;
    std::unique_ptr<Timer> answerLimit;
    std::unique_ptr<Timer> bodyLimit;
    CappedAnswer manifest{limits::feedAnswerBytes};
};

} // namespace ovrin
