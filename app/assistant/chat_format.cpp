/*
 * Holds what the provider formats share: the settings, whether empty turns survive a rebuild, the
 * user turn as plain text or as photo parts, and a tool name read as text.
 */
#include "assistant/chat_format.h"

namespace ovrin {

ChatFormat::ChatFormat(const Settings &settings, bool keepEmptyTurns) : settings(settings), keepEmpty(keepEmptyTurns)
{
}

ChatFormat::~ChatFormat() = default;

Json ChatFormat::userTurn(const QString &text, const QList<PhotoData> &photos) const
{
    if (photos.isEmpty())
        return {{"role", "user"}, {"content", text.toStdString()}};
    return {{"role", "user"}, {"content", photoParts(text, photos)}};
}

QString ChatFormat::asText(const Json &value)
{
    return value.is_string() ? jsonString(value) : QString::fromStdString(value.dump());
}

} // namespace ovrin
