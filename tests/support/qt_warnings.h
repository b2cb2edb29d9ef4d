#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

namespace ovrin::test {

// What Qt prints when code fails a network reply that has failed already.
inline const QByteArray kReplyFailedTwice = "this method must only be called once";

// While one lives, a Qt message holding its text fails the running test (the
// message still goes on to the handler before). Qt only prints such faults,
// so a test would pass over them otherwise.
class FailOnQtWarning
{
public:
    explicit FailOnQtWarning(QByteArray text = kReplyFailedTwice)
    {
        const QMutexLocker lock(&guard());
        if (texts().empty())
            previous() = qInstallMessageHandler(handle);
        texts().push_back(std::move(text));
    }
    ~FailOnQtWarning()
    {
        const QMutexLocker lock(&guard());
        texts().pop_back();
        if (texts().empty())
            qInstallMessageHandler(previous());
    }
    FailOnQtWarning(const FailOnQtWarning &) = delete;
    FailOnQtWarning &operator=(const FailOnQtWarning &) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler next = nullptr;
        bool matched = false;
        {
            // Replies run on Qt's network thread, so messages can come from there.
            const QMutexLocker lock(&guard());
            next = previous();
            for (const QByteArray &t : texts())
                matched = matched || message.contains(QString::fromUtf8(t));
        }
        if (matched)
            ADD_FAILURE() << "Qt: " << message.toStdString();
        if (next)
            next(type, context, message);
    }
    static QMutex &guard()
    {
        static QMutex m;
        return m;
    }
    static std::vector<QByteArray> &texts()
    {
        static std::vector<QByteArray> t;
        return t;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler p = nullptr;
        return p;
    }
};

} // namespace ovrin::test
