#pragma once

#include "core/answer_limits.h"
#include "core/clock.h"
#include "core/json_fwd.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace ovrin {

// One request in flight under time limits, its answer taken as it arrives up
// to a byte cap. Each limit runs between two steps of the exchange, and the
// first to run out ends the request. The end is handed on once, whichever
// comes first: the reply's own, a limit or the cap; then the request deletes
// itself and the reply. The reply is never aborted, only let go, so nothing
// but the network can fail it. Deleting the request earlier lets go of the
// reply unheard.
class TimedRequest : public QObject
{
public:
    // The steps of an exchange, in the order they usually come.
    enum class Step {
        opened,     // the request was handed to the network
        connecting, // a socket began connecting
        encrypted,  // the TLS handshake is done
        uploading,  // the first bytes of the body went out
        sent,       // the whole request went out
        headed,     // the answer's head arrived
    };
    struct Limit
    {
        qint64 ms = 0;
        Step from = Step::opened;  // starts (again) at this step,
        std::vector<Step> unless;  // unless one of these came before it;
        std::vector<Step> until;   // stops at any of these
    };

    // How the answer ended: what was taken of it, and why it was cut short.
    struct Ending
    {
        QByteArray bytes;       // empty when oversized
        bool oversized = false; // the answer passed the cap and was dropped
        int expired = -1;       // the index of the limit that ran out, else -1
        // The answer's HTTP status; empty when no HTTP answer came (a transport
        // or proxy failure, or a connection closed mid-answer).
        std::optional<int> status;
    };
    // `reply` is deleted later. It has finished unless the request was cut
    // short (`expired` or `oversized`); then its status and error say nothing.
    using Finished = std::function<void(QNetworkReply &reply, Ending ending)>;

    TimedRequest(QObject *owner, QNetworkReply *reply, Clock &clock, std::vector<Limit> limits, qint64 capBytes,
                 Finished finished);
    ~TimedRequest() override;

    // Readies `request` to carry a JSON body, or none when `withBody` is false.
    // A redirect is never followed, so that a token or key cannot travel
    // elsewhere: it is answered as its status.
    static void prepareJson(QNetworkRequest &request, bool withBody = true);
    // Sends `method` with `body` as JSON, or with no body, prepared as above.
    static QNetworkReply *sendJson(QNetworkAccessManager &http, QNetworkRequest request, const QByteArray &method,
                                   const std::optional<Json> &body);

private:
    void reached(Step step);
    void expire(int index);
    void stopAll();
    void finish();
    // Lets go of a reply that may still be at work.
    static void letGo(QNetworkReply *reply);

    QPointer<QNetworkReply> reply;
    Finished finished;
    std::vector<Limit> timeLimits;
    std::vector<std::unique_ptr<Timer>> timers;
    std::vector<Step> seen;
    CappedAnswer taken;
    int expired = -1;
};

} // namespace ovrin
