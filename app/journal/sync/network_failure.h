#pragma once

#include <QString>

class QNetworkReply;

namespace ovrin {

// What a request that got no HTTP answer tells a person: a sentence naming the
// server and what to look at, never the network stack's own words.
QString networkFailureText(const QNetworkReply &reply);

} // namespace ovrin
