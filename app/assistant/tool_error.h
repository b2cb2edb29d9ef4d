#pragma once

#include <QString>
#include <stdexcept>

namespace ovrin {

// A problem with a tool's arguments or with the journal that the model can
// correct; the message is English and goes back to the model.
class ToolError : public std::runtime_error
{
public:
    explicit ToolError(const QString &message) : std::runtime_error(message.toStdString()), msg(message) {}
    QString message() const { return msg; }

private:
    QString msg;
};

} // namespace ovrin
