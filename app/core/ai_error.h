#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

namespace ovrin {

// An error whose message is a finished, localised sentence for the user;
// whoever catches it shows the message unchanged.
class AiError : public QException
{
public:
    explicit AiError(QString message) : msg(std::move(message)), utf8(msg.toUtf8()) {}
    const QString &message() const { return msg; }
    const char *what() const noexcept override { return utf8.constData(); }
    void raise() const override { throw *this; }
    AiError *clone() const override { return new AiError(*this); }

private:
    QString msg;
    QByteArray utf8;
};

} // namespace ovrin
