#pragma once

// The updater's requests in flight, shared by its two source files.

#include "core/answer_limits.h"
#include "core/clock.h"
#include "shell/updater/updater.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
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

struct Updater::Download
{
    QPointer<QNetworkReply> reply;
    QFile file;
    QString url;
    qint64 expected = 0;
    qint64 received = 0;
    // Taken chunk by chunk, so the check at the end never reads the whole file on the UI thread.
    QCryptographicHash digest{QCryptographicHash::Sha256};
    bool answered = false;
    std::unique_ptr<Timer> connectLimit;

    // The answer's status, checked once; opens the file on a good one.
    bool answer(QString &why)
    {
        if (answered)
            return true;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) {
            why = QStringLiteral("the update answered %1 (%2)").arg(status).arg(url);
            return false;
        }
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            why = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
            return false;
        }
        answered = true;
        return true;
    }

    // Lets go of the connection without hearing from it again.
    void drop(QObject *listener)
    {
        if (reply) {
            reply->disconnect(listener);
            reply->abort();
            reply->deleteLater();
        }
        file.close();
    }
};

} // namespace ovrin
