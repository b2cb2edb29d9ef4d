#pragma once

#include <QByteArray>
#include <QException>
#include <QString>
#include <functional>

namespace ovrin {

// An error whose message is a finished, localised sentence for the user;
// whoever catches it shows the message unchanged. One that words its message
// from the catalog can word it again, for a result kept and shown after the
// language changed.
class AiError : public QException
{
public:
    explicit AiError(QString message) : msg(std::move(message)), utf8(msg.toUtf8()) {}
    explicit AiError(std::function<QString()> wording) : AiError(wording()) { reword = std::move(wording); }
    const QString &message() const { return msg; }
    std::function<QString()> wording() const { return reword; }
    const char *what() const noexcept override { return utf8.constData(); }
    void raise() const override { throw *this; }
    AiError *clone() const override { return new AiError(*this); }

private:
    QString msg;
    QByteArray utf8;
    std::function<QString()> reword;
};

} // namespace ovrin
